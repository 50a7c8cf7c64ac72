/*
 * Tests three things a path walk rests on: reading a link's target from its raw data, giving
 * owners numbers by which their links are judged, and opening names relative to a directory
 * handle. Link data is built in memory and goes through parseLinkTarget, then leadOf, so no link
 * has to exist on the disk. Only the walk test touches the file system, in a directory of its own
 * under the temporary path.
 */
#include "platform/windows/WindowsPathWalk.h"

#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/WindowsPaths.h"

namespace vexlomar {
namespace {

constexpr std::uint32_t kSymbolicLink = 0xA000000C;
constexpr std::uint32_t kJunction = 0xA0000003;

// Appends the low width bytes of value, lowest first: 0xA000000C with width 4 becomes 0C 00 00 A0.
void put(std::vector<unsigned char>& bytes, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A link's reparse data in its documented layout: the print name first, then the substitute
// name the walk follows, as the system writes them.
std::vector<unsigned char> reparseData(std::uint32_t tag, const std::wstring& substitute, std::uint32_t flags = 0) {
  // A print name that is not empty puts the substitute name at offset 10, five characters of two
  // bytes, so a parser that ignored the offset would read "shown" instead.
  const std::wstring print = L"shown";
  std::vector<unsigned char> names;
  for (const std::wstring* name : {&print, &substitute}) {
    for (wchar_t c : *name) put(names, static_cast<std::uint16_t>(c), 2);
  }
  std::vector<unsigned char> bytes;
  put(bytes, tag, 4);
  put(bytes, 0, 4);  // length and reserved: not read
  // Offset and length of the substitute name, then of the print name, in bytes and counted from
  // where the names begin. Only a symbolic link has the flags field before them, so a junction's
  // names begin four bytes sooner.
  put(bytes, static_cast<std::uint32_t>(print.size() * 2), 2);
  put(bytes, static_cast<std::uint32_t>(substitute.size() * 2), 2);
  put(bytes, 0, 2);
  put(bytes, static_cast<std::uint32_t>(print.size() * 2), 2);
  if (tag == kSymbolicLink) put(bytes, flags, 4);
  bytes.insert(bytes.end(), names.begin(), names.end());
  return bytes;
}

TEST(WindowsPathWalk, ALinksTargetIsReadFromItsDataAndTheWalkGoesOnFromWhereItLeads) {
  using From = LinkLead::From;
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    From from;
    std::wstring root;
    std::vector<std::wstring> names;
  } cases[] = {
      {"a symbolic link to a drive",
       reparseData(kSymbolicLink, L"\\??\\D:\\lists\\main.dat"),
       From::NewRoot,
       L"\\\\?\\D:\\",
       {L"lists", L"main.dat"}},
      {"a relative symbolic link",
       reparseData(kSymbolicLink, L"..\\shared\\list.dat", 1),
       From::Link,
       L"",
       {L"..", L"shared", L"list.dat"}},
      {"a relative one from the drive's root",
       reparseData(kSymbolicLink, L"\\bbs\\list.dat", 1),
       From::WalkRoot,
       L"",
       {L"bbs", L"list.dat"}},
      {"a symbolic link to a share",
       reparseData(kSymbolicLink, L"\\??\\UNC\\server\\bbs\\lists\\a.dat"),
       From::NewRoot,
       L"\\\\?\\UNC\\server\\bbs\\",
       {L"lists", L"a.dat"}},
      {"a junction",
       reparseData(kJunction, L"\\??\\C:\\Users\\sysop\\pub\\"),
       From::NewRoot,
       L"\\\\?\\C:\\",
       {L"Users", L"sysop", L"pub"}},
      {"a junction to a volume's root",
       reparseData(kJunction, L"\\??\\Volume{1234}\\"),
       From::NewRoot,
       L"\\\\?\\Volume{1234}\\",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkTarget target;
    ASSERT_TRUE(parseLinkTarget(c.data.data(), c.data.size(), target));
    LinkLead lead;
    ASSERT_TRUE(leadOf(target, lead));
    EXPECT_EQ(static_cast<int>(lead.from), static_cast<int>(c.from));
    EXPECT_EQ(lead.root, c.root);
    EXPECT_EQ(lead.names, c.names);
  }
  LinkTarget target;
  std::vector<unsigned char> data = reparseData(kSymbolicLink, L"\\??\\C:\\x");
  // The substitute name comes last, so two bytes less take its final character while its length
  // field still counts it.
  EXPECT_FALSE(parseLinkTarget(data.data(), data.size() - 2, target)) << "cut short";
  data = reparseData(0x8000001B, L"\\??\\C:\\x");
  EXPECT_FALSE(parseLinkTarget(data.data(), data.size(), target)) << "another kind of reparse point";
  data = reparseData(kSymbolicLink, L"");
  EXPECT_FALSE(parseLinkTarget(data.data(), data.size(), target)) << "no target";
  LinkLead lead;
  EXPECT_FALSE(leadOf(LinkTarget{L"\\Device\\HarddiskVolume1\\x", false}, lead)) << "not a path of the system's form";
}

// The buffer has room for the longest SID; bytes after a shorter one do not matter, since a SID
// carries its own count of parts. Text other than the two names becomes the last part of an
// account's SID: "1001" gives S-1-5-21-1-2-3-1001.
std::vector<unsigned char> sid(const char* text) {
  std::vector<unsigned char> bytes(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(bytes.size());
  if (std::strcmp(text, "system") == 0) {
    CreateWellKnownSid(WinLocalSystemSid, nullptr, bytes.data(), &size);
  } else if (std::strcmp(text, "administrators") == 0) {
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, bytes.data(), &size);
  } else {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID made = nullptr;
    DWORD last = static_cast<DWORD>(std::atoi(text));
    AllocateAndInitializeSid(&nt, 5, SECURITY_NT_NON_UNIQUE, 1, 2, 3, last, 0, 0, 0, &made);
    CopySid(size, bytes.data(), made);
    FreeSid(made);
  }
  return bytes;
}

// The rules know accounts by number: the system and its administrators are root, the process's
// own user the run's, every other owner a number of its own, so that the board owner's links are
// followed and a stranger's are not.
TEST(WindowsPathWalk, OwnersAreTheNumbersTheTrustRulesJudge) {
  Owners owners;
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // The SID lies in this buffer behind the TOKEN_USER, whose pointer leads into it, so the buffer
  // has to outlive the owners.of call below.
  std::vector<unsigned char> user(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  CloseHandle(token);
  EXPECT_EQ(owners.of(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid), Owners::kRunner);
  EXPECT_EQ(owners.of(sid("system").data()), kRootUser);
  EXPECT_EQ(owners.of(sid("administrators").data()), kRootUser);
  std::uint32_t sysop = owners.of(sid("1001").data());
  std::uint32_t stranger = owners.of(sid("1002").data());
  EXPECT_NE(sysop, stranger);
  EXPECT_EQ(owners.of(sid("1001").data()), sysop) << "the same account, the same number";
  // Root is not listed here, yet its links are expected to be followed; the stranger's are not.
  const TrustedUsers trusted{Owners::kRunner, sysop};
  EntryFacts link;
  link.kind = EntryFacts::Kind::Link;
  for (auto [owner, follow] : {std::pair{sysop, true}, {stranger, false}, {kRootUser, true}, {Owners::kRunner, true}}) {
    link.owner = owner;
    EXPECT_EQ(mayFollowLink(link, trusted), follow) << owner;
  }
}

// Each name is opened from the handle of the directory before: a directory renamed on the way,
// and another put under its name, leaves the walk where it was.
TEST(WindowsPathWalk, TheWalkGoesOnFromWhatItOpenedNotFromTheNames) {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  // GetTempPathW ends its result with a backslash, so the name can follow directly. The process id
  // keeps simultaneous runs apart.
  std::wstring base = std::wstring(buffer, length) + L"vxwalk" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((base + L"\\board").c_str(), nullptr));
  HANDLE file = CreateFileW((base + L"\\board\\list.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "first", 5, &written, nullptr);
  CloseHandle(file);
  std::string host;
  // Turns the Win32 path into the host form: C:\Temp\vxwalk12 becomes /Temp/vxwalk12, as drive C
  // is left out.
  for (const std::string& component : directoryComponents(base)) host += "/" + component;
  Owners owners;
  std::string read;
  bool replaced = false;
  unsigned long error = walkHostPath(
      host + "/board/list.dat", true, owners, TrustedUsers{Owners::kRunner, Owners::kRunner},
      [&](HANDLE directory, const std::wstring& name) -> unsigned long {
        // Only list.dat is still to be opened here. Renaming board and planting a second one with
        // other contents tells the two ways of opening apart: from the handle the file reads
        // "first", by its full path it would read "other".
        HANDLE planted = INVALID_HANDLE_VALUE;
        if (MoveFileW((base + L"\\board").c_str(), (base + L"\\moved").c_str()) &&
            CreateDirectoryW((base + L"\\board").c_str(), nullptr)) {
          planted = CreateFileW((base + L"\\board\\list.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                nullptr);
        }
        replaced = planted != INVALID_HANDLE_VALUE && WriteFile(planted, "other", 5, &written, nullptr);
        CloseHandle(planted);
        Handle opened;
        // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE in the access mask, and lets the plain
        // ReadFile below wait for its data.
        if (unsigned long result = openIn(directory, name, GENERIC_READ | SYNCHRONIZE, FILE_SHARE_READ, FILE_OPEN,
                                          FILE_SYNCHRONOUS_IO_NONALERT, opened)) {
          return result;
        }
        char bytes[16] = {};
        DWORD got = 0;
        ReadFile(opened.get(), bytes, sizeof bytes, &got, nullptr);
        read.assign(bytes, got);
        return ERROR_SUCCESS;
      });
  EXPECT_EQ(error, static_cast<unsigned long>(ERROR_SUCCESS));
  // Without this check a rename that failed would leave the first file in place, and reading
  // "first" would prove nothing.
  EXPECT_TRUE(replaced) << "the directory was renamed and another put in its place";
  EXPECT_EQ(read, "first");
  for (const wchar_t* name : {L"\\moved\\list.dat", L"\\board\\list.dat"}) DeleteFileW((base + name).c_str());
  // A directory must be empty to be removed: the files go first, then the two directories, and the
  // base, with the empty suffix, last.
  for (const wchar_t* name : {L"\\moved", L"\\board", L""}) RemoveDirectoryW((base + name).c_str());
}

}  // namespace
}  // namespace vexlomar
