#pragma once

#include "console/Screen.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {

class ConsoleSession;

// Shows the screen model on the console through its virtual-terminal sequences, in UTF-8.
class ConsoleDisplay final : public Display {
 public:
  explicit ConsoleDisplay(ConsoleSession& session) : session_(session) {}

  void show(const ScreenModel& screen) override;
  void bell() override;

 private:
  ConsoleSession& session_;
  TerminalRenderer renderer_;
};

}  // namespace vexlomar
