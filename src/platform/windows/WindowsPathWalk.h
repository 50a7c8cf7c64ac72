#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/TrustRules.h"

namespace vexlomar {

// A handle the walk or its caller holds, closed with it.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The sharing every opening of the run gives: only another program's refusal stops it.
inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `name` in the open directory `directory`, as the system's own relative opening does
// (NtCreateFile with a root directory): never through the directory's name, and a reparse point
// under the name is opened as itself. An empty name opens again what `directory` is. `options`
// are the system's create options beside those; answers a Win32 error code.
unsigned long openIn(HANDLE directory, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, Handle& opened);
// Puts the file open as `file` under `name` in the open directory `directory`.
unsigned long renameInto(HANDLE file, HANDLE directory, std::wstring_view name, bool mayReplace);

// What an entry is, asked of its handle: its attributes and, for a reparse point, its tag.
struct HandleFacts {
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  // A symbolic link or a junction: a name that stands for another path.
  bool isLink() const;
};
unsigned long factsOf(HANDLE handle, HandleFacts& facts);

// Where a link leads, as its reparse data says: a path relative to the link's directory, or one
// of the system's own absolute form (\??\C:\dir, \??\UNC\server\share\dir, \??\Volume{...}\dir).
// False for data of another kind of reparse point, or cut short.
struct LinkTarget {
  std::wstring path;
  bool relative = false;
};
bool parseLinkTarget(const unsigned char* data, std::size_t size, LinkTarget& target);
// How a walk goes on at a link's target: from the link's directory, from the root of the walk's
// drive (a relative target that begins with a backslash), or from another root (a Win32 path
// such as \\?\D:\ in `root`); then through `names`. False for a form the walk does not follow.
struct LinkLead {
  enum class From { Link, WalkRoot, NewRoot };
  From from = From::Link;
  std::wstring root;
  std::vector<std::wstring> names;
};
bool leadOf(const LinkTarget& target, LinkLead& lead);

// The accounts the trust rules are told of, as the numbers they know: root for the system and
// its administrators, the run's user (also as the default owner its new files get), then every
// other owner in the order met.
class Owners {
 public:
  static constexpr std::uint32_t kRunner = 1;
  Owners();
  std::uint32_t of(PSID sid);
  // The owner of an open entry (its handle opened with READ_CONTROL), as a number.
  unsigned long ownerOf(HANDLE handle, std::uint32_t& owner);

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> defaultOwner_;
  std::vector<std::vector<unsigned char>> others_;
};

// What the walk does with the last component, in the directory that holds it. It answers a
// Win32 error code, or kAtLink when the entry it opened (as itself) is a link: the walk then
// judges that link and, when it follows links, calls the act again for the link's target.
using WindowsWalkAct = std::function<unsigned long(HANDLE directory, const std::wstring& name)>;
inline constexpr unsigned long kAtLink = 0x20000001;  // an application's own code, no system error

// Walks a host path from its drive's or share's root one component at a time, each opened from
// the handle of the one before (openIn), so that every decision is made on what was opened and
// no name is looked up twice. A link is opened as itself: its owner and its target are read
// through that one handle, and the trust rules decide whether it is followed; one they refuse is
// ERROR_ACCESS_DENIED and what it leads to is never touched. A missing or non-directory component
// on the way is ERROR_PATH_NOT_FOUND, so ERROR_FILE_NOT_FOUND always means the last is missing.
unsigned long walkHostPath(const std::string& hostPath, bool follow, Owners& owners, const TrustedUsers& trusted,
                           const WindowsWalkAct& act);

}  // namespace vexlomar
