/*
 * Runs the Windows host file system against real files, mostly through FileChannels, the layer
 * that resolves the program's names and turns host failures into run errors. Tests usually prepare
 * files with put or direct Win32 calls, act through the layer or the host, and look at the disk
 * again with get and names, so that the check does not depend on the code under test. The layer
 * remembers directory listings, so a test that changes the directory behind it after a listing was
 * made calls forgetListings first.
 */
#include "platform/windows/WindowsFileSystem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "files/FileChannels.h"
#include "platform/windows/WindowsPaths.h"
#include "support/ErrorOf.h"

namespace vexlomar {
namespace {

// Wine keeps byte-range locks for the programs that take them but does not enforce them on
// reads and writes through other handles, as Windows does.
bool underWine() {
  // Wine's ntdll exports wine_get_version and the one of Windows does not. GetModuleHandleW adds
  // no reference to the library, so there is nothing to free.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring workingDirectory() {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
  // On success the length leaves out the terminating null, so the string ends with the path's last
  // character.
  return std::wstring(buffer, length);
}

// Each test runs in a scratch directory of its own, which is the current directory: under
// the temporary directory (on C: under wine), or beside the tests, which lie on another
// drive under wine.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { enter(temporaryDirectory()); }
  void TearDown() override { leave(); }

  static std::wstring temporaryDirectory() {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, buffer);
    return std::wstring(buffer, length);
  }

  // Makes and enters a scratch directory under parent. It overwrites previous_ and scratch_, so a
  // test that wants another place must call leave() first, or the first directory would stay
  // behind.
  void enter(std::wstring parent) {
    // GetTempPathW ends its path with a backslash while a current directory usually has none, so
    // one is added only where it is missing.
    if (!parent.empty() && parent.back() != L'\\') parent += L'\\';
    previous_ = workingDirectory();
    // Counts up from the process id until a name is free. The remainder keeps the name within
    // eight characters, as the 8.3 form needs: process 1234567 starts with vx234567.
    for (unsigned n = GetCurrentProcessId();; ++n) {
      scratch_ = parent + L"vx" + std::to_wstring(n % 1000000);
      if (CreateDirectoryW(scratch_.c_str(), nullptr)) break;
      // Only a name already in use is worth another try; any other failure would repeat for every
      // number and the loop would not end.
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    ASSERT_TRUE(SetCurrentDirectoryW(scratch_.c_str()));
  }

  // The order matters: channels close first because an open file can block its own deletion, and
  // the process moves out because Windows does not remove a directory that is a current one.
  void leave() {
    files.closeAllQuietly();
    SetCurrentDirectoryW(previous_.c_str());
    removeTree(scratch_);
  }

  // Empties the directory depth first, since RemoveDirectoryW takes only an empty one. Failures
  // are ignored and just leave something behind in the parent directory.
  static void removeTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = found.cFileName;
        // Following "." would recurse without end, and ".." would climb out of the scratch
        // directory and delete its neighbours.
        if (name == L"." || name == L"..") continue;
        std::wstring path = directory + L"\\" + name;
        // DeleteFileW refuses a read-only file, and one of the tests leaves such a file.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          removeTree(path);
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search, &found));
      // The search holds the directory open, so it has to end before the directory can be removed.
      FindClose(search);
    }
    RemoveDirectoryW(directory.c_str());
  }

  // Creates the file or replaces its contents. The handle shares nothing, so no channel may have
  // the file open at the time.
  static void put(const std::wstring& name, const std::string& bytes) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Shares reading and writing, so that it can look at a file a channel still has open. It returns
  // at most 65536 bytes, and "(missing)" for a file that cannot be opened, which tells it from an
  // empty one.
  static std::string get(const std::wstring& name) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }
  static std::vector<std::wstring> names() {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
      std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") out.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order of a directory search depends on the file system, so the names are sorted to
    // compare them. Capitals come before small letters: Bullet1.asc, Misc, TagPos.Dat.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::wstring scratch_;
  std::wstring previous_;
  // Members are built in the order of declaration, and files is built from host, so host has to
  // stand first.
  WindowsFileSystem host;
  FileChannels files{host};
};

