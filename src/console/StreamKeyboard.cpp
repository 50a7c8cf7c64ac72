#include "console/StreamKeyboard.h"

#include <cstdint>
#include <utility>

#include "base/RunError.h"
#include "console/KeyWait.h"

namespace vexlomar {

StreamKeyboard::StreamKeyboard(ByteStream& stream, std::function<void()> redraw)
    : stream_(stream), redraw_(std::move(redraw)) {}

Key StreamKeyboard::keyOf(char byte) {
  Key key = keyFromByte(static_cast<std::uint8_t>(byte));
  // Enter restarts the count; 32767 other keys in a row pass and the next one throws.
  if (key.name == KeyName::Enter) {
    sinceEnter_ = 0;
  } else if (++sinceEnter_ > kMaxKeysPerLine) {
    throw RunError(kIllegalFunctionCall);
  }
  return key;
}

Key StreamKeyboard::waitKey() {
  if (ended_) return Key{KeyName::EndOfInput, 0};

  KeyWait wait(stream_);
  for (;;) {
    char byte = 0;
    switch (stream_.wait(byte)) {
      case ByteStream::Event::Byte: return keyOf(byte);
      case ByteStream::Event::Interrupt: return Key{KeyName::Break, 0};
      case ByteStream::Event::Redraw:
        if (redraw_) redraw_();
        continue;
      case ByteStream::Event::Nothing: continue;
      case ByteStream::Event::End: ended_ = true; return Key{KeyName::EndOfInput, 0};
    }
  }
}

}  // namespace vexlomar
