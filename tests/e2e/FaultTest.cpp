// Runs of the real program that meet a fault: a full disk, files and directories that refuse
// what the run needs. Each shows its message and status and leaves the board in a state the
// next run can work from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// ---------------------------------------------------------------------------------------------
// A full disk, made by a file-size limit on the process (the program ignores SIGXFSZ, so the
// write comes back short). Standard output goes to a pipe, which the limit does not touch.

RedirectResult runWithFileSizeLimit(const BoardDir& board, long long limit) {
  RedirectOptions options;
  options.stdoutTo = StdoutTo::pipe;
  options.fileSizeLimit = limit;
  return runRedirected(board, "", options);
}

// The limit is on each file's size: the 4-byte counter fits, the bulletin is cut at the limit.
// The counter is stored only after the bulletin, so it stays at the line that did not fit.
TEST(DiskFull, BulletinThatDoesNotFitLeavesTheOldOneAndTheCounter) {
  for (long long limit : {4, 50}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", crlf({"Hello", "World", ""})}});
    board.write("bullet1.asc", kOldBulletin);
    RedirectResult r = runWithFileSizeLimit(board, limit);
    EXPECT_EQ(r.status(), "exit 255") << r.describe();
    EXPECT_TRUE(endsWithError(r.stdoutBytes, "Disk full"));
    EXPECT_EQ(r.stdoutBytes.substr(0, kRedirectedBanner.size()), kRedirectedBanner);
    EXPECT_EQ(board.read("tagpos.dat"), counter(1));
    // The new bulletin did not fit: yesterday's is there whole, and nothing beside it.
    EXPECT_EQ(escapeBytes(board.read("bullet1.asc")), escapeBytes(kOldBulletin));
    EXPECT_EQ(board.read("vexlomar.cfg"), kConfig);
    EXPECT_EQ(board.list(), (std::vector<std::string>{"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"}));

    RedirectResult next = runRedirected(board);
    EXPECT_EQ(next.status(), "exit 0") << next.describe();
    EXPECT_EQ(board.read("bullet1.asc"), bulletin("Hello"));
  }
}

TEST(DiskFull, NoRoomForTheCounterLeavesNoneAndTheNextRunStartsTheRotation) {
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", crlf({"Hello", "World", ""})}});
  RedirectResult r = runWithFileSizeLimit(board, 0);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  EXPECT_EQ(r.stdoutBytes, kRedirectedBanner + "\r\n" + r.stdoutBytes.substr(kRedirectedBanner.size() + 2));
  EXPECT_TRUE(endsWithError(r.stdoutBytes, "Disk full"));
  EXPECT_FALSE(board.exists("tagpos.dat")) << "a counter is made whole or not at all";
  EXPECT_FALSE(board.exists("bullet1.asc"));

  RedirectResult next = runRedirected(board);
  EXPECT_EQ(next.status(), "exit 0") << next.describe();
  EXPECT_EQ(board.read("bullet1.asc"), bulletin("Hello"));
  EXPECT_EQ(board.read("tagpos.dat"), counter(2));
}

TEST(DiskFull, WhileTheSetUpDialogWritesTheConfiguration) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TerminalOptions options;
  options.fileSizeLimit = 30;  // the answers make 34 bytes, handed over 20 at a time
  options.steps = {TerminalStep::afterOutput("Hit any key to return to system", ""), TerminalStep::atKeyWait("x")};
  TerminalResult r = runInTerminal(board, "\rbullet1\r5\rBob\rThe Board\r\r\r", options);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  EXPECT_EQ(r.stepsFired, 3u) << "the key prompt should have been awaited\n" << r.describe();
  std::string screen = r.screen.dump();
  EXPECT_NE(screen.find("Disk full in module VEXLOMAR at address "), std::string::npos) << screen;
  // Seven lines or none: a part of them would stop every later run.
  EXPECT_EQ(board.list(), std::vector<std::string>{"VEXLOMAR.DAT"});
  EXPECT_TRUE(r.terminalRestored());
}

// ---------------------------------------------------------------------------------------------
// Files and directories that refuse what the run needs: the exact message line and status,
// and nothing on disk changed beyond what the run had done before the failure.

