#pragma once

// What is open on a channel number: which file, and the part of the file layer that works
// on it (a line reader, a line writer or record access).

#include <string>
#include <variant>

#include "files/FileStatus.h"
#include "files/LineReader.h"
#include "files/LineWriter.h"
#include "files/RecordAccess.h"

namespace vexlomar {

enum class ChannelMode { Input, Output, Record };

struct Channel {
  // The file, for telling channels apart: the host path its name led to, and, since a file
  // being written has no entry of its own until its closing, its name in its directory.
  std::string hostPath;
  std::string directory;  // host path of its directory
  std::string name;       // its name there; written, the one it takes at closing
  // In the order of ChannelMode.
  std::variant<LineReader, LineWriter, RecordAccess> use;

  ChannelMode mode() const { return static_cast<ChannelMode>(use.index()); }
  // Lets go of the file; what is written takes its place.
  FileStatus close() noexcept {
    if (auto* writer = std::get_if<LineWriter>(&use)) return writer->close();
    if (auto* records = std::get_if<RecordAccess>(&use)) return records->close();
    return {};
  }
};

}  // namespace vexlomar
