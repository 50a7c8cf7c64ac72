/*
 * Feeds keys to the line editor one at a time and checks the line, the cursor, insert mode and the
 * outcome each key returns. Key scripts, with special keys named in angle brackets, drive the
 * table of edits, while the outcome and limit tests apply single keys. The editor keeps its state
 * between keys, so the order of keys in a script matters. A line holds at most 255 characters, and
 * a key that would exceed that changes nothing and asks for the bell.
 */
#include "console/LineEditor.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ScriptedKeyboard.h"

namespace vexlomar {
namespace {

using Outcome = LineEditor::Outcome;

// Outcomes are dropped here, so a script can go on after Enter or a refused key; tests that need
// an outcome call apply themselves.
LineEditor edited(std::string_view script) {
  LineEditor editor;
  for (Key key : scriptKeys(script)) editor.apply(key);
  return editor;
}

// The cursor counts from 0, so at the end of the line it equals the line's length.
struct EditCase {
  const char* script;
  std::string line;
  std::size_t cursor;
  bool insert;
};

class LineEditorTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTable, KeysEditTheLine) {
  const EditCase& c = GetParam();
  LineEditor editor = edited(c.script);
  EXPECT_EQ(editor.line(), c.line) << c.script;
  EXPECT_EQ(editor.cursor(), c.cursor) << c.script;
  EXPECT_EQ(editor.insertMode(), c.insert) << c.script;
}

// A new editor overwrites: x typed at the start of "abc" gives "xbc", and only Ins makes it
// "xabc". Some keys depend on where the cursor is. Backspace at the start deletes the character
// under the cursor, and Right at the end appends a blank. Word moves stop at the start of a word,
// or at the end of the line when no word follows. Tab from position 1 types seven blanks, which
// replace b to h in "abcdefghij" but push "bcdef" along in insert mode. A literal < is written
// <lt>, since < opens a key name.
const EditCase kEdits[] = {
    {"abc", "abc", 3, false},
    {"abc<Home>x", "xbc", 1, false},
    {"abc<Home><Ins>x", "xabc", 1, true},
    {"abc<Home><Ins><Del>x", "xbc", 1, true},
    {"abc<Ins><BS>x", "abx", 3, true},
    {"abc<Ins><Left>x", "abx", 3, false},
    // Backspace
    {"<BS>", "", 0, false},
    {"abc<BS>", "ab", 2, false},
    {"abc<Left><BS>", "ac", 1, false},
    {"abc<Home><BS>", "bc", 0, false},
    // Del
    {"abc<Del>", "abc", 3, false},
    {"abc<Home><Del>", "bc", 0, false},
    // Left and Right
    {"<Left>", "", 0, false},
    {"ab<Home><Left>", "ab", 0, false},
    {"ab<Home><Right>", "ab", 1, false},
    {"ab<Right>", "ab ", 3, false},
    {"ab<Right>c", "ab c", 4, false},
    // Word moves: words are runs of letters and digits
    {"foo bar-baz<WordLeft>", "foo bar-baz", 8, false},
    {"foo bar-baz<WordLeft><WordLeft>", "foo bar-baz", 4, false},
    {"foo bar-baz<WordLeft><WordLeft><WordLeft>", "foo bar-baz", 0, false},
    {"hello<Left><Left><WordLeft>", "hello", 0, false},
    {"  x<WordLeft><WordLeft>", "  x", 0, false},
    {"foo bar-baz<Home><WordRight>", "foo bar-baz", 4, false},
    {"foo bar-baz<Home><WordRight><WordRight>", "foo bar-baz", 8, false},
    {"foo bar-baz<Home><WordRight><WordRight><WordRight>", "foo bar-baz", 11, false},
    {"ab12 cd<Home><WordRight>", "ab12 cd", 5, false},
    {"hello world<Home><Right><Right><WordRight>", "hello world", 6, false},
    {"a<lt>b<Home><WordRight>", "a<b", 2, false},
    // Home, End and the erasing keys
    {"abc<Home><End>", "abc", 3, false},
    {"abcdef<Left><Left><DelEnd>", "abcd", 4, false},
    {"abcdef<Home><DelEnd>", "", 0, false},
    {"abc<Left><Esc>", "", 0, false},
    {"abc<Esc>de", "de", 2, false},
    // Tab types blanks to the next multiple of 8 and keeps the mode
    {"<Tab>", "        ", 8, false},
    {"abc<Tab>x", "abc     x", 9, false},
    {"abcdefgh<Tab>", "abcdefgh        ", 16, false},
    {"abcdefghij<Home><Right><Tab>", "a       ij", 8, false},
    {"abcdef<Home><Right><Ins><Tab>", "a       bcdef", 8, true},
    // Keys that do nothing to the line
    {"ab<CtrlJ><F><Up><Labels>", "ab", 2, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTable, ::testing::ValuesIn(kEdits));

// Left comes before Ins in the scripts because it would end insert mode again. It also puts the
// cursor between a and b, so that each key has text on both sides.
TEST(LineEditor, MovingAndErasingKeysEndInsertModeTheOthersKeepIt) {
  const char* ending[] = {"<Left>",   "<Right>", "<WordLeft>", "<WordRight>", "<Home>", "<End>",
                          "<DelEnd>", "<Esc>",   "<Enter>",    "<CtrlJ>",     "<Ins>"};
  const char* keeping[] = {"x", "<BS>", "<Del>", "<Tab>", "<F>", "<Up>", "<Labels>"};
  for (const char* key : ending) EXPECT_FALSE(edited(std::string("ab<Left><Ins>") + key).insertMode()) << key;
  for (const char* key : keeping) EXPECT_TRUE(edited(std::string("ab<Left><Ins>") + key).insertMode()) << key;
}

TEST(LineEditor, OutcomesTellTheCallerWhatToDo) {
  LineEditor editor = edited("ab");
  EXPECT_EQ(editor.apply(Key{KeyName::Enter}), Outcome::Accepted);
  EXPECT_EQ(editor.apply(Key{KeyName::Break}), Outcome::Break);
  EXPECT_EQ(editor.apply(Key{KeyName::Refused}), Outcome::Bell);
  EXPECT_EQ(editor.apply(Key{KeyName::ToggleLabels}), Outcome::ToggleLabels);
  EXPECT_EQ(editor.apply(Key{KeyName::EndOfInput}), Outcome::EndOfInput);
  // A function key reports Edited even though it leaves the line as it is.
  EXPECT_EQ(editor.apply(Key{KeyName::FunctionKey}), Outcome::Edited);
  EXPECT_EQ(editor.apply(characterKey('\x1a')), Outcome::Bell) << "the end-of-file mark";
  // None of the keys above, Enter included, clears the line or moves the cursor.
  EXPECT_EQ(editor.line(), "ab");
  EXPECT_EQ(editor.cursor(), 2u);
}

// Starts each test with 255 characters, the most a line can hold, and the cursor at the end.
class FullLine : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 255; ++i) ASSERT_EQ(editor.apply(characterKey('a')), Outcome::Edited);
  }
  void expectUnchanged(std::size_t cursor) {
    EXPECT_EQ(editor.line(), std::string(255, 'a'));
    EXPECT_EQ(editor.cursor(), cursor);
  }
  LineEditor editor;
};

