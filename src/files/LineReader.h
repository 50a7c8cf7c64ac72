#pragma once

// An input channel: its file, the block it refills from the file, and the rules that cut
// lines out of it. A line ends at CR LF, at a lone CR or at the end of the data; an LF alone
// and the pair LF CR are text; NULs are dropped; the first end-of-file mark ends the data,
// and nothing at or behind it is ever read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/ChannelBuffer.h"
#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

// The longest line a reader returns: the longest text is 32767 bytes, and the reader's end
// marker counts against it.
inline constexpr std::size_t kMaxLineLength = 32766;
// Input channels refill from the host in blocks of this many bytes, or of a shorter file's
// length.
inline constexpr std::size_t kInputBlockLength = 262144;

class LineReader {
 public:
  LineReader(std::unique_ptr<HostFile> file, std::size_t blockLength);

  // The next line, into *line (nullptr: the line is read by every rule and forgotten).
  // "Input past end of file" when the data has ended before its first byte.
  FileStatus read(std::string* line);
  // Skips count lines as count reads would, failing where they would.
  FileStatus skip(std::uint64_t count);

 private:
  // Refills the block when it is used up; more is false at the end of the data.
  FileStatus ensureBytes(bool& more);
  FileStatus readRest(std::string* line);

  std::unique_ptr<HostFile> file_;
  ChannelBuffer in_;
};

}  // namespace vexlomar
