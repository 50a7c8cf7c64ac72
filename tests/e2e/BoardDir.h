#pragma once

#include <sys/types.h>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexlomar::e2e {

// Removes a file or a whole tree, whatever permissions a test left on it.
void removeTree(const std::string& path);

// The hidden file the program's board lock is taken on.
inline constexpr const char* kBoardLockFile = ".vexlomar-lock";

// A scratch board directory under /tmp that the program under test runs in. Files are written
// and read back byte for byte (no line-end translation); the whole tree goes away with the
// object, whatever permissions a test left on it.
class BoardDir {
 public:
  BoardDir();
  // Starts with the given files: name (may contain subdirectories) -> exact bytes.
  explicit BoardDir(std::initializer_list<std::pair<std::string, std::string>> files);
  ~BoardDir();
  BoardDir(const BoardDir&) = delete;
  BoardDir& operator=(const BoardDir&) = delete;

  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const;

  // Creates missing parent directories. Replaces an existing file.
  void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const;
  // Throws std::runtime_error when the file cannot be read.
  std::string read(const std::string& name) const;
  std::optional<std::string> readIfExists(const std::string& name) const;
  bool exists(const std::string& name) const;
  void makeDir(const std::string& name, mode_t mode = 0755) const;
  void chmod(const std::string& name, mode_t mode) const;
  void remove(const std::string& name) const;  // a file or a whole subtree
  // Names in the top directory, sorted; useful to see that a run left no stray files. The
  // board lock's file is left out here and in snapshot(): every run that locks the board has
  // it, empty; the board lock's own tests look at it.
  std::vector<std::string> list() const;
  // Gives the tree to uid/gid (used to run the program as an unprivileged user, for whom
  // permission bits actually bite).
  void chownAll(uid_t uid, gid_t gid) const;
  // Every entry of the tree by its path below the top: "dir 0755", "file 0644 " followed by
  // the bytes, or "other". Owners are left out, so a tree handed to another user compares equal.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::string path_;
};

// Gives a whole tree to uid/gid.
void chownTree(const std::string& path, uid_t uid, gid_t gid);

// Text lines each ended with CR LF, the way the board's files are written:
// crlf({"", "bullet1"}) == "\r\nbullet1\r\n".
std::string crlf(std::initializer_list<std::string> lines);

// What differs between two snapshots, one line per path ("" when nothing does).
std::string describeChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after);

// Bytes shown as a C-like literal with escapes, for failure messages.
std::string escapeBytes(const std::string& bytes);

}  // namespace vexlomar::e2e
