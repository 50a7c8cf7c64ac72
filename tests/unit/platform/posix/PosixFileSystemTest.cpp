#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/RunError.h"
#include "files/FileChannels.h"
#include "support/ErrorOf.h"

namespace vexlomar {
namespace {

namespace fsys = std::filesystem;

// Each test runs in a scratch directory of its own, which is the current directory.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlomar-files-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    previous_ = fsys::current_path();
    fsys::current_path(scratch_);
  }
  void TearDown() override {
    // Leave the scratch directory before it is removed, so the next test does not start in a
    // directory that is gone.
    fsys::current_path(previous_);
    std::error_code ignored;
    // Removing entries needs write permission on the directory, so the owner's rights come back
    // first. The error code overloads keep a failed cleanup from throwing.
    fsys::permissions(scratch_, fsys::perms::owner_all, fsys::perm_options::add, ignored);
    fsys::remove_all(scratch_, ignored);
  }

  static void put(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  static std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fsys::directory_iterator(".")) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Runs the body in a child process (for limits that must not touch the test process)
  // and gives the error number it met, or 0.
  static int inChild(const std::function<void()>& body) {
    pid_t child = ::fork();
    // The child leaves by _exit with the error number as its status, so it never returns into the
    // test or runs TearDown on the shared directory. A status holds eight bits, so only numbers up
    // to 255 come through whole.
    if (child == 0) {
      int error = errorOf(body);
      ::_exit(error);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal is moved above the range of exit statuses: SIGKILL, number 9, gives 1009
    // and cannot pass for an error number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  fsys::path scratch_;
  fsys::path previous_;
  PosixFileSystem host;
  // Built from host, so it must be declared after it. Both exist before SetUp changes directory,
  // so the host has to look up the working directory when asked, not when constructed.
  FileChannels files{host};
};

TEST_F(PosixFileSystemTest, CurrentDirectoryIsTheWorkingDirectorySplit) {
  std::vector<std::string> expected;
  // The canonical path has its links resolved and relative_path drops the root: /tmp/x becomes
  // "tmp", "x".
  for (const auto& part : fsys::canonical(scratch_).relative_path()) expected.push_back(part);
  EXPECT_EQ(host.currentDirectory(), expected);
}

TEST_F(PosixFileSystemTest, FindsFilesWhateverTheirCaseAndCreatesTheCallersCase) {
  put("TagPos.Dat", "abcd");
  fsys::create_directory("Misc");
  put("Misc/Bull.ASC", "old");
  // The answer is the bare name in capitals, without the directory and whatever the case on disk.
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
  EXPECT_EQ(files.findFile("MISC\\bull.asc"), "BULL.ASC");
  files.openRecordFile("TAGPOS.DAT", 1);
  // Record 1 starts at the first byte, so four bytes replace the whole of "abcd".
  files.writeRecord(1, 1, "wxyz", 4);
  files.openForOutput("misc/BULL.asc", 2);
  files.writeLine(2, "new");
  files.openForOutput("Bullet1.asc", 3, 20);
  files.writeLine(3, "line");
  files.closeAllQuietly();
  EXPECT_EQ(names(), (std::vector<std::string>{"Bullet1.asc", "Misc", "TagPos.Dat"}));
  EXPECT_EQ(get("TagPos.Dat"), "wxyz");
  EXPECT_EQ(get("Misc/Bull.ASC"), "new\r\n");
  EXPECT_EQ(get("Bullet1.asc"), "line\r\n");

  files.openForInput("bullet1.ASC", 1);
  EXPECT_EQ(files.readLine(1), "line");
  EXPECT_EQ(errorOf([&] { files.readLine(1); }), kInputPastEndOfFile);
  files.closeChannel(1);
  files.deleteFile("BULLET1.ASC");
  EXPECT_FALSE(fsys::exists("Bullet1.asc"));
}

// A read stops at the size the file had when it was opened or last read, without asking
// once more for nothing; bytes added since are there for the next read.
TEST_F(PosixFileSystemTest, AReadStopsAtTheKnownSizeAndAGrownFileReadsOn) {
  put("grows.txt", "abc");
  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host.open(scratch_ / "grows.txt", HostOpenMode::Read, HostOpening::Existing, file), HostStatus::Ok);
  char buffer[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(file->readAt(0, buffer, sizeof buffer, got), HostStatus::Ok);
  EXPECT_EQ(std::string(buffer, got), "abc");
  std::ofstream("grows.txt", std::ios::binary | std::ios::app) << "defg";
  ASSERT_EQ(file->readAt(got, buffer, sizeof buffer, got), HostStatus::Ok);
  EXPECT_EQ(std::string(buffer, got), "defg");
  // Offset 7 is the end, 3 bytes plus the 4 added: reading there succeeds with nothing and is no
  // error.
  ASSERT_EQ(file->readAt(7, buffer, sizeof buffer, got), HostStatus::Ok);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file->close(), HostStatus::Ok);
}

TEST_F(PosixFileSystemTest, TheReadOnlyBitIsHonouredUnderAnyAccount) {
  put("tagpos.dat", "abcd");
  ::chmod("tagpos.dat", 0444);
  // Root may write to a file of mode 0444 as far as the kernel is concerned, so under root this
  // holds only if the layer looks at the mode itself.
  EXPECT_EQ(errorOf([&] { files.openForOutput("tagpos.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.deleteFile("tagpos.dat"); }), kPathFileAccessError);
  // A record file that may not be written still opens for reading; the refusal comes with the
  // first write.
  files.openRecordFile("tagpos.dat", 2);
  char bytes[4];
  files.readRecord(2, 1, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  EXPECT_EQ(errorOf([&] { files.writeRecord(2, 1, "wxyz", 4); }), kPathFileAccessError);
  EXPECT_EQ(get("tagpos.dat"), "abcd");
  EXPECT_EQ(files.findFile("tagpos.dat"), "TAGPOS.DAT");
}

TEST_F(PosixFileSystemTest, MissingDirectoriesAndDirectoriesInPlaceOfFiles) {
  EXPECT_EQ(errorOf([&] { files.openForOutput("nodir\\bull.asc", 1); }), kPathNotFound);
  EXPECT_EQ(errorOf([&] { files.findFile("nodir\\*.*"); }), kPathNotFound);
  put("plain.dat", "");
  EXPECT_EQ(errorOf([&] { files.openForOutput("plain.dat\\bull.asc", 1); }), kPathNotFound);
  fsys::create_directory("dir.dat");
  files.forgetListings();  // changed behind the layer's back
  EXPECT_EQ(errorOf([&] { files.openForInput("dir.dat", 1); }), kPathFileAccessError);
  EXPECT_EQ(errorOf([&] { files.openForOutput("DIR.DAT", 1); }), kPathFileAccessError);
  // Deleting and searching pass over a directory as if nothing had the name, while opening it is
  // an access error.
  EXPECT_EQ(errorOf([&] { files.deleteFile("dir.dat"); }), kFileNotFound);
  EXPECT_EQ(files.findFile("dir.dat"), "");
  EXPECT_EQ(errorOf([&] { files.openForInput("missing.dat", 1); }), kFileNotFound);
  EXPECT_TRUE(fsys::is_directory("dir.dat"));
}

// A FIFO with nothing at its other end would block an open for good.
TEST_F(PosixFileSystemTest, AFifoInPlaceOfAFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo("vexlomar.cfg", 0666), 0);
  // A search does not see the FIFO, yet opening it reports an access error and not a missing file.
  EXPECT_EQ(files.findFile("vexlomar.cfg"), "");
  EXPECT_EQ(inChild([&] { files.openForOutput("vexlomar.cfg", 3); }), kPathFileAccessError);
  EXPECT_EQ(inChild([&] { files.openForInput("vexlomar.cfg", 1); }), kPathFileAccessError);
}

TEST_F(PosixFileSystemTest, SymlinksToFilesArePlainFilesAndDotFilesAreHidden) {
  put("target.txt", "through the link\r\n");
  fsys::create_symlink("target.txt", "link.dat");
  fsys::create_symlink("nowhere.txt", "dangling.dat");
  put(".hidden", "");
  EXPECT_EQ(files.findFile("link.dat"), "LINK.DAT");
  files.openForInput("LINK.DAT", 1);
  EXPECT_EQ(files.readLine(1), "through the link");
  EXPECT_EQ(files.findFile("dangling.dat"), "");
  EXPECT_EQ(errorOf([&] { files.openForOutput("dangling.dat", 2); }), kPathFileAccessError);
  EXPECT_FALSE(fsys::exists("nowhere.txt"));
  fsys::remove("target.txt");
  fsys::remove("link.dat");
  files.forgetListings();  // changed behind the layer's back
  // What remains is a link to nothing and a dot file, and the wildcard matches neither.
  EXPECT_EQ(files.findFile("*.*"), "");
}

// A new file is made by the opening itself: whatever holds the name by then is refused and
// never written through, a link above all, wherever it leads.
TEST_F(PosixFileSystemTest, ANewFileIsRefusedWhereverSomethingHoldsItsName) {
  put("target.txt", "kept");
  put("plain.dat", "kept too");
  fsys::create_symlink("target.txt", "link.dat");
  fsys::create_symlink("nowhere.txt", "dangling.dat");
  for (const char* name : {"plain.dat", "link.dat", "dangling.dat"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<HostFile> file;
    EXPECT_EQ(host.open(scratch_ / name, HostOpenMode::Write, HostOpening::CreateNew, file), HostStatus::AlreadyExists);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(get("target.txt"), "kept");
  EXPECT_EQ(get("plain.dat"), "kept too");
  EXPECT_FALSE(fsys::exists("nowhere.txt"));

  std::unique_ptr<HostFile> file;
  ASSERT_EQ(host.open(scratch_ / "new.dat", HostOpenMode::ReadWrite, HostOpening::CreateNew, file), HostStatus::Ok);
  EXPECT_TRUE(fsys::is_regular_file(fsys::symlink_status("new.dat")));
}

TEST_F(PosixFileSystemTest, AFileLockedByAnotherProgramIsPermissionDenied) {
  put("bull.asc", "");
  // flock ties the lock to this one open, so another open of the file conflicts with it even
  // within the same process.
  int other = ::open("bull.asc", O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(errorOf([&] { files.openForOutput("bull.asc", 1); }), kPermissionDenied);
  EXPECT_EQ(errorOf([&] { files.openForInput("bull.asc", 1); }), kPermissionDenied);
  ::close(other);
  // Closing the descriptor dropped the lock, and the refused opens left channel 1 free for use.
  files.openForOutput("bull.asc", 1);
}

// A shared lock or a read lock, which anyone who may read a file can take, neither stops nor
// holds up a run that replaces the file: the reader keeps reading the file he has open, whole,
// while the name takes the new one.
TEST_F(PosixFileSystemTest, AReadersLockNeitherStopsNorHoldsUpAReplacement) {
  put("bull.asc", "old");
  put("tagpos.dat", "1234");
  int bulletin = ::open("bull.asc", O_RDONLY);
  int counter = ::open("tagpos.dat", O_RDONLY);
  ASSERT_EQ(::flock(bulletin, LOCK_SH), 0);
  struct flock shared = {};
  shared.l_type = F_RDLCK;
  shared.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(counter, F_SETLK, &shared), 0);
  EXPECT_EQ(inChild([&] {
              files.openForOutput("bull.asc", 1);
              files.writeLine(1, "new");
              files.closeChannel(1);
              files.openRecordFile("tagpos.dat", 2);
              files.writeRecord(2, 1, "5678", 4);
              files.closeChannel(2);
            }),
            0);
  EXPECT_EQ(get("bull.asc"), "new\r\n");
  EXPECT_EQ(get("tagpos.dat"), "5678");
  char held[4] = {};
  EXPECT_EQ(::pread(bulletin, held, 3, 0), 3);
  EXPECT_EQ(std::string(held, 3), "old") << "the reader's file is as it was";
  ::close(bulletin);
  ::close(counter);
}

TEST_F(PosixFileSystemTest, FileSizeLimitIsDiskFullAndHandleLimitIsTooManyFiles) {
  EXPECT_EQ(inChild([&] {
              ::signal(SIGXFSZ, SIG_IGN);  // as the terminal session has it in a run
              // The line is 102 bytes with its CR LF, well over the limit of 10. With the signal
              // ignored the write fails instead of killing the child.
              rlimit limit{10, 10};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              files.openForOutput("bull.asc", 1);
              files.writeLine(1, std::string(100, 'x'));
              // Part of the body, so that a failure that shows only at the close is caught as
              // well.
              files.closeChannel(1);
            }),
            kDiskFull);
  EXPECT_FALSE(fsys::exists(scratch_ / "bull.asc")) << "what did not fit is never a file";
  EXPECT_TRUE(fsys::is_empty(scratch_)) << "nor left beside it";

  // The same calls once with handles to spare: the sanitizers check each virtual call the
  // first time they meet it, which needs handles of their own.
  files.openForOutput("one.asc", 1);
  files.closeChannel(1);
  EXPECT_EQ(inChild([&] {
              rlimit limit{};
              ::getrlimit(RLIMIT_NOFILE, &limit);
              // dup returns the lowest free number, and the limit is one above the highest number
              // allowed. If 5 is free, the limit becomes 6: one.asc can have 5 and two.asc gets
              // nothing.
              int lowestFree = ::dup(0);
              ::close(lowestFree);
              limit.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;  // room for one more file
              ::setrlimit(RLIMIT_NOFILE, &limit);
              files.openForOutput("one.asc", 1);
              files.openForOutput("two.asc", 2);
            }),
            kTooManyFiles);
}

TEST_F(PosixFileSystemTest, PermissionsRefusedByTheHost) {
  if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  put("secret.dat", "");
  ::chmod("secret.dat", 0);
  EXPECT_EQ(errorOf([&] { files.openForInput("secret.dat", 1); }), kPathFileAccessError);
  // Mode 0500 lets the owner list and enter the directory but not create a file in it.
  fsys::create_directory("locked");
  ::chmod("locked", 0500);
  files.forgetListings();  // the directory came after the board was last listed
  EXPECT_EQ(errorOf([&] { files.openForOutput("locked\\new.asc", 1); }), kPathFileAccessError);
}

// A directory the run may search but not read (0711 for others, as home directories often
// are; 0311 here, so that its owner cannot read it either) is gone through by the name as
// given, as the kernel's own lookup does.
TEST_F(PosixFileSystemTest, ADirectoryThatMayOnlyBeSearchedIsGoneThroughByTheNameAsGiven) {
  fsys::create_directories("home/public_html");
  put("home/public_html/bull.asc", "old");
  ::chmod("home", 0311);
  files.openForOutput("home\\public_html\\bull.asc", 1);
  files.writeLine(1, "new");
  files.closeChannel(1);
  ::chmod("home", 0755);
  EXPECT_EQ(get("home/public_html/bull.asc"), "new\r\n");
}

// What lies in a folder every user may write could be anyone's, put there in place of what
// the name meant: such a folder on the way is refused, and a sticky one (as /tmp) is only gone
// through into a directory of a user the run trusts, here its own.
TEST_F(PosixFileSystemTest, AFolderEveryUserMayWriteIsRefusedOnTheWayAndAStickyOneOnlyGoneThrough) {
  fsys::create_directories("open");
  fsys::create_directories("sticky/mine");
  for (const char* name : {"open/list.dat", "sticky/list.dat", "sticky/mine/list.dat"}) put(name, "line\r\n");
  ::chmod("open", 0777);
  ::chmod("sticky", 01777);
  EXPECT_EQ(errorOf([&] { files.openForInput("open\\list.dat", 1); }), kPermissionDenied);
  EXPECT_EQ(errorOf([&] { files.openForInput("sticky\\list.dat", 1); }), kPermissionDenied);
  files.openForInput("sticky\\mine\\list.dat", 1);
  EXPECT_EQ(files.readLine(1), "line");
}

}  // namespace
}  // namespace vexlomar
