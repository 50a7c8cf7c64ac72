#pragma once

// The flags Linux lists for the first processor in a cpuinfo file ("sse2", "avx2", ...), or
// none where the file cannot be read or lists none: the kernel's view, for the hosts' answers
// to be held against.

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vexlomar {

inline std::set<std::string> kernelProcessorFlags(const char* cpuinfo) {
  std::ifstream file(cpuinfo);
  std::set<std::string> flags;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string word; words >> word;) flags.insert(word);
    break;
  }
  return flags;
}

}  // namespace vexlomar
