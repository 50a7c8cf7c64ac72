#include "e2e/PtyHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "e2e/HarnessInternals.h"
#include "e2e/ReportedKeyWait.h"

namespace vexlomar::e2e {

using namespace harness;

namespace {

// Stopped by a signal (job control), as the kernel reports it; a tracing stop does not count.
bool processStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// runInTerminal

TerminalResult runInTerminal(const std::string& dir, const std::string& keys, TerminalOptions options) {
  TerminalResult result;
  std::vector<TerminalStep> steps;
  if (!keys.empty()) steps.push_back(TerminalStep::atKeyWait(keys));
  steps.insert(steps.end(), options.steps.begin(), options.steps.end());

  Emulator emulator(options.rows, options.cols);
  if (!options.preload.empty()) {
    emulator.feed(options.preload);
    emulator.feed("\033[H");
  }
  emulator.feed(cursorStyleSequence(options.cursorStyle));
  emulator.startRecording();
  {
    TerminalResult atStart;
    emulator.fill(atStart);
    result.cursorAtStart = atStart.cursor;
  }

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
    return result;
  }
  setCloseOnExec(master);
  setCloseOnExec(slave);
  setNonBlocking(master);
  if (options.eraseCharacter >= 0) {
    struct termios modes = {};
    ::tcgetattr(slave, &modes);
    setEraseCharacter(modes, options.eraseCharacter);
    ::tcsetattr(slave, TCSANOW, &modes);
  }
  ::tcgetattr(slave, &result.modesBefore);

  ReportedKeyWait reportedKeyWait;
  if (reportedKeyWait.active()) options.env.push_back(reportedKeyWait.environment());
  ExecPlan plan(options.program, options.args, options.env, dir, options.unprivileged);
  plan.fileSizeLimit = options.fileSizeLimit;
  if (plan.dropPrivileges) {
    chownTree(dir, kUnprivilegedId, kUnprivilegedId);
    (void)!::fchown(slave, kUnprivilegedId, static_cast<gid_t>(-1));
    reportedKeyWait.handTo(kUnprivilegedId);
  }

  IgnoreSigpipe ignoreSigpipe;
  std::string pending;  // bytes still to go to the program's keyboard
  auto flushPending = [&] {
    while (!pending.empty()) {
      ssize_t n = ::write(master, pending.data(), pending.size());
      if (n <= 0) break;  // full for now (or the other side is gone): try again later
      pending.erase(0, static_cast<size_t>(n));
    }
  };

  pid_t pid = -1;
  pid_t target = -1;  // the program itself: pid, or the foreground job under the stand-in shell
  bool reaped = false;
  size_t next = 0;
  size_t searchFrom = 0;
  Clock::time_point start = Clock::now();
  Clock::time_point lastFired = start;

  auto fire = [&](const TerminalStep& step) {
    StepSnapshot snapshot;
    if (slave >= 0) snapshot.modesCaptured = ::tcgetattr(slave, &snapshot.modes) == 0;
    TerminalResult now;
    emulator.fill(now);
    snapshot.cursor = now.cursor;
    snapshot.pen = now.pen;
    snapshot.output = result.output;
    result.snapshots.push_back(std::move(snapshot));
    pending += step.keys;
    flushPending();
    if (step.signal != 0 && target > 0 && !reaped) ::kill(target, step.signal);
    if (step.rows > 0 && step.cols > 0) {
      struct winsize changed = {};
      changed.ws_row = static_cast<unsigned short>(step.rows);
      changed.ws_col = static_cast<unsigned short>(step.cols);
      emulator.resize(step.rows, step.cols);
      ::ioctl(master, TIOCSWINSZ, &changed);
    }
    reportedKeyWait.mark();
    lastFired = Clock::now();
    ++next;
    ++result.stepsFired;
  };

  // Keys typed ahead are in the input queue before the program exists, as if typed at the
  // shell prompt before it was started.
  while (next < steps.size() && steps[next].trigger == TerminalStep::Trigger::typedAhead) fire(steps[next]);

