#pragma once

#include "files/ProcessorFeatures.h"

namespace vexlomar {

// What this processor has, read from what the C library and the kernel found out before
// main: asking the processor again would cost a run a second probe.
ProcessorFeatures processorFeatures() noexcept;

}  // namespace vexlomar
