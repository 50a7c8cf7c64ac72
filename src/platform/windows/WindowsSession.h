#pragma once

#include <cstdint>

#include "terminal/ConsoleCellWriter.h"

namespace vexlomar {

// The process's hold on its console: which standard streams are the console, the screen the
// run is drawn on (its cells and cursor, written with the console's own calls, so that every
// console shows it alike), the keyboard's modes, and the one restore that every exit path
// runs. There is one per process (a second one while the first lives is refused
// with std::logic_error); what the control handler needs is kept apart from the object as
// plain data.
//
// The console control handler runs on a thread of its own: Ctrl-C and Ctrl-Break during a
// key wait become the interrupt flag and wake the wait; elsewhere, and when the console
// window is closed, they restore the console and end the process as an interrupt ends it.
// Screen writes are serialised with the restore, so nothing is drawn after it.
class WindowsSession {
 public:
  WindowsSession();   // examines the streams, sets the modes, installs the control handler
  ~WindowsSession();  // restore()
  WindowsSession(const WindowsSession&) = delete;
  WindowsSession& operator=(const WindowsSession&) = delete;

  bool stdinIsConsole() const { return stdinIsConsole_; }
  bool stdoutIsConsole() const { return stdoutIsConsole_; }
  // The screen is standard output when it is the console, else the process's console
  // (CONOUT$) if it has one.
  bool hasScreen() const;
  // Standard input (a HANDLE), and an event that is set when the control handler has an
  // interrupt for a key wait.
  void* keyboard() const;
  void* wakeEvent() const;

  // The screen's visible window; false when the console cannot tell.
  bool window(ConsoleWindow& window) const;
  // The attribute the screen's text had when the session began.
  std::uint16_t blankAttribute() const;
  // Writes the frame's cells and sets its cursor, unless the console has been restored.
  void draw(const ConsoleFrame& frame);
  // Sounds the console's bell, where its output mode acts on the bell character.
  void bell();

  // From construction to restore() keys are not echoed and arrive one by one, with Ctrl-C
  // still a signal; while a key is awaited Ctrl-C is a key too. Switching keeps keys typed
  // ahead. Key waits nest: the keyboard goes back when the outermost ends.
  void beginKeyWait();
  void endKeyWait();

  // The interrupt flag (cleared by taking it).
  bool takeInterrupt();
  // Set when the console window changed size: the screen should be drawn again in full.
  void requestRedraw();
  bool takeRedrawRequest();

  // Puts the console back as it was: the cursor's size and visibility and the keyboard's
  // modes as found (nothing else is changed). Idempotent; safe from the control handler's
  // thread.
  void restore() noexcept;

 private:
  bool stdinIsConsole_ = false;
  bool stdoutIsConsole_ = false;
  bool ownsScreen_ = false;           // CONOUT$ opened here
  unsigned long quietInputMode_ = 0;  // the whole run: no echo, no line editing, Ctrl-C still a signal
  unsigned long waitInputMode_ = 0;   // while a key is awaited: Ctrl-C is a key as well
};

}  // namespace vexlomar
