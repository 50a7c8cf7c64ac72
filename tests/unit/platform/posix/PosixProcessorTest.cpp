// What the host says of the processor is what the kernel says of it: a feature read from the
// wrong place, or one the system does not save, would send the line count down a path that
// faults or never be taken.
#include "platform/posix/PosixProcessor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/ProcessorFlags.h"

namespace vexlomar {
namespace {

TEST(PosixProcessor, AgreesWithTheKernelsFlags) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__linux__)
  const std::set<std::string> flags = kernelProcessorFlags("/proc/cpuinfo");
  ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
  const ProcessorFeatures features = processorFeatures();
  EXPECT_EQ(features.sse2, flags.count("sse2") == 1);
  EXPECT_EQ(features.popcnt, flags.count("popcnt") == 1);
  EXPECT_EQ(features.avx2, flags.count("avx2") == 1);
  EXPECT_EQ(features.avx512f, flags.count("avx512f") == 1);
  EXPECT_EQ(features.avx512bw, flags.count("avx512bw") == 1);
  EXPECT_FALSE(features.neon);
#else
  GTEST_SKIP() << "the kernel's flags are compared on x86 Linux; elsewhere the line count's tests take what this says";
#endif
}

}  // namespace
}  // namespace vexlomar
