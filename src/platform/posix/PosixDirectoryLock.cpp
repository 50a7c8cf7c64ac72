#include "platform/posix/PosixDirectoryLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vexlomar {

namespace {

// A run holds the lock for milliseconds, so short naps find it soon after it is let go;
// the naps grow so that forty waiting nodes do not keep a small machine busy.
constexpr auto kFirstNap = std::chrono::milliseconds(1);
constexpr auto kLongestNap = std::chrono::milliseconds(10);

}  // namespace

PosixDirectoryLock::~PosixDirectoryLock() { release(); }

DirectoryLock::Outcome PosixDirectoryLock::take(std::chrono::milliseconds wait) {
  release();
  // Close-on-exec: a program started from here must not carry the lock away with it.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Outcome::Unavailable;  // the run's own searches meet the same fault
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::milliseconds nap = kFirstNap;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return Outcome::Taken;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // ENOLCK, EINVAL, EOPNOTSUPP: this file system does not lock directories.
      ::close(fd);
      return Outcome::Unavailable;
    }
    Clock::time_point now = Clock::now();
    if (now >= deadline) {
      ::close(fd);
      return Outcome::HeldElsewhere;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(nap, deadline - now));
    nap = std::min(nap * 2, kLongestNap);
  }
}

void PosixDirectoryLock::release() {
  if (fd_ < 0) return;
  // Unlocked before the close: a copy of the descriptor in a child that has not yet reached
  // its exec (whose close-on-exec drops it) would otherwise keep the lock a moment longer.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace vexlomar
