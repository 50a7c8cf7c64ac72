// Tagline rotation over whole runs: which line each run writes and what the counter holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/RunFixture.h"

namespace vexlomar {
namespace {

// The tagline on the bulletin's fourth line, without the colour code in front.
std::string writtenTagline(const RunFixture& board) {
  // The whole file is fetched anew on each call, so the result reflects the latest run and nothing
  // is kept between calls.
  std::string bulletin = board.get("bullet1.asc");
  std::size_t start = 0;
  // Each pass jumps past one CRLF, so after three passes start is the first byte of line four.
  // This relies on the bulletin having at least four lines that end in CRLF.
  for (int line = 1; line < 4; ++line) start = bulletin.find("\r\n", start) + 2;
  std::size_t end = bulletin.find("\r\n", start);
  // The colour code takes three bytes. With start 40 and end 44 the result begins at 43 and is one
  // byte long, as for the tagline "A".
  return bulletin.substr(start + 3, end - start - 3);
}

// The name becomes part of the generated test's name, so it has to be unique and made of letters
// and digits only.
struct RotationCase {
  const char* name;
  std::string list;
  std::vector<std::string> taglines;  // written by successive runs
  // The number of the list line that the next run looks at first, not the one written last.
  float counterAfter;
};

// The parameter is a whole scenario, because a rotation only shows over several runs that share
// one counter file.
class Rotation : public testing::TestWithParam<RotationCase> {};

// One board serves all runs of a case, so the counter file left by one run is the input of the
// next. ASSERT ends the case at the first failed run, since later taglines would then be compared
// against the wrong position.
TEST_P(Rotation, SuccessiveRunsWriteTheseTaglines) {
  const RotationCase& c = GetParam();
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", c.list);
  for (const std::string& expected : c.taglines) {
    ASSERT_EQ(board.run(), 0) << board.output();
    EXPECT_EQ(writtenTagline(board), expected);
  }
  EXPECT_EQ(board.counter(), c.counterAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Rotation,
    testing::Values(
        RotationCase{"WrapSkipsLineOne", "A\r\nB\r\nC\r\n\r\n", {"A", "B", "C", "B", "C", "B"}, 3},
        RotationCase{"TwoLines", "A\r\nB\r\n\r\n", {"A", "B", "B", "B"}, 3},
        RotationCase{"EmptyFirstLine", "\r\nA\r\nB\r\n\r\n", {"A"}, 3},
        RotationCase{"EmptyLineInTheMiddleEndsTheList", "A\r\nB\r\n\r\nC\r\nD\r\n\r\n", {"A", "B", "B", "B"}, 3},
        RotationCase{"LoneCarriageReturns", "A\rB\r\r", {"A", "B", "B"}, 3}),
    [](const testing::TestParamInfo<RotationCase>& testCase) { return testCase.param.name; });

TEST(Rotation, NewCounterFileHoldsOneThenTwo) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  ASSERT_EQ(board.run(), 0);
  // These four bytes are 2.0 as a little-endian float. The explicit length is needed because the
  // string begins with NUL bytes.
  EXPECT_EQ(board.get("tagpos.dat"), std::string("\x00\x00\x00\x40", 4));
}

// The empty line is what triggers the wrap-around. Without it the counter reaches 4 after C, and
// the fourth run hits the end of the file.
TEST(Rotation, ListWithoutEndingEmptyLineStopsAfterItsLastTagline) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\nC\r\n");
  for (const char* expected : {"A", "B", "C"}) {
    ASSERT_EQ(board.run(), 0);
    EXPECT_EQ(writtenTagline(board), expected);
  }
  // Kept to show that the failing run leaves the last good bulletin untouched.
  std::string bulletin = board.get("bullet1.asc");
  EXPECT_EQ(board.run(), 255);
  EXPECT_NE(board.output().find("Input past end of file in module VEXLOMAR at address "), std::string::npos);
  EXPECT_EQ(board.counter(), 4.0f);
  EXPECT_EQ(board.get("bullet1.asc"), bulletin);
}

TEST(Rotation, EmptyCounterFileWrapsAroundAtOnce) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\nC\r\n\r\n");
  board.put("tagpos.dat", "");
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(writtenTagline(board), "B");
  EXPECT_EQ(board.get("tagpos.dat"), counterBytes(3));
}

