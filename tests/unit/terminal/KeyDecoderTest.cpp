/*
 * Feeds byte strings to a KeyDecoder one byte at a time and checks which keys and which terminal
 * replies come out. Time is simulated: elapse() is told how long has passed, so no test sleeps.
 * The table rows run through decode(), which plays one burst followed by silence, while the later
 * tests drive the decoder by hand to put pauses and resets between bytes. Keys and replies are
 * taken out by separate calls, so the reply tests also check that no answer leaks into the keys.
 * The last test checks keyFromByte(), which maps a single byte without any decoder state.
 */
#include "terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlomar {
namespace {

using namespace std::chrono_literals;

Key k(KeyName name) { return Key{name, 0}; }
Key ch(std::uint8_t byte) { return Key{KeyName::Character, byte}; }
// Expected wherever input maps to no key. A whole unknown sequence such as ESC [ 99 ~ gives one of
// these, while the invalid UTF-8 bytes C0 AF give one each. It must stay above kTerminalKeys,
// which copies it: objects at namespace scope are initialised in the order they are defined.
const Key kBell = k(KeyName::Refused);

// Empties the decoder, so a second call returns only the keys decoded since the first.
std::vector<Key> takeAll(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  return keys;
}

// The bytes as one burst from the terminal, then quiet.
std::vector<Key> decode(const std::string& bytes) {
  KeyDecoder decoder;
  // char may be signed, and the cast keeps a byte such as 0xC3 at 195 instead of a negative
  // number.
  for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
  // Settles whatever is still held: a lone ESC becomes the Esc key, and a sequence cut off in the
  // middle becomes one refused key. Without this step such rows would find keys missing.
  decoder.elapse(KeyDecoder::kSequenceTimeout);
  EXPECT_FALSE(decoder.pending());
  return takeAll(decoder);
}

// Text for failure messages. Both parts are printed as numbers, so a control code among the keys
// cannot garble the test output; a typed 'x' ends in ":120".
std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (Key key : keys) text += std::to_string(static_cast<int>(key.name)) + ":" + std::to_string(key.character) + " ";
  return text;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

// The fixture holds no state. Each row becomes a test of its own, so one failing row does not keep
// the others from running.
class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DecodesTheKeysTerminalsSend) {
  const Case& c = GetParam();
  std::vector<Key> keys = decode(c.bytes);
  // Comparing whole vectors checks the order and the number of keys too, so a surplus key fails a
  // row just as a wrong one does.
  EXPECT_EQ(keys, c.keys) << c.what << ": got " << describe(keys);
}

