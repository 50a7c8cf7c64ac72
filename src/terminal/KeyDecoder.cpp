#include "terminal/KeyDecoder.h"

#include <optional>
#include <vector>

#include "terminal/KeyDialect.h"
#include "terminal/KeySequences.h"

namespace vexlomar {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 16;  // far beyond any key's; the rest is skipped

constexpr Key refused{KeyName::Refused};
constexpr Key named(KeyName name) { return Key{name, 0}; }

bool isPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }
bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }
bool isParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
// rxvt ends its Shift-modified editing keys with '$', which is an intermediate byte elsewhere.
bool isCsiFinal(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }
bool isIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F && byte != '$'; }

}  // namespace

void KeyDecoder::setTerminalName(std::string_view name) {
  terminalName_ = name;
  csiPIsDelete_ = csiPIsDelete(deviceClass_, terminalName_);
}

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
  // The keys go, but not a terminal's answer half taken in: the rest of it is on its way and
  // must not arrive as keys. Answers are known by how they begin, "ESC P n $ r" (the cursor
  // style) and "ESC [ ?" (the device attributes, and the mode reports "ESC [ ? n ; s $ y"),
  // which no key sends.
  bool answerUnderWay = state_ == State::Report || state_ == State::ReportEnd ||
                        (state_ == State::Csi && isReplySequence());
  altPrefix_ = false;
  utf8Remaining_ = 0;
  keys_.clear();
  if (answerUnderWay) return;
  state_ = State::Ground;
  sequence_.clear();
  sequenceTooLong_ = false;
  idle_ = std::chrono::milliseconds{0};
}

