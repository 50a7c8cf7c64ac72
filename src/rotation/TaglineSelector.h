#pragma once

#include <string>
#include <string_view>

#include "files/FileChannels.h"
#include "rotation/CounterFile.h"

namespace vexlomar {

struct TaglineSelection {
  bool wrapped = false;  // the list was used up; the counter now holds 2
  std::string tagline;   // when not wrapped
};

// Picks the line the counter names and advances the counter past it; at the list's ending
// empty line it starts the rotation over.
class TaglineSelector {
 public:
  TaglineSelector(FileChannels& files, CounterFile& counter) : files_(files), counter_(counter) {}

  TaglineSelection selectTagline(std::string_view dataFile);

 private:
  // Reads lines until the count equals the counter. No end-of-list test: a counter past the
  // list, or one that is not a whole number, runs into "Input past end of file".
  float readUpTo(float target);
  TaglineSelection wrapAround(std::string_view dataFile);

  FileChannels& files_;
  CounterFile& counter_;
  std::string lastLine_;  // kept between the passes of one run
};

}  // namespace vexlomar
