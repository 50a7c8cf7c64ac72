#include "console/StreamKeyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace vexlomar {
namespace {

// A redirected standard input that answers each wait from a script.
class ScriptedStream final : public ByteStream {
 public:
  struct Step {
    Event event;
    std::string bytes;
  };
  explicit ScriptedStream(std::deque<Step> steps) : steps_(std::move(steps)) {}

  Event wait(std::string& bytes) override {
    EXPECT_GT(depth, 0) << "waited outside a key wait";
    if (steps_.empty()) return Event::End;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    bytes = step.bytes;
    return step.event;
  }
  void beginKeyWait() override { ++depth; }
  void endKeyWait() override { --depth; }

  int depth = 0;

 private:
  std::deque<Step> steps_;
};

using Event = ByteStream::Event;

// Bytes as they arrive in pieces are keys one by one: no sequences, no UTF-8; an interrupt
// is Break; a wake asks for a redraw; the end of the input is EndOfInput from then on.
TEST(StreamKeyboard, BytesAreKeysAsTheyArriveThenTheInputEnds) {
  ScriptedStream stream({{Event::Nothing, ""},
                         {Event::Bytes, "ab\n\r"},
                         {Event::Redraw, ""},
                         {Event::Bytes, "\x1b[D\x03\xc3"},
                         {Event::Interrupt, ""},
                         {Event::Bytes, "\x1b\xE1"},
                         {Event::End, ""}});
  int redraws = 0;
  StreamKeyboard keyboard(stream, [&redraws] { ++redraws; });
  const Key expected[] = {
      {KeyName::Character, 'a'},  {KeyName::Character, 'b'}, {KeyName::CtrlJ, 0},
      {KeyName::Enter, 0},        {KeyName::Esc, 0},         {KeyName::Character, '['},
      {KeyName::Character, 'D'},  {KeyName::Break, 0},       {KeyName::Character, 0xc3},
      {KeyName::Break, 0},        {KeyName::Esc, 0},         {KeyName::Character, 0xE1},
      {KeyName::EndOfInput, 0},   {KeyName::EndOfInput, 0},
  };
  for (const Key& key : expected) EXPECT_EQ(keyboard.waitKey(), key);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(stream.depth, 0);
}

TEST(StreamKeyboard, FlushDropsWhatWasReadAndNotTaken) {
  ScriptedStream stream({{Event::Bytes, "xyz"}, {Event::Bytes, "q"}});
  StreamKeyboard keyboard(stream);
  EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 'x'}));
  keyboard.flush();
  EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 'q'}));
  keyboard.beginLine();
  EXPECT_EQ(stream.depth, 1);
  keyboard.endLine();
  EXPECT_EQ(stream.depth, 0);
}

}  // namespace
}  // namespace vexlomar
