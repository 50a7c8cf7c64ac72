/*
 * Draws the screen model through the renderer and session; a pending redraw request is taken
 * before rendering so it affects this frame, and the default size stands if the session reports
 * none.
 */
#include "platform/windows/ConsoleDisplay.h"

#include <string>

#include "platform/windows/ConsoleSession.h"

namespace vexlomar {

void ConsoleDisplay::show(const ScreenModel& screen) {
  if (session_.takeRedrawRequest()) renderer_.requestFullRedraw();
  int rows = kScreenRows;
  int columns = kScreenColumns;
  session_.screenSize(rows, columns);
  std::string bytes = renderer_.render(screen, rows, columns);
  if (!bytes.empty()) session_.writeScreen(bytes);
}

void ConsoleDisplay::bell() { session_.writeScreen("\a"); }

}  // namespace vexlomar
