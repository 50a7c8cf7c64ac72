#include "platform/posix/FdByteSink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/posix/DescriptorWrite.h"

namespace vexlomar {

namespace {

// More than a run's report: a flush that comes this late is a run writing on and on.
constexpr std::size_t kMostHeld = 65536;

}  // namespace

FdByteSink::~FdByteSink() { flush(); }

void FdByteSink::write(std::string_view bytes) {
  if (error_ != 0 || fd_ < 0) return;
  held_.append(bytes);
  if (held_.size() >= kMostHeld) flush();
}

void FdByteSink::flush() {
  if (held_.empty()) return;
  writeOut(held_);
  held_.clear();
}

void FdByteSink::writeOut(std::string_view bytes) {
  if (error_ == 0) error_ = writeToDescriptor(fd_, bytes);
}

SinkOutcome FdByteSink::finish() {
  flush();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ == 0) return {};
  if (error_ == EPIPE) return {SinkOutcome::Kind::ReaderGone, {}};
  return {SinkOutcome::Kind::Failed, std::strerror(error_)};
}

}  // namespace vexlomar
