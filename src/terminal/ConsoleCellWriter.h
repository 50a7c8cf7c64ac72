#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/Screen.h"
#include "terminal/ScreenView.h"

namespace vexlomar {

// A cell of a text console's screen buffer: a UTF-16 character and the PC attribute (the
// foreground in the low four bits, the background in the next four), which consoles keep as
// their own.
struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attribute = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

// The console's visible window within its screen buffer, in buffer cells counted from 0.
struct ConsoleWindow {
  int top = 0;
  int left = 0;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  bool operator==(const ConsoleWindow&) const = default;
};

// A rectangle of cells written in one call, row by row, in buffer coordinates.
struct CellBlock {
  int top = 0;
  int left = 0;
  int rows = 0;
  int columns = 0;
  std::vector<ConsoleCell> cells;
  bool operator==(const CellBlock&) const = default;
};

struct BufferPosition {
  int row = 0;
  int column = 0;
  bool operator==(const BufferPosition&) const = default;
};

// The console cursor's look: its height in percent of the cell, and whether it shows.
struct CursorLook {
  int size = 25;
  bool visible = false;
  bool operator==(const CursorLook&) const = default;
};

// What one update asks of the console, in this order: the blocks, the cursor's place, its
// look. What did not change since the last update is left out.
struct ConsoleFrame {
  std::vector<CellBlock> blocks;
  std::optional<BufferPosition> cursorAt;
  std::optional<CursorLook> cursorLook;
};

// Turns the screen model into writes of a console's screen buffer. The screen occupies the
// top-left corner of the console's visible window; the rest of the window is blank in the
// console's own attribute. A smaller window shows the part around the cursor (ScreenView).
// It remembers what it wrote, so each update writes only the cells that changed: per row,
// the span from the first to the last changed cell. The first update, the first after
// requestFullRedraw(), and the first with the window moved, resized, or the view moved in it,
// write the whole window in one block. The console cursor follows the model's even while
// hidden, so that what the shell writes after the run starts where the run's text ended; it
// is hidden from the first update on, except while the model shows one: a thin underline,
// or a half-height block for insert mode.
class ConsoleCellWriter {
 public:
  static constexpr int kUnderlineSize = 25;
  static constexpr int kBlockSize = 50;

  // blankAttribute: the console's attribute as found, for the window outside the screen.
  explicit ConsoleCellWriter(std::uint16_t blankAttribute = 0x07) : blank_{u' ', blankAttribute} {}

  ConsoleFrame update(const ScreenModel& screen, const ConsoleWindow& window);
  // The console no longer shows what was written (something else wrote to it).
  void requestFullRedraw() { fullRedraw_ = true; }

  // The console cell that shows a screen cell: its code page 437 glyph, its colour on black.
  static ConsoleCell cellOf(const Cell& cell);

 private:
  CellBlock wholeWindow(const ScreenModel& screen, const ConsoleWindow& window);

  ConsoleCell blank_;
  std::array<ConsoleCell, kScreenRows * kScreenColumns> written_{};
  bool fullRedraw_ = true;
  ConsoleWindow window_;
  ScreenView view_;
  std::optional<BufferPosition> cursorAt_;
  std::optional<CursorLook> cursorLook_;
};

}  // namespace vexlomar
