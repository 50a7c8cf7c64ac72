#include "platform/posix/TerminalSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "console/KeyWait.h"
#include "platform/posix/DescriptorWrite.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

namespace {

// Everything the signal handlers touch lives here, outside the object, as plain data: the
// handlers may run at any moment, so they read flags and precomputed values only.
TerminalSession* instance = nullptr;

termios savedKeyboard{};
termios quietKeyboard{};  // the whole run: no echo, keys kept as typed, signal keys still work
termios rawKeyboard{};    // while a key is awaited: nothing interpreted at all
bool haveSavedKeyboard = false;

KeyWaitState keyWaits;
volatile sig_atomic_t keyboardChanged = 0;

int wakePipe[2] = {-1, -1};

// The cursor style the restore puts back (kKeepCursorStyle until the run changes it): one
// number, so that a handler writes constant bytes only.
volatile sig_atomic_t restoreStyle = kKeepCursorStyle;
volatile sig_atomic_t restoreAutoWrap = 0;

// The cursor style (DECRQSS for DECSCUSR), then the primary device attributes, which every
// terminal answers: once that answer is in, so is the first one, if the terminal has it.
constexpr char kCursorStyleQuestion[] = "\x1bP$q q\x1b\\\x1b[c";

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};
struct sigaction previousActions[std::size(kHandledSignals) + std::size(kIgnoredSignals)];

// A terminal that has gone away or stalls is left as it is: nothing of the run waits on it.
void writeFully(int fd, std::string_view bytes) {
  [[maybe_unused]] int ignored = writeToDescriptor(fd, bytes, kScreenStallMilliseconds);
}

void wake() {
  if (wakePipe[1] >= 0) {
    char byte = 0;
    // A full pipe already wakes the reader; the byte is not needed then.
    [[maybe_unused]] ssize_t ignored = ::write(wakePipe[1], &byte, 1);
  }
}

void drainWakePipe() {
  if (wakePipe[0] < 0) return;
  char buffer[64];
  while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void enterRawKeyboard() {
  if (haveSavedKeyboard && tcsetattr(0, TCSANOW, &rawKeyboard) == 0) keyboardChanged = 1;
}

void enterQuietKeyboard() {
  if (haveSavedKeyboard && tcsetattr(0, TCSANOW, &quietKeyboard) == 0) keyboardChanged = 1;
}

void onStop(int);

void install(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One handler at a time: they share the restore and the keyboard mode.
  for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
  sigaction(signal, &action, previous);
}

void onEnd(int signal) {
  int savedErrno = errno;
  if (signal == SIGINT && keyWaits.inProgress()) {
    keyWaits.raiseInterrupt();
    wake();
    errno = savedErrno;
    return;
  }
  if (instance != nullptr) instance->restore();
  _exit(128 + signal);
}

// Job control: give the terminal back while stopped, take it again when continued.
void onStop(int) {
  int savedErrno = errno;
  if (instance != nullptr) instance->restore();
  struct sigaction defaultAction{};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(SIGTSTP, &defaultAction, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Here the process has been continued.
  install(SIGTSTP, onStop, nullptr);
  if (keyWaits.inProgress()) {
    enterRawKeyboard();
  } else {
    enterQuietKeyboard();
  }
  keyWaits.requestRedraw();
  wake();
  errno = savedErrno;
}

void onRedraw(int) {
  int savedErrno = errno;
  keyWaits.requestRedraw();
  wake();
  errno = savedErrno;
}

// A crash: the terminal is put back, then the signal ends the process as it would have
// without the handler (its own status, a core dump where the system makes one).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousCrashActions[std::size(kCrashSignals)];
// A crash for want of stack (a runaway recursion) leaves none for its handler: it runs on
// a stack of its own.
alignas(16) char crashStack[64 * 1024];
stack_t previousCrashStack{};
bool crashStackInstalled = false;

void onCrash(int signal) {
  if (instance != nullptr) instance->restore();
  struct sigaction defaultAction{};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  // Blocked while its handler runs, the signal raised again arrives as the handler returns,
  // whether it came from a fault, from abort() or from another process.
  raise(signal);
}

void installCrashHandlers() {
  stack_t stack{};
  stack.ss_sp = crashStack;
  stack.ss_size = sizeof crashStack;
  crashStackInstalled = sigaltstack(&stack, &previousCrashStack) == 0;
  std::size_t slot = 0;
  for (int signal : kCrashSignals) {
    struct sigaction action{};
    action.sa_handler = onCrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, &previousCrashActions[slot++]);
  }
}

void removeCrashHandlers() {
  std::size_t slot = 0;
  for (int signal : kCrashSignals) sigaction(signal, &previousCrashActions[slot++], nullptr);
  if (crashStackInstalled) sigaltstack(&previousCrashStack, nullptr);
  crashStackInstalled = false;
}

}  // namespace

