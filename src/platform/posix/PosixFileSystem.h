#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "files/HostFileSystem.h"

namespace vexlomar {

// The disk of a POSIX host. Besides the answers of the system calls it reports a file on
// which another process holds a writer's lock (an exclusive flock, an fcntl write lock) as
// Busy, and a path the trust rules (TrustRules.h) refuse as Untrusted. A write past the
// file-size limit is a full disk once SIGXFSZ is ignored, as the terminal session has it.
class PosixFileSystem : public HostFileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::vector<std::string> currentDirectory() override;
  HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) override;
  HostStatus inspect(const std::string& path, EntryDetails& details) override;
  HostStatus open(const std::string& path, HostOpenMode mode, HostOpening opening,
                  std::unique_ptr<HostFile>& file) override;
  HostStatus remove(const std::string& path) override;
  HostStatus replace(const std::string& from, const std::string& to, bool mayReplace, bool& inPlace) override;
  std::string newFileTag() override;
  HostStatus removeLeftover(const std::string& path) override;
  HostStatus describe(const std::string& path, EntryFacts& facts) override;
  std::uint32_t runner() override;
  std::string refusedPath() const override { return refusedPath_; }
  std::string refusedLink() const override { return refusedLink_; }
  void forgetRefusedLink() override { refusedLink_.clear(); }

  // The process's effective user, as the kernel handed it over at the start.
  static std::uint32_t effectiveUser();

 private:
  // Walks a path as PathWalk.h does, except for a name in the current directory: that is
  // reached from the directory itself, opened when its path was asked for, so that the
  // board's own files cost no walk from the root. The directory is the one the run was
  // started in whatever its path leads to later.
  int walk(const std::string& path, bool follow, const std::function<int(int directory, const char* name)>& act);
  // A new file just made in holder under name, held by a lock of the run's own (held: the
  // descriptor that holds it, -1 where the file system gives no locks); EEXIST when another
  // run's clean-up took it first. Whenever it answers 0, made is what fstat tells of fd.
  int holdNewFile(int holder, const char* name, int fd, int& held, struct stat& made);
  // The lock a new file of this run is held by goes once the file is in place or removed.
  void letGoOfNewFile(const std::string& path);

  std::string currentPath_;
  int currentFd_ = -1;
  // Opened for reading, not only for reaching names in it.
  bool currentReadable_ = false;
  // Its entries have been read through it: the next listing starts it over.
  bool currentListed_ = false;
  // What the directory was when it was opened, when that could be asked.
  struct stat boardStat_ = {};
  bool boardSeen_ = false;
  // The user the run's rights are checked as (a process keeps it), and the board directory's
  // owner once the current directory has been asked for.
  TrustedUsers trusted_{effectiveUser(), effectiveUser()};
  unsigned char random_[32] = {};
  std::size_t randomUsed_ = sizeof random_;
  unsigned fallbackTags_ = 0;                // without a random source: unique at least
  std::map<std::string, int> newFileLocks_;  // by path: descriptors holding a shared flock
  std::string refusedPath_;                  // of the last walk the trust rules refused
  std::string refusedLink_;                  // of a walk on which they did not follow a link
};

}  // namespace vexlomar
