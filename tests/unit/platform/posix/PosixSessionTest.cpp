#include "platform/posix/PosixSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

namespace vexlomar {
namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(PosixSession, StartsWithNothingPendingAndRestoresHarmlessly) {
  PosixSession session;
  EXPECT_EQ(session.stdinIsTerminal(), isatty(0) == 1);
  EXPECT_EQ(session.stdoutIsTerminal(), isatty(1) == 1);
  EXPECT_EQ(session.keyboardFd(), 0);
  EXPECT_FALSE(session.takeInterrupt());
  EXPECT_FALSE(session.takeRedrawRequest());
  ASSERT_GE(session.wakeFd(), 0);
  EXPECT_FALSE(readable(session.wakeFd()));
  session.restore();
  session.restore();
  session.beginKeyWait();
  session.endKeyWait();
}

// Runs body in a forked child whose standard input is a pseudo-terminal, so that the session
// has a terminal to hold and the test's own terminal (if any) is never touched.
int withTerminalKeyboard(int (*body)()) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 100;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0 || dup2(slave, 0) < 0) return 101;
  return body();
}

// The handlers' state belongs to one session: a second one while the first lives is refused
// before it changes anything, and once the first has ended a new one may start.
int secondSessionChild() {
  {
    PosixSession first;
    int wakeFd = first.wakeFd();
    try {
      PosixSession second;
      return 1;
    } catch (const std::logic_error&) {
    }
    if (first.wakeFd() != wakeFd) return 2;
    raise(SIGWINCH);
    if (!first.takeRedrawRequest()) return 3;
  }
  PosixSession again;
  return again.takeRedrawRequest() ? 4 : 0;
}

TEST(PosixSession, ASecondSessionIsRefusedWhileTheFirstLives) {
  EXPECT_EXIT(std::_Exit(withTerminalKeyboard(secondSessionChild)), ::testing::ExitedWithCode(0), "");
}

int windowChangeChild() {
  PosixSession session;
  raise(SIGWINCH);
  if (!readable(session.wakeFd())) return 1;
  if (!session.takeRedrawRequest() || session.takeRedrawRequest()) return 2;
  if (readable(session.wakeFd())) return 3;
  raise(SIGCONT);
  if (!session.takeRedrawRequest()) return 4;
  return session.takeInterrupt() ? 5 : 0;
}

TEST(PosixSession, WindowChangeAsksForARedrawAndWakesTheWait) {
  EXPECT_EXIT(std::_Exit(withTerminalKeyboard(windowChangeChild)), ::testing::ExitedWithCode(0), "");
}

// A run started with a signal ignored (under nohup, or as a background job) keeps it ignored:
// a hang-up or Ctrl-C the starter meant to shield it from does not end it.
int inheritedIgnoreChild() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  PosixSession session;
  raise(SIGHUP);
  raise(SIGINT);
  struct sigaction now = {};
  sigaction(SIGTERM, nullptr, &now);
  return now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL ? 1 : 0;
}

TEST(PosixSession, SignalsStartedIgnoredStayIgnored) {
  EXPECT_EXIT(std::_Exit(withTerminalKeyboard(inheritedIgnoreChild)), ::testing::ExitedWithCode(0), "");
}

// With no terminal anywhere (a nightly event's run) there is nothing to give back or redraw:
// job control, window changes and crashes stay with whatever had them (the system, or a
// sanitizer's handler), the ends of a run do not.
int noTerminalChild() {
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || setsid() < 0) return 100;
  auto handlerOf = [](int signal) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
  };
  const int leftAlone[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  void (*before[std::size(leftAlone)])(int) = {};
  for (std::size_t i = 0; i < std::size(leftAlone); ++i) before[i] = handlerOf(leftAlone[i]);
  PosixSession session;
  if (session.stdinIsTerminal() || session.stdoutIsTerminal()) return 1;
  for (std::size_t i = 0; i < std::size(leftAlone); ++i) {
    if (handlerOf(leftAlone[i]) != before[i]) return 2;
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (handlerOf(signal) == SIG_DFL || handlerOf(signal) == SIG_IGN) return 3;
  }
  if (handlerOf(SIGPIPE) != SIG_IGN || handlerOf(SIGXFSZ) != SIG_IGN) return 4;
  return 0;
}

TEST(PosixSession, WithoutATerminalJobControlAndCrashesStayWithTheSystem) {
  EXPECT_EXIT(std::_Exit(noTerminalChild()), ::testing::ExitedWithCode(0), "");
}

TEST(PosixSession, InterruptDuringAKeyWaitIsReportedNotFatal) {
  PosixSession session;
  session.beginKeyWait();
  raise(SIGINT);
  session.endKeyWait();
  EXPECT_TRUE(session.takeInterrupt());
  EXPECT_FALSE(session.takeInterrupt());
}

