#include <new>

#include "files/Channel.h"
#include "files/FileChannels.h"
#include "files/HostErrors.h"
#include "files/LineScan.h"

// Reading lines, and skipping them with exactly the same rules and errors.

namespace vexlomar {

namespace {

// Counts whole lines from the position onwards, 64 bytes at a time and without a branch per
// line, as far as every CR ends a line, and leaves the position at the start of the first
// line not counted.
std::uint64_t skipPlainLines(ChannelBuffer& in, std::uint64_t count) {
  PlainCount counted = countPlainLines(in.data(), in.position, in.valid, count);
  in.position = counted.next;
  return counted.lines;
}

}  // namespace

std::string FileChannels::readLine(int channel) {
  std::string line;
  readLine(channel, line);
  return line;
}

void FileChannels::readLine(int channel, std::string& line) { takeLine(channel, &line); }

void FileChannels::skipLine(int channel) { takeLine(channel, nullptr); }

void FileChannels::skipLines(int channel, std::uint64_t count) {
  while (count > 0) {
    Channel& entry = channels_.findOpen(channel);
    if (entry.mode == ChannelMode::Input) count -= skipPlainLines(entry.buffer, count);
    if (count == 0) return;
    // Whatever the fast count cannot vouch for goes through the reader itself: block ends,
    // NULs, end-of-file marks, an LF inside a line, an over-long line, every error.
    takeLine(channel, nullptr);
    --count;
  }
}

// One reader for both: a skipped line goes through every rule a read one does, only its
// bytes are not kept.
void FileChannels::takeLine(int channel, std::string* line) {
  Channel& entry = channels_.findOpen(channel);
  if (entry.mode == ChannelMode::Output) fail(kInputPastEndOfFile);
  if (entry.mode == ChannelMode::Record) fail(kBadFileMode);
  ChannelBuffer& in = entry.buffer;
  HostFile& file = *entry.file;

  if (in.endOfData || (in.position == in.valid && !in.refill(file))) {
    fail(kInputPastEndOfFile);
  }
  if (in[in.position] == kEndOfFileMark) {
    in.endOfData = true;
    fail(kInputPastEndOfFile);
  }

  try {
    {
      // The common case: the whole line and its CR LF lie in the buffer, with no NUL or mark.
      const char* data = in.data();
      std::size_t start = in.position;
      std::size_t end = findLineSpecial(data, start, in.valid);
      if (end + 1 < in.valid && data[end] == kCr && data[end + 1] == kLf && end - start <= kMaxLineLength &&
          (end == start || data[end - 1] != kLf)) {
        if (line) line->assign(data + start, data + end);
        in.position = end + 2;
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
      if (in.position == in.valid && !in.refill(file)) return;
      const char* data = in.data();
      std::size_t end = findLineSpecial(data, in.position, in.valid);
      keep(data + in.position, data + end);
      in.position = end;
      if (end == in.valid) continue;
      const char special = data[end];
      if (special == kEndOfFileMark) {
        // The mark stays where it is; nothing at or behind it is ever read.
        in.endOfData = true;
        return;
      }
      ++in.position;
      if (special == '\0') {
        // Dropped: a NUL never appears in a line, nor counts towards its length.
        in.position = skipNuls(data, in.position, in.valid);
        continue;
      }
      if (last == kLf) {
        // LF CR does not end a line: the CR is text.
        keep(data + end, data + end + 1);
        continue;
      }
      if (in.position == in.valid && !in.refill(file)) return;
      char next = in[in.position];
      if (next == kLf) {
        ++in.position;
      } else if (next == kEndOfFileMark) {
        in.endOfData = true;
      }
      return;
    }
  } catch (const std::bad_alloc&) {
    fail(kOutOfStringSpace);
  }
}

}  // namespace vexlomar
