#include "platform/posix/PosixDirectoryLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "files/TrustRules.h"
#include "platform/posix/PathWalk.h"

namespace vexlomar {

namespace {

struct flock wholeFile(short type) {
  struct flock lock = {};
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
    struct sigaction quiet = {};
    quiet.sa_handler = ignoreAlarm;
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;
    armed_ = ::sigaction(SIGALRM, &quiet, &previous_) == 0;
    auto micro = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
    struct itimerval timer = {};
    timer.it_value.tv_sec = static_cast<time_t>(micro / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micro % 1000000);
    if (micro <= 0) timer.it_value.tv_usec = 1;
    timer.it_interval = timer.it_value;
    armed_ = armed_ && ::setitimer(ITIMER_REAL, &timer, nullptr) == 0;
  }
  ~AlarmClock() {
    struct itimerval off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous_, nullptr);
  }
  AlarmClock(const AlarmClock&) = delete;
  AlarmClock& operator=(const AlarmClock&) = delete;
  bool armed() const { return armed_; }

 private:
  struct sigaction previous_ = {};
  bool armed_ = false;
};

}  // namespace

PosixDirectoryLock::~PosixDirectoryLock() {
  release();
  if (fd_ >= 0) ::close(fd_);
}

PosixDirectoryLock::Opening PosixDirectoryLock::open() {
  if (fd_ >= 0) return Opening::Opened;
  // Not through a link, nor blocking on a FIFO planted under the name; close-on-exec, though
  // a lock of this kind is not inherited anyway.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Whose the board is: whoever may write in it may hold the lock.
  auto boardFacts = [](EntryFacts& board) {
    struct stat info = {};
    if (::stat(".", &info) != 0) return false;
    board = {};
    takeStat(info, board);
    return true;
  };
  EntryFacts board;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Opened to be locked at once and judged on what was opened; only what refuses that
    // opening is looked at as itself, to tell why. The run's own steps meet any other fault.
    int fd = ::open(kFileName, flags);
    if (fd < 0 && errno == ENOENT) {
      // Made by the board's first run; two first runs at once may both find it missing.
      if (!boardFacts(board)) return Opening::Unavailable;
      fd = ::open(kFileName, flags | O_CREAT | O_EXCL, 0200);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return Opening::Unavailable;
      // Writable by whoever may write in the board, readable by no one: a reader can
      // neither lock it nor hold the runs up. Set outright, whatever the umask.
      (void)::fchmod(fd, static_cast<mode_t>(0200 | (board.mode & 0222)));
      fd_ = fd;
      return Opening::Opened;
    }
    const int refusedOpening = fd < 0 ? errno : 0;
    const int entry = fd >= 0 ? fd : ::open(kFileName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      return Opening::Unavailable;
    }
    EntryFacts lock;
    const bool known = entryFacts(entry, false, lock) == 0 && boardFacts(board);
    std::optional<std::string> refused = known ? lockRefusal(lock, board, runner_) : std::nullopt;
    if (fd < 0 || !known || refused) ::close(entry);
    if (!known) return Opening::Unavailable;
    if (refused) {
      refusal_ = std::move(*refused);
      return Opening::Refused;
    }
    if (fd >= 0) {
      fd_ = fd;
      return Opening::Opened;
    }
    // A plain file of the board's writers, which this run may not open to write: a board the
    // run may not write in, or a name that changed between the two looks.
    if (refusedOpening != ELOOP && refusedOpening != ENXIO && refusedOpening != EISDIR) return Opening::Unavailable;
  }
  refusal_ = "the board lock .vexlomar-lock keeps changing under the run; see who replaces it";
  return Opening::Refused;
}

DirectoryLock::Outcome PosixDirectoryLock::take(std::chrono::milliseconds wait) {
  release();
  // A board the run may not write in: the run's own steps meet the same fault. Anything but a
  // plain file of the board's writers under the lock's name stops the run, changing nothing.
  switch (open()) {
    case Opening::Opened: break;
    case Opening::Unavailable: return Outcome::Unavailable;
    case Opening::Refused: return Outcome::Refused;
  }
  struct flock lock = wholeFile(F_WRLCK);
  if (::fcntl(fd_, F_SETLK, &lock) == 0) {
    held_ = true;
    return Outcome::Taken;
  }
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return unlockable();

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
    if (errno != EINTR) return errno == EDEADLK ? Outcome::HeldElsewhere : unlockable();
    if (Clock::now() >= deadline) return Outcome::HeldElsewhere;
  }
}

// A file system that gives no locks (ENOLCK): the run goes on as runs went before there was a
// lock, and says so once it is over. Its new files still have names no other run takes, and
// no clean-up removes a file it cannot lock, so runs never destroy each other's work.
DirectoryLock::Outcome PosixDirectoryLock::unlockable() {
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
    notice_ = "the board directory's file system gives no locks, so runs started together there are not kept apart";
  }
  return Outcome::Unavailable;
}

std::uint64_t PosixDirectoryLock::holder() {
  if (fd_ < 0) return 0;
  struct flock probe = wholeFile(F_WRLCK);
  if (::fcntl(fd_, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
  return static_cast<std::uint64_t>(probe.l_pid);
}

// The lock goes with the descriptor, which the kernel drops with every lock the process holds
// on the file; a take after this one judges what holds the name anew.
void PosixDirectoryLock::release() {
  if (!held_) return;
  ::close(fd_);
  fd_ = -1;
  held_ = false;
}

}  // namespace vexlomar
