#include "platform/posix/FdByteSink.h"

#include <cerrno>
#include <unistd.h>

namespace vexlomar {

namespace {

// More than a run's report: a flush that comes this late is a run writing on and on.
constexpr std::size_t kMostHeld = 65536;

}  // namespace

FdByteSink::~FdByteSink() { flush(); }

void FdByteSink::write(std::string_view bytes) {
  held_.append(bytes);
  if (held_.size() >= kMostHeld) flush();
}

void FdByteSink::flush() {
  if (held_.empty()) return;
  writeOut(held_);
  held_.clear();
}

void FdByteSink::writeOut(std::string_view bytes) {
  // A reader that went away (a closed pipe) must not stop the run: its files matter more
  // than its log.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vexlomar
