#include "platform/posix/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/posix/PathWalk.h"
#include "platform/posix/PosixFile.h"
#include "platform/posix/PosixStatus.h"

// A 32-bit build must use the large-file interfaces: the plain ones fail on big files and on
// directories whose entries carry 64-bit inode numbers or offsets.
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) >= 8, "build with _FILE_OFFSET_BITS=64");

namespace vexlomar {

namespace {

// Where the fields of a 64-bit directory entry lie: inode and offset, 8 bytes each, then
// the record's length, the type byte and the name.
constexpr std::size_t kRecordLengthAt = 16;
constexpr std::size_t kTypeAt = 18;
constexpr std::size_t kNameAt = 19;

// What the directory entry itself says. A link is left to inspection, which follows it.
EntryKind kindOf(unsigned char type) {
#ifdef DT_UNKNOWN
  switch (type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Directory;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK: return EntryKind::Other;
    default: return EntryKind::Unknown;
  }
#else
  (void)type;
  return EntryKind::Unknown;
#endif
}

// Another process's write lock refuses us, although POSIX locks are only advisory: the board
// software writing a bulletin must not see it change under its feet. Only a writer's lock
// counts (exclusive flock, fcntl write lock): a shared or read lock, which anyone who may
// read the file can take, never holds a run up, whether the file is to be read or replaced.
// The shared flock that asks is kept until the file is closed, as a reader's: it holds up no
// other reader, and a writer's flock only while the run reads what it would change.
bool lockedByOther(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return true;
  struct flock probe = {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

// The kernel hands every program it starts its effective user, in the auxiliary vector, so
// asking there costs no call; the run never changes its ids. Without the entry, the call.
std::uint32_t PosixFileSystem::effectiveUser() {
  errno = 0;
  unsigned long user = ::getauxval(AT_EUID);
  if (errno != 0) return static_cast<std::uint32_t>(::geteuid());
  return static_cast<std::uint32_t>(user);
}

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [path, fd] : newFileLocks_) ::close(fd);
  if (currentFd_ >= 0) ::close(currentFd_);
}

int PosixFileSystem::walk(const std::string& path, bool follow,
                          const std::function<int(int directory, const char* name)>& act) {
  int result = 0;
  if (currentFd_ >= 0 && path == currentPath_) {
    result = act(currentFd_, ".");
  } else if (currentFd_ >= 0 && path.size() > currentPath_.size() &&
             path.compare(0, currentPath_.size(), currentPath_) == 0 && path[currentPath_.size()] == '/') {
    result = walkPathFrom(currentFd_, false, std::string_view(path).substr(currentPath_.size() + 1), follow, act,
                          trusted_);
  } else {
    result = walkPath(path, follow, act, trusted_);
  }
  if (result == kUntrustedDirectory) refusedPath_ = path;
  // A link not followed is a refused access, as the permissions' own; which it was is kept.
  if (result == kUntrustedLink) {
    refusedLink_ = path;
    result = EACCES;
  }
  return result;
}

std::vector<std::string> PosixFileSystem::currentDirectory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {kUnreachableComponent};
    buffer.resize(buffer.size() * 2);
  }
  std::string_view path(buffer.data());
  if (path.empty() || path.front() != '/') return {kUnreachableComponent};
  if (currentFd_ >= 0) ::close(currentFd_);
  currentFd_ = -1;
  currentReadable_ = false;
  currentListed_ = false;
  if (path.size() > 1) {
    // Opened for reading where the directory allows it, so that the same descriptor flushes
    // the directory after a rename; a directory that may only be passed through is still
    // reached by it.
    currentFd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    currentReadable_ = currentFd_ >= 0;
    if (!currentReadable_) currentFd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  // The board directory's owner is trusted as the run's own user is: the SysOp of a group board.
  // What the look at it tells is kept, for the run's refusals to judge the board by.
  boardSeen_ = currentFd_ >= 0 && ::fstat(currentFd_, &boardStat_) == 0;
  trusted_.boardOwner = boardSeen_ ? boardStat_.st_uid : trusted_.runner;
  currentPath_ = path;
  return pathComponents(path);
}

HostStatus PosixFileSystem::list(const std::string& directory, std::vector<HostEntry>& entries) {
  entries.clear();
  if (holdsUnreachableComponent(directory)) return HostStatus::PathNotFound;
  int fd = -1;
  const TrustedUsers trusted = trusted_;
  // The board directory is read through the descriptor the run holds, from its start again
  // when it has been read before; the run's refusals have judged it, as every walk from it
  // takes for granted.
  const bool own = currentReadable_ && directory == currentPath_;
  if (own && currentListed_ && ::lseek(currentFd_, 0, SEEK_SET) != 0) return hostStatusOfErrno(errno);
  int opened = own ? 0 : walk(directory, true, [&](int holder, const char* name) {
    fd = ::openat(holder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    // What a listing shows is what the run goes on to use: the directory itself is judged.
    // One it may only pass through is listed to find the way on; the walk judges each step.
    // A look that fails is said as itself, not as what it looked for.
    EntryFacts facts;
    int judged = entryFacts(fd, judgesAcls(trusted.runner), facts);
    if (judged == 0 && directoryUse(facts, trusted) == DirectoryUse::kNone) judged = kUntrustedDirectory;
    if (judged != 0) {
      ::close(fd);
      fd = -1;
    }
    return judged;
  });
  if (opened != 0) return opened == ENOENT ? HostStatus::PathNotFound : hostStatusOfErrno(opened);
  if (own) {
    fd = currentFd_;
    currentListed_ = true;
  }
  // The entries straight from the kernel, in large batches: a board directory may hold a
  // hundred thousand files, and the descriptor needs none of what a directory stream asks of
  // it first. A failure part way is a failure, never the end of the directory: a file taken
  // for missing would make the set-up dialog write over the configuration.
  // On the stack: listing a directory asks nothing of the heap for it.
  std::array<char, 65536> batch;
  int error = 0;
  for (;;) {
    ssize_t got = ::getdents64(fd, batch.data(), batch.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      unsigned short length = 0;
      std::memcpy(&length, batch.data() + at + kRecordLengthAt, sizeof length);
      auto type = static_cast<unsigned char>(batch[at + kTypeAt]);
      std::string_view name(batch.data() + at + kNameAt);
      at += length;
      if (length == 0) break;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), kindOf(type)});
    }
  }
  if (!own) ::close(fd);
  if (error != 0) {
    entries.clear();
    return error == ENOENT ? HostStatus::PathNotFound : HostStatus::Other;
  }
  return HostStatus::Ok;
}

