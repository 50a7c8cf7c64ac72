// Runs as root in a board where another user planted symbolic links: a link is followed only
// when it belongs to the run's user or to the owner of the directory that holds it, so what a
// stranger's link leads to is neither read nor written. And root does not work at all in a
// board directory that others may write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/HarnessInternals.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

using harness::kUnprivilegedId;

const std::string kList = crlf({"Hello", "World", ""});
// The word "secret" in this text is what the checks after a run look for in standard output and in
// the bulletin, so it has to stay in any rewording.
const std::string kSecret = "root's own secret line\r\n\r\n";

// Plants `name` in the board as a symbolic link owned by `owner`. lchown changes the link itself,
// where chown would follow it and give away the target. A failed ASSERT here returns from this
// helper alone, and the calling test goes on.
void link(const BoardDir& board, const std::string& name, const std::string& target, uid_t owner) {
  const std::string path = board.pathOf(name);
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
  ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
}

// The directory and the name are separate lines of the configuration, so a case can put a
// directory part in either: config("", "./bullet1") has it in the name, config("MISC/", "bullet1")
// in the directory.
std::string config(const std::string& directory, const std::string& name) {
  return crlf({directory, name, "5", "Bob", "The Board", "", ""});
}

struct LinkCase {
  const char* name;
  // Fills both directories before the run. `owner` is given to the link only, so a stranger's case
  // and the SysOp's differ in who owns the link and not in who owns the files.
  std::function<void(const BoardDir& board, const BoardDir& elsewhere, uid_t owner)> plant;
  uid_t linkOwner;
  std::string expected;  // the closing error line's message; "" for a run that ends with its report
  // Keyed by path inside the other directory and laid over its snapshot from before the run. Left
  // empty, it demands that nothing behind the link changed.
  std::map<std::string, std::string> elsewhereAfter;  // changes expected in the other directory
};

// Each case plants its files, runs once as root and compares the directory behind the link with
// what it held before. The run's own account could open every target, so a refusal has to come
// from the link's ownership and not from file permissions.
TEST(Links, AStrangersLinkIsRefusedAndTheSysOpsOwnAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user";
  const LinkCase cases[] = {
      {"the counter, a stranger's link to a root-only file",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", kConfig);
         b.write("VEXLOMAR.DAT", kList);
         // Mode 0600 does not stop root from reading this.
         e.write("secret.dat", counter(1) + "x", 0600);
         link(b, "TAGPOS.DAT", e.pathOf("secret.dat"), owner);
       },
       kUnprivilegedId,
       "Path/File access error",
       {}},
      {"the bulletin named with a directory part, its file a stranger's link",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", config("", "./bullet1"));
         b.write("VEXLOMAR.DAT", kList);
         b.write("tagpos.dat", counter(1));
         e.write("passwd", "root:x:0:0::/root:/bin/sh\n", 0644);
         link(b, "bullet1.asc", e.pathOf("passwd"), owner);
       },
       kUnprivilegedId,
       "Path/File access error",
       {}},
      {"the bulletin directory swapped for a stranger's link to another directory",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", config("MISC/", "bullet1"));
         b.write("VEXLOMAR.DAT", kList);
         b.write("tagpos.dat", counter(1));
         // A bulletin is already there, so a run that went through the link would replace it and
         // the snapshots would differ.
         e.write("bullet1.asc", kOldBulletin);
         link(b, "MISC", e.path(), owner);
       },
       kUnprivilegedId,
       "Path not found",
       {}},
      {"the bulletin in a directory of the board, its file a stranger's link",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", config("MISC/", "bullet1"));
         b.write("VEXLOMAR.DAT", kList);
         b.write("tagpos.dat", counter(1));
         // The directory is a real one of the board's and only the file in it is a link. The case
         // above, where the directory is the link, ends with a different message.
         b.makeDir("MISC");
         e.write("passwd", "root:x:0:0::/root:/bin/sh\n", 0644);
         link(b, "MISC/bullet1.asc", e.pathOf("passwd"), owner);
       },
       kUnprivilegedId,
       "Path/File access error",
       {}},
      {"the default list, a stranger's link to a root-only file",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", kConfig);
         b.write("tagpos.dat", counter(1));
         e.write("secret.dat", kSecret, 0600);
         link(b, "VEXLOMAR.DAT", e.pathOf("secret.dat"), owner);
       },
       kUnprivilegedId,
       "",
       {}},  // not found: the early stop, and no bulletin
      {"the list shared between boards, the SysOp's own link",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", kConfig);
         // No counter file is laid out in the two cases with the SysOp's own link; the check after
         // the run still expects counter(2), the state after one bulletin.
         e.write("shared.dat", kList);
         link(b, "VEXLOMAR.DAT", e.pathOf("shared.dat"), owner);
       },
       0,
       "",
       {}},
      {"a bulletin directory elsewhere, the SysOp's own link",
       [](const BoardDir& b, const BoardDir& e, uid_t owner) {
         b.write("vexlomar.cfg", config("MISC/", "bullet1"));
         b.write("VEXLOMAR.DAT", kList);
         e.write("bullet1.asc", kOldBulletin);
         link(b, "MISC", e.path(), owner);
       },
       0,
       "",
       {{"bullet1.asc", newFileEntry(bulletin("Hello"))}}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board;
    BoardDir elsewhere;
    c.plant(board, elsewhere, c.linkOwner);
    // Taken after planting, so the files the case itself put there do not count as changes.
    std::map<std::string, std::string> expectedElsewhere = elsewhere.snapshot();
    for (const auto& [path, entry] : c.elsewhereAfter) expectedElsewhere[path] = entry;
    RedirectOptions options;
    options.stdoutTo = StdoutTo::pipe;
    RedirectResult r = runRedirected(board, "", options);
    EXPECT_EQ(describeChanges(expectedElsewhere, elsewhere.snapshot()), "") << "behind the link";
    if (c.expected.empty()) {
      EXPECT_EQ(r.status(), "exit 0") << r.describe();
    } else {
      EXPECT_EQ(r.status(), "exit 255") << r.describe();
      // The leading line break ties the message to the start of a line. The address after it is
      // left open.
      EXPECT_NE(r.stdoutBytes.find("\r\n" + c.expected + " in module VEXLOMAR at address "), std::string::npos)
          << escapeBytes(r.stdoutBytes);
    }
    // Chosen by the link's owner and not by `expected`: the stranger's link in place of the
    // default list also ends with exit 0, but there the list must count as not found and the
    // counter is not looked at.
    if (c.linkOwner == 0) {
      EXPECT_EQ(r.stdoutBytes.find("not found"), std::string::npos) << escapeBytes(r.stdoutBytes);
      EXPECT_EQ(board.read("tagpos.dat"), counter(2)) << "the run went through";
    } else {
      EXPECT_EQ(r.stdoutBytes.find("secret"), std::string::npos);
      // The bulletin may be missing altogether, which passes; one that exists must not carry the
      // secret.
      std::optional<std::string> written = board.readIfExists("bullet1.asc");
      EXPECT_FALSE(written && written->find("secret") != std::string::npos);
    }
  }
}

