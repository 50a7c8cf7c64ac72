/*
 * Gives an end-to-end test a scratch directory of its own under /tmp, fills it, inspects it and
 * deletes it when the BoardDir object goes away. The object holds only the directory's path, so
 * the methods that change files are still const: the state lives on disk. Names are relative to
 * that directory and become full paths through pathOf. Failed system calls mostly surface as
 * std::runtime_error carrying the errno text, while deletion ignores errors. A test can take a
 * snapshot before and after a run and pass both to describeChanges for a readable difference.
 */
#include "e2e/BoardDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vexlomar::e2e {
namespace {

std::runtime_error systemError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// nftw callbacks cannot carry state, so the owner for chownAll travels in statics; tests
// run in one thread.
uid_t gChownUid = 0;
gid_t gChownGid = 0;

// A non-zero result makes nftw stop the walk. Returning -1 leaves the errno from lchown for
// chownTree to report, and lchown changes a symbolic link itself, not its target.
int chownEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::lchown(path, gChownUid, gChownGid) == 0 ? 0 : -1;
}

}  // namespace

// Each directory is opened up (owner read, write, search) before it is read. Only root may
// enter a directory whose bits say no, so for anyone else this has to happen on the way down,
// one level at a time, and not in a pass over the tree made beforehand.
void removeTree(const std::string& path) {
  struct stat st;
  // A path that does not exist is quietly accepted. lstat does not follow links, so a symbolic
  // link to a directory is unlinked below and its target's contents stay untouched.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
  // Names are gathered and the directory closed before anything is deleted, so entries do not
  // vanish under readdir and deep trees do not hold one descriptor open per level.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) removeTree(path + "/" + name);
  ::rmdir(path.c_str());
}

BoardDir::BoardDir() {
  // mkdtemp replaces the X characters in place, so this must be a writable array, not a pointer to
  // a literal.
  char pattern[] = "/tmp/vexlomar-e2e-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw systemError("mkdtemp", pattern);
  path_ = pattern;
}

// Once the delegated constructor has finished, the object counts as constructed. If a write then
// throws, the destructor still runs and removes the half-filled directory.
BoardDir::BoardDir(std::initializer_list<std::pair<std::string, std::string>> files) : BoardDir() {
  for (const auto& [name, bytes] : files) write(name, bytes);
}

BoardDir::~BoardDir() { removeTree(path_); }

std::string BoardDir::pathOf(const std::string& name) const { return path_ + "/" + name; }

void BoardDir::write(const std::string& name, const std::string& bytes, mode_t mode) const {
  // Creates missing parents from the top down: for "a/b/c.txt" it makes "a", then "a/b". A parent
  // that already exists keeps its mode.
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    std::string parent = pathOf(name.substr(0, slash));
    if (::mkdir(parent.c_str(), 0755) == 0) {
      ::chmod(parent.c_str(), 0755);  // whatever the umask
    } else if (errno != EEXIST) {
      throw systemError("mkdir", parent);
    }
  }
  std::string full = pathOf(name);
  // The mode limits later opens, not this descriptor, so even a new file with mode 0444 can be
  // filled here. An existing file is emptied first.
  int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw systemError("create", full);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw systemError("write", full);
    }
    // A write may accept only part of the data, so the loop resumes after the bytes already taken.
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  ::chmod(full.c_str(), mode);  // the umask must not change what the test asked for
}

