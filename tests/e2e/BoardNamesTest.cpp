// Files beside a board's own whose host names are longer than 8.3: an editor's backups,
// names with a longer extension, another program's files. None is the board's, whatever
// its cut form would be: runs never find, replace or delete one, and keep it byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// Beside each board file, names that would be cut to its 8.3 form.
const std::map<std::string, std::string> kStrangers = {
    {"vexlomar.cfg~", crlf({"", "backup", "7", "Old", "Old Board", "", ""})},
    {"VEXLOMAR.CFGX", "not a configuration"},
    {"vexlomar.data", crlf({"Never shown", ""})},
    {"VEXLOMAR.DAT.bak", crlf({"Nor this", ""})},
    {"tagpos.data", counter(40)},
    {"tagpos.dat~", counter(50)},
    {"bullet1.ascii", "an unrelated file\r\n"},
    {"bullet1.asc~", "the editor's backup\r\n"},
    {"BULLET1.ASCX", "another program's\r\n"},
};

void putStrangers(const BoardDir& board) {
  for (const auto& [name, bytes] : kStrangers) board.write(name, bytes);
}

void expectStrangersKept(const BoardDir& board) {
  for (const auto& [name, bytes] : kStrangers) {
    EXPECT_EQ(escapeBytes(board.readIfExists(name).value_or("<gone>")), escapeBytes(bytes)) << name;
  }
}

TEST(LongNames, BesideEveryBoardFileAreNeverUsedAndKeptByteForByte) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", crlf({"A", "B", ""})}, {"tagpos.dat", counter(1)}});
  board.write("bullet1.asc", kOldBulletin);
  putStrangers(board);
  // Two advances, then a wrap-around, which makes the counter anew.
  for (const char* tagline : {"A", "B", "B"}) {
    RedirectResult r = runRedirected(board);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(board.read("bullet1.asc"), bulletin(tagline));
    expectStrangersKept(board);
  }
  EXPECT_EQ(board.read("tagpos.dat"), counter(3));
  std::vector<std::string> expected = {"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"};
  for (const auto& [name, bytes] : kStrangers) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(board.list(), expected);
}

// With only such names, the board has no configuration and no counter of its own: the
// questions are asked and the counter starts at 1, as in an empty board.
TEST(LongNames, AreNoConfigurationAndNoCounter) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"A", "B", ""})}});
  putStrangers(board);
  RedirectResult r = runRedirected(board, "\rbullet1\r5\rBob\rThe Board\r\r\r");
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_NE(r.stdoutBytes.find("SysOp name: Bob"), std::string::npos) << "the questions were not asked";
  EXPECT_EQ(board.read("vexlomar.cfg"), kConfig);
  EXPECT_EQ(board.read("tagpos.dat"), counter(2));
  EXPECT_EQ(board.read("bullet1.asc"), bulletin("A"));
  expectStrangersKept(board);
}

// Without a default list of its own, the board stops early; a longer name is no list.
TEST(LongNames, AreNoTaglineList) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"vexlomar.data", crlf({"A", ""})}});
  RedirectResult r = runRedirected(board);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_NE(r.stdoutBytes.find("Vexlomar.dat not found."), std::string::npos) << r.describe();
  EXPECT_FALSE(board.exists("bullet1.asc"));
}

}  // namespace
}  // namespace vexlomar::e2e
