#pragma once

#include "files/DirectoryLock.h"

namespace vexlomar {

// flock on the current directory itself: no lock file to leave behind or to clean up, and
// the kernel drops the lock with the last descriptor, so also when the process is killed.
// The directory is the same one whatever path or link led to it.
class PosixDirectoryLock : public DirectoryLock {
 public:
  PosixDirectoryLock() = default;
  ~PosixDirectoryLock() override;
  PosixDirectoryLock(const PosixDirectoryLock&) = delete;
  PosixDirectoryLock& operator=(const PosixDirectoryLock&) = delete;

  Outcome take(std::chrono::milliseconds wait) override;
  void release() override;

 private:
  int fd_ = -1;
};

}  // namespace vexlomar
