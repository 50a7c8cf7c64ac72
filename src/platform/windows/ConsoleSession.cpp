#include "platform/windows/ConsoleSession.h"

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "console/KeyWait.h"
#include "platform/windows/HandleByteSink.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

namespace {

// Everything the control handler touches lives here, outside the object: it runs on its own
// thread at any moment, so it reads flags and handles only and takes the screen lock.
ConsoleSession* instance = nullptr;

HANDLE input = nullptr;   // standard input
HANDLE screen = nullptr;  // where the run is drawn; null without one
bool ownsScreen = false;
HANDLE wake = nullptr;

bool haveInputMode = false;
DWORD savedInputMode = 0;
DWORD quietInputMode = 0;  // the whole run: no echo, no line editing, Ctrl-C still a signal
DWORD waitInputMode = 0;   // while a key is awaited: Ctrl-C is a key as well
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

// What a process that Ctrl-C ends returns on Windows.
constexpr UINT kInterruptedExit = 0xC000013A;

class ScreenLock {
 public:
  ScreenLock() { AcquireSRWLockExclusive(&screenLock); }
  ~ScreenLock() { ReleaseSRWLockExclusive(&screenLock); }
  ScreenLock(const ScreenLock&) = delete;
  ScreenLock& operator=(const ScreenLock&) = delete;
};

void setInputMode(DWORD mode) {
  ScreenLock lock;
  if (!restored && haveInputMode) SetConsoleMode(input, mode);
}

BOOL WINAPI onControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (keyWaits.inProgress()) {
        keyWaits.raiseInterrupt();
        SetEvent(wake);
        return TRUE;
      }
      [[fallthrough]];
    case CTRL_CLOSE_EVENT:
      if (instance != nullptr) instance->restore();
      // As _exit after a signal: the run's buffers are not written, its files stay as they were.
      TerminateProcess(GetCurrentProcess(), kInterruptedExit);
      return TRUE;
    default:
      return FALSE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  if (instance != nullptr) instance->restore();
  return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

ConsoleSession::ConsoleSession() {
  instance = this;
  restored = false;
  input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  stdinIsConsole_ = isConsole(input);
  stdoutIsConsole_ = isConsole(output);
  if (stdoutIsConsole_) {
    screen = output;
    ownsScreen = false;
  } else {
    screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    ownsScreen = screen != INVALID_HANDLE_VALUE;
    if (!ownsScreen) screen = nullptr;
  }

  if (screen != nullptr && GetConsoleMode(screen, &savedScreenMode)) {
    // The renderer's own sequences do it all: no wrap at the right edge, nothing added to
    // line ends.
    DWORD drawing = (savedScreenMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &
                    ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT);
    haveScreenMode = true;
    if (!SetConsoleMode(screen, drawing)) {
      // A console without virtual-terminal sequences (before Windows 10) would show them
      // as text: the screen is then not drawn at all.
      SetConsoleMode(screen, savedScreenMode);
      haveScreenMode = false;
      if (ownsScreen) CloseHandle(screen);
      screen = nullptr;
      ownsScreen = false;
    }
  } else if (screen != nullptr) {
    if (ownsScreen) CloseHandle(screen);
    screen = nullptr;
    ownsScreen = false;
  }
  if (screen != nullptr) {
    haveCursor = GetConsoleCursorInfo(screen, &savedCursor) != 0;
    savedOutputCodePage = GetConsoleOutputCP();
    outputCodePageChanged = savedOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8);
  }

  haveInputMode = stdinIsConsole_ && GetConsoleMode(input, &savedInputMode);
  if (haveInputMode) {
    // Keys typed ahead must reach the next prompt as they were typed, not echoed over the
    // screen; Ctrl-C keeps its signal between key waits, so a long run can still be stopped.
    // Size changes come in as records, to draw the screen again.
    quietInputMode = (savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT |
                                                             ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT)) |
                     ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    waitInputMode = quietInputMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  }

  keyWaits.reset();
  wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  SetConsoleCtrlHandler(onControl, TRUE);
  previousFilter = SetUnhandledExceptionFilter(onCrash);
  // Only once the handler is in place, so that no way out leaves the keyboard quiet.
  if (haveInputMode) SetConsoleMode(input, quietInputMode);
}

ConsoleSession::~ConsoleSession() {
  restore();
  SetConsoleCtrlHandler(onControl, FALSE);
  SetUnhandledExceptionFilter(previousFilter);
  instance = nullptr;
  keyWaits.reset();
  if (wake != nullptr) CloseHandle(wake);
  wake = nullptr;
  if (ownsScreen) CloseHandle(screen);
  screen = nullptr;
  ownsScreen = false;
  haveInputMode = haveScreenMode = haveCursor = outputCodePageChanged = false;
}

bool ConsoleSession::hasScreen() const { return screen != nullptr; }

void* ConsoleSession::keyboard() const { return input; }

void* ConsoleSession::wakeEvent() const { return wake; }

void ConsoleSession::writeScreen(std::string_view bytes) {
  ScreenLock lock;
  if (restored || screen == nullptr) return;
  writeAll(screen, bytes);
}

bool ConsoleSession::screenSize(int& rows, int& columns) const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen == nullptr || !GetConsoleScreenBufferInfo(screen, &info)) return false;
  int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  int width = info.srWindow.Right - info.srWindow.Left + 1;
  if (height <= 0 || width <= 0) return false;
  rows = height;
  columns = width;
  return true;
}

void ConsoleSession::beginKeyWait() {
  keyWaits.begin([this] {
    if (stdinIsConsole_) setInputMode(waitInputMode);
  });
}

void ConsoleSession::endKeyWait() {
  keyWaits.end([this] {
    if (stdinIsConsole_) setInputMode(quietInputMode);
  });
}

// The event is reset before the flag is read, so an interrupt that comes in between sets it
// again and wakes the next wait instead of being lost.
bool ConsoleSession::takeInterrupt() {
  if (wake != nullptr) ResetEvent(wake);
  return keyWaits.takeInterrupt();
}

void ConsoleSession::requestRedraw() { keyWaits.requestRedraw(); }

bool ConsoleSession::takeRedrawRequest() { return keyWaits.takeRedrawRequest(); }

void ConsoleSession::restore() noexcept {
  ScreenLock lock;
  if (restored) return;
  restored = true;
  if (screen != nullptr) {
    // Colours to the console's own, cursor shown in its default style, auto-wrap back on.
    if (haveScreenMode) {
      writeAll(screen, terminalRestoreSequence(0));
    }
    if (haveCursor) SetConsoleCursorInfo(screen, &savedCursor);
    if (haveScreenMode) SetConsoleMode(screen, savedScreenMode);
    if (outputCodePageChanged) SetConsoleOutputCP(savedOutputCodePage);
  }
  if (haveInputMode) SetConsoleMode(input, savedInputMode);
}

}  // namespace vexlomar
