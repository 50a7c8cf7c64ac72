#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "console/Keyboard.h"

namespace vexlomar {

// Redirected standard input as a host reads it: one wait for bytes, an interrupt or a wake.
class ByteStream {
 public:
  enum class Event {
    Bytes,      // `bytes` holds what was read (at least one)
    Interrupt,  // an interrupt arrived during the wait
    Redraw,     // woken for something else: the screen should be shown again
    Nothing,    // nothing yet; wait again
    End,        // the input has ended or cannot be read
  };
  virtual ~ByteStream() = default;
  virtual Event wait(std::string& bytes) = 0;
  // The host's key-wait mode (see KeyWait): no keyboard mode to switch for a stream, but an
  // interrupt during the wait becomes KeyName::Break instead of ending the run.
  virtual void beginKeyWait() = 0;
  virtual void endKeyWait() = 0;
};

// The keyboard on redirected standard input, read as it is: each byte is one key
// (keyFromByte), its end is KeyName::EndOfInput from then on, and an interrupt during a wait
// is KeyName::Break. A stream can go on for ever without a CR (endless NULs, which the
// editor refuses one by one, or text past an answer's length), so an answer is bounded as a
// line of a file is: the longest text's worth of keys without an Enter ends the run with
// "Illegal function call".
class StreamKeyboard final : public Keyboard {
 public:
  // redraw, if given, is called when a wait is woken for a redraw.
  explicit StreamKeyboard(ByteStream& stream, std::function<void()> redraw = {});

  Key waitKey() override;
  // Drops the bytes read and not yet taken.
  void flush() override;
  void beginLine() override { stream_.beginKeyWait(); }
  void endLine() override { stream_.endKeyWait(); }

  static constexpr std::uint32_t kMaxKeysPerLine = 32767;

 private:
  Key keyOf(char byte);

  ByteStream& stream_;
  std::function<void()> redraw_;
  std::string bytes_;  // read and not yet taken
  std::size_t position_ = 0;
  std::uint32_t sinceEnter_ = 0;
  bool ended_ = false;
};

}  // namespace vexlomar
