/*
 * Checks that a run error takes its text from its number unless it is given its own, and that its
 * address depends on where it was raised.
 */
#include "base/RunError.h"

#include <gtest/gtest.h>

namespace vexlomar {
namespace {

TEST(RunError, MessagesComeFromTheTable) {
  EXPECT_EQ(RunError(kInputPastEndOfFile).message(), "Input past end of file");
  EXPECT_EQ(RunError(kPathFileAccessError).message(), "Path/File access error");
  EXPECT_EQ(RunError(7).message(), "Unprintable error");
  EXPECT_EQ(RunError(1000, "Own words").message(), "Own words");
}

// Errors raised through this one function share a single place of construction, so their addresses
// match; the test builds another elsewhere.
RunError raisedHere() { return RunError(kOverflow); }

TEST(RunError, AddressIsStableForOneOperationAndDiffersBetweenOperations) {
  std::string first = raisedHere().address();
  EXPECT_EQ(first, raisedHere().address());
  EXPECT_NE(first, RunError(kOverflow).address());
  ASSERT_EQ(first.size(), 9u);
  EXPECT_EQ(first[4], ':');
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_TRUE(std::isxdigit(first[i]) && !std::islower(first[i])) << first;
}

}  // namespace
}  // namespace vexlomar