TEST_F(WindowsFileSystemTest, CurrentDirectoryIsTheWorkingDirectoryFromItsDrive) {
  EXPECT_EQ(host.currentDirectory(), directoryComponents(workingDirectory()));
  // Names with the drive C: lead there from anywhere; under wine the temporary directory
  // is on C: and its components are of the 8.3 form.
  std::wstring here = workingDirectory();
  if (here.size() < 3 || (here[0] != L'C' && here[0] != L'c')) GTEST_SKIP() << "not on drive C:";
  put(L"bull.asc", "on C:\r\n");
  std::string absolute = "C:";
  // On drive C: the components hold no drive, so it is put in front here: TEMP and VX1234 give
  // C:\TEMP\VX1234. On another drive the first component is the drive itself.
  for (const auto& component : host.currentDirectory()) absolute += "\\" + component;
  absolute += "\\BULL.ASC";
  // A directory above, such as a long user name, may not fit the 8.3 form; the layer then refuses
  // the whole name, which says nothing about the drive.
  if (errorOf([&] { files.findFile(absolute); }) == kBadFileName) GTEST_SKIP() << "no 8.3 form: " << absolute;
  EXPECT_EQ(files.findFile(absolute), "BULL.ASC");
  files.openForInput(absolute, 1);
  EXPECT_EQ(files.readLine(1), "on C:");
}

TEST_F(WindowsFileSystemTest, FindsFilesWhateverTheirCaseAndCreatesTheCallersCase) {
  put(L"TagPos.Dat", "abcd");
  ASSERT_TRUE(CreateDirectoryW(L"Misc", nullptr));
  put(L"Misc\\Bull.ASC", "old");
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
  EXPECT_EQ(files.findFile("MISC\\bull.asc"), "BULL.ASC");
  files.openRecordFile("TAGPOS.DAT", 1);
  files.writeRecord(1, 1, "wxyz", 4);
  files.openForOutput("misc/BULL.asc", 2);
  files.writeLine(2, "new");
  files.openForOutput("Bullet1.asc", 3, 20);
  files.writeLine(3, "line");
  files.closeAllQuietly();
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"Bullet1.asc", L"Misc", L"TagPos.Dat"}));
  EXPECT_EQ(get(L"TagPos.Dat"), "wxyz");
  EXPECT_EQ(get(L"Misc\\Bull.ASC"), "new\r\n");
  EXPECT_EQ(get(L"Bullet1.asc"), "line\r\n");

  files.openForInput("bullet1.ASC", 1);
  EXPECT_EQ(files.readLine(1), "line");
  // The CR LF after "line" ends that line and does not begin an empty second one.
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kInputPastEndOfFile);
  files.closeChannel(1);
  files.deleteFile("BULLET1.ASC");
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"Misc", L"TagPos.Dat"}));
}

TEST_F(WindowsFileSystemTest, BytesGoToTheFileUntranslatedAndRecordsChangeOnlyTheirBytes) {
  put(L"long.asc", std::string(100, 'x'));
  files.openForOutput("long.asc", 1);
  // Five bytes go in and seven come out, the last two being the line end. The LF gains no CR, 0x1A
  // does not end the file, and nothing remains of the hundred old bytes.
  files.writeLine(1, std::string("a\nb\x1A\r", 5));
  files.closeChannel(1);
  EXPECT_EQ(get(L"long.asc"), std::string("a\nb\x1A\r\r\n", 7));
  put(L"tagpos.dat", "0123456789");
  files.forgetListings();  // changed behind the layer's back
  files.openRecordFile("tagpos.dat", 2);
  // Records count from 1, so record 1 of four bytes covers offsets 0 to 3 and "456789" stays. The
  // explicit lengths keep the null bytes from ending the strings.
  files.writeRecord(2, 1, "\0\0\0@", 4);
  files.closeChannel(2);
  EXPECT_EQ(get(L"tagpos.dat"), std::string("\0\0\0@456789", 10));
}

