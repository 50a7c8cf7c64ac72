#include "platform/windows/ConsoleKeyMap.h"

#include <windows.h>

#include <optional>

#include "terminal/KeySequences.h"

namespace vexlomar {

namespace {

constexpr std::uint32_t kCtrlKeys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr std::uint32_t kAltKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

Key named(KeyName name) { return Key{name, 0}; }

bool isModifierOnly(std::uint16_t key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_PROCESSKEY:  // the input method is composing; its result comes as characters
      return true;
    default:
      // Volume, media and browser keys: a PC keyboard had none, and they mean nothing here.
      return key >= VK_BROWSER_BACK && key <= VK_LAUNCH_APP2;
  }
}

// A digit of a character being composed with Alt on the keypad, with or without NumLock.
bool isAltKeypadDigit(const ConsoleKeyEvent& event) {
  if ((event.controlKeys & kAltKeys) == 0 || (event.controlKeys & kCtrlKeys) != 0) return false;
  if (event.virtualKey >= VK_NUMPAD0 && event.virtualKey <= VK_NUMPAD9) return true;
  if ((event.controlKeys & ENHANCED_KEY) != 0) return false;  // the separate cursor block
  switch (event.virtualKey) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR: return true;
    default: return false;
  }
}

// Keys named by their virtual key; no value for those that go by their character.
std::optional<Key> namedKey(const ConsoleKeyEvent& event) {
  bool ctrl = (event.controlKeys & kCtrlKeys) != 0;
  bool alt = (event.controlKeys & kAltKeys) != 0;
  bool shift = (event.controlKeys & SHIFT_PRESSED) != 0;
  bool plain = !ctrl && !alt && !shift;
  bool ctrlOnly = ctrl && !alt && !shift;
  Key refused = named(KeyName::Refused);
  switch (event.virtualKey) {
    case VK_CANCEL: return named(KeyName::Break);  // Ctrl-Break
    case VK_LEFT: return plain ? named(KeyName::Left) : ctrlOnly ? named(KeyName::WordLeft) : refused;
    case VK_RIGHT: return plain ? named(KeyName::Right) : ctrlOnly ? named(KeyName::WordRight) : refused;
    case VK_HOME: return plain ? named(KeyName::Home) : refused;
    case VK_END: return plain ? named(KeyName::End) : ctrlOnly ? named(KeyName::DeleteToEnd) : refused;
    case VK_INSERT: return plain ? named(KeyName::ToggleInsert) : refused;
    case VK_DELETE: return plain ? named(KeyName::Delete) : refused;
    // Some consoles make it without its character.
    case VK_ESCAPE: return plain ? std::optional<Key>(named(KeyName::Esc)) : std::nullopt;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_CLEAR: return refused;
    case VK_TAB: return shift || alt ? std::optional<Key>(refused) : std::nullopt;  // Shift-Tab is no Tab
    default: break;
  }
  if (event.virtualKey >= VK_F1 && event.virtualKey <= VK_F12) {
    return plain ? named(KeyName::FunctionKey) : refused;
  }
  if (event.virtualKey > VK_F12 && event.virtualKey <= VK_F24) return refused;
  return std::nullopt;
}

}  // namespace

void ConsoleKeyMap::feed(const ConsoleKeyEvent& event) {
  int count = event.repeatCount > 0 ? event.repeatCount : 1;
  if (!event.keyDown) {
    // A character composed with Alt and the keypad comes with the release of Alt.
    if (event.virtualKey == VK_MENU && event.character != 0) character(event.character, 1);
    return;
  }
  if (isModifierOnly(event.virtualKey) || isAltKeypadDigit(event)) return;
  if (auto key = namedKey(event)) {
    highSurrogate_ = 0;
    emit(*key, count);
    return;
  }
  bool ctrl = (event.controlKeys & kCtrlKeys) != 0;
  bool alt = (event.controlKeys & kAltKeys) != 0;
  // Ctrl with Alt is AltGr on many keyboards: the character it types counts.
  if (event.character == 0 || (alt && !ctrl)) {
    highSurrogate_ = 0;
    emit(named(KeyName::Refused), count);
    return;
  }
  character(event.character, count);
}

void ConsoleKeyMap::character(char16_t unit, int count) {
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // The second half of a character beyond the 16-bit range, which code page 437 lacks.
    highSurrogate_ = 0;
    emit(named(KeyName::Refused), count);
    return;
  }
  if (highSurrogate_ != 0) {
    highSurrogate_ = 0;
    emit(named(KeyName::Refused), 1);
  }
  // Control codes, and DEL as Ctrl-Backspace types it, are the PC's codes as they are.
  if (unit < 0x20 || unit == 0x7F) {
    emit(keyFromByte(static_cast<std::uint8_t>(unit)), count);
    return;
  }
  emit(typedCharacterKey(unit), count);
}

void ConsoleKeyMap::emit(Key key, int count) {
  for (int i = 0; i < count; ++i) keys_.push_back(key);
}

Key ConsoleKeyMap::takeKey() {
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void ConsoleKeyMap::reset() {
  keys_.clear();
  highSurrogate_ = 0;
}

}  // namespace vexlomar
