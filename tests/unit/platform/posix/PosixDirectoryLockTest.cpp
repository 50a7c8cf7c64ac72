// The POSIX board lock against real directories and processes. The lock belongs to a
// process, so the other node is always a child process here.
#include "platform/posix/PosixDirectoryLock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vexlomar {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = DirectoryLock::Outcome;

// Each test works in a board directory of its own, which is the current directory.
class PosixDirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlomar-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    previous_ = fsys::current_path();
    fsys::create_directory(scratch_ / "board");
    fsys::current_path(scratch_ / "board");
  }
  void TearDown() override {
    fsys::current_path(previous_);
    std::error_code ignored;
    fsys::remove_all(scratch_, ignored);
  }

  // Another node's take, from `directory`, with a short wait.
  static Outcome takeIn(const fsys::path& directory, PosixDirectoryLock& lock, std::chrono::milliseconds wait = 50ms) {
    fsys::path here = fsys::current_path();
    fsys::current_path(directory);
    Outcome outcome = lock.take(wait);
    fsys::current_path(here);
    return outcome;
  }

  fsys::path scratch_;
  fsys::path previous_;
};

// Another node: a child process that takes the lock in `directory` and holds it until it
// is let go (or killed).
class OtherNode {
 public:
  explicit OtherNode(const fsys::path& directory, std::chrono::milliseconds holdFor = 24h) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      fsys::current_path(directory);
      PosixDirectoryLock lock;
      char taken = lock.take(0ms) == Outcome::Taken ? 'y' : 'n';
      (void)!::write(ready[1], &taken, 1);
      std::this_thread::sleep_for(holdFor);
      lock.release();
      std::this_thread::sleep_for(24h);
      ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    holding_ = ::read(ready[0], &taken, 1) == 1 && taken == 'y';
    ::close(ready[0]);
  }
  ~OtherNode() { end(); }
  bool holding() const { return holding_; }
  pid_t pid() const { return pid_; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

TEST_F(PosixDirectoryLockTest, ASecondTakeWaitsTheWholeWaitThenFindsItHeld) {
  OtherNode first(".");
  ASSERT_TRUE(first.holding());
  PosixDirectoryLock second;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(second.take(100ms), Outcome::HeldElsewhere);
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_EQ(second.holder(), static_cast<std::uint64_t>(first.pid()));
  first.end();
  EXPECT_EQ(second.holder(), 0u);
  EXPECT_EQ(second.take(0ms), Outcome::Taken);
  std::vector<std::string> names;
  for (const auto& entry : fsys::directory_iterator(".")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{PosixDirectoryLock::kFileName}) << "the lock's file alone";
  EXPECT_EQ(fsys::file_size(PosixDirectoryLock::kFileName), 0u);
}

TEST_F(PosixDirectoryLockTest, AWaitingTakeGetsTheLockSoonAfterItIsLetGo) {
  OtherNode first(".", 200ms);
  ASSERT_TRUE(first.holding());
  PosixDirectoryLock second;
  Clock::time_point start = Clock::now();
  Outcome outcome = second.take(30s);
  auto waited = Clock::now() - start;
  EXPECT_EQ(outcome, Outcome::Taken);
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 20s);
}

// Only the directory itself counts, whatever path leads to it.
TEST_F(PosixDirectoryLockTest, OtherDirectoriesAreFreeAndALinkLeadsToTheSameLock) {
  fsys::create_directory(scratch_ / "other");
  fsys::create_directory("nested");
  fsys::create_directory_symlink(scratch_ / "board", scratch_ / "link");
  OtherNode board(".");
  ASSERT_TRUE(board.holding());
  PosixDirectoryLock other, nested, viaLink;
  EXPECT_EQ(takeIn(scratch_ / "other", other), Outcome::Taken);
  EXPECT_EQ(takeIn(scratch_ / "board" / "nested", nested), Outcome::Taken);
  EXPECT_EQ(takeIn(scratch_ / "link", viaLink), Outcome::HeldElsewhere);
}

// What another user may plant under the lock's name is not followed or waited on, nor taken
// for no lock at all: the run stops with the reason.
TEST_F(PosixDirectoryLockTest, ALinkAFifoOrADirectoryUnderTheNameIsRefused) {
  struct Case {
    const char* name;
    void (*plant)(const fsys::path& scratch);
    const char* reason;
  } cases[] = {
      {"a link", [](const fsys::path& s) { fsys::create_symlink(s / "elsewhere", PosixDirectoryLock::kFileName); },
       "symbolic link"},
      {"a FIFO", [](const fsys::path&) { ASSERT_EQ(::mkfifo(PosixDirectoryLock::kFileName, 0666), 0); }, "FIFO"},
      {"a directory", [](const fsys::path&) { fsys::create_directory(PosixDirectoryLock::kFileName); }, "directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(scratch_);
    PosixDirectoryLock lock;
    EXPECT_EQ(lock.take(0ms), Outcome::Refused);
    EXPECT_NE(lock.refusal().find(c.reason), std::string::npos) << lock.refusal();
    EXPECT_FALSE(fsys::exists(scratch_ / "elsewhere"));
    fsys::remove(PosixDirectoryLock::kFileName);
  }
}

TEST_F(PosixDirectoryLockTest, AKilledHolderLeavesTheLockFree) {
  OtherNode holder(".");
  ASSERT_TRUE(holder.holding());
  PosixDirectoryLock lock;
  EXPECT_EQ(lock.take(50ms), Outcome::HeldElsewhere);
  holder.end();  // killed, with no chance to let go
  EXPECT_EQ(lock.take(0ms), Outcome::Taken);
}

// A program started while the lock is held gets no share of it: when the run that started it
// ends, the lock is free, though the program goes on.
TEST_F(PosixDirectoryLockTest, AProgramStartedMeanwhileDoesNotKeepTheLock) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    PosixDirectoryLock lock;
    pid_t started = -1;
    char sleep[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    if (lock.take(0ms) != Outcome::Taken || ::posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ) != 0) {
      started = -1;
    }
    (void)!::write(ready[1], &started, sizeof started);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  pid_t started = -1;
  ASSERT_EQ(::read(ready[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
  ::close(ready[0]);
  ::kill(holder, SIGKILL);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  ASSERT_GT(started, 0) << "the holder could not take the lock or start the program";
  PosixDirectoryLock lock;
  // Bounded, not immediate: under an emulator a spawned child may still be on its way to exec.
  EXPECT_EQ(lock.take(2s), Outcome::Taken);
  ::kill(started, SIGKILL);
  ::waitpid(started, nullptr, 0);
}

}  // namespace
}  // namespace vexlomar
