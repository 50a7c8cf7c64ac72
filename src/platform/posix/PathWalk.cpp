#include "platform/posix/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <string_view>
#include <vector>

namespace vexlomar {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit
constexpr const char* kAccessAcl = "system.posix_acl_access";

std::deque<std::string> components(std::string_view path) {
  std::vector<std::string> parts = pathComponents(path);
  return {std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end())};
}

// The directory the walk is in: one it opened, or the caller's, which it only borrows.
class Descriptor {
 public:
  explicit Descriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  ~Descriptor() { reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset(int fd) {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = fd;
    owned_ = true;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
  bool owned_;
};

EntryFacts::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryFacts::Kind::File;
  if (S_ISDIR(mode)) return EntryFacts::Kind::Directory;
  if (S_ISLNK(mode)) return EntryFacts::Kind::Link;
  return EntryFacts::Kind::Other;
}

// The access ACL of an open entry. A descriptor that only reaches the entry (O_PATH) cannot
// be asked; a directory is then opened again through itself, which is the same directory.
int readAcl(int fd, bool directory, EntryFacts& facts) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::fgetxattr(fd, kAccessAcl, buffer.data(), buffer.size());
    if (length >= 0) {
      std::optional<std::vector<AclEntry>> acl = parseAccessAcl(
          std::string_view(buffer.data(), static_cast<std::size_t>(length)));
      facts.aclUnknown = !acl;
      if (acl) facts.acl = std::move(*acl);
      return 0;
    }
    if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return 0;  // none
    if (errno == ERANGE) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (errno == EBADF && directory) {
      int readable = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (readable >= 0) {
        int error = readAcl(readable, false, facts);
        ::close(readable);
        return error;
      }
    }
    // A look that failed for want of descriptors or memory is no answer about who may write.
    if (isShortage(errno)) return errno;
    facts.aclUnknown = true;
    return 0;
  }
}

int openRoot() { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }

// How the run may use the directory just opened; what the walk already saw of it (`seen`)
// is not asked again.
int judgeDirectory(int fd, const struct stat* seen, const TrustedUsers& trusted, DirectoryUse& use) {
  EntryFacts facts;
  const bool withAcl = judgesAcls(trusted.runner);
  if (int error = seen != nullptr ? entryFacts(fd, *seen, withAcl, facts) : entryFacts(fd, withAcl, facts)) {
    return error;
  }
  use = directoryUse(facts, trusted);
  return use == DirectoryUse::kNone ? kUntrustedDirectory : 0;
}

// A link, opened as itself: whether the rules let it be followed, judged on that very link,
// and its target read through the same descriptor.
int followable(int link, const struct stat& own, const TrustedUsers& trusted, std::string& target) {
  EntryFacts linkFacts;
  takeStat(own, linkFacts);
  if (!mayFollowLink(linkFacts, trusted)) return kUntrustedLink;
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return target.empty() ? ENOENT : 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void takeStat(const struct stat& info, EntryFacts& facts) {
  facts.kind = kindOf(info.st_mode);
  facts.owner = info.st_uid;
  facts.group = info.st_gid;
  facts.mode = info.st_mode & 07777;
}

int entryFacts(int fd, bool withAcl, EntryFacts& facts) {
  struct stat info = {};
  if (::fstat(fd, &info) != 0) return errno;
  return entryFacts(fd, info, withAcl, facts);
}

int entryFacts(int fd, const struct stat& info, bool withAcl, EntryFacts& facts) {
  facts = {};
  takeStat(info, facts);
  if (!withAcl || S_ISLNK(info.st_mode)) return 0;
  return readAcl(fd, S_ISDIR(info.st_mode), facts);
}

std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // For "/a//b" the slashes at 0 and 3 give end == start and add nothing, leaving "a" and "b".
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int walkPath(const std::string& path, bool follow, const WalkAct& act, const TrustedUsers& trusted) {
  int root = openRoot();
  if (root < 0) return errno;
  return walkPathFrom(root, true, path, follow, act, trusted, true);
}

int walkPathFrom(int start, bool owned, std::string_view path, bool follow, const WalkAct& act,
                 const TrustedUsers& trusted, bool judgeStart) {
  std::deque<std::string> pending = components(path);
  Descriptor directory(start, owned);
  DirectoryUse use = DirectoryUse::kUse;
  if (judgeStart) {
    if (int refused = judgeDirectory(directory.get(), nullptr, trusted, use)) return refused;
  }
  int links = 0;
  for (;;) {
    // In a directory that may only be passed through, nothing is used but a directory of a
    // trusted user's to go on into.
    if (pending.empty()) return use == DirectoryUse::kUse ? act(directory.get(), ".") : kUntrustedDirectory;
    std::string name = std::move(pending.front());
    pending.pop_front();
    bool last = pending.empty();
    if (name == "." || name == "..") {
      if (name == "..") {
        int up = ::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) return errno;
        directory.reset(up);
        if (int refused = judgeDirectory(up, nullptr, trusted, use)) return refused;
      }
      if (last) return use == DirectoryUse::kUse ? act(directory.get(), ".") : kUntrustedDirectory;
      continue;
    }
    int refusal = ENOTDIR;
    if (last && use != DirectoryUse::kUse) {
      // Only a directory of a trusted user's, which no one else can move from where it is:
      // what the action then opens under the name is that directory.
      Descriptor entry(::openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      EntryFacts facts;
      if (entry.get() < 0) return errno;
      if (int error = entryFacts(entry.get(), false, facts)) return error;
      if (!passableFromSticky(facts, trusted)) return kUntrustedDirectory;
    }
    if (last) {
      // A link refuses an opening with O_NOFOLLOW as ELOOP, or as ENOTDIR with O_DIRECTORY.
      refusal = act(directory.get(), name.c_str());
      if (!follow || (refusal != ELOOP && refusal != ENOTDIR)) return refusal;
    }
    // The entry itself, whatever it is: a directory to go into, or a link to judge.
    Descriptor entry(::openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) return last || errno != ENOENT ? errno : ENOTDIR;
    struct stat own = {};
    if (::fstat(entry.get(), &own) != 0) return errno;
    if (S_ISDIR(own.st_mode) && !last) {
      if (use != DirectoryUse::kUse) {
        EntryFacts next;
        takeStat(own, next);
        if (!passableFromSticky(next, trusted)) return kUntrustedDirectory;
      }
      if (int refused = judgeDirectory(entry.get(), &own, trusted, use)) return refused;
      directory.reset(entry.release());
      continue;
    }
    if (!S_ISLNK(own.st_mode)) return refusal;
    if (use != DirectoryUse::kUse) return kUntrustedDirectory;
    if (++links > kMaxLinks) return ELOOP;
    std::string target;
    if (int error = followable(entry.get(), own, trusted, target)) return error;
    std::deque<std::string> leads = components(target);
    pending.insert(pending.begin(), leads.begin(), leads.end());
    if (target.front() == '/') {
      directory.reset(openRoot());
      if (directory.get() < 0) return errno;
      if (int refused = judgeDirectory(directory.get(), nullptr, trusted, use)) return refused;
    }
  }
}

}  // namespace vexlomar
