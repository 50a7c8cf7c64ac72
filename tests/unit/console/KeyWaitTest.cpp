#include "console/KeyWait.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlomar {
namespace {

// A session as the hosts have it: the mode switches are recorded, with whether the wait
// counted as in progress at the moment of each.
struct RecordingSession {
  KeyWaitState state;
  std::string switches;
  void beginKeyWait() {
    state.begin([this] { switches += state.inProgress() ? "in+" : "in-"; });
  }
  void endKeyWait() {
    state.end([this] { switches += state.inProgress() ? "out+" : "out-"; });
  }
};

// Waits nest: only the outermost switches the keyboard, and an interrupt between the switches
// is always a key; an unmatched end does nothing.
TEST(KeyWait, NestedWaitsSwitchTheModeOnceAndTheFlagsAreTakenOnce) {
  RecordingSession session;
  session.endKeyWait();
  EXPECT_EQ(session.switches, "");
  {
    KeyWait outer(session);
    EXPECT_TRUE(session.state.inProgress());
    {
      KeyWait inner(session);
      KeyWait innermost(session);
    }
    EXPECT_TRUE(session.state.inProgress());
    EXPECT_EQ(session.switches, "in+");
  }
  EXPECT_FALSE(session.state.inProgress());
  EXPECT_EQ(session.switches, "in+out+");

  EXPECT_FALSE(session.state.takeInterrupt());
  session.state.raiseInterrupt();
  EXPECT_TRUE(session.state.takeInterrupt());
  EXPECT_FALSE(session.state.takeInterrupt());
  session.state.requestRedraw();
  EXPECT_TRUE(session.state.takeRedrawRequest());
  EXPECT_FALSE(session.state.takeRedrawRequest());

  session.beginKeyWait();
  session.state.raiseInterrupt();
  session.state.reset();
  EXPECT_FALSE(session.state.inProgress());
  EXPECT_FALSE(session.state.takeInterrupt());
}

}  // namespace
}  // namespace vexlomar
