/*
 * Runs promptLine against a scripted keyboard and a recording display, then compares the returned
 * answer with what the screen model, the display and the byte sink hold afterwards. A script
 * queues keys, promptLine takes them until it returns an answer or throws, and the tests read
 * rows, cursor, bells and leftover keys. Two fixtures share this pattern: one with a plain screen
 * console, one with a console that also writes to a stream. Console and keyboard keep their state
 * between calls within a test, so several tests clear the screen before asking again.
 */
#include "console/PromptedInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/RunError.h"
#include "console/RedirectedConsole.h"
#include "console/ScreenConsole.h"
#include "support/RecordingDisplay.h"
#include "support/ScriptedKeyboard.h"

namespace vexlomar {
namespace {

// On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
// erased and the result is empty.
std::string trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }

// Notes what the display showed each time a key was awaited.
class WatchedKeyboard final : public Keyboard {
 public:
  // Holds references, so the keyboard and the display must outlive it.
  WatchedKeyboard(ScriptedKeyboard& keys, const RecordingDisplay& display) : keys_(keys), display_(display) {}
  // The samples are taken before the key is handed over, and from the display's last picture, not
  // the console's model. They show what a user would see while the prompt waits.
  Key waitKey() override {
    const ScreenModel& shown = display_.lastShown;
    shapes.push_back(shown.cursorShape());
    cursors.push_back({shown.row(), shown.column()});
    return keys_.waitKey();
  }
  void flush() override { keys_.flush(); }

  std::vector<CursorShape> shapes;
  std::vector<std::pair<int, int>> cursors;

 private:
  ScriptedKeyboard& keys_;
  const RecordingDisplay& display_;
};

class PromptLine : public ::testing::Test {
 protected:
  // Script text is added behind keys still queued, so a test can queue more before or after
  // calling this. The call returns once the line is accepted and lets BreakRequest and RunError
  // through.
  std::string ask(std::string_view script, std::string_view prompt = "Q: ") {
    keys.script(script);
    return promptLine(console, keys, prompt);
  }
  std::string row(int number) { return trimmed(console.screen().rowText(number)); }
  const ScreenModel& screen() { return console.screen(); }

  // Declared before the console because members are built in this order and the console's
  // constructor is given the display.
  RecordingDisplay display;
  ScreenConsole console{display};
  ScriptedKeyboard keys;
};

struct AnswerCase {
  const char* script;
  std::string answer;
};

class Answers : public PromptLine, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, TypedLineBecomesTheAnswer) {
  EXPECT_EQ(ask(GetParam().script), GetParam().answer) << GetParam().script;
  EXPECT_EQ(keys.remaining(), 0u);
  // A refusal would put its message on row 3, so a blank row there shows that the first line was
  // accepted.
  EXPECT_EQ(row(3), "") << "no Redo from start";
}

// Outer blanks go unless quotes enclose them, a missing closing quote is tolerated, and a quote
// after other text is an ordinary character. Tab fills up to the next multiple of eight in the
// line, not on the screen: "ab" gets six blanks although the prompt has moved it to column 4.
// Backspace at the start of the line removes the character under the cursor, so "abc" becomes
// "bc".
const AnswerCase kAnswers[] = {
    {"<Enter>", ""},
    {"   <Enter>", ""},
    {"  abc  <Enter>", "abc"},
    {"\"  abc  \"<Enter>", "  abc  "},
    {"\"abc<Enter>", "abc"},
    {"  \"x\"   <Enter>", "x"},
    {"\"a,b\"<Enter>", "a,b"},
    {"\"\"<Enter>", ""},
    {"a\"b\"<Enter>", "a\"b\""},
    {"C:\\RG\\MISC\\<Enter>", "C:\\RG\\MISC\\"},
    {"ab<Tab>c<Enter>", "ab      c"},
    {"x\x19<Enter>", "x\x19"},
    {"x\x1ay<Enter>", "xy"},  // the end-of-file mark is refused
    {"abc<Home><Enter>", "abc"},
    {"abc<Home><BS><Enter>", "bc"},
    {"<BS><Enter>", ""},
};

INSTANTIATE_TEST_SUITE_P(Conversion, Answers, ::testing::ValuesIn(kAnswers));

// An answer holding the end-of-file mark would cut the configuration short for every later
// run: the key is refused as one the line cannot take.
TEST_F(PromptLine, CtrlZRingsTheBellAndLeavesTheLineAsItWas) {
  EXPECT_EQ(ask("ab\x1a<Enter>"), "ab");
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(row(1), "Q: ab");
}

TEST_F(PromptLine, RefusedAnswerShowsRedoFromStartAndAsksAgain) {
  // A comma outside quotes or text behind a closing quote refuses the line. Enter moves to row 2,
  // a further line end leaves that row empty, the message takes row 3 and the new prompt row 4.
  for (const char* refused : {"a,b<Enter>", ",<Enter>", "\"abc\" d<Enter>", "\"abc\",<Enter>"}) {
    console.clearScreen();
    EXPECT_EQ(ask(std::string(refused) + "ok<Enter>"), "ok") << refused;
    EXPECT_NE(row(1).find("Q: "), std::string::npos) << refused;
    EXPECT_EQ(row(2), "") << refused;
    EXPECT_EQ(row(3), "Redo from start") << refused;
    EXPECT_EQ(row(4), "Q: ok") << refused;
    EXPECT_EQ(screen().row(), 5);
    EXPECT_EQ(screen().column(), 1);
  }
}

