#pragma once

#include "console/Screen.h"
#include "terminal/ConsoleCellWriter.h"

namespace vexlomar {

class WindowsSession;

// Shows the screen model in the console's screen buffer: cells and the cursor, as every
// console takes them.
class WindowsDisplay final : public Display {
 public:
  explicit WindowsDisplay(WindowsSession& session);

  void show(const ScreenModel& screen) override;
  void bell() override;

 private:
  WindowsSession& session_;
  ConsoleCellWriter writer_;
};

}  // namespace vexlomar
