#include "e2e/PtyHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "e2e/HarnessInternals.h"

namespace vexlomar::e2e {

using namespace harness;

namespace {

// Calls that can leave a mark on the disk, or end the process (so that "killed at call n"
// also covers the state after the last real change). An opening for reading only (a look at
// a directory on the way, say) changes nothing.
bool changesFiles(std::uint64_t number, const std::uint64_t (&args)[6]) {
  constexpr std::uint64_t kChanging = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
  if (number == SYS_open) return (args[1] & kChanging) != 0;
  if (number == SYS_openat) return (args[2] & kChanging) != 0;
  static constexpr long kCalls[] = {
      SYS_open,     SYS_openat,          SYS_openat2,   SYS_creat,      SYS_write,     SYS_pwrite64,
      SYS_writev,   SYS_pwritev,         SYS_pwritev2,  SYS_truncate,   SYS_ftruncate, SYS_fallocate,
      SYS_unlink,   SYS_unlinkat,        SYS_rename,    SYS_renameat,   SYS_renameat2, SYS_link,
      SYS_linkat,   SYS_symlink,         SYS_symlinkat, SYS_mkdir,      SYS_mkdirat,   SYS_rmdir,
      SYS_chmod,    SYS_fchmod,          SYS_fchmodat,  SYS_close,      SYS_fsync,     SYS_fdatasync,
      SYS_sendfile, SYS_copy_file_range, SYS_exit,      SYS_exit_group,
  };
  return std::find(std::begin(kCalls), std::end(kCalls), static_cast<long>(number)) != std::end(kCalls);
}

// Follows a child that stops at its exec (ExecPlan::traced) from call to call until it ends,
// counting the calls that change files and killing it on entry to the killAt-th one. The
// call is then never carried out. Counting starts at the program's first look at its current
// directory: the loader and the language runtime (and a sanitizer's start-up) come before
// it and leave no mark on the board.
void traceToTheEnd(pid_t pid, int killAt, std::chrono::milliseconds timeout, RedirectResult& result) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool timedOut = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, timeout, [&] { return finished; })) {
      timedOut = true;
      ::kill(pid, SIGKILL);
    }
  });
  auto waitFor = [&](int& status) {
    for (;;) {
      if (::waitpid(pid, &status, __WALL) == pid) return true;
      if (errno != EINTR) return false;
    }
  };
  int status = 0;
  bool reaped = false;
  bool counting = false;
  bool openingToChange = false;
  std::set<std::int64_t> changingFds;
  if (waitFor(status) && WIFSTOPPED(status)) {
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int deliver = 0;
    for (;;) {
      ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
      deliver = 0;
      if (!waitFor(status)) break;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        reaped = true;
        break;
      }
      if (!WIFSTOPPED(status)) continue;
      int signal = WSTOPSIG(status);
      if (signal == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        bool known = ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0;
        if (!known) info.op = PTRACE_SYSCALL_INFO_NONE;
        bool entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (entry && info.entry.nr == SYS_getcwd) counting = true;
        // A close changes a file only when the descriptor was opened to change one.
        bool exit = info.op == PTRACE_SYSCALL_INFO_EXIT;
        if (exit && openingToChange && !info.exit.is_error) changingFds.insert(info.exit.rval);
        if (exit) openingToChange = false;
        bool uncountedClose = entry && info.entry.nr == SYS_close &&
                              changingFds.erase(static_cast<std::int64_t>(info.entry.args[0])) == 0;
        if (entry && counting && changesFiles(info.entry.nr, info.entry.args) && !uncountedClose) {
          openingToChange = info.entry.nr == SYS_open || info.entry.nr == SYS_openat || info.entry.nr == SYS_openat2 ||
                            info.entry.nr == SYS_creat;
          ++result.fileCalls;
          if (killAt > 0 && result.fileCalls == killAt) {
            ::kill(pid, SIGKILL);
            result.killedByHarness = true;
          }
        }
      } else if (signal != SIGTRAP) {
        deliver = signal;
      }
    }
  } else if (WIFEXITED(status) || WIFSIGNALED(status)) {
    reaped = true;
  }
  if (!reaped) {
    ::kill(pid, SIGKILL);
    reaped = waitFor(status) && !WIFSTOPPED(status);
  }
  if (reaped) recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_one();
  watchdog.join();
  result.timedOut = timedOut;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// runRedirected

