#include "platform/windows/WindowsSession.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vexlomar {
namespace {

// The control handler's state belongs to one session: a second one while the first lives is
// refused before it changes anything, and once the first has ended a new one may start.
TEST(WindowsSession, ASecondSessionIsRefusedWhileTheFirstLives) {
  {
    WindowsSession first;
    void* wake = first.wakeEvent();
    EXPECT_THROW({ WindowsSession second; }, std::logic_error);
    EXPECT_EQ(first.wakeEvent(), wake);
    first.requestRedraw();
    EXPECT_TRUE(first.takeRedrawRequest());
  }
  WindowsSession again;
  EXPECT_FALSE(again.takeRedrawRequest());
  EXPECT_FALSE(again.takeInterrupt());
}

}  // namespace
}  // namespace vexlomar
