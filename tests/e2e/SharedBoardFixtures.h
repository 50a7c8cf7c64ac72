#pragma once

// What the attacks on a shared board lay out: folders and files of given accounts, a folder with
// an 8.3 name right under /tmp that a configuration can name, and the lines a run may publish.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/NodeAccounts.h"

namespace vexlomar::e2e {

inline const std::string kList = crlf({"Hello", "World", ""});
inline const std::string kSecretMark = "SECRET-LINE";
inline const std::string kSecret = crlf({kSecretMark + " of the SysOp", kSecretMark + " again", ""});

inline std::string config(const std::string& directory, const std::string& name, const std::string& list) {
  return crlf({directory, name, "5", "Bob", "The Board", list, ""});
}

inline void mkdirAs(const std::string& path, const Account& owner, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  giveTo(path, owner.uid, owner.gid);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline void writeAs(const std::string& path, const std::string& bytes, const Account& owner, mode_t mode) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  ASSERT_EQ(std::fclose(file), 0) << path;
  giveTo(path, owner.uid, owner.gid);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

inline void linkAs(const std::string& target, const std::string& path, const Account& owner) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
  giveTo(path, owner.uid, owner.gid);
}

// A directory right under /tmp whose name is an 8.3 name, so a configuration can name it.
class ShortDir {
 public:
  ShortDir() {
    char pattern[] = "/tmp/vxXXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ShortDir() {
    if (!path_.empty()) removeTree(path_);
  }
  const std::string& path() const { return path_; }
  // The same in the configuration's form: C:\TMP\VX....\ and so on.
  std::string dos(const std::string& below = "") const {
    std::string name = "C:" + path_ + "/" + below;
    for (char& c : name) c = c == '/' ? '\\' : c;
    return name;
  }

 private:
  std::string path_;
};

}  // namespace vexlomar::e2e
