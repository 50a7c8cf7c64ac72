// Runs of the real program that meet in one board directory, as the nodes of a multi-node
// board do when their logon or nightly events start together: they follow one another, each
// uses a line of its own, and none is lost; a run held up past the wait changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the program waits for the lock before it gives up.
constexpr auto kLockWait = 5s;

const std::vector<std::string> kBoardFiles = {"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"};

std::string tagline(int line) { return "Tagline number " + std::to_string(line) + " of the list"; }

std::string list(int lines) {
  std::string text;
  text.reserve(static_cast<size_t>(lines) * 34);
  for (int line = 1; line <= lines; ++line) text += tagline(line) + "\r\n";
  return text + "\r\n";
}

// The record a run's standard output reports, or -1 when the output is not a whole run's.
int reportedRecord(const std::string& output) {
  static const std::regex kRun(
      "\r\nWrote record ([0-9]+) to bullet1\\.asc\\.\r\n\r\nThank you Bob for using Quorvane Taglines!\r\n");
  std::smatch match;
  if (output.rfind(kRedirectedBanner, 0) != 0) return -1;
  std::string rest = output.substr(kRedirectedBanner.size());
  return std::regex_match(rest, match, kRun) ? std::stoi(match[1]) : -1;
}

int openDirectory(const BoardDir& board) {
  // Close-on-exec, or the programs started here would share the test's hold.
  return ::open(board.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The board lock's file, made as the program makes it when it is not there yet.
int openLockFile(const BoardDir& board) {
  return ::open(board.pathOf(kBoardLockFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0200);
}

struct flock lockRange(short type, off_t start, off_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// The board's lock held by the test, as another node's run would hold it. An open file
// description's lock, so that the test's own reads of the board do not let go of it.
class HeldBoard {
 public:
  explicit HeldBoard(const BoardDir& board) : fd_(openLockFile(board)) {
    struct flock lock = lockRange(F_WRLCK, 0, 0);
    if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &lock) != 0)
      ADD_FAILURE() << "cannot lock " << board.path() << ": " << std::strerror(errno);
  }
  ~HeldBoard() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool lockIsFree(const BoardDir& board) {
  int fd = openLockFile(board);
  struct flock probe = lockRange(F_WRLCK, 0, 0);
  bool free = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
  if (fd >= 0) ::close(fd);
  return free;
}

// Another process that holds part of the lock's file for a while, as a run of another node
// holds the lock; it has it when this returns.
pid_t holdPart(const BoardDir& board, off_t start, off_t length, std::chrono::milliseconds howLong) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = openLockFile(board);
    struct flock lock = lockRange(F_WRLCK, start, length);
    if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) ::_exit(1);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    std::this_thread::sleep_for(howLong);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  if (pid < 0 || ::read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the holder did not take the lock";
  ::close(ready[0]);
  return pid;
}

// Runs of the real program in the background, as the nodes start them: no terminal, standard
// input from /dev/null, standard output to a file of its own. Each waits at a gate until
// open() lets them all go at once; a run started after open() goes at once.
class BackgroundRuns {
 public:
  BackgroundRuns() {
    if (::pipe2(gate_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  }
  ~BackgroundRuns() {
    open();
    for (Run& run : runs_) {
      if (!run.ended) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
      }
    }
    ::close(gate_[0]);
  }
  BackgroundRuns(const BackgroundRuns&) = delete;
  BackgroundRuns& operator=(const BackgroundRuns&) = delete;

  size_t start(const BoardDir& board) {
    Run run;
    run.out = io_.pathOf("out" + std::to_string(runs_.size()));
    run.err = run.out + ".err";
    std::string program = defaultProgram();
    char* argv[] = {program.data(), nullptr};
    run.pid = ::fork();
    if (run.pid == 0) {
      // Only calls that are safe between fork and exec.
      ::setsid();
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
      if (gate_[1] >= 0) ::close(gate_[1]);
      char byte;
      while (::read(gate_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      if (::chdir(board.path().c_str()) != 0) ::_exit(121);
      ::execv(argv[0], argv);
      ::_exit(122);
    }
    if (run.pid < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
    run.started = Clock::now();
    runs_.push_back(run);
    return runs_.size() - 1;
  }

  void open() {
    if (gate_[1] >= 0) ::close(gate_[1]);
    gate_[1] = -1;
    for (Run& run : runs_) run.started = std::max(run.started, Clock::now());
  }

  // Whether the run has ended by now, without waiting.
  bool ended(size_t index) {
    Run& run = runs_[index];
    int status = 0;
    if (!run.ended && ::waitpid(run.pid, &status, WNOHANG) == run.pid) finish(run, status);
    return run.ended;
  }

  // Waits for every run; what is still running after `limit` is killed and fails the test.
  void waitAll(Clock::duration limit) {
    Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
      bool all = true;
      for (size_t i = 0; i < runs_.size(); ++i) all = ended(i) && all;
      if (all) return;
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(2ms);
    }
    for (Run& run : runs_) {
      if (run.ended) continue;
      ADD_FAILURE() << "run " << run.pid << " did not end in time";
      ::kill(run.pid, SIGKILL);
      int status = 0;
      ::waitpid(run.pid, &status, 0);
      finish(run, status);
    }
  }

  pid_t pid(size_t index) const { return runs_[index].pid; }
  const std::string& status(size_t index) const { return runs_[index].status; }
  Clock::duration took(size_t index) const { return runs_[index].took; }
  std::string output(size_t index) const { return readFile(runs_[index].out); }
  std::string errors(size_t index) const { return readFile(runs_[index].err); }
  size_t size() const { return runs_.size(); }

 private:
  struct Run {
    pid_t pid = -1;
    std::string out;
    std::string err;
    Clock::time_point started;
    Clock::duration took{};
    bool ended = false;
    std::string status;
  };

  static void finish(Run& run, int status) {
    run.ended = true;
    run.took = Clock::now() - run.started;
    run.status = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status));
  }
  std::string readFile(const std::string& path) const {
    std::string name = path.substr(io_.path().size() + 1);
    return io_.readIfExists(name).value_or("");
  }

  BoardDir io_;  // the runs' standard output, apart from the board
  int gate_[2] = {-1, -1};
  std::vector<Run> runs_;
};

TEST(SeveralNodes, FortyRunsStartedTogetherEachWriteALineOfTheirOwn) {
  constexpr int kRuns = 40;
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(1000)}, {"tagpos.dat", counter(1)}});
  BackgroundRuns runs;
  for (int i = 0; i < kRuns; ++i) runs.start(board);
  runs.open();
  runs.waitAll(50s);

  std::vector<int> records;
  Clock::duration slowest{};
  for (size_t i = 0; i < runs.size(); ++i) {
    slowest = std::max(slowest, runs.took(i));
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(runs.status(i), "exit 0") << escapeBytes(runs.output(i));
    EXPECT_EQ(runs.errors(i), "");
    int record = reportedRecord(runs.output(i));
    EXPECT_GT(record, 0) << escapeBytes(runs.output(i));
    records.push_back(record);
  }
  // The last run to get the lock waited nearly all of this: it must stay well inside the wait.
  std::printf("slowest of %d runs: %lld ms\n", kRuns,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
  std::sort(records.begin(), records.end());
  std::vector<int> each(kRuns);
  for (int i = 0; i < kRuns; ++i) each[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(records, each);
  EXPECT_EQ(board.read("tagpos.dat"), counter(kRuns + 1));
  EXPECT_EQ(escapeBytes(board.read("bullet1.asc")), escapeBytes(bulletin(tagline(kRuns))));
  EXPECT_EQ(board.list(), kBoardFiles) << "the lock must leave nothing behind";
}

// Nothing of the board is touched before the lock: not even the counter the run would
// otherwise create.
TEST(SeveralNodes, HeldPastTheWaitTheRunEndsWithPermissionDeniedAndChangesNothing) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}});
  const auto before = board.snapshot();
  {
    HeldBoard held(board);
    RedirectOptions options;
    options.timeout = kLockWait + 30s;
    Clock::time_point start = Clock::now();
    RedirectResult r = runRedirected(board, "", options);
    auto took = Clock::now() - start;
    EXPECT_EQ(r.status(), "exit 255") << r.describe();
    EXPECT_TRUE(std::regex_match(
        r.stdoutBytes, std::regex(kRedirectedBanner +
                                  "\r\nPermission denied in module VEXLOMAR at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << escapeBytes(r.stdoutBytes);
    EXPECT_EQ(r.stderrBytes,
              "vexlomar: .vexlomar-lock: another run has held this board for 5 seconds on end (stopped or stuck; "
              "lslocks shows it): end that run, then run again\n");
    EXPECT_GE(took, kLockWait) << "gave up before the wait was over";
    EXPECT_EQ(describeChanges(before, board.snapshot()), "");
  }
  RedirectResult next = runRedirected(board);
  EXPECT_EQ(next.status(), "exit 0") << next.describe();
  EXPECT_EQ(board.read("bullet1.asc"), bulletin(tagline(1)));
}

TEST(SeveralNodes, HeldForLessThanTheWaitTheRunWaitsThenGoesOn) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}, {"tagpos.dat", counter(2)}});
  HeldBoard held(board);
  BackgroundRuns runs;
  runs.open();
  runs.start(board);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(runs.ended(0)) << "did not wait: " << runs.status(0) << " " << escapeBytes(runs.output(0));
  EXPECT_EQ(board.list(), (std::vector<std::string>{"VEXLOMAR.DAT", "tagpos.dat", "vexlomar.cfg"}));
  held.release();
  runs.waitAll(30s);
  EXPECT_EQ(runs.status(0), "exit 0") << escapeBytes(runs.output(0));
  EXPECT_EQ(reportedRecord(runs.output(0)), 2) << escapeBytes(runs.output(0));
  EXPECT_EQ(board.read("bullet1.asc"), bulletin(tagline(2)));
}

