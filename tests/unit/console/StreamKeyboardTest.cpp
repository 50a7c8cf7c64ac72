#include "console/StreamKeyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace vexlomar {
namespace {

// A redirected standard input that answers each wait from a script: a step of bytes gives
// them one wait at a time, as a host's stream does.
class ScriptedStream final : public ByteStream {
 public:
  struct Step {
    Event event;
    std::string bytes;
  };
  explicit ScriptedStream(std::deque<Step> steps) : steps_(std::move(steps)) {}

  Event wait(char& byte) override {
    EXPECT_GT(depth, 0) << "waited outside a key wait";
    if (steps_.empty()) return Event::End;
    Step& step = steps_.front();
    Event event = step.event;
    if (event == Event::Byte) {
      byte = step.bytes.front();
      step.bytes.erase(0, 1);
      if (!step.bytes.empty()) return event;
    }
    steps_.pop_front();
    return event;
  }
  void beginKeyWait() override { ++depth; }
  void endKeyWait() override { --depth; }

  // The bytes no wait has taken yet.
  std::string unread() const {
    std::string bytes;
    for (const Step& step : steps_) bytes += step.bytes;
    return bytes;
  }

  int depth = 0;

 private:
  std::deque<Step> steps_;
};

using Event = ByteStream::Event;

// Bytes as they arrive in pieces are keys one by one: no sequences, no UTF-8; an interrupt
// is Break; a wake asks for a redraw; the end of the input is EndOfInput from then on.
TEST(StreamKeyboard, BytesAreKeysAsTheyArriveThenTheInputEnds) {
  ScriptedStream stream({{Event::Nothing, ""},
                         {Event::Byte, "ab\n\r"},
                         {Event::Redraw, ""},
                         {Event::Byte, "\x1b[D\x03\xc3"},
                         {Event::Interrupt, ""},
                         {Event::Byte, "\x1b\xE1"},
                         {Event::End, ""}});
  int redraws = 0;
  StreamKeyboard keyboard(stream, [&redraws] { ++redraws; });
  const Key expected[] = {
      {KeyName::Character, 'a'},  {KeyName::Character, 'b'}, {KeyName::CtrlJ, 0},       {KeyName::Enter, 0},
      {KeyName::Esc, 0},          {KeyName::Character, '['}, {KeyName::Character, 'D'}, {KeyName::Break, 0},
      {KeyName::Character, 0xc3}, {KeyName::Break, 0},       {KeyName::Esc, 0},         {KeyName::Character, 0xE1},
      {KeyName::EndOfInput, 0},   {KeyName::EndOfInput, 0},
  };
  for (const Key& key : expected) EXPECT_EQ(keyboard.waitKey(), key);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(stream.depth, 0);
}

// Each key is read when it is asked for: what follows stays in the stream, a flush (the
// interrupt key's) included, for the next waits and for the reader after the run.
TEST(StreamKeyboard, TakesNoByteBeforeItsKeyIsAskedFor) {
  ScriptedStream stream({{Event::Byte, "xyz"}, {Event::Byte, "q"}});
  StreamKeyboard keyboard(stream);
  EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 'x'}));
  EXPECT_EQ(stream.unread(), "yzq");
  keyboard.flush();
  EXPECT_EQ(stream.unread(), "yzq");
  EXPECT_EQ(keyboard.waitKey(), (Key{KeyName::Character, 'y'}));
  keyboard.beginLine();
  EXPECT_EQ(stream.depth, 1);
  keyboard.endLine();
  EXPECT_EQ(stream.depth, 0);
  EXPECT_EQ(stream.unread(), "zq");
}

}  // namespace
}  // namespace vexlomar
