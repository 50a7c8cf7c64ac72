/*
 * Turns test scripts into a queue of keys that is read one key at a time. script(), type(),
 * bytes() and press() append to the same queue and return the keyboard, so calls can be chained.
 * waitKey() takes from the front, and flush() empties the queue, though keys appended afterwards
 * are still delivered.
 */
#include "support/ScriptedKeyboard.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace vexlomar {

namespace {

constexpr std::pair<std::string_view, KeyName> kNames[] = {
    {"Enter", KeyName::Enter},
    {"BS", KeyName::Backspace},
    {"Del", KeyName::Delete},
    {"Left", KeyName::Left},
    {"Right", KeyName::Right},
    {"WordLeft", KeyName::WordLeft},
    {"WordRight", KeyName::WordRight},
    {"Home", KeyName::Home},
    {"End", KeyName::End},
    {"DelEnd", KeyName::DeleteToEnd},
    {"Esc", KeyName::Esc},
    {"Ins", KeyName::ToggleInsert},
    {"Tab", KeyName::Tab},
    {"CtrlJ", KeyName::CtrlJ},
    {"Labels", KeyName::ToggleLabels},
    {"Break", KeyName::Break},
    {"F", KeyName::FunctionKey},
    {"Up", KeyName::Refused},
};

}  // namespace

std::vector<Key> scriptKeys(std::string_view text) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '<') {
      keys.push_back(characterKey(text[i]));
      continue;
    }
    std::size_t close = text.find('>', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name in script");
    std::string_view name = text.substr(i + 1, close - i - 1);
    // Leaves i on the '>', so the loop's ++i moves past it: in "a<BS>b" i goes from 1 to 4, and
    // 'b' is read next.
    i = close;
    if (name == "lt") {
      keys.push_back(characterKey('<'));
      continue;
    }
    bool found = false;
    for (const auto& [known, key] : kNames) {
      if (known == name) {
        keys.push_back(Key{key, 0});
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("unknown key name in script: " + std::string(name));
  }
  return keys;
}

ScriptedKeyboard& ScriptedKeyboard::script(std::string_view text) {
  // The whole text is parsed before the first key is queued, so a script that throws leaves the
  // queue as it was.
  for (Key key : scriptKeys(text)) keys_.push_back(key);
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::type(std::string_view text) {
  for (char c : text) keys_.push_back(characterKey(c));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::bytes(std::string_view text) {
  for (char c : text) keys_.push_back(keyFromByte(static_cast<std::uint8_t>(c)));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::press(KeyName name, int times) {
  for (int i = 0; i < times; ++i) keys_.push_back(Key{name, 0});
  return *this;
}

Key ScriptedKeyboard::waitKey() {
  ++waits_;
  // An empty queue answers at once, however often it is asked, and the call still counts in
  // waits().
  if (keys_.empty()) return Key{KeyName::EndOfInput, 0};
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedKeyboard::flush() {
  ++flushes_;
  keys_.clear();
}

}  // namespace vexlomar
