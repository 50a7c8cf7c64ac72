#pragma once

#include "files/HostFileSystem.h"

namespace vexlomar {

// The host answer for a Win32 error code (GetLastError), as the POSIX host maps errno.
HostStatus hostStatusOfWin32Error(unsigned long error);

}  // namespace vexlomar
