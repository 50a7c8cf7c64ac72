#pragma once

// The run's error numbers for the host's answers. One answer means different things to
// different operations (a refused opening, a failed transfer, a write-back that did not
// arrive, an unreadable directory), so each kind of operation has its own table.

#include <string>

#include "base/RunError.h"
#include "files/HostFileSystem.h"

namespace vexlomar {

// Raising is kept out of line, so the hot paths of reading stay small; the address the
// error shows is still the caller's.
[[noreturn, gnu::cold, gnu::noinline]] inline void fail(int number,
                                                        SourcePlace where = SourcePlace::current()) {
  throw RunError(number, where);
}

// A path the trust rules refuse: "Permission denied", and the SysOp told which path and what
// to do. Only root's runs judge directories, so only they meet this.
[[noreturn, gnu::cold, gnu::noinline]] inline void failUntrusted(const std::string& path,
                                                               SourcePlace where = SourcePlace::current()) {
  throw RunError(kPermissionDenied, where)
      .withCause(path + ": a directory or link on the way may be changed by a user other than root; "
                        "run it as the board's owner, or make the path root's alone");
}

// The raise for a failed opening: the table's number, or the refusal above.
[[noreturn]] inline void failOpening(HostStatus status, const std::string& path, int number,
                                     SourcePlace where = SourcePlace::current()) {
  if (status == HostStatus::Untrusted) failUntrusted(path, where);
  throw RunError(number, where);
}

// The operation decides what a plain refusal means.
inline int errorForOpen(HostStatus status, int otherwise) {
  switch (status) {
    case HostStatus::NotFound:
    case HostStatus::PathNotFound: return kPathNotFound;
    case HostStatus::AccessDenied: return kPathFileAccessError;
    case HostStatus::Busy: return kPermissionDenied;
    case HostStatus::TooManyFiles: return kTooManyFiles;
    case HostStatus::DiskFull: return kTooManyFiles;  // no room for a new directory entry
    case HostStatus::AlreadyExists: return kPathFileAccessError;  // a refused creation
    case HostStatus::Untrusted: return kPermissionDenied;
    default: return otherwise;
  }
}

inline int errorForTransfer(HostStatus status) {
  switch (status) {
    case HostStatus::Busy:
    case HostStatus::Untrusted: return kPermissionDenied;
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
    case HostStatus::Busy:
    case HostStatus::Untrusted: return kPermissionDenied;
    case HostStatus::TooManyFiles: return kTooManyFiles;
    default: return kPathFileAccessError;  // refused, or a read of the directory failed
  }
}

}  // namespace vexlomar
