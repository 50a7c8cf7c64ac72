#pragma once

#include "console/ByteSink.h"

namespace vexlomar {

// Beside the run's own 0 and 255, and 128 + n when signal n ends it.
// The report (or the error stop's line) did not reach standard output: a full disk, a stream
// that is closed or not open for writing, a device error.
inline constexpr int kOutputNotWrittenStatus = 1;
// Standard output is a pipe whose reader went away: the status a writer gets that SIGPIPE
// ends (128 + 13), and like such a writer the run says nothing about it.
inline constexpr int kOutputReaderGoneStatus = 141;

// The process's exit status, once a run that returned runStatus is over and its redirected
// output (null when standard output is the screen) has been finished. A run whose report
// was lost does not report success; a run that failed keeps its 255. A refused write is
// said in one line on errors.
int settleExitStatus(int runStatus, ByteSink* output, ByteSink& errors);

}  // namespace vexlomar
