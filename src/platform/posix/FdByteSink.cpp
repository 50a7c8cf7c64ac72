#include "platform/posix/FdByteSink.h"

#include <cerrno>
#include <unistd.h>

namespace vexlomar {

void FdByteSink::write(std::string_view bytes) {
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
