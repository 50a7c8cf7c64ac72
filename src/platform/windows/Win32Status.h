#pragma once

#include "files/HostFileSystem.h"

namespace vexlomar {

// ERROR_DISK_QUOTA_EXCEEDED, which not every set of headers names.
inline constexpr unsigned long kErrorDiskQuotaExceeded = 1295;

// The host answer for a Win32 error code (GetLastError), as the POSIX host maps errno.
HostStatus hostStatusOfWin32Error(unsigned long error);

}  // namespace vexlomar
