#include "terminal/KeyDecoder.h"

#include <optional>
#include <vector>

#include "terminal/Cp437.h"

namespace vexlomar {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 16;  // far beyond any key's; the rest is skipped
constexpr int kNoModifier = 1;
constexpr int kCtrl = 5;  // xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4

constexpr Key refused{KeyName::Refused};
constexpr Key named(KeyName name) { return Key{name, 0}; }
constexpr Key character(char c) { return Key{KeyName::Character, static_cast<std::uint8_t>(c)}; }

bool isPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }
bool isParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
// rxvt ends its Shift-modified editing keys with '$', which is an intermediate byte elsewhere.
bool isCsiFinal(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }
bool isIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F && byte != '$'; }

// "1;5" -> {1, 5}; empty fields count as 1. Nothing when the bytes are not plain numbers.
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
      if (value > 9999) return std::nullopt;
      any = true;
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(any ? value : 1);
  return numbers;
}

// Cursor and editing keys named by a letter, as CSI and SS3 both send them.
Key letterKey(std::uint8_t final, int modifier) {
  bool plain = modifier <= kNoModifier;
  bool ctrl = modifier == kCtrl;
  switch (final) {
    case 'C':
      return plain ? named(KeyName::Right) : ctrl ? named(KeyName::WordRight) : refused;
    case 'D':
      return plain ? named(KeyName::Left) : ctrl ? named(KeyName::WordLeft) : refused;
    case 'H':
      return plain ? named(KeyName::Home) : refused;
    case 'F':
      return plain ? named(KeyName::End) : ctrl ? named(KeyName::DeleteToEnd) : refused;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return plain ? named(KeyName::FunctionKey) : refused;
    default:  // Up, Down, keypad 5 and whatever else
      return refused;
  }
}

// The numbered keys, ESC [ n ~.
Key tildeKey(int number, int modifier) {
  bool plain = modifier <= kNoModifier;
  switch (number) {
    case 1:  // tmux, screen, the Linux console
    case 7:  // rxvt
      return plain ? named(KeyName::Home) : refused;
    case 4:
    case 8:
      return plain ? named(KeyName::End) : modifier == kCtrl ? named(KeyName::DeleteToEnd) : refused;
    case 2:
      return plain ? named(KeyName::ToggleInsert) : refused;
    case 3:
      return plain ? named(KeyName::Delete) : refused;
    case 11: case 12: case 13: case 14: case 15:
    case 17: case 18: case 19: case 20: case 21:
    case 23: case 24:
      return plain ? named(KeyName::FunctionKey) : refused;
    default:  // PgUp, PgDn, Shift-F keys of rxvt and the Linux console
      return refused;
  }
}

// The application keypad: never switched on here, but a terminal may have been left in it.
std::optional<Key> keypadKey(std::uint8_t final) {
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

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  idle_ = std::chrono::milliseconds{0};
  process(byte);
}

void KeyDecoder::elapse(std::chrono::milliseconds time) {
  if (!pending() || time <= std::chrono::milliseconds{0}) return;
  // idle_ stays below the timeout while something is pending, so this cannot overflow.
  idle_ = time >= kSequenceTimeout - idle_ ? kSequenceTimeout : idle_ + time;
  if (idle_ >= kSequenceTimeout) resolvePending();
}

Key KeyDecoder::takeKey() {
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::chrono::milliseconds KeyDecoder::timeLeft() const {
  return pending() ? kSequenceTimeout - idle_ : std::chrono::milliseconds{0};
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  altPrefix_ = false;
  sequence_.clear();
  sequenceTooLong_ = false;
  utf8Remaining_ = 0;
  idle_ = std::chrono::milliseconds{0};
  keys_.clear();
}

void KeyDecoder::process(std::uint8_t byte) {
  switch (state_) {
    case State::Ground:
      ground(byte);
      return;

    case State::Escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::Csi : State::Ss3;
        sequence_.clear();
        sequenceTooLong_ = false;
      } else if (byte == kEsc) {
        if (altPrefix_) emit(named(KeyName::DeleteLine));  // three in a row: the first was a key
        altPrefix_ = true;
      } else if (isPrintableAscii(byte)) {
        if (altPrefix_) emit(named(KeyName::DeleteLine));
        emit(refused);  // Alt and a character
        state_ = State::Ground;
      } else {
        emit(named(KeyName::DeleteLine));
        if (altPrefix_) emit(named(KeyName::DeleteLine));
        state_ = State::Ground;
        ground(byte);
      }
      return;

    case State::Csi:
      if (sequence_.empty() && !sequenceTooLong_ && byte == '[') {
        state_ = State::LinuxFunction;
      } else if (isParameterByte(byte) || isIntermediateByte(byte)) {
        collect(byte);
      } else if (isCsiFinal(byte)) {
        state_ = State::Ground;
        finishCsi(byte);
      } else {
        // Something no sequence holds: what came so far was a key we cannot name, and this
        // byte is a key of its own.
        state_ = State::Ground;
        emit(refused);
        ground(byte);
      }
      return;

    case State::Ss3:
      if (isParameterByte(byte)) {
        collect(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        finishSs3(byte);
      } else {
        state_ = State::Ground;
        emit(refused);
        ground(byte);
      }
      return;

    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        emitSequence(named(KeyName::FunctionKey));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        emit(refused);
      } else {
        emit(refused);
        ground(byte);
      }
      return;

    case State::Utf8:
      if (byte < utf8Low_ || byte > utf8High_) {
        state_ = State::Ground;
        emit(refused);  // a broken character; the byte that broke it starts afresh
        ground(byte);
        return;
      }
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      utf8Low_ = 0x80;
      utf8High_ = 0xBF;
      if (--utf8Remaining_ > 0) return;
      state_ = State::Ground;
      if (auto cp437 = unicodeToCp437(codePoint_)) {
        // Code page 437 has glyphs for the control codes too; a glyph that stands for a
        // code the editor would act on (the note for CR, say) is not a character to type.
        Key key = *cp437 >= 0x20 ? Key{KeyName::Character, *cp437} : keyFromByte(*cp437);
        emit(key.name == KeyName::Character ? key : refused);
      } else {
        emit(refused);
      }
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    altPrefix_ = false;
  } else if (byte == 0x7F || byte == 0x08) {
    emit(named(KeyName::Backspace));
  } else if (byte < 0x80) {
    emit(keyFromByte(byte));
  } else {
    startUtf8(byte);
  }
}