TerminalSession::TerminalSession() {
  instance = this;
  stdinIsTerminal_ = isatty(0) == 1;
  stdoutIsTerminal_ = isatty(1) == 1;
  if (stdoutIsTerminal_) {
    screenFd_ = 1;
  } else {
    screenFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsScreenFd_ = screenFd_ >= 0;
  }

  // Answers to a question asked on the screen arrive on the keyboard only if both are one
  // terminal. Only the same device counts: with standard output redirected the screen is
  // /dev/tty, whose device differs even when it is the keyboard's terminal, and nothing is
  // asked then (the restore falls back to the terminal's default style).
  struct stat keyboard{};
  struct stat screen{};
  keyboardIsScreen_ = stdinIsTerminal_ && screenFd_ >= 0 && fstat(0, &keyboard) == 0 &&
                      fstat(screenFd_, &screen) == 0 && S_ISCHR(keyboard.st_mode) && keyboard.st_rdev == screen.st_rdev;

  haveSavedKeyboard = stdinIsTerminal_ && tcgetattr(0, &savedKeyboard) == 0;
  if (haveSavedKeyboard) {
    eraseCharacter_ = savedKeyboard.c_cc[VERASE];
    // Byte-at-a-time input without echo or signal keys; output processing stays as it was.
    rawKeyboard = savedKeyboard;
    rawKeyboard.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    rawKeyboard.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    rawKeyboard.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    rawKeyboard.c_cflag |= CS8;
    rawKeyboard.c_cc[VMIN] = 1;
    rawKeyboard.c_cc[VTIME] = 0;
    // Between key waits keys typed ahead must reach the next prompt as they were typed, not
    // echoed over the screen or turned into line feeds by the line discipline; only Ctrl-C
    // and Ctrl-Z keep their signals, so a long run can still be stopped.
    quietKeyboard = rawKeyboard;
    quietKeyboard.c_lflag |= ISIG;
  }

  keyWaits.reset();
  keyboardChanged = 0;
  restoreStyle = kKeepCursorStyle;
  restoreAutoWrap = 0;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;

  std::size_t slot = 0;
  for (int signal : kHandledSignals) {
    void (*handler)(int) = signal == SIGTSTP ? onStop : (signal == SIGCONT || signal == SIGWINCH) ? onRedraw : onEnd;
    install(signal, handler, &previousActions[slot++]);
  }
  for (int signal : kIgnoredSignals) {
    // A file-size limit or a closed pipe then shows as a short write, not a killed process.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal, &ignore, &previousActions[slot++]);
  }
  installCrashHandlers();
  countTypedAhead();
  // Only once the handlers are in place, so that no way out leaves the keyboard quiet.
  enterQuietKeyboard();
}

// Before the keyboard leaves its normal mode: what is waiting then was typed in it. In line
// mode the count stops after the last complete line; the rest of a line holds no line end.
void TerminalSession::countTypedAhead() {
  int waiting = 0;
  if (!haveSavedKeyboard || ioctl(0, FIONREAD, &waiting) != 0 || waiting <= 0) return;
  typedAheadBytes_ = static_cast<std::size_t>(waiting);
  normalModeInput_.crToLf = (savedKeyboard.c_iflag & ICRNL) != 0;
  normalModeInput_.crIgnored = (savedKeyboard.c_iflag & IGNCR) != 0;
  normalModeInput_.lfToCr = (savedKeyboard.c_iflag & INLCR) != 0;
}

TerminalSession::~TerminalSession() {
  restore();
  std::size_t slot = 0;
  for (int signal : kHandledSignals) sigaction(signal, &previousActions[slot++], nullptr);
  for (int signal : kIgnoredSignals) sigaction(signal, &previousActions[slot++], nullptr);
  removeCrashHandlers();
  keyWaits.reset();
  for (int& fd : wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (ownsScreenFd_) close(screenFd_);
  screenFd_ = -1;
  haveSavedKeyboard = false;
  instance = nullptr;
}

void TerminalSession::beginKeyWait() {
  keyWaits.begin([this] {
    if (stdinIsTerminal_) enterRawKeyboard();
  });
}

void TerminalSession::endKeyWait() {
  keyWaits.end([this] {
    if (stdinIsTerminal_) enterQuietKeyboard();
  });
}

int TerminalSession::wakeFd() const { return wakePipe[0]; }

// The pipe is emptied before the flag is read, so a signal that arrives in between leaves
// its byte behind and wakes the next wait instead of being lost.
bool TerminalSession::takeInterrupt() {
  drainWakePipe();
  return keyWaits.takeInterrupt();
}

bool TerminalSession::takeRedrawRequest() {
  drainWakePipe();
  return keyWaits.takeRedrawRequest();
}

bool TerminalSession::prepareCursorStyleChange() {
  if (styleChangePrepared_) return false;
  styleChangePrepared_ = true;
  restoreStyle = 0;  // the terminal's default, for a terminal that will not say
  if (!keyboardIsScreen_) return false;
  writeFully(screenFd_, std::string_view(kCursorStyleQuestion, sizeof kCursorStyleQuestion - 1));
  awaitingReplies_ = true;
  return true;
}

void TerminalSession::takeReply(const TerminalReply& reply) {
  if (!awaitingReplies_) return;  // nothing asked: not an answer to this run
  if (reply.kind == TerminalReply::Kind::DeviceAttributes) {
    awaitingReplies_ = false;
  } else if (reply.cursorStyle >= 0 && reply.cursorStyle <= TerminalReply::kLastCursorStyle) {
    restoreStyle = reply.cursorStyle;
  }
}

void TerminalSession::noteAutoWrapOff() { restoreAutoWrap = 1; }

void TerminalSession::restore() noexcept {
  if (screenFd_ >= 0) {
    std::string_view sequence = terminalRestoreSequence(restoreStyle, restoreAutoWrap != 0);
    writeFully(screenFd_, sequence);
  }
  if (keyboardChanged) {
    tcsetattr(0, TCSANOW, &savedKeyboard);
    keyboardChanged = 0;
  }
}

}  // namespace vexlomar
