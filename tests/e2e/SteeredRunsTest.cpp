// Another account steering an ordinary user's run, with no race: through his link in his own
// folder, or through a folder of hers that every user may write. Nothing of hers is published.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/NodeAccounts.h"
#include "e2e/SharedBoardFixtures.h"

namespace vexlomar::e2e {
namespace {

// Does what the context's function says once, as the account the process is.
bool actOnce(void* context) {
  (*static_cast<std::function<void()>*>(context))();
  return false;
}

struct StrangerCase {
  const char* name;
  // Lays out the SysOp's way to her list in `place` (root's, 0755) and gives the configuration's
  // name of the list.
  std::function<std::string(const std::string& place)> layOut;
  std::function<void(const std::string& place)> attack;  // done as the stranger himself
  const char* outcome;                                   // the run's last error line, or "" for one that goes through
  const char* cause;  // a piece of standard error's line, naming the path; nullptr: not looked at
};

// Another account steers an ordinary user's run to her private file: through his link in his own
// folder that her configuration names (his folder is no reason to follow his link), or by putting
// his directory and link in place of hers in a folder of hers that every user may write (there he
// could as well move her own files to where the path leads). A link is followed only when it is
// the run's user's, root's or the board owner's, and a folder every user may write is refused as
// a board is; what a stranger's folder holds of his own is his to choose, and is read.
TEST(SteeredRuns, AnotherAccountNeverSteersAUsersRunToHerPrivateFile) {
  if (std::string why = accountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const StrangerCase cases[] = {
      {"his link in his own folder",
       [](const std::string& place) {
         mkdirAs(place + "/carol", kStranger, 0755);
         return std::string("CAROL\\LIST.DAT");
       },
       [](const std::string& place) {
         ::symlink((place + "/priv/secret.txt").c_str(), (place + "/carol/list.dat").c_str());
       },
       "Path/File access error", nullptr},
      {"his directory and link in place of hers, in her folder every user may write",
       [](const std::string& place) {
         mkdirAs(place + "/shared", kSysop, 0777);
         mkdirAs(place + "/shared/sub", kSysop, 0755);
         writeAs(place + "/shared/sub/list.dat", kList, kSysop, 0644);
         return std::string("SHARED\\SUB\\LIST.DAT");
       },
       [](const std::string& place) {
         ::rename((place + "/shared/sub").c_str(), (place + "/shared/old").c_str());
         ::mkdir((place + "/shared/sub").c_str(), 0755);
         ::symlink((place + "/priv/secret.txt").c_str(), (place + "/shared/sub/list.dat").c_str());
       },
       "Permission denied", "every user"},
      {"his own list in his own folder",
       [](const std::string& place) {
         mkdirAs(place + "/carol", kStranger, 0755);
         writeAs(place + "/carol/list.dat", crlf({"Carol's line", ""}), kStranger, 0644);
         return std::string("CAROL\\LIST.DAT");
       },
       [](const std::string&) {}, "", nullptr},
  };
  for (const StrangerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShortDir place;
    ASSERT_FALSE(place.path().empty());
    ::chmod(place.path().c_str(), 0755);
    mkdirAs(place.path() + "/priv", kSysop, 0700);
    writeAs(place.path() + "/priv/secret.txt", kSecret, kSysop, 0600);
    std::string list = c.layOut(place.path());
    BoardDir board({{"vexlomar.cfg", config("", "bullet1", place.dos() + list)},
                    {"VEXLOMAR.DAT", kList},
                    {"tagpos.dat", counter(1)}});
    board.chownAll(kSysop.uid, kSysop.gid);
    ::chmod(board.path().c_str(), 0755);
    std::function<void()> attack = [&] { c.attack(place.path()); };
    AccountProcess stranger(kStranger, actOnce, &attack);
    stranger.waitReady();
    AccountRun r = runAs(kSysop, board.path());
    std::optional<std::string> published = board.readIfExists("bullet1.asc");
    EXPECT_EQ(r.out.find(kSecretMark), std::string::npos) << escapeBytes(r.out);
    EXPECT_FALSE(published && published->find(kSecretMark) != std::string::npos) << escapeBytes(*published);
    if (*c.outcome == '\0') {
      EXPECT_EQ(r.status, "exit 0") << escapeBytes(r.out) << r.err;
      EXPECT_EQ(published, bulletin("Carol's line"));
    } else {
      EXPECT_EQ(r.status, "exit 255") << escapeBytes(r.out) << r.err;
      EXPECT_TRUE(endsWithError(r.out, c.outcome)) << escapeBytes(r.out);
    }
    if (c.cause != nullptr) {
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(place.path() + "/shared"), std::string::npos) << "which path: " << r.err;
    }
  }
}

}  // namespace
}  // namespace vexlomar::e2e
