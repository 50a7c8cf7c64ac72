/*
 * Runs a console program on the same console as the test process and observes it from outside. A
 * test queues key records in the shared input buffer, starts the program in a scratch directory,
 * and reads the cells, cursor and modes back through the same handles. The board must be made
 * before the program starts, because it becomes the program's working directory. Waiting for an
 * exit code closes the process handle, so each start allows one such call. The state recorded at
 * the end of setup is there to compare with the state after a run.
 */
#pragma once

// A console of this process's own for the console tests: its state, keys put in as input
// records, the cells it shows read back, and runs of vexlomar.exe in scratch boards on it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexlomar::consoletest {

using namespace std::chrono_literals;

// The defaulted equality compares each field, so one changed mode bit makes two states differ. A
// new field joins the comparison by itself, but state() and the stream operator must be extended
// by hand.
struct ConsoleState {
  DWORD input = 0;
  DWORD output = 0;
  UINT codePage = 0;
  DWORD cursorSize = 0;
  bool cursorVisible = false;
  bool operator==(const ConsoleState&) const = default;
};

// std::hex stays in force on the stream, so std::dec has to come before the code page: 65001 would
// otherwise print as fde9.
inline std::ostream& operator<<(std::ostream& out, const ConsoleState& s) {
  return out << "input mode " << std::hex << s.input << ", output mode " << s.output << std::dec << ", code page "
             << s.codePage << ", cursor " << s.cursorSize << (s.cursorVisible ? " shown" : " hidden");
}

inline INPUT_RECORD keyEvent(bool down, WORD virtualKey, wchar_t character, DWORD controlKeys) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = controlKeys;
  return record;
}

// A key pressed and released, as the console reports it.
struct Keys {
  // Records pile up here in call order, and the methods return *this so that calls chain. Nothing
  // reaches the console until the fixture's type() writes them.
  std::vector<INPUT_RECORD> records;
  Keys& key(WORD virtualKey, wchar_t character = 0, DWORD controlKeys = 0) {
    records.push_back(keyEvent(true, virtualKey, character, controlKeys));
    records.push_back(keyEvent(false, virtualKey, character, controlKeys));
    return *this;
  }
  Keys& text(std::wstring_view characters) {
    for (wchar_t c : characters) {
      // VkKeyScanW packs the virtual key in the low byte and the shift state above it, with 0x100
      // for Shift. On a US layout 'A' gives 0x0141: key 0x41 with SHIFT_PRESSED. It returns -1
      // when the layout has no key for the character; the record then carries virtual key 0 and
      // the character alone.
      SHORT scan = VkKeyScanW(c);
      WORD virtualKey = scan == -1 ? 0 : static_cast<WORD>(scan & 0xFF);
      DWORD controlKeys = scan != -1 && (scan & 0x100) != 0 ? SHIFT_PRESSED : 0;
      key(virtualKey, c, controlKeys);
    }
    return *this;
  }
  Keys& enter() { return key(VK_RETURN, L'\r'); }
  Keys& answer(std::wstring_view characters) { return text(characters).enter(); }
  Keys& ctrlC() { return key('C', 3, LEFT_CTRL_PRESSED); }
};

// Wine's ntdll exports this function and the Windows one does not. GetModuleHandleW takes no
// reference on the module, so there is nothing to free.
inline bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The console's own answer to Ctrl-C and Ctrl-Break is to end the process; this one only
// watches the program it starts, so it lets them pass.
inline BOOL WINAPI letPass(DWORD) { return TRUE; }

