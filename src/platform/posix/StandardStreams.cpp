#include "platform/posix/StandardStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/DescriptorWrite.h"

namespace vexlomar {

void openMissingStandardStreams() noexcept {
  // One question for all three: a closed descriptor comes back marked invalid.
  pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = poll(streams, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed = polled ? (streams[fd].revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    // The lower numbers are open by now, so the lowest free one is this one.
    int standIn = open("/dev/null", O_RDONLY);
    if (standIn >= 0 && standIn != fd) {
      dup2(standIn, fd);
      close(standIn);
    }
  }
}

void writeToStandardErrorOnExit(std::string_view text) noexcept {
  // Blocked, they stay pending and go with the process, which ends right after.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  sigaddset(&blocked, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  (void)writeToDescriptor(2, text);
}

}  // namespace vexlomar
