#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/Keyboard.h"

namespace vexlomar {

// A keyboard that replays a script of keys, then reports the end of input as redirected
// standard input does. flush() drops what is left of the script, as emptying the keyboard
// buffer drops keys typed ahead.
class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<Key> keys) : keys_(keys) {}

  // Each byte typed as a character (control codes included, as the table's typable ones).
  ScriptedKeyboard& type(std::string_view text);
  // Each byte with the meaning it has on its own (CR accepts, Ctrl-C breaks, ...).
  ScriptedKeyboard& bytes(std::string_view text);
  ScriptedKeyboard& press(KeyName name, int times = 1);
  ScriptedKeyboard& enter() { return press(KeyName::Enter); }
  // Text with named keys in angle brackets, as scriptKeys() reads it.
  ScriptedKeyboard& script(std::string_view text);
  // A line typed and accepted.
  ScriptedKeyboard& line(std::string_view text) { return type(text).enter(); }

  Key waitKey() override;
  void flush() override;

  int flushes() const { return flushes_; }
  int waits() const { return waits_; }
  std::size_t remaining() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
  int flushes_ = 0;
  int waits_ = 0;
};

// Keys written as text: each byte is typed as a character, except names in angle brackets:
// <Enter> <BS> <Del> <Left> <Right> <WordLeft> <WordRight> <Home> <End> <DelEnd> <Esc> <Ins>
// <Tab> <CtrlJ> <Labels> <Break> <F> (a function key) <Up> (a refused key) <lt> (a '<').
std::vector<Key> scriptKeys(std::string_view text);

inline Key characterKey(char c) { return Key{KeyName::Character, static_cast<std::uint8_t>(c)}; }

}  // namespace vexlomar