// Keeps the trailing separator so that a relative path can be appended directly:
// C:\t\bin\tests.exe gives C:\t\bin\.
inline std::wstring directoryOfThisProgram() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L"\\/") + 1);
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handles must be inheritable, because startProgram() hands these same values to the child
    // as its standard handles.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // CONIN$ and CONOUT$ name the console itself, so they reach it even when the standard handles
    // of the test run are redirected to a file or pipe.
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, kShare, &inherited, OPEN_EXISTING, 0, nullptr);
    output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, kShare, &inherited, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &mode)) {
      GTEST_SKIP() << "no console: run this program in a terminal or a console window";
    }
    previousInput_ = GetStdHandle(STD_INPUT_HANDLE);
    previousOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, input_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
    // Ctrl-C a signal, as a console starts; the key waits are told by it turning into a key.
    SetConsoleMode(input_, mode | ENABLE_PROCESSED_INPUT);
    // The mode as it was before the processed-input bit was forced on, so TearDown() puts back
    // what was really there.
    savedMode_ = mode;
    FlushConsoleInputBuffer(input_);
    clearScreen();
    SetConsoleCtrlHandler(letPass, TRUE);
    // Taken last, so that it includes the forced input mode; recorded earlier, it could differ
    // from the state after a run that changed nothing.
    before_ = state();
  }

  void TearDown() override {
    // TearDown() also runs after a skip in SetUp(), and without an input handle there is nothing
    // to put back.
    if (input_ == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_INPUT_HANDLE, previousInput_);
    SetStdHandle(STD_OUTPUT_HANDLE, previousOutput_);
    SetConsoleCtrlHandler(letPass, FALSE);
    SetConsoleMode(input_, savedMode_);
    CloseHandle(input_);
    CloseHandle(output_);
    if (!board_.empty()) removeBoard();
  }

  ConsoleState state() const {
    ConsoleState s;
    GetConsoleMode(input_, &s.input);
    GetConsoleMode(output_, &s.output);
    s.codePage = GetConsoleOutputCP();
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(output_, &cursor);
    s.cursorSize = cursor.dwSize;
    s.cursorVisible = cursor.bVisible != 0;
    return s;
  }

  // A failed ASSERT here returns from type() only; the calling test goes on with the failure
  // recorded.
  void type(const Keys& keys) const {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, keys.records.data(), static_cast<DWORD>(keys.records.size()), &written));
    ASSERT_EQ(written, keys.records.size());
  }

  // What the console's visible window shows, read back from its cells.
  struct Shown {
    // Row after row, rows * columns cells in all: in an 80-column window row 2 occupies indexes 80
    // to 159.
    std::vector<CHAR_INFO> cells;
    int rows = 0;
    int columns = 0;
    std::wstring row(int number) const {  // from 1, trailing blanks dropped
      std::wstring text;
      for (int c = 0; c < columns; ++c) text += cells[static_cast<size_t>((number - 1) * columns + c)].Char.UnicodeChar;
      // For a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the result is
      // an empty string.
      return text.substr(0, text.find_last_not_of(L' ') + 1);
    }
    // Both numbers count from 1: row 2, column 3 of an 80-column window is cell 82.
    WORD attribute(int number, int column) const {
      return cells[static_cast<size_t>((number - 1) * columns + column - 1)].Attributes;
    }
  };
  Shown shown() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    Shown s;
    // The window's edges are inclusive, hence the + 1: top 0 and bottom 24 make 25 rows.
    s.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    s.columns = info.srWindow.Right - info.srWindow.Left + 1;
    s.cells.resize(static_cast<size_t>(s.rows * s.columns));
    // A copy, because ReadConsoleOutputW writes the rectangle it actually read back into its last
    // argument.
    SMALL_RECT region = info.srWindow;
    ReadConsoleOutputW(output_, s.cells.data(), COORD{static_cast<SHORT>(s.columns), static_cast<SHORT>(s.rows)},
                       COORD{0, 0}, &region);
    return s;
  }
  CONSOLE_CURSOR_INFO cursor() const {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(output_, &info);
    return info;
  }
  // Relative to the visible window and counted from 0, unlike the row and column numbers of Shown,
  // which count from 1.
  COORD cursorPosition() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    return COORD{static_cast<SHORT>(info.dwCursorPosition.X - info.srWindow.Left),
                 static_cast<SHORT>(info.dwCursorPosition.Y - info.srWindow.Top)};
  }
  // Waits until the console's cursor looks as given (the program sets it as it goes).
  ::testing::AssertionResult cursorBecomes(DWORD size, bool visible) const {
    // 500 polls with 10 ms sleeps, so it gives up after roughly five seconds.
    for (int i = 0; i < 500; ++i) {
      CONSOLE_CURSOR_INFO now = cursor();
      if (now.dwSize == size && (now.bVisible != 0) == visible) return ::testing::AssertionSuccess();
      Sleep(10);
    }
    CONSOLE_CURSOR_INFO now = cursor();
    return ::testing::AssertionFailure() << "cursor " << now.dwSize << (now.bVisible ? " shown" : " hidden");
  }

  // Blanks the whole screen buffer, not just the visible window, and leaves the colour attributes
  // as they are.
  void clearScreen() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(output_, COORD{0, 0});
  }

  // The program switches Ctrl-C from a signal to a key while it waits for one, and the
  // console's input mode is shared with it: that is how this side sees it wait.
  ::testing::AssertionResult waitForKeyWait(std::chrono::milliseconds limit = 20s) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      DWORD mode = 0;
      GetConsoleMode(input_, &mode);
      // SetUp() forces this bit on, so finding it off means that it was switched after that.
      if ((mode & ENABLE_PROCESSED_INPUT) == 0) return ::testing::AssertionSuccess();
      // A timeout of 0 only polls. Noticing an ended run here spares the test the rest of the
      // limit.
      if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        return ::testing::AssertionFailure() << "the run ended before it waited for a key";
      }
      Sleep(10);
    }
    return ::testing::AssertionFailure() << "no key wait within " << limit.count() << " ms";
  }

  // --- Boards and runs ----------------------------------------------------------------
  void makeBoard(const std::vector<std::pair<std::wstring, std::string>>& files) {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    // Starts from the process id and counts up past directories that already exist: id 123456
    // tries vxcon23456, then vxcon23457. Any other error fails the assertion, which also ends the
    // loop.
    for (unsigned n = GetCurrentProcessId();; ++n) {
      board_ = std::wstring(temporary) + L"vxcon" + std::to_wstring(n % 100000);
      if (CreateDirectoryW(board_.c_str(), nullptr)) break;
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    for (const auto& [name, bytes] : files) {
      HANDLE file = CreateFileW((board_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      DWORD written = 0;
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(file);
    }
  }

  // Returns at most the first 4096 bytes. "(none)" stands for any failure to open, including a
  // file that another handle still has open for writing, since only read sharing is granted.
  std::string boardFile(const std::wstring& name) const {
    HANDLE file = CreateFileW((board_ + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(none)";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }

  // Deletes plain files directly in the board; RemoveDirectoryW succeeds only on an empty
  // directory. The search handle is closed first because it keeps the directory in use.
  void removeBoard() {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((board_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") DeleteFileW((board_ + L"\\" + name).c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(board_.c_str());
  }

  // Starts the program in the board on this console, standard input and output both the
  // console: a person is watching.
  void startProgram() {
    std::wstring program = directoryOfThisProgram() + VEXLOMAR_PROGRAM_FROM_TESTS;
    // Quoted so that a path with spaces stays one argument, and kept in a non-const string because
    // CreateProcessW may write into the command line buffer.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_;
    startup.hStdOutput = output_;
    startup.hStdError = output_;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, board_.c_str(),
                               &startup, &started))
        << "cannot start " << std::string(program.begin(), program.end()) << ": error " << GetLastError();
    CloseHandle(started.hThread);
    process_ = started.hProcess;
  }

  // Returns as soon as the process ends, but takes the full time when it is still running.
  bool running(std::chrono::milliseconds during) const {
    return WaitForSingleObject(process_, static_cast<DWORD>(during.count())) == WAIT_TIMEOUT;
  }

  // Waits for the end of the run, typing a key now and then for a prompt that wants one.
  DWORD exitCodeTypingKeys(std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The wait doubles as the pause between keys, so about ten a second are typed. Keys the
    // program never read can remain in the input buffer afterwards.
    while (running(100ms)) {
      if (std::chrono::steady_clock::now() >= end) {
        TerminateProcess(process_, 1000);
        // ADD_FAILURE records the failure without returning, so the handle is still closed and
        // process_ reset below.
        ADD_FAILURE() << "the run did not end";
        break;
      }
      type(Keys().text(L"x"));
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return code;
  }

  // Types nothing: for a run that should end on its own or with keys already queued.
  DWORD exitCode(std::chrono::milliseconds limit = 20s) {
    if (running(limit)) {
      TerminateProcess(process_, 1000);
      ADD_FAILURE() << "the run did not end";
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return code;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE previousInput_ = nullptr;
  HANDLE previousOutput_ = nullptr;
  // Null except between startProgram() and the exit code call that closes it; waitForKeyWait()
  // relies on this to know whether there is a run to check.
  HANDLE process_ = nullptr;
  DWORD savedMode_ = 0;
  ConsoleState before_;
  std::wstring board_;
};

}  // namespace vexlomar::consoletest
