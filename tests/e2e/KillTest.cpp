// Runs of the real program killed at any moment: on entry to each call that can change a
// file, and at delays spread over a long run. Every state left behind is one the next run
// can work from.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

// Killed at any moment. Whatever the moment, each file the run writes is the old one or the
// new one, byte for byte: the configuration absent or its seven lines; the counter absent only
// when there was none, otherwise the old value or the one the run stores last (a wrap-around
// stores its final counter once, in a file made anew), a longer file's other bytes as they
// were unless a wrap-around made it anew; the bulletin yesterday's or today's, whole. Beside
// them at most the hidden new files a kill left, which the next run removes. The tagline list
// is only ever read. The next run succeeds.

const std::string kCounterTail = "\x01\x02tail\xFF";  // bytes behind the counter in a long file

// The seven answers of a first run, from standard input: they store kConfig.
const std::string kAnswers = "\rbullet1\r5\rBob\rThe Board\r\r\r";

struct FileIdentity {
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  bool operator==(const FileIdentity& other) const {
    return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileIdentity identityOf(const BoardDir& board, const std::string& name) {
  struct stat st = {};
  FileIdentity id;
  if (::stat(board.pathOf(name).c_str(), &st) == 0) {
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
  }
  return id;
}

// One board state a run starts from, and what the run makes of it.
struct KillScenario {
  const char* name;
  std::optional<float> counterBefore;  // none: no counter file
  bool wraps;                          // the counter names the list's ending empty line
  int taglineLine;                     // the line the run writes
  bool firstRun = false;               // no configuration: the answers come from standard input
};

// A new file a kill left beside a board file: a dot-file no 8.3 name finds.
bool isLeftNewFile(const std::string& name) {
  for (const char* file : {"vexlomar.cfg", "tagpos.dat", "bullet1.asc"}) {
    std::string prefix = std::string(".") + file + "~";
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos) {
      return true;
    }
  }
  return false;
}

class KillBoard {
 public:
  KillBoard(const std::string& list, std::function<std::string(int)> tagline)
      : list_(list), tagline_(std::move(tagline)) {
    board_.write("VEXLOMAR.DAT", list_);
    listId_ = identityOf(board_, "VEXLOMAR.DAT");
  }

  const BoardDir& board() const { return board_; }

  void reset(const KillScenario& scenario) const {
    for (const std::string& name : board_.list()) {
      if (name != "VEXLOMAR.DAT") board_.remove(name);
    }
    // Every run starts from a board without its lock's file, so every run makes the same calls.
    if (board_.exists(kBoardLockFile)) board_.remove(kBoardLockFile);
    if (!scenario.firstRun) board_.write("vexlomar.cfg", kConfig);
    if (scenario.counterBefore) board_.write("tagpos.dat", counter(*scenario.counterBefore) + kCounterTail);
    board_.write("bullet1.asc", kOldBulletin);
    config_ = identityOf(board_, "vexlomar.cfg");
  }

  std::string answers(const KillScenario& scenario) const { return scenario.firstRun ? kAnswers : ""; }

  // What a kill left. Returns a short name of the state for the tally.
  std::string check(const KillScenario& scenario, const std::string& when) const {
    SCOPED_TRACE(std::string(scenario.name) + ", killed " + when);
    EXPECT_TRUE(identityOf(board_, "VEXLOMAR.DAT") == listId_) << "the tagline list was touched";
    std::string state;
    int leftNewFiles = 0;
    for (const std::string& name : board_.list()) {
      if (isLeftNewFile(name)) {
        ++leftNewFiles;
        continue;
      }
      EXPECT_TRUE(name == "vexlomar.cfg" || name == "VEXLOMAR.DAT" || name == "tagpos.dat" || name == "bullet1.asc")
          << "stray file " << name;
    }
    std::optional<std::string> config = board_.readIfExists("vexlomar.cfg");
    if (!scenario.firstRun) {
      EXPECT_TRUE(identityOf(board_, "vexlomar.cfg") == config_) << "the configuration file was touched";
    } else if (!config) {
      state = "no configuration, ";
    } else {
      EXPECT_EQ(escapeBytes(*config), escapeBytes(kConfig)) << "the configuration is neither none nor whole";
      state = "configuration, ";
    }
    std::optional<std::string> bytes = board_.readIfExists("tagpos.dat");
    if (!bytes) {
      EXPECT_FALSE(scenario.counterBefore.has_value()) << "the counter file is gone";
      state += "counter absent";
    } else if (scenario.counterBefore && *bytes == counter(*scenario.counterBefore) + kCounterTail) {
      state += "counter as before";
    } else if (scenario.counterBefore && !scenario.wraps) {
      EXPECT_EQ(escapeBytes(*bytes), escapeBytes(counter(*scenario.counterBefore + 1) + kCounterTail));
      state += "counter advanced";
    } else {
      // A wrap-around's counter is the final one, 3 (line 2 used), never a step on the way.
      // Without a counter, the one made holding 1 at the start, or the final 2.
      EXPECT_EQ(bytes->size(), 4u) << escapeBytes(*bytes);
      float value = counterValue(*bytes);
      EXPECT_TRUE(scenario.wraps ? value == 3 : value == 1 || value == 2) << "re-created counter holds " << value;
      state += "counter made anew " + std::to_string(static_cast<int>(value));
    }
    std::optional<std::string> written = board_.readIfExists("bullet1.asc");
    std::string expected = bulletin(tagline_(scenario.taglineLine));
    if (!written) {
      ADD_FAILURE() << "the bulletin is gone";
    } else if (*written == kOldBulletin) {
      state += ", old bulletin";
    } else {
      EXPECT_EQ(escapeBytes(*written), escapeBytes(expected)) << "the bulletin is neither the old one nor the new one";
      state += ", new bulletin";
    }
    if (leftNewFiles > 0) state += ", a new file left beside";
    return state;
  }

