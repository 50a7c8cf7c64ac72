/*
 * Each screen goes through the cell writer with the current window, and the session draws the
 * result.
 */
#include "platform/windows/WindowsDisplay.h"

#include "platform/windows/WindowsSession.h"

namespace vexlomar {

WindowsDisplay::WindowsDisplay(WindowsSession& session) : session_(session), writer_(session.blankAttribute()) {}

void WindowsDisplay::show(const ScreenModel& screen) {
  // Must precede the update, so a requested full redraw covers this very screen.
  if (session_.takeRedrawRequest()) writer_.requestFullRedraw();
  ConsoleWindow window;
  session_.window(window);
  session_.draw(writer_.update(screen, window));
}

void WindowsDisplay::bell() { session_.bell(); }

}  // namespace vexlomar
