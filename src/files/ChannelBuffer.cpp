/*
 * Moves a channel's bytes between one memory block and the host file. resize has to come first,
 * since refill and append work inside that block. Input then calls refill, while output calls
 * append and ends with flush. Both directions share position and fileOffset but read position
 * differently, so one buffer serves one direction at a time.
 */
#include "files/ChannelBuffer.h"

#include <algorithm>
#include <cstring>

#include "files/HostErrors.h"

namespace vexlomar {

FileStatus writeWhole(HostFile& file, std::uint64_t& offset, const void* bytes, std::size_t length) {
  std::size_t written = 0;
  HostStatus status = file.writeAt(offset, bytes, length, written);
  offset += written;
  if (written > 0 && written < length) return FileStatus::failure(kDiskFull);
  if (status != HostStatus::Ok) return statusOf(HostCall::Transfer, status);
  return written < length ? FileStatus::failure(kDiskFull) : FileStatus();
}

void ChannelBuffer::resize(std::size_t length) {
  // std::align may skip up to 63 bytes to reach the boundary; the extra kAlignment bytes leave
  // room for that.
  storage_ = std::make_unique_for_overwrite<char[]>(length + kAlignment);
  void* start = storage_.get();
  std::size_t room = length + kAlignment;
  start_ = static_cast<char*>(std::align(kAlignment, length, start, room));
  length_ = length;
}

FileStatus ChannelBuffer::refill(HostFile& file, bool& more) {
  more = false;
  if (endOfData) return {};
  std::size_t got = 0;
  HostStatus status = file.readAt(fileOffset, start_, length_, got);
  if (status != HostStatus::Ok) return statusOf(HostCall::Transfer, status);
  fileOffset += got;
  position = 0;
  valid = got;
  if (got == 0) endOfData = true;
  more = got > 0;
  return {};
}

FileStatus ChannelBuffer::flush(HostFile& file) {
  if (position == 0) return {};
  FileStatus status = writeWhole(file, fileOffset, start_, position);
  // Reset on failure too, so bytes of a failed write are dropped and not sent again.
  position = 0;
  return status;
}

FileStatus ChannelBuffer::append(HostFile& file, const char* bytes, std::size_t length) {
  while (length > 0) {
    // With 4096 bytes of room and 100 held, appending 10000 copies 3996, flushes, then writes the
    // remaining 6004 directly without copying.
    if (position == 0 && length >= length_) return writeWhole(file, fileOffset, bytes, length);
    std::size_t part = std::min(length_ - position, length);
    std::memcpy(start_ + position, bytes, part);
    position += part;
    bytes += part;
    length -= part;
    if (position == length_) {
      if (FileStatus status = flush(file); !status.ok()) return status;
    }
  }
  return {};
}

}  // namespace vexlomar