struct RefusalCase {
  const char* name;
  std::function<void(const BoardDir&)> prepare;
  std::string keys;  // standard input
  std::string message;
  std::string cause;                           // the line of cause and fix on standard error
  std::map<std::string, std::string> changed;  // path -> snapshot entry expected afterwards
  bool onlyForAnOrdinaryUser = false;          // a refusal that root is not subject to
};

TEST(Refused, EachWithItsMessageAndNothingElseChanged) {
  const std::string list = crlf({"A", "B", ""});
  auto board = [&](const std::string& config, float counterValue) {
    return [=](const BoardDir& b) {
      b.write("vexlomar.cfg", config);
      b.write("VEXLOMAR.DAT", list);
      b.write("tagpos.dat", counter(counterValue));
    };
  };
  const RefusalCase cases[] = {
      {"read-only counter",
       [&](const BoardDir& b) {
         board(kConfig, 1)(b);
         b.chmod("tagpos.dat", 0444);
       },
       "",
       "Path/File access error",
       "tagpos.dat is read-only (its owner's write bit is clear), so the run stores nothing: make it writable (chmod "
       "u+w tagpos.dat), then run again",
       {}},
      {"read-only bulletin",
       [&](const BoardDir& b) {
         board(kConfig, 1)(b);
         b.write("bullet1.asc", kOldBulletin, 0444);
       },
       "",
       "Path/File access error",
       "bullet1.asc could not be written (read-only, a folder of that name, a folder this user may not write, or a "
       "failing disk): mend that, then run again",
       {}},
      {"missing bulletin directory",
       board(crlf({"NOWHERE\\", "bullet1", "5", "Bob", "The Board", "", ""}), 1),
       "",
       "Path not found",
       "vexlomar.cfg line 1: the bulletin directory \"NOWHERE\\\" does not exist: make it, or correct line 1",
       {}},
      {"directory where the configuration file should be",
       [&](const BoardDir& b) {
         b.makeDir("vexlomar.cfg");
         b.write("VEXLOMAR.DAT", list);
       },
       "\r\r\r\r\r\r\r",
       "Path/File access error",
       "vexlomar.cfg could not be written (a folder of that name, a board folder this user may not write, or a "
       "failing disk); the answers are not stored: mend that, then answer the questions again",
       {}},
      {"configuration file of six lines",
       board(crlf({"", "bullet1", "5", "Bob", "The Board", ""}), 1),
       "",
       "Input past end of file",
       "vexlomar.cfg has fewer than seven lines, or a byte 1A (Ctrl-Z) ends it early: give it all seven, or delete "
       "it and run vexlomar in a terminal to answer the questions again",
       {}},
      {"tagline list without its ending empty line",
       [&](const BoardDir& b) {
         board(kConfig, 3)(b);
         b.write("VEXLOMAR.DAT", crlf({"A", "B"}));
       },
       "",
       "Input past end of file",
       "VEXLOMAR.DAT ends before line 3 with no empty line after its last tagline: add one (the rotation starts over "
       "there)",
       {}},
      {"board directory that may not be written, without a counter yet",
       [&](const BoardDir& b) {
         b.write("vexlomar.cfg", kConfig);
         b.write("VEXLOMAR.DAT", list);
         b.chmod(".", 0555);
       },
       "",
       "Path/File access error",
       "tagpos.dat could not be made (something of that name in the way, a board folder this user may not write, or "
       "a failing disk): mend that, then run again",
       {},
       true},
  };
  for (bool unprivileged : {false, true}) {
    for (const RefusalCase& c : cases) {
      if (c.onlyForAnOrdinaryUser && !unprivileged) continue;
      SCOPED_TRACE(std::string(c.name) + (unprivileged ? ", as an ordinary user" : ", as root"));
      BoardDir b;
      c.prepare(b);
      std::map<std::string, std::string> expected = b.snapshot();
      for (const auto& [path, entry] : c.changed) expected[path] = entry;
      RedirectOptions options;
      options.unprivileged = unprivileged;
      RedirectResult r = runRedirected(b, c.keys, options);
      EXPECT_EQ(r.status(), "exit 255") << r.describe();
      EXPECT_TRUE(endsWithError(r.stdoutBytes, c.message));
      if (c.keys.empty()) {
        EXPECT_TRUE(std::regex_match(r.stdoutBytes.substr(std::min(r.stdoutBytes.size(), kRedirectedBanner.size())),
                                     std::regex("\r\n[^\r\n]+\r\n")))
            << "only the message line should follow the banner: " << escapeBytes(r.stdoutBytes);
      }
      EXPECT_EQ(r.stdoutBytes.substr(0, kRedirectedBanner.size()), kRedirectedBanner);
      EXPECT_EQ(r.stderrBytes, "vexlomar: " + c.cause + "\n");
      EXPECT_EQ(describeChanges(expected, b.snapshot()), "");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Calls the disk fails while the counter and the bulletin are stored, as a full disk, a quota
// or a failing device makes them fail: strace's fault injection against the real program.
// A run stores the bulletin (flush, close, rename, the folder's flush), then the counter (the
// same four). Each failure shows the message for what failed: no space or quota is "Disk
// full", any other refusal "Path/File access error". Until the counter has its name the run
// has failed and the counter stays; once it has, only the folder's flush can fail, and the
// run's work is stored (status 0, so that an event's retry does not move the counter twice).
// Either way the board is one the next run works from, with nothing left beside its files.

// strace, or the reason a run cannot be traced with it here.
std::optional<std::string> noTracer(std::string& strace) {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(candidate, X_OK) == 0) strace = candidate;
  }
  if (strace.empty()) return std::string("strace is not installed");
  RedirectOptions probe;
  probe.program = strace;
  probe.args = {"-o", "/dev/null", "true"};
  BoardDir scratch;
  if (runRedirected(scratch, "", probe).status() != "exit 0") return "this machine does not let strace trace a process";
  return std::nullopt;
}

// The board each injected run starts from: counter 2, yesterday's bulletin.
void layOutStoringBoard(const BoardDir& board) {
  board.write("vexlomar.cfg", kConfig);
  board.write("VEXLOMAR.DAT", crlf({"A", "B", "C", "D", ""}));
  board.write("bullet1.asc", kOldBulletin);
  board.write("tagpos.dat", counter(2));
}

RedirectOptions traced(const std::string& strace, std::vector<std::string> straceArgs) {
  RedirectOptions options;
  options.program = strace;
  options.args = std::move(straceArgs);
  options.args.push_back(defaultProgram());
  // A sanitizer's leak check cannot work under a tracer.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  options.env = {{"ASAN_OPTIONS",
                  (inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "") + "detect_leaks=0"}};
  return options;
}