TEST(SeveralNodes, BoardsSideBySideNeverWaitForEachOther) {
  BoardDir first({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}});
  BoardDir second({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}});
  HeldBoard held(first);  // a run of the first board that takes its time
  Clock::time_point start = Clock::now();
  RedirectResult r = runRedirected(second);
  auto took = Clock::now() - start;
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(reportedRecord(r.stdoutBytes), 1) << escapeBytes(r.stdoutBytes);
  EXPECT_LT(took, kLockWait);
}

// The run is caught holding the lock and killed there; the kernel lets go of the lock with
// the process, so the next run goes at once. Reading a long list keeps the run inside the
// lock for most of its time, so that it is caught there at once on any machine.
TEST(SeveralNodes, ARunKilledWhileItHoldsTheLockDoesNotHoldUpTheNext) {
  constexpr int kLines = 200000;
  constexpr float kCounterBefore = kLines - 2;
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(kLines)}});
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    board.write("tagpos.dat", counter(kCounterBefore));
    BackgroundRuns runs;
    runs.open();
    runs.start(board);
    while (lockIsFree(board) && !runs.ended(0)) {
    }
    ::kill(runs.pid(0), SIGSTOP);
    // Held while the run stands still: it is the run's own hold, not the moment before it
    // let go.
    caught = !runs.ended(0) && !lockIsFree(board);
    if (caught) {
      ::kill(runs.pid(0), SIGKILL);
    } else {
      ::kill(runs.pid(0), SIGCONT);
    }
    runs.waitAll(30s);
    if (caught) {
      EXPECT_EQ(runs.status(0), "signal 9");
      std::printf("caught holding the lock at attempt %d\n", attempt + 1);
    }
  }
  ASSERT_TRUE(caught) << "the run was never seen holding the lock";

  int line = static_cast<int>(counterValue(board.read("tagpos.dat")));
  ASSERT_TRUE(line == kCounterBefore || line == kCounterBefore + 1) << line;
  Clock::time_point start = Clock::now();
  RedirectResult next = runRedirected(board);
  auto took = Clock::now() - start;
  EXPECT_EQ(next.status(), "exit 0") << next.describe();
  EXPECT_EQ(reportedRecord(next.stdoutBytes), line) << escapeBytes(next.stdoutBytes);
  EXPECT_EQ(board.read("bullet1.asc"), bulletin(tagline(line)));
  EXPECT_LT(took, kLockWait);
}

