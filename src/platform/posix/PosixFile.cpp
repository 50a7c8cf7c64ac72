#include "platform/posix/PosixFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/PosixStatus.h"

namespace vexlomar {

PosixFile::PosixFile(int fd, const struct stat& info)
    : fd_(fd),
      rights_(info.st_mode & 0777),
      readOnly_((info.st_mode & S_IWUSR) == 0),
      sizeAtOpening_(static_cast<std::uint64_t>(info.st_size)),
      knownSize_(sizeAtOpening_) {}

PosixFile::~PosixFile() {
  if (fd_ >= 0) ::close(fd_);
}

HostStatus PosixFile::readAt(std::uint64_t offset, void* destination, std::size_t length, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(destination);
  while (got < length) {
    ssize_t n = ::pread(fd_, bytes + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return hostStatusOfErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // A plain file gives less than asked only at its end: once the bytes reach the size
    // the file had, the read that would answer nothing is saved. A file that has grown
    // since is read on by the next call.
    if (offset + got >= knownSize_) break;
  }
  knownSize_ = std::max(knownSize_, offset + got);
  return HostStatus::Ok;
}

HostStatus PosixFile::writeAt(std::uint64_t offset, const void* source, std::size_t length, std::size_t& written) {
  written = 0;
  const auto* bytes = static_cast<const char*>(source);
  while (written < length) {
    ssize_t n = ::pwrite(fd_, bytes + written, length - written, static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return hostStatusOfErrno(errno);
    }
    if (n == 0) return HostStatus::DiskFull;
    written += static_cast<std::size_t>(n);
    knownSize_ = std::max(knownSize_, offset + written);
  }
  return HostStatus::Ok;
}

HostStatus PosixFile::sync() {
  while (::fsync(fd_) != 0) {
    if (errno == EINVAL) return HostStatus::Ok;  // a file system that keeps nothing to flush
    if (errno != EINTR) return hostStatusOfErrno(errno);
  }
  return HostStatus::Ok;
}

HostStatus PosixFile::takeRightsOf(const HostFile& original) {
  const auto* other = dynamic_cast<const PosixFile*>(&original);
  if (other == nullptr || other->rights_ == rights_) return HostStatus::Ok;
  if (::fchmod(fd_, other->rights_) != 0) return hostStatusOfErrno(errno);
  rights_ = other->rights_;
  return HostStatus::Ok;
}

HostStatus PosixFile::close() {
  int fd = fd_;
  fd_ = -1;
  // After EINTR the descriptor is gone all the same on Linux; what was written is not lost.
  if (::close(fd) != 0 && errno != EINTR) return hostStatusOfErrno(errno);
  return HostStatus::Ok;
}

}  // namespace vexlomar
