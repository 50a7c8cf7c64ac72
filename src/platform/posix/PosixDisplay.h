#pragma once

#include <string_view>

#include "console/Screen.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

class PosixSession;

// Shows the screen model on a terminal through a file descriptor it does not own.
class PosixDisplay final : public Display {
 public:
  // session, if given, is asked at each update whether the terminal must be drawn anew
  // (after a stop and continue, a change of window size, or its question), and is told when
  // the run shows a cursor of its own and when auto-wrap goes off.
  PosixDisplay(int fd, PosixSession* session);

  void show(const ScreenModel& screen) override;
  void bell() override;

 private:
  void writeAll(std::string_view bytes);
  void readSize();

  int fd_;
  PosixSession* session_;
  TerminalRenderer renderer_;
  int rows_ = 0;  // the terminal's size as last asked; 0 before the first update
  int columns_ = 0;
  bool firstScreen_ = true;
};

}  // namespace vexlomar