HostStatus PosixFileSystem::inspect(const std::string& path, EntryDetails& details) {
  details = {};
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  struct stat info = {};
  auto look = [&](bool follow) {
    return walk(path, follow, [&](int holder, const char* name) {
      if (::fstatat(holder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      return follow && S_ISLNK(info.st_mode) ? ELOOP : 0;
    });
  };
  if (int error = look(false)) return hostStatusOfErrno(error);
  if (S_ISLNK(info.st_mode)) {
    // A link to nowhere, or one that may not be followed, is an entry all the same, just not
    // one that can be used.
    if (int error = look(true)) {
      if (error != ENOENT && error != ENOTDIR && error != ELOOP && error != EACCES) return hostStatusOfErrno(error);
      details.kind = EntryKind::Other;
      return HostStatus::Ok;
    }
  }
  details.kind = S_ISREG(info.st_mode)   ? EntryKind::File
                 : S_ISDIR(info.st_mode) ? EntryKind::Directory
                                         : EntryKind::Other;
  details.readOnly = (info.st_mode & S_IWUSR) == 0;
  return HostStatus::Ok;
}

HostStatus PosixFileSystem::open(const std::string& path, HostOpenMode mode, HostOpening opening,
                                 std::unique_ptr<HostFile>& file) {
  file.reset();
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  switch (mode) {
    case HostOpenMode::Read:
    case HostOpenMode::ReadToReplace: flags |= O_RDONLY; break;
    case HostOpenMode::Write: flags |= O_WRONLY; break;
    case HostOpenMode::ReadWrite: flags |= O_RDWR; break;
  }
  // A new file is made by this very call, so nothing planted under its name since the
  // caller looked (a file, or a link to somewhere else) is ever written through.
  bool createNew = opening == HostOpening::CreateNew;
  if (createNew) flags |= O_CREAT | O_EXCL;
  // Not blocking while opening: a FIFO or a device under a board file's name would otherwise
  // hold the run until something else opens its other end. Only plain files are kept.
  flags |= O_NONBLOCK;
  int fd = -1;
  int held = -1;
  struct stat info = {};
  int error = walk(path, !createNew, [&](int holder, const char* name) {
    do {
      fd = ::openat(holder, name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    if (createNew) {
      int taken = holdNewFile(holder, name, fd, held, info);
      if (taken != 0) {
        ::close(fd);
        fd = -1;
      }
      return taken;
    }
    return 0;
  });
  if (error != 0) {
    if (error == EEXIST) return HostStatus::AlreadyExists;
    return hostStatusOfErrno(error);
  }
  if (!createNew && ::fstat(fd, &info) != 0) {
    int failed = errno;
    ::close(fd);
    return hostStatusOfErrno(failed);
  }
  auto opened = std::make_unique<PosixFile>(fd, info);
  // O_NONBLOCK stays: it changes nothing for a plain file.
  if (!S_ISREG(info.st_mode)) return HostStatus::AccessDenied;
  // Read-only is told by the file opened, whatever the look before it saw under the name:
  // one whose owner-write bit is clear is not written, also by root.
  if (mode != HostOpenMode::Read && opened->readOnly()) return HostStatus::AccessDenied;
  // A file this very call made is asked about no lock: it holds the run's own.
  if (createNew) {
    if (held >= 0) newFileLocks_[path] = held;
  } else if (lockedByOther(fd)) {
    return HostStatus::Busy;
  }
  file = std::move(opened);
  return HostStatus::Ok;
}

HostStatus PosixFileSystem::replace(const std::string& from, const std::string& to, bool mayReplace, bool& inPlace) {
  inPlace = false;
  if (holdsUnreachableComponent(from) || holdsUnreachableComponent(to)) return HostStatus::PathNotFound;
  std::string fromName = from.substr(from.find_last_of('/') + 1);
  int error = walk(to, false, [&](int holder, const char* name) {
    int moved = mayReplace ? ::renameat(holder, fromName.c_str(), holder, name)
                           : ::renameat2(holder, fromName.c_str(), holder, name, RENAME_NOREPLACE);
    if (moved != 0 && !mayReplace && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the kernel's no-replace rename: a hard link refuses a taken
      // name just as well, and the new file's own name then goes.
      moved = ::linkat(holder, fromName.c_str(), holder, name, 0);
      if (moved == 0) {
        ::unlinkat(holder, fromName.c_str(), 0);
      } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK) {
        // Nor hard links (FAT, exFAT, some network and FUSE file systems): a plain rename over
        // a name seen to be free. The caller holds the board lock, so no other run takes the
        // name meanwhile; on such a file system there are no other owners to fear.
        struct stat taken = {};
        if (::fstatat(holder, name, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
          errno = EEXIST;
        } else if (errno == ENOENT) {
          moved = ::renameat(holder, fromName.c_str(), holder, name);
        }
      }
    }
    if (moved != 0) return errno;
    inPlace = true;  // only its directory's flush can fail now
    letGoOfNewFile(from);
    // The new name reaches the disk with its directory. A directory this user may write but
    // not read cannot be opened to be flushed; it is left to the system.
    const bool own = holder == currentFd_ && currentReadable_;
    int fd = own ? currentFd_ : ::openat(holder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    int synced = 0;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    int result = synced != 0 && errno != EINVAL ? errno : 0;
    if (!own && ::close(fd) != 0 && result == 0 && errno != EINTR) result = errno;
    return result;
  });
  if (error == 0) return HostStatus::Ok;
  return error == EEXIST && !inPlace ? HostStatus::AlreadyExists : hostStatusOfErrno(error);
}

std::string PosixFileSystem::newFileTag() {
  // From the kernel's random source, so that no one can plant something under the name of a
  // run's next new file before the run makes it; asked for a few names at a time.
  constexpr std::size_t kTagBytes = 8;
  if (randomUsed_ + kTagBytes > sizeof random_) {
    std::size_t got = 0;
    while (got < sizeof random_) {
      ssize_t n = ::getrandom(random_ + got, sizeof random_ - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < sizeof random_) return std::to_string(::getpid()) + "-" + std::to_string(++fallbackTags_);
    randomUsed_ = 0;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string tag;
  for (std::size_t i = 0; i < kTagBytes; ++i) {
    unsigned char byte = random_[randomUsed_++];
    tag += kDigits[byte >> 4];
    tag += kDigits[byte & 15];
  }
  return tag;
}

// The run holds a shared lock on its new file until the file is in place or thrown away
// (through a copy of the descriptor, as the file is closed before it is renamed), so that a
// clean-up by another run, which needs an exclusive one, never takes a live run's new file for
// a killed run's leftover; a shared lock holds up no run that opens the file under its final
// name. A clean-up may have taken the file in the moment before the lock: then it is that
// clean-up's, and the run makes another (EEXIST, a name taken). The copy needs no
// close-on-exec: the program starts no other. Where the file system has no locks, clean-ups
// leave every such file alone.
int PosixFileSystem::holdNewFile(int holder, const char* name, int fd, int& held, struct stat& made) {
  held = ::dup(fd);
  if (held < 0) return errno;
  if (::flock(held, LOCK_SH | LOCK_NB) != 0) {
    int error = errno;
    ::close(held);
    held = -1;
    if (error == EWOULDBLOCK) return EEXIST;
    return ::fstat(fd, &made) == 0 ? 0 : errno;
  }
  struct stat named = {};
  if (::fstat(fd, &made) == 0 && ::fstatat(holder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
    return 0;
  }
  ::close(held);
  held = -1;
  return EEXIST;
}

void PosixFileSystem::letGoOfNewFile(const std::string& path) {
  auto held = newFileLocks_.find(path);
  if (held == newFileLocks_.end()) return;
  ::close(held->second);
  newFileLocks_.erase(held);
}

HostStatus PosixFileSystem::remove(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  letGoOfNewFile(path);
  // Without AT_REMOVEDIR the call itself refuses a directory (EISDIR): nothing is looked at
  // first under the name.
  int error = walk(path, false,
                   [&](int holder, const char* name) { return ::unlinkat(holder, name, 0) != 0 ? errno : 0; });
  return error == 0 ? HostStatus::Ok : hostStatusOfErrno(error);
}

std::uint32_t PosixFileSystem::runner() { return trusted_.runner; }

HostStatus PosixFileSystem::describe(const std::string& path, EntryFacts& facts) {
  facts = {};
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  const bool withAcl = judgesAcls(trusted_.runner);
  // The board directory is the one the run holds open, as it was seen when it was opened.
  if (currentFd_ >= 0 && path == currentPath_) {
    int looked = boardSeen_ ? entryFacts(currentFd_, boardStat_, withAcl, facts)
                            : entryFacts(currentFd_, withAcl, facts);
    return looked == 0 ? HostStatus::Ok : hostStatusOfErrno(looked);
  }
  int error = walk(path, false, [&](int holder, const char* name) {
    int unreadable = 0;
    if (withAcl) {
      // An ACL is read through a descriptor that reads, which root may always open. Root's
      // walk acts only in directories of root's alone (or, in a sticky one, on a directory of
      // root's), so whatever holds the name there root put there: it is opened to be read at
      // once, as itself, without waiting on a FIFO, and judged on what was opened.
      int readable = ::openat(holder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (readable >= 0) {
        int looked = entryFacts(readable, true, facts);
        ::close(readable);
        return looked;
      }
      unreadable = errno;
    }
    // As itself only: a link (which has no ACL), or what root cannot open to read, whose ACL
    // then rules nothing out; a plain file must be read for it.
    if (isShortage(unreadable)) return unreadable;
    int fd = ::openat(holder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    int looked = entryFacts(fd, false, facts);
    ::close(fd);
    if (looked == 0 && unreadable != 0 && facts.kind != EntryFacts::Kind::Link) {
      if (facts.kind == EntryFacts::Kind::File) return unreadable;
      facts.aclUnknown = true;
    }
    return looked;
  });
  return error == 0 ? HostStatus::Ok : hostStatusOfErrno(error);
}

// Decided on the file opened: a plain file, of the run's user or of the board's owner, whose
// writer's lock can be taken (each run holds one on its new file while it writes it), and
// still the entry under the name when it goes.
HostStatus PosixFileSystem::removeLeftover(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  const std::uint32_t boardOwner = trusted_.boardOwner;
  int error = walk(path, false, [&](int holder, const char* name) {
    int fd = ::openat(holder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    EntryFacts facts;
    struct stat opened = {};
    int result = entryFacts(fd, false, facts);
    if (result == 0 && ::fstat(fd, &opened) != 0) result = errno;
    bool writerGone = result == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (result == 0 && !mayRemoveLeftover(facts, trusted_.runner, boardOwner, writerGone)) result = EACCES;
    struct stat named = {};
    if (result == 0 && ::fstatat(holder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) result = errno;
    if (result == 0 && (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)) result = EACCES;
    if (result == 0 && ::unlinkat(holder, name, 0) != 0) result = errno;
    ::close(fd);  // the lock goes with it
    return result;
  });
  return error == 0 ? HostStatus::Ok : hostStatusOfErrno(error);
}

}  // namespace vexlomar