std::optional<std::string> BoardDir::readIfExists(const std::string& name) const {
  std::string full = pathOf(name);
  int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file gives no value; other failures, such as denied permission, throw, so a
    // test cannot mistake them for absence.
    if (errno == ENOENT) return std::nullopt;
    throw systemError("open", full);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw systemError("read", full);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string BoardDir::read(const std::string& name) const {
  std::optional<std::string> bytes = readIfExists(name);
  if (!bytes) throw std::runtime_error("no file " + pathOf(name));
  return *bytes;
}

bool BoardDir::exists(const std::string& name) const {
  struct stat st;
  // lstat makes a dangling symbolic link count as existing.
  return ::lstat(pathOf(name).c_str(), &st) == 0;
}

void BoardDir::makeDir(const std::string& name, mode_t mode) const {
  std::string full = pathOf(name);
  // Unlike write, this creates no parents and treats an existing directory as an error.
  if (::mkdir(full.c_str(), mode) != 0) throw systemError("mkdir", full);
  ::chmod(full.c_str(), mode);
}

void BoardDir::chmod(const std::string& name, mode_t mode) const {
  std::string full = pathOf(name);
  if (::chmod(full.c_str(), mode) != 0) throw systemError("chmod", full);
}

void BoardDir::remove(const std::string& name) const { removeTree(pathOf(name)); }

std::vector<std::string> BoardDir::list() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path_.c_str());
  if (dir == nullptr) throw systemError("opendir", path_);
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // The lock file is left out here and at the top level of snapshot, so neither result depends
    // on its presence.
    if (name != "." && name != ".." && name != kBoardLockFile) names.push_back(name);
  }
  ::closedir(dir);
  // readdir order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void BoardDir::chownAll(uid_t uid, gid_t gid) const { chownTree(path_, uid, gid); }

namespace {

// Adds one entry per path below relative, where an empty relative means the board itself. A file
// holding "Hi" with mode 0644 becomes "file 0644 Hi", so a change of mode or of contents alters
// the entry.
void snapshotInto(const BoardDir& board, const std::string& relative, std::map<std::string, std::string>& entries) {
  std::string full = relative.empty() ? board.path() : board.pathOf(relative);
  DIR* dir = ::opendir(full.c_str());
  if (dir == nullptr) throw systemError("opendir", full);
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && !(relative.empty() && name == kBoardLockFile)) names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (::lstat(board.pathOf(path).c_str(), &st) != 0) throw systemError("lstat", board.pathOf(path));
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISDIR(st.st_mode)) {
      entries[path] = std::string("dir ") + mode;
      snapshotInto(board, path, entries);
    } else if (S_ISREG(st.st_mode)) {
      entries[path] = std::string("file ") + mode + " " + board.read(path);
    } else {
      // Symbolic links land here because lstat does not follow them; their targets are not
      // recorded.
      entries[path] = "other";
    }
  }
}

}  // namespace

std::map<std::string, std::string> BoardDir::snapshot() const {
  std::map<std::string, std::string> entries;
  snapshotInto(*this, "", entries);
  return entries;
}

std::string describeChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
  std::string out;
  auto shown = [](const std::string& entry) {
    // Cutting before escaping keeps an escape sequence from being split.
    return entry.size() > 200 ? escapeBytes(entry.substr(0, 200)) + "..." : escapeBytes(entry);
  };
  for (const auto& [path, entry] : before) {
    auto found = after.find(path);
    if (found == after.end()) {
      out += path + ": removed (was " + shown(entry) + ")\n";
    } else if (found->second != entry) {
      out += path + ": " + shown(entry) + " -> " + shown(found->second) + "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.find(path) == before.end()) out += path + ": added " + shown(entry) + "\n";
  }
  return out;
}

void chownTree(const std::string& path, uid_t uid, gid_t gid) {
  gChownUid = uid;
  gChownGid = gid;
  // FTW_PHYS keeps the walk from following symbolic links out of the tree. The owner statics must
  // be set before it starts.
  if (::nftw(path.c_str(), chownEntry, 16, FTW_PHYS) != 0) throw systemError("chown", path);
}

std::string crlf(std::initializer_list<std::string> lines) {
  std::string text;
  // Every line gets its ending, the last included: {"Hello", ""} gives "Hello\r\n\r\n".
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string escapeBytes(const std::string& bytes) {
  std::string out = "\"";
  // Taking bytes as unsigned keeps 0xC3 above 0x7f, so it prints as \xC3 instead of passing for a
  // negative control value.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace vexlomar::e2e
