// Skipping many lines at once must be indistinguishable from reading them one by one.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "base/RunError.h"
#include "files/FileChannels.h"
#include "support/HostScanPaths.h"
#include "support/MemoryFileSystem.h"

namespace vexlomar {
namespace {

struct Outcome {
  std::optional<int> error;  // the error number, if the skip or the read raised one
  std::string line;          // the line read after the skip
  bool operator==(const Outcome&) const = default;
};

Outcome skipThenRead(const std::string& bytes, std::uint64_t skip, std::size_t block, bool oneByOne,
                     ScanPath path = ScanPath::Portable) {
  MemoryFileSystem host;
  host.writeFile("/list.dat", bytes);
  FileChannels files(host, block, path);
  files.openForInput("C:\\LIST.DAT", 2);
  Outcome outcome;
  try {
    if (oneByOne) {
      for (std::uint64_t i = 0; i < skip; ++i) files.readLine(2);
    } else {
      files.skipLines(2, skip);
    }
    outcome.line = files.readLine(2);
  } catch (const RunError& error) {
    outcome.error = error.number();
  }
  return outcome;
}

// Mostly plain lines of random length, with now and then the bytes the line rules treat
// specially, so that both the fast count and its hand-overs are exercised.
std::string randomList(std::mt19937& random) {
  const std::string special = std::string("\r\n\0\x1A", 4);
  std::string bytes;
  int lines = std::uniform_int_distribution<>(0, 300)(random);
  for (int i = 0; i < lines; ++i) {
    // Now and then a line near the longest the reader takes, or over it.
    bool longOne = std::uniform_int_distribution<>(0, 400)(random) == 0;
    int length = longOne ? std::uniform_int_distribution<>(16000, 33000)(random)
                         : std::uniform_int_distribution<>(0, 40)(random);
    for (int j = 0; j < length; ++j) {
      bool odd = std::uniform_int_distribution<>(0, 60)(random) == 0;
      bytes += odd ? special[std::uniform_int_distribution<>(0, 3)(random)] : char('a' + j % 26);
    }
    int end = std::uniform_int_distribution<>(0, 9)(random);
    bytes += end == 0 ? "\r" : end == 1 ? "\n\r" : "\r\n";
  }
  return bytes;
}

TEST(SkipLines, MatchesReadingTheLinesOneByOne) {
  std::mt19937 random(12345);
  std::vector<ScanPath> ways = hostScanPaths();
  ways.push_back(ScanPath::None);
  for (std::size_t round = 0; round < 3000; ++round) {
    std::string bytes = randomList(random);
    std::uint64_t skip = std::uniform_int_distribution<std::uint64_t>(0, 320)(random);
    std::size_t block = std::vector<std::size_t>{17, 64, 100, 4096, 65536}[round % 5];
    // Each way of counting the processor has in turn, with every block length.
    ScanPath path = ways[(round / 5) % ways.size()];
    ASSERT_EQ(skipThenRead(bytes, skip, block, false, path), skipThenRead(bytes, skip, block, true))
        << "round " << round << " skip " << skip << " block " << block << " path " << static_cast<int>(path);
  }
}

TEST(SkipLines, OverLongLineIsStillAnError) {
  std::string bytes = "a\r\n" + std::string(40000, 'x') + "\r\nb\r\n";
  EXPECT_EQ(skipThenRead(bytes, 2, 65536, false).error, kIllegalFunctionCall);
  std::string fits = "a\r\n" + std::string(32766, 'x') + "\r\nb\r\n";
  EXPECT_EQ(skipThenRead(fits, 2, 65536, false).line, "b");
}

}  // namespace
}  // namespace vexlomar
