#pragma once

#include <cstdint>

namespace vexlomar {

// The keys of the line editor's table, however the host delivers them.
enum class KeyName {
  Character,     // code 32..255 or one of the typable control codes; see Key::character
  Backspace,     // Backspace, Ctrl-H
  Delete,        // Del
  Left,          // Left arrow, Ctrl-]
  Right,         // Right arrow, Ctrl-backslash
  WordLeft,      // Ctrl-Left, Ctrl-B
  WordRight,     // Ctrl-Right, Ctrl-F
  Home,          // Home, Ctrl-K
  End,           // End, Ctrl-N
  DeleteToEnd,   // Ctrl-End, Ctrl-E
  DeleteLine,    // Ctrl-U
  Esc,           // the Esc key; the line editor gives it DeleteLine's meaning
  ToggleInsert,  // Ins, Ctrl-R
  Tab,           // Tab, Ctrl-I
  Enter,         // Enter, Ctrl-M
  CtrlJ,         // does nothing
  ToggleLabels,  // Ctrl-T
  Break,         // Ctrl-C, Ctrl-Break, or SIGINT while a key is awaited
  FunctionKey,   // F1..F12: nothing
  Refused,       // keys that sound the bell and change nothing
  EndOfInput,    // redirected standard input has ended
};

struct Key {
  KeyName name = KeyName::Refused;
  std::uint8_t character = 0;  // for KeyName::Character: the code page 437 byte
  bool operator==(const Key&) const = default;
};

// What one byte means as a key when it arrives on its own: the PC keyboard's control codes.
Key keyFromByte(std::uint8_t byte);

// The keyboard of the run.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key. Keys typed ahead stay queued until read.
  virtual Key waitKey() = 0;
  // Empties the keyboard buffer.
  virtual void flush() = 0;
  // From beginLine to endLine an answer is being typed: the keys between two waits belong to
  // it too, the interrupt key included, which must then come as KeyName::Break from the next
  // wait and not stop the run on its own.
  virtual void beginLine() {}
  virtual void endLine() {}
};

}  // namespace vexlomar
