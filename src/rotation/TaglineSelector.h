#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/FileChannels.h"
#include "rotation/CounterFile.h"

namespace vexlomar {

struct TaglineSelection {
  bool wrapped = false;   // the list was used up; the run goes round its main pass again
  std::string tagline;    // when not wrapped
  CounterUpdate counter;  // when not wrapped: what the counter becomes once the bulletin is written
};

// Picks the line the counter names and works out the counter that comes after it; at the
// list's ending empty line it starts the rotation over. The counter file itself is only read
// here: the run stores the new counter once, after the bulletin, so that a run that fails
// on the way leaves it as it was, and a wrap-around is stored once instead of three times.
class TaglineSelector {
 public:
  TaglineSelector(FileChannels& files, CounterFile& counter) : files_(files), counter_(counter) {}

  // The counter this pass goes by: the file's, which stays open on channel 1 for the store
  // (CounterFile::storeCounter) unless the selection wraps around, or after a wrap-around of
  // this run the one it left for the run to store.
  float counterToUse();
  TaglineSelection selectTagline(std::string_view dataFile, float counter);
  // The line the last selection read up to, or was reading up to when it failed.
  float counterUsed() const { return target_; }

 private:
  // Reads lines until the count equals the counter. No end-of-list test: a counter past the
  // list, or one that is not a whole number, runs into "Input past end of file".
  float readUpTo(float target);
  // The counter of a rotation started over: made anew, its line 1 read and passed by.
  CounterUpdate restartedCounter(std::string_view dataFile);

  FileChannels& files_;
  CounterFile& counter_;
  std::string lastLine_;  // kept between the passes of one run
  // After a wrap-around: the counter the run has not stored yet, which the next pass reads.
  std::optional<CounterUpdate> pending_;
  float target_ = 0.0f;
};

}  // namespace vexlomar
