/*
 * Exercises readLine on files written straight into the fixture's file system and then opened
 * through a FileChannels object. The block size given to that object sets how much is fetched at a
 * time, and the tests vary it because line ends, NULs and the end mark may fall on either side of
 * a block's edge. Beyond the line rules they pin how much is fetched, how long a line may be and
 * which error each unsuitable channel gives.
 */
#include "files/FileChannels.h"

#include <gtest/gtest.h>

#include "unit/files/FileChannelsFixture.h"

namespace vexlomar {
namespace {

// --- Reading lines ---------------------------------------------------------------------

struct LineCase {
  std::string bytes;
  // An empty list means that no line is there to read, while a list with one empty string means
  // one empty line: "" gives the first, "\r" the second.
  std::vector<std::string> lines;
};

TEST_F(FileChannelsTest, ReadLineFollowsTheLineRulesWhereverTheBlocksEnd) {
  using namespace std::string_literals;
  // The s suffix keeps bytes behind a NUL, where a plain literal would be cut short. Literals are
  // split after \x1A because a following A or B would be read as another hex digit.
  const LineCase cases[] = {
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\n\rB\r\n", {"A\n\rB"}},
      {"A\n\n\rB\rC", {"A\n\n\rB", "C"}},
      {"A\n\r\rB", {"A\n\r", "B"}},
      {"\nA\r", {"\nA"}},
      {"A\rB", {"A", "B"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"A\r\x1A"
       "B",
       {"A"}},
      {"ab\x1A\r\n", {"ab"}},
      {"\x1A"
       "A\r\n",
       {}},
      {"", {}},
      {"\r", {""}},
      {"\r\n", {""}},
      {"A\r\n\r", {"A", ""}},
      {"A\r\n", {"A"}},
      {"A\0B\r\n"s, {"AB"}},
      {"\0"s, {""}},
      {"A\n\0\rB\r"s, {"A\n\rB"}},
      {"A\r\0B\r\n"s, {"A", "B"}},
      {"\x1B[1m\t\x7F\xFF\r\n", {"\x1B[1m\t\x7F\xFF"}},
  };
  // Small blocks part bytes that belong together. In blocks of 2, "A\r\n\r\nB" arrives as "A\r",
  // "\n\r", "\nB", so the LF completing a line end comes with the next fetch.
  for (std::size_t block : {1u, 2u, 3u, 5u, 65536u}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.bytes) + " in blocks of " + std::to_string(block));
      fs.writeFile(at("list.dat"), c.bytes);
      FileChannels channels(fs, block);
      channels.openForInput("list.dat", 2);
      EXPECT_EQ(readAllLines(channels, 2), c.lines);
    }
  }
}

TEST_F(FileChannelsTest, NothingAtOrBehindTheEndMarkIsFetched) {
  // These four bytes fill the block of 4 exactly, so fetching anything more would raise the read
  // count above 1.
  std::string bytes = "A\r\n\x1A";
  bytes += std::string(100000, 'x');
  fs.writeFile(at("list.dat"), bytes);
  FileChannels channels(fs, 4);
  channels.openForInput("list.dat", 1);
  EXPECT_EQ(channels.readLine(1), "A");
  EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kInputPastEndOfFile);
  EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kInputPastEndOfFile);
  EXPECT_EQ(fs.readCalls(), 1u) << "one block held the line and the mark";
}

TEST_F(FileChannelsTest, LinesUpTo32766CharactersAreRead) {
  std::string longest(kMaxLineLength, 'x');
  std::string withNuls = longest;
  withNuls.insert(100, std::string(10, '\0'));  // dropped bytes do not count
  for (std::size_t block : {1000u, 65536u}) {
    // The second line starts at byte 32768 and runs past 65536, so even the larger block ends
    // inside it.
    fs.writeFile(at("list.dat"), longest + "\r\n" + withNuls + "\n\rz\r\n");
    FileChannels channels(fs, block);
    channels.openForInput("list.dat", 1);
    EXPECT_EQ(channels.readLine(1), longest);
    EXPECT_EQ(errorOf([&] { channels.readLine(1); }), kIllegalFunctionCall) << "LF CR makes it 32768";

    fs.writeFile(at("long.dat"), longest + "y");
    // The file was just written directly through fs, after the channels had already opened another
    // one, so listings held from before are dropped first.
    channels.forgetListings();
    channels.openForInput("long.dat", 2);
    EXPECT_EQ(errorOf([&] { channels.readLine(2); }), kIllegalFunctionCall);
  }
}

TEST_F(FileChannelsTest, ReadLineNeedsAnInputChannel) {
  fs.writeFile(at("a.dat"), "A\r\n");
  files.openForOutput("out.dat", 1);
  files.openRecordFile("a.dat", 2);
  // An output channel reads as if at its end, whereas a record channel is a wrong mode.
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kInputPastEndOfFile);
  EXPECT_EQ(errorOf([&] { files.readLine(2); }), kBadFileMode);
  EXPECT_EQ(errorOf([&] { files.readLine(3); }), kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.readLine(0); }), kBadFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { files.readLine(256); }), kBadFileNameOrNumber);
}

}  // namespace
}  // namespace vexlomar
