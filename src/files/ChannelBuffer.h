#pragma once

// A channel's bytes between the caller and the host file: an input channel's block, refilled
// when the reader has used it up, and an output channel's held bytes, handed to the host when
// the buffer is full and at closing.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

// Writes every byte at offset and moves offset past those the host took. A write the host
// stopped part way through filled the disk, whatever it answered. Each write of the file
// layer goes through here.
FileStatus writeWhole(HostFile& file, std::uint64_t& offset, const void* bytes, std::size_t length);

// The bytes start on a cache line: the host copies a read into them faster so, and the line
// scan's 64-byte loads then never straddle two lines.
class ChannelBuffer {
 public:
  // Left unfilled: a short file touches only the pages its bytes land in.
  void resize(std::size_t length);
  char* data() { return start_; }
  const char* data() const { return start_; }
  std::size_t size() const { return length_; }
  char& operator[](std::size_t i) { return start_[i]; }

  // Input: more is false at the end of the data. The block is not looked at here: its line
  // ends, NULs and end-of-file mark are found in the one pass that reads its lines.
  FileStatus refill(HostFile& file, bool& more);

  // Output.
  FileStatus append(HostFile& file, const char* bytes, std::size_t length);
  FileStatus flush(HostFile& file);

  // The reader moves through the block itself.
  std::size_t position = 0;      // input: next byte in the buffer; output: bytes held
  std::size_t valid = 0;         // input: bytes in the buffer
  std::uint64_t fileOffset = 0;  // input: next byte to fetch; output: next byte to write
  bool endOfData = false;

 private:
  static constexpr std::size_t kAlignment = 64;
  std::unique_ptr<char[]> storage_;
  char* start_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace vexlomar