TEST_F(PromptLine, PromptIsWrittenUnchangedAndTheEchoFollowsItInTheCurrentColour) {
  console.setColor(8);
  EXPECT_EQ(ask("abc<Enter>", "SysOp name: "), "abc");
  EXPECT_EQ(row(1), "SysOp name: abc");
  // The prompt fills columns 1 to 12, so 13 and 15 hold the first and last echoed letters.
  EXPECT_EQ(screen().cell(1, 13).colour, 8);
  EXPECT_EQ(screen().cell(1, 15).colour, 8);
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(PromptLine, LineThatGotShorterLeavesNothingBehind) {
  EXPECT_EQ(ask("abcdef<Home><DelEnd>xy<Enter>"), "xy");
  EXPECT_EQ(row(1), "Q: xy");
  console.clearScreen();
  // Two steps left put the cursor on "b", and backspace takes the "a" before it. The old "c" in
  // column 6 has to be blanked when the rest moves left.
  EXPECT_EQ(ask("abc<Left><Left><BS><Enter>"), "bc");
  EXPECT_EQ(row(1), "Q: bc");
}

TEST_F(PromptLine, TheTwoHundredFiftySixthCharacterRingsTheBell) {
  // 255 characters fit. The extra one is dropped with a bell, and Enter still accepts the line.
  EXPECT_EQ(ask(std::string(256, 'x') + "<Enter>"), std::string(255, 'x'));
  EXPECT_EQ(display.bells, 1);
}

TEST_F(PromptLine, RefusedKeysRingTheBellAndChangeNothing) {
  EXPECT_EQ(ask("ab<Up>c<F><Enter>"), "abc");
  EXPECT_EQ(display.bells, 1);
}

TEST_F(PromptLine, CursorIsShownOnlyWhileAKeyIsAwaitedInTheShapeOfTheMode) {
  WatchedKeyboard watched(keys, display);
  keys.script("a<Ins>b<Left><Enter>");
  EXPECT_EQ(promptLine(console, watched, "Q: "), "ab");
  using enum CursorShape;
  // One sample per key: before "a" and before Ins the cursor is an underline, after Ins a block,
  // and moving left ends insert mode again. The last wait is at column 5 because the line ended at
  // column 6.
  EXPECT_EQ(watched.shapes, (std::vector<CursorShape>{Underline, Underline, Block, Block, Underline}));
  EXPECT_EQ(watched.cursors.front(), (std::pair{1, 4}));
  EXPECT_EQ(watched.cursors.back(), (std::pair{1, 5}));
  EXPECT_EQ(screen().cursorShape(), Hidden);
  EXPECT_EQ(display.lastShown.cursorShape(), Hidden);
}

TEST_F(PromptLine, CtrlTTogglesTheLabelLineAndLeavesTheLineAlone) {
  EXPECT_EQ(ask("ab<Labels>c<Enter>"), "abc");
  EXPECT_TRUE(screen().labelLineOn());
  EXPECT_NE(row(25), "");
  // Row 25 belongs to the labels while they are on, so moving the cursor there is an error.
  EXPECT_THROW(console.moveCursor(25, 1), RunError);
  EXPECT_EQ(ask("<Labels><Enter>"), "");
  EXPECT_FALSE(screen().labelLineOn());
  EXPECT_EQ(row(25), "");
}

TEST_F(PromptLine, BreakEmptiesTheBufferWritesBreakBehindTheTypedTextAndEndsTheRun) {
  console.moveCursor(3, 1);
  // The cursor stands on "a" when Break arrives, yet the mark must follow "b" and not overwrite
  // the text. The flush discards "cd" and Enter, which is why no key remains.
  keys.script("ab<Left><Left><Break>cd<Enter>");
  EXPECT_THROW(promptLine(console, keys, "Q: "), BreakRequest);
  EXPECT_EQ(keys.flushes(), 1);
  EXPECT_EQ(keys.remaining(), 0u);
  EXPECT_EQ(row(3), "Q: ab*Break*");
  EXPECT_EQ(screen().row(), 3);
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
}

TEST_F(PromptLine, BreakOnARowFilledToTheEndContinuesOnTheNextRow) {
  // Three prompt columns and 77 letters fill all 80 columns.
  keys.script(std::string(77, 'x') + "<Break>");
  EXPECT_THROW(promptLine(console, keys, "Q: "), BreakRequest);
  EXPECT_EQ(row(2), "*Break*");
}

TEST_F(PromptLine, EndOfInputWhileALineIsReadIsError62) {
  // Without Enter the script runs dry in the middle of the line. The error is caught by hand
  // because its number is checked too.
  keys.script("abc");
  try {
    promptLine(console, keys, "Q: ");
    FAIL() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number(), kInputPastEndOfFile);
  }
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
}

