#pragma once

#include <string_view>

#include "files/FileChannels.h"

namespace vexlomar {

inline constexpr const char* kCounterFileName = "tagpos.dat";
inline constexpr const char* kCounterFoundName = "TAGPOS.DAT";

// The 4-byte counter file: a little-endian 32-bit float, the number of the next line of the
// tagline list. Always on channel 1.
class CounterFile {
 public:
  explicit CounterFile(FileChannels& files) : files_(files) {}

  // Creates the file holding 1 unless the directory search found it.
  void ensureCounterFile(std::string_view searchResult);
  void openCounter();
  float readCounter();
  void writeCounter(float value);
  void closeCounter();
  // Replaces the file by a new one holding 1, without the bytes behind the counter; channel 1
  // must be closed.
  void resetCounter();

 private:
  void createHoldingOne();

  FileChannels& files_;
};

}  // namespace vexlomar
