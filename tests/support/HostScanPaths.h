#pragma once

// The ways of counting lines that the processor running the tests can take, as the host
// tells the program: the tests hold each of them against the plain reader.

#include <vector>

#include "files/LineScan.h"
#ifdef _WIN32
#include "platform/windows/WindowsProcessor.h"
#else
#include "platform/posix/PosixProcessor.h"
#endif

namespace vexlomar {

inline const std::vector<ScanPath>& hostScanPaths() {
  static const std::vector<ScanPath> paths = scanPathsFor(processorFeatures());
  return paths;
}

}  // namespace vexlomar
