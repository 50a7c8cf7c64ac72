// The first-run questions over an in-memory board: what the configuration file holds, what
// the screen shows, and how the run goes on (or ends) after the dialog.
#include "config/SetupDialog.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "console/ScreenConsole.h"
#include "support/ChannelProbe.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingDisplay.h"
#include "support/RunFixture.h"
#include "support/SetupPrompts.h"

namespace vexlomar {
namespace {

const auto& kPrompts = kSetupPrompts;
constexpr int kFirstPromptRow = 4;  // below the two banner lines and the empty line

using Answers = std::array<std::string, 7>;

std::string trimmed(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

// Each answer is a key script (see scriptKeys) accepted with Enter.
void answer(ScriptedKeyboard& keys, const Answers& scripts) {
  for (const std::string& script : scripts) keys.script(script + "<Enter>");
}

std::string lines(const Answers& answers) {
  std::string bytes;
  for (const std::string& line : answers) bytes += line + "\r\n";
  return bytes;
}

const Answers kTypical = {"C:\\RG\\MISC\\", "bullet1", "5", "Bob Smith", "The Board", "", ""};

struct StoredCase {
  const char* what;
  Answers scripts;
  Answers stored;
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.what; }

class StoredAnswers : public ::testing::TestWithParam<StoredCase> {};

// The file holds the answers as the line editor gave them, one per line; nothing is checked,
// shortened or defaulted on the way.
TEST_P(StoredAnswers, FileHoldsTheSevenAnswersOnePerLine) {
  const StoredCase& c = GetParam();
  RunFixture board;
  board.host.makeDirectory("/RG/MISC");
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  answer(board.keys, c.scripts);
  EXPECT_EQ(board.run(), 0) << board.output();
  EXPECT_EQ(board.get("vexlomar.cfg"), lines(c.stored));
  EXPECT_EQ(board.keys.remaining(), 0u) << "every key was taken by the seven questions";
}

const StoredCase kStored[] = {
    {"typical", kTypical, kTypical},
    {"random colour", {"", "bullet1", "R", "Bob", "Board", "", ""}, {"", "bullet1", "R", "Bob", "Board", "", ""}},
    {"colour not checked", {"", "bullet1", "r", "", "", "", ""}, {"", "bullet1", "r", "", "", "", ""}},
    {"quoted keeps commas and blanks",
     {"", "bullet1", "5", "\"  Smith, Bob  \"", "\"The Board", "", ""},
     {"", "bullet1", "5", "  Smith, Bob  ", "The Board", "", ""}},
    {"unquoted blanks dropped",
     {"  ", "  bullet1  ", "  5", "  Bob  ", "", "", "  %pa  "},
     {"", "bullet1", "5", "Bob", "", "", "%pa"}},
    {"comma asks again",
     {"", "bullet1", "5", "Smith, Bob<Enter>Bob", "", "", ""},
     {"", "bullet1", "5", "Bob", "", "", ""}},
    {"editing keys",
     {"", "bulet1<Left><Left><Left><Ins>l<Home>B<End><BS>2", "5", "", "", "", ""},
     {"", "Bullet2", "5", "", "", "", ""}},
    {"255 characters through the 20-byte buffer",
     {"", "bullet1", "5", "", std::string(256, 'n'), "", ""},
     {"", "bullet1", "5", "", std::string(255, 'n'), "", ""}},
    {"control characters the line takes",
     {"", "bullet1", "5", "", "", "", "%pa\x01\x19"},
     {"", "bullet1", "5", "", "", "", "%pa\x01\x19"}},
};

INSTANTIATE_TEST_SUITE_P(Dialog, StoredAnswers, ::testing::ValuesIn(kStored),
                         [](const auto& testCase) { return "Case" + std::to_string(testCase.index); });

TEST(SetupDialog, FirstRunAsksWritesAndGoesOnToTheFirstBulletin) {
  RunFixture board(false);
  board.host.makeDirectory("/RG/MISC");
  board.put("VEXLOMAR.DAT", "First\r\nSecond\r\n\r\n");
  answer(board.keys, kTypical);
  ASSERT_EQ(board.run(), 0);

  EXPECT_EQ(board.row(1), "Quorvane Tags v1.0\xE1");
  EXPECT_EQ(board.row(2), "Tagline generator for RG BBSs by Grimsparrow");
  EXPECT_EQ(board.row(3), "");
  for (int i = 0; i < 7; ++i) {
    int row = kFirstPromptRow + i;
    EXPECT_EQ(board.row(row), trimmed(kPrompts[i] + kTypical[i])) << row;
    EXPECT_EQ(board.colourAt(row, 1), 8) << row;
    // The typed text takes the prompt's colour.
    if (!kTypical[i].empty()) {
      EXPECT_EQ(board.colourAt(row, static_cast<int>(kPrompts[i].size()) + 1), 8) << row;
    }
  }
  // No second banner: the report follows the answers directly.
  EXPECT_EQ(board.row(11), "");
  EXPECT_EQ(board.row(12), "Wrote record 1 to bullet1.asc.");
  EXPECT_EQ(board.colourAt(12, 1), 5);
  EXPECT_EQ(board.row(13), "");
  EXPECT_EQ(board.row(14), "Thank you Bob Smith for using Quorvane Taglines!");
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(board.row(row), "") << row;
  EXPECT_EQ(board.screen().row(), 15);
  EXPECT_EQ(board.screen().cursorShape(), CursorShape::Hidden);

  EXPECT_EQ(board.host.readFile("/RG/MISC/bullet1.asc"),
            " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n^5 First\r\n \r\n"
            "^5Brought to you by: ^2The Board\r\n%pa\r\n");
  EXPECT_EQ(board.counter(), 2.0f);

  // The next run finds the file and asks nothing.
  EXPECT_EQ(board.run(), 0);
  EXPECT_EQ(board.row(4), "");
  EXPECT_EQ(board.row(5), "Wrote record 2 to bullet1.asc.");
}

TEST(SetupDialog, SevenEmptyAnswersGiveSevenLineEndsAndTheEmptyNameStop) {
  RunFixture board(false);
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  answer(board.keys, {});
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.get("vexlomar.cfg"), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(board.row(11), "Check vexlomar.cfg output file not defined.");
  EXPECT_EQ(board.colourAt(11, 1), 12);
  EXPECT_EQ(board.row(13), "Wrote record 0 to .");
  EXPECT_EQ(board.counter(), 1.0f);
}

TEST(SetupDialog, EmptyDirectoryStopsAtTheMissingDataFileWithRecordZero) {
  RunFixture board(false);
  answer(board.keys, {"", "bullet1", "5", "Bob", "The Board", "", ""});
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.row(11), "Vexlomar.dat not found.");
  EXPECT_EQ(board.row(12), "Check vexlomar.cfg if you specified a different data file.");
  EXPECT_EQ(board.row(14), "Wrote record 0 to bullet1.asc.");
  EXPECT_EQ(board.row(16), "Thank you Bob for using Quorvane Taglines!");
  EXPECT_EQ(board.counter(), 1.0f);
  EXPECT_FALSE(board.has("bullet1.asc"));
}

TEST(SetupDialog, RefusedAnswerShowsRedoFromStartAndTheSamePromptBelow) {
  RunFixture board(false);
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  answer(board.keys, {"", "a,b<Enter>\"c\" d<Enter>bullet1", "5", "Bob", "", "", ""});
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.row(5), kPrompts[1] + "a,b");
  EXPECT_EQ(board.row(6), "");
  EXPECT_EQ(board.row(7), "Redo from start");
  EXPECT_EQ(board.row(8), kPrompts[1] + "\"c\" d");
  EXPECT_EQ(board.row(9), "");
  EXPECT_EQ(board.row(10), "Redo from start");
  EXPECT_EQ(board.row(11), kPrompts[1] + "bullet1");
  EXPECT_EQ(board.row(12), kPrompts[2] + "5");
  EXPECT_EQ(board.colourAt(7, 1), 8);
  EXPECT_EQ(board.get("vexlomar.cfg"), lines({"", "bullet1", "5", "Bob", "", "", ""}));
}

// Ctrl-Z is the end-of-file mark, which would cut the stored settings short for every later
// run: the line editor refuses it, so the answer is stored without it and later runs work.
TEST(SetupDialog, CtrlZInAnAnswerIsRefusedAndLaterRunsWork) {
  RunFixture board(false);
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  answer(board.keys, {"", "bullet1", "5\x1a", "Bob\x1a", "", "", "\x1a"});
  EXPECT_EQ(board.run(), 0);
  EXPECT_EQ(board.get("vexlomar.cfg"), lines({"", "bullet1", "5", "Bob", "", "", ""}));
  EXPECT_NE(board.get("bullet1.asc").find("\r\n^5 A\r\n"), std::string::npos);

  EXPECT_EQ(board.run(), 0);
  EXPECT_NE(board.get("bullet1.asc").find("\r\n^5 B\r\n"), std::string::npos);
  EXPECT_EQ(board.counter(), 3.0f);
}

TEST(SetupDialog, BreakAtTheThirdQuestionEndsTheRunWithoutAFile) {
  RunFixture board(false);
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  board.keys.script("C:\\<Enter>bullet1<Enter>ab<Left><Break>cd<Enter>");
  board.keys.line("Bob");
  EXPECT_EQ(board.run(), 0);
  EXPECT_EQ(board.row(6), kPrompts[2] + "ab*Break*");
  EXPECT_EQ(board.colourAt(6, 45), 8);
  EXPECT_EQ(board.row(7), "");
  EXPECT_EQ(board.keys.flushes(), 1);
  EXPECT_EQ(board.keys.remaining(), 0u) << "the keys typed ahead are dropped";
  EXPECT_FALSE(board.has("vexlomar.cfg"));
  EXPECT_FALSE(board.has("tagpos.dat"));
  EXPECT_EQ(board.screen().cursorShape(), CursorShape::Hidden);
}

TEST(SetupDialog, RedirectedOutputGetsThePromptsAndAnswersAfterOneBanner) {
  RunFixture board;
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  answer(board.keys, {"", "bullet1", "5", "Bob", "The Board", "", ""});
  ASSERT_EQ(board.run(), 0);
  std::string expected = "Quorvane Tags v1.0\xE1\r\nTagline generator for RG BBSs by Grimsparrow\r\n\r\n";
  const Answers typed = {"", "bullet1", "5", "Bob", "The Board", "", ""};
  for (int i = 0; i < 7; ++i) expected += kPrompts[i] + typed[i] + "\r\n";
  expected += "\r\nWrote record 1 to bullet1.asc.\r\n\r\nThank you Bob for using Quorvane Taglines!\r\n";
  EXPECT_EQ(board.output(), expected);
}

// A directory under the name cannot be seen by the search, so the questions are asked; the
// file layer then refuses to write it.
TEST(SetupDialog, DirectoryInThePlaceOfTheFileIsAnErrorAfterTheLastAnswer) {
  RunFixture board;
  board.makeDirectory("vexlomar.cfg");
  answer(board.keys, kTypical);
  EXPECT_EQ(board.run(), 255);
  EXPECT_NE(board.output().find(kPrompts[6] + "\r\n\r\nPath/File access error in module VEXLOMAR"), std::string::npos)
      << board.output();
  EXPECT_EQ(board.keys.remaining(), 0u);
}

// Channel 3 and a buffer of 20: seven lines of exactly 20 bytes each reach the host one write
// apiece, where the default buffer would have handed them over in one. Channels 1 and 2 may be
// in use; channel 3 may not.
TEST(SetupDialog, WritesOnChannelThreeThroughATwentyByteBuffer) {
  MemoryFileSystem host;
  host.setCurrentDirectory("/board");
  FileChannels files(host);
  RecordingDisplay display;
  ScreenConsole console(display);
  ScriptedKeyboard keys;
  files.openForOutput("one.txt", 1);
  files.openForOutput("two.txt", 2);
  for (int i = 0; i < 7; ++i) keys.line(std::string(18, 'a' + i));
  SetupDialog dialog(console, keys, files);
  dialog.store(dialog.ask());
  EXPECT_EQ(host.readFile("/board/vexlomar.cfg").size(), 140u);
  EXPECT_EQ(host.readFile("/board/vexlomar.cfg").substr(120), std::string(18, 'g') + "\r\n");
  EXPECT_EQ(host.writeCalls(), 7u);
  EXPECT_FALSE(isOpen(files, 3));

  files.openForOutput("three.txt", 3);
  for (int i = 0; i < 7; ++i) keys.line("x");
  try {
    dialog.store(dialog.ask());
    ADD_FAILURE() << "channel 3 was in use";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), kFileAlreadyOpen);
  }
}

}  // namespace
}  // namespace vexlomar
