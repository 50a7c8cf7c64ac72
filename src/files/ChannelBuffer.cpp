/*
 * Carries a channel's bytes between one aligned block and the host file, at an offset it keeps
 * itself. Reading refills the block; writing collects small pieces in it and sends them on when it
 * is full or flushed. Both directions share position with different meanings, so a buffer serves
 * one of them at a time.
 */
#include "files/ChannelBuffer.h"

#include <algorithm>
#include <cstring>

#include "files/HostErrors.h"

namespace vexlomar {

int writeWhole(HostFile& file, std::uint64_t& offset, const void* bytes, std::size_t length) {
  std::size_t written = 0;
  HostStatus status = file.writeAt(offset, bytes, length, written);
  offset += written;
  if (written > 0 && written < length) return kDiskFull;
  if (status != HostStatus::Ok) return errorForTransfer(status);
  return written < length ? kDiskFull : 0;
}

void ChannelBuffer::resize(std::size_t length) {
  // The extra 64 bytes let the start move up to a 64-byte boundary with length bytes still behind
  // it.
  storage_ = std::make_unique_for_overwrite<char[]>(length + kAlignment);
  void* start = storage_.get();
  std::size_t room = length + kAlignment;
  start_ = static_cast<char*>(std::align(kAlignment, length, start, room));
  length_ = length;
}

bool ChannelBuffer::refill(HostFile& file) {
  if (endOfData) return false;
  std::size_t got = 0;
  HostStatus status = file.readAt(fileOffset, start_, length_, got);
  if (status != HostStatus::Ok) fail(errorForTransfer(status));
  fileOffset += got;
  position = 0;
  valid = got;
  if (got == 0) endOfData = true;
  return got > 0;
}

int ChannelBuffer::flush(HostFile& file) {
  if (position == 0) return 0;
  int error = writeWhole(file, fileOffset, start_, position);
  // Cleared even after a failed write: the held bytes are dropped, not tried again.
  position = 0;
  return error;
}

int ChannelBuffer::append(HostFile& file, const char* bytes, std::size_t length) {
  while (length > 0) {
    // A large piece skips the copy, but only with nothing held, or it would reach the file before
    // earlier bytes.
    if (position == 0 && length >= length_) return writeWhole(file, fileOffset, bytes, length);
    std::size_t part = std::min(length_ - position, length);
    std::memcpy(start_ + position, bytes, part);
    position += part;
    bytes += part;
    length -= part;
    if (position == length_) {
      if (int error = flush(file)) return error;
    }
  }
  return 0;
}

}  // namespace vexlomar
