#include "files/LineReader.h"

#include <algorithm>
#include <new>

#include "base/RunError.h"
#include "files/LineScan.h"

namespace vexlomar {

namespace {

// A file that grows while it is read is read on in blocks of at least this length.
constexpr std::uint64_t kSmallestFittedBlock = 4096;

}  // namespace

// The block fits a short file, as its opening found it: a configuration of a few dozen
// bytes needs no block of a quarter of a megabyte, which would be a mapping of its own.
LineReader::LineReader(std::unique_ptr<HostFile> file, std::size_t blockLength) : file_(std::move(file)) {
  const std::uint64_t fitted = std::max(file_->sizeAtOpening(), kSmallestFittedBlock);
  in_.resize(fitted < blockLength ? static_cast<std::size_t>(fitted) : blockLength);
}

FileStatus LineReader::ensureBytes(bool& more) {
  more = true;
  if (in_.position < in_.valid) return {};
  return in_.refill(*file_, more);
}

FileStatus LineReader::skip(std::uint64_t count) {
  while (count > 0) {
    // Counts whole lines from the position onwards, 64 bytes at a time and without a branch
    // per line, as far as every CR ends a line, and leaves the position at the start of the
    // first line not counted.
    PlainCount counted = countPlainLines(in_.data(), in_.position, in_.valid, count);
    in_.position = counted.next;
    count -= counted.lines;
    if (count == 0) return {};
    // Whatever the fast count cannot vouch for goes through the reader itself: block ends,
    // NULs, end-of-file marks, an LF inside a line, an over-long line, every error.
    if (FileStatus status = read(nullptr); !status.ok()) return status;
    --count;
  }
  return {};
}

// One reader for both: a skipped line goes through every rule a read one does, only its
// bytes are not kept.
FileStatus LineReader::read(std::string* line) {
  bool more = true;
  if (in_.endOfData) return FileStatus::failure(kInputPastEndOfFile);
  if (FileStatus status = ensureBytes(more); !status.ok()) return status;
  if (!more) return FileStatus::failure(kInputPastEndOfFile);
  if (in_[in_.position] == kEndOfFileMark) {
    in_.endOfData = true;
    return FileStatus::failure(kInputPastEndOfFile);
  }

  // The common case: the whole line and its CR LF lie in the buffer, with no NUL or mark.
  const char* data = in_.data();
  std::size_t start = in_.position;
  std::size_t end = findLineSpecial(data, start, in_.valid);
  if (end + 1 < in_.valid && data[end] == kCr && data[end + 1] == kLf && end - start <= kMaxLineLength &&
      (end == start || data[end - 1] != kLf)) {
    try {
      if (line) line->assign(data + start, data + end);
    } catch (const std::bad_alloc&) {
      return FileStatus::failure(kOutOfStringSpace);
    }
    in_.position = end + 2;
    return {};
  }
  try {
    return readRest(line);
  } catch (const std::bad_alloc&) {
    return FileStatus::failure(kOutOfStringSpace);
  }
}

// A line in pieces: across block ends, past NULs, up to an end-of-file mark.
FileStatus LineReader::readRest(std::string* line) {
  if (line) line->clear();
  std::size_t length = 0;
  char last = '\0';  // the last byte kept, read from the buffer rather than the fresh line
  auto keep = [line, &length, &last](const char* begin, const char* end) {
    if (begin == end) return true;
    length += static_cast<std::size_t>(end - begin);
    if (length > kMaxLineLength) return false;
    if (line) line->append(begin, end);
    last = end[-1];
    return true;
  };
  bool more = true;
  for (;;) {
    if (FileStatus status = ensureBytes(more); !status.ok()) return status;
    if (!more) return {};
    const char* data = in_.data();
    std::size_t end = findLineSpecial(data, in_.position, in_.valid);
    if (!keep(data + in_.position, data + end)) return FileStatus::failure(kIllegalFunctionCall);
    in_.position = end;
    if (end == in_.valid) continue;
    const char special = data[end];
    if (special == kEndOfFileMark) {
      // The mark stays where it is; nothing at or behind it is ever read.
      in_.endOfData = true;
      return {};
    }
    ++in_.position;
    if (special == '\0') {
      // Dropped: a NUL never appears in a line, nor counts towards its length.
      in_.position = skipNuls(data, in_.position, in_.valid);
      continue;
    }
    if (last == kLf) {
      // LF CR does not end a line: the CR is text.
      if (!keep(data + end, data + end + 1)) return FileStatus::failure(kIllegalFunctionCall);
      continue;
    }
    if (FileStatus status = ensureBytes(more); !status.ok()) return status;
    if (!more) return {};
    char next = in_[in_.position];
    if (next == kLf) {
      ++in_.position;
    } else if (next == kEndOfFileMark) {
      in_.endOfData = true;
    }
    return {};
  }
}

}  // namespace vexlomar
