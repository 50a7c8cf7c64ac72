#include "console/LineEditor.h"

#include <algorithm>

#include "base/Text.h"
#include "console/PcScreen.h"

namespace vexlomar {

namespace {

bool isWordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Keys that move the cursor or erase end insert mode; typing, Backspace, Del and Tab keep it.
bool endsInsertMode(KeyName name) {
  switch (name) {
    case KeyName::Left:
    case KeyName::Right:
    case KeyName::WordLeft:
    case KeyName::WordRight:
    case KeyName::Home:
    case KeyName::End:
    case KeyName::DeleteToEnd:
    case KeyName::DeleteLine:
    case KeyName::Esc:
    case KeyName::Enter:
    case KeyName::CtrlJ: return true;
    default: return false;
  }
}

}  // namespace

LineEditor::Outcome LineEditor::apply(Key key) {
  if (endsInsertMode(key.name)) insert_ = false;

  switch (key.name) {
    case KeyName::Character:
      // Every answer becomes a line of the configuration, whose reader stops at this byte:
      // one answer holding it would leave every later run unable to read its settings.
      if (static_cast<char>(key.character) == kEndOfDataMark) return Outcome::Bell;
      return type(1, key.character) ? Outcome::Edited : Outcome::Bell;

    case KeyName::Backspace:
      if (cursor_ > 0) {
        line_.erase(--cursor_, 1);
      } else if (!line_.empty()) {
        line_.erase(0, 1);
      }
      return Outcome::Edited;

    case KeyName::Delete:
      if (cursor_ < line_.size()) line_.erase(cursor_, 1);
      return Outcome::Edited;

    case KeyName::Left:
      if (cursor_ > 0) --cursor_;
      return Outcome::Edited;

    case KeyName::Right:
      if (cursor_ < line_.size()) {
        ++cursor_;
        return Outcome::Edited;
      }
      return type(1, ' ') ? Outcome::Edited : Outcome::Bell;

    case KeyName::WordLeft:
      while (cursor_ > 0 && !isWordCharacter(line_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && isWordCharacter(line_[cursor_ - 1])) --cursor_;
      return Outcome::Edited;

    case KeyName::WordRight:
      while (cursor_ < line_.size() && isWordCharacter(line_[cursor_])) ++cursor_;
      while (cursor_ < line_.size() && !isWordCharacter(line_[cursor_])) ++cursor_;
      return Outcome::Edited;

    case KeyName::Home: cursor_ = 0; return Outcome::Edited;

    case KeyName::End: cursor_ = line_.size(); return Outcome::Edited;

    case KeyName::DeleteToEnd: line_.resize(cursor_); return Outcome::Edited;

    case KeyName::DeleteLine:
    case KeyName::Esc:  // Esc empties the line, as Ctrl-U does
      line_.clear();
      cursor_ = 0;
      return Outcome::Edited;

    case KeyName::ToggleInsert: insert_ = !insert_; return Outcome::Edited;

    case KeyName::Tab: return type(kTabWidth - cursor_ % kTabWidth, ' ') ? Outcome::Edited : Outcome::Bell;

    case KeyName::Enter: return Outcome::Accepted;

    case KeyName::CtrlJ:
    case KeyName::FunctionKey: return Outcome::Edited;

    case KeyName::ToggleLabels: return Outcome::ToggleLabels;

    case KeyName::Break: return Outcome::Break;

    case KeyName::EndOfInput: return Outcome::EndOfInput;

    case KeyName::Refused: return Outcome::Bell;
  }
  return Outcome::Bell;
}

bool LineEditor::type(std::size_t count, std::uint8_t character) {
  // In overwrite mode only the characters that land past the end make the line longer.
  std::size_t growth = insert_ ? count : (cursor_ + count > line_.size() ? cursor_ + count - line_.size() : 0);
  // A full line can still be overwritten, since growth is 0 there. With 10 characters and the
  // cursor at 8, writing 8 in overwrite mode gives a growth of 6.
  if (line_.size() + growth > kMaxLength) return false;
  auto c = static_cast<char>(character);
  if (insert_) {
    line_.insert(cursor_, count, c);
  } else {
    line_.replace(cursor_, std::min(count, line_.size() - cursor_), count, c);
  }
  cursor_ += count;
  return true;
}

}  // namespace vexlomar