TEST(Rotation, CountersNoLineCountReachesStopAtTheEndOfTheList) {
  for (float counter : {2.5f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
    board.put("tagpos.dat", counterBytes(counter));
    EXPECT_EQ(board.run(), 255) << counter;
    EXPECT_NE(board.output().find("Input past end of file"), std::string::npos) << counter;
    EXPECT_EQ(board.get("tagpos.dat"), counterBytes(counter)) << counter;
    EXPECT_FALSE(board.has("bullet1.asc"));
  }
}

// A float counts every line up to 2^24; no count reaches a counter above it, so the list is
// not read to its end for one: the rotation starts over as at the ending empty line.
TEST(Rotation, CountersPastTheLastCountableLineStartTheRotationOver) {
  for (float counter : {16777218.0f, 1e30f, std::numeric_limits<float>::max()}) {
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
    board.put("tagpos.dat", counterBytes(counter) + "tail");
    ASSERT_EQ(board.run(), 0) << counter << board.output();
    EXPECT_EQ(writtenTagline(board), "B") << counter;
    EXPECT_EQ(board.get("tagpos.dat"), counterBytes(3)) << counter;
  }
}

// What reaches the disk, in order: the bulletin whole, then the counter once, as the run's
// last store. A wrap-around does not store the counter it started over from.
TEST(Rotation, TheCounterIsStoredOnceAfterTheBulletin) {
  for (float before : {2.0f, 3.0f}) {  // an advance, and a wrap-around
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
    board.put("tagpos.dat", counterBytes(before) + "tail");
    std::vector<std::string> stored;
    board.host.setBeforeReplace([&](const std::string& from, const std::string& to) {
      stored.push_back(to.substr(to.rfind('/') + 1) + ": " + board.host.readFile(from));
    });
    ASSERT_EQ(board.run(), 0) << board.output();
    std::string counter = before == 2.0f ? counterBytes(3) + "tail" : counterBytes(3);
    EXPECT_EQ(stored, (std::vector<std::string>{"bullet1.asc: " + board.get("bullet1.asc"), "tagpos.dat: " + counter}))
        << before;
  }
}

TEST(Rotation, LongCounterFileKeepsItsOtherBytesUntilAWrapAround) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  std::string tail = "\x01\x02\x03\x04\x05\x06";
  board.put("tagpos.dat", counterBytes(2) + tail);
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.get("tagpos.dat"), counterBytes(3) + tail);
  ASSERT_EQ(board.run(), 0);  // wraps around: the file is made anew
  EXPECT_EQ(board.get("tagpos.dat"), counterBytes(3));
}

TEST(Rotation, ShortCounterFileReadsZeroFilled) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  board.put("tagpos.dat", std::string("\x00\x00", 2));  // reads as 0: wraps around at once
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(writtenTagline(board), "B");
}

// Line 2 empty would wrap around without end; the second wrap-around in a row stops the run.
TEST(Rotation, EmptySecondLineEndsTheRunInsteadOfLoopingForEver) {
  for (std::string list : {std::string("A\r\n\r\n"), std::string("\r\n\r\nA\r\n")}) {
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", list);
    board.put("tagpos.dat", counterBytes(2));
    EXPECT_EQ(board.run(), 255);
    EXPECT_NE(board.output().find("Tagline list needs a tagline on line 2 in module VEXLOMAR"), std::string::npos)
        << board.output();
    EXPECT_EQ(board.get("tagpos.dat"), counterBytes(2));
    EXPECT_FALSE(board.has("bullet1.asc"));
  }
}

// The counter is stored last: a counter that cannot be written stops the run after the
// bulletin, and every later run writes the same line again until it can.
// A counter that cannot move on would have every run publish the same line: the run stops
// before the bulletin, so a failed run stores nothing.
TEST(Rotation, ReadOnlyCounterStopsBeforeTheBulletinAndNothingChanges) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  board.put("tagpos.dat", counterBytes(1));
  board.put("bullet1.asc", "yesterday's");
  board.setReadOnly("tagpos.dat");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(board.run(), 255);
    EXPECT_NE(board.output().find("Path/File access error"), std::string::npos);
    EXPECT_EQ(board.get("tagpos.dat"), counterBytes(1));
    EXPECT_EQ(board.get("bullet1.asc"), "yesterday's");
  }
}

// The default list is present on purpose: a run must report the missing named file and not fall
// back on the default.
TEST(Rotation, NamedDataFileThatIsMissingIsFileNotFound) {
  RunFixture board;
  board.putConfig("", "bullet1", "5", "Bob", "The Board", "other.dat");
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  EXPECT_EQ(board.run(), 255);
  EXPECT_NE(board.output().find("File not found"), std::string::npos);
  EXPECT_EQ(board.counter(), 1.0f);
}

// The configured name has trailing blanks and another case than the file on the board, and must
// still find it.
TEST(Rotation, NamedDataFileIsUsedWhenTheDefaultIsPresent) {
  RunFixture board;
  board.putConfig("", "bullet1", "5", "Bob", "The Board", "other.dat  ");
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  board.put("OTHER.DAT", "Other\r\n\r\n");
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(writtenTagline(board), "Other");
}

}  // namespace
}  // namespace vexlomar
