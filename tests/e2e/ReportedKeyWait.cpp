/*
 * Reads two numbers, a count of waits and a going flag, from a state file in a temporary directory
 * made for it, and compares the count with the one kept at the last mark. Unless the variable is
 * set and the directory can be made, both paths stay empty and waiting() answers false.
 */
#include "e2e/ReportedKeyWait.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vexlomar::e2e {

ReportedKeyWait::ReportedKeyWait() {
  const char* watch = std::getenv("VEXLOMAR_KEY_WAIT_WATCH");
  if (watch == nullptr || *watch == '\0') return;
  char pattern[] = "/tmp/vexlomar-keywait-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return;
  directory_ = pattern;
  file_ = directory_ + "/state";
}

void ReportedKeyWait::handTo(uid_t user) const {
  if (!directory_.empty()) (void)!::chown(directory_.c_str(), user, static_cast<gid_t>(-1));
}

ReportedKeyWait::~ReportedKeyWait() {
  if (directory_.empty()) return;
  ::unlink(file_.c_str());
  ::rmdir(directory_.c_str());
}

std::pair<int, bool> ReportedKeyWait::read() const {
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {0, false};
  char text[32] = {};
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  int waits = 0;
  int going = 0;
  // An empty or half-written file gives fewer than two numbers and counts as no wait.
  if (got <= 0 || std::sscanf(text, "%d %d", &waits, &going) != 2) return {0, false};
  return {waits, going == 1};
}

bool ReportedKeyWait::waiting() const {
  auto [waits, going] = read();
  return going && waits > waitsAtMark_;
}

void ReportedKeyWait::mark() {
  if (active()) waitsAtMark_ = read().first;
}

}  // namespace vexlomar::e2e