  int jobReport[2] = {-1, -1};
  if (options.asForegroundJob && ::pipe2(jobReport, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    ::close(master);
    ::close(slave);
    return result;
  }
  pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    ::close(master);
    ::close(slave);
    return result;
  }
  if (pid == 0) {
    ::close(master);
    if (::login_tty(slave) != 0) ::_exit(126);
    if (!options.asForegroundJob) plan.execInChild();
    // The stand-in shell: puts the program in a process group of its own, gives it the
    // terminal and waits for it, staying in the session so that the group is not orphaned.
    ::close(jobReport[0]);
    pid_t job = ::fork();
    if (job < 0) failInChild("fork");
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(0, ::getpid());
      plan.execInChild();
    }
    ::setpgid(job, job);
    (void)!::write(jobReport[1], &job, sizeof job);
    ::close(jobReport[1]);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(sig, SIG_IGN);
    int status = 0;
    for (;;) {
      if (::waitpid(job, &status, WUNTRACED) != job) {
        if (errno == EINTR) continue;
        ::_exit(125);
      }
      if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) {
        // Ends the same way, so that the harness sees what ended the program.
        ::signal(WTERMSIG(status), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
        ::kill(::getpid(), WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
      }
    }
  }
  target = pid;
  if (options.asForegroundJob) {
    ::close(jobReport[1]);
    pid_t job = -1;
    ssize_t got;
    do {
      got = ::read(jobReport[0], &job, sizeof job);
    } while (got < 0 && errno == EINTR);
    ::close(jobReport[0]);
    if (got == static_cast<ssize_t>(sizeof job) && job > 0) {
      target = job;
    } else {
      ADD_FAILURE() << "the stand-in shell did not start the program";
    }
  }
  int pidfd = openPidFd(pid);
  Clock::time_point deadline = start + options.timeout;

  bool outputClosed = false;
  DelayedAnswers delayedAnswers(options.answerDelay);
  // Answers join the keys in the order they became due; without a delay at once.
  auto sendDueAnswers = [&] {
    if (!reaped) pending += delayedAnswers.takeDue(Clock::now());
  };
  char buffer[65536];
  auto readOutput = [&] {
    for (;;) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
        emulator.feed(buffer, static_cast<size_t>(n));
        std::string replies = emulator.takeReplies();
        if (!reaped)
          delayedAnswers.add(answersToSend(options.answers, replies, options.deviceAttributes), Clock::now());
        sendDueAnswers();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: every holder of the slave side has closed it and the output is drained.
      if (n == 0 || (n < 0 && errno == EIO)) outputClosed = true;
      return;
    }
  };
  // Runs the steps whose triggers hold now; returns the poll timeout the next one needs.
  auto fireReadySteps = [&]() -> long {
    while (next < steps.size()) {
      const TerminalStep& step = steps[next];
      switch (step.trigger) {
        case TerminalStep::Trigger::typedAhead: fire(step); continue;
        case TerminalStep::Trigger::keyWait: {
          struct termios modes = {};
          if (slave < 0) return -1;
          ::tcgetattr(slave, &modes);
          // Wine's console takes the terminal over (no canonical input, signal keys kept) only
          // when the program first reads its keyboard: both must hold before keys are typed.
          if (reportedKeyWait.active()) {
            if (!reportedKeyWait.waiting() || (modes.c_lflag & ICANON) != 0) return 1;
            fire(step);
            continue;
          }
          // Raw, not merely quiet: the program keeps echo and line editing off for its whole run
          // but lets the signal keys act until it waits for a key.
          if ((modes.c_lflag & (ICANON | ISIG)) == 0) {
            fire(step);
            continue;
          }
          return 1;  // the switch to raw mode makes no noise on the master side: look again soon
        }
        case TerminalStep::Trigger::afterOutput: {
          size_t found = result.output.find(step.text, searchFrom);
          if (found == std::string::npos) return -1;
          searchFrom = found + step.text.size();
          fire(step);
          continue;
        }
        case TerminalStep::Trigger::afterDelay: {
          Clock::time_point due = lastFired + std::chrono::milliseconds(step.delayMs);
          if (Clock::now() < due) return millisecondsUntil(due) + 1;
          fire(step);
          continue;
        }
        case TerminalStep::Trigger::stopped: {
          if (reaped || !processStopped(target)) return 1;  // stopping makes no noise either
          readOutput();                                     // all it wrote before it stopped, for the snapshot
          fire(step);
          continue;
        }
      }
    }
    return -1;
  };

