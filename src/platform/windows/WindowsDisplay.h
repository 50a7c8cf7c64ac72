#pragma once

#include "console/Screen.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

class WindowsSession;

// Shows the screen model on the console through its virtual-terminal sequences, in UTF-8.
class WindowsDisplay final : public Display {
 public:
  explicit WindowsDisplay(WindowsSession& session) : session_(session) {}

  void show(const ScreenModel& screen) override;
  void bell() override;

 private:
  WindowsSession& session_;
  TerminalRenderer renderer_;
};

}  // namespace vexlomar
