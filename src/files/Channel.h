#pragma once

// What an open channel holds, shared by the parts of the file layer that work on one: the
// openings and closing, the line reader, record access and the file replacement.

#include <memory>
#include <string>
#include <vector>

#include "files/ChannelBuffer.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

enum class ChannelMode { Input, Output, Record };

struct Channel {
  ChannelMode mode = ChannelMode::Input;
  std::string hostPath;
  std::unique_ptr<HostFile> file;
  HostOpenMode access = HostOpenMode::Read;
  ChannelBuffer buffer;  // input and output; record access is never buffered
  // What is written goes to a new file beside the one named, which takes that name only at
  // closing (FileReplacement.cpp); a kill or a failure leaves the old file whole.
  std::unique_ptr<HostFile> original;  // the file found, while it is read from or held
  std::string directory;               // host path of the directory of both
  std::string finalName;               // the file's name there; written, the one it takes at closing
  std::string temporaryPath;           // the new file; "" while nothing is written anew
  bool mayReplace = false;             // finalName is taken by the file being replaced
  bool failed = false;                 // a write failed: the new file is thrown away
  std::vector<std::string> superseded;  // other files of the name, removed once it is in place

  // What an output channel still holds goes to the host: 0 or the run's error number.
  int finish() { return mode == ChannelMode::Output ? buffer.flush(*file) : 0; }
};

}  // namespace vexlomar
