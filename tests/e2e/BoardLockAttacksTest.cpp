// What others may plant or hold in a board to stop its runs or make them destroy each other's
// work: names of the runs' new files, readers' locks, anything but a plain file at the board
// lock's name, a file system without locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/NodeAccounts.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string list(int lines) {
  std::string text;
  for (int line = 1; line <= lines; ++line) text += "Tagline " + std::to_string(line) + "\r\n";
  return text + "\r\n";
}

// Runs started together, each with standard output and error of its own; waits for all.
struct TogetherRun {
  std::string status;
  std::string out;
  std::string err;
};
std::vector<TogetherRun> runTogether(const BoardDir& board, int count, const std::vector<std::string>& wrapper = {}) {
  BoardDir io;
  std::vector<pid_t> pids;
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::string program = defaultProgram();
  for (int i = 0; i < count; ++i) {
    std::string out = io.pathOf("out" + std::to_string(i));
    std::string err = out + ".err";
    std::vector<std::string> words = wrapper;
    words.push_back(program);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      int in = ::open("/dev/null", O_RDONLY);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(120);
      char byte;
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      if (::chdir(board.path().c_str()) != 0) ::_exit(121);
      // A sanitizer's leak check cannot work under a tracer.
      if (!wrapper.empty()) ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(122);
    }
    pids.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<TogetherRun> runs;
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    TogetherRun run;
    run.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status));
    run.out = io.read("out" + std::to_string(i));
    run.err = io.read("out" + std::to_string(i) + ".err");
    runs.push_back(run);
  }
  return runs;
}

// Something at the board lock's name that is no lock to honour: 40 runs started together all
// stop with the reason and change nothing, where they used to go on unlocked and destroy each
// other's new files.
TEST(BoardLockAttacks, AnythingButAPlainFileOfTheBoardsWritersAtTheLocksNameStopsTheRuns) {
  struct Case {
    const char* name;
    std::function<void(const BoardDir& board)> plant;
    int runs;
    const char* reason;
    bool needsRoot;
  } cases[] = {
      {"a directory", [](const BoardDir& b) { b.makeDir(kBoardLockFile); }, 40, "is a directory", false},
      {"a FIFO", [](const BoardDir& b) { ASSERT_EQ(::mkfifo(b.pathOf(kBoardLockFile).c_str(), 0666), 0); }, 40, "FIFO",
       false},
      {"a link", [](const BoardDir& b) { ASSERT_EQ(::symlink("/dev/null", b.pathOf(kBoardLockFile).c_str()), 0); }, 1,
       "symbolic link", false},
      {"a stranger's file",
       [](const BoardDir& b) {
         b.write(kBoardLockFile, "", 0666);
         giveTo(b.pathOf(kBoardLockFile), kStranger.uid, kStranger.gid);
       },
       1, "belongs to user 64103", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("skipped %s: needs root, to give the file to another user\n", c.name);
      continue;
    }
    BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(100)}, {"tagpos.dat", counter(1)}});
    c.plant(board);
    const auto before = board.snapshot();
    std::vector<TogetherRun> runs = runTogether(board, c.runs);
    ASSERT_EQ(runs.size(), static_cast<size_t>(c.runs));
    for (const TogetherRun& r : runs) {
      EXPECT_EQ(r.status, "exit 255") << escapeBytes(r.out);
      EXPECT_TRUE(endsWithError(r.out, "Permission denied")) << escapeBytes(r.out);
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    EXPECT_EQ(describeChanges(before, board.snapshot()), "");
    struct stat still = {};
    EXPECT_EQ(::lstat(board.pathOf(kBoardLockFile).c_str(), &still), 0) << "what was planted is left to the SysOp";
  }
}

// A shared flock or an fcntl read lock, which anyone who may read a file can take, never stops
// a run nor makes it wait; a write lock on a file the run reads or replaces still does.
TEST(BoardLockAttacks, AReadersLocksNeverHoldARunUpAndAWritersLockStillDoes) {
  // The lock: a shared flock when kind is 0, else an fcntl lock of that type.
  struct Case {
    const char* name;
    const char* file;
    short kind;
    bool writeLock;
  } cases[] = {
      {"a shared flock on the counter", "tagpos.dat", 0, false},
      {"a shared flock on the list", "VEXLOMAR.DAT", 0, false},
      {"an fcntl read lock on the counter", "tagpos.dat", F_RDLCK, false},
      {"an fcntl write lock on the counter", "tagpos.dat", F_WRLCK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}, {"tagpos.dat", counter(1)}});
    int fd = ::open(board.pathOf(c.file).c_str(), (c.writeLock ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock range = {};
    range.l_type = c.kind;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(c.kind == 0 ? ::flock(fd, LOCK_SH) : ::fcntl(fd, F_OFD_SETLK, &range), 0);
    Clock::time_point start = Clock::now();
    RedirectResult r = runRedirected(board);
    auto took = Clock::now() - start;
    ::close(fd);
    if (c.writeLock) {
      EXPECT_EQ(r.status(), "exit 255") << r.describe();
      EXPECT_TRUE(endsWithError(r.stdoutBytes, "Permission denied")) << escapeBytes(r.stdoutBytes);
      EXPECT_EQ(board.read("tagpos.dat"), counter(1));
    } else {
      EXPECT_EQ(r.status(), "exit 0") << r.describe();
      EXPECT_EQ(board.read("tagpos.dat"), counter(2));
      EXPECT_LT(took, std::chrono::seconds(2)) << "waited";
    }
  }
}