TEST_F(WindowsFileSystemTest, TheReadOnlyAttributeIsHonoured) {
  put(L"tagpos.dat", "abcd");
  ASSERT_TRUE(SetFileAttributesW(L"tagpos.dat", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
  EXPECT_EQ(errorOf([&] { files.openForOutput("tagpos.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.deleteFile("tagpos.dat"); }), kPathFileAccessError);
  // A record file opens even when it is read-only, because it may only be read; the refusal comes
  // with the first write.
  files.openRecordFile("tagpos.dat", 2);
  char bytes[4];
  files.readRecord(2, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  EXPECT_EQ(errorOf([&] { files.writeRecord(2, 1, "wxyz", 4); }), kPathFileAccessError);
  EXPECT_EQ(get(L"tagpos.dat"), "abcd");
  // The host itself refuses too, when the layer does not look first.
  std::unique_ptr<HostFile> file;
  std::string path;
  // The host takes its paths from the root with forward slashes, unlike the layer's names: TEMP
  // and VX1234 give /TEMP/VX1234.
  for (const auto& component : host.currentDirectory()) path += "/" + component;
  EXPECT_EQ(host.open(path + "/tagpos.dat", HostOpenMode::Write, HostOpening::Existing, file),
            HostStatus::AccessDenied);
  EXPECT_EQ(host.remove(path + "/tagpos.dat"), HostStatus::AccessDenied);
}

TEST_F(WindowsFileSystemTest, HiddenAndSystemFilesAreNeverFound) {
  put(L"tagpos.dat", "abcd");
  put(L"vexlomar.cfg", "");
  ASSERT_TRUE(SetFileAttributesW(L"tagpos.dat", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(L"vexlomar.cfg", FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(files.findFile("tagpos.dat"), "");
  EXPECT_EQ(files.findFile("*.*"), "");
  EXPECT_EQ(errorOf([&] { files.deleteFile("*.*"); }), kFileNotFound);
  // The file is not found, yet its name is taken, so the open must fail instead of emptying the
  // hidden file; the last check shows its bytes unchanged.
  EXPECT_EQ(errorOf([&] { files.openForOutput("tagpos.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(get(L"tagpos.dat"), "abcd");
}

TEST_F(WindowsFileSystemTest, MissingDirectoriesDirectoriesAndDevicesInPlaceOfFiles) {
  EXPECT_EQ(errorOf([&] { files.openForOutput("nodir\\bull.asc", 1); }), kPathNotFound);
  EXPECT_EQ(errorOf([&] { files.findFile("nodir\\*.*"); }), kPathNotFound);
  EXPECT_EQ(errorOf([&] { files.findFile("C:\\NOWHERE\\BULL.ASC"); }), kPathNotFound);
  put(L"plain.dat", "");
  files.forgetListings();  // changed behind the layer's back
  EXPECT_EQ(errorOf([&] { files.openForOutput("plain.dat\\bull.asc", 1); }), kPathNotFound);
  ASSERT_TRUE(CreateDirectoryW(L"dir.dat", nullptr));
  files.forgetListings();
  EXPECT_EQ(errorOf([&] { files.openForInput("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openForOutput("DIR.DAT", 1); }), kPathFileAccessError);
  // Deleting looks for files only, so a directory counts as not found, while opening one by the
  // same name is an access error.
  EXPECT_EQ(errorOf([&] { files.deleteFile("dir.dat"); }), kFileNotFound);
  EXPECT_EQ(files.findFile("dir.dat"), "");
  EXPECT_EQ(errorOf([&] { files.openForInput("missing.dat", 1); }), kFileNotFound);
  // The names Windows keeps for its devices are refused instead of reaching the device.
  EXPECT_EQ(errorOf([&] { files.openForOutput("con", 1); }), kPathFileAccessError);
  // An extension does not turn a device name into an ordinary one.
  EXPECT_EQ(errorOf([&] { files.openForOutput("NUL.ASC", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openRecordFile("COM1", 1); }), kPathFileAccessError);
  // The listing also proves that none of the refused opens left a file behind.
  EXPECT_EQ(names(), (std::vector<std::wstring>{L"dir.dat", L"plain.dat"}));
}

TEST_F(WindowsFileSystemTest, AFileAnotherProgramDoesNotShareIsPermissionDenied) {
  put(L"bull.asc", "line\r\n");
  // A share mode of 0 makes Windows refuse other opens for reading, writing or deleting until this
  // handle is closed.
  HANDLE other = CreateFileW(L"bull.asc", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(errorOf([&] { files.openForOutput("bull.asc", 1); }), kPermissionDenied);
  EXPECT_EQ(errorOf([&] { files.openForInput("bull.asc", 1); }), kPermissionDenied);
  // A file that cannot be deleted because it is in use is reported as not found, unlike the two
  // opens above.
  EXPECT_EQ(errorOf([&] { files.deleteFile("bull.asc"); }), kFileNotFound);
  CloseHandle(other);
}

TEST_F(WindowsFileSystemTest, ARangeAnotherProgramLocksRefusesTheTransfer) {
  if (underWine()) GTEST_SKIP() << "wine does not enforce byte-range locks";
  put(L"bull.asc", "line\r\n");
  HANDLE other = CreateFileW(L"bull.asc", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  // The zeroed OVERLAPPED starts the range at offset 0, and its 100 bytes cover the six of the
  // file; a lock may reach past the end.
  ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &whole));
  // The open succeeds because the other handle shares reading and writing; the lock is met only by
  // the read.
  files.openForInput("bull.asc", 1);
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kPermissionDenied);
  files.closeChannel(1);
  // Windows unlocks a range only if it is exactly the one that was locked, so offset and length
  // repeat those above.
  UnlockFileEx(other, 0, 100, 0, &whole);
  CloseHandle(other);
  files.openForInput("bull.asc", 1);
  EXPECT_EQ(files.readLine(1), "line");
}

TEST_F(WindowsFileSystemTest, NamesOutsideTheCodePageAreListedButNeverMatch) {
  put(L"\u00C9COLE.ASC", "accent\r\n");
  put(L"\u0141ODZ.ASC", "");
  // Octal 220 is 0x90, the code page's capital E acute, which the disk holds as U+00C9.
  EXPECT_EQ(files.findFile("\220cole.asc"), "\220COLE.ASC");
  files.openForInput("\220COLE.ASC", 1);
  EXPECT_EQ(files.readLine(1), "accent");
  files.closeChannel(1);
  // U+0141 has no code in the code page, so not even a wildcard matches the name, and the *.ASC
  // deletion below leaves that file alone.
  EXPECT_EQ(files.findFile("?ODZ.ASC"), "");
  files.deleteFile("*.ASC");
  EXPECT_EQ(names(), std::vector<std::wstring>{L"\u0141ODZ.ASC"});
  // A new name in the code page becomes its characters on the disk.
  files.openForOutput("\216rger.asc", 1);
  files.closeChannel(1);
  // Octal 216 is 0x8E, the code page's capital A umlaut, U+00C4 on the disk. The empty string
  // shows that the file exists, since a missing one reads as "(missing)".
  EXPECT_EQ(get(L"\u00C4rger.asc"), "");
}

TEST_F(WindowsFileSystemTest, AWorkingDirectoryOnAnotherDriveKeepsRelativeNamesThere) {
  // SetUp has already entered the temporary directory. Leaving it returns to where the tests were
  // started, which previous_ still names.
  leave();
  std::wstring tests = previous_;
  if (tests.size() < 2 || tests[1] != L':' || tests[0] == L'C' || tests[0] == L'c') {
    // TearDown calls leave() once more, so a scratch directory has to be current again before the
    // test is skipped.
    enter(temporaryDirectory());
    GTEST_SKIP() << "the tests lie on drive C:";
  }
  enter(tests);
  EXPECT_EQ(host.currentDirectory().front(), std::string(1, static_cast<char>(towupper(tests[0]))) + ":");
  files.openForOutput("bull.asc", 1);
  files.writeLine(1, "here");
  files.closeChannel(1);
  EXPECT_EQ(get(L"bull.asc"), "here\r\n");
  EXPECT_EQ(files.findFile("BULL.ASC"), "BULL.ASC");
  EXPECT_EQ(errorOf([&] { files.findFile("\\VX-NONE\\BULL.ASC"); }), kPathNotFound);
}

// A new file's name is unguessable, and a killed run's leftover goes while one a live run
// holds open stays, as does anything that is no plain file.
TEST_F(WindowsFileSystemTest, NewFileNamesAreUnguessableAndOnlyDeadRunsLeftoversGo) {
  std::string first = host.newFileTag();
  std::string second = host.newFileTag();
  EXPECT_EQ(first.size(), 16u);
  EXPECT_NE(first, second);
  // A tag containing the process id could be worked out by another program.
  EXPECT_EQ(first.find(std::to_string(GetCurrentProcessId())), std::string::npos);

  std::string here;
  for (const auto& component : host.currentDirectory()) here += "/" + component;
  put(L".bull.asc~dead", "killed");
  put(L".bull.asc~live", "writing");
  ASSERT_TRUE(CreateDirectoryW(L".bull.asc~dir", nullptr));
  // This handle shares even deletion, so a plain delete would succeed; removeLeftover has to find
  // out for itself that the file is in use.
  HANDLE live = CreateFileW(L".bull.asc~live", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  EXPECT_EQ(host.removeLeftover(here + "/.bull.asc~dead"), HostStatus::Ok);
  EXPECT_NE(host.removeLeftover(here + "/.bull.asc~live"), HostStatus::Ok);
  EXPECT_NE(host.removeLeftover(here + "/.bull.asc~dir"), HostStatus::Ok);
  CloseHandle(live);
  EXPECT_EQ(names(), (std::vector<std::wstring>{L".bull.asc~dir", L".bull.asc~live"}));
}

}  // namespace
}  // namespace vexlomar
