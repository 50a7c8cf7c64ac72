#include "platform/posix/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/posix/PathWalk.h"

// A 32-bit build must use the large-file interfaces: the plain ones fail on big files and on
// directories whose entries carry 64-bit inode numbers or offsets.
static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(ino_t) >= 8, "build with _FILE_OFFSET_BITS=64");

namespace vexlomar {

namespace {

// What the directory entry itself says. A link is left to inspection, which follows it.
EntryKind kindOf(const dirent& item) {
#ifdef DT_UNKNOWN
  switch (item.d_type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Directory;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK: return EntryKind::Other;
    default: return EntryKind::Unknown;
  }
#else
  (void)item;
  return EntryKind::Unknown;
#endif
}

// Paths are walked one component at a time (PathWalk.h), which tells a missing directory on
// the way (ENOTDIR) from a missing last component (ENOENT).
HostStatus statusOf(int error) {
  switch (error) {
    case ENOENT: return HostStatus::NotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return HostStatus::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBADF:
    case EINVAL: return HostStatus::AccessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return HostStatus::Busy;
    case EMFILE:
    case ENFILE: return HostStatus::TooManyFiles;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return HostStatus::DiskFull;
    default: return HostStatus::Other;
  }
}

// Another process's lock refuses us, although POSIX locks are only advisory: the board
// software reading a bulletin must not see it change under its feet. A file to be replaced
// is asked about as one to be written.
bool lockedByOther(int fd, HostOpenMode mode) {
  int operation = (mode == HostOpenMode::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
  if (::flock(fd, operation) != 0) {
    if (errno == EWOULDBLOCK) return true;
  } else {
    ::flock(fd, LOCK_UN);
  }
  struct flock probe {};
  probe.l_type = mode == HostOpenMode::Read ? F_RDLCK : F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  return false;
}

class PosixFile : public HostFile {
 public:
  // What fstat told at the opening: the rights, and the size a read may stop at.
  PosixFile(int fd, const struct stat& info)
      : fd_(fd), rights_(info.st_mode & 0777), knownSize_(static_cast<std::uint64_t>(info.st_size)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  HostStatus readAt(std::uint64_t offset, void* destination, std::size_t length, std::size_t& got) override {
    got = 0;
    auto* bytes = static_cast<char*>(destination);
    while (got < length) {
      ssize_t n = ::pread(fd_, bytes + got, length - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return statusOf(errno);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      // A plain file gives less than asked only at its end: once the bytes reach the size
      // the file had, the read that would answer nothing is saved. A file that has grown
      // since is read on by the next call.
      if (offset + got >= knownSize_) break;
    }
    knownSize_ = std::max(knownSize_, offset + got);
    return HostStatus::Ok;
  }

  HostStatus writeAt(std::uint64_t offset, const void* source, std::size_t length,
                     std::size_t& written) override {
    written = 0;
    const auto* bytes = static_cast<const char*>(source);
    while (written < length) {
      ssize_t n = ::pwrite(fd_, bytes + written, length - written, static_cast<off_t>(offset + written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return statusOf(errno);
      }
      if (n == 0) return HostStatus::DiskFull;
      written += static_cast<std::size_t>(n);
      knownSize_ = std::max(knownSize_, offset + written);
    }
    return HostStatus::Ok;
  }

  HostStatus sync() override {
    while (::fsync(fd_) != 0) {
      if (errno == EINVAL) return HostStatus::Ok;  // a file system that keeps nothing to flush
      if (errno != EINTR) return statusOf(errno);
    }
    return HostStatus::Ok;
  }

  HostStatus takeRightsOf(const HostFile& original) override {
    const auto* other = dynamic_cast<const PosixFile*>(&original);
    if (other == nullptr || other->rights_ == rights_) return HostStatus::Ok;
    if (::fchmod(fd_, other->rights_) != 0) return statusOf(errno);
    rights_ = other->rights_;
    return HostStatus::Ok;
  }

  HostStatus close() override {
    int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is gone all the same on Linux; what was written is not lost.
    if (::close(fd) != 0 && errno != EINTR) return statusOf(errno);
    return HostStatus::Ok;
  }

 private:
  int fd_;
  mode_t rights_;
  std::uint64_t knownSize_;
};

}  // namespace

PosixFileSystem::~PosixFileSystem() {
  if (currentFd_ >= 0) ::close(currentFd_);
}

int PosixFileSystem::walk(const std::string& path, bool follow,
                          const std::function<int(int directory, const char* name)>& act) {
  if (currentFd_ >= 0 && path == currentPath_) return act(currentFd_, ".");
  if (currentFd_ >= 0 && path.size() > currentPath_.size() && path.compare(0, currentPath_.size(), currentPath_) == 0 &&
      path[currentPath_.size()] == '/') {
    return walkPathFrom(currentFd_, false, std::string_view(path).substr(currentPath_.size() + 1), follow, act);
  }
  return walkPath(path, follow, act);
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
  if (path.size() > 1) {
    // Opened for reading where the directory allows it, so that the same descriptor flushes
    // the directory after a rename; a directory that may only be passed through is still
    // reached by it.
    currentFd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    currentReadable_ = currentFd_ >= 0;
    if (!currentReadable_) currentFd_ = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  currentPath_ = path;
  return pathComponents(path);
}

HostStatus PosixFileSystem::list(const std::string& directory, std::vector<HostEntry>& entries) {
  entries.clear();
  if (holdsUnreachableComponent(directory)) return HostStatus::PathNotFound;
  int fd = -1;
  int opened = walk(directory, true, [&](int holder, const char* name) {
    fd = ::openat(holder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? errno : 0;
  });
  if (opened != 0) return opened == ENOENT ? HostStatus::PathNotFound : statusOf(opened);
  DIR* handle = ::fdopendir(fd);
  if (handle == nullptr) {
    int error = errno;
    ::close(fd);
    return statusOf(error);
  }
  // readdir answers null both at the end and on a failure; only errno tells them apart. A
  // failure taken for the end would make an existing file look missing (and the set-up
  // dialog write over the configuration).
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(handle);
    if (item == nullptr) break;
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), kindOf(*item)});
  }
  int error = errno;
  ::closedir(handle);
  if (error != 0) {
    entries.clear();
    return error == ENOENT ? HostStatus::PathNotFound : HostStatus::Other;
  }
  return HostStatus::Ok;
}

HostStatus PosixFileSystem::inspect(const std::string& path, EntryDetails& details) {
  details = {};
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  struct stat info {};
  auto look = [&](bool follow) {
    return walk(path, follow, [&](int holder, const char* name) {
      if (::fstatat(holder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
      return follow && S_ISLNK(info.st_mode) ? ELOOP : 0;
    });
  };
  if (int error = look(false)) return statusOf(error);
  if (S_ISLNK(info.st_mode)) {
    // A link to nowhere, or one that may not be followed, is an entry all the same, just not
    // one that can be used.
    if (int error = look(true)) {
      if (error != ENOENT && error != ENOTDIR && error != ELOOP && error != EACCES) return statusOf(error);
      details.kind = EntryKind::Other;
      return HostStatus::Ok;
    }
  }
  details.kind = S_ISREG(info.st_mode) ? EntryKind::File : S_ISDIR(info.st_mode) ? EntryKind::Directory : EntryKind::Other;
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
  int error = walk(path, !createNew, [&](int holder, const char* name) {
    do {
      fd = ::openat(holder, name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? errno : 0;
  });
  if (error != 0) {
    if (error == EEXIST) return HostStatus::AlreadyExists;
    return statusOf(error);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int failed = errno;
    ::close(fd);
    return statusOf(failed);
  }
  auto opened = std::make_unique<PosixFile>(fd, info);
  // O_NONBLOCK stays: it changes nothing for a plain file.
  if (!S_ISREG(info.st_mode)) return HostStatus::AccessDenied;
  // No other process can hold a lock on a file this very call made.
  if (!createNew && lockedByOther(fd, mode)) return HostStatus::Busy;
  file = std::move(opened);
  return HostStatus::Ok;
}

HostStatus PosixFileSystem::replace(const std::string& from, const std::string& to, bool mayReplace) {
  if (holdsUnreachableComponent(from) || holdsUnreachableComponent(to)) return HostStatus::PathNotFound;
  std::string fromName = from.substr(from.find_last_of('/') + 1);
  bool flushing = false;  // the file is in place; only its directory's flush can fail now
  int error = walk(to, false, [&](int holder, const char* name) {
    int moved = mayReplace ? ::renameat(holder, fromName.c_str(), holder, name)
                           : ::renameat2(holder, fromName.c_str(), holder, name, RENAME_NOREPLACE);
    if (moved != 0 && !mayReplace && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the kernel's no-replace rename: a hard link refuses a taken
      // name just as well, and the new file's own name then goes.
      moved = ::linkat(holder, fromName.c_str(), holder, name, 0);
      if (moved == 0) ::unlinkat(holder, fromName.c_str(), 0);
    }
    if (moved != 0) return errno;
    // The new name reaches the disk with its directory. A directory this user may write but
    // not read cannot be opened to be flushed; it is left to the system.
    const bool own = holder == currentFd_ && currentReadable_;
    int fd = own ? currentFd_ : ::openat(holder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? 0 : errno;
    flushing = true;
    int synced = 0;
    while ((synced = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    int result = synced != 0 && errno != EINVAL ? errno : 0;
    if (!own && ::close(fd) != 0 && result == 0 && errno != EINTR) result = errno;
    return result;
  });
  if (error == 0) return HostStatus::Ok;
  if (flushing) return HostStatus::NotFlushed;
  return error == EEXIST ? HostStatus::AlreadyExists : statusOf(error);
}

std::string PosixFileSystem::processTag() {
  if (processTag_.empty()) processTag_ = std::to_string(::getpid());
  return processTag_;
}

HostStatus PosixFileSystem::remove(const std::string& path) {
  if (holdsUnreachableComponent(path)) return HostStatus::PathNotFound;
  int error = walk(path, false, [&](int holder, const char* name) {
    struct stat info {};
    if (::fstatat(holder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
    return ::unlinkat(holder, name, 0) != 0 ? errno : 0;
  });
  return error == 0 ? HostStatus::Ok : statusOf(error);
}

bool PosixFileSystem::mayWorkInCurrentDirectory() {
  if (::geteuid() != 0) return true;
  struct stat info {};
  if (::stat(".", &info) != 0) return true;  // every later step fails on its own
  bool othersWrite = (info.st_mode & S_IWOTH) != 0;
  bool groupWrites = (info.st_mode & S_IWGRP) != 0 && info.st_gid != 0;
  if (!othersWrite && !groupWrites) return true;
  static constexpr char kCause[] =
      "vexlomar: refusing to run as root in a board directory that other users may write; "
      "run it as the board's owner\n";
  (void)!::write(2, kCause, sizeof kCause - 1);
  return false;
}

}  // namespace vexlomar
