/*
 * Pushes all the bytes out through write(), dropping from the view what each call took, so a short
 * write just goes round the loop again.
 */
#include "platform/posix/DescriptorWrite.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vexlomar {

int writeToDescriptor(int fd, std::string_view bytes, int stallMilliseconds) noexcept {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return ENOSPC;  // a device that takes nothing has no room
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd writable{fd, POLLOUT, 0};
      int ready = ::poll(&writable, 1, stallMilliseconds);
      if (ready == 0) return EAGAIN;
      // An interrupted poll falls through to another write; should that block too, the wait starts
      // over in full.
      if (ready < 0 && errno != EINTR) return errno;
    } else {
      return errno;
    }
  }
  return 0;
}

}  // namespace vexlomar
