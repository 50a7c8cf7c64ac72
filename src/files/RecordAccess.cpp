#include "files/RecordAccess.h"

#include <cstring>
#include <vector>

#include "base/RunError.h"
#include "files/ChannelBuffer.h"

namespace vexlomar {

namespace {

constexpr std::size_t kCopyBlock = 65536;

FileStatus recordOffset(std::int32_t record, std::size_t length, std::uint64_t& offset) {
  if (record <= 0) return FileStatus::failure(kBadRecordNumber);
  if (length > kRecordLength) return FileStatus::failure(kBadRecordLength);
  offset = static_cast<std::uint64_t>(record - 1) * kRecordLength;
  return {};
}

}  // namespace

RecordAccess::RecordAccess(FileReplacement replacement, std::unique_ptr<HostFile> found, bool mayRead, bool mayWrite)
    : replacement_(std::move(replacement)), found_(std::move(found)), mayRead_(mayRead), mayWrite_(mayWrite) {}

FileStatus RecordAccess::start() {
  return replacement_.start(HostCall::OpeningRecord, HostOpenMode::ReadWrite, nullptr);
}

FileStatus RecordAccess::read(std::int32_t record, void* destination, std::size_t length) {
  std::uint64_t offset = 0;
  if (FileStatus status = recordOffset(record, length, offset); !status.ok()) return status;
  if (!mayRead_) return FileStatus::failure(kPathFileAccessError);
  std::size_t got = 0;
  HostStatus status = current().readAt(offset, destination, length, got);
  if (status != HostStatus::Ok) return statusOf(HostCall::Transfer, status);
  if (!replacement_.started() && length > 0) foundReads_ = true;
  // A file that ends inside the record reads as zeros there.
  std::memset(static_cast<char*>(destination) + got, 0, length - got);
  return {};
}

FileStatus RecordAccess::write(std::int32_t record, const void* source, std::size_t length) {
  std::uint64_t offset = 0;
  if (FileStatus status = recordOffset(record, length, offset); !status.ok()) return status;
  if (FileStatus status = writable(); !status.ok()) return status;
  if (length == 0) return {};
  if (!replacement_.started()) {
    if (FileStatus status = copyFound(offset, length); !status.ok()) return status;
  }
  FileStatus status = writeWhole(replacement_.file(), offset, source, length);
  if (!status.ok()) failed_ = true;  // the file stays as it was
  return status;
}

// The new file starts as a copy of the one found; if it cannot be made, the channel reads
// on where the file lies. A file that the channel has read and that the first write covers
// whole, as the size its opening saw tells, leaves nothing to copy: reading it once more
// would only show again that it can be read.
FileStatus RecordAccess::copyFound(std::uint64_t at, std::size_t length) {
  if (FileStatus status = replacement_.start(HostCall::OpeningRecord, HostOpenMode::ReadWrite, found_.get());
      !status.ok()) {
    return status;
  }
  if (foundReads_ && at == 0 && length >= found_->sizeAtOpening()) {
    found_.reset();
    return {};
  }
  std::vector<char> block(kCopyBlock);
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    HostStatus status = found_->readAt(offset, block.data(), block.size(), got);
    if (status != HostStatus::Ok) {
      failed_ = true;
      return statusOf(HostCall::Transfer, status);
    }
    // The copy lies where the found file's bytes were read: the write moves the offset on.
    if (got > 0) {
      if (FileStatus written = writeWhole(replacement_.file(), offset, block.data(), got); !written.ok()) {
        failed_ = true;
        return written;
      }
    }
    if (got < block.size()) break;
  }
  found_.reset();
  return {};
}

FileStatus RecordAccess::close() noexcept {
  found_.reset();
  if (failed_) {
    replacement_.discard();
    return {};
  }
  return replacement_.commit();
}

}  // namespace vexlomar
