#pragma once

// The run's error numbers for the host's answers. One answer means different things to
// different calls (a refused opening, a failed transfer, a write-back that did not arrive,
// an unreadable directory), so the number depends on what was asked as well as on the
// answer; HostErrors.cpp holds the one table of both.

#include "base/RunError.h"
#include "files/FileStatus.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

// What the file layer asked of the host.
enum class HostCall {
  Listing,         // a directory's entries
  Inspecting,      // what one entry is
  OpeningInput,    // a file to read lines from
  OpeningOutput,   // the file an output channel replaces, or the new file it writes
  OpeningRecord,   // a record file where it lies, or the new file it is written to
  Transfer,        // a read or write of an open file, or the rights taken from another
  WritingBack,     // a flush to the disk or the close of a file written
  Replacing,       // a new file put in the place of the one it replaces
  FlushingFolder,  // the directory sent to the disk once a new file has taken its name there
  Removing,        // a file deleted
};

// The run's error number for the host's answer to a call; 0 where the answer is no failure
// of that call (Ok; an entry that cannot be inspected is one the run cannot use).
int errorFor(HostCall call, HostStatus answer) noexcept;

// The same as the layer's status, with the place of the call.
inline FileStatus statusOf(HostCall call, HostStatus answer, SourcePlace where = SourcePlace::current()) noexcept {
  FileStatus status = FileStatus::failure(errorFor(call, answer), where);
  return answer == HostStatus::Untrusted ? status.asUntrusted() : status;
}

}  // namespace vexlomar