void KeyDecoder::startUtf8(std::uint8_t byte) {
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Remaining_ = 1;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Remaining_ = 2;
    codePoint_ = byte & 0x0F;
    if (byte == 0xE0) utf8Low_ = 0xA0;   // no over-long forms
    if (byte == 0xED) utf8High_ = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Remaining_ = 3;
    codePoint_ = byte & 0x07;
    if (byte == 0xF0) utf8Low_ = 0x90;
    if (byte == 0xF4) utf8High_ = 0x8F;  // nothing beyond U+10FFFF
  } else {
    emit(refused);  // a continuation byte on its own, or a byte UTF-8 never uses
    return;
  }
  state_ = State::Utf8;
}

void KeyDecoder::collect(std::uint8_t byte) {
  if (sequence_.size() < kLongestSequence) {
    sequence_.push_back(static_cast<char>(byte));
  } else {
    sequenceTooLong_ = true;
  }
}

void KeyDecoder::emitSequence(Key key) { emit(altPrefix_ ? refused : key); }

void KeyDecoder::finishCsi(std::uint8_t final) {
  auto parameters = parseParameters(sequence_);
  if (sequenceTooLong_ || !parameters || parameters->size() > 2) {
    emit(refused);
    return;
  }
  const std::vector<int>& p = *parameters;
  int modifier = p.size() == 2 ? p[1] : kNoModifier;
  if (final == '~') {
    emitSequence(p.empty() ? refused : tildeKey(p[0], modifier));
  } else if (final == '^') {
    // rxvt's Ctrl-modified editing keys; of them only Ctrl-End is in the table.
    emitSequence(p.size() == 1 && (p[0] == 8 || p[0] == 4) ? named(KeyName::DeleteToEnd) : refused);
  } else if (final >= 'A' && final <= 'Z' && (p.empty() || p[0] == 1)) {
    emitSequence(letterKey(final, modifier));
  } else {
    emit(refused);
  }
}

void KeyDecoder::finishSs3(std::uint8_t final) {
  auto parameters = parseParameters(sequence_);
  if (sequenceTooLong_ || !parameters || parameters->size() > 2) {
    emit(refused);
    return;
  }
  const std::vector<int>& p = *parameters;
  // Older xterms put the modifier alone after ESC O (ESC O 5 D); newer ones write 1;5.
  int modifier = kNoModifier;
  if (p.size() == 1) modifier = p[0];
  if (p.size() == 2) {
    if (p[0] != 1) {
      emit(refused);
      return;
    }
    modifier = p[1];
  }
  if (final == 'c' || final == 'd') {  // rxvt's Ctrl-Right and Ctrl-Left
    bool plain = modifier <= kNoModifier;
    emitSequence(!plain ? refused : final == 'c' ? named(KeyName::WordRight) : named(KeyName::WordLeft));
  } else if (final >= 'A' && final <= 'Z' && final != 'M' && final != 'X') {
    emitSequence(letterKey(final, modifier));
  } else if (auto key = keypadKey(final); key && modifier <= kNoModifier) {
    emitSequence(*key);
  } else {
    emit(refused);
  }
}

void KeyDecoder::resolvePending() {
  switch (state_) {
    case State::Escape:
      emit(named(KeyName::DeleteLine));
      if (altPrefix_) emit(named(KeyName::DeleteLine));
      break;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction:
    case State::Utf8:
      emit(refused);
      break;
    case State::Ground:
      break;
  }
  state_ = State::Ground;
  altPrefix_ = false;
  idle_ = std::chrono::milliseconds{0};
}

}  // namespace vexlomar