// Expected characters are code page 437 codes: C3 A9 is e acute and becomes 0x82. ESC P is typed
// text unless a digit and $r follow: P1$ and then ESC [ D gives Esc, P, 1, $ and Left, but P1$r4 q
// and then ESC [ D gives Left alone. In new rows, mind that a hex escape swallows all hex digits
// after it, which is why C3 followed by 'a' is written as two literals.
const Case kTerminalKeys[] = {
    {"xterm Home", "\x1b[H", {k(KeyName::Home)}},
    {"xterm application Home", "\x1bOH", {k(KeyName::Home)}},
    {"tmux / Linux console Home", "\x1b[1~", {k(KeyName::Home)}},
    {"rxvt Home", "\x1b[7~", {k(KeyName::Home)}},
    {"xterm End", "\x1b[F", {k(KeyName::End)}},
    {"xterm application End", "\x1bOF", {k(KeyName::End)}},
    {"tmux End", "\x1b[4~", {k(KeyName::End)}},
    {"rxvt End", "\x1b[8~", {k(KeyName::End)}},
    {"Ins", "\x1b[2~", {k(KeyName::ToggleInsert)}},
    {"Del", "\x1b[3~", {k(KeyName::Delete)}},
    {"Right", "\x1b[C", {k(KeyName::Right)}},
    {"Left", "\x1b[D", {k(KeyName::Left)}},
    {"application Right", "\x1bOC", {k(KeyName::Right)}},
    {"application Left", "\x1bOD", {k(KeyName::Left)}},
    {"Up", "\x1b[A", {kBell}},
    {"Down", "\x1bOB", {kBell}},
    {"xterm Ctrl-Left", "\x1b[1;5D", {k(KeyName::WordLeft)}},
    {"xterm Ctrl-Right", "\x1b[1;5C", {k(KeyName::WordRight)}},
    {"old xterm Ctrl-Right", "\x1bO5C", {k(KeyName::WordRight)}},
    {"rxvt Ctrl-Left", "\x1bOd", {k(KeyName::WordLeft)}},
    {"rxvt Ctrl-Right", "\x1bOc", {k(KeyName::WordRight)}},
    {"xterm Ctrl-End", "\x1b[1;5F", {k(KeyName::DeleteToEnd)}},
    {"rxvt Ctrl-End", "\x1b[8^", {k(KeyName::DeleteToEnd)}},
    {"Ctrl-Home", "\x1b[1;5H", {kBell}},
    {"rxvt Ctrl-Home", "\x1b[7^", {kBell}},
    {"Ctrl-PgDn", "\x1b[6;5~", {kBell}},
    {"rxvt Ctrl-PgDn", "\x1b[6^", {kBell}},
    {"PgUp", "\x1b[5~", {kBell}},
    {"F1 SS3", "\x1bOP", {k(KeyName::FunctionKey)}},
    {"F4 SS3", "\x1bOS", {k(KeyName::FunctionKey)}},
    {"F1 rxvt", "\x1b[11~", {k(KeyName::FunctionKey)}},
    {"F4 rxvt", "\x1b[14~", {k(KeyName::FunctionKey)}},
    {"F1 Linux console", "\x1b[[A", {k(KeyName::FunctionKey)}},
    {"F5 Linux console", "\x1b[[E", {k(KeyName::FunctionKey)}},
    {"F5", "\x1b[15~", {k(KeyName::FunctionKey)}},
    {"F6", "\x1b[17~", {k(KeyName::FunctionKey)}},
    {"F10", "\x1b[21~", {k(KeyName::FunctionKey)}},
    {"F11", "\x1b[23~", {k(KeyName::FunctionKey)}},
    {"F12", "\x1b[24~", {k(KeyName::FunctionKey)}},
    {"Shift-Right", "\x1b[1;2C", {kBell}},
    {"Alt-Left", "\x1b[1;3D", {kBell}},
    {"Ctrl-Del", "\x1b[3;5~", {kBell}},
    {"Shift-F1", "\x1b[1;2P", {kBell}},
    {"rxvt Shift-Ins", "\x1b[2$", {kBell}},
    {"rxvt Shift-Left", "\x1b[d", {kBell}},
    {"unknown number", "\x1b[99~", {kBell}},
    {"device attributes reply, no key at all", "\x1b[?1;2c", {}},
    {"other private reply, consumed whole", "\x1b[?1;2x", {kBell}},
    {"unknown SS3", "\x1bOz", {kBell}},
    {"rxvt Alt-Left", "\x1b\x1b[D", {kBell}},
    // A multiplexer hands Esc over together with the key typed after it; Alt-x is the same bytes.
    {"Esc, then a letter in the same read", "\x1bx", {k(KeyName::Esc), ch('x')}},
    {"junk, Esc, good",
     "junk\x1bgood",
     {ch('j'), ch('u'), ch('n'), ch('k'), k(KeyName::Esc), ch('g'), ch('o'), ch('o'), ch('d')}},
    {"Esc, then a blank", "\x1b ", {k(KeyName::Esc), ch(' ')}},
    {"Esc, then Enter", "\x1b\r", {k(KeyName::Esc), k(KeyName::Enter)}},
    {"Esc, then Backspace", "\x1b\x7f", {k(KeyName::Esc), k(KeyName::Backspace)}},
    {"Esc, then a UTF-8 letter", "\x1b\xc3\xa9", {k(KeyName::Esc), ch(0x82)}},
    {"Esc Esc, then a letter", "\x1b\x1bq", {k(KeyName::Esc), k(KeyName::Esc), ch('q')}},
    {"Esc, then P and a word", "\x1bPeter", {k(KeyName::Esc), ch('P'), ch('e'), ch('t'), ch('e'), ch('r')}},
    {"Esc, then P and digits", "\x1bP12x", {k(KeyName::Esc), ch('P'), ch('1'), ch('2'), ch('x')}},
    {"Esc, then P and Ctrl-C", "\x1bP1\x03", {k(KeyName::Esc), ch('P'), ch('1'), k(KeyName::Break)}},
    {"Esc, then P alone", "\x1bP", {k(KeyName::Esc), ch('P')}},
    {"Esc, then P, then a key sequence",
     "\x1bP1$\x1b[D",
     {k(KeyName::Esc), ch('P'), ch('1'), ch('$'), k(KeyName::Left)}},
    {"cursor style report, no key at all", "\x1bP1$r2 q\x1b\\", {}},
    {"report amid typing", "a\x1bP1$r4 q\x1b\\b", {ch('a'), ch('b')}},
    {"report without its terminator, then a key", "\x1bP1$r4 q\x1b[D", {k(KeyName::Left)}},
    {"report that breaks off at a control byte", "\x1bP1$r4\rx", {k(KeyName::Enter), ch('x')}},
    {"Backspace as DEL", "\x7f", {k(KeyName::Backspace)}},
    {"Backspace as BS", "\x08", {k(KeyName::Backspace)}},
    {"Enter", "\r", {k(KeyName::Enter)}},
    {"Ctrl-J", "\n", {k(KeyName::CtrlJ)}},
    {"Ctrl-C", "\x03", {k(KeyName::Break)}},
    {"Ctrl-backslash", "\x1c", {k(KeyName::Right)}},
    {"Ctrl-Z is typed", "\x1a", {ch(26)}},
    {"a paste mixing text and keys", "ab\x1b[Dc\r", {ch('a'), ch('b'), k(KeyName::Left), ch('c'), k(KeyName::Enter)}},
    {"UTF-8 e acute", "\xc3\xa9", {ch(0x82)}},
    {"UTF-8 shade block", "\xe2\x96\x91", {ch(0xb0)}},
    {"UTF-8 smiley glyph of code 1", "\xe2\x98\xba", {ch(1)}},
    {"UTF-8 house glyph of code 127", "\xe2\x8c\x82", {ch(127)}},
    {"UTF-8 note glyph of CR is not Enter", "\xe2\x99\xaa", {kBell}},
    {"UTF-8 euro sign, not in code page 437", "\xe2\x82\xac", {kBell}},
    {"UTF-8 four bytes, not in code page 437", "\xf0\x9f\x98\x80", {kBell}},
    {"lone continuation byte", "\x80", {kBell}},
    {"over-long form", "\xc0\xaf", {kBell, kBell}},
    {"broken character, then a letter",
     "\xc3"
     "a",
     {kBell, ch('a')}},
    {"surrogate", "\xed\xa0\x80", {kBell, kBell, kBell}},
    {"broken character, then Ctrl-C", "\xe2\x96\x03", {kBell, k(KeyName::Break)}},
    {"broken sequence, then Ctrl-C", "\x1b[1\x03", {kBell, k(KeyName::Break)}},
    {"Esc, then Ctrl-C at once", "\x1b\x03", {k(KeyName::Esc), k(KeyName::Break)}},
    {"over-long sequence consumed whole", "\x1b[" + std::string(40, '1') + "~x", {kBell, ch('x')}},
};