// Which close, counted from the program's start, is the one of the file the n-th flush sent to
// the disk: the close that follows that flush. Counted in a run of its own, as a build with a
// sanitizer closes files of its own before the program starts.
int closeAfterFlush(const std::string& strace, int flush) {
  BoardDir board;
  layOutStoringBoard(board);
  BoardDir scratch;
  const std::string trace = scratch.pathOf("trace");
  runRedirected(board, "", traced(strace, {"-qq", "-o", trace, "-e", "trace=fsync,close"}));
  std::istringstream lines(scratch.read("trace"));
  int closes = 0;
  int flushes = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("fsync(")) ++flushes;
    if (line.starts_with("close(")) {
      ++closes;
      if (flushes == flush) return closes;
    }
  }
  return 0;
}

struct InjectedFault {
  const char* name;
  std::string inject;  // strace's -e inject= argument
  std::string message;
  int status;
  float counterAfter;
  bool bulletinInPlace;
  const char* cause = nullptr;  // standard error's line after "vexlomar: ", where the row looks at it
};

TEST(InjectedFaults, EachFailureWhileStoringIsNamedForWhatFailed) {
  std::string strace;
  if (std::optional<std::string> reason = noTracer(strace)) GTEST_SKIP() << *reason;
  // The program uses whichever of the two renames this machine has.
  const std::string renames = "?renameat,renameat2";
  const std::string bulletinClose = "close:error=EIO:when=" + std::to_string(closeAfterFlush(strace, 1));
  const std::string counterClose = "close:error=EIO:when=" + std::to_string(closeAfterFlush(strace, 3));
  ASSERT_NE(bulletinClose, counterClose);
  const char* bulletinNew =
      "bullet1.asc is new, but its folder could not be flushed to the disk, so tagpos.dat was not moved on and the "
      "next run writes the same line: check the disk (dmesg)";
  const char* bothInPlace =
      "the bulletin and tagpos.dat are in place, but their folder could not be flushed to the disk (a power cut now "
      "may lose them): the run need not be repeated; check the disk (dmesg)";
  const InjectedFault faults[] = {
      {"the bulletin's flush, no space", "fsync:error=ENOSPC:when=1", "Disk full", 255, 2, false,
       "bullet1.asc: the disk is full: make room, then run again"},
      {"the bulletin's flush, quota", "fsync:error=EDQUOT:when=1", "Disk full", 255, 2, false},
      {"the bulletin's flush, input/output error", "fsync:error=EIO:when=1", "Path/File access error", 255, 2, false,
       "bullet1.asc could not be written (read-only, a folder of that name, a folder this user may not write, or a "
       "failing disk): mend that, then run again"},
      {"the bulletin's close, input/output error", bulletinClose, "Path/File access error", 255, 2, false},
      {"the bulletin's rename, no space", renames + ":error=ENOSPC:when=1", "Disk full", 255, 2, false},
      {"the bulletin's rename, input/output error", renames + ":error=EIO:when=1", "Path/File access error", 255, 2,
       false},
      {"the bulletin's rename, refused", renames + ":error=EPERM:when=1", "Path/File access error", 255, 2, false},
      {"the folder's flush after the bulletin, no space", "fsync:error=ENOSPC:when=2", "Disk full", 255, 2, true,
       bulletinNew},
      {"the folder's flush after the bulletin, quota", "fsync:error=EDQUOT:when=2", "Disk full", 255, 2, true},
      {"the folder's flush after the bulletin, input/output error", "fsync:error=EIO:when=2", "Path/File access error",
       255, 2, true, bulletinNew},
      {"the counter's flush, no space", "fsync:error=ENOSPC:when=3", "Disk full", 255, 2, true,
       "tagpos.dat: the disk is full, so the counter stays and the next run writes the same line: make room"},
      {"the counter's flush, quota", "fsync:error=EDQUOT:when=3", "Disk full", 255, 2, true},
      {"the counter's flush, input/output error", "fsync:error=EIO:when=3", "Path/File access error", 255, 2, true},
      {"the counter's close, input/output error", counterClose, "Path/File access error", 255, 2, true},
      {"the counter's rename, no space", renames + ":error=ENOSPC:when=2", "Disk full", 255, 2, true},
      {"the counter's rename, input/output error", renames + ":error=EIO:when=2", "Path/File access error", 255, 2,
       true},
      {"the folder's flush after the counter, no space", "fsync:error=ENOSPC:when=4", "Disk full", 0, 3, true,
       bothInPlace},
      {"the folder's flush after the counter, quota", "fsync:error=EDQUOT:when=4", "Disk full", 0, 3, true},
      {"the folder's flush after the counter, input/output error", "fsync:error=EIO:when=4", "Path/File access error",
       0, 3, true, bothInPlace},
  };
  for (const InjectedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    BoardDir board;
    layOutStoringBoard(board);
    RedirectResult r = runRedirected(board, "",
                                     traced(strace, {"-qq", "-o", "/dev/null", "-e", "inject=" + fault.inject}));
    EXPECT_EQ(r.status(), "exit " + std::to_string(fault.status)) << r.describe();
    EXPECT_TRUE(endsWithError(r.stdoutBytes, fault.message));
    if (fault.cause != nullptr) {
      EXPECT_EQ(r.stderrBytes, std::string("vexlomar: ") + fault.cause + "\n");
    }
    EXPECT_EQ(board.read("tagpos.dat"), counter(fault.counterAfter));
    EXPECT_EQ(escapeBytes(board.read("bullet1.asc")),
              escapeBytes(fault.bulletinInPlace ? bulletin("B") : kOldBulletin));
    EXPECT_EQ(board.list(), (std::vector<std::string>{"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"}));

    RedirectResult next = runRedirected(board);
    EXPECT_EQ(next.status(), "exit 0") << next.describe();
    int line = static_cast<int>(fault.counterAfter);
    EXPECT_EQ(board.read("bullet1.asc"), bulletin(std::string(1, static_cast<char>('A' + line - 1))));
    EXPECT_EQ(board.read("tagpos.dat"), counter(fault.counterAfter + 1));
  }
}

}  // namespace
}  // namespace vexlomar::e2e
