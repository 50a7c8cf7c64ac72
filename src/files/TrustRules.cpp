/*
 * Decides from owners, mode bits and ACL entries what a run may use, without touching the file
 * system itself. parseAccessAcl turns raw attribute bytes into the entries that
 * othersThanRootMayWrite weighs, and rootAlone builds on that answer for directories, boards and
 * configurations. Runs as root take this strict route, while other runs mostly ask only whether
 * everyone may write. Refusals come back as text for the user, and an empty optional means no
 * objection.
 */
#include "files/TrustRules.h"

#include <cstddef>

namespace vexlomar {

namespace {

constexpr std::uint32_t kOthersWrite = 0002;
constexpr std::uint32_t kGroupWrite = 0020;
constexpr std::uint32_t kSticky = 01000;
constexpr std::uint16_t kAclVersion = 2;
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntrySize = 8;

// Builds the number byte by byte, so the host's own byte order does not matter: bytes 34 12 (hex)
// with width 2 give 0x1234. The cast to unsigned char stops bytes of 0x80 and above from being
// sign-extended. The caller must make sure that at + width lies within bytes.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

bool writes(std::uint16_t rights) { return (rights & AclEntry::kWrite) != 0; }

}  // namespace

std::optional<std::vector<AclEntry>> parseAccessAcl(std::string_view bytes) {
  // The length test comes first because the unsigned subtraction would wrap on shorter input. 28
  // bytes hold three entries (4 + 3 * 8), 30 are refused, and a bare header yields an empty list,
  // which later reads as no ACL.
  if (bytes.size() < kAclHeader || (bytes.size() - kAclHeader) % kAclEntrySize != 0) return std::nullopt;
  if (littleEndian(bytes, 0, 4) != kAclVersion) return std::nullopt;
  std::vector<AclEntry> entries;
  for (std::size_t at = kAclHeader; at < bytes.size(); at += kAclEntrySize) {
    AclEntry entry;
    entry.tag = static_cast<std::uint16_t>(littleEndian(bytes, at, 2));
    entry.rights = static_cast<std::uint16_t>(littleEndian(bytes, at + 2, 2));
    entry.id = littleEndian(bytes, at + 4, 4);
    switch (entry.tag) {
      case AclEntry::kOwner:
      case AclEntry::kUser:
      case AclEntry::kOwningGroup:
      case AclEntry::kGroup:
      case AclEntry::kMask:
      case AclEntry::kOthers: break;
      // One unknown tag rejects the whole list, since skipping it could hide a right to write.
      default: return std::nullopt;
    }
    entries.push_back(entry);
  }
  return entries;
}

bool everyoneMayWrite(const EntryFacts& entry) { return (entry.mode & kOthersWrite) != 0; }

bool othersThanRootMayWrite(const EntryFacts& entry) {
  // An unreadable ACL counts as writable, so that a grant nobody could see is not overlooked.
  if (entry.aclUnknown) return true;
  if (entry.owner != kRootUser || everyoneMayWrite(entry)) return true;
  // Without an ACL the mode decides: root's 0775 directory passes with group 0 but not with group
  // 50.
  if (entry.acl.empty()) return (entry.mode & kGroupWrite) != 0 && entry.group != kRootGroup;
  // With named entries the group bits of the mode are the mask; what the owning group itself
  // may do is its own entry's, limited by the mask like every group and named user.
  bool maskWrites = true;
  // A pass of its own finds the mask first, so the result does not depend on where its entry
  // stands. Without a mask entry nothing is limited.
  for (const AclEntry& item : entry.acl) {
    if (item.tag == AclEntry::kMask) maskWrites = writes(item.rights);
  }
  for (const AclEntry& item : entry.acl) {
    switch (item.tag) {
      case AclEntry::kOthers:
        // The mask does not limit this entry, so maskWrites is left out here.
        if (writes(item.rights)) return true;
        break;
      case AclEntry::kUser:
        if (maskWrites && writes(item.rights) && item.id != kRootUser) return true;
        break;
      case AclEntry::kGroup:
        if (maskWrites && writes(item.rights) && item.id != kRootGroup) return true;
        break;
      case AclEntry::kOwningGroup:
        if (maskWrites && writes(item.rights) && entry.group != kRootGroup) return true;
        break;
      // The owner's entry needs no test, as the owner is known to be root by now; the mask was
      // read above.
      default: break;
    }
  }
  return false;
}

bool mayFollowLink(const EntryFacts& link, const TrustedUsers& trusted) { return trusted.trusts(link.owner); }

DirectoryUse directoryUse(const EntryFacts& directory, const TrustedUsers& trusted) {
  if (directory.kind != EntryFacts::Kind::Directory) return DirectoryUse::kNone;
  // A root-owned /tmp with mode 1777 fails this test for every runner and goes on to the sticky
  // check; a root-owned 0755 directory without an ACL passes for all.
  if (trusted.runner == kRootUser ? rootAlone(directory) : !everyoneMayWrite(directory)) return DirectoryUse::kUse;
  const bool sticky = (directory.mode & kSticky) != 0;
  // The owner matters because the sticky bit does not stop a directory's owner from moving other
  // users' entries.
  if (sticky && trusted.trusts(directory.owner)) return DirectoryUse::kPassIntoTrustedDirectory;
  return DirectoryUse::kNone;
}

bool passableFromSticky(const EntryFacts& entry, const TrustedUsers& trusted) {
  // A link fails here whoever owns it, since its kind is not Directory.
  return entry.kind == EntryFacts::Kind::Directory && trusted.trusts(entry.owner);
}

std::string untrustedLinkAdvice(std::uint32_t runner) {
  if (runner == kRootUser) {
    return "a link on the way is another user's, and a run as root follows only root's: name the file itself, or "
           "make the link root's";
  }
  return "a link on the way belongs to neither this account, root nor the board's owner, so the run does not "
         "follow it: name the file itself, or have the board's owner make the link";
}

std::string untrustedPathAdvice(std::uint32_t runner) {
  if (runner == kRootUser) {
    return "a directory or link on the way may be changed by a user other than root; "
           "run it as the board's owner, or make the path root's alone";
  }
  return "a directory on the way may be written by every user, so anyone could put his own in place of what "
         "the path names; share it through a group instead (chmod o-w, then chgrp and chmod 2775), or, in a "
         "sticky one such as /tmp, name a directory of your own";
}

std::optional<std::string> boardRefusal(const EntryFacts& board, const std::optional<EntryFacts>& configuration,
                                        std::uint32_t runner) {
  if (everyoneMayWrite(board)) {
    return std::string(
        "every user may write in the board directory, so anyone could plant files there for a run to use; "
        "share a board through a group instead (chgrp the nodes' group, chmod 2775)");
  }
  // Other runs stop here, so group or ACL sharing does not keep them out of a board.
  if (runner != kRootUser) return std::nullopt;
  if (board.owner != kRootUser) {
    return std::string(
        "refusing to run as root in a board directory that another user owns; "
        "run it as the board's owner, or make the directory root's alone");
  }
  // The owner is root at this point, so a true answer comes from the group, an ACL entry or an
  // unreadable ACL.
  if (othersThanRootMayWrite(board)) {
    return std::string(
        "refusing to run as root in a board directory that other users may write (permission bits or ACL "
        "entries); run it as the board's owner, or make the directory root's alone (chmod go-w, setfacl -b)");
  }
  // A missing configuration is no reason to refuse.
  if (configuration && !rootAlone(*configuration)) {
    return std::string(
        "refusing to run as root with a configuration that another user owns or may write; "
        "run it as the board's owner, or make vexlomar.cfg root's alone");
  }
  return std::nullopt;
}

std::optional<std::string> lockRefusal(const EntryFacts& lock, const EntryFacts& board, std::uint32_t runner) {
  switch (lock.kind) {
    case EntryFacts::Kind::File: break;
    case EntryFacts::Kind::Link: return std::string("the board lock .vexlomar-lock is a symbolic link; remove it");
    case EntryFacts::Kind::Directory: return std::string("the board lock .vexlomar-lock is a directory; remove it");
    case EntryFacts::Kind::Other:
      return std::string("the board lock .vexlomar-lock is not a plain file (a FIFO or a device); remove it");
  }
  // Its owner may take it and keep every run waiting. Who made it in a group board is one of
  // the group: only a member may give his file the group.
  bool madeByAWriter = lock.owner == runner || lock.owner == board.owner || lock.owner == kRootUser ||
                       (lock.group == board.group && (board.mode & kGroupWrite) != 0);
  if (!madeByAWriter) {
    return "the board lock .vexlomar-lock belongs to user " + std::to_string(lock.owner) +
           ", who may not write in the board; remove it";
  }
  // Checked even when the maker was accepted: a lock of the runner's own with mode 0666 is still
  // refused.
  if (everyoneMayWrite(lock)) {
    return std::string(
        "every user may write the board lock .vexlomar-lock, so anyone could hold every run up; "
        "remove it (the next run makes it anew)");
  }
  return std::nullopt;
}

// Root's ownership alone is not enough: a run of user 1000 on a board of user 1001 leaves root's
// file in place. The caller must have settled writerGone beforehand, as nothing here tests the
// lock.
bool mayRemoveLeftover(const EntryFacts& leftover, std::uint32_t runner, std::uint32_t boardOwner, bool writerGone) {
  return leftover.kind == EntryFacts::Kind::File && (leftover.owner == runner || leftover.owner == boardOwner) &&
         writerGone;
}

}  // namespace vexlomar
