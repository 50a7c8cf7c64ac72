#pragma once

#include <cstdint>
#include <functional>

#include "console/Keyboard.h"

namespace vexlomar {

// Redirected standard input as a host reads it: one wait for a byte, an interrupt or a wake.
// A wait takes one byte at most, so that what follows the last key the run uses is still
// there for whoever reads the stream next (`{ vexlomar; cat; } < answers`): a pipe cannot
// take back what was read from it.
class ByteStream {
 public:
  enum class Event {
    Byte,       // `byte` holds the byte read
    Interrupt,  // an interrupt arrived during the wait
    Redraw,     // woken for something else: the screen should be shown again
    Nothing,    // nothing yet; wait again
    End,        // the input has ended or cannot be read
  };
  virtual ~ByteStream() = default;
  virtual Event wait(char& byte) = 0;
  // The host's key-wait mode (see KeyWait): no keyboard mode to switch for a stream, but an
  // interrupt during the wait becomes KeyName::Break instead of ending the run.
  virtual void beginKeyWait() = 0;
  virtual void endKeyWait() = 0;
};

// The keyboard on redirected standard input, read as it is: each byte is one key
// (keyFromByte), read when the run asks for that key and not before; its end is
// KeyName::EndOfInput from then on, and an interrupt during a wait is KeyName::Break. A
// stream can go on for ever without a CR (endless NULs, which the editor refuses one by one,
// or text past an answer's length), so an answer is bounded as a line of a file is: the
// longest text's worth of keys without an Enter ends the run with "Illegal function call".
class StreamKeyboard final : public Keyboard {
 public:
  // redraw, if given, is called when a wait is woken for a redraw.
  explicit StreamKeyboard(ByteStream& stream, std::function<void()> redraw = {});

  Key waitKey() override;
  // Nothing is read ahead here to drop, and the stream is no keyboard buffer: its bytes stay
  // for the waits that follow, as they stay for whoever reads the stream after the run.
  void flush() override {}
  void beginLine() override { stream_.beginKeyWait(); }
  void endLine() override { stream_.endKeyWait(); }

  static constexpr std::uint32_t kMaxKeysPerLine = 32767;

 private:
  Key keyOf(char byte);

  ByteStream& stream_;
  std::function<void()> redraw_;
  std::uint32_t sinceEnter_ = 0;
  bool ended_ = false;
};

}  // namespace vexlomar