// Holders that follow one another, each for less than the wait but all together for longer:
// a queue, which the run waits out, where one holder that stays would make it give up. Each
// new holder takes the half of the lock's file the one before does not hold, so the lock is
// never free between them.
TEST(SeveralNodes, AQueueOfHoldersLongerThanTheWaitIsWaitedOut) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}, {"tagpos.dat", counter(2)}});
  constexpr auto kEach = 2500ms;
  constexpr auto kEvery = 1500ms;
  constexpr int kHolders = 5;
  std::vector<pid_t> holders{holdPart(board, 0, 1, kEach)};
  BackgroundRuns runs;
  runs.open();
  runs.start(board);
  for (int i = 1; i < kHolders; ++i) {
    std::this_thread::sleep_for(kEvery);
    EXPECT_FALSE(runs.ended(0)) << "went past a holder: " << runs.status(0) << " " << escapeBytes(runs.output(0));
    holders.push_back(holdPart(board, i % 2 == 0 ? 0 : 1, i % 2 == 0 ? 1 : 0, kEach));
  }
  runs.waitAll(30s);
  for (pid_t holder : holders) ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(runs.status(0), "exit 0") << escapeBytes(runs.output(0));
  EXPECT_GT(runs.took(0), kLockWait) << "the queue was shorter than the wait";
  EXPECT_EQ(reportedRecord(runs.output(0)), 2) << escapeBytes(runs.output(0));
}

