#pragma once

#include "console/Screen.h"

namespace vexlomar {

// The part of the 80x25 screen that a window shows, in its top-left corner. A window at
// least as large shows all of it. A smaller one shows the view: it starts at the top left,
// and when the cursor's cell leaves it the view moves just far enough to show that cell again
// (sideways by half the view's width at once, so that typing along a row does not move it at
// every key); a cleared screen brings it back to the top left. Terminals and consoles alike
// draw through one.
class ScreenView {
 public:
  // Fits the view to a window of the given size and moves it after the cursor; true when it
  // moved, so that everything in it must be drawn again.
  bool follow(const ScreenModel& screen, int windowRows, int windowColumns);

  // Screen rows and columns above and left of the view.
  int top() const { return top_; }
  int left() const { return left_; }
  // How much of the screen the view shows.
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Where the cursor shows within the view, from 1: a pending wrap on the row's last
  // character.
  int cursorRow(const ScreenModel& screen) const;
  int cursorColumn(const ScreenModel& screen) const;

 private:
  int top_ = 0;
  int left_ = 0;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  long clears_ = -1;  // the screen's clear count when last followed
};

}  // namespace vexlomar
