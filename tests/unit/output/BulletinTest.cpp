// The bulletin file, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/RunFixture.h"

namespace vexlomar {
namespace {

// The 44 bytes that come before the tagline. The blank-looking lines hold one space each.
const std::string kHead = " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n";

// The board name is configured with trailing spaces, which must not reach the file. The size adds
// up as 44 for the head, 10 for the tagline, 3 for the spacer, 34 for the board line and 5 for the
// pause line.
TEST(Bulletin, SevenLinesExactly) {
  RunFixture board;
  board.putConfig("", "bullet1", "5", "Bob", "The Board   ");
  board.put("VEXLOMAR.DAT", "Hello\r\n\r\n");
  ASSERT_EQ(board.run(), 0);
  std::string expected = kHead + "^5 Hello\r\n \r\n^5Brought to you by: ^2The Board\r\n%pa\r\n";
  EXPECT_EQ(board.get("bullet1.asc"), expected);
  EXPECT_EQ(expected.size(), 96u);
}

// An empty board name still leaves its line with the colour code "^2" at the end, and the pause
// string loses its trailing spaces.
TEST(Bulletin, EmptyBoardNameAndOwnPauseString) {
  RunFixture board;
  board.putConfig("", "bullet1", "5", "Bob", "", "", "@PAUSE@  ");
  board.put("VEXLOMAR.DAT", "Hello\r\n\r\n");
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.get("bullet1.asc"), kHead + "^5 Hello\r\n \r\n^5Brought to you by: ^2\r\n@PAUSE@\r\n");
}

TEST(Bulletin, FieldMarksInTheTaglineEndTheColourLine) {
  struct {
    const char* tagline;
    const char* colourLine;
  } cases[] = {
      {"We're #1 in town", "^5 We're "},
      {"100% sure!", "^5 100% sure"},
      {"Use _# here", "^5 Use # here"},
      {"a+b", "^5 a+b"},
      {"x +#1", "^5 x "},
      {"C:\\ \\temp", "^5 C:"},
      {"Price 3.50", "^5 Price 3.50"},
      {"   indented", "^5    indented"},
      {"Tom & Jerry", "^5 Tom "},
      {"end_", "^5 end_"},
      {"caret ^^^^", "^5 caret ^^^^"},
  };
  for (const auto& c : cases) {
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", std::string(c.tagline) + "\r\n\r\n");
    ASSERT_EQ(board.run(), 0) << c.tagline;
    EXPECT_EQ(board.get("bullet1.asc").substr(kHead.size()).substr(0, std::string(c.colourLine).size() + 2),
              std::string(c.colourLine) + "\r\n")
        << c.tagline;
  }
}

TEST(Bulletin, OverWideFieldLeavesThePartialColourLineAndStops) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "x " + std::string(25, '#') + "\r\nB\r\n\r\n");
  EXPECT_EQ(board.run(), 255);
  EXPECT_NE(board.output().find("Illegal function call"), std::string::npos);
  EXPECT_EQ(board.get("bullet1.asc"), kHead + "^5 x ");
  EXPECT_EQ(board.counter(), 1.0f) << "a failed run moves nothing on";
}

TEST(Bulletin, ReplacesAnExistingFileWhateverItsCase) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "Hello\r\n\r\n");
  // Longer than the new bulletin, so any old bytes left behind would show in the size.
  board.put("BULLET1.ASC", std::string(1000, 'x'));
  ASSERT_EQ(board.run(), 0);
  // The old file is deleted and the new one made under the name the settings give.
  EXPECT_FALSE(board.has("BULLET1.ASC"));
  EXPECT_EQ(board.get("bullet1.asc").size(), 96u);
}

TEST(Bulletin, FailuresOfTheBulletinPath) {
  struct {
    const char* dir;
    const char* name;
    const char* message;
  } cases[] = {
      {"C:\\NOWHERE\\", "bullet1", "Path not found"},
      {"", "bulletin1", "Bad file name"},
  };
  // The counter is stored only once the bulletin is whole, so a failed run leaves it byte
  // for byte, and the next run uses the same line.
  const std::string counter = counterBytes(2) + "tail";
  for (const auto& c : cases) {
    RunFixture board;
    board.putConfig(c.dir, c.name);
    board.put("VEXLOMAR.DAT", "Hello\r\nB\r\n\r\n");
    board.put("tagpos.dat", counter);
    EXPECT_EQ(board.run(), 255) << c.message;
    EXPECT_NE(board.output().find(c.message), std::string::npos) << board.output();
    EXPECT_EQ(board.get("tagpos.dat"), counter);
  }
}

TEST(Bulletin, ReadOnlyBulletinIsNotReplaced) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "Hello\r\n\r\n");
  board.put("bullet1.asc", "old");
  board.setReadOnly("bullet1.asc");
  EXPECT_EQ(board.run(), 255);
  EXPECT_NE(board.output().find("Path/File access error"), std::string::npos);
  EXPECT_EQ(board.get("bullet1.asc"), "old");
  EXPECT_EQ(board.counter(), 1.0f);
}

TEST(Bulletin, WrittenIntoTheDirectoryOfTheSettings) {
  RunFixture board;
  // The directory has to exist before the run; a missing one ends in "Path not found", as in the
  // failure cases above.
  board.makeDirectory("misc");
  board.putConfig("misc/", "bullet1");
  board.put("VEXLOMAR.DAT", "Hello\r\n\r\n");
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.get("misc/bullet1.asc").substr(0, kHead.size()), kHead);
}

}  // namespace
}  // namespace vexlomar