bool holdLocked(void* context) {
  auto* path = static_cast<std::string*>(context);
  static int fd = -1;
  if (fd < 0) {
    fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return false;
    return true;
  }
  ::pause();
  return true;
}

// The names of new files were the process id: another node account that pre-planted
// directories under the coming ids stopped every run. Now the names are random and a name
// taken is tried again; the clean-up removes only a plain file of the run's user or of the
// board's owner that no live run is writing.
TEST(BoardLockAttacks, PlantedNewFileNamesStopNoRunAndOnlyDeadRunsLeftoversGo) {
  if (std::string why = accountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  BoardDir board({{"vexlomar.cfg", kConfig},
                  {"VEXLOMAR.DAT", list(3)},
                  {"tagpos.dat", counter(1)},
                  {"bullet1.asc", kOldBulletin}});
  board.chownAll(kSysop.uid, kNodesGroup);
  ::chmod(board.path().c_str(), 02775);
  // What the other node account plants: directories under the ids that come next, a FIFO,
  // files of his own under the names of leftovers.
  int next = 0;
  {
    std::FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "r");
    if (last != nullptr) {
      if (std::fscanf(last, "%d", &next) != 1) next = 0;
      std::fclose(last);
    }
  }
  std::vector<std::string> planted;
  for (int pid = next + 1; pid <= next + 300; ++pid) {
    for (const char* file : {"tagpos.dat", "bullet1.asc"})
      planted.push_back(std::string(".") + file + "~" + std::to_string(pid));
  }
  for (const std::string& name : planted) {
    board.makeDir(name, 0755);
    giveTo(board.pathOf(name), kNode.uid, kNodesGroup);
  }
  ASSERT_EQ(::mkfifo(board.pathOf(".bullet1.asc~fifo").c_str(), 0666), 0);
  board.write(".tagpos.dat~hisown", "x");
  giveTo(board.pathOf(".tagpos.dat~hisown"), kNode.uid, kNodesGroup);
  // What the SysOp's own runs left: one killed (no lock on it), one still writing.
  board.write(".bullet1.asc~killed", "half a bulletin");
  giveTo(board.pathOf(".bullet1.asc~killed"), kSysop.uid, kNodesGroup);
  std::string live = board.pathOf(".tagpos.dat~stillwriting");
  AccountProcess writer(kSysop, holdLocked, &live);
  writer.waitReady();

  for (int run = 0; run < 3; ++run) {
    AccountRun r = runAs(kSysop, board.path());
    EXPECT_EQ(r.status, "exit 0") << escapeBytes(r.out) << r.err;
  }
  EXPECT_EQ(board.read("tagpos.dat"), counter(4));
  for (const std::string& name : planted) EXPECT_TRUE(board.exists(name)) << name;
  EXPECT_TRUE(board.exists(".bullet1.asc~fifo"));
  EXPECT_TRUE(board.exists(".tagpos.dat~hisown")) << "another node's file is his";
  EXPECT_TRUE(board.exists(".tagpos.dat~stillwriting")) << "a live run's new file";
  EXPECT_FALSE(board.exists(".bullet1.asc~killed")) << "a killed run's leftover goes";
}

// A file system without locks (ENOLCK, injected into every fcntl call): the run says so once on
// standard error and goes on; runs started together then still never delete or overwrite each
// other's new files, so each ends well.
TEST(BoardLockAttacks, WithoutLocksTheRunSaysSoOnceAndRunsStillEndWell) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, to inject ENOLCK";
  BoardDir board({{"vexlomar.cfg", kConfig},
                  {"VEXLOMAR.DAT", list(100)},
                  {"tagpos.dat", counter(1)},
                  {"bullet1.asc", kOldBulletin}});
  std::vector<TogetherRun> runs = runTogether(
      board, 10, {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fcntl", "-e", "inject=fcntl:error=ENOLCK"});
  ASSERT_EQ(runs.size(), 10u);
  for (const TogetherRun& r : runs) {
    EXPECT_EQ(r.status, "exit 0") << escapeBytes(r.out) << r.err;
    EXPECT_TRUE(std::regex_match(r.err, std::regex("vexlomar: [^\n]*gives no locks[^\n]*\n"))) << r.err;
  }
  std::set<std::string> left;
  for (const std::string& name : board.list()) left.insert(name);
  EXPECT_EQ(left, (std::set<std::string>{"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"}));
}

}  // namespace
}  // namespace vexlomar::e2e
