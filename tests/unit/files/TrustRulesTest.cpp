#include "files/TrustRules.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlomar {
namespace {

using Kind = EntryFacts::Kind;

constexpr std::uint32_t kAlice = 1001;
constexpr std::uint32_t kBob = 1002;
constexpr std::uint32_t kNodes = 2000;

EntryFacts entry(Kind kind, std::uint32_t owner, std::uint32_t group, std::uint32_t mode,
                 std::vector<AclEntry> acl = {}) {
  EntryFacts facts;
  facts.kind = kind;
  facts.owner = owner;
  facts.group = group;
  facts.mode = mode;
  facts.acl = std::move(acl);
  return facts;
}

EntryFacts directory(std::uint32_t owner, std::uint32_t group, std::uint32_t mode, std::vector<AclEntry> acl = {}) {
  return entry(Kind::Directory, owner, group, mode, std::move(acl));
}

// The extended attribute as the kernel stores it: little-endian, version 2.
std::string aclBytes(const std::vector<AclEntry>& entries) {
  std::string bytes("\x02\x00\x00\x00", 4);
  for (const AclEntry& item : entries) {
    bytes += static_cast<char>(item.tag & 0xFF);
    bytes += static_cast<char>(item.tag >> 8);
    bytes += static_cast<char>(item.rights & 0xFF);
    bytes += static_cast<char>(item.rights >> 8);
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((item.id >> shift) & 0xFF);
  }
  return bytes;
}

// rwx for root, then what `extra` grants, the mask as given.
std::vector<AclEntry> aclWith(AclEntry extra, std::uint16_t mask = 7, std::uint16_t owningGroup = 5) {
  return {{AclEntry::kOwner, 7, 0},
          extra,
          {AclEntry::kOwningGroup, owningGroup, 0},
          {AclEntry::kMask, mask, 0},
          {AclEntry::kOthers, 5, 0}};
}

TEST(TrustRules, TheAclIsReadAsTheKernelStoresItAndAnythingElseIsNoList) {
  std::vector<AclEntry> entries = aclWith({AclEntry::kUser, 7, 0x01020304});
  std::optional<std::vector<AclEntry>> read = parseAccessAcl(aclBytes(entries));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), entries.size());
  EXPECT_EQ((*read)[1].tag, AclEntry::kUser);
  EXPECT_EQ((*read)[1].rights, 7);
  EXPECT_EQ((*read)[1].id, 0x01020304u);
  EXPECT_FALSE(parseAccessAcl(""));
  EXPECT_FALSE(parseAccessAcl(std::string("\x01\x00\x00\x00", 4))) << "another version";
  EXPECT_FALSE(parseAccessAcl(aclBytes(entries).substr(0, 10))) << "cut short";
  EXPECT_FALSE(parseAccessAcl(aclBytes({{0x40, 7, 0}}))) << "an unknown tag";
}

