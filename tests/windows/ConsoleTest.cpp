// The Windows console host in a real console: the modes, code page and cursor the session
// switches and puts back, the keys the console's input records make, and whole runs of
// vexlomar.exe that the SysOp answers at the console. Keys go in as input records, the way
// the console hands over what is typed; what the program drew is looked for as text in the
// console's buffer. It needs a console of its own: run it in a terminal (under wine, whose
// console stands on the terminal) or in a console window.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/windows/WindowsKeyboard.h"
#include "platform/windows/WindowsSession.h"

namespace vexlomar {
namespace {

using namespace std::chrono_literals;

struct ConsoleState {
  DWORD input = 0;
  DWORD output = 0;
  UINT codePage = 0;
  DWORD cursorSize = 0;
  bool cursorVisible = false;
  bool operator==(const ConsoleState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ConsoleState& s) {
  return out << "input mode " << std::hex << s.input << ", output mode " << s.output << std::dec << ", code page "
             << s.codePage << ", cursor " << s.cursorSize << (s.cursorVisible ? " shown" : " hidden");
}

INPUT_RECORD keyEvent(bool down, WORD virtualKey, wchar_t character, DWORD controlKeys) {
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
  std::vector<INPUT_RECORD> records;
  Keys& key(WORD virtualKey, wchar_t character = 0, DWORD controlKeys = 0) {
    records.push_back(keyEvent(true, virtualKey, character, controlKeys));
    records.push_back(keyEvent(false, virtualKey, character, controlKeys));
    return *this;
  }
  Keys& text(std::wstring_view characters) {
    for (wchar_t c : characters) {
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

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The console's own answer to Ctrl-C and Ctrl-Break is to end the process; this one only
// watches the program it starts, so it lets them pass.
BOOL WINAPI letPass(DWORD) { return TRUE; }

std::wstring directoryOfThisProgram() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, length);
  return text.substr(0, text.find_last_of(L"\\/") + 1);
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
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
    savedMode_ = mode;
    FlushConsoleInputBuffer(input_);
    clearScreen();
    SetConsoleCtrlHandler(letPass, TRUE);
    before_ = state();
  }

  void TearDown() override {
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

  void type(const Keys& keys) const {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, keys.records.data(), static_cast<DWORD>(keys.records.size()), &written));
    ASSERT_EQ(written, keys.records.size());
  }

  void clearScreen() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(output_, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(output_, COORD{0, 0});
  }

  // The program switches Ctrl-C from a signal to a key while it waits for one, and the
  // console's input mode is shared with it: that is how this side sees it wait. What it draws
  // is no help under wine, whose console stores virtual-terminal sequences as text.
  ::testing::AssertionResult waitForKeyWait(std::chrono::milliseconds limit = 20s) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      DWORD mode = 0;
      GetConsoleMode(input_, &mode);
      if ((mode & ENABLE_PROCESSED_INPUT) == 0) return ::testing::AssertionSuccess();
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

  std::string boardFile(const std::wstring& name) const {
    HANDLE file = CreateFileW((board_ + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(none)";
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }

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
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_;
    startup.hStdOutput = output_;
    startup.hStdError = output_;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               board_.c_str(), &startup, &started))
        << "cannot start " << std::string(program.begin(), program.end()) << ": error " << GetLastError();
    CloseHandle(started.hThread);
    process_ = started.hProcess;
  }

  bool running(std::chrono::milliseconds during) const {
    return WaitForSingleObject(process_, static_cast<DWORD>(during.count())) == WAIT_TIMEOUT;
  }

