#pragma once

#include <string_view>

#include "console/Console.h"

namespace vexlomar {

// Standard output is the screen: what is written goes onto the screen model, character by
// character with the console's control codes, and is shown at the end of each screen.
class ScreenConsole final : public Console {
 public:
  explicit ScreenConsole(Display& display) : Console(display) {}

  void writeChars(std::string_view text) override;
  bool outputIsScreen() const override { return true; }
  void writeDialog(std::string_view text) override { writeChars(text); }
  void acceptLine(std::string_view line) override;
  void flushOutput() override;

 private:
  int outputColumn() const override { return screen_.column(); }
};

}  // namespace vexlomar
