/*
 * Resolves a path while holding one directory descriptor and a queue of names still to visit.
 * Plain names move the descriptor forward; a link's target is split and put at the front of the
 * queue, so links in the middle and at the end go through the same loop. The caller's act runs
 * when the last name comes up, and can run again if that name was a link.
 */
#include "platform/posix/PathWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <string_view>
#include <vector>

namespace vexlomar {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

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
  // A borrowed descriptor is left open for its owner, but whatever replaces it belongs to the walk
  // and is closed at the next step or on return.
  void reset(int fd) {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = fd;
    owned_ = true;
  }
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

int openRoot() { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The link's owner must be this user or the owner of the directory holding it.
int mayFollow(int directory, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return 0;
  struct stat holder {};
  if (::fstat(directory, &holder) != 0) return errno;
  return link.st_uid == holder.st_uid ? 0 : EACCES;
}

int readLink(int directory, const char* name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::readlinkat(directory, name, buffer.data(), buffer.size());
    if (length < 0) return errno;
    // readlinkat cuts a long target without an error, so a full buffer may hold only part of it:
    // 256 bytes in a buffer of 256 means another try with 512.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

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

int walkPath(const std::string& path, bool follow, const std::function<int(int directory, const char* name)>& act) {
  int root = openRoot();
  if (root < 0) return errno;
  return walkPathFrom(root, true, path, follow, act);
}

int walkPathFrom(int start, bool owned, std::string_view path, bool follow,
                 const std::function<int(int directory, const char* name)>& act) {
  std::deque<std::string> pending = components(path);
  Descriptor directory(start, owned);
  int links = 0;
  for (;;) {
    if (pending.empty()) return act(directory.get(), ".");
    std::string name = std::move(pending.front());
    pending.pop_front();
    bool last = pending.empty();
    if (name == "." || name == "..") {
      if (name == "..") {
        // Asked of the directory actually reached, so after a link ".." is the parent of its
        // target, not of the link.
        int up = ::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) return errno;
        directory.reset(up);
      }
      if (last) return act(directory.get(), ".");
      continue;
    }
    int refusal = ENOTDIR;
    if (last) {
      // A link refuses an opening with O_NOFOLLOW as ELOOP, or as ENOTDIR with O_DIRECTORY.
      refusal = act(directory.get(), name.c_str());
      if (!follow || (refusal != ELOOP && refusal != ENOTDIR)) return refusal;
    } else {
      int next = ::openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        directory.reset(next);
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return errno == ENOENT ? ENOTDIR : errno;
    }
    // Not a directory, or a link: only a link is followed, and only under the rule.
    struct stat own {};
    if (::fstatat(directory.get(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
      return last || errno != ENOENT ? errno : ENOTDIR;
    }
    // For a plain file this hands back act's own answer, or the ENOTDIR set above when the name
    // was in the middle.
    if (!S_ISLNK(own.st_mode)) return refusal;
    // Counted over the whole walk, so a link that leads to itself ends here at the 41st.
    if (++links > kMaxLinks) return ELOOP;
    if (int refused = mayFollow(directory.get(), own)) return refused;
    std::string target;
    if (int error = readLink(directory.get(), name.c_str(), target)) return error;
    if (target.empty()) return ENOENT;
    std::deque<std::string> leads = components(target);
    // With "b" pending, a link to "x/y" makes the queue x, y, b. The descriptor has not moved, so
    // a relative target starts from the directory holding the link.
    pending.insert(pending.begin(), leads.begin(), leads.end());
    if (target.front() == '/') {
      directory.reset(openRoot());
      if (directory.get() < 0) return errno;
    }
  }
}

}  // namespace vexlomar