// The tests are named by array index, starting at /0, so a row inserted in the middle shifts the
// names of all rows after it.
INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTable, ::testing::ValuesIn(kTerminalKeys));

TEST(KeyDecoder, LoneEscIsTheEscKeyOnceTheTimeoutHasPassed) {
  KeyDecoder decoder;
  decoder.feed(0x1b);
  EXPECT_TRUE(decoder.pending());
  // The literal pins the length of the timeout; a changed kSequenceTimeout fails here, while
  // decode() would simply follow it.
  EXPECT_EQ(decoder.timeLeft(), 50ms);
  decoder.elapse(30ms);
  EXPECT_EQ(decoder.timeLeft(), 20ms);
  // 30 + 19 = 49 ms, one short of the limit, so the Esc must still be held.
  decoder.elapse(19ms);
  EXPECT_FALSE(decoder.hasKey());
  // Exactly 50 ms is enough: the limit itself counts as passed.
  decoder.elapse(1ms);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(takeAll(decoder), std::vector<Key>{k(KeyName::Esc)});
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWithinTheTimeoutIsOneKey) {
  KeyDecoder decoder;
  decoder.feed(0x1b);
  // The two pauses add up to 60 ms, more than the limit, but neither gap between bytes reaches 50
  // ms, and only the gap counts.
  decoder.elapse(20ms);
  decoder.feed('[');
  decoder.feed('1');
  decoder.elapse(40ms);  // the clock starts again with every byte
  for (char c : std::string(";5C")) decoder.feed(static_cast<std::uint8_t>(c));
  // The final C completes the sequence, so the key is there at once, with no further time passing.
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(takeAll(decoder), std::vector<Key>{k(KeyName::WordRight)});
}

