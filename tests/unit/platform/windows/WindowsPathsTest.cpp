#include "platform/windows/WindowsPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexlomar {
namespace {

using Components = std::vector<std::string>;

TEST(WindowsPaths, NamesInCodePage437GoBackToTheSameWideName) {
  EXPECT_EQ(narrowName(L"TAGPOS.DAT"), "TAGPOS.DAT");
  EXPECT_EQ(narrowName(L"\u00C9cole.asc"),
            "\x90"
            "cole.asc");  // É
  EXPECT_EQ(wideName("\x90"
                     "cole.asc"),
            L"\u00C9cole.asc");
  // Characters without a byte of their own, and look-alikes of one, keep their UTF-16 unit.
  EXPECT_EQ(narrowName(L"\u0141odz"), "|0141odz");  // Ł
  EXPECT_EQ(narrowName(L"\u03B2eta"), "|03B2eta");  // Greek beta, drawn like the sharp s
  EXPECT_EQ(narrowName(L"\U0001F600.txt"), "|D83D|DE00.txt");
  for (std::wstring name : {L"\u0141odz", L"\u03B2eta", L"\U0001F600.txt", L"a b", L"\u00A0x"}) {
    EXPECT_EQ(wideName(narrowName(name)), name);
  }
  // A bar that does not begin four hex digits is the character itself.
  EXPECT_EQ(wideName("|12"), L"|12");
  EXPECT_EQ(wideName("|12G4"), L"|12G4");
}

TEST(WindowsPaths, TheWorkingDirectoryStartsFromDriveC) {
  EXPECT_EQ(directoryComponents(L"C:\\"), Components{});
  EXPECT_EQ(directoryComponents(L"c:\\RG\\Misc"), (Components{"RG", "Misc"}));
  EXPECT_EQ(directoryComponents(L"\\\\?\\C:\\BBS\\"), Components{"BBS"});
  EXPECT_EQ(directoryComponents(L"Z:\\tmp\\board"), (Components{"Z:", "tmp", "board"}));
  EXPECT_EQ(directoryComponents(L"d:\\"), Components{"D:"});
  EXPECT_EQ(directoryComponents(L"\\\\server\\share\\bbs"), (Components{"\\\\server\\share", "bbs"}));
  EXPECT_EQ(directoryComponents(L"\\\\?\\UNC\\server\\share"), Components{"\\\\server\\share"});
  EXPECT_EQ(directoryComponents(L"C:\\Users\\\u0141ukasz"), (Components{"Users", "|0141ukasz"}));
  // A directory that cannot be told is one that nothing can be found in.
  EXPECT_EQ(directoryComponents(L""), Components{std::string(1, '\0')});
}

TEST(WindowsPaths, HostPathsBecomeLiteralWin32Paths) {
  EXPECT_EQ(win32Path(""), L"\\\\?\\C:\\");
  EXPECT_EQ(win32Path("/"), L"\\\\?\\C:\\");
  EXPECT_EQ(win32Path("/RG/MISC/BULLET1.asc"), L"\\\\?\\C:\\RG\\MISC\\BULLET1.asc");
  EXPECT_EQ(win32Path("/z:/tmp/board/tagpos.dat"), L"\\\\?\\Z:\\tmp\\board\\tagpos.dat");
  EXPECT_EQ(win32Path("/D:"), L"\\\\?\\D:\\");
  EXPECT_EQ(win32Path("/\\\\server\\share/bbs/x"), L"\\\\?\\UNC\\server\\share\\bbs\\x");
  EXPECT_EQ(win32Path("/Users/|0141ukasz/\x90"
                      "COLE"),
            L"\\\\?\\C:\\Users\\\u0141ukasz\\\u00C9COLE");
  // Every working directory leads back to itself.
  for (std::wstring directory : {L"C:\\RG\\Misc", L"Z:\\tmp\\board", L"\\\\server\\share\\bbs"}) {
    std::string host;
    for (const auto& component : directoryComponents(directory)) host += "/" + component;
    std::wstring expected = directory.substr(0, 2) == L"\\\\" ? L"\\\\?\\UNC\\" + directory.substr(2)
                                                              : L"\\\\?\\" + directory;
    EXPECT_EQ(win32Path(host), expected);
  }
}

TEST(WindowsPaths, DeviceNamesWithAnyExtensionOrCase) {
  for (const char* name : {"CON", "con", "NUL.ASC", "Prn.dat", "AUX", "COM1", "lpt9.txt", "CON .X", "CONOUT$"}) {
    EXPECT_TRUE(isDeviceName(name)) << name;
  }
  for (const char* name : {"CONS", "NULL.DAT", "COM", "COM10", "LPT", "TAGPOS.DAT", "ACON"}) {
    EXPECT_FALSE(isDeviceName(name)) << name;
  }
}

}  // namespace
}  // namespace vexlomar
