#pragma once

namespace vexlomar {

// The process's hold on its terminal: which standard streams are the console, the terminal
// the screen is drawn on, the keyboard's raw mode, and the one restore that every exit path
// runs. There is one per process; signal handlers reach it through a static pointer and only
// make async-signal-safe calls.
class TerminalSession {
 public:
  TerminalSession();   // examines the streams, installs the signal handlers
  ~TerminalSession();  // restore()
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool stdinIsTerminal() const { return stdinIsTerminal_; }
  bool stdoutIsTerminal() const { return stdoutIsTerminal_; }
  // The descriptor the screen is drawn on: standard output when it is a terminal, else the
  // controlling terminal (/dev/tty) if the process has one, else -1.
  int screenFd() const { return screenFd_; }
  // The descriptor keys are read from (standard input).
  int keyboardFd() const { return 0; }

  // From construction to restore() the keyboard does not echo and passes keys on as typed,
  // with only the signal keys acting. While a key is awaited it is fully raw (no echo, no
  // signal keys, no flow control, byte at a time). Switches with TCSANOW so that keys typed
  // ahead are kept. Key waits nest: the keyboard goes back to quiet when the outermost ends.
  void beginKeyWait();
  void endKeyWait();

  // A descriptor that becomes readable when a SIGINT arrived during a key wait, and the flag
  // itself (cleared by taking it).
  int wakeFd() const;
  bool takeInterrupt();
  // Set when the process was continued after a stop or the window changed size: the screen
  // should be drawn again in full.
  bool takeRedrawRequest();

  // Puts the terminal back as it was: colours reset, cursor visible in its default shape,
  // auto-wrap on, keyboard mode as found. Idempotent and async-signal-safe.
  void restore() noexcept;

 private:
  bool stdinIsTerminal_ = false;
  bool stdoutIsTerminal_ = false;
  int screenFd_ = -1;
  bool ownsScreenFd_ = false;
};

}  // namespace vexlomar