TEST(KeyDecoder, EscTypedBeforeABracketAfterTheTimeoutStaysTwoKeys) {
  KeyDecoder decoder;
  decoder.feed(0x1b);
  // Past the 50 ms limit, so the Esc is settled before the bracket comes. The same three bytes
  // without this pause are the Left key.
  decoder.elapse(60ms);
  decoder.feed('[');
  decoder.feed('D');
  // The outer parentheses keep the commas inside the braces from being read as separators of the
  // macro's arguments.
  EXPECT_EQ(takeAll(decoder), (std::vector<Key>{k(KeyName::Esc), ch('['), ch('D')}));
}

TEST(KeyDecoder, UnfinishedSequenceIsOneRefusedKeyAndLaterBytesStartAfresh) {
  KeyDecoder decoder;
  for (char c : std::string("\x1b[1;")) decoder.feed(static_cast<std::uint8_t>(c));
  decoder.elapse(10ms);
  EXPECT_FALSE(decoder.hasKey());
  // 10 + 40 ms reaches the limit, counted from the last byte fed. The four held bytes turn into
  // one refused key, and the 5 and C that would have completed Ctrl-Right are plain characters.
  decoder.elapse(40ms);
  decoder.feed('5');
  decoder.feed('C');
  EXPECT_EQ(takeAll(decoder), (std::vector<Key>{kBell, ch('5'), ch('C')}));
}

TEST(KeyDecoder, UnfinishedCharacterIsRefusedAfterTheTimeout) {
  KeyDecoder decoder;
  // E2 96 opens a three-byte character; with 91 as its third byte it would be the shade block of
  // the table.
  decoder.feed(0xe2);
  decoder.feed(0x96);
  EXPECT_TRUE(decoder.pending());
  decoder.elapse(50ms);
  EXPECT_EQ(takeAll(decoder), std::vector<Key>{kBell});
}

TEST(KeyDecoder, TwoEscKeysAreTwoEscKeys) {
  KeyDecoder decoder;
  decoder.feed(0x1b);
  // A second ESC does not settle the matter by itself, since ESC ESC [ D is one refused key in the
  // table. Only the silence that follows makes these two separate Esc keys.
  decoder.feed(0x1b);
  decoder.elapse(50ms);
  EXPECT_EQ(takeAll(decoder), (std::vector<Key>{k(KeyName::Esc), k(KeyName::Esc)}));
}

TEST(KeyDecoder, ResetForgetsHeldBytesAndKeys) {
  KeyDecoder decoder;
  // Leaves both kinds of state behind: a and b are finished keys, and ESC [ is an unfinished
  // sequence.
  for (char c : std::string("ab\x1b[")) decoder.feed(static_cast<std::uint8_t>(c));
  decoder.reset();
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_FALSE(decoder.pending());
  // Had ESC [ survived the reset, this byte would complete the Left key instead of being a typed
  // D.
  decoder.feed('D');
  EXPECT_EQ(takeAll(decoder), std::vector<Key>{ch('D')});
}

