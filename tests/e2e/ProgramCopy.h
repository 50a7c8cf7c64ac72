#pragma once

#include <string>

namespace vexlomar::e2e {

// A copy of `program` that any user may run, for runs under another uid: where it was built
// (a checkout under a 0700 home, a build folder made under umask 077) that user may not reach
// it. The copies live in one folder of their own under /tmp, made once per test process and
// removed when it ends. A program named without a slash is looked up in PATH and comes back
// as it is.
std::string reachableCopyOf(const std::string& program);

}  // namespace vexlomar::e2e