TEST_F(PromptLine, RedirectedInputBytesAreKeys) {
  // Escape empties the line, so just "ef" is left for the carriage return to accept. The literal
  // is split because "e" and "f" would otherwise be read as further hex digits of the escape.
  keys.bytes(
      "ab\ncd\x1b"
      "ef\r");
  EXPECT_EQ(promptLine(console, keys, "Q: "), "ef");
  keys.bytes("x\x03y\r");
  EXPECT_THROW(promptLine(console, keys, "Q: "), BreakRequest);
}

TEST_F(PromptLine, EchoWrapsPastColumnEightyAndTheLineEndFollowsTheCursorRow) {
  std::string text(80, 'w');
  EXPECT_EQ(ask(text + "<Enter>"), text);
  EXPECT_EQ(row(1), "Q: " + text.substr(0, 77));
  EXPECT_EQ(row(2), "www");
  EXPECT_EQ(screen().row(), 3);

  console.clearScreen();
  // Home takes the cursor back to row 1, so the line end goes to row 2 although the text reaches
  // into that row.
  EXPECT_EQ(ask(text + "<Home><Enter>"), text);
  EXPECT_EQ(screen().row(), 2) << "the row below the cursor's, not below the line's";
  EXPECT_EQ(screen().column(), 1);
}

TEST_F(PromptLine, LineFillingItsRowExactlyEndsWithoutAnEmptyRow) {
  // With 77 letters the row is full and the wrap still pending, so Enter moves to row 2, not 3.
  // The second script puts a 78th letter on row 2 and removes it again, which must lead to the
  // same place.
  for (const char* script : {"<Enter>", "f<BS><Enter>"}) {
    console.clearScreen();
    EXPECT_EQ(ask(std::string(77, 'f') + script), std::string(77, 'f')) << script;
    EXPECT_EQ(screen().row(), 2) << script;
    EXPECT_EQ(screen().column(), 1) << script;
  }
}

TEST_F(PromptLine, EchoScrollsTheWindowAtRowTwentyFourAndEditingFollowsTheLine) {
  console.writeText("top", true);
  console.moveCursor(24, 1);
  // The prompt and 100 letters need 103 columns, so the echo scrolls once and the line occupies
  // rows 23 and 24. Z overwrites the first letter there. End returns to the lower row, where Enter
  // scrolls again and lifts the line to rows 22 and 23.
  keys.script(std::string(100, 's') + "<Home>Z<End>");
  keys.script("<Enter>");
  EXPECT_EQ(promptLine(console, keys, "Q: "), "Z" + std::string(99, 's'));
  EXPECT_EQ(screen().scrollCount(), 2);  // once by the echo, once by the line end
  EXPECT_EQ(row(22), "Q: Z" + std::string(76, 's'));
  EXPECT_EQ(row(23), std::string(23, 's'));
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(screen().row(), 24);
}

TEST_F(PromptLine, LineEndOnTheUpperRowOfAScrolledLineDoesNotScroll) {
  console.moveCursor(24, 1);
  // Escape brings the cursor back to row 23, where the line now starts. Enter then has row 24
  // below it and needs no second scroll.
  EXPECT_EQ(ask(std::string(100, 's') + "<Esc>short<Enter>"), "short");
  EXPECT_EQ(screen().scrollCount(), 1);
  EXPECT_EQ(row(23), "Q: short");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(screen().row(), 24);
}

// The console gets both a display and a sink, so a test can compare what reaches the screen with
// what reaches the stream.
class RedirectedOutput : public ::testing::Test {
 protected:
  RecordingDisplay display;
  StringByteSink sink;
  RedirectedConsole console{display, sink};
  ScriptedKeyboard keys;
};

// The answer is typed on the screen, so the question is shown there as well as on the stream.
TEST_F(RedirectedOutput, PromptAndAcceptedLineGoToTheStreamAndTheDialogToTheScreen) {
  keys.script("a,b<Enter>abc<Enter>");
  EXPECT_EQ(promptLine(console, keys, "Q: "), "abc");
  // A refused line goes to the stream as well, followed by the same empty row and message as on
  // the screen.
  EXPECT_EQ(sink.text, "Q: a,b\r\n\r\nRedo from start\r\nQ: abc\r\n");
  const char* rows[] = {"Q: a,b", "", "Redo from start", "Q: abc"};
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(trimmed(console.screen().rowText(row)), rows[row - 1]);
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(display.lastShown.rowText(1), console.screen().rowText(1)) << "shown while the answer was awaited";
}

TEST_F(RedirectedOutput, BreakGoesToTheStreamAndBehindTheTypedTextOnTheScreen) {
  keys.script("ab<Break>");
  EXPECT_THROW(promptLine(console, keys, "Q: "), BreakRequest);
  // The typed "ab" is missing here because Enter never came: the stream gets a line when it is
  // entered, not key by key.
  EXPECT_EQ(sink.text, "Q: *Break*");
  EXPECT_EQ(trimmed(console.screen().rowText(1)), "Q: ab*Break*");
}

}  // namespace
}  // namespace vexlomar