// Emptying the keyboard buffer in the middle of an answer keeps what was taken of it, so the
// rest, still on its way, is not typed.
TEST(KeyDecoder, ResetKeepsAnAnswerHalfTakenIn) {
  using Kind = TerminalReply::Kind;
  // The reset falls between before and after. The leading x in each before is a finished key,
  // which the reset must drop although it keeps the answer.
  struct Half {
    const char* before;
    const char* after;
    TerminalReply reply;
  };
  // Were the first half forgotten, the rest would come out as typing: "1;2c" as four characters.
  // Unlike the bare ESC [ of the test above, ESC [ ? 64 ; is already recognisable as an answer.
  for (const Half& half : {Half{"x\x1bP1$r4", " q\x1b\\", TerminalReply{Kind::CursorStyle, 4}},
                           Half{"x\x1b[?64;", "1;2c", TerminalReply{Kind::DeviceAttributes, -1}}}) {
    SCOPED_TRACE(half.before);
    KeyDecoder decoder;
    for (const char* c = half.before; *c != '\0'; ++c) decoder.feed(static_cast<std::uint8_t>(*c));
    decoder.reset();
    for (const char* c = half.after; *c != '\0'; ++c) decoder.feed(static_cast<std::uint8_t>(*c));
    EXPECT_EQ(takeAll(decoder), std::vector<Key>{});
    // ASSERT rather than EXPECT, so that takeReply() is not called when there is no reply to take.
    ASSERT_TRUE(decoder.hasReply());
    TerminalReply reply = decoder.takeReply();
    EXPECT_EQ(reply.kind, half.reply.kind);
    EXPECT_EQ(reply.cursorStyle, half.reply.cursorStyle);
  }
}

TEST(KeyDecoder, TakesTheTerminalsRepliesApartFromTheKeys) {
  using Kind = TerminalReply::Kind;
  // -1 stands in the style field of a reply that carries no cursor style.
  const TerminalReply attributes{Kind::DeviceAttributes, -1};
  auto style = [](int number) { return TerminalReply{Kind::CursorStyle, number}; };
  auto mode = [](int number, int state) { return TerminalReply{Kind::Mode, -1, number, state}; };
  struct ReplyCase {
    const char* what;
    std::string bytes;
    std::vector<TerminalReply> replies;
  };
  // Style 0 and style -1 differ: an answer with " q" but no number means the default, 0, while a
  // refused request, a style past 6 or another setting's report is still a reply but has style -1.
  // An answer that stops before any ESC, or a mode report lacking its state, gives no reply at
  // all.
  const ReplyCase cases[] = {
      {"steady block", "\x1bP1$r2 q\x1b\\", {style(2)}},
      {"the other status digit", "\x1bP0$r4 q\x1b\\", {style(4)}},
      {"no number: the default", "\x1bP1$r q\x1b\\", {style(0)}},
      {"request not known", "\x1bP0$r\x1b\\", {style(-1)}},
      {"a style beyond the known ones", "\x1bP1$r7 q\x1b\\", {style(-1)}},
      {"something else reported", "\x1bP1$r0;1m\x1b\\", {style(-1)}},
      {"both answers in one read", "\x1bP1$r1 q\x1b\\\x1b[?1;2c", {style(1), attributes}},
      {"long attributes", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {attributes}},
      {"terminator cut short", "\x1bP1$r3 q\x1b", {style(3)}},
      {"broken off before its end", "\x1bP1$r3", {}},
      {"mode reports", "\x1b[?25;2$y\x1b[?7;1$y", {mode(25, 2), mode(7, 1)}},
      {"every answer of the question",
       "\x1bP1$r4 q\x1b\\\x1b[?25;1$y\x1b[?7;0$y\x1b[?62;22c",
       {style(4), mode(25, 1), mode(7, 0), attributes}},
      {"a mode report without its state", "\x1b[?7$y", {}},
  };
  for (const ReplyCase& c : cases) {
    KeyDecoder decoder;
    for (char byte : c.bytes) decoder.feed(static_cast<std::uint8_t>(byte));
    // Lets the strings that stop short settle as well, so the checks below see their final result.
    decoder.elapse(KeyDecoder::kSequenceTimeout);
    std::vector<TerminalReply> replies;
    while (decoder.hasReply()) replies.push_back(decoder.takeReply());
    EXPECT_EQ(replies, c.replies) << c.what;
    // Holds for the rows without a reply too: a broken answer is swallowed, not handed on as typed
    // characters.
    EXPECT_FALSE(decoder.hasKey()) << c.what;
  }
}

