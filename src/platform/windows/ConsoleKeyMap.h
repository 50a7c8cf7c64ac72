#pragma once

#include <cstdint>
#include <deque>

#include "console/Keyboard.h"

namespace vexlomar {

// One key event of the console's input records, in plain types.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t repeatCount = 1;
  std::uint16_t virtualKey = 0;
  char16_t character = 0;         // the UTF-16 unit the key types; 0 for none
  std::uint32_t controlKeys = 0;  // the console's control key state: Ctrl, Alt, Shift, locks
};

// Turns the console's key events into the keys of the line editor, the way the PC keyboard
// gave them: the cursor and editing keys by their virtual key, Ctrl and Alt combinations as
// the PC saw them, everything else by the character it types, taken in code page 437 as a
// terminal's typed characters are. Characters that code page lacks or has only as the glyph
// of a control code the editor acts on, Alt combinations and keys the editor does not know
// are refused keys; Shift, Ctrl, Alt and the lock keys on their own are no key at all.
class ConsoleKeyMap {
 public:
  void feed(const ConsoleKeyEvent& event);

  bool hasKey() const { return !keys_.empty(); }
  Key takeKey();  // the oldest key made; hasKey() must be true
  void reset();

 private:
  void emit(Key key, int count);
  void character(char16_t unit, int count);

  char16_t highSurrogate_ = 0;  // the first half of a character beyond the 16-bit range
  std::deque<Key> keys_;
};

}  // namespace vexlomar
