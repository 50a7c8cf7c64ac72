/*
 * Maps the parsed parts of an escape sequence, or one decoded character, to a line-editor key.
 * KeyDecoder runs the collected parameter bytes through parseParameters, then picks letterKey,
 * tildeKey or keypadKey by the final byte; finished UTF-8 characters go to typedCharacterKey
 * instead. The functions share no state. Combinations without an editor key come back as Refused,
 * except that keypadKey returns nullopt and leaves the refusal to its caller.
 */
#include "terminal/KeySequences.h"

#include "terminal/Cp437.h"

namespace vexlomar {

namespace {

constexpr Key refused{KeyName::Refused};
constexpr Key named(KeyName name) { return Key{name, 0}; }
constexpr Key character(char c) { return Key{KeyName::Character, static_cast<std::uint8_t>(c)}; }

}  // namespace

// Empty input gives an empty list, while a field without digits counts as 1: ";5" gives {1, 5},
// the same as "1;5". Any byte other than a digit or ';' gives nullopt.
std::optional<std::vector<int>> parseParameters(const std::string& bytes) {
  std::vector<int> numbers;
  if (bytes.empty()) return numbers;
  int value = 0;
  bool any = false;
  for (char c : bytes) {
    if (c == ';') {
      numbers.push_back(any ? value : 1);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Checked after each digit, so value peaks at 99999 and a long run of digits cannot overflow
      // it.
      if (value > 9999) return std::nullopt;
      any = true;
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(any ? value : 1);
  return numbers;
}

Key letterKey(std::uint8_t final, int modifier) {
  // Values below kNoModifier count as unmodified too.
  bool plain = modifier <= kNoModifier;
  bool ctrl = modifier == kCtrl;
  switch (final) {
    case 'C': return plain ? named(KeyName::Right) : ctrl ? named(KeyName::WordRight) : refused;
    case 'D': return plain ? named(KeyName::Left) : ctrl ? named(KeyName::WordLeft) : refused;
    case 'H': return plain ? named(KeyName::Home) : refused;
    case 'F': return plain ? named(KeyName::End) : ctrl ? named(KeyName::DeleteToEnd) : refused;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return plain ? named(KeyName::FunctionKey) : refused;
    default:  // Up, Down, keypad 5 and whatever else
      return refused;
  }
}

Key tildeKey(int number, int modifier) {
  bool plain = modifier <= kNoModifier;
  switch (number) {
    case 1:  // tmux, screen, the Linux console
    case 7:  // rxvt
      return plain ? named(KeyName::Home) : refused;
    case 4:
    case 8: return plain ? named(KeyName::End) : modifier == kCtrl ? named(KeyName::DeleteToEnd) : refused;
    case 2: return plain ? named(KeyName::ToggleInsert) : refused;
    case 3: return plain ? named(KeyName::Delete) : refused;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24: return plain ? named(KeyName::FunctionKey) : refused;
    default:  // PgUp, PgDn, Shift-F keys of rxvt and the Linux console
      return refused;
  }
}

// The application keypad: never switched on here, but a terminal may have been left in it.
std::optional<Key> keypadKey(std::uint8_t final) {
  // The final bytes run in digit order: 's' is 'p' + 3 and gives '3'.
  if (final >= 'p' && final <= 'y') return character(static_cast<char>('0' + (final - 'p')));
  switch (final) {
    case 'M': return named(KeyName::Enter);
    case 'j': return character('*');
    case 'k': return character('+');
    case 'l': return character(',');
    case 'm': return character('-');
    case 'n': return character('.');
    case 'o': return character('/');
    case 'X': return character('=');
    default: return std::nullopt;
  }
}

Key typedCharacterKey(char32_t character) {
  auto cp437 = unicodeToCp437(character);
  if (!cp437) return Key{KeyName::Refused, 0};
  Key key = *cp437 >= 0x20 ? Key{KeyName::Character, *cp437} : keyFromByte(*cp437);
  // Bytes below 0x20 have glyphs too, but keyFromByte may turn them into editing keys; refusing
  // those keeps a typed symbol from acting as a command.
  return key.name == KeyName::Character ? key : Key{KeyName::Refused, 0};
}

}  // namespace vexlomar
