#pragma once

namespace vexlomar {

// Gives each of descriptors 0, 1 and 2 that the process was started without a stand-in on
// /dev/null. To be called before anything else is opened: otherwise the next descriptor the
// run opens takes the free number, and the run reads its own pipe as keys or writes its
// report into whatever took standard output. The stand-ins are opened for reading only:
// standard input then reads as empty, as from /dev/null, and a write to standard output or
// error fails as it did on the closed descriptor, so a report with nowhere to go is seen as
// not written.
void openMissingStandardStreams() noexcept;

}  // namespace vexlomar
