#include "platform/windows/WindowsSession.h"

#include <windows.h>

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "console/KeyWait.h"
#include "platform/windows/WindowsByteSink.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

namespace {

// Everything the control handler touches, as one piece of plain data outside the object: it
// runs on its own thread at any moment, so it reads flags and handles only and takes the
// screen lock. A process has one console control handler, hence one of these, held by at
// most one session at a time.
struct ControlState {
  bool sessionActive = false;  // only touched by the run's thread
  HANDLE input = nullptr;      // standard input
  HANDLE screen = nullptr;     // where the run is drawn; null without one
  HANDLE wake = nullptr;
  bool haveInputMode = false;
  DWORD savedInputMode = 0;
  bool haveScreenMode = false;
  DWORD savedScreenMode = 0;
  bool haveCursor = false;
  CONSOLE_CURSOR_INFO savedCursor{};
  bool outputCodePageChanged = false;
  UINT savedOutputCodePage = 0;
  KeyWaitState keyWaits;
  // Held while the screen is written or a mode switched, and by the restore, which sets
  // `restored`: once the console is back as found, nothing of the run may change it again.
  SRWLOCK screenLock = SRWLOCK_INIT;
  bool restored = false;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

  // As at the start, with no session (the lock, free then, stays as it is).
  void clear() {
    sessionActive = false;
    input = screen = wake = nullptr;
    haveInputMode = haveScreenMode = haveCursor = outputCodePageChanged = false;
    savedInputMode = savedScreenMode = 0;
    savedCursor = CONSOLE_CURSOR_INFO{};
    savedOutputCodePage = 0;
    keyWaits.reset();
    restored = false;
    previousFilter = nullptr;
  }
};

ControlState control;

// What a process that Ctrl-C ends returns on Windows.
constexpr UINT kInterruptedExit = 0xC000013A;

class ScreenLock {
 public:
  ScreenLock() { AcquireSRWLockExclusive(&control.screenLock); }
  ~ScreenLock() { ReleaseSRWLockExclusive(&control.screenLock); }
  ScreenLock(const ScreenLock&) = delete;
  ScreenLock& operator=(const ScreenLock&) = delete;
};

void setInputMode(DWORD mode) {
  ScreenLock lock;
  if (!control.restored && control.haveInputMode) SetConsoleMode(control.input, mode);
}

// Puts the console back as it was found; safe from the control handler's thread.
void restoreConsole() noexcept {
  ScreenLock lock;
  if (control.restored) return;
  control.restored = true;
  if (control.screen != nullptr) {
    // Colours to the console's own, cursor shown in its default style, auto-wrap back on.
    if (control.haveScreenMode) {
      writeAll(control.screen, terminalRestoreSequence(0));
    }
    if (control.haveCursor) SetConsoleCursorInfo(control.screen, &control.savedCursor);
    if (control.haveScreenMode) SetConsoleMode(control.screen, control.savedScreenMode);
    if (control.outputCodePageChanged) SetConsoleOutputCP(control.savedOutputCodePage);
  }
  if (control.haveInputMode) SetConsoleMode(control.input, control.savedInputMode);
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (control.keyWaits.inProgress()) {
        control.keyWaits.raiseInterrupt();
        SetEvent(control.wake);
        return TRUE;
      }
      [[fallthrough]];
    case CTRL_CLOSE_EVENT:
      restoreConsole();
      // As _exit after a signal: the run's buffers are not written, its files stay as they were.
      TerminateProcess(GetCurrentProcess(), kInterruptedExit);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  restoreConsole();
  return control.previousFilter != nullptr ? control.previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

WindowsSession::WindowsSession() {
  // A second session would take the handler's state from under the first one.
  if (control.sessionActive) throw std::logic_error("a second console session while one holds the console");
  control.clear();
  control.sessionActive = true;
  control.input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  stdinIsConsole_ = isConsole(control.input);
  stdoutIsConsole_ = isConsole(output);
  if (stdoutIsConsole_) {
    control.screen = output;
    ownsScreen_ = false;
  } else {
    control.screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ownsScreen_ = control.screen != INVALID_HANDLE_VALUE;
    if (!ownsScreen_) control.screen = nullptr;
  }

  if (control.screen != nullptr && GetConsoleMode(control.screen, &control.savedScreenMode)) {
    // The renderer's own sequences do it all: no wrap at the right edge, nothing added to
    // line ends.
    DWORD drawing = (control.savedScreenMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &
                    ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT);
    control.haveScreenMode = true;
    if (!SetConsoleMode(control.screen, drawing)) {
      // A console without virtual-terminal sequences (before Windows 10) would show them
      // as text: the screen is then not drawn at all.
      SetConsoleMode(control.screen, control.savedScreenMode);
      control.haveScreenMode = false;
      if (ownsScreen_) CloseHandle(control.screen);
      control.screen = nullptr;
      ownsScreen_ = false;
    }
  } else if (control.screen != nullptr) {
    if (ownsScreen_) CloseHandle(control.screen);
    control.screen = nullptr;
    ownsScreen_ = false;
  }
  if (control.screen != nullptr) {
    control.haveCursor = GetConsoleCursorInfo(control.screen, &control.savedCursor) != 0;
    control.savedOutputCodePage = GetConsoleOutputCP();
    control.outputCodePageChanged = control.savedOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8);
  }

  control.haveInputMode = stdinIsConsole_ && GetConsoleMode(control.input, &control.savedInputMode);
  if (control.haveInputMode) {
    // Keys typed ahead must reach the next prompt as they were typed, not echoed over the
    // screen; Ctrl-C keeps its signal between key waits, so a long run can still be stopped.
    // Size changes come in as records, to draw the screen again.
    quietInputMode_ = (control.savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT |
                                                                     ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                      ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    waitInputMode_ = quietInputMode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  }

  control.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  SetConsoleCtrlHandler(onControl, TRUE);
  control.previousFilter = SetUnhandledExceptionFilter(onCrash);
  // Only once the handler is in place, so that no way out leaves the keyboard quiet.
  if (control.haveInputMode) SetConsoleMode(control.input, quietInputMode_);
}

WindowsSession::~WindowsSession() {
  restore();
  SetConsoleCtrlHandler(onControl, FALSE);
  SetUnhandledExceptionFilter(control.previousFilter);
  if (control.wake != nullptr) CloseHandle(control.wake);
  if (ownsScreen_) CloseHandle(control.screen);
  ownsScreen_ = false;
  // With the handler gone, nothing reads the state any more.
  control.clear();
}

bool WindowsSession::hasScreen() const { return control.screen != nullptr; }

void* WindowsSession::keyboard() const { return control.input; }

void* WindowsSession::wakeEvent() const { return control.wake; }

void WindowsSession::writeScreen(std::string_view bytes) {
  ScreenLock lock;
  if (control.restored || control.screen == nullptr) return;
  writeAll(control.screen, bytes);
}

bool WindowsSession::screenSize(int& rows, int& columns) const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (control.screen == nullptr || !GetConsoleScreenBufferInfo(control.screen, &info)) return false;
  int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (height <= 0 || width <= 0) return false;
  rows = height;
  columns = width;
  return true;
}

void WindowsSession::beginKeyWait() {
  control.keyWaits.begin([this] {
    if (stdinIsConsole_) setInputMode(waitInputMode_);
  });
}

void WindowsSession::endKeyWait() {
  control.keyWaits.end([this] {
    if (stdinIsConsole_) setInputMode(quietInputMode_);
  });
}

// The event is reset before the flag is read, so an interrupt that comes in between sets it
// again and wakes the next wait instead of being lost.
bool WindowsSession::takeInterrupt() {
  if (control.wake != nullptr) ResetEvent(control.wake);
  return control.keyWaits.takeInterrupt();
}

void WindowsSession::requestRedraw() { control.keyWaits.requestRedraw(); }

bool WindowsSession::takeRedrawRequest() { return control.keyWaits.takeRedrawRequest(); }

void WindowsSession::restore() noexcept { restoreConsole(); }

}  // namespace vexlomar
