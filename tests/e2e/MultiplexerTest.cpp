// Esc typed right before a key under the terminal multiplexers SysOps use. Both hand the Esc
// key over together with the key that follows it within their escape timeout (tmux's
// escape-time, screen's maptimeout), in one read. tmux runs as a private server driven by its
// own commands; screen runs in the harness's terminal, which types at it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"

extern char** environ;

namespace vexlomar::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kSysopAnswer = "junk\x1bgood";  // "junk", Esc, "good" at a typing pace
std::string answers() { return "\rbullet1\r5\r" + kSysopAnswer + "\rThe Board\r\r\r"; }
std::string expectedConfig() { return crlf({"", "bullet1", "5", "good", "The Board", "", ""}); }

// The program's full path in PATH, or "" when it is not installed.
std::string findInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// The environment without the variables of a multiplexer the tests themselves may run under.
std::vector<std::string> cleanEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (text.rfind("TMUX=", 0) == 0 || text.rfind("TMUX_PANE=", 0) == 0 || text.rfind("STY=", 0) == 0) continue;
    env.push_back(text);
  }
  return env;
}

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not run or end normally
  std::string output;
};

// Runs argv (no shell) and collects its standard output and error.
CommandResult runCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> envStrings = cleanEnvironment();
  std::vector<char*> args;
  std::vector<char*> envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  ::close(fds[0]);
  return result;
}

// Polls until `done` holds or `timeout` has passed; true when it held.
template <typename Condition>
bool waitFor(Condition done, std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A tmux server of the test's own (its socket in a scratch folder, so that the shared
// /tmp/tmux-UID, which another account may have left unusable, plays no part; -f /dev/null for
// tmux's defaults: escape-time 500 ms), ended with the test.
class TmuxServer {
 public:
  explicit TmuxServer(std::string tmux) : tmux_(std::move(tmux)), socket_(socketDir_.pathOf("tmux")) {}
  ~TmuxServer() { run({"kill-server"}); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  CommandResult run(const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {tmux_, "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), command.begin(), command.end());
    return runCommand(argv);
  }
  std::string pane() const { return run({"capture-pane", "-p", "-t", "test"}).output; }

 private:
  BoardDir socketDir_;
  std::string tmux_;
  std::string socket_;
};

TEST(Multiplexer, EscRightBeforeAKeyUnderTmux) {
  std::string tmux = findInPath("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TmuxServer server(tmux);
  // Given one word, tmux hands the command to a shell, which would split a path holding
  // blanks or quotes; given more than one, it starts them as they are.
  CommandResult started = server.run({"new-session", "-d", "-s", "test", "-x", "80", "-y", "25", "-c", board.path(),
                                      "/usr/bin/env", "--", defaultProgram()});
  ASSERT_EQ(started.status, 0) << started.output;
  // The pane stays for reading once the program has ended.
  server.run({"set-option", "-t", "test", "remain-on-exit", "on"});
  ASSERT_TRUE(waitFor([&] { return server.pane().find("Path to create bulletin") != std::string::npos; }))
      << server.pane();

  // Every byte in one call: tmux reads them as one burst, Esc and "g" within its escape-time.
  std::vector<std::string> sendKeys = {"send-keys", "-t", "test", "-H"};
  char hex[4];
  for (unsigned char byte : answers()) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    sendKeys.push_back(hex);
  }
  CommandResult sent = server.run(sendKeys);
  ASSERT_EQ(sent.status, 0) << sent.output;

  ASSERT_TRUE(waitFor([&] { return server.pane().find("Thank you") != std::string::npos; })) << server.pane();
  EXPECT_NE(server.pane().find("SysOp name: good\n"), std::string::npos) << server.pane();
  EXPECT_EQ(escapeBytes(board.readIfExists("vexlomar.cfg").value_or("(none)")), escapeBytes(expectedConfig()));
}

// screen in the harness's terminal: the harness types at screen, which hands the keys on to
// the program in its window.
TEST(Multiplexer, EscRightBeforeAKeyUnderGnuScreen) {
  std::string screen = findInPath("screen");
  if (screen.empty()) GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  BoardDir sockets;  // screen's socket directory, private to the test
  ::chmod(sockets.path().c_str(), 0700);
  TerminalOptions options;
  options.program = screen;
  options.args = {"-c", "/dev/null", "-q", defaultProgram()};
  options.env = {{"SCREENDIR", sockets.path()}, {"STY", ""}};
  options.timeout = std::chrono::milliseconds(20000);
  options.steps = {TerminalStep::afterOutput("MISC", answers())};
  TerminalResult r = runInTerminal(board, "", options);
  EXPECT_EQ(r.stepsFired, 1u) << r.describe();
  EXPECT_EQ(escapeBytes(board.readIfExists("vexlomar.cfg").value_or("(none)")), escapeBytes(expectedConfig()))
      << r.describe();

  // screen hands the text of a device control string on to its own terminal, where it shows:
  // the program's question about the cursor style must leave nothing behind on the screen.
  size_t secondPrompt = r.output.find("Filename");
  ASSERT_NE(secondPrompt, std::string::npos) << r.describe();
  TerminalResult atFirstAnswer = replayInTerminal(r.output.substr(0, secondPrompt));
  EXPECT_EQ(atFirstAnswer.screen.rowText(4), "Path to create bulletin (ie.. C:\\RG\\MISC\\):")
      << atFirstAnswer.screen.dump();
}

}  // namespace
}  // namespace vexlomar::e2e
