#pragma once

// Whom a run trusts: which links it follows, which directories it goes through, in which
// board it works at all, which board lock it honours and which leftover new files it may
// remove. Pure judgements over what a host tells of its entries (owners, permission bits,
// access control lists); the hosts gather the facts and act on the answers.
//
// The rules, in short. A run never uses what a user it does not trust could have put in its
// way. It trusts its own user, root, and the board directory's owner (the SysOp, for the node
// accounts of a group board): a link is followed only when one of them made it, and a
// directory every user may write is gone through only into a directory of theirs, when it is
// sticky (no one but an entry's owner may move it), and not at all otherwise. A run as root
// goes further, as cron, logrotate and sshd treat their files: it trusts root alone and uses
// only what root alone can change, so every directory it works in or goes through is root's
// and writable by no other user, through permission bits or ACL entries, and so is every link.
// A board directory that every user may write is no one's: every run refuses it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexlomar {

inline constexpr std::uint32_t kRootUser = 0;
inline constexpr std::uint32_t kRootGroup = 0;

// One entry of a POSIX access ACL. Tags and rights as the kernel stores them.
struct AclEntry {
  enum Tag : std::uint16_t {
    kOwner = 0x01,
    kUser = 0x02,
    kOwningGroup = 0x04,
    kGroup = 0x08,
    kMask = 0x10,
    kOthers = 0x20
  };
  static constexpr std::uint16_t kWrite = 0x02;
  std::uint16_t tag = 0;
  std::uint16_t rights = 0;
  std::uint32_t id = 0;  // the user or group of kUser and kGroup entries
};

// The access ACL as the kernel hands it out in its extended attribute (little-endian: a
// version word of 2, then entries of tag, rights and id). No value when the bytes are not
// such a list: the caller then cannot tell who may write and trusts nothing.
std::optional<std::vector<AclEntry>> parseAccessAcl(std::string_view bytes);

// What a host tells of one entry, seen on the entry itself (never through a link).
struct EntryFacts {
  enum class Kind { File, Directory, Link, Other };
  Kind kind = Kind::Other;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;     // permission bits, 07777
  std::vector<AclEntry> acl;  // empty when the entry has none beyond its permission bits
  bool aclUnknown = false;    // the host could not read it: nothing can be ruled out
};

// Every user may write in it (the others' write bit, sticky or not).
bool everyoneMayWrite(const EntryFacts& entry);
// A user other than root may change it: its owner, or a group other than root's, a named
// user or group, or everyone through the write right; an ACL's mask limits what it grants
// to groups and named users.
bool othersThanRootMayWrite(const EntryFacts& entry);
// Root alone can change it.
inline bool rootAlone(const EntryFacts& entry) { return entry.owner == kRootUser && !othersThanRootMayWrite(entry); }

// Whose links and directories a run trusts: its own user's, root's and the board directory
// owner's; a run as root, root's alone (the board of a root run is root's, or it is refused).
struct TrustedUsers {
  std::uint32_t runner = kRootUser;
  std::uint32_t boardOwner = kRootUser;
  bool trusts(std::uint32_t owner) const {
    return owner == kRootUser || (runner != kRootUser && (owner == runner || owner == boardOwner));
  }
};

// Whether a run may follow this link. A link's own rights mean nothing: whoever made it chose
// where it leads, and whoever may write in the directory that holds it could have made it.
bool mayFollowLink(const EntryFacts& link, const TrustedUsers& trusted);
// What a run may do with a directory it has reached: use what lies in it; only go on into a
// directory of a user it trusts, as in a sticky directory every user may write (/tmp), where
// no one but its owner can move that directory, though anyone may plant names and hard links
// beside it; or nothing, as in a directory every user may write without the sticky bit, where
// anyone may put his own directory in place of any entry, or move its user's entries around.
enum class DirectoryUse { kUse, kPassIntoTrustedDirectory, kNone };
DirectoryUse directoryUse(const EntryFacts& directory, const TrustedUsers& trusted);
// After kPassIntoTrustedDirectory: whether this entry of that directory is one to go on into.
bool passableFromSticky(const EntryFacts& entry, const TrustedUsers& trusted);
// Only root's rules ask who ACL entries let write. Any other user's access ACL shares with
// named users and groups on purpose, as a group does; and what it grants everyone is the
// permission bits' own.
inline bool judgesAcls(std::uint32_t runner) { return runner == kRootUser; }
// What the SysOp is told to do about a directory on the way that the rules refused.
std::string untrustedPathAdvice(std::uint32_t runner);
// What to do about a link on the way that the rules did not let the run follow.
std::string untrustedLinkAdvice(std::uint32_t runner);

// Why a run of `runner` may not work in this board directory at all, and what to do, or no
// value when it may. `configuration` is the configuration file's entry when there is one:
// root reads its settings, so it must be root's alone too.
std::optional<std::string> boardRefusal(const EntryFacts& board, const std::optional<EntryFacts>& configuration,
                                        std::uint32_t runner);

// Why the entry under the board lock's name cannot be the lock, or no value when it is one:
// only a plain file made by someone who may write in the board is honoured, since whoever
// owns it can hold every run up.
std::optional<std::string> lockRefusal(const EntryFacts& lock, const EntryFacts& board, std::uint32_t runner);

// Whether a new file a run left behind may be removed: a plain file of the run's user or of
// the board's owner, whose writer's lock could be taken (no live run is writing it).
bool mayRemoveLeftover(const EntryFacts& leftover, std::uint32_t runner, std::uint32_t boardOwner, bool writerGone);

}  // namespace vexlomar
