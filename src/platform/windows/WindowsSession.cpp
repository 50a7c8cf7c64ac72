#include "platform/windows/WindowsSession.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "console/KeyWait.h"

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
  bool haveCursor = false;
  CONSOLE_CURSOR_INFO savedCursor{};
  WORD savedAttributes = 0x07;
  bool bellWrites = false;  // the screen's output mode acts on the bell character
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
    haveInputMode = haveCursor = bellWrites = false;
    savedInputMode = 0;
    savedCursor = CONSOLE_CURSOR_INFO{};
    savedAttributes = 0x07;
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

// Puts the console back as it was found; safe from the control handler's thread. The run
// writes only cells and the cursor: the cursor's look is all there is to put back, and the
// cursor stays where the run's text ended.
void restoreConsole() noexcept {
  ScreenLock lock;
  if (control.restored) return;
  control.restored = true;
  if (control.screen != nullptr && control.haveCursor) SetConsoleCursorInfo(control.screen, &control.savedCursor);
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
    default: return FALSE;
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

// Older consoles take at most 64 KiB of cells in one call: a large window goes in bands.
constexpr int kCellsPerCall = 6000;

void writeBlock(HANDLE screen, const CellBlock& block) {
  if (block.columns <= 0) return;
  int bandRows = std::max(1, kCellsPerCall / block.columns);
  std::vector<CHAR_INFO> cells;
  for (int first = 0; first < block.rows; first += bandRows) {
    int rows = std::min(bandRows, block.rows - first);
    cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(block.columns));
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const ConsoleCell& cell =
          block.cells[static_cast<std::size_t>(first) * static_cast<std::size_t>(block.columns) + i];
      cells[i].Char.UnicodeChar = static_cast<WCHAR>(cell.character);
      cells[i].Attributes = cell.attribute;
    }
    SMALL_RECT region{static_cast<SHORT>(block.left), static_cast<SHORT>(block.top + first),
                      static_cast<SHORT>(block.left + block.columns - 1),
                      static_cast<SHORT>(block.top + first + rows - 1)};
    WriteConsoleOutputW(screen, cells.data(), COORD{static_cast<SHORT>(block.columns), static_cast<SHORT>(rows)},
                        COORD{0, 0}, &region);
  }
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

  // The screen is drawn through its cells and cursor alone: its modes and code page stay as
  // they are. A handle that is no console screen (a stream the system gave for one) has none.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (control.screen != nullptr && GetConsoleScreenBufferInfo(control.screen, &info)) {
    control.savedAttributes = info.wAttributes;
    control.haveCursor = GetConsoleCursorInfo(control.screen, &control.savedCursor) != 0;
    DWORD screenMode = 0;
    control.bellWrites = GetConsoleMode(control.screen, &screenMode) && (screenMode & ENABLE_PROCESSED_OUTPUT) != 0;
  } else if (control.screen != nullptr) {
    if (ownsScreen_) CloseHandle(control.screen);
    control.screen = nullptr;
    ownsScreen_ = false;
  }

  control.haveInputMode = stdinIsConsole_ && GetConsoleMode(control.input, &control.savedInputMode);
  if (control.haveInputMode) {
    // Keys typed ahead must reach the next prompt as they were typed, not echoed over the
    // screen; Ctrl-C keeps its signal between key waits, so a long run can still be stopped.
    // Size changes come in as records, to draw the screen again.
    quietInputMode_ = (control.savedInputMode &
                       ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_MOUSE_INPUT |
                                           ENABLE_VIRTUAL_TERMINAL_INPUT)) |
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

std::uint16_t WindowsSession::blankAttribute() const { return control.savedAttributes; }

bool WindowsSession::window(ConsoleWindow& window) const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (control.screen == nullptr || !GetConsoleScreenBufferInfo(control.screen, &info)) return false;
  ConsoleWindow found{info.srWindow.Top, info.srWindow.Left, info.srWindow.Bottom - info.srWindow.Top + 1,
                      info.srWindow.Right - info.srWindow.Left + 1};
  if (found.rows <= 0 || found.columns <= 0) return false;
  window = found;
  return true;
}

void WindowsSession::draw(const ConsoleFrame& frame) {
  ScreenLock lock;
  if (control.restored || control.screen == nullptr) return;
  for (const CellBlock& block : frame.blocks) writeBlock(control.screen, block);
  if (frame.cursorAt) {
    SetConsoleCursorPosition(
        control.screen, COORD{static_cast<SHORT>(frame.cursorAt->column), static_cast<SHORT>(frame.cursorAt->row)});
  }
  if (frame.cursorLook) {
    CONSOLE_CURSOR_INFO cursor{static_cast<DWORD>(frame.cursorLook->size), frame.cursorLook->visible ? TRUE : FALSE};
    SetConsoleCursorInfo(control.screen, &cursor);
  }
}

void WindowsSession::bell() {
  ScreenLock lock;
  if (control.restored || control.screen == nullptr || !control.bellWrites) return;
  DWORD written = 0;
  WriteConsoleW(control.screen, L"\a", 1, &written, nullptr);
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
