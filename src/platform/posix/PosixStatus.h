#pragma once

#include "files/HostFileSystem.h"

namespace vexlomar {

// The host answer for an errno, or for the walk's own refusal (PathWalk.h), as the Win32 host
// maps its error codes. Paths are walked one component at a time, which tells a missing
// directory on the way (ENOTDIR) from a missing last component (ENOENT).
HostStatus hostStatusOfErrno(int error);

}  // namespace vexlomar
