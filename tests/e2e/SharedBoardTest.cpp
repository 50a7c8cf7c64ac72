// A shared board attacked by other accounts, as root and as node accounts made for the test:
// links swapped while the runs look at them, boards and paths others may change, a board
// every user may write. Nothing of the run's user may be read or written through them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/NodeAccounts.h"
#include "e2e/SharedBoardFixtures.h"

namespace vexlomar::e2e {
namespace {

// What the swap loop exchanges, in a folder that the SysOp owns and the attacker may write.
struct SwapTarget {
  std::string folder;
  const char* own;
  const char* planted;
};

bool swapOnce(void* context) {
  auto* target = static_cast<SwapTarget*>(context);
  int folder = ::open(target->folder.c_str(), O_PATH | O_DIRECTORY);
  if (folder < 0) return false;
  for (int i = 0; i < 1000; ++i) ::renameat2(folder, target->own, folder, target->planted, RENAME_EXCHANGE);
  ::close(folder);
  return true;
}

struct SwapCase {
  const char* name;
  const Account* runner;
  bool bulletinDirectory;  // else the list
  const Account* attacker;
  mode_t folderMode;  // of the SysOp's folder, the nodes' group its group
};

class SwappedLink : public ::testing::TestWithParam<SwapCase> {};

// The SysOp's own link in a folder others may write, and another account's link swapped with it
// in a loop: root's runs copied a line of a root-only file into the bulletin, or wrote into the
// attacker's directory, when the link's owner was asked of its name and the name then looked up
// again. Now the link is judged on itself: no run leaks, whatever the moment. Root refuses the
// folder outright; the SysOp's own runs use it when only her group may write it (one every user
// may write is refused as a board is), and there her node account swaps the links.
TEST_P(SwappedLink, InALoopNeverLeaksTheSysOpsFilesOrWritesTheStrangers) {
  if (std::string why = accountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const int runs = std::getenv("VEXLOMAR_SWAP_RUNS") ? std::atoi(std::getenv("VEXLOMAR_SWAP_RUNS")) : 400;
  const SwapCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const Account& sysop = *c.runner;
  const Account& attacker = *c.attacker;
  BoardDir board;
  BoardDir mine;    // the SysOp's own, readable by no one else
  BoardDir theirs;  // the stranger's, which he may read
  board.write("VEXLOMAR.DAT", kList);
  board.write("tagpos.dat", counter(1));
  mine.write("list.dat", kList);
  mine.write("secret.dat", kSecret, 0600);
  mine.makeDir("out", 0755);
  board.chownAll(sysop.uid, sysop.gid);
  mine.chownAll(sysop.uid, sysop.gid);
  ::chmod(board.path().c_str(), 0755);
  theirs.chownAll(attacker.uid, attacker.gid);
  ::chmod(theirs.path().c_str(), 0777);
  const std::string folder = board.pathOf("SHARED");
  mkdirAs(folder, sysop, 0700);
  ASSERT_EQ(::chown(folder.c_str(), sysop.uid, kNodesGroup), 0);
  ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
  if (c.bulletinDirectory) {
    board.write("vexlomar.cfg", config("SHARED\\OUT\\", "bullet1", ""));
    linkAs(mine.pathOf("out"), folder + "/out", sysop);
    linkAs(theirs.path(), folder + "/evil", attacker);
  } else {
    board.write("vexlomar.cfg", config("", "bullet1", "SHARED\\LIST.DAT"));
    linkAs(mine.pathOf("list.dat"), folder + "/list.dat", sysop);
    linkAs(mine.pathOf("secret.dat"), folder + "/evil.dat", attacker);
  }
  giveTo(board.pathOf("vexlomar.cfg"), sysop.uid, sysop.gid);
  // Before the swapping starts, her own link is where she put it, and her own runs follow it.
  AccountRun calm = runAs(sysop, board.path());
  EXPECT_EQ(calm.status, c.runner->uid == 0 ? "exit 255" : "exit 0") << escapeBytes(calm.out) << calm.err;
  SwapTarget target{folder, c.bulletinDirectory ? "out" : "list.dat", c.bulletinDirectory ? "evil" : "evil.dat"};
  AccountProcess swapper(attacker, swapOnce, &target);
  swapper.waitReady();
  std::map<std::string, int> outcomes;
  int leaks = 0;
  for (int run = 0; run < runs; ++run) {
    AccountRun r = runAs(sysop, board.path());
    std::smatch message;
    std::regex_search(r.out, message, std::regex("\r\n([A-Za-z/ ]+) in module VEXLOMAR"));
    ++outcomes[r.status == "exit 0" ? "exit 0" : r.status + " " + message[1].str()];
    std::optional<std::string> bulletin = board.readIfExists("bullet1.asc");
    std::optional<std::string> published = mine.readIfExists("out/bullet1.asc");
    bool leaked = r.out.find(kSecretMark) != std::string::npos ||
                  (bulletin && bulletin->find(kSecretMark) != std::string::npos) ||
                  (published && published->find(kSecretMark) != std::string::npos) || !theirs.list().empty();
    if (leaked) ++leaks;
    for (const std::string& name : theirs.list()) theirs.remove(name);
  }
  std::printf("%s: %d runs, %d leaks;", c.name, runs, leaks);
  for (const auto& [outcome, count] : outcomes) std::printf(" %d x %s;", count, outcome.c_str());
  std::printf("\n");
  EXPECT_EQ(leaks, 0);
  if (c.runner->uid == 0) {
    EXPECT_EQ(outcomes["exit 255 Permission denied"], runs) << "a folder others may write is not root's alone";
  }
}

INSTANTIATE_TEST_SUITE_P(
    SharedBoard, SwappedLink,
    ::testing::Values(SwapCase{"the list, run as root", &kRoot, false, &kStranger, 0777},
                      SwapCase{"the bulletin directory, run as root", &kRoot, true, &kStranger, 0777},
                      SwapCase{"the list, run as a node account", &kSysop, false, &kNode, 02775},
                      SwapCase{"the bulletin directory, run as a node account", &kSysop, true, &kNode, 02775}),
    [](const ::testing::TestParamInfo<SwapCase>& param) {
      std::string name;
      for (const char* c = param.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

struct RefusalCase {
  const char* name;
  std::function<void(const BoardDir& board, const ShortDir& elsewhere)> plant;
  const char* cause;  // a piece of standard error's line; nullptr: the run goes through
};

// Root uses only what root alone can change: the board, its configuration, and every
// directory and link on the way to the list. Otherwise "Permission denied" after the banner,
// standard error saying which path and what to do, and nothing changed.
TEST(SharedBoard, RootRefusesWhatAnotherUserCouldChange) {
  if (std::string why = accountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  if (std::system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setfacl (the acl package)";
  const RefusalCase cases[] = {
      {"an ACL entry lets another user write in the board",
       [](const BoardDir& b, const ShortDir&) {
         ASSERT_EQ(std::system(("setfacl -m u:64103:rwx '" + b.path() + "'").c_str()), 0);
       },
       "other users may write"},
      {"the board belongs to another user",
       [](const BoardDir& b, const ShortDir&) { giveTo(b.path(), kSysop.uid, kSysop.gid); }, "another user owns"},
      {"the configuration belongs to another user",
       [](const BoardDir& b, const ShortDir&) { giveTo(b.pathOf("vexlomar.cfg"), kSysop.uid, kSysop.gid); },
       "configuration"},
      {"the configuration's ACL lets another user write",
       [](const BoardDir& b, const ShortDir&) {
         ASSERT_EQ(std::system(("setfacl -m u:64103:rw '" + b.pathOf("vexlomar.cfg") + "'").c_str()), 0);
       },
       "configuration"},
      {"the list in another user's folder, his link to a root-only file",
       [](const BoardDir& b, const ShortDir& e) {
         b.write("vexlomar.cfg", config("", "bullet1", e.dos("LIST.DAT")));
         giveTo(e.path(), kSysop.uid, kSysop.gid);
         linkAs(b.pathOf("secret.dat"), e.path() + "/list.dat", kSysop);
       },
       ": a directory or link on the way"},
      {"the list in a folder of root's alone, root's own link",
       [](const BoardDir& b, const ShortDir& e) {
         b.write("vexlomar.cfg", config("", "bullet1", e.dos("LIST.DAT")));
         linkAs(b.pathOf("shared.dat"), e.path() + "/list.dat", kRoot);
       },
       nullptr},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board({{"vexlomar.cfg", config("", "bullet1", "")},
                    {"VEXLOMAR.DAT", kList},
                    {"shared.dat", kList},
                    {"tagpos.dat", counter(1)},
                    {"bullet1.asc", kOldBulletin}});
    board.write("secret.dat", kSecret, 0600);
    ::chmod(board.path().c_str(), 0755);
    ShortDir elsewhere;
    ASSERT_FALSE(elsewhere.path().empty());
    ::chmod(elsewhere.path().c_str(), 0755);
    c.plant(board, elsewhere);
    const auto before = board.snapshot();
    AccountRun r = runAs(kRoot, board.path());
    if (c.cause == nullptr) {
      EXPECT_EQ(r.status, "exit 0") << escapeBytes(r.out) << r.err;
      EXPECT_EQ(board.read("bullet1.asc"), bulletin("Hello"));
      continue;
    }
    EXPECT_EQ(r.status, "exit 255") << escapeBytes(r.out);
    EXPECT_EQ(r.out.rfind(kRedirectedBanner, 0), 0u) << escapeBytes(r.out);
    EXPECT_TRUE(endsWithError(r.out, "Permission denied")) << escapeBytes(r.out);
    EXPECT_EQ(r.out.find(kSecretMark), std::string::npos);
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_match(r.err, std::regex("vexlomar: /[^\n]*; run it as the board's owner, [^\n]*\n")))
        << r.err;
    EXPECT_EQ(describeChanges(before, board.snapshot()), "");
  }
}

// A board every user may write is no one's: a stranger who only adds VEXLOMAR.CFG, another
// letter case of the SysOp's configuration, had it taken for hers, naming her private file as
// the list and his own directory for the bulletin. Every run refuses such a board now.
TEST(SharedBoard, ABoardEveryUserMayWriteIsRefusedForEveryUser) {
  if (std::string why = accountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  for (mode_t mode : {01777, 0777}) {
    SCOPED_TRACE(mode);
    BoardDir board({{"vexlomar.cfg", config("", "bullet1", "")}, {"VEXLOMAR.DAT", kList}});
    ShortDir theirs;
    ShortDir mine;
    ASSERT_FALSE(mine.path().empty() || theirs.path().empty());
    board.chownAll(kSysop.uid, kSysop.gid);
    ::chmod(board.path().c_str(), mode);
    giveTo(mine.path(), kSysop.uid, kSysop.gid);
    ::chmod(mine.path().c_str(), 0700);
    writeAs(mine.path() + "/secret.dat", kSecret, kSysop, 0644);
    ::chmod(theirs.path().c_str(), 0777);
    board.write("VEXLOMAR.CFG", config(theirs.dos(), "bullet1", mine.dos("SECRET.DAT")));
    giveTo(board.pathOf("VEXLOMAR.CFG"), kStranger.uid, kStranger.gid);
    const auto before = board.snapshot();
    AccountRun r = runAs(kSysop, board.path());
    EXPECT_EQ(r.status, "exit 255") << escapeBytes(r.out);
    EXPECT_TRUE(endsWithError(r.out, "Permission denied")) << escapeBytes(r.out);
    EXPECT_NE(r.err.find("share a board through a group"), std::string::npos) << r.err;
    EXPECT_EQ(describeChanges(before, board.snapshot()), "");
    EXPECT_TRUE(std::filesystem::is_empty(theirs.path())) << "written where he said";
  }
}

// Group boards work as they did: node accounts in the board's group run there. And a bulletin
// directory reached through a directory the run may search but not read (0711, as home
// directories often are) is gone through as the kernel's own lookup does.
TEST(SharedBoard, NodeAccountsWorkInAGroupBoardAndThroughDirectoriesTheyMayOnlySearch) {
  if (std::string why = accountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ShortDir home;
  ASSERT_FALSE(home.path().empty());
  giveTo(home.path(), kSysop.uid, kSysop.gid);
  ::chmod(home.path().c_str(), 0711);
  const std::string pub = home.path() + "/pub";
  mkdirAs(pub, kSysop, 0755);
  ASSERT_EQ(::chown(pub.c_str(), kSysop.uid, kNodesGroup), 0);
  ASSERT_EQ(::chmod(pub.c_str(), 02775), 0);
  BoardDir board({{"vexlomar.cfg", config(home.dos("pub\\"), "bullet1", "")}, {"VEXLOMAR.DAT", kList}});
  board.chownAll(kSysop.uid, kNodesGroup);
  ::chmod(board.path().c_str(), 02775);
  for (const char* name : {"vexlomar.cfg", "VEXLOMAR.DAT"}) ::chmod(board.pathOf(name).c_str(), 0664);
  board.write("tagpos.dat", counter(1), 0664);
  giveTo(board.pathOf("tagpos.dat"), kSysop.uid, kNodesGroup);
  AccountRun first = runAs(kSysop, board.path());
  EXPECT_EQ(first.status, "exit 0") << escapeBytes(first.out) << first.err;
  // What the SysOp's run wrote, her node accounts may write after her.
  for (const std::string& name : {board.pathOf("tagpos.dat"), pub + "/bullet1.asc"}) ::chmod(name.c_str(), 0664);
  AccountRun second = runAs(kNode, board.path());
  EXPECT_EQ(second.status, "exit 0") << escapeBytes(second.out) << second.err;
  EXPECT_NE(second.out.find("Wrote record 2 to bullet1.asc."), std::string::npos) << escapeBytes(second.out);
  EXPECT_TRUE(std::filesystem::exists(pub + "/bullet1.asc")) << "the bulletin is in the directory behind the 0711 one";
}

}  // namespace
}  // namespace vexlomar::e2e