  // Waits for the end of the run, typing a key now and then for a prompt that wants one.
  DWORD exitCodeTypingKeys(std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (running(100ms)) {
      if (std::chrono::steady_clock::now() >= end) {
        TerminateProcess(process_, 1000);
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
  HANDLE process_ = nullptr;
  DWORD savedMode_ = 0;
  ConsoleState before_;
  std::wstring board_;
};

const std::string kTaglines = "First tagline\r\nSecond tagline\r\n\r\n";
const std::string kConfig = "\r\nbullet1\r\n5\r\nBob\r\nThe Board\r\n\r\n\r\n";

TEST_F(ConsoleTest, TheSessionSwitchesTheModesAndPutsThemBackOnce) {
  {
    WindowsSession session;
    EXPECT_TRUE(session.stdinIsConsole());
    EXPECT_TRUE(session.stdoutIsConsole());
    EXPECT_TRUE(session.hasScreen());
    ConsoleState running = state();
    EXPECT_EQ(running.input & (ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT), 0u) << running;
    EXPECT_NE(running.input & ENABLE_PROCESSED_INPUT, 0u) << running;
    EXPECT_NE(running.output & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u) << running;
    EXPECT_EQ(running.output & ENABLE_WRAP_AT_EOL_OUTPUT, 0u) << running;
    EXPECT_EQ(running.codePage, static_cast<UINT>(CP_UTF8));

    // While a key is awaited Ctrl-C is a key; nested waits end with the outermost.
    session.beginKeyWait();
    session.beginKeyWait();
    session.endKeyWait();
    EXPECT_EQ(state().input & ENABLE_PROCESSED_INPUT, 0u);
    session.endKeyWait();
    EXPECT_EQ(state(), running);

    session.restore();
    EXPECT_EQ(state(), before_);
    // Once put back, the console stays as found, whatever the run still does.
    session.beginKeyWait();
    session.writeScreen("\x1b[?25l");
    session.restore();
    EXPECT_EQ(state(), before_);
    session.endKeyWait();
  }
  EXPECT_EQ(state(), before_);
}

TEST_F(ConsoleTest, KeysTypedAheadAreKeptAndMeanWhatThePcKeyboardMeant) {
  type(Keys().text(L"a").key(VK_LEFT).key(VK_LEFT, 0, LEFT_CTRL_PRESSED).key(VK_SHIFT, 0, SHIFT_PRESSED));
  WindowsSession session;
  WindowsKeyboard keyboard(session);
  type(Keys().text(L"\u00E9").key(VK_F1));
  const std::vector<Key> expected = {{KeyName::Character, 'a'}, {KeyName::Left, 0}, {KeyName::WordLeft, 0},
                                     {KeyName::Character, 0x82}, {KeyName::FunctionKey, 0}};
  for (const Key& key : expected) EXPECT_EQ(keyboard.waitKey(), key);
  // Typed while a line is awaited, Ctrl-C is a key.
  keyboard.beginLine();
  type(Keys().ctrlC());
  // Wine's console raises its interrupt for the record as well and leaves the record behind
  // without its character, which makes a refused key, before or after the break key.
  Key key = keyboard.waitKey();
  if (underWine() && key.name == KeyName::Refused) key = keyboard.waitKey();
  EXPECT_EQ(key, (Key{KeyName::Break, 0}));
  keyboard.endLine();

  type(Keys().text(L"bc"));
  keyboard.flush();
  type(Keys().text(L"d"));
  EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 'd'}));
}

TEST_F(ConsoleTest, AConsoleInterruptDuringAWaitIsTheBreakKey) {
  WindowsSession session;
  WindowsKeyboard keyboard(session);
  keyboard.beginLine();
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  // Should the interrupt never arrive, a key ends the wait and the test fails instead of
  // hanging.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread rescue([this, done] {
    if (WaitForSingleObject(done, 10000) == WAIT_TIMEOUT) type(Keys().text(L"!"));
  });
  EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Break, 0}));
  SetEvent(done);
  rescue.join();
  CloseHandle(done);
  keyboard.endLine();
}

TEST_F(ConsoleTest, TheSetUpDialogAnsweredAtTheConsole) {
  makeBoard({{L"VEXLOMAR.DAT", kTaglines}});
  // Typed ahead, with the editing keys: X bullet, Home, Del, End, 1 makes bullet1; ob,
  // Ctrl-Left, Ins, B makes Bob.
  type(Keys()
           .enter()
           .text(L"Xbullet")
           .key(VK_HOME)
           .key(VK_DELETE)
           .key(VK_END)
           .answer(L"1")
           .answer(L"5")
           .text(L"ob")
           .key(VK_LEFT, 0, LEFT_CTRL_PRESSED)
           .key(VK_INSERT)
           .answer(L"B")
           .answer(L"The Board")
           .enter()
           .enter());
  startProgram();
  EXPECT_EQ(exitCode(), 0u);
  EXPECT_EQ(boardFile(L"vexlomar.cfg"), kConfig);
  EXPECT_EQ(boardFile(L"bullet1.asc").substr(0, 3), " \r\n");
  EXPECT_EQ(boardFile(L"tagpos.dat"), std::string("\0\0\0\x40", 4));
  EXPECT_EQ(state(), before_);
}

TEST_F(ConsoleTest, CtrlCAtAPromptEndsTheRunWithNothingWritten) {
  makeBoard({{L"VEXLOMAR.DAT", kTaglines}});
  startProgram();
  ASSERT_TRUE(waitForKeyWait()) << "the first question";
  type(Keys().text(L"ab").ctrlC());
  EXPECT_EQ(exitCodeTypingKeys(), 0u);
  EXPECT_EQ(boardFile(L"vexlomar.cfg"), "(none)");
  EXPECT_EQ(state(), before_);
}

TEST_F(ConsoleTest, AConsoleInterruptAtAPromptIsTheBreakKeyToo) {
  makeBoard({{L"VEXLOMAR.DAT", kTaglines}});
  startProgram();
  ASSERT_TRUE(waitForKeyWait()) << "the first question";
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(exitCodeTypingKeys(), 0u);
  EXPECT_EQ(boardFile(L"vexlomar.cfg"), "(none)");
  EXPECT_EQ(state(), before_);
}

TEST_F(ConsoleTest, TheErrorStopWaitsForAKey) {
  makeBoard({{L"VEXLOMAR.DAT", kTaglines},
             {L"vexlomar.cfg", "C:\\NOWHERE\\\r\nbullet1\r\n5\r\nBob\r\nThe Board\r\n\r\n\r\n"}});
  startProgram();
  ASSERT_TRUE(waitForKeyWait()) << "the key prompt of the error stop";
  EXPECT_TRUE(running(1000ms)) << "the run ended without a key";
  EXPECT_EQ(exitCodeTypingKeys(), 255u);
  // Made holding 1, and not moved on: the bulletin failed before the counter was stored.
  EXPECT_EQ(boardFile(L"tagpos.dat"), std::string("\0\0\x80\x3f", 4));
  EXPECT_EQ(state(), before_);
}

}  // namespace
}  // namespace vexlomar
