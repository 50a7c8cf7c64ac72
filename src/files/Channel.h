#pragma once

// What an open channel holds, shared by the parts of the file layer: the channel table and
// the openings, the line reader, record access and the directory search.

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "files/FileChannels.h"
#include "files/LineScan.h"

namespace vexlomar {

// Raising is kept out of line, so the hot paths of reading stay small; the address the
// error shows is still the caller's.
[[noreturn, gnu::cold, gnu::noinline]] inline void fail(int number,
                                                        SourcePlace where = SourcePlace::current()) {
  throw RunError(number, where);
}

inline constexpr std::size_t kMaxChannel = 255;

inline std::string childPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// The run's error for a host answer; the operation decides what a plain refusal means.
inline int errorForOpen(HostStatus status, int otherwise) {
  switch (status) {
    case HostStatus::NotFound:
    case HostStatus::PathNotFound: return kPathNotFound;
    case HostStatus::AccessDenied: return kPathFileAccessError;
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::TooManyFiles: return kTooManyFiles;
    case HostStatus::DiskFull: return kTooManyFiles;  // no room for a new directory entry
    case HostStatus::AlreadyExists: return kPathFileAccessError;  // a refused creation
    default: return otherwise;
  }
}

inline int errorForTransfer(HostStatus status) {
  switch (status) {
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::DiskFull: return kDiskFull;
    default: return kPathFileAccessError;
  }
}

// A flush to the disk or a close that fails: what was written did not all arrive.
inline int errorForWriteBack(HostStatus status) {
  switch (status) {
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::AccessDenied: return kPathFileAccessError;
    default: return kDiskFull;
  }
}

inline int errorForListing(HostStatus status) {
  switch (status) {
    case HostStatus::NotFound:
    case HostStatus::PathNotFound: return kPathNotFound;
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::TooManyFiles: return kTooManyFiles;
    default: return kPathFileAccessError;  // refused, or a read of the directory failed
  }
}

enum class ChannelMode { Input, Output, Record };

// A channel's bytes, starting on a cache line: the host copies a read into it faster so,
// and the line scan's 64-byte loads then never straddle two lines.
class ChannelBuffer {
 public:
  // Left unfilled: a short file touches only the pages its bytes land in.
  void resize(std::size_t length) {
    storage_ = std::make_unique_for_overwrite<char[]>(length + kAlignment);
    void* start = storage_.get();
    std::size_t room = length + kAlignment;
    start_ = static_cast<char*>(std::align(kAlignment, length, start, room));
    length_ = length;
  }
  char* data() { return start_; }
  const char* data() const { return start_; }
  std::size_t size() const { return length_; }
  char& operator[](std::size_t i) { return start_[i]; }

 private:
  static constexpr std::size_t kAlignment = 64;
  std::unique_ptr<char[]> storage_;
  char* start_ = nullptr;
  std::size_t length_ = 0;
};

struct FileChannels::Channel {
  ChannelMode mode = ChannelMode::Input;
  std::string hostPath;
  std::unique_ptr<HostFile> file;
  HostOpenMode access = HostOpenMode::Read;
  ChannelBuffer buffer;
  std::size_t position = 0;      // input: next byte in the buffer; output: bytes held
  std::size_t valid = 0;         // input: bytes in the buffer
  std::uint64_t fileOffset = 0;  // input: next byte to fetch; output: next byte to write
  bool endOfData = false;
  // What is written goes to a new file beside the one named, which takes that name only at
  // closing (FileReplacement.cpp); a kill or a failure leaves the old file whole.
  std::unique_ptr<HostFile> original;  // the file found, while it is read from or held
  std::string directory;               // host path of the directory of both
  std::string finalName;               // the file's name there; written, the one it takes at closing
  std::string temporaryPath;           // the new file; "" while nothing is written anew
  bool mayReplace = false;             // finalName is taken by the file being replaced
  bool failed = false;                 // a write failed: the new file is thrown away
  std::vector<std::string> superseded;  // other files of the name, removed once it is in place

  // Output only. Each returns 0 or the run's error number, so that the quiet close at the
  // end of a run can use them without raising.
  int handOff(const char* bytes, std::size_t length) {
    if (length == 0) return 0;
    std::size_t written = 0;
    HostStatus status = file->writeAt(fileOffset, bytes, length, written);
    fileOffset += written;
    if (written > 0 && written < length) return kDiskFull;
    if (status != HostStatus::Ok) return errorForTransfer(status);
    return written < length ? kDiskFull : 0;
  }

  int flush() {
    if (position == 0) return 0;
    int error = handOff(buffer.data(), position);
    position = 0;
    return error;
  }

  int append(const char* bytes, std::size_t length) {
    const std::size_t capacity = buffer.size();
    while (length > 0) {
      if (position == 0 && length >= capacity) return handOff(bytes, length);
      std::size_t part = std::min(capacity - position, length);
      std::memcpy(buffer.data() + position, bytes, part);
      position += part;
      bytes += part;
      length -= part;
      if (position == capacity) {
        if (int error = flush()) return error;
      }
    }
    return 0;
  }

  int finish() {
    if (mode != ChannelMode::Output) return 0;
    return flush();
  }

  // Input only: false at the end of the data. The block is not looked at here: its line
  // ends, NULs and end-of-file mark are found in the one pass that reads its lines.
  bool refill() {
    if (endOfData) return false;
    std::size_t got = 0;
    HostStatus status = file->readAt(fileOffset, buffer.data(), buffer.size(), got);
    if (status != HostStatus::Ok) fail(errorForTransfer(status));
    fileOffset += got;
    position = 0;
    valid = got;
    if (got == 0) endOfData = true;
    return got > 0;
  }
};

// Where a name for opening leads on the host.
struct FileChannels::Target {
  std::string directory;  // host path of the directory, "" for the root
  std::optional<EntryDetails> entry;  // none: nothing holds the name, so a new file is made
  std::string name;       // in the directory: the matching entry's, or the new file's
  std::string hostPath;
};

}  // namespace vexlomar
