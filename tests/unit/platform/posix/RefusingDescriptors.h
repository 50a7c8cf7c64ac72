#pragma once

// Descriptors that refuse a write, each in its own way, for the tests of the host's writing:
// a device with no room, a stand-in open for reading only, and a pipe whose reader is gone
// (with SIGPIPE ignored, as the terminal session has it during a run).

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace vexlomar {

inline int openFullDevice() { return ::open("/dev/full", O_WRONLY); }
inline int openReadOnlyStandIn() { return ::open("/dev/null", O_RDONLY); }
inline int openPipeWithoutReader() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  return fds[1];
}

class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &before_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction before_ = {};
};

}  // namespace vexlomar
