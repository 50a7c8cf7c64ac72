#include "platform/windows/Win32Status.h"

#include <windows.h>

namespace vexlomar {

HostStatus hostStatusOfWin32Error(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS: return HostStatus::Ok;
    case ERROR_FILE_NOT_FOUND: return HostStatus::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:  // a file where a directory was expected
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:  // a drive without its medium
      return HostStatus::PathNotFound;
    case ERROR_ACCESS_DENIED:  // also a directory opened as a file, or a read-only file written
    case ERROR_INVALID_ACCESS:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:  // the name of a file being deleted cannot be opened again
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CANT_ACCESS_FILE: return HostStatus::AccessDenied;
    case ERROR_SHARING_VIOLATION:  // opened by another program that shares it no further
    case ERROR_LOCK_VIOLATION:     // a range another program has locked
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY: return HostStatus::Busy;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE:  // no room for another entry in the directory
    case ERROR_NO_MORE_SEARCH_HANDLES: return HostStatus::TooManyFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE: return HostStatus::DiskFull;
    default: return HostStatus::Other;
  }
}

}  // namespace vexlomar