// Root refuses a board directory that a group other than its own, or everyone, may write; an
// ordinary user works in a group-writable board, and root in one only root's group may write.
TEST(Links, RootRefusesABoardOthersMayWrite) {
  // Giving the board to another user or group, and running both as root and as an ordinary user,
  // takes root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  struct DirCase {
    const char* name;
    mode_t mode;
    gid_t group;
    bool unprivileged;
    bool refused;
  } cases[] = {
      {"root, group-writable by another group", 02775, kUnprivilegedId, false, true},
      {"root, writable by everyone", 0777, 0, false, true},
      {"root, sticky and writable by everyone", 01777, 0, false, true},
      {"root, group-writable by root's group", 02775, 0, false, false},
      {"an ordinary user, group-writable", 02775, kUnprivilegedId, true, false},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", kList}, {"bullet1.asc", kOldBulletin}});
    if (c.unprivileged) board.chownAll(kUnprivilegedId, kUnprivilegedId);
    // Sets the directory's own owner and group, apart from its files: in the first case root keeps
    // the directory while its group is a foreign one.
    ASSERT_EQ(::chown(board.path().c_str(), c.unprivileged ? kUnprivilegedId : 0, c.group), 0);
    board.chmod(".", c.mode);
    // Taken once owner and mode are in place, so only what the run does can differ.
    std::map<std::string, std::string> before = board.snapshot();
    RedirectOptions options;
    options.stdoutTo = StdoutTo::pipe;
    options.unprivileged = c.unprivileged;
    RedirectResult r = runRedirected(board, "", options);
    if (c.refused) {
      EXPECT_EQ(r.status(), "exit 255") << r.describe();
      // regex_match has to cover the whole output, so nothing may follow the error line. The
      // banner is part of the pattern too, and its characters are read as regular expression
      // syntax.
      EXPECT_TRUE(std::regex_match(r.stdoutBytes,
                                   std::regex(kRedirectedBanner + "\r\nPermission denied in module VEXLOMAR at address "
                                                                  "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
          << escapeBytes(r.stdoutBytes);
      // Exactly one line on standard error, holding either of the two pieces of advice.
      EXPECT_TRUE(std::regex_match(
          r.stderrBytes,
          std::regex("vexlomar: [^\n]*(run it as the board's owner|share a board through a group)[^\n]*\n")))
          << escapeBytes(r.stderrBytes);
      // A refused run leaves the board untouched: the old bulletin stays and no counter file
      // appears.
      EXPECT_EQ(describeChanges(before, board.snapshot()), "");
    } else {
      EXPECT_EQ(r.status(), "exit 0") << r.describe();
      // The first line of the list has replaced the old bulletin.
      EXPECT_EQ(board.read("bullet1.asc"), bulletin("Hello"));
      EXPECT_EQ(r.stderrBytes, "");
    }
  }
}

}  // namespace
}  // namespace vexlomar::e2e
