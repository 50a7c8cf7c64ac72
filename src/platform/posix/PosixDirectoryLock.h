#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "files/DirectoryLock.h"

namespace vexlomar {

// A write lock (fcntl) on a hidden file of the board, which no 8.3 name matches and which
// holds nothing: the kernel drops the lock when the process ends, also when it is killed,
// and hands it to a waiting run the moment it is free. The file is opened for writing
// only and lets no one else read it, so only those who may write in the board can hold the
// lock (a lock on the directory itself can be taken by anyone who may read it). A waiting
// run learns from the kernel which process holds the lock. Whatever else holds the name (a
// link, a directory, a FIFO, a device, a file of someone who may not write in the board) is
// refused: TrustRules.h judges it.
class PosixDirectoryLock : public DirectoryLock {
 public:
  static constexpr const char* kFileName = ".vexlomar-lock";

  // runner: the user the run's rights are checked as.
  explicit PosixDirectoryLock(std::uint32_t runner = ::geteuid()) : runner_(runner) {}
  ~PosixDirectoryLock() override;
  PosixDirectoryLock(const PosixDirectoryLock&) = delete;
  PosixDirectoryLock& operator=(const PosixDirectoryLock&) = delete;

  Outcome take(std::chrono::milliseconds wait) override;
  std::uint64_t holder() override;
  void release() override;
  std::string refusal() const override { return refusal_; }
  std::string notice() const override { return notice_; }

 private:
  enum class Opening { Opened, Unavailable, Refused };
  Opening open();
  Outcome unlockable();

  std::uint32_t runner_;
  int fd_ = -1;
  bool held_ = false;
  std::string refusal_;
  std::string notice_;
};

}  // namespace vexlomar
