// The Windows console host in a real console: the modes the session switches and puts back
// and those it leaves alone, the keys the console's input records make, and whole runs of
// vexlomar.exe that the SysOp answers at the console. Keys go in as input records, the way
// the console hands over what is typed; what the program drew is read back from the
// console's cells, and its cursor from the console. It needs a console of its own: run it in
// a terminal (under wine, whose console stands on the terminal) or in a console window.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ConsoleFixture.h"
#include "platform/windows/WindowsKeyboard.h"
#include "platform/windows/WindowsSession.h"

namespace vexlomar {
namespace {

using namespace std::chrono_literals;
using namespace consoletest;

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
    // The screen is written as cells: its modes and code page are not the run's to change.
    EXPECT_EQ(running.output, before_.output) << running;
    EXPECT_EQ(running.codePage, before_.codePage) << running;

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
    ConsoleFrame hide;
    hide.cursorLook = CursorLook{50, false};
    session.draw(hide);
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
  const std::vector<Key> expected = {{KeyName::Character, 'a'},
                                     {KeyName::Left, 0},
                                     {KeyName::WordLeft, 0},
                                     {KeyName::Character, 0x82},
                                     {KeyName::FunctionKey, 0}};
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
  // The screen as cells: each row's text in its colour, on black.
  Shown screen = shown();
  EXPECT_EQ(screen.row(1), L"Quorvane Tags v1.0\u00DF");
  EXPECT_EQ(screen.attribute(1, 1), 0x0D);
  EXPECT_EQ(screen.row(5), L"Filename to use (ie.. bullet1) no ext.: bullet1");
  EXPECT_EQ(screen.attribute(5, 45), 0x08);
  EXPECT_EQ(screen.row(7), L"SysOp name: Bob");
  EXPECT_EQ(screen.row(12), L"Wrote record 1 to bullet1.asc.");
  EXPECT_EQ(screen.attribute(12, 1), 0x05);
  EXPECT_EQ(screen.attribute(12, 14), 0x0E);
  EXPECT_EQ(screen.row(14), L"Thank you Bob for using Quorvane Taglines!");
  EXPECT_EQ(screen.attribute(14, 1), 0x09);
  EXPECT_EQ(cursorPosition().X, 0);
  EXPECT_EQ(cursorPosition().Y, 14) << "the cursor stays below the report, where the shell goes on";
  EXPECT_EQ(boardFile(L"bullet1.asc").substr(0, 3), " \r\n");
  EXPECT_EQ(boardFile(L"tagpos.dat"), std::string("\0\0\0\x40", 4));
  EXPECT_EQ(state(), before_);
}

// While a line is typed the cursor shows, a thin underline, a half-height block in insert
// mode; it is hidden between questions and as found once the run is over.
TEST_F(ConsoleTest, TheCursorShowsItsModeWhileALineIsTyped) {
  makeBoard({{L"VEXLOMAR.DAT", kTaglines}});
  CONSOLE_CURSOR_INFO found{100, TRUE};
  SetConsoleCursorInfo(output_, &found);
  before_ = state();
  startProgram();
  ASSERT_TRUE(waitForKeyWait()) << "the first question";
  EXPECT_TRUE(cursorBecomes(25, true));
  type(Keys().text(L"xyz").key(VK_INSERT));
  EXPECT_TRUE(cursorBecomes(50, true));
  EXPECT_EQ(cursorPosition().X, 47) << "right after the typed text";
  EXPECT_EQ(cursorPosition().Y, 3);
  type(Keys().key(VK_LEFT));
  EXPECT_TRUE(cursorBecomes(25, true)) << "moving the cursor ends insert mode";
  type(Keys().key(VK_ESCAPE).enter().answer(L"bullet1").answer(L"5").answer(L"Bob").answer(L"B").enter().enter());
  EXPECT_EQ(exitCode(), 0u);
  EXPECT_EQ(boardFile(L"vexlomar.cfg"), "\r\nbullet1\r\n5\r\nBob\r\nB\r\n\r\n\r\n");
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
