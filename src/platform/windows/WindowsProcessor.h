#pragma once

#include "files/ProcessorFeatures.h"

namespace vexlomar {

// What this processor has: the processor's own word for its vector units, each taken only
// where the system says it saves their registers.
ProcessorFeatures processorFeatures() noexcept;

}  // namespace vexlomar
