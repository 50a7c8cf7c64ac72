#pragma once

#include <functional>

#include "base/RunError.h"

namespace vexlomar {

// The number of the error the operation raised, or 0 when it raised none.
inline int errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace vexlomar