RedirectResult runRedirected(const std::string& dir, const std::string& stdinBytes, RedirectOptions options) {
  RedirectResult result;
  BoardDir io;  // the captured streams live apart from the board, where the program cannot see them
  IgnoreSigpipe ignoreSigpipe;

  StdinFrom stdinFrom = options.stdinFrom;
  if (stdinFrom == StdinFrom::automatic) stdinFrom = stdinBytes.empty() ? StdinFrom::devNull : StdinFrom::file;
  bool traced = options.countFileCalls || options.killAtFileCall > 0;
  if (traced && (stdinFrom == StdinFrom::pipe || options.stdoutTo == StdoutTo::pipe)) {
    // The tracer follows the program call by call and feeds or drains nothing meanwhile.
    ADD_FAILURE() << "a traced run takes no pipes for its standard streams";
    return result;
  }

  int childIn = -1;
  int feedIn = -1;  // parent's end of a stdin pipe
  switch (stdinFrom) {
    case StdinFrom::automatic:
    case StdinFrom::devNull: childIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC); break;
    case StdinFrom::file:
      io.write("stdin", stdinBytes);
      childIn = ::open(io.pathOf("stdin").c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case StdinFrom::pipe: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) == 0) {
        childIn = fds[0];
        feedIn = fds[1];
        setNonBlocking(feedIn);
      }
      break;
    }
    case StdinFrom::closed: break;
  }
  // The same file, at the same offset, or the same pipe: what the program did not read.
  int leftIn = options.keepUnread && childIn >= 0 ? ::fcntl(childIn, F_DUPFD_CLOEXEC, 3) : -1;
  int childOut = -1;
  int drainOut = -1;  // parent's end of a stdout pipe
  switch (options.stdoutTo) {
    case StdoutTo::file:
      childOut = ::open(io.pathOf("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case StdoutTo::devNull: childOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC); break;
    case StdoutTo::devFull: childOut = ::open("/dev/full", O_WRONLY | O_CLOEXEC); break;
    case StdoutTo::pipe:
    case StdoutTo::pipeClosedEarly: {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) == 0) {
        drainOut = fds[0];
        childOut = fds[1];
        setNonBlocking(drainOut);
      }
      if (options.stdoutTo == StdoutTo::pipeClosedEarly && drainOut >= 0) {
        ::close(drainOut);
        drainOut = -1;
      }
      break;
    }
    case StdoutTo::closed: break;
  }
  int childErr = options.stderrClosed
                     ? -1
                     : ::open(io.pathOf("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto closeAll = [&] {
    for (int fd : {childIn, feedIn, childOut, drainOut, childErr, leftIn}) {
      if (fd >= 0) ::close(fd);
    }
  };
  if ((childIn < 0 && stdinFrom != StdinFrom::closed) || (childOut < 0 && options.stdoutTo != StdoutTo::closed) ||
      (childErr < 0 && !options.stderrClosed)) {
    ADD_FAILURE() << "cannot set up the standard streams: " << std::strerror(errno);
    closeAll();
    return result;
  }

  if (traced) {
    // The leak check of a sanitized build cannot work under a tracer and would fail the run.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string asan = inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "";
    options.env.emplace_back("ASAN_OPTIONS", asan + "detect_leaks=0");
  }
  ExecPlan plan(options.program, options.args, options.env, dir, options.unprivileged);
  if (plan.dropPrivileges) chownTree(dir, kUnprivilegedId, kUnprivilegedId);
  plan.fileSizeLimit = options.fileSizeLimit;
  plan.traced = traced;

  Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    closeAll();
    return result;
  }
  if (pid == 0) {
    ::setsid();  // a new session has no controlling terminal
    int targets[] = {childIn, childOut, childErr};
    for (int fd = 0; fd <= 2; ++fd) {
      if (targets[fd] >= 0) {
        ::dup2(targets[fd], fd);
      } else {
        ::close(fd);
      }
    }
    plan.execInChild();
  }
  for (int fd : {childIn, childOut, childErr}) {
    if (fd >= 0) ::close(fd);
  }
  // What the run left in its stream files, and whether it ran out of time.
  auto finish = [&] {
    if (options.stdoutTo == StdoutTo::file) result.stdoutBytes = io.read("stdout");
    if (!options.stderrClosed) result.stderrBytes = io.read("stderr");
    if (result.timedOut && !options.allowTimeout) {
      ADD_FAILURE() << options.program << " did not finish within " << options.timeout.count() << " ms and was killed\n"
                    << result.describe();
    }
    return result;
  };
  // Once the program has ended and the feed is closed, the rest of a pipe ends too.
  auto readLeft = [&] {
    if (leftIn < 0) return;
    char left[4096];
    for (;;) {
      ssize_t n = ::read(leftIn, left, sizeof left);
      if (n > 0) {
        result.unreadInput.append(left, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(leftIn);
  };
  if (plan.traced) {
    traceToTheEnd(pid, options.killAtFileCall, options.timeout, result);
    readLeft();
    return finish();
  }
  int pidfd = openPidFd(pid);
  Clock::time_point deadline = start + options.timeout;
  bool killPending = options.killAfter.count() > 0;
  Clock::time_point killAt = start + options.killAfter;
  bool killSent = false;

  std::string toFeed = stdinFrom == StdinFrom::pipe ? stdinBytes : "";
  if (feedIn >= 0 && toFeed.empty()) {
    ::close(feedIn);
    feedIn = -1;
  }
  bool reaped = false;
  char buffer[65536];
  auto drain = [&] {
    for (;;) {
      ssize_t n = ::read(drainOut, buffer, sizeof buffer);
      if (n > 0) {
        result.stdoutBytes.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        ::close(drainOut);
        drainOut = -1;
      }
      return;
    }
  };
  while (!reaped || drainOut >= 0) {
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      if (!reaped) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
      }
      break;
    }
    pollfd fds[3];
    int count = 0;
    int pidIndex = -1;
    int outIndex = -1;
    int inIndex = -1;
    if (!reaped && pidfd >= 0) {
      pidIndex = count;
      fds[count++] = pollfd{pidfd, POLLIN, 0};
    }
    if (drainOut >= 0) {
      outIndex = count;
      fds[count++] = pollfd{drainOut, POLLIN, 0};
    }
    if (feedIn >= 0) {
      inIndex = count;
      fds[count++] = pollfd{feedIn, POLLOUT, 0};
    }
    if (killPending && !reaped && Clock::now() >= killAt) {
      ::kill(pid, SIGKILL);
      killPending = false;
      killSent = true;
    }
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()) +
                std::chrono::microseconds(1000);
    if (killPending && !reaped) {
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::microseconds>(killAt - Clock::now()));
    }
    if (!reaped && pidfd < 0) wait = std::min(wait, std::chrono::microseconds(5000));
    wait = std::max(wait, std::chrono::microseconds(0));
    struct timespec waitTime = {};
    waitTime.tv_sec = static_cast<time_t>(wait.count() / 1000000);
    waitTime.tv_nsec = static_cast<long>(wait.count() % 1000000) * 1000;
    if (::ppoll(fds, static_cast<nfds_t>(count), &waitTime, nullptr) < 0 && errno != EINTR) break;
    if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP | POLLERR))) drain();
    if (inIndex >= 0 && fds[inIndex].revents != 0) {
      ssize_t n = ::write(feedIn, toFeed.data(), toFeed.size());
      if (n > 0) toFeed.erase(0, static_cast<size_t>(n));
      if (toFeed.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(feedIn);  // end of input, or the program stopped reading
        feedIn = -1;
      }
    }
    if (!reaped && (pidfd < 0 || (pidIndex >= 0 && (fds[pidIndex].revents & POLLIN)))) {
      int status = 0;
      if (::waitpid(pid, &status, pidfd < 0 ? WNOHANG : 0) == pid) {
        reaped = true;
        recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
        if (feedIn >= 0) {
          ::close(feedIn);
          feedIn = -1;
        }
      }
    }
  }
  if (!reaped) {
    int status = 0;
    ::kill(-pid, SIGKILL);
    if (::waitpid(pid, &status, 0) == pid) recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
  }
  for (int fd : {feedIn, drainOut, pidfd}) {
    if (fd >= 0) ::close(fd);
  }
  readLeft();
  result.killedByHarness = killSent && !result.exited && result.termSignal == SIGKILL;
  return finish();
}

}  // namespace vexlomar::e2e
