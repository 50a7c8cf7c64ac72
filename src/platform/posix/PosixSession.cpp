#include "platform/posix/PosixSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "console/KeyWait.h"
#include "platform/posix/DescriptorWrite.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

namespace {

// Everything a signal handler reads or writes, as one piece of plain data: a handler may run
// at any moment, so it finds here flags and values prepared before it was installed, and
// nothing else. A process has one set of signal dispositions, hence one of these, held by
// at most one session at a time.
struct HandlerState {
  bool sessionActive = false;  // only touched outside the handlers
  int screenFd = -1;
  termios savedKeyboard{};
  termios quietKeyboard{};  // the whole run: no echo, keys kept as typed, signal keys still work
  termios rawKeyboard{};    // while a key is awaited: nothing interpreted at all
  bool haveSavedKeyboard = false;
  volatile sig_atomic_t keyboardChanged = 0;
  KeyWaitState keyWaits;
  int wakePipe[2] = {-1, -1};
  // What the restore puts back: the cursor's style (kKeepCursorStyle until the run shows a
  // cursor of its own), whether that cursor stays hidden, whether auto-wrap goes on again.
  // Plain numbers, so that a handler writes constant bytes only.
  volatile sig_atomic_t restoreStyle = kKeepCursorStyle;
  volatile sig_atomic_t restoreCursorHidden = 0;
  volatile sig_atomic_t restoreAutoWrap = 0;

  // As at the start, with no session: called while no handler is installed.
  void clear() {
    sessionActive = false;
    screenFd = -1;
    savedKeyboard = quietKeyboard = rawKeyboard = termios{};
    haveSavedKeyboard = false;
    keyboardChanged = 0;
    keyWaits.reset();
    wakePipe[0] = wakePipe[1] = -1;
    restoreStyle = kKeepCursorStyle;
    restoreCursorHidden = 0;
    restoreAutoWrap = 0;
  }
};

HandlerState handlerState;

// A terminal that has gone away or stalls is left as it is: nothing of the run waits on it.
void writeFully(int fd, std::string_view bytes) {
  [[maybe_unused]] int ignored = writeToDescriptor(fd, bytes, kScreenStallMilliseconds);
}

void wake() {
  if (handlerState.wakePipe[1] >= 0) {
    char byte = 0;
    // A full pipe already wakes the reader; the byte is not needed then.
    [[maybe_unused]] ssize_t ignored = ::write(handlerState.wakePipe[1], &byte, 1);
  }
}

// Made while the handlers may already run: they find either no pipe or a whole one.
void openWakePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  handlerState.wakePipe[0] = ends[0];
  handlerState.wakePipe[1] = ends[1];
}