  auto reap = [&](int flags) {
    int status = 0;
    if (::waitpid(pid, &status, flags) != pid) return;
    reaped = true;
    recordWaitStatus(status, result.exited, result.exitCode, result.termSignal);
    // The slave keeps the line settings the program left; read them before letting it go.
    result.modesCaptured = ::tcgetattr(slave, &result.modesAfter) == 0;
    // A terminal still answers after the program has gone: those answers reach the shell.
    std::string late = delayedAnswers.takeAll();
    (void)!::write(master, late.data(), late.size());
    result.unreadInput = takeUnreadInput(slave);
    ::close(slave);
    slave = -1;
    pending.clear();
  };

  while (!outputClosed) {
    if (Clock::now() >= deadline) {
      result.timedOut = true;
      if (!reaped) {
        if (target != pid) ::kill(-target, SIGKILL);
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reap(0);
      }
      // Collect what is already there without waiting for anyone else who holds the terminal.
      pollfd last{master, POLLIN, 0};
      while (!outputClosed && ::poll(&last, 1, 100) > 0) readOutput();
      break;
    }
    sendDueAnswers();
    long wait = fireReadySteps();
    long left = millisecondsUntil(deadline) + 1;
    wait = wait < 0 ? left : std::min(wait, left);
    if (long answerDue = delayedAnswers.untilNext(Clock::now()); answerDue >= 0) wait = std::min(wait, answerDue);

    pollfd fds[2];
    int count = 0;
    fds[count++] = pollfd{master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
    if (!reaped && pidfd >= 0) fds[count++] = pollfd{pidfd, POLLIN, 0};
    // Without a pidfd, fall back to looking at the child now and then.
    if (!reaped && pidfd < 0) wait = std::min(wait, 5L);
    int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll failed: " << std::strerror(errno);
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readOutput();
    if (fds[0].revents & POLLOUT) flushPending();
    if (!reaped && (pidfd < 0 || (count > 1 && (fds[1].revents & POLLIN)))) {
      // Read first: output written just before the exit then arrives ahead of the EIO.
      readOutput();
      reap(pidfd < 0 ? WNOHANG : 0);
    }
  }
  if (!reaped) {
    if (target != pid) ::kill(-target, SIGKILL);
    ::kill(-pid, SIGKILL);
    reap(0);
  }
  // Wine's console, which outlives the program a little, puts the line settings back as it
  // ends: they are read again once it has let go of the terminal.
  if (windowsProgramUnderWine() && outputClosed) result.modesCaptured = ::tcgetattr(master, &result.modesAfter) == 0;
  if (slave >= 0) ::close(slave);
  if (pidfd >= 0) ::close(pidfd);
  ::close(master);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  emulator.fill(result);
  if (result.timedOut && !options.allowTimeout) {
    ADD_FAILURE() << options.program << " did not finish within " << options.timeout.count() << " ms and was killed\n"
                  << result.describe();
  }
  return result;
}

TerminalResult replayInTerminal(const std::string& output, int rows, int cols) {
  TerminalResult result;
  Emulator emulator(rows, cols);
  emulator.startRecording();
  emulator.feed(output);
  emulator.fill(result);
  result.output = output;
  return result;
}

}  // namespace vexlomar::e2e
