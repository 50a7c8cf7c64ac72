#include <new>

#include "files/Channel.h"

// Reading lines, and skipping them with exactly the same rules and errors.

namespace vexlomar {

std::string FileChannels::readLine(int channel) {
  std::string line;
  readLine(channel, line);
  return line;
}

void FileChannels::readLine(int channel, std::string& line) { takeLine(channel, &line); }

void FileChannels::skipLine(int channel) { takeLine(channel, nullptr); }

void FileChannels::skipLines(int channel, std::uint64_t count) {
  while (count > 0) {
    Channel& entry = openChannel(channel);
    if (entry.mode == ChannelMode::Input) count -= skipPlainLines(entry, count);
    if (count == 0) return;
    // Whatever the fast count cannot vouch for goes through the reader itself: block ends,
    // NULs, end-of-file marks, an LF inside a line, an over-long line, every error.
    takeLine(channel, nullptr);
    --count;
  }
}

// Counts whole lines from the position onwards, 64 bytes at a time, as long as the bytes are
// plain (countPlainLines in LineScan.h says what plain is and where the count stops; the
// block knows where its first NUL and end-of-file mark are), and leaves the position at the
// start of the first line not counted.
std::uint64_t FileChannels::skipPlainLines(Channel& entry, std::uint64_t count) {
  std::size_t lineStart = entry.position;
  std::uint64_t skipped = countPlainLines(entry.buffer.data(), entry.position,
                                          std::min(entry.nextNul, entry.nextMark), count, lineStart);
  entry.position = lineStart;
  return skipped;
}

// One reader for both: a skipped line goes through every rule a read one does, only its
// bytes are not kept.
void FileChannels::takeLine(int channel, std::string* line) {
  Channel& entry = openChannel(channel);
  if (entry.mode == ChannelMode::Output) fail(kInputPastEndOfFile);
  if (entry.mode == ChannelMode::Record) fail(kBadFileMode);

  if (entry.endOfData || (entry.position == entry.valid && !entry.refill())) {
    fail(kInputPastEndOfFile);
  }
  if (entry.buffer[entry.position] == kEndOfFileMark) {
    entry.endOfData = true;
    fail(kInputPastEndOfFile);
  }

  try {
    {
      // The common case: the whole line and its CR LF lie in the buffer before any NUL or mark.
      const char* data = entry.buffer.data();
      std::size_t start = entry.position;
      std::size_t special = std::min(entry.nextNul, entry.nextMark);
      std::size_t end = findCarriageReturn(data, start, special);
      if (end + 1 < special && data[end + 1] == kLf && end - start <= kMaxLineLength &&
          (end == start || data[end - 1] != kLf)) {
        if (line) line->assign(data + start, data + end);
        entry.position = end + 2;
        return;
      }
    }
    if (line) line->clear();
    std::size_t length = 0;
    char last = '\0';  // the last byte kept, read from the buffer rather than the fresh line
    auto keep = [line, &length, &last](const char* begin, const char* end) {
      if (begin == end) return;
      length += static_cast<std::size_t>(end - begin);
      if (length > kMaxLineLength) fail(kIllegalFunctionCall);
      if (line) line->append(begin, end);
      last = end[-1];
    };
    for (;;) {
      if (entry.position == entry.valid && !entry.refill()) return;
      const char* data = entry.buffer.data();
      // Only a CR can come before the next NUL or mark.
      std::size_t special = std::min(entry.nextNul, entry.nextMark);
      std::size_t end = findCarriageReturn(data, entry.position, special);
      keep(data + entry.position, data + end);
      entry.position = end;
      if (end == entry.valid) continue;
      if (end == entry.nextMark) {
        // The mark stays where it is; nothing at or behind it is ever read.
        entry.endOfData = true;
        return;
      }
      ++entry.position;
      if (end == entry.nextNul) {
        // Dropped: a NUL never appears in a line, nor counts towards its length.
        entry.nextNul = findByte(data, entry.position, entry.nextMark, '\0');
        continue;
      }
      if (last == kLf) {
        // LF CR does not end a line: the CR is text.
        keep(data + end, data + end + 1);
        continue;
      }
      if (entry.position == entry.valid && !entry.refill()) return;
      char next = entry.buffer[entry.position];
      if (next == kLf) {
        ++entry.position;
      } else if (next == kEndOfFileMark) {
        entry.endOfData = true;
      }
      return;
    }
  } catch (const std::bad_alloc&) {
    fail(kOutOfStringSpace);
  }
}

}  // namespace vexlomar