// Anyone who may read the board may lock the directory itself, or try to open the lock's
// file: neither holds up a run. The file is for those who may write in the board alone.
TEST(SeveralNodes, AReadersLockDoesNotHoldUpARun) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}});
  ::chmod(board.path().c_str(), 0775);
  int directory = openDirectory(board);
  ASSERT_EQ(::flock(directory, LOCK_SH), 0) << std::strerror(errno);
  RedirectResult r = runRedirected(board);
  ::close(directory);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(reportedRecord(r.stdoutBytes), 1) << escapeBytes(r.stdoutBytes);
  struct stat lockFile;
  ASSERT_EQ(::lstat(board.pathOf(kBoardLockFile).c_str(), &lockFile), 0);
  EXPECT_TRUE(S_ISREG(lockFile.st_mode));
  EXPECT_EQ(lockFile.st_mode & 07777, 0220u) << "written by the board's writers, read by no one";
  EXPECT_EQ(lockFile.st_size, 0);
}

// The log of a run that a signal ends while it waits for the board still holds its banner:
// what is written is handed on at the end of each screen, and the banner is one.
TEST(SeveralNodes, ARunEndedWhileItWaitsLeavesItsBannerInTheLog) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list(3)}});
  HeldBoard held(board);
  BackgroundRuns runs;
  runs.open();
  runs.start(board);
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(runs.ended(0)) << runs.status(0);
  ::kill(runs.pid(0), SIGTERM);
  runs.waitAll(10s);
  EXPECT_EQ(runs.status(0), "exit 143");
  EXPECT_EQ(escapeBytes(runs.output(0)), escapeBytes(kRedirectedBanner));
}

}  // namespace
}  // namespace vexlomar::e2e
