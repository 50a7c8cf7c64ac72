#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/TrustRules.h"

namespace vexlomar {

// How the host answered; HostErrors.h turns these into the run's error numbers, which
// depend on the operation as well as on the answer.
enum class HostStatus {
  Ok,
  NotFound,       // no such file
  PathNotFound,   // a directory on the way is missing or is not a directory
  AccessDenied,   // refused by permissions, or the entry is a directory
  Busy,           // shared or locked by another program
  TooManyFiles,   // the process or system ran out of file handles; directory full
  DiskFull,       // no space, or a file-size limit reached
  AlreadyExists,  // a new file was asked for, and something (a link too) holds the name
  Untrusted,      // a directory or link on the way is one the run may not use (TrustRules.h)
  Other,
};

// What an entry is, seen through symbolic links.
enum class EntryKind { Unknown, File, Directory, Other };

// One name of a directory listing. A board directory may hold a hundred thousand other
// files, so a listing carries names, and the file layer asks about an entry only once its
// name matches. Where the listing itself tells the kind for free (the type field of a
// POSIX directory entry, the attributes a Win32 search returns) the host fills it in;
// Unknown otherwise, and always for a symbolic link, whose target decides.
struct HostEntry {
  std::string name;  // as the host directory holds it
  EntryKind kind = EntryKind::Unknown;
};

// What inspecting one entry tells.
struct EntryDetails {
  EntryKind kind = EntryKind::Other;  // never Unknown; a link whose target is missing is Other
  bool readOnly = false;              // owner-write bit clear (POSIX), read-only attribute (Win32)
};

enum class HostOpenMode {
  Read,
  Write,
  ReadWrite,
  // Read, of a file the caller means to replace (by a new file renamed over it, which needs
  // no right to write this one): refused as Busy wherever another program's hold on the file
  // would refuse writing it.
  ReadToReplace,
};

enum class HostOpening {
  Existing,   // the file must be there (NotFound when it is not)
  CreateNew,  // made here and now, empty, with the host's default rights; whatever holds the name
              // already, a file or a link even to nowhere, is refused with AlreadyExists and
              // never opened or followed
};

// An open host file, addressed by absolute byte offsets.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // What the opening itself found, so that a caller decides on the file it opened rather
  // than on a look at its name before: the file's size then, and whether it is read-only (the
  // owner-write bit clear on POSIX, the read-only attribute on Win32).
  virtual std::uint64_t sizeAtOpening() const = 0;
  virtual bool readOnly() const = 0;
  // Reads up to length bytes at offset; got < length only at the end of the file.
  virtual HostStatus readAt(std::uint64_t offset, void* destination, std::size_t length, std::size_t& got) = 0;
  // Writes length bytes at offset; written < length means the host stopped part way.
  virtual HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length, std::size_t& written) = 0;
  // Sends what was written, data and size, to the disk itself, so that it survives a power
  // cut; the answer is the disk's (a failed write-back shows here or at close).
  virtual HostStatus sync() = 0;
  // Gives this file the permission bits of another open file of the same host, so that a
  // file written anew keeps the rights of the one it replaces. Hosts without such bits do
  // nothing.
  virtual HostStatus takeRightsOf(const HostFile& original) = 0;
  // Lets go of the file and tells how that went: on a network disk or under a quota this is
  // where a failed write-back shows. After it, the file is not used again; a file never
  // closed is let go of quietly when it is destroyed.
  virtual HostStatus close() = 0;
};

// A path component no real directory has. A host reports it as the current directory when it
// cannot tell that (the directory was removed under the run, say) and answers PathNotFound for
// every path that holds it, so every name there is "Path not found".
inline const std::string kUnreachableComponent(1, '\0');
inline bool holdsUnreachableComponent(const std::string& path) { return path.find('\0') != std::string::npos; }

// The disk as the file layer sees it. Paths are absolute host paths ("/home/sysop/board/x").
// Implemented over POSIX, over Win32, and in memory for tests.
class HostFileSystem {
 public:
  virtual ~HostFileSystem() = default;
  // The components of the process's current directory ({} for the root).
  virtual std::vector<std::string> currentDirectory() = 0;
  // The entries of a directory, "." and ".." left out, in no particular order. Anything but
  // Ok means the listing is not to be used: a read that fails part way is a failure, never
  // the end of the directory. A host may leave out entries it holds hidden.
  virtual HostStatus list(const std::string& directory, std::vector<HostEntry>& entries) = 0;
  // One entry, through symbolic links; NotFound when the name is gone.
  virtual HostStatus inspect(const std::string& path, EntryDetails& details) = 0;
  virtual HostStatus open(const std::string& path, HostOpenMode mode, HostOpening opening,
                          std::unique_ptr<HostFile>& file) = 0;
  virtual HostStatus remove(const std::string& path) = 0;
  // Puts the closed file at `from` in the place of `to`, in the same directory, in one step:
  // a reader finds the old file or the new one under `to`, never none and never a part. With
  // mayReplace false, whatever holds `to` (a file, a link even to nowhere) is refused with
  // AlreadyExists and left alone (on a file system with neither a no-replace rename nor hard
  // links, by a look at the name just before a plain rename: the caller holds the board lock);
  // otherwise the entry `to` itself is replaced, never a file a link there leads to. The
  // directory is then sent to the disk, so that the new name survives a power cut. inPlace
  // tells whether the file took its new name: a failure with it set is that flush's alone.
  virtual HostStatus replace(const std::string& from, const std::string& to, bool mayReplace, bool& inPlace) = 0;
  // A word no one can guess, new at each call, for the name of a file being written: no one
  // can plant anything under that name before the run makes the file.
  virtual std::string newFileTag() = 0;
  // Removes a new file a killed run left, when the trust rules let it go (mayRemoveLeftover):
  // a plain file of the run's user or of the board directory's owner, that no live run is
  // writing. Anything else is left alone and answered AccessDenied.
  virtual HostStatus removeLeftover(const std::string& path) = 0;
  // What the trust rules need of an entry, seen as itself (a link is not followed).
  virtual HostStatus describe(const std::string& path, EntryFacts& facts) = 0;
  // The user the run's rights are checked as.
  virtual std::uint32_t runner() = 0;
  // The path of the host's last Untrusted answer, for the SysOp: which path, and so what to
  // change ("" when it cannot tell).
  virtual std::string refusedPath() const { return {}; }
  // The path of a walk on which the trust rules did not follow a link, since the last
  // forgetRefusedLink ("" when there was none, or the host cannot tell). Such a link is
  // answered as an access refused, or inspected as an entry that is no file; this tells the
  // SysOp why.
  virtual std::string refusedLink() const { return {}; }
  virtual void forgetRefusedLink() {}
};

}  // namespace vexlomar