TEST(TrustRules, WhoButRootMayWrite) {
  struct Case {
    const char* name;
    EntryFacts facts;
    bool othersMayWrite;
  } cases[] = {
      {"root's 0755", directory(0, 0, 0755), false},
      {"root's group may write", directory(0, 0, 0775), false},
      {"another group may write", directory(0, kNodes, 0775), true},
      {"everyone may write", directory(0, 0, 0757), true},
      {"sticky and everyone may write", directory(0, 0, 01777), true},
      {"another owner", directory(kAlice, 0, 0700), true},
      {"a named user with write", directory(0, 0, 0775, aclWith({AclEntry::kUser, 7, kBob})), true},
      {"a named user, write masked off", directory(0, 0, 0755, aclWith({AclEntry::kUser, 7, kBob}, 5)), false},
      {"a named user who may only read", directory(0, 0, 0755, aclWith({AclEntry::kUser, 5, kBob}, 7)), false},
      {"a named group with write", directory(0, 0, 0775, aclWith({AclEntry::kGroup, 6, kNodes})), true},
      {"root named again", directory(0, 0, 0775, aclWith({AclEntry::kUser, 7, 0})), false},
      // The mode's group bits are the mask's here: the owning group's own entry decides.
      {"another owning group, mask allows, own entry reads",
       directory(0, kNodes, 0775, aclWith({AclEntry::kUser, 5, kBob}, 7, 5)), false},
      {"another owning group, own entry writes", directory(0, kNodes, 0775, aclWith({AclEntry::kUser, 5, kBob}, 7, 7)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(othersThanRootMayWrite(c.facts), c.othersMayWrite);
    EXPECT_EQ(rootAlone(c.facts), !c.othersMayWrite);
  }
  EntryFacts unreadable = directory(0, 0, 0755);
  unreadable.aclUnknown = true;
  EXPECT_FALSE(rootAlone(unreadable)) << "what cannot be read rules nothing out";
}

TEST(TrustRules, LinksFollowedOnlyWhenTheRunsUserRootOrTheBoardsOwnerMadeThem) {
  constexpr std::uint32_t kCarol = 1003;
  struct Case {
    const char* name;
    std::uint32_t linkOwner;
    TrustedUsers trusted;
    bool follow;
  } cases[] = {
      {"the run's own link", kAlice, {kAlice, kBob}, true},
      {"the board owner's, run as a node account", kBob, {kAlice, kBob}, true},
      {"root's, run as a user", 0, {kAlice, kAlice}, true},
      {"a stranger's in a shared directory", kCarol, {kAlice, kAlice}, false},
      // Whoever owns the directory that holds a link could have made it lead anywhere.
      {"a stranger's in the stranger's own folder", kCarol, {kAlice, kAlice}, false},
      {"another node account's, in a group board", kCarol, {kAlice, kBob}, false},
      {"root's own, run as root", 0, {0, 0}, true},
      {"a user's link in the user's own folder, run as root", kAlice, {0, 0}, false},
      {"a user's link, root run in that user's board", kAlice, {0, kAlice}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mayFollowLink(entry(Kind::Link, c.linkOwner, 0, 0777), c.trusted), c.follow);
  }
}

TEST(TrustRules, DirectoriesOnTheWay) {
  const TrustedUsers root{0, 0};
  const TrustedUsers alice{kAlice, kBob};  // a node account in Bob's board
  struct Case {
    const char* name;
    EntryFacts directory;
    TrustedUsers trusted;
    DirectoryUse use;
  } cases[] = {
      {"root's alone, root", directory(0, 0, 0755), root, DirectoryUse::kUse},
      {"a user's, root", directory(kAlice, kAlice, 0755), root, DirectoryUse::kNone},
      {"another group may write, root", directory(0, kNodes, 02775), root, DirectoryUse::kNone},
      {"everyone may write, root", directory(0, 0, 0777), root, DirectoryUse::kNone},
      {"root's sticky, root", directory(0, 0, 01777), root, DirectoryUse::kPassIntoTrustedDirectory},
      {"a user's sticky, root", directory(kAlice, 0, 01777), root, DirectoryUse::kNone},
      {"a user's own", directory(kAlice, kAlice, 0700), alice, DirectoryUse::kUse},
      {"a stranger's folder the user named", directory(1003, 1003, 0755), alice, DirectoryUse::kUse},
      {"a group's, shared on purpose", directory(kBob, kNodes, 02775), alice, DirectoryUse::kUse},
      {"the user's own, everyone may write", directory(kAlice, kAlice, 0777), alice, DirectoryUse::kNone},
      {"root's sticky, a user", directory(0, 0, 01777), alice, DirectoryUse::kPassIntoTrustedDirectory},
      {"the board owner's sticky, a user", directory(kBob, kBob, 01777), alice,
       DirectoryUse::kPassIntoTrustedDirectory},
      {"a stranger's sticky, a user", directory(1003, 1003, 01777), alice, DirectoryUse::kNone},
      {"not a directory", entry(Kind::File, kAlice, kAlice, 0755), alice, DirectoryUse::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(directoryUse(c.directory, c.trusted), c.use);
  }
  EXPECT_TRUE(passableFromSticky(directory(0, 0, 0700), root));
  EXPECT_FALSE(passableFromSticky(directory(kAlice, 0, 0700), root));
  EXPECT_TRUE(passableFromSticky(directory(kAlice, 0, 0700), alice));
  EXPECT_TRUE(passableFromSticky(directory(kBob, 0, 0700), alice));
  EXPECT_FALSE(passableFromSticky(directory(1003, 0, 0700), alice)) << "anyone may make one there first";
  EXPECT_FALSE(passableFromSticky(entry(Kind::File, 0, 0, 0600), root)) << "a hard link anyone may plant";
  EXPECT_FALSE(passableFromSticky(entry(Kind::Link, kAlice, 0, 0777), alice));
}

TEST(TrustRules, BoardsRefusedWithTheirReason) {
  struct Case {
    const char* name;
    EntryFacts board;
    std::optional<EntryFacts> configuration;
    std::uint32_t runner;
    const char* reason;  // a piece of it; nullptr: the run may work there
  } cases[] = {
      {"a group board, a node account", directory(kAlice, kNodes, 02775), {}, kBob, nullptr},
      {"a board of one's own", directory(kAlice, kAlice, 0755), {}, kAlice, nullptr},
      {"everyone may write, a user", directory(kAlice, kAlice, 0777), {}, kAlice, "through a group"},
      {"sticky, everyone may write, a user", directory(kAlice, kAlice, 01777), {}, kBob, "through a group"},
      {"everyone may write, root", directory(0, 0, 0777), {}, 0, "through a group"},
      {"root's alone, root", directory(0, 0, 0755), entry(Kind::File, 0, 0, 0644), 0, nullptr},
      {"root's group may write, root", directory(0, 0, 02775), {}, 0, nullptr},
      {"another user's, root", directory(kAlice, kAlice, 0755), {}, 0, "another user owns"},
      {"another group may write, root", directory(0, kNodes, 02775), {}, 0, "other users may write"},
      {"an ACL entry grants write, root",
       directory(0, 0, 0775, aclWith({AclEntry::kUser, 7, kBob})),
       {},
       0,
       "other users may write"},
      {"another user's configuration, root", directory(0, 0, 0755), entry(Kind::File, kAlice, 0, 0644), 0,
       "configuration"},
      {"a configuration others may write, root", directory(0, 0, 0755), entry(Kind::File, 0, kNodes, 0664), 0,
       "configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> refusal = boardRefusal(c.board, c.configuration, c.runner);
    if (c.reason == nullptr) {
      EXPECT_FALSE(refusal) << *refusal;
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
    }
  }
}

TEST(TrustRules, TheBoardLockIsAPlainFileOfTheBoardsWriters) {
  const EntryFacts groupBoard = directory(kAlice, kNodes, 02775);
  struct Case {
    const char* name;
    EntryFacts lock;
    std::uint32_t runner;
    const char* reason;
  } cases[] = {
      {"the run's own", entry(Kind::File, kBob, kBob, 0200), kBob, nullptr},
      {"the board owner's", entry(Kind::File, kAlice, kAlice, 0220), kBob, nullptr},
      {"another node's, in the board's group", entry(Kind::File, 1003, kNodes, 0220), kBob, nullptr},
      {"a stranger's", entry(Kind::File, 1003, 1003, 0666), kBob, "belongs to user 1003"},
      {"the run's own, but every user may write it", entry(Kind::File, kBob, kNodes, 0222), kBob,
       "every user may write"},
      {"a directory", entry(Kind::Directory, kBob, kNodes, 0755), kBob, "directory"},
      {"a FIFO", entry(Kind::Other, kBob, kNodes, 0666), kBob, "FIFO"},
      {"a link", entry(Kind::Link, kBob, kNodes, 0777), kBob, "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> refusal = lockRefusal(c.lock, groupBoard, c.runner);
    if (c.reason == nullptr) {
      EXPECT_FALSE(refusal) << *refusal;
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
    }
  }
  EXPECT_TRUE(lockRefusal(entry(Kind::File, 1003, kNodes, 0220), directory(kAlice, kNodes, 0755), kBob))
      << "the group may not write in this board";
}

TEST(TrustRules, ALeftoverGoesOnlyWhenItIsAPlainFileOfTheRunOrTheBoardAndNoOneWritesIt) {
  EXPECT_TRUE(mayRemoveLeftover(entry(Kind::File, kBob, 0, 0600), kBob, kAlice, true));
  EXPECT_TRUE(mayRemoveLeftover(entry(Kind::File, kAlice, 0, 0600), kBob, kAlice, true));
  EXPECT_FALSE(mayRemoveLeftover(entry(Kind::File, kBob, 0, 0600), kBob, kAlice, false)) << "a live run's";
  EXPECT_FALSE(mayRemoveLeftover(entry(Kind::File, 1003, 0, 0600), kBob, kAlice, true)) << "another node's";
  EXPECT_FALSE(mayRemoveLeftover(entry(Kind::Directory, kBob, 0, 0700), kBob, kAlice, true));
  EXPECT_FALSE(mayRemoveLeftover(entry(Kind::Link, kBob, 0, 0777), kBob, kAlice, true));
}

}  // namespace
}  // namespace vexlomar
