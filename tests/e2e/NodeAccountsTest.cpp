// A multi-node board whose nodes run under accounts of their own, sharing a group that may
// write in the board directory (chmod 2775), each under the usual umask 022. Every file is
// replaced by a new one renamed over it, so a node needs the right to write in the directory,
// not in the files: whoever made them, each node reads the counter and replaces it and the
// bulletin. The owner's write bit still makes a file read-only for every node, and in a
// sticky directory only a file's owner may replace it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/HarnessInternals.h"
#include "e2e/ProgramCopy.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

struct Account {
  const char* name;
  uid_t uid;
};
constexpr Account kAlice{"alice", harness::kUnprivilegedId};
constexpr Account kBob{"bob", harness::kUnprivilegedId - 1};
constexpr gid_t kNodes = harness::kUnprivilegedId - 2;  // the group both are in

const char* kSetpriv = "/usr/bin/setpriv";

// The seven answers of a first run, from standard input: they store kConfig.
const std::string kAnswers = "\rbullet1\r5\rBob\rThe Board\r\r\r";

class NodeAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as two accounts made for the test";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << kSetpriv << " is not installed (util-linux)";
    program_ = reachableCopyOf(defaultProgram());
  }

  // A board the nodes' group may write in, holding the tagline list alone.
  void makeBoard(mode_t mode) {
    board_.write("VEXLOMAR.DAT", crlf({"A", "B", "C", ""}));
    ASSERT_EQ(::chown(board_.pathOf("VEXLOMAR.DAT").c_str(), kAlice.uid, kNodes), 0);
    ASSERT_EQ(::chown(board_.path().c_str(), kAlice.uid, kNodes), 0);
    ASSERT_EQ(::chmod(board_.path().c_str(), mode), 0);
  }

  RedirectResult runAs(const Account& account, const std::string& answers = "") {
    RedirectOptions options;
    options.program = kSetpriv;
    // The program's path goes in as an argument, never inside the shell's command.
    options.args = {"--reuid=" + std::to_string(account.uid),
                    "--regid=" + std::to_string(account.uid),
                    "--groups=" + std::to_string(kNodes),
                    "--",
                    "/bin/sh",
                    "-c",
                    "umask 022 && exec \"$0\"",
                    program_};
    return runRedirected(board_, answers, options);
  }

  // "0644 by alice": the file's permission bits and its owner.
  std::string bitsAndOwner(const std::string& name) const {
    struct stat st = {};
    if (::stat(board_.pathOf(name).c_str(), &st) != 0) return "missing";
    char bits[8];
    std::snprintf(bits, sizeof bits, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    const char* owner = st.st_uid == kAlice.uid ? kAlice.name : st.st_uid == kBob.uid ? kBob.name : "someone else";
    return std::string(bits) + " by " + owner;
  }

  BoardDir board_;
  std::string program_;
};

// Each run reads the counter another account made under its umask and stores the next one;
// the fourth reaches the list's end and starts the rotation over.
TEST_F(NodeAccounts, EachNodeRunsWhoeverMadeTheFiles) {
  makeBoard(02775);
  RedirectResult first = runAs(kAlice, kAnswers);
  ASSERT_EQ(first.status(), "exit 0") << first.describe();
  EXPECT_EQ(board_.read("vexlomar.cfg"), kConfig);
  EXPECT_EQ(bitsAndOwner("tagpos.dat"), "0644 by alice");

  struct Step {
    const Account& account;
    float counterAfter;
    std::string tagline;
  };
  const Step steps[] = {{kBob, 3, "B"}, {kAlice, 4, "C"}, {kBob, 3, "B"}, {kBob, 4, "C"}, {kAlice, 3, "B"}};
  EXPECT_EQ(board_.read("tagpos.dat"), counter(2));
  EXPECT_EQ(board_.read("bullet1.asc"), bulletin("A"));
  int run = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE("run " + std::to_string(++run) + ", by " + step.account.name);
    RedirectResult r = runAs(step.account);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(escapeBytes(board_.read("tagpos.dat")), escapeBytes(counter(step.counterAfter)));
    EXPECT_EQ(escapeBytes(board_.read("bullet1.asc")), escapeBytes(bulletin(step.tagline)));
    const std::string mine = std::string("0644 by ") + step.account.name;
    EXPECT_EQ(bitsAndOwner("tagpos.dat"), mine);
    EXPECT_EQ(bitsAndOwner("bullet1.asc"), mine);
    EXPECT_EQ(bitsAndOwner("vexlomar.cfg"), "0644 by alice") << "only read";
    EXPECT_EQ(board_.list(), (std::vector<std::string>{"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"}));
  }
}

// What may not be replaced stays as it was, and the run says so.
TEST_F(NodeAccounts, AReadOnlyFileOrAStickyDirectoryStopsTheOtherNode) {
  for (mode_t mode : {02775, 03775}) {
    const bool sticky = (mode & S_ISVTX) != 0;
    SCOPED_TRACE(sticky ? "sticky directory" : "counter made read-only by its owner");
    board_.remove("tagpos.dat");
    board_.remove("bullet1.asc");
    board_.remove("vexlomar.cfg");
    makeBoard(mode);
    ASSERT_EQ(runAs(kAlice, kAnswers).status(), "exit 0");
    if (!sticky) {
      ASSERT_EQ(::chmod(board_.pathOf("tagpos.dat").c_str(), 0444), 0);
    }
    const auto before = board_.snapshot();
    RedirectResult r = runAs(kBob);
    EXPECT_EQ(r.status(), "exit 255") << r.describe();
    EXPECT_NE(r.stdoutBytes.find("\r\nPath/File access error in module VEXLOMAR at address "), std::string::npos)
        << escapeBytes(r.stdoutBytes);
    // Nothing changed: a read-only counter stops the run before the bulletin is written, and
    // the next run shows the next line.
    EXPECT_EQ(describeChanges(before, board_.snapshot()), "");
    EXPECT_EQ(board_.read("tagpos.dat"), counter(2));
    EXPECT_EQ(board_.read("bullet1.asc"), bulletin("A"));
  }
}

}  // namespace
}  // namespace vexlomar::e2e