TEST_F(FullLine, TakesNoFurtherCharacterAndRingsTheBell) {
  EXPECT_EQ(editor.apply(characterKey('b')), Outcome::Bell);
  expectUnchanged(255);
  // At the end of the line Right and Tab would add blanks, so they are refused just like a typed
  // character.
  EXPECT_EQ(editor.apply(Key{KeyName::Right}), Outcome::Bell);
  expectUnchanged(255);
  EXPECT_EQ(editor.apply(Key{KeyName::Tab}), Outcome::Bell);
  expectUnchanged(255);
}

TEST_F(FullLine, InsertIsRefusedAnywhereButOverwriteStillReplaces) {
  editor.apply(Key{KeyName::Home});
  // Inserting would make the line longer wherever the cursor is, so it is refused at the start
  // too.
  editor.apply(Key{KeyName::ToggleInsert});
  EXPECT_EQ(editor.apply(characterKey('b')), Outcome::Bell);
  expectUnchanged(0);
  // Back in overwrite mode the b replaces the first a and the length stays 255.
  editor.apply(Key{KeyName::ToggleInsert});
  EXPECT_EQ(editor.apply(characterKey('b')), Outcome::Edited);
  EXPECT_EQ(editor.line(), "b" + std::string(254, 'a'));
}

// The last stop inside 255 characters is 248: a Tab from 248 on would reach 256.
TEST(LineEditor, TabThatWouldOverflowTypesNothing) {
  LineEditor editor;
  for (int i = 0; i < 250; ++i) editor.apply(characterKey('a'));
  EXPECT_EQ(editor.apply(Key{KeyName::Tab}), Outcome::Bell);
  EXPECT_EQ(editor.line(), std::string(250, 'a'));
  // Five steps back from 250 reach 245, where the next stop is 248. The three blanks replace
  // characters 245 to 247, and the last two stay, so the length is still 250.
  for (int i = 0; i < 5; ++i) editor.apply(Key{KeyName::Left});
  EXPECT_EQ(editor.apply(Key{KeyName::Tab}), Outcome::Edited);
  EXPECT_EQ(editor.line(), std::string(245, 'a') + "   aa");
  EXPECT_EQ(editor.cursor(), 248u);
  // The limit applies to the tab stop, not to the length: seven characters still follow 248 within
  // the limit, but none of them is typed.
  EXPECT_EQ(editor.apply(Key{KeyName::Tab}), Outcome::Bell);
  EXPECT_EQ(editor.cursor(), 248u);
}

}  // namespace
}  // namespace vexlomar
