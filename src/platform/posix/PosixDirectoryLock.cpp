#include "platform/posix/PosixDirectoryLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace vexlomar {

namespace {

struct flock wholeFile(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

void ignoreAlarm(int) {}

// A blocking lock request that a timer ends: SIGALRM, caught without restarting the call,
// every interval, so that one that fires before the request blocks is followed by another.
class AlarmClock {
 public:
  explicit AlarmClock(std::chrono::milliseconds interval) {
    struct sigaction quiet{};
    quiet.sa_handler = ignoreAlarm;
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;
    armed_ = ::sigaction(SIGALRM, &quiet, &previous_) == 0;
    auto micro = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
    struct itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(micro / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micro % 1000000);
    if (micro <= 0) timer.it_value.tv_usec = 1;
    timer.it_interval = timer.it_value;
    armed_ = armed_ && ::setitimer(ITIMER_REAL, &timer, nullptr) == 0;
  }
  ~AlarmClock() {
    struct itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous_, nullptr);
  }
  AlarmClock(const AlarmClock&) = delete;
  AlarmClock& operator=(const AlarmClock&) = delete;
  bool armed() const { return armed_; }

 private:
  struct sigaction previous_{};
  bool armed_ = false;
};

}  // namespace

PosixDirectoryLock::~PosixDirectoryLock() {
  release();
  if (fd_ >= 0) ::close(fd_);
}

bool PosixDirectoryLock::open() {
  if (fd_ >= 0) return true;
  // Not through a link, nor blocking on a FIFO planted under the name; close-on-exec, though
  // a lock of this kind is not inherited anyway.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Made by the board's first run; two first runs at once may both find it missing.
  int fd = ::open(kFileName, flags);
  for (int attempt = 0; fd < 0 && errno == ENOENT && attempt < 2; ++attempt) {
    fd = ::open(kFileName, flags | O_CREAT | O_EXCL, 0200);
    if (fd >= 0) {
      // Writable by whoever may write in the board, readable by no one: a reader can
      // neither lock it nor hold the runs up. Set outright, whatever the umask.
      struct stat board;
      mode_t mode = 0200;
      if (::stat(".", &board) == 0) mode |= board.st_mode & 0222;
      ::fchmod(fd, mode);
    } else if (errno == EEXIST) {
      fd = ::open(kFileName, flags);
    }
  }
  if (fd < 0) return false;
  struct stat file;
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

DirectoryLock::Outcome PosixDirectoryLock::take(std::chrono::milliseconds wait) {
  release();
  // A board the run may not write in, or one on a file system without locks: the run's own
  // steps meet the same fault, or go on unlocked as runs went before there was a lock.
  if (!open()) return Outcome::Unavailable;
  struct flock lock = wholeFile(F_WRLCK);
  if (::fcntl(fd_, F_SETLK, &lock) == 0) {
    held_ = true;
    return Outcome::Taken;
  }
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return Outcome::Unavailable;

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  if (wait.count() <= 0) return Outcome::HeldElsewhere;
  AlarmClock alarm(wait);
  if (!alarm.armed()) return Outcome::Unavailable;
  for (;;) {
    lock = wholeFile(F_WRLCK);
    if (::fcntl(fd_, F_SETLKW, &lock) == 0) {
      held_ = true;
      return Outcome::Taken;
    }
    if (errno != EINTR) return errno == EDEADLK ? Outcome::HeldElsewhere : Outcome::Unavailable;
    if (Clock::now() >= deadline) return Outcome::HeldElsewhere;
  }
}

std::uint64_t PosixDirectoryLock::holder() {
  if (fd_ < 0) return 0;
  struct flock probe = wholeFile(F_WRLCK);
  if (::fcntl(fd_, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
  return static_cast<std::uint64_t>(probe.l_pid);
}

void PosixDirectoryLock::release() {
  if (!held_) return;
  struct flock unlock = wholeFile(F_UNLCK);
  ::fcntl(fd_, F_SETLK, &unlock);
  held_ = false;
}

}  // namespace vexlomar
