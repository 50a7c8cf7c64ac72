#include "platform/windows/WindowsDisplay.h"

#include <string>

#include "platform/windows/WindowsSession.h"

namespace vexlomar {

void WindowsDisplay::show(const ScreenModel& screen) {
  if (session_.takeRedrawRequest()) renderer_.requestFullRedraw();
  int rows = kScreenRows;
  int columns = kScreenColumns;
  session_.screenSize(rows, columns);
  std::string bytes = renderer_.render(screen, rows, columns);
  if (!bytes.empty()) session_.writeScreen(bytes);
}

void WindowsDisplay::bell() { session_.writeScreen("\a"); }

}  // namespace vexlomar
