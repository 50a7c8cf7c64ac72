#include "files/FileNames.h"

#include <gtest/gtest.h>

#include "base/RunError.h"
#include "files/FileChannels.h"

namespace vexlomar {
namespace {

using Parts = std::vector<std::string>;
// The current directory of the tests. Its last component is far longer than 8.3 and has mixed
// case, so a relative name shows that host components pass through uncut.
const Parts kBoard = {"home", "sysop", "My Board Folder With A Long Name"};

int errorOf(std::string_view name, const Parts& cwd = kBoard) {
  CanonicalName result;
  return canonicalName(name, cwd, result).error();
}

CanonicalName canonical(std::string_view name, const Parts& cwd) {
  CanonicalName result;
  EXPECT_EQ(canonicalName(name, cwd, result).error(), 0) << name;
  return result;
}

// For a relative name hostBase is the current directory less one component for each ".." that
// climbs out of it: "..\x" under kBoard leaves home and sysop. A name that starts at the root has
// an empty hostBase.
struct NameCase {
  std::string name;
  Parts hostBase;
  Parts components;
  // Only the last component, cut like the upper-case one: "abcdefghi" gives "abcdefgh.i".
  std::string givenCase;
  bool pattern = false;
};

TEST(CanonicalName, AppliesTheNameRules) {
  const NameCase cases[] = {
      {"tagpos.dat", kBoard, {"TAGPOS.DAT"}, "tagpos.dat"},
      {"Tagpos.Dat", kBoard, {"TAGPOS.DAT"}, "Tagpos.Dat"},
      {"C:\\RG\\MISC\\Bull.asc", {}, {"RG", "MISC", "BULL.ASC"}, "Bull.asc"},
      {"c:/rg/misc/bull.asc", {}, {"RG", "MISC", "BULL.ASC"}, "bull.asc"},
      {"/rg\\misc/", {}, {"RG", "MISC", ""}, ""},
      {"c:x", kBoard, {"X"}, "x"},
      {"ABCDEFGHIJKLMN", kBoard, {"ABCDEFGH.IJK"}, "ABCDEFGH.IJK"},
      {"abcdefghi", kBoard, {"ABCDEFGH.I"}, "abcdefgh.i"},
      {"abc.defgh", kBoard, {"ABC.DEF"}, "abc.def"},
      {"longdirectory\\x", kBoard, {"LONGDIRE.CTO", "X"}, "x"},
      {"abc.", kBoard, {"ABC"}, "abc"},
      {"a b.t x", kBoard, {"A B.T X"}, "a b.t x"},
      {"\x82t\x82.txt", kBoard, {"\x82T\x82.TXT"}, "\x82t\x82.txt"},
      {".\\x", kBoard, {"X"}, "x"},
      {"sub\\..\\x", kBoard, {"X"}, "x"},
      {"..\\x", {"home", "sysop"}, {"X"}, "x"},
      {"..\\..\\..\\x", {}, {"X"}, "x"},
      {"\\rg\\.", {}, {"RG", ""}, ""},
      {"\\rg\\..", {}, {""}, ""},
      {"", kBoard, {""}, ""},
      {"C:", kBoard, {""}, ""},
      {"\\", {}, {""}, ""},
      {"*.*", kBoard, {"*.*"}, "*.*", true},
      {"tag?os.d*", kBoard, {"TAG?OS.D*"}, "tag?os.d*", true},
      {"abcdefgh*", kBoard, {"ABCDEFGH.*"}, "abcdefgh.*", true},
      {"abc.def*", kBoard, {"ABC.DEF"}, "abc.def", false},  // the cut takes the "*" away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanonicalName result = canonical(c.name, kBoard);
    EXPECT_EQ(result.hostBase, c.hostBase);
    EXPECT_EQ(result.components, c.components);
    EXPECT_EQ(result.givenCaseName, c.givenCase);
    EXPECT_EQ(result.pattern, c.pattern);
  }
}

TEST(CanonicalName, RefusesNamesThatBreakTheRules) {
  const std::pair<std::string, int> cases[] = {
      {"BULLETIN1.ASC", kBadFileName},  // the inserted point is followed by a second one
      {"a.b.c", kBadFileName},
      {"abc..", kBadFileName},
      {".abc", kBadFileName},    // no base name: it would be a hidden file
      {"a\\\\b", kBadFileName},  // empty directory component
      {"*\\x", kBadFileName},    // a pattern only in the file name part
      {"ab:c", kBadFileName},    // a colon only as the drive separator
      {":ab", kBadFileName},
      {"C:x:", kBadFileName},
      {"\\..", kBadFileName},  // above the root
      {"..\\..\\..\\..\\x", kBadFileName},
      {"D:x", kDeviceUnavailable},
      {"a:\\x", kDeviceUnavailable},
      {"1:x", kDeviceUnavailable},
      {std::string("a\0b", 3), kBadFileName},
      {"a\x1f", kBadFileName},
  };
  for (const auto& [name, number] : cases) {
    EXPECT_EQ(errorOf(name), number) << name;
  }
  for (char c : std::string("\"+,;<=>[]|")) {
    EXPECT_EQ(errorOf(std::string("a") + c + "b"), kBadFileName) << c;
  }
}

TEST(CanonicalName, LimitsTheNameItGivesTo129CharactersButNotTheHostDirectory) {
  // "C:\" and 14 components of "ABCDEFGH" make 128 characters.
  std::string deep;
  for (int i = 0; i < 14; ++i) deep += "\\abcdefgh";
  EXPECT_EQ(canonical(deep, kBoard).text().size(), 128u);
  EXPECT_EQ(errorOf(deep + "\\"), 0);                        // 129 with the trailing separator
  EXPECT_EQ(errorOf(deep + "X"), kBadFileName);              // the 14th becomes ABCDEFGH.X: 130
  EXPECT_EQ(errorOf(deep.substr(1) + "\\x"), kBadFileName);  // relative: counted the same

  Parts longCurrent(40, std::string(200, 'x'));
  EXPECT_EQ(canonical("tagpos.dat", longCurrent).text(), "C:\\TAGPOS.DAT");
}

// Only a host name that is itself an 8.3 name is a board file; every other name, however it
// would be cut, is not the board's and is never found.
TEST(HostNameForm, OnlyNamesThatAreThemselves8Point3HaveAForm) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"TagPos.dat", "TAGPOS.DAT"},
      {"bullet1.asc", "BULLET1.ASC"},
      {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
      {"x", "X"},
      {"a b.t x", "A B.T X"},
      {"\x82t\x82.txt", "\x82T\x82.TXT"},
      {"bullet1.ascii", std::nullopt},  // an extension of four
      {"bullet1.asc~", std::nullopt},   // an editor's backup
      {"BULLET1.ASCX", std::nullopt},
      {"vexlomar.cfg~", std::nullopt},
      {"tagpos.data", std::nullopt},
      {"abcdefghijkl", std::nullopt},  // nine before the point would need one inserted
      {"bulletin1.asc", std::nullopt},
      {"abc.", std::nullopt},  // a point with nothing after it
      {".profile", std::nullopt},
      {".bullet1.asc~123", std::nullopt},
      {"a.b.c", std::nullopt},
      {"a*b", std::nullopt},
      {"a?.txt", std::nullopt},
      {"a\\b", std::nullopt},
      {"a+b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, form] : cases) {
    EXPECT_EQ(hostNameForm(name), form) << name;
    if (form) {
      EXPECT_TRUE(sameHostNameForm(name, *form)) << name;
    }
  }
  EXPECT_FALSE(sameHostNameForm("bullet1.ascii", "BULLET1.ASC"));
  EXPECT_FALSE(sameHostNameForm("tagpos.data", "TAGPOS.DAT"));
}

// Folders on the way to a file keep their long host names: the name the run is given is cut,
// and so is the folder's.
TEST(HostNameForm, FoldersOnTheWayAreMatchedByTheirCutName) {
  EXPECT_TRUE(sameHostDirectoryForm("public_html", "PUBLIC_H.TML"));
  EXPECT_TRUE(sameHostDirectoryForm("Misc", "MISC"));
  EXPECT_FALSE(sameHostDirectoryForm(".hidden", "HIDDEN"));
  EXPECT_FALSE(sameHostDirectoryForm("public_html", "PUBLIC_H"));
}

TEST(MatchesPattern, MatchesInTheDosManner) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.*", "ABC", true},
      {"*.*", "ABC.DEF", true},
      {"*", "ABC", true},
      {"*", "ABC.DEF", false},
      {"*.", "ABC", true},
      {"TAG?OS.DAT", "TAGPOS.DAT", true},
      {"TAGPOS.DA?", "TAGPOS.DA", true},  // "?" at the end of a part may match nothing
      {"??", "A", true},
      {"A?C", "AC", false},   // but in the middle it needs a character
      {"A*B", "AXYZ", true},  // what follows "*" in a part is ignored
      {"A*.T*", "ABC.TXT", true},
      {"A*.T*", "BBC.TXT", false},
      {"*.D?T", "X.DAT", true},
      {"*.D?T", "X.DT", false},
      {"TAGPOS.DAT", "TAGPOS.DAT", true},
      {"TAGPOS.DAT", "TAGPOS.DAX", false},
  };
  for (const auto& [pattern, name, expected] : cases) {
    EXPECT_EQ(matchesPattern(pattern, name), expected) << pattern << " ~ " << name;
  }
}

}  // namespace
}  // namespace vexlomar