void KeyDecoder::process(std::uint8_t byte) {
  switch (state_) {
    case State::Ground: ground(byte); return;

    case State::Escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::Csi : State::Ss3;
        sequence_.clear();
        sequenceTooLong_ = false;
      } else if (byte == 'P') {
        // Only the terminal's reports start so; the bytes decide whether this is one.
        if (altPrefix_) emit(named(KeyName::Esc));
        altPrefix_ = false;
        state_ = State::ReportStart;
        sequence_.clear();
      } else if (byte == kEsc) {
        if (altPrefix_) emit(named(KeyName::Esc));  // three in a row: the first was a key
        altPrefix_ = true;
      } else {
        emit(named(KeyName::Esc));
        if (altPrefix_) emit(named(KeyName::Esc));
        state_ = State::Ground;
        ground(byte);
      }
      return;

    case State::Csi:
      if (sequence_.empty() && !sequenceTooLong_ && byte == '[') {
        state_ = State::LinuxFunction;
      } else if (isParameterByte(byte) || isIntermediateByte(byte) || (byte == '$' && isReplySequence())) {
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

    case State::ReportStart: reportStart(byte); return;

    case State::Report:
      if (byte == kEsc) {
        state_ = State::ReportEnd;
      } else if (isPrintableAscii(byte)) {
        collect(byte);
      } else {
        // No report holds this byte: what came so far is dropped, the byte is a key.
        state_ = State::Ground;
        ground(byte);
      }
      return;

    case State::ReportEnd:
      finishReport();
      state_ = State::Ground;
      if (byte != '\\') {
        // The string terminator was left out and this ESC begins something else.
        state_ = State::Escape;
        altPrefix_ = false;
        process(byte);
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
      emit(typedCharacterKey(codePoint_));
      return;
  }
}

TerminalReply KeyDecoder::takeReply() {
  TerminalReply reply = replies_.front();
  replies_.pop_front();
  return reply;
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    altPrefix_ = false;
  } else if (byte == 0x7F) {
    emit(named(eraseIsControlH_ ? KeyName::Delete : KeyName::Backspace));
  } else if (byte == 0x08) {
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

// ESC P seen: digits, "$" and "r" make it a report, held in sequence_ until then.
void KeyDecoder::reportStart(std::uint8_t byte) {
  bool dollarSeen = !sequence_.empty() && sequence_.back() == '$';
  if (isDigit(byte) && !dollarSeen && sequence_.size() < kLongestSequence) {
    sequence_.push_back(static_cast<char>(byte));
  } else if (byte == '$' && !dollarSeen && !sequence_.empty()) {
    sequence_.push_back('$');
  } else if (byte == 'r' && dollarSeen) {
    state_ = State::Report;
    sequence_.clear();
    sequenceTooLong_ = false;
  } else {
    notAReport();
    ground(byte);
  }
}

// What looked like the start of a report was typed: the Esc key, then the characters.
void KeyDecoder::notAReport() {
  state_ = State::Ground;
  emit(named(KeyName::Esc));
  ground('P');
  for (char c : sequence_) ground(static_cast<std::uint8_t>(c));
  sequence_.clear();
}

// The text between "$r" and the terminator: the style number and " q" when the terminal knew
// the request, nothing when it did not. Which status digit means valid differs between
// terminals; the text itself does not.
void KeyDecoder::finishReport() {
  TerminalReply reply{TerminalReply::Kind::CursorStyle, -1};
  std::size_t size = sequence_.size();
  if (!sequenceTooLong_ && size >= 2 && size <= 3 && sequence_.compare(size - 2, 2, " q") == 0) {
    int style = size == 3 ? sequence_[0] - '0' : 0;
    if (style >= 0 && style <= kLastCursorStyle) reply.cursorStyle = style;
  }
  replies_.push_back(reply);
  sequence_.clear();
}

// No key sends ESC [ ?: what begins so is one of the terminal's answers.
bool KeyDecoder::isReplySequence() const { return !sequence_.empty() && sequence_.front() == '?'; }

void KeyDecoder::finishCsi(std::uint8_t final) {
  if (final == 'c' && isReplySequence()) {
    takeDeviceClass();
    replies_.push_back(TerminalReply{TerminalReply::Kind::DeviceAttributes, -1});
    return;
  }
  if (final == 'y' && isReplySequence() && sequence_.back() == '$') {
    takeModeReport();
    return;
  }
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
  } else if (final == 'P' && p.empty() && csiPIsDelete_) {
    emitSequence(named(KeyName::Delete));
  } else if (final == 'J' && p.empty()) {
    emitSequence(named(KeyName::DeleteToEnd));  // st's Ctrl-End, its keypad in normal mode
  } else if (final == 'h' && p.size() == 1 && p[0] == 4) {
    emitSequence(named(KeyName::ToggleInsert));  // st's Ins, its keypad in normal mode
  } else if (final >= 'A' && final <= 'Z' && (p.empty() || p[0] == 1)) {
    emitSequence(letterKey(final, modifier));
  } else {
    emit(refused);
  }
}

// "?64;1;2;...": the class is the first number. The answer may be longer than what is kept of
// it, but its first number is always kept.
void KeyDecoder::takeDeviceClass() {
  int number = 0;
  std::size_t digits = 0;
  for (std::size_t i = 1; i < sequence_.size() && isDigit(static_cast<std::uint8_t>(sequence_[i])) && digits < 4; ++i) {
    number = number * 10 + (sequence_[i] - '0');
    ++digits;
  }
  deviceClass_ = digits > 0 ? std::optional<int>(number) : std::nullopt;
  csiPIsDelete_ = csiPIsDelete(deviceClass_, terminalName_);
}

// "?7;2$": the mode, then its state. One that cannot be read says nothing.
void KeyDecoder::takeModeReport() {
  auto parameters = parseParameters(sequence_.substr(1, sequence_.size() - 2));
  if (sequenceTooLong_ || !parameters || parameters->size() != 2) return;
  replies_.push_back(TerminalReply{TerminalReply::Kind::Mode, -1, (*parameters)[0], (*parameters)[1]});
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
      emit(named(KeyName::Esc));
      if (altPrefix_) emit(named(KeyName::Esc));
      break;
    case State::Csi:
    case State::Ss3:
    case State::LinuxFunction:
    case State::Utf8: emit(refused); break;
    case State::ReportStart: notAReport(); break;
    case State::Report: break;  // a report that broke off says nothing
    case State::ReportEnd: finishReport(); break;
    case State::Ground: break;
  }
  state_ = State::Ground;
  altPrefix_ = false;
  idle_ = std::chrono::milliseconds{0};
}

}  // namespace vexlomar