TEST(PosixSession, SignalsOutsideAKeyWaitEndTheProcess) {
  EXPECT_EXIT(
      {
        PosixSession session;
        raise(SIGINT);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
  EXPECT_EXIT(
      {
        PosixSession session;
        raise(SIGTERM);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EXIT(
      {
        PosixSession session;
        raise(SIGQUIT);
      },
      ::testing::ExitedWithCode(128 + SIGQUIT), "");
}

// A crash while the session holds a terminal gives it back, then ends the process by its own
// signal, however it came: a fault, abort(), a kill.
int crashChild(bool byAbort) {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  PosixSession session;
  if (byAbort) abort();
  raise(SIGSEGV);
  return 1;
}
int segmentationFaultChild() { return crashChild(false); }
int abortChild() { return crashChild(true); }

TEST(PosixSession, CrashSignalsEndTheProcessAsTheyWould) {
  EXPECT_EXIT(std::_Exit(withTerminalKeyboard(segmentationFaultChild)), ::testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(std::_Exit(withTerminalKeyboard(abortChild)), ::testing::KilledBySignal(SIGABRT), "");
}

int sizeLimitChild() {
  PosixSession session;
  rlimit limit{1, 1};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
  FILE* file = tmpfile();
  if (file == nullptr) return 11;
  if (write(fileno(file), "xy", 2) != 1) return 12;  // a short write, reported as such
  return write(fileno(file), "z", 1) == -1 && errno == EFBIG ? 0 : 13;
}

TEST(PosixSession, FileSizeLimitGivesAShortWrite) {
  EXPECT_EXIT(std::_Exit(sizeLimitChild()), ::testing::ExitedWithCode(0), "");
}

TEST(PosixSession, BrokenPipeDoesNotKillAndHandlersAreGivenBack) {
  struct sigaction before = {};
  sigaction(SIGPIPE, nullptr, &before);
  struct sigaction crashBefore = {};
  sigaction(SIGSEGV, nullptr, &crashBefore);
  {
    PosixSession session;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
  }
  struct sigaction after = {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  struct sigaction crashAfter = {};
  sigaction(SIGSEGV, nullptr, &crashAfter);
  EXPECT_EQ(crashAfter.sa_handler, crashBefore.sa_handler);
}

// Runs in a forked child with a pseudo-terminal as standard input, so that the test's own
// terminal (if any) is never touched.
int rawModeChild() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 10;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0 || dup2(slave, 0) < 0) return 11;
  if (write(master, "ab", 2) != 2) return 12;  // typed ahead, before the raw mode
  termios before{};
  tcgetattr(0, &before);
  {
    PosixSession session;
    if (!session.stdinIsTerminal()) return 13;
    session.beginKeyWait();
    termios raw{};
    tcgetattr(0, &raw);
    if (raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) return 14;
    if (raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP)) return 15;
    if (raw.c_oflag != before.c_oflag) return 16;
    if (raw.c_cc[VMIN] != 1 || raw.c_cc[VTIME] != 0) return 17;
    // The typed-ahead keys survive the switch.
    char keys[2];
    pollfd typed{0, POLLIN, 0};
    if (poll(&typed, 1, 2000) != 1 || read(0, keys, 2) != 2 || keys[0] != 'a' || keys[1] != 'b') return 18;
    session.endKeyWait();
    // Between waits: still no echo or line editing, but the signal keys act again.
    termios between{};
    tcgetattr(0, &between);
    if (between.c_lflag & (ECHO | ICANON)) return 19;
    if (!(between.c_lflag & ISIG)) return 21;
    session.beginKeyWait();
  }  // the destructor puts the keyboard back
  termios after{};
  tcgetattr(0, &after);
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) return 20;
  return 0;
}

TEST(PosixSession, KeyWaitSwitchesAPseudoTerminalToRawModeAndBack) {
  EXPECT_EXIT(std::_Exit(rawModeChild()), ::testing::ExitedWithCode(0), "");
}

// The stopped process gives the keyboard back and takes it again when continued.
int stopAndContinueChild() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 10;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0 || dup2(slave, 0) < 0) return 11;
  pid_t stopped = fork();
  if (stopped == 0) {
    setpgid(0, 0);  // a group of its own, which the default stop action does not skip
    PosixSession session;
    session.beginKeyWait();
    termios mode{};
    tcgetattr(0, &mode);
    if (mode.c_lflag & ICANON) _exit(20);
    raise(SIGTSTP);
    tcgetattr(0, &mode);
    if (mode.c_lflag & ICANON) _exit(21);
    if (!readable(session.wakeFd()) || !session.takeRedrawRequest()) _exit(22);
    session.endKeyWait();
    _exit(0);
  }
  int status = 0;
  if (waitpid(stopped, &status, WUNTRACED) != stopped || !WIFSTOPPED(status)) return 12;
  termios whileStopped{};
  tcgetattr(slave, &whileStopped);
  if (!(whileStopped.c_lflag & ICANON) || !(whileStopped.c_lflag & ECHO)) return 13;
  kill(stopped, SIGCONT);
  if (waitpid(stopped, &status, 0) != stopped || !WIFEXITED(status)) return 14;
  return WEXITSTATUS(status);
}

TEST(PosixSession, StopGivesTheKeyboardBackAndContinueTakesItAgain) {
  EXPECT_EXIT(std::_Exit(stopAndContinueChild()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexlomar
