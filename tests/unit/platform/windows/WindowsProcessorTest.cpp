// What the host says of the processor, held against what the system below wine says of it,
// where the tests can see that (wine maps the root of that system to Z:): a feature read from
// the wrong bit would send the line count down a path that faults, or never take one.
#include "platform/windows/WindowsProcessor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/ProcessorFlags.h"

namespace vexlomar {
namespace {

TEST(WindowsProcessor, ClaimsNothingTheProcessorLacks) {
  const std::set<std::string> flags = kernelProcessorFlags("Z:\\proc\\cpuinfo");
  if (flags.empty()) GTEST_SKIP() << "no view of the processor but the host's own";
  const ProcessorFeatures features = processorFeatures();
  EXPECT_EQ(features.sse2, flags.count("sse2") == 1);
  EXPECT_EQ(features.popcnt, flags.count("popcnt") == 1);
  // The wider units count only where the system saves their registers as well.
  EXPECT_LE(features.avx2, flags.count("avx2") == 1);
  EXPECT_LE(features.avx512f, flags.count("avx512f") == 1);
  EXPECT_LE(features.avx512bw, flags.count("avx512bw") == 1);
  EXPECT_FALSE(features.neon);
}

}  // namespace
}  // namespace vexlomar
