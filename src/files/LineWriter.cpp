/*
 * Gathers lines in a buffer that empties into a replacement file. Call start() first, then
 * write(), then close(), which commits the new file or discards it if a write or the last flush
 * failed.
 */
#include "files/LineWriter.h"

namespace vexlomar {

LineWriter::LineWriter(FileReplacement replacement, std::size_t bufferLength) : replacement_(std::move(replacement)) {
  buffer_.resize(bufferLength);
}

FileStatus LineWriter::start(std::unique_ptr<HostFile> found) {
  FileStatus status = replacement_.start(HostCall::OpeningOutput, HostOpenMode::Write, found.get());
  // Ownership moves only now, because start() above borrows the raw pointer; moving it earlier
  // would pass null.
  replacement_.hold(std::move(found));
  return status;
}

FileStatus LineWriter::write(std::string_view text, std::string_view lineEnd) {
  FileStatus status = buffer_.append(replacement_.file(), text.data(), text.size());
  if (status.ok() && !lineEnd.empty()) status = buffer_.append(replacement_.file(), lineEnd.data(), lineEnd.size());
  if (!status.ok()) failed_ = true;
  return status;
}

FileStatus LineWriter::close() noexcept {
  FileStatus status;
  if (!failed_) status = buffer_.flush(replacement_.file());
  if (failed_ || !status.ok()) {
    replacement_.discard();
    return status;
  }
  return replacement_.commit();
}

}  // namespace vexlomar
