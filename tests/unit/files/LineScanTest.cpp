// The fast count of plain lines, on each way the processor can build its masks, against a
// plain byte-at-a-time reading of the line rules: whatever it counts must be whole lines
// exactly as the reader would take them, and where it stops must be a line's start.
#include "files/LineScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/HostScanPaths.h"
#include "support/ReferenceLines.h"

namespace vexlomar {
namespace {

using namespace std::string_literals;

std::string pathName(ScanPath path) {
  switch (path) {
    case ScanPath::None: return "none";
    case ScanPath::Portable: return "portable";
    case ScanPath::Sse2: return "SSE2";
    case ScanPath::Avx2: return "AVX2";
    case ScanPath::Avx512: return "AVX-512";
    case ScanPath::Neon: return "NEON";
  }
  return "?";
}

// Starting at each line of the data, counting up to a few different numbers of lines.
void expectCountsMatchTheReader(const std::string& data, const std::string& what) {
  const std::vector<ReferenceLine> lines = readReferenceLines(data).lines;
  for (ScanPath path : hostScanPaths()) {
    for (std::size_t first = 0; first < lines.size(); first += 1 + first / 8) {
      for (std::uint64_t count : {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{64}, ~std::uint64_t{0} / 2}) {
        ASSERT_EQ(countMismatch(path, data, lines, first, count), "")
            << what << " on the " << pathName(path) << " path from line " << first << " counting " << count;
      }
    }
  }
}

std::string plainLines(std::size_t bytes) {
  std::string text;
  for (int n = 0; text.size() < bytes; ++n) text += "line " + std::to_string(n) + "\r\n";
  return text;
}

// Each stretch that the rules treat specially, at every offset inside a 64-byte chunk,
// between plain lines.
TEST(LineScan, SpecialBytesAtEveryOffsetInAChunk) {
  const std::string cases[] = {
      "A\nB\r\n",            // a stray LF inside a line
      "A\n\rB\r\n",          // LF CR: the CR is text
      "A\n\0\0\rB\r\n"s,     // LF NUL CR: still text
      "A\r\0\nB\r\n"s,       // an LF after a NUL is not the line end's
      "A\r\n\0\rB\r\n"s,     // a NUL starting a line
      "\0\0\0\r\0\r\n"s,     // lines of NULs alone
      "A\rB\r\r\r\n",        // lone CRs, empty lines
      "\n\rA\r\n",           // a line that starts with LF
      "A\r\n\x1A\r\nB\r\n",  // the end of the data
      "A\x1A\r\n",
  };
  for (const std::string& special : cases) {
    for (std::size_t offset = 0; offset < 64 + 3; ++offset) {
      std::string data = std::string(offset, 'x') + "\r\n" + plainLines(150) + special + plainLines(300);
      expectCountsMatchTheReader(data, ::testing::PrintToString(special) + " at offset " + std::to_string(offset));
    }
  }
}

TEST(LineScan, LongLinesAreLeftToTheReader) {
  for (std::size_t length :
       {kMaxLineLength / 2 - 70, kMaxLineLength / 2 + 70, kMaxLineLength, kMaxLineLength + 1, kMaxLineLength + 100}) {
    std::string data = plainLines(500) + std::string(length, 'y') + "\r\n" + std::string(length / 2, '\0') +
                       std::string(length - length / 3, 'z') + "\r\n" + plainLines(500);
    expectCountsMatchTheReader(data, "a line of " + std::to_string(length));
  }
}

// Lines of random length, mostly plain, with CR, LF, CR LF, NUL and the end-of-file mark
// mixed in at random densities.
TEST(LineScan, RandomListsMatchTheReader) {
  std::mt19937 random(2024);
  // The mark sits at index 3, so that starting at 4 leaves it out and the rest stays alike.
  const char odd[] = {'\r', '\n', '\0', '\x1A', '\r', '\n', '\0'};
  for (int round = 0; round < 400; ++round) {
    int density = std::uniform_int_distribution<>(2, 400)(random);
    bool withMark = round % 4 == 0;
    std::string data;
    while (data.size() < 3000) {
      int length = std::uniform_int_distribution<>(0, 70)(random);
      for (int j = 0; j < length; ++j) {
        if (std::uniform_int_distribution<>(0, density)(random) == 0) {
          data += odd[std::uniform_int_distribution<>(withMark ? 0 : 4, 6)(random)];
        } else {
          data += char('a' + j % 26);
        }
      }
      int end = std::uniform_int_distribution<>(0, 9)(random);
      data += end == 0 ? "\r" : end == 1 ? "\n\r" : end == 2 ? "\r\0\n"s : "\r\n";
    }
    expectCountsMatchTheReader(data, "round " + std::to_string(round));
  }
}

// What a processor has decides the paths; a vector unit the system does not save is absent
// from the answer already, so only the instructions each path needs are weighed here.
TEST(LineScan, TheProcessorsFeaturesChooseThePaths) {
  using P = ScanPath;
  struct Case {
    const char* what;
    ProcessorFeatures features;
    std::vector<ScanPath> paths;  // the last is the best
  };
  const Case cases[] = {
      {"no vector unit (s390x, an ARM without NEON)", {}, {P::Portable}},
      {"SSE2 alone", {.sse2 = true}, {P::Portable, P::Sse2}},
      {"AVX2", {.sse2 = true, .popcnt = true, .avx2 = true}, {P::Portable, P::Sse2, P::Avx2}},
      {"AVX2 without POPCNT", {.sse2 = true, .avx2 = true}, {P::Portable, P::Sse2}},
      {"AVX-512 with byte compares",
       {.sse2 = true, .popcnt = true, .avx2 = true, .avx512f = true, .avx512bw = true},
       {P::Portable, P::Sse2, P::Avx2, P::Avx512}},
      {"AVX-512 without byte compares",
       {.sse2 = true, .popcnt = true, .avx2 = true, .avx512f = true},
       {P::Portable, P::Sse2, P::Avx2}},
      {"NEON", {.neon = true}, {P::Portable, P::Neon}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got, expected;
    for (ScanPath path : scanPathsFor(c.features)) got.push_back(pathName(path));
    for (ScanPath path : c.paths) expected.push_back(pathName(path));
    EXPECT_EQ(got, expected) << c.what;
    EXPECT_EQ(pathName(bestScanPath(c.features)), expected.back()) << c.what;
  }
}

TEST(LineScan, FindsTheBytesThatStopALine) {
  for (std::size_t offset = 0; offset < 40; ++offset) {
    for (char c : {'\r', '\0', '\x1A'}) {
      std::string data = std::string(offset, 'a') + "\n" + std::string(1, c) + std::string(40, 'b');
      EXPECT_EQ(findLineSpecial(data.data(), 0, data.size()), offset + 1);
      EXPECT_EQ(findLineSpecial(data.data(), 0, offset + 1), offset + 1) << "none before the end";
    }
    std::string nuls = std::string(offset, '\0') + "q" + std::string(40, '\0');
    EXPECT_EQ(skipNuls(nuls.data(), 0, nuls.size()), offset);
    EXPECT_EQ(skipNuls(nuls.data(), offset + 1, nuls.size()), nuls.size());
  }
}

}  // namespace
}  // namespace vexlomar
