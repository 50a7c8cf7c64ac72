// The example nightly events as a SysOp gets them: the build installed as `make install` does
// (into a scratch prefix), then the crontab line's command and the service's start command
// read from the installed example files and run as cron and systemd would, with cron's PATH,
// in a scratch home whose board each moves on by one bulletin, the report added to the
// board's log; and the unit files checked as systemd reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// What cron gives a job: the user's home as its current directory and HOME, and this PATH.
constexpr const char* kCronPath = "/usr/bin:/bin";
constexpr const char* kInstalledProgram = "/usr/local/bin/vexlomar";
const std::string kExamples = "prefix/share/doc/vexlomar/examples/";

std::string buildFolder() {
  std::string program = VEXLOMAR_BINARY;
  return program.substr(0, program.rfind('/'));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The one job of a crontab: the line that is neither blank nor a comment, its five time fields
// dropped. Empty when there is not exactly one.
std::string cronCommand(const std::string& crontab) {
  std::vector<std::string> jobs;
  for (const std::string& line : linesOf(crontab)) {
    size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line[start] != '#') jobs.push_back(line.substr(start));
  }
  if (jobs.size() != 1) return "";
  size_t at = 0;
  for (int field = 0; field < 5 && at != std::string::npos; ++field) {
    at = jobs[0].find_first_of(" \t", at);
    if (at != std::string::npos) at = jobs[0].find_first_not_of(" \t", at);
  }
  return at == std::string::npos ? "" : jobs[0].substr(at);
}

// A key of a unit file's [Service] section with systemd's %h (the user's home) and %% put in;
// empty when missing.
std::string serviceSetting(const std::string& unit, const std::string& key, const std::string& home) {
  bool inService = false;
  for (const std::string& line : linesOf(unit)) {
    if (!line.empty() && line[0] == '[') inService = line == "[Service]";
    if (inService && line.compare(0, key.size() + 1, key + "=") == 0) {
      return replaceAll(replaceAll(line.substr(key.size() + 1), "%h", home), "%%", "%");
    }
  }
  return "";
}

class ExampleEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // An account the runs are handed to (as root) must reach the installed program.
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    RedirectOptions install;
    install.program = "bash";
    install.args = {std::string(VEXLOMAR_SOURCE_DIR) + "/scripts/install.sh", buildFolder(), prefix()};
    install.timeout = std::chrono::milliseconds(60000);
    RedirectResult r = runRedirected(scratch, "", install);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
  }

  std::string prefix() const { return scratch.pathOf("prefix"); }
  std::string program() const { return prefix() + "/bin/vexlomar"; }
  std::string home() const { return scratch.pathOf("home"); }

  // An installed example, after checking that it is the one in examples/ with the program
  // named where this install put it.
  std::string installed(const std::string& name) const {
    std::string copy = scratch.read(kExamples + name);
    std::string original = readSource("examples/" + name);
    EXPECT_EQ(copy, replaceAll(original, kInstalledProgram, program())) << name;
    return copy;
  }

  static std::string readSource(const std::string& name) {
    std::ifstream in(std::string(VEXLOMAR_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  BoardDir scratch;
};

TEST_F(ExampleEvents, CronLineAndServiceRunAsWrittenWithCronsPath) {
  std::string crontab = installed("vexlomar.crontab");
  std::string service = installed("vexlomar.service");
  std::string command = cronCommand(crontab);
  ASSERT_NE(command, "") << "no single job line in\n" << crontab;
  // Cron makes a line break of an unescaped %.
  EXPECT_EQ(command.find('%'), std::string::npos) << command;
  EXPECT_NE(command.find(program()), std::string::npos) << command;

  std::string board = serviceSetting(service, "WorkingDirectory", home());
  std::string log = serviceSetting(service, "StandardOutput", home());
  std::string exec = serviceSetting(service, "ExecStart", home());
  ASSERT_EQ(board.compare(0, home().size() + 1, home() + "/"), 0) << "the board is not in the home: " << board;
  ASSERT_EQ(log.compare(0, 7, "append:"), 0) << "the report is not added to a file: " << log;
  log.erase(0, 7);
  std::string errors = serviceSetting(service, "StandardError", home());
  EXPECT_TRUE(errors.empty() || errors == "inherit") << "standard error does not go to the log: " << errors;
  EXPECT_EQ(exec, program()) << "the service starts something else than the installed program";

  // The board as the quick start makes it: the example list and a configuration.
  std::string list = readSource("examples/board/VEXLOMAR.DAT");
  std::string relative = board.substr(scratch.path().size() + 1);
  scratch.write(relative + "/VEXLOMAR.DAT", list);
  scratch.write(relative + "/vexlomar.cfg", readSource("examples/board/vexlomar.cfg"));
  std::vector<std::string> taglines = linesOf(list);
  ASSERT_GE(taglines.size(), 3u);

  // The service: its start command in its working directory, both output streams added to
  // its log (as StandardOutput=append: and StandardError=inherit do).
  RedirectOptions unit;
  unit.program = "/bin/sh";
  unit.args = {"-c", "exec \"$1\" >> \"$0\" 2>&1", log, exec};
  unit.env = {{"PATH", kCronPath}, {"HOME", home()}};
  unit.unprivileged = true;
  RedirectResult r = runRedirected(board, "", unit);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_NE(scratch.read(relative + "/bullet1.asc").find(taglines[0]), std::string::npos);

  // The crontab line: through /bin/sh in the home, as cron runs it.
  RedirectOptions cron;
  cron.program = "/bin/sh";
  cron.args = {"-c", command};
  cron.env = {{"PATH", kCronPath}, {"HOME", home()}, {"SHELL", "/bin/sh"}, {"LOGNAME", "sysop"}};
  cron.unprivileged = true;
  r = runRedirected(home(), "", cron);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  // Cron mails whatever a job writes: nothing, all went to the log.
  EXPECT_EQ(r.stdoutBytes + r.stderrBytes, "") << r.describe();
  EXPECT_NE(scratch.read(relative + "/bullet1.asc").find(taglines[1]), std::string::npos);

  std::string logged = scratch.read(log.substr(scratch.path().size() + 1));
  size_t first = logged.find("Wrote record 1 to bullet1.asc.\r\n");
  EXPECT_NE(first, std::string::npos) << escapeBytes(logged);
  EXPECT_NE(logged.find("Wrote record 2 to bullet1.asc.\r\n", first), std::string::npos) << escapeBytes(logged);
}

TEST_F(ExampleEvents, UnitFilesPassSystemdsCheck) {
  const std::string analyze = "/usr/bin/systemd-analyze";
  if (::access(analyze.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "systemd-analyze is missing (package systemd), so the unit files are not checked";
  }
  installed("vexlomar.service");
  installed("vexlomar.timer");
  // A user's service manager keeps its state in a runtime folder of the user's own.
  scratch.makeDir("runtime", 0700);
  RedirectOptions verify;
  verify.program = analyze;
  verify.args = {"--user", "verify", scratch.pathOf(kExamples + "vexlomar.service"),
                 scratch.pathOf(kExamples + "vexlomar.timer")};
  verify.env = {{"XDG_RUNTIME_DIR", scratch.pathOf("runtime")}};
  verify.timeout = std::chrono::milliseconds(30000);
  RedirectResult r = runRedirected(scratch, "", verify);
  // An unknown key or a value it cannot parse is only a warning to systemd: any word fails.
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(r.stdoutBytes + r.stderrBytes, "") << r.describe();
}

}  // namespace
}  // namespace vexlomar::e2e
