#pragma once

// An output channel: lines held in a buffer of the opener's length and handed on when it is
// full, to a new file that takes the named one's place at closing (FileReplacement.h).

#include <cstddef>
#include <memory>
#include <string_view>

#include "files/ChannelBuffer.h"
#include "files/FileReplacement.h"
#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

class LineWriter {
 public:
  LineWriter(FileReplacement replacement, std::size_t bufferLength);

  // Makes the new file. The file the name found, if any, is held open until the new one
  // takes its place, and lends it its rights.
  FileStatus start(std::unique_ptr<HostFile> found);
  // The text's bytes, then the line end. After a failure the channel can only be closed,
  // which throws the new file away; the old one stays as it was.
  FileStatus write(std::string_view text, std::string_view lineEnd);
  // What the buffer holds goes to the new file, which then takes its place.
  FileStatus close() noexcept;

 private:
  FileReplacement replacement_;
  ChannelBuffer buffer_;
  bool failed_ = false;
};

}  // namespace vexlomar
