#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/TrustRules.h"

namespace vexlomar {

// The names between the slashes of a path, empty ones left out.
std::vector<std::string> pathComponents(std::string_view path);

// What the walk does with the last component, in the directory that holds it (a descriptor;
// the name is "." for the root or a path ending in ".."). It answers 0 or an errno. It must
// not follow a link itself (O_NOFOLLOW): ELOOP or ENOTDIR from a link makes the walk judge
// the link and, when the walk follows links, call it again for the link's target.
using WalkAct = std::function<int(int directory, const char* name)>;

// An answer of the walk beside the errno values: a directory on the way, or the one the
// last component is in, that the trust rules (TrustRules.h) do not let the run use.
inline constexpr int kUntrustedDirectory = -1;
// Another: a link that the trust rules do not let the run follow.
inline constexpr int kUntrustedLink = -2;

// Walks an absolute path from the root one component at a time, each opened from the
// descriptor of the one before, so that every decision is made on what was opened and no
// name is looked up twice. A link is opened as itself: its owner and its target are read
// through that one descriptor, and the trust rules decide whether it is followed; one they
// refuse is kUntrustedLink and what it leads to is never touched. A directory the run may search but
// not read (0711) is gone through, as the kernel's own lookup does. A missing or
// non-directory component on the way is ENOTDIR, so ENOENT always means the last component
// is missing.
// The rules judge for the users the run trusts: every directory on the way, and each link.
int walkPath(const std::string& path, bool follow, const WalkAct& act, const TrustedUsers& trusted);
// The same walk of a relative path from an open directory, which the walk closes when it owns
// it (a link on the way that leads to "/..." starts again from the root). The start is judged
// only when asked: the board directory has been, by the run's refusals.
int walkPathFrom(int start, bool owned, std::string_view path, bool follow, const WalkAct& act,
                 const TrustedUsers& trusted, bool judgeStart = false);

// The process or the system has run out of descriptors or memory: a look that failed so tells
// nothing of what it looked at.
inline bool isShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// What the trust rules need of an entry's fstat: its kind, owner, group and mode.
void takeStat(const struct stat& info, EntryFacts& facts);
// What the trust rules need of an open entry: fstat, and the access ACL where asked for.
// Answers 0 or an errno.
int entryFacts(int fd, bool withAcl, EntryFacts& facts);
// The same where the entry's fstat is known already.
int entryFacts(int fd, const struct stat& info, bool withAcl, EntryFacts& facts);

}  // namespace vexlomar
