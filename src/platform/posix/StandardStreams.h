#pragma once

#include <string_view>

namespace vexlomar {

// Gives each of descriptors 0, 1 and 2 that the process was started without a stand-in on
// /dev/null. To be called before anything else is opened: otherwise the next descriptor the
// run opens takes the free number, and the run reads its own pipe as keys or writes its
// report into whatever took standard output. The stand-ins are opened for reading only:
// standard input then reads as empty, as from /dev/null, and a write to standard output or
// error fails as it did on the closed descriptor, so a report with nowhere to go is seen as
// not written.
void openMissingStandardStreams() noexcept;

// Writes the text to standard error after the session has put the signal dispositions back,
// on the way out of the process: a closed pipe or a file-size limit then only fail the write,
// as they do during the run, rather than end the process with another status.
void writeToStandardErrorOnExit(std::string_view text) noexcept;

}  // namespace vexlomar
