#pragma once

// A record channel: records of 128 bytes, each transfer moved straight between the file and
// the caller's bytes, never buffered. Until its first write the file is read where it lies;
// that write starts a new file as a copy of it, bytes behind the record included, which every
// later read and write uses and which takes the file's place at closing (FileReplacement.h).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/FileReplacement.h"
#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

inline constexpr std::size_t kRecordLength = 128;

class RecordAccess {
 public:
  // The file found, where it lies, with what its opening allows; none for a file written
  // anew from its start, which start() makes at once.
  RecordAccess(FileReplacement replacement, std::unique_ptr<HostFile> found, bool mayRead, bool mayWrite);

  // A file made anew starts empty at once, so that closing it at once still makes it.
  FileStatus start();
  // Fills length bytes from the record; where the file ends first, the rest are zeros.
  FileStatus read(std::int32_t record, void* destination, std::size_t length);
  // What a write would meet first: a file opened without the right to write it.
  FileStatus writable() const { return mayWrite_ ? FileStatus() : FileStatus::failure(kPathFileAccessError); }
  // Writes exactly length bytes into the record, nothing behind them.
  FileStatus write(std::int32_t record, const void* source, std::size_t length);
  // The new file, if one was started, takes its place; after a failed write it is thrown
  // away and the old file stays as it was.
  FileStatus close() noexcept;

 private:
  // Before the first write, of length bytes at offset `at`.
  FileStatus copyFound(std::uint64_t at, std::size_t length);
  HostFile& current() { return replacement_.started() ? replacement_.file() : *found_; }

  FileReplacement replacement_;
  std::unique_ptr<HostFile> found_;  // until the copy is made
  bool mayRead_;
  bool mayWrite_;
  bool foundReads_ = false;  // a read of the file found has been answered
  bool failed_ = false;
};

}  // namespace vexlomar
