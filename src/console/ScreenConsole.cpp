#include "console/ScreenConsole.h"

namespace vexlomar {

void ScreenConsole::writeChars(std::string_view text) { putOnScreen(text); }

// The line is on the screen already, where it was typed.
void ScreenConsole::acceptLine(std::string_view) { lineEnd(); }

void ScreenConsole::flushOutput() {
  if (!shown()) refresh();
}

}  // namespace vexlomar