  // The next run, not killed, writes the tagline the counter now names, and removes what the
  // killed one left beside the files it writes.
  void expectNextRunSucceeds(const KillScenario& scenario, const std::string& when) const {
    SCOPED_TRACE(std::string(scenario.name) + ", the run after the one killed " + when);
    std::optional<std::string> bytes = board_.readIfExists("tagpos.dat");
    bool asked = !board_.exists("vexlomar.cfg");
    int line = 1;  // a missing counter is created holding 1
    if (bytes) {
      line = static_cast<int>(counterValue(*bytes));
      if (scenario.wraps && line == static_cast<int>(*scenario.counterBefore)) line = 2;
    }
    RedirectOptions options;
    options.stdoutTo = StdoutTo::devNull;
    RedirectResult r = runRedirected(board_, asked ? kAnswers : "", options);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(escapeBytes(board_.read("bullet1.asc")), escapeBytes(bulletin(tagline_(line))));
    EXPECT_EQ(board_.read("vexlomar.cfg"), kConfig);
    for (const std::string& name : board_.list()) EXPECT_FALSE(isLeftNewFile(name)) << name << " was left";
  }

 private:
  BoardDir board_;
  std::string list_;
  std::function<std::string(int)> tagline_;
  mutable FileIdentity config_;
  FileIdentity listId_;
};

std::string tally(const std::map<std::string, int>& states) {
  std::string out;
  for (const auto& [state, count] : states) out += "  " + std::to_string(count) + " x " + state + "\n";
  return out;
}

// The tracer counts calls by this machine's system-call numbers, which a program built for
// another processor (run through an emulator, or a 32-bit program on a 64-bit kernel) does
// not use. The reason it cannot be counted, or nothing when it can.
std::optional<std::string> uncountable(const std::string& program) {
#if defined(__x86_64__)
  constexpr unsigned kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
  constexpr unsigned kOwnMachine = EM_386;
#elif defined(__arm__)
  constexpr unsigned kOwnMachine = EM_ARM;
#elif defined(__s390x__)
  constexpr unsigned kOwnMachine = EM_S390;
#else
  constexpr unsigned kOwnMachine = EM_NONE;
#endif
  if (kOwnMachine == EM_NONE) return "the tracer does not know this machine's system calls";
  std::ifstream file(program, std::ios::binary);
  unsigned char header[EI_NIDENT + 4] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, ELFMAG, SELFMAG) != 0) {
    return program + " is not an ELF program: the calls traced would be its interpreter's";
  }
  bool bigEndian = header[EI_DATA] == ELFDATA2MSB;
  unsigned machine = bigEndian ? (header[EI_NIDENT + 2] << 8 | header[EI_NIDENT + 3])
                               : (header[EI_NIDENT + 3] << 8 | header[EI_NIDENT + 2]);
  if (machine == kOwnMachine && header[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
    return std::nullopt;
  }
  const char* name = machine == EM_X86_64    ? "x86-64"
                     : machine == EM_386     ? "i386"
                     : machine == EM_S390    ? "s390x"
                     : machine == EM_ARM     ? "ARM"
                     : machine == EM_AARCH64 ? "AArch64"
                                             : nullptr;
  return program + " is built for " + (name ? std::string(name) : "machine " + std::to_string(machine)) +
         (machine == kOwnMachine ? " of another word size" : "") +
         "; the tracer counts this machine's system-call numbers, which that program does not use";
}

// Every call that can change a file (opening for writing, writing, flushing, closing,
// renaming, removing), one run killed on entry to each: the run is cut at every step of its
// file work, the wrap-around and the set-up's store included, whatever the machine's speed.
class KilledAtEachCall : public ::testing::TestWithParam<KillScenario> {};