void drainWakePipe() {
  if (handlerState.wakePipe[0] < 0) return;
  char buffer[64];
  while (::read(handlerState.wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void enterRawKeyboard() {
  HandlerState& state = handlerState;
  if (state.haveSavedKeyboard && tcsetattr(0, TCSANOW, &state.rawKeyboard) == 0) state.keyboardChanged = 1;
}

void enterQuietKeyboard() {
  HandlerState& state = handlerState;
  if (state.haveSavedKeyboard && tcsetattr(0, TCSANOW, &state.quietKeyboard) == 0) state.keyboardChanged = 1;
}

// Puts the terminal back as it was found; async-signal-safe.
void restoreTerminal() noexcept {
  HandlerState& state = handlerState;
  if (state.screenFd >= 0) {
    writeFully(state.screenFd,
               terminalRestoreSequence(state.restoreStyle, state.restoreAutoWrap != 0, state.restoreCursorHidden != 0));
  }
  if (state.keyboardChanged) {
    tcsetattr(0, TCSANOW, &state.savedKeyboard);
    state.keyboardChanged = 0;
  }
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};
// A crash: the terminal is put back, then the signal ends the process as it would have
// without the handler (its own status, a core dump where the system makes one).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Taken only while there is a terminal to give back and redraw: stopping, continuing and a
// new window size.
bool concernsTerminal(int signal) { return signal == SIGTSTP || signal == SIGCONT || signal == SIGWINCH; }

void onEnd(int signal);
void onStop(int signal);
void onRedraw(int signal);
void onCrash(int signal);

// The one place that says how the process takes each signal while a session holds the
// terminal; `previous`, if given, receives what was there before.
void takeSignal(int signal, struct sigaction* previous) {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  if (signal == SIGXFSZ || signal == SIGPIPE) {
    // A file-size limit or a closed pipe then shows as a short write, not a killed process.
    action.sa_handler = SIG_IGN;
  } else {
    bool crash = std::find(std::begin(kCrashSignals), std::end(kCrashSignals), signal) != std::end(kCrashSignals);
    action.sa_handler = crash                                     ? onCrash
                        : signal == SIGTSTP                       ? onStop
                        : signal == SIGCONT || signal == SIGWINCH ? onRedraw
                                                                  : onEnd;
    // A crash for want of stack (a runaway recursion) leaves none for its handler: it runs
    // on a stack of its own. The others restart what they cut short.
    action.sa_flags = crash ? SA_ONSTACK : SA_RESTART;
    // One handler at a time: they share the restore and the keyboard mode.
    for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
  }
  sigaction(signal, &action, previous);
}

// Back to what the system does without a handler, for a handler that hands its signal on.
void leaveSignalToSystem(int signal) {
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
}

void onEnd(int signal) {
  int savedErrno = errno;
  if (signal == SIGINT && handlerState.keyWaits.inProgress()) {
    handlerState.keyWaits.raiseInterrupt();
    wake();
    errno = savedErrno;
    return;
  }
  restoreTerminal();
  _exit(128 + signal);
}

// Job control: give the terminal back while stopped, take it again when continued.
void onStop(int) {
  int savedErrno = errno;
  restoreTerminal();
  leaveSignalToSystem(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Here the process has been continued.
  takeSignal(SIGTSTP, nullptr);
  if (handlerState.keyWaits.inProgress()) {
    enterRawKeyboard();
  } else {
    enterQuietKeyboard();
  }
  handlerState.keyWaits.requestRedraw();
  wake();
  errno = savedErrno;
}

void onRedraw(int) {
  int savedErrno = errno;
  handlerState.keyWaits.requestRedraw();
  wake();
  errno = savedErrno;
}

void onCrash(int signal) {
  restoreTerminal();
  leaveSignalToSystem(signal);
  // Blocked while its handler runs, the signal raised again arrives as the handler returns,
  // whether it came from a fault, from abort() or from another process.
  raise(signal);
}

}  // namespace

// What the session found before it took the signals over, put back when it ends.
struct PosixSession::SavedDispositions {
  struct sigaction handled[std::size(kHandledSignals)];
  struct sigaction ignored[std::size(kIgnoredSignals)];
  struct sigaction crash[std::size(kCrashSignals)];
  stack_t previousStack{};
  bool stackInstalled = false;
};

namespace {
// The crash handler's own stack, in static storage, so that it stays valid to the process's
// end whatever the session's lifetime.
alignas(16) char crashStack[64 * 1024];
}  // namespace

PosixSession::PosixSession(Lifetime lifetime) : lifetime_(lifetime) {
  HandlerState& state = handlerState;
  // A second session would take the handlers' state from under the first one.
  if (state.sessionActive) throw std::logic_error("a second terminal session while one holds the terminal");
  state.clear();
  state.sessionActive = true;
  // The keyboard's line settings are what tells a terminal (isatty asks the same).
  state.haveSavedKeyboard = tcgetattr(0, &state.savedKeyboard) == 0;
  stdinIsTerminal_ = state.haveSavedKeyboard;
  stdoutIsTerminal_ = isatty(1) == 1;
  if (stdoutIsTerminal_) {
    screenFd_ = 1;
  } else {
    screenFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ownsScreenFd_ = screenFd_ >= 0;
  }
  state.screenFd = screenFd_;

  // Answers to a question asked on the screen arrive on the keyboard only if both are one
  // terminal: the same device, or, with standard output redirected, the screen is /dev/tty,
  // the controlling terminal, and standard input is that terminal (the one whose session it
  // can name, which /dev/tty's own device number does not tell).
  if (stdinIsTerminal_ && ownsScreenFd_) {
    keyboardIsScreen_ = tcgetsid(0) != -1;
  } else if (stdinIsTerminal_ && screenFd_ >= 0) {
    struct stat keyboard = {};
    struct stat screen = {};
    keyboardIsScreen_ = fstat(0, &keyboard) == 0 && fstat(screenFd_, &screen) == 0 && S_ISCHR(keyboard.st_mode) &&
                        keyboard.st_rdev == screen.st_rdev;
  }

  if (state.haveSavedKeyboard) {
    eraseCharacter_ = state.savedKeyboard.c_cc[VERASE];
    // Byte-at-a-time input without echo or signal keys; output processing stays as it was.
    termios& raw = state.rawKeyboard;
    raw = state.savedKeyboard;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Between key waits keys typed ahead must reach the next prompt as they were typed, not
    // echoed over the screen or turned into line feeds by the line discipline; only Ctrl-C
    // and Ctrl-Z keep their signals, so a long run can still be stopped.
    state.quietKeyboard = raw;
    state.quietKeyboard.c_lflag |= ISIG;
  }

  holdsTerminal_ = screenFd_ >= 0 || state.haveSavedKeyboard;
  // Only a terminal's keys are waited for with it, and only a terminal's signals wake a wait
  // before one is asked for: without one it is made when first asked for.
  if (holdsTerminal_) openWakePipe();
  saved_ = std::make_unique<SavedDispositions>();
  if (holdsTerminal_) {
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    saved_->stackInstalled = sigaltstack(&stack, &saved_->previousStack) == 0;
  }
  std::size_t slot = 0;
  for (int signal : kHandledSignals) {
    if (holdsTerminal_ || !concernsTerminal(signal)) {
      takeSignal(signal, &saved_->handled[slot]);
      // What the run was started to ignore (nohup's hang-up, a background job's Ctrl-C) it
      // keeps ignoring; only redraws are asked for whatever came before.
      if (saved_->handled[slot].sa_handler == SIG_IGN && signal != SIGCONT && signal != SIGWINCH) {
        sigaction(signal, &saved_->handled[slot], nullptr);
      }
    }
    ++slot;
  }
  slot = 0;
  for (int signal : kIgnoredSignals) takeSignal(signal, &saved_->ignored[slot++]);
  slot = 0;
  for (int signal : kCrashSignals) {
    if (holdsTerminal_) takeSignal(signal, &saved_->crash[slot]);
    ++slot;
  }
  countTypedAhead();
  // Only once the handlers are in place, so that no way out leaves the keyboard quiet.
  enterQuietKeyboard();
}

// Before the keyboard leaves its normal mode: what is waiting then was typed in it. In line
// mode the count stops after the last complete line; the rest of a line holds no line end.
void PosixSession::countTypedAhead() {
  const HandlerState& state = handlerState;
  int waiting = 0;
  if (!state.haveSavedKeyboard || ioctl(0, FIONREAD, &waiting) != 0 || waiting <= 0) return;
  typedAheadBytes_ = static_cast<std::size_t>(waiting);
  normalModeInput_.crToLf = (state.savedKeyboard.c_iflag & ICRNL) != 0;
  normalModeInput_.crIgnored = (state.savedKeyboard.c_iflag & IGNCR) != 0;
  normalModeInput_.lfToCr = (state.savedKeyboard.c_iflag & INLCR) != 0;
}

PosixSession::~PosixSession() {
  HandlerState& state = handlerState;
  restore();
  // The handlers stay to the end: a signal in the last moments restores once more and ends
  // the process as it would have during the run.
  if (lifetime_ == Lifetime::WholeProcess) return;
  std::size_t slot = 0;
  for (int signal : kHandledSignals) {
    if (holdsTerminal_ || !concernsTerminal(signal)) sigaction(signal, &saved_->handled[slot], nullptr);
    ++slot;
  }
  slot = 0;
  for (int signal : kIgnoredSignals) sigaction(signal, &saved_->ignored[slot++], nullptr);
  slot = 0;
  for (int signal : kCrashSignals) {
    if (holdsTerminal_) sigaction(signal, &saved_->crash[slot], nullptr);
    ++slot;
  }
  if (saved_->stackInstalled) sigaltstack(&saved_->previousStack, nullptr);
  for (int& fd : state.wakePipe) {
    if (fd >= 0) close(fd);
  }
  if (ownsScreenFd_) close(screenFd_);
  screenFd_ = -1;
  // With no handler left, nothing reads the state any more.
  state.clear();
}

void PosixSession::beginKeyWait() {
  handlerState.keyWaits.begin([this] {
    if (stdinIsTerminal_) enterRawKeyboard();
  });
}

void PosixSession::endKeyWait() {
  handlerState.keyWaits.end([this] {
    if (stdinIsTerminal_) enterQuietKeyboard();
  });
}

int PosixSession::wakeFd() const {
  if (handlerState.wakePipe[0] < 0) openWakePipe();
  return handlerState.wakePipe[0];
}

// The pipe is emptied before the flag is read, so a signal that arrives in between leaves
// its byte behind and wakes the next wait instead of being lost.
bool PosixSession::takeInterrupt() {
  drainWakePipe();
  return handlerState.keyWaits.takeInterrupt();
}

// Asked at every update of the screen: the pipe is emptied only when there is a request.
bool PosixSession::takeRedrawRequest() {
  if (!handlerState.keyWaits.redrawRequested()) return false;
  drainWakePipe();
  return handlerState.keyWaits.takeRedrawRequest();
}

void PosixSession::askTerminal() {
  if (question_.settled()) return;
  int waiting = 0;
  bool keysWaiting = keyboardIsScreen_ && ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0;
  if (!question_.ask(keyboardIsScreen_ && !keysWaiting)) return;
  askedAt_ = std::chrono::steady_clock::now();
  writeFully(screenFd_, TerminalQuestion::kQuestion);
  questionSent_ = true;
}

bool PosixSession::takeQuestionSent() {
  bool sent = questionSent_;
  questionSent_ = false;
  return sent;
}

void PosixSession::takeReply(const TerminalReply& reply) {
  question_.take(reply);
  updateRestore();
}

void PosixSession::noteCursorShown() {
  question_.cursorShown();
  updateRestore();
}

void PosixSession::noteAutoWrapOff() {
  question_.autoWrapSwitchedOff();
  updateRestore();
}

// Each field is one number a handler reads whole; the three need not change together.
void PosixSession::updateRestore() {
  handlerState.restoreStyle = question_.restoreStyle();
  handlerState.restoreCursorHidden = question_.restoreCursorHidden() ? 1 : 0;
  handlerState.restoreAutoWrap = question_.restoreAutoWrap() ? 1 : 0;
}

void PosixSession::restore() noexcept { restoreTerminal(); }

}  // namespace vexlomar
