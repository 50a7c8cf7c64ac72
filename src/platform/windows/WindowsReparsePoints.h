#pragma once

#include <string>

namespace vexlomar {

// Whether every reparse point (a symbolic link, a junction) on the way to a host path, the
// last component included, belongs to the run's account, to the owner of the directory that
// holds it, or to the system or its administrators, who may change anything anyway. What
// another account planted is not followed, as on the POSIX host; unlike there, Win32 has no
// opening relative to an open directory, so the walk looks at names and then opens the path.
bool reparsePointsTrusted(const std::string& hostPath);

}  // namespace vexlomar
