// The configuration file as the run reads it: defaults, trimming, the colour line.
#include <gtest/gtest.h>

#include <string>

#include "config/SettingsReader.h"
#include "support/MemoryFileSystem.h"
#include "support/RunFixture.h"

namespace vexlomar {
namespace {

// The bulletin's colour line for a colour setting, over one whole run.
std::string colourLineFor(std::string_view colour, const std::string& list = "Hello\r\n\r\n") {
  RunFixture board;
  board.putConfig("", "bullet1", colour);
  board.put("VEXLOMAR.DAT", list);
  EXPECT_EQ(board.run(), 0) << board.output();
  std::string bulletin = board.get("bullet1.asc");
  std::size_t start = 0;
  // Skips three line ends, so the text returned is the bulletin's fourth line, without its line
  // end.
  for (int line = 1; line < 4; ++line) start = bulletin.find("\r\n", start) + 2;
  return bulletin.substr(start, bulletin.find("\r\n", start) - start);
}

// Only a lone R or r draws a random colour; "R " and "red" count as text without a number and give
// 0. A number is rounded first and then written: 0 to 9 follows the caret directly, anything else
// needs "^%". So 4.5 becomes "^5", but 9.5 becomes 10 and then "^%10".
TEST(Settings, ColourLines) {
  struct {
    const char* line;
    const char* colourLine;
  } cases[] = {
      {"R", "^5 Hello"},      {"r", "^5 Hello"},     {"R ", "^0 Hello"},  {" R", "^0 Hello"},   {"red", "^0 Hello"},
      {"random", "^0 Hello"}, {"", "^0 Hello"},      {"7", "^7 Hello"},   {"12", "^%12 Hello"}, {"-1", "^%-1 Hello"},
      {"4.5", "^5 Hello"},    {"9.5", "^%10 Hello"}, {"&H3", "^3 Hello"}, {"5!", "^5 Hello"},
  };
  for (const auto& c : cases) EXPECT_EQ(colourLineFor(c.line), c.colourLine) << '"' << c.line << '"';
}

TEST(Settings, RandomColourIsDrawnAgainAfterAWrapAround) {
  RunFixture board;
  board.putConfig("", "bullet1", "R");
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  board.put("tagpos.dat", counterBytes(3));  // line 3 is empty: this run wraps around once
  ASSERT_EQ(board.run(), 0);
  // A run that draws once gets 5, as the R case in ColourLines shows, so the 3 here proves that a
  // second draw was made.
  EXPECT_NE(board.get("bullet1.asc").find("\r\n^3 B\r\n"), std::string::npos);
}

TEST(Settings, ColourLineErrorsStopTheRun) {
  // 1E39 is more than a single-precision number can hold, about 3.4E38.
  for (auto [line, message] : {std::pair{"5.5%", "Type mismatch"}, std::pair{"1E39", "Overflow"}}) {
    RunFixture board;
    board.putConfig("", "bullet1", line);
    board.put("VEXLOMAR.DAT", "A\r\n\r\n");
    EXPECT_EQ(board.run(), 255);
    EXPECT_NE(board.output().find(message), std::string::npos) << line;
    // The error has to come before the bulletin is created.
    EXPECT_FALSE(board.has("bullet1.asc"));
  }
}

// Runs the reader's three steps directly, without a whole board. Each step needs the result of the
// one before it, and the last one also takes the default data file name.
class SettingsReaderTest : public testing::Test {
 protected:
  Settings read(std::string_view config) {
    host.setCurrentDirectory("/board");
    host.writeFile("/board/vexlomar.cfg", config);
    FileChannels files(host);
    SettingsReader reader(files, random);
    ConfigLines lines = reader.readSettings();
    BulletinNames names = reader.deriveBulletinNames(lines);
    return reader.completeSettings(lines, names, "VEXLOMAR.DAT");
  }
  MemoryFileSystem host;
  RandomGenerator random;
};

// Trailing blanks go from the directory but stay in the two names; the blank sixth and seventh
// lines give way to the defaults.
TEST_F(SettingsReaderTest, DerivesNamesAndFillsDefaults) {
  Settings s = read("C:\\RG\\MISC\\  \r\nbullet1\r\n5\r\nBob  \r\nThe Board  \r\n   \r\n  \r\n");
  EXPECT_EQ(s.bulletinDir, "C:\\RG\\MISC\\");
  EXPECT_EQ(s.bulletinFileName, "bullet1.asc");
  EXPECT_EQ(s.bulletinPath, "C:\\RG\\MISC\\bullet1.asc");
  EXPECT_EQ(s.sysopName, "Bob  ");
  EXPECT_EQ(s.bbsName, "The Board  ");
  EXPECT_EQ(s.dataFile, "VEXLOMAR.DAT");
  EXPECT_EQ(s.pauseString, "%pa");
  EXPECT_EQ(s.colour, 5.0f);
}

// A bulletin name of blanks alone is kept, unlike a blank data file or pause string, and an eighth
// line is ignored.
TEST_F(SettingsReaderTest, KeepsWhatTheLinesSay) {
  Settings s = read("\r\n  \r\nr\r\nBob\r\nBBS\r\nlist.dat \r\n%PA \r\nline eight\r\n");
  EXPECT_EQ(s.bulletinFileName, "  .asc");
  EXPECT_EQ(s.bulletinPath, "  .asc");
  EXPECT_EQ(s.dataFile, "list.dat");
  EXPECT_EQ(s.pauseString, "%PA");
  EXPECT_EQ(s.colour, 5.0f);
}

TEST_F(SettingsReaderTest, ShortFilesEndInInputPastEndOfFile) {
  // Six lines are one too few, a bare LF ends no line, and 0x1A ends the file early. The last
  // literal is split because the c after \x1A would be read as another hex digit.
  for (std::string_view config :
       {std::string_view("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"), std::string_view("a\nb\nc\nd\ne\nf\ng\n"),
        std::string_view("a\r\nb\r\n\x1A"
                         "c\r\nd\r\ne\r\nf\r\ng\r\n")}) {
    try {
      read(config);
      ADD_FAILURE() << "no error for " << config;
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kInputPastEndOfFile);
    }
  }
}

TEST_F(SettingsReaderTest, SeventhLineWithoutLineEndStillCounts) {
  EXPECT_EQ(read("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n%xy").pauseString, "%xy");
}

}  // namespace
}  // namespace vexlomar
