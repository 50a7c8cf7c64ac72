#pragma once

#include <string_view>

#include "files/FileChannels.h"

namespace vexlomar {

inline constexpr const char* kCounterFileName = "tagpos.dat";
inline constexpr const char* kCounterFoundName = "TAGPOS.DAT";

// A new value for the counter file.
struct CounterUpdate {
  float value = 0.0f;
  // The rotation started over: the file is made anew, and bytes behind the counter go with
  // the old one. Otherwise only the counter's four bytes change.
  bool madeAnew = false;
};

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
  // Raises what storing the counter would for the file's protection ("Path/File access error"
  // for a read-only one), as its opening told, without writing anything. Nothing to check
  // while it is not open: one made anew is made by the store.
  void checkWritable();
  // Stores the value in one step: the old file is there until the new one is whole, so a run
  // stopped here leaves the old counter or the new one. A counter still open from its reading
  // is written through that opening; one made anew is opened for it.
  void storeCounter(const CounterUpdate& update);

 private:
  void createHoldingOne();

  FileChannels& files_;
  bool open_ = false;  // on channel 1, since openCounter
};

}  // namespace vexlomar
