#include "console/PromptedInput.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/RunError.h"
#include "console/LineEditor.h"
#include "console/PcScreen.h"

namespace vexlomar {

namespace {

constexpr std::string_view kRedoMessage = "Redo from start";
constexpr std::string_view kBreakMark = "*Break*";

// Draws the line being edited onto the screen model, where it began, and puts the model's cursor
// at the edit cursor. The line wraps and scrolls like any text: the first time the echo runs past
// the bottom of the window the window scrolls, and from then on the line is known to start that
// many rows higher, so drawing it again never scrolls again.
class Echo {
 public:
  explicit Echo(ScreenModel& screen) : screen_(screen), scrolls_(screen.scrollCount()) {
    rowStarts_.push_back({screen.row(), screen.column()});
  }

  void draw(const std::string& line) {
    followScrolls();
    // Cells that held characters the line has since lost are drawn as blanks.
    std::size_t total = std::max(line.size(), drawn_);
    std::size_t position = 0;
    for (std::size_t segment = 0; position < total; ++segment) {
      std::size_t count = std::min(capacity(segment), total - position);
      if (segment < rowStarts_.size()) {
        Place start = rowStarts_[segment];
        if (start.row >= 1) {
          screen_.moveTo(start.row, start.column);
          for (std::size_t i = 0; i < count; ++i) screen_.putChar(characterAt(line, position + i));
        }
      } else if (count > 0) {
        // A new row: continue from the pending wrap at the end of the previous one, so that the
        // wrap scrolls the window exactly as written text would.
        screen_.moveTo(rowStarts_.back().row, kWrapPending);
        screen_.putChar(characterAt(line, position));
        followScrolls();
        rowStarts_.push_back({screen_.row(), 1});
        for (std::size_t i = 1; i < count; ++i) screen_.putChar(characterAt(line, position + i));
      }
      position += count;
    }
    drawn_ = line.size();
  }

  // The cursor at a position of the line (0 to its length). At the end of a line that fills its
  // last row the cursor is the pending wrap of that row, as after any written text.
  void placeCursor(std::size_t position, std::size_t lineLength) {
    followScrolls();
    std::size_t first = capacity(0);
    Place place{rowStarts_[0].row, rowStarts_[0].column + static_cast<int>(position)};
    if (position >= first) {
      std::size_t offset = position - first;
      std::size_t segment = 1 + offset / kScreenColumns;
      int column = 1 + static_cast<int>(offset % kScreenColumns);
      if (column == 1 && (position == lineLength || segment >= rowStarts_.size())) {
        place = {rowStarts_[segment - 1].row, kWrapPending};
      } else {
        place = {rowStarts_[segment].row, column};
      }
    }
    screen_.moveTo(std::max(place.row, 1), place.column);
  }

 private:
  struct Place {
    int row;
    int column;
  };

  static std::uint8_t characterAt(const std::string& line, std::size_t position) {
    return position < line.size() ? static_cast<std::uint8_t>(line[position]) : ' ';
  }

  std::size_t capacity(std::size_t segment) const {
    return segment == 0 ? static_cast<std::size_t>(kWrapPending - rowStarts_[0].column) : kScreenColumns;
  }

  // Rows of the window move up when it scrolls; row 25 lies outside it and stays.
  void followScrolls() {
    long delta = screen_.scrollCount() - scrolls_;
    scrolls_ = screen_.scrollCount();
    if (delta == 0) return;
    for (Place& start : rowStarts_)
      if (start.row <= kWindowRows) start.row -= static_cast<int>(std::min<long>(delta, kScreenRows));
  }

  ScreenModel& screen_;
  long scrolls_;
  std::vector<Place> rowStarts_;  // where each screen row of the line begins
  std::size_t drawn_ = 0;         // characters on the screen from the last draw
};

// The cursor is shown only while a key is awaited; whatever way the editor is left, it is hidden.
class VisibleCursor {
 public:
  explicit VisibleCursor(ScreenModel& screen) : screen_(screen) {}
  ~VisibleCursor() { screen_.setCursorShape(CursorShape::Hidden); }
  VisibleCursor(const VisibleCursor&) = delete;
  VisibleCursor& operator=(const VisibleCursor&) = delete;

  void show(bool insertMode) { screen_.setCursorShape(insertMode ? CursorShape::Block : CursorShape::Underline); }
  void hide() { screen_.setCursorShape(CursorShape::Hidden); }

 private:
  ScreenModel& screen_;
};

bool onlyBlanks(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// The typed line as an answer: nothing when something but blanks follows the answer.
std::optional<std::string> convertAnswer(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string();
  if (line[start] == '"') {
    std::size_t close = line.find('"', start + 1);
    if (close == std::string_view::npos) return std::string(line.substr(start + 1));
    if (!onlyBlanks(line.substr(close + 1))) return std::nullopt;
    return std::string(line.substr(start + 1, close - start - 1));
  }
  std::size_t comma = line.find(',', start);
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view answer = line.substr(start);
  return std::string(answer.substr(0, answer.find_last_not_of(' ') + 1));
}

// The keyboard is told that a line is being typed for as long as a prompt waits for its
// answer, however the wait ends.
class LineInput {
 public:
  explicit LineInput(Keyboard& keyboard) : keyboard_(keyboard) { keyboard_.beginLine(); }
  ~LineInput() { keyboard_.endLine(); }
  LineInput(const LineInput&) = delete;
  LineInput& operator=(const LineInput&) = delete;

 private:
  Keyboard& keyboard_;
};

// One line from the editor, accepted with Enter and ended with its line end.
std::string editLine(Console& console, Keyboard& keyboard) {
  ScreenModel& screen = console.screen();
  LineEditor editor;
  Echo echo(screen);
  VisibleCursor cursor(screen);
  for (;;) {
    echo.draw(editor.line());
    echo.placeCursor(editor.cursor(), editor.line().size());
    cursor.show(editor.insertMode());
    console.refresh();

    switch (editor.apply(keyboard.waitKey())) {
      case LineEditor::Outcome::Edited: break;
      case LineEditor::Outcome::Bell: console.bell(); break;
      case LineEditor::Outcome::ToggleLabels: screen.setLabelLine(!screen.labelLineOn()); break;
      case LineEditor::Outcome::Accepted:
        // The line end goes below the row the cursor is on, wherever in the line that is.
        echo.placeCursor(editor.cursor(), editor.line().size());
        cursor.hide();
        console.acceptLine(editor.line());
        console.refresh();
        return editor.line();
      case LineEditor::Outcome::Break:
        keyboard.flush();
        echo.placeCursor(editor.line().size(), editor.line().size());
        cursor.hide();
        console.writeDialog(kBreakMark);
        console.refresh();
        throw BreakRequest{};
      case LineEditor::Outcome::EndOfInput:
        cursor.hide();
        console.refresh();
        throw RunError(kInputPastEndOfFile);
    }
  }
}

}  // namespace

std::string promptLine(Console& console, Keyboard& keyboard, std::string_view prompt) {
  LineInput typing(keyboard);
  for (;;) {
    console.writeDialog(prompt);
    std::string line = editLine(console, keyboard);
    if (std::optional<std::string> answer = convertAnswer(line)) return *answer;
    console.writeDialog("\r");
    console.writeDialog(kRedoMessage);
    console.writeDialog("\r");
  }
}

}  // namespace vexlomar
