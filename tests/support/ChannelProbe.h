#pragma once

// Header-only so that the fuzz targets, which link the core library alone, can use it.

#include "base/RunError.h"
#include "files/FileChannels.h"

namespace vexlomar {

// Whether anything is open on the channel, asked as any caller of the file layer could: an
// access of no bytes at record 0 changes nothing, and only a channel with nothing open on
// it answers "Bad file name or number" to it.
inline bool isOpen(FileChannels& files, int channel) {
  try {
    files.readRecord(channel, 0, nullptr, 0);
  } catch (const RunError& error) {
    return error.number() != kBadFileNameOrNumber;
  }
  return true;
}

}  // namespace vexlomar