TEST(KeyDecoder, ReplySplitAcrossReadsIsStillOneReplyAndSurvivesAnEmptiedBuffer) {
  KeyDecoder decoder;
  // The cut comes after P1$, where the bytes could still turn out to be typed text, so the decoder
  // has to hold them through the pause.
  for (char c : std::string("x\x1bP1$")) decoder.feed(static_cast<std::uint8_t>(c));
  decoder.elapse(30ms);
  for (char c : std::string("r6 q\x1b\\")) decoder.feed(static_cast<std::uint8_t>(c));
  decoder.reset();  // the keyboard buffer is emptied: the key goes, the reply stays
  EXPECT_FALSE(decoder.hasKey());
  ASSERT_TRUE(decoder.hasReply());
  EXPECT_EQ(decoder.takeReply(), (TerminalReply{TerminalReply::Kind::CursorStyle, 6}));
}

// With stty erase ^H the Backspace key sends ^H and DEL comes from the Delete key.
TEST(KeyDecoder, DelIsDeleteWhereTheEraseCharacterIsControlH) {
  // Only 0x08 as erase character changes anything; 0x15 leaves 0x7F as Backspace, just as 0x7F
  // itself does.
  for (auto [erase, del] : {std::pair<std::uint8_t, KeyName>{0x7f, KeyName::Backspace},
                            std::pair<std::uint8_t, KeyName>{0x08, KeyName::Delete},
                            std::pair<std::uint8_t, KeyName>{0x15, KeyName::Backspace}}) {
    KeyDecoder decoder;
    decoder.setEraseCharacter(erase);
    // Of the three inputs only the first depends on the setting. 0x08 stays Backspace and ESC [ 3
    // ~ stays Delete for each erase character.
    for (char c : std::string("\x7f\x08\x1b[3~")) decoder.feed(static_cast<std::uint8_t>(c));
    EXPECT_EQ(takeAll(decoder), (std::vector<Key>{k(del), k(KeyName::Backspace), k(KeyName::Delete)}))
        << "erase " << int(erase);
  }
}

TEST(KeyFromByte, ControlCodesMeanWhatThePcKeyboardMakesThem) {
  struct Expect {
    std::uint8_t byte;
    Key key;
  };
  // The byte is judged alone, so results can differ from the decoder's: 127 is a character here
  // but Backspace in the decoder, and 128 is a character here but refused there as a stray UTF-8
  // byte. 27 is Esc at once, with no waiting for a sequence.
  const Expect table[] = {
      {0, kBell},
      {1, ch(1)},
      {2, k(KeyName::WordLeft)},
      {3, k(KeyName::Break)},
      {4, ch(4)},
      {5, k(KeyName::DeleteToEnd)},
      {6, k(KeyName::WordRight)},
      {7, kBell},
      {8, k(KeyName::Backspace)},
      {9, k(KeyName::Tab)},
      {10, k(KeyName::CtrlJ)},
      {11, k(KeyName::Home)},
      {12, kBell},
      {13, k(KeyName::Enter)},
      {14, k(KeyName::End)},
      {15, ch(15)},
      {16, ch(16)},
      {17, ch(17)},
      {18, k(KeyName::ToggleInsert)},
      {19, ch(19)},
      {20, k(KeyName::ToggleLabels)},
      {21, k(KeyName::DeleteLine)},
      {22, ch(22)},
      {23, ch(23)},
      {24, ch(24)},
      {25, ch(25)},
      {26, ch(26)},
      {27, k(KeyName::Esc)},
      {28, k(KeyName::Right)},
      {29, k(KeyName::Left)},
      {30, kBell},
      {31, kBell},
      {32, ch(32)},
      {127, ch(127)},
      {128, ch(128)},
      {255, ch(255)},
  };
  for (const Expect& e : table) EXPECT_EQ(keyFromByte(e.byte), e.key) << "byte " << int(e.byte);
}

}  // namespace
}  // namespace vexlomar