TEST_P(KilledAtEachCall, LeavesEachFileOldOrNewAndTheNextRunWorks) {
  if (std::optional<std::string> reason = uncountable(defaultProgram())) GTEST_SKIP() << *reason;
  KillBoard board(crlf({"A", "B", "C", ""}),
                  [](int line) { return std::string(1, static_cast<char>('A' + line - 1)); });
  const KillScenario& scenario = GetParam();
  board.reset(scenario);
  RedirectOptions counting;
  counting.stdoutTo = StdoutTo::devNull;
  counting.countFileCalls = true;
  RedirectResult whole = runRedirected(board.board(), board.answers(scenario), counting);
  if (whole.stderrBytes.find("harness: ptrace failed") != std::string::npos) {
    GTEST_SKIP() << "this machine does not let a process trace its child";
  }
  ASSERT_EQ(whole.status(), "exit 0") << scenario.name << "\n" << whole.describe();
  ASSERT_GT(whole.fileCalls, 5) << scenario.name;
  board.check(scenario, "never");

  std::map<std::string, int> states;
  for (int call = 1; call <= whole.fileCalls; ++call) {
    board.reset(scenario);
    RedirectOptions options;
    options.stdoutTo = StdoutTo::devNull;
    options.killAtFileCall = call;
    RedirectResult r = runRedirected(board.board(), board.answers(scenario), options);
    std::string when = "at call " + std::to_string(call) + " of " + std::to_string(whole.fileCalls);
    ASSERT_TRUE(r.killedByHarness) << scenario.name << " " << when << "\n" << r.describe();
    ++states[board.check(scenario, when)];
    board.expectNextRunSucceeds(scenario, when);
    if (HasFailure()) return;
  }
  std::printf("%s: %d kill points\n%s", scenario.name, whole.fileCalls, tally(states).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Killed, KilledAtEachCall,
    ::testing::Values(KillScenario{"ordinary run", 2.0f, false, 2}, KillScenario{"wrap-around", 4.0f, true, 2},
                      KillScenario{"no counter yet", std::nullopt, false, 1},
                      KillScenario{"first run, answers from standard input", std::nullopt, false, 1, true}),
    [](const ::testing::TestParamInfo<KillScenario>& testCase) {
      std::string name;
      for (const char* c = testCase.param.name; *c != '\0' && *c != ','; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

// The same by time over a list of 200,000 taglines: kills spread over the whole run, most of
// which is the reading of the list, with the rest bunched towards its end. A slow build gets
// fewer points, so that the test stays within a few seconds.
TEST(Killed, AtDelaysSpreadOverARunThroughALongList) {
  constexpr int kLines = 200000;
  auto tagline = [](int line) { return "Tagline number " + std::to_string(line) + " of the long list"; };
  std::string list;
  list.reserve(static_cast<size_t>(kLines) * 40);
  for (int line = 1; line <= kLines; ++line) list += tagline(line) + "\r\n";
  list += "\r\n";
  KillBoard board(list, tagline);
  const KillScenario scenarios[] = {
      {"run near the end of the list", 199999.0f, false, 199999},
      {"wrap-around at the end of the list", static_cast<float>(kLines + 1), true, 2},
  };
  for (const KillScenario& scenario : scenarios) {
    // How long a whole run takes here, from the start of the process to its end.
    microseconds whole{0};
    for (int i = 0; i < 5; ++i) {
      board.reset(scenario);
      RedirectOptions options;
      options.stdoutTo = StdoutTo::devNull;
      Clock::time_point start = Clock::now();
      RedirectResult r = runRedirected(board.board(), "", options);
      auto took = std::chrono::duration_cast<microseconds>(Clock::now() - start);
      ASSERT_EQ(r.status(), "exit 0") << r.describe();
      if (i == 0 || took < whole) whole = took;
    }
    // Half the points evenly over the run; the other half over its last 15 %, where the
    // counter and the bulletin are written (a few hundred microseconds of a fast build,
    // wherever the start-up jitter puts them). Each point costs a killed run and a whole one.
    const int half = static_cast<int>(std::clamp<long long>(microseconds(3000000) / (whole * 4), 5, 20));
    std::vector<microseconds> delays;
    for (int i = 1; i <= half; ++i) delays.push_back(whole * i / half);
    for (int i = 0; i < half; ++i) delays.push_back(whole * 85 / 100 + whole * 15 * i / (100 * half));
    std::map<std::string, int> states;
    int killed = 0;
    for (microseconds delay : delays) {
      board.reset(scenario);
      RedirectOptions options;
      options.stdoutTo = StdoutTo::devNull;
      options.killAfter = delay;
      RedirectResult r = runRedirected(board.board(), "", options);
      std::string when = "after " + std::to_string(delay.count()) + " us";
      ASSERT_TRUE(r.killedByHarness || r.status() == "exit 0") << when << "\n" << r.describe();
      killed += r.killedByHarness ? 1 : 0;
      ++states[(r.killedByHarness ? "" : "(finished) ") + board.check(scenario, when)];
      board.expectNextRunSucceeds(scenario, when);
      if (HasFailure()) return;
    }
    std::printf("%s: whole run %lld us, %d of %zu runs killed\n%s", scenario.name,
                static_cast<long long>(whole.count()), killed, delays.size(), tally(states).c_str());
  }
}

}  // namespace
}  // namespace vexlomar::e2e
