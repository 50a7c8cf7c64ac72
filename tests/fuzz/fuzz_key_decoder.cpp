// The key decoder and the line editor over arbitrary bytes and pauses: nothing may crash, every
// key must be one the editor knows, every reply one the decoder knows, and the line must stay
// within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/LineEditor.h"
#include "terminal/KeyDecoder.h"

namespace {

using vexlomar::Key;
using vexlomar::KeyDecoder;
using vexlomar::KeyName;
using vexlomar::LineEditor;

constexpr std::uint8_t kPause = 0xFE;  // followed by a byte: that many milliseconds pass

void check(bool condition) {
  if (!condition) std::abort();
}

void checkKey(Key key) {
  check(key.name >= KeyName::Character && key.name <= KeyName::EndOfInput);
  check(key.name != KeyName::EndOfInput);  // only the end of redirected input is that
  if (key.name == KeyName::Character) {
    // A character the editor takes must never be a code it acts on instead.
    check(key.character >= 0x20 || vexlomar::keyFromByte(key.character).name == KeyName::Character);
  } else {
    check(key.character == 0);
  }
}

void drain(KeyDecoder& decoder, LineEditor& editor) {
  while (decoder.hasReply()) {
    vexlomar::TerminalReply reply = decoder.takeReply();
    check(reply.cursorStyle >= -1 && reply.cursorStyle <= vexlomar::kLastCursorStyle);
  }
  while (decoder.hasKey()) {
    Key key = decoder.takeKey();
    checkKey(key);
    editor.apply(key);
    check(editor.line().size() <= LineEditor::kMaxLength);
    check(editor.cursor() <= editor.line().size());
  }
  check(decoder.pending() || decoder.timeLeft().count() == 0);
  check(decoder.timeLeft() >= std::chrono::milliseconds{0});
  check(decoder.timeLeft() <= KeyDecoder::kSequenceTimeout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  LineEditor editor;
  // The first byte picks the erase character (^H or DEL) and the terminal's name.
  if (size > 0) decoder.setEraseCharacter((data[0] & 1) != 0 ? 0x08 : 0x7F);
  if (size > 0) decoder.setTerminalName((data[0] & 2) != 0 ? "st-256color" : "xterm-256color");
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == kPause && i + 1 < size) {
      decoder.elapse(std::chrono::milliseconds{data[++i]});
    } else {
      decoder.feed(data[i]);
    }
    drain(decoder, editor);
  }
  decoder.elapse(KeyDecoder::kSequenceTimeout);
  check(!decoder.pending());
  drain(decoder, editor);
  return 0;
}
