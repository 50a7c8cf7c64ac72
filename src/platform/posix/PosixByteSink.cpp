/*
 * Writes held output to a descriptor, then closes it and sorts any errno into reader gone or
 * failure.
 */
#include "platform/posix/PosixByteSink.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/posix/DescriptorWrite.h"

namespace vexlomar {

// Flushed here, since the base destructor can no longer reach this writeOut().
PosixByteSink::~PosixByteSink() { flush(); }

long PosixByteSink::writeOut(std::string_view bytes) {
  if (fd_ < 0) return EBADF;  // finished: nothing more goes out
  return writeToDescriptor(fd_, bytes);
}

SinkOutcome PosixByteSink::finish() {
  // Must precede the close: once fd_ is -1, writeOut() answers EBADF.
  flush();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR) noteError(errno);
    fd_ = -1;
  }
  if (error() == 0) return {};
  if (error() == EPIPE) return {SinkOutcome::Kind::ReaderGone, {}};
  return {SinkOutcome::Kind::Failed, std::strerror(static_cast<int>(error()))};
}

}  // namespace vexlomar
