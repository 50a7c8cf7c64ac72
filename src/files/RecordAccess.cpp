#include <cstring>

#include "files/Channel.h"
#include "files/FileChannels.h"
#include "files/HostErrors.h"

// Record access: bytes moved straight between the file and the caller, never buffered.

namespace vexlomar {

namespace {

std::uint64_t recordOffset(std::int32_t record, std::size_t length) {
  if (record <= 0) fail(kBadRecordNumber);
  if (length > kRecordLength) fail(kBadRecordLength);
  return static_cast<std::uint64_t>(record - 1) * kRecordLength;
}

}  // namespace

void FileChannels::readRecord(int channel, std::int32_t record, void* destination, std::size_t length) {
  Channel& entry = channels_.findOpen(channel);
  if (entry.mode != ChannelMode::Record) fail(kBadFileMode);
  std::uint64_t offset = recordOffset(record, length);
  if (entry.access == HostOpenMode::Write) fail(kPathFileAccessError);
  std::size_t got = 0;
  HostStatus status = entry.file->readAt(offset, destination, length, got);
  if (status != HostStatus::Ok) fail(errorForTransfer(status));
  // A file that ends inside the record reads as zeros there.
  std::memset(static_cast<char*>(destination) + got, 0, length - got);
}

void FileChannels::writeRecord(int channel, std::int32_t record, const void* source, std::size_t length) {
  Channel& entry = channels_.findOpen(channel);
  if (entry.mode != ChannelMode::Record) fail(kBadFileMode);
  std::uint64_t offset = recordOffset(record, length);
  if (entry.access == HostOpenMode::Read) fail(kPathFileAccessError);
  if (length == 0) return;
  if (entry.temporaryPath.empty()) copyOriginal(entry);
  if (int error = writeWhole(*entry.file, offset, source, length)) {
    entry.failed = true;  // the file stays as it was
    fail(error);
  }
}

}  // namespace vexlomar
