/*
 * Gives callers a copy of a program file that other users may run, made once for a given path and
 * kept until the process exits. The first path with a slash constructs a function-local static,
 * which creates a temporary folder for its first copy and remembers which copy belongs to which
 * original. Its destructor unlinks the copies before it removes the folder, because rmdir refuses
 * one that still holds files.
 */
#include "e2e/ProgramCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace vexlomar::e2e {
namespace {

namespace fsys = std::filesystem;

class Copies {
 public:
  ~Copies() {
    for (const auto& [original, copy] : copies_) ::unlink(copy.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }

  std::string of(const std::string& program) {
    auto found = copies_.find(program);
    if (found != copies_.end()) return found->second;
    if (dir_.empty()) {
      char pattern[] = "/tmp/vexlomar-e2e-programs-XXXXXX";
      if (::mkdtemp(pattern) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
      dir_ = pattern;
      ::chmod(dir_.c_str(), 0755);
    }
    // The number in front keeps equally named programs apart: /a/tool and /b/tool become 0-tool
    // and 1-tool.
    std::string copy = dir_ + "/" + std::to_string(copies_.size()) + "-" + fsys::path(program).filename().string();
    fsys::copy_file(program, copy);
    // The umask must not take the bits away (and the build's own may be 0700).
    fsys::permissions(copy, fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec |
                                fsys::perms::others_read | fsys::perms::others_exec);
    copies_.emplace(program, copy);
    return copy;
  }

 private:
  std::string dir_;
  std::map<std::string, std::string> copies_;
};

}  // namespace

std::string reachableCopyOf(const std::string& program) {
  if (program.find('/') == std::string::npos) return program;
  static Copies copies;
  return copies.of(program);
}

}  // namespace vexlomar::e2e
