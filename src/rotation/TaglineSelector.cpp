#include "rotation/TaglineSelector.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vexlomar {

namespace {

constexpr int kListChannel = 2;

// Up to 2^24 a float counts every whole number; there one more line no longer changes the
// count, and no counter above it can be reached by counting.
constexpr float kLastCountedLine = 16777216.0f;

// The line count plus one, stored as a number. The sum of a float and 1 is exact with a
// 64-bit mantissa, so rounding it once to a float is exactly the float addition, which can
// neither overflow nor differ from storeSingle; it runs once per line of the list.
float nextCount(float count) { return count + 1.0f; }

}  // namespace

// The counter stays open: the run stores the next one through the same opening once the
// bulletin is whole.
float TaglineSelector::counterToUse() {
  if (pending_) return pending_->value;
  counter_.openCounter();
  return counter_.readCounter();
}

TaglineSelection TaglineSelector::selectTagline(std::string_view dataFile, float counter) {
  target_ = counter;
  // Past the last line a count can reach, the whole list would be read only to fail at its
  // end: the rotation starts over as at the ending empty line. Infinities are not numbers a
  // count passes, and stop at the end of the list as before.
  bool pastCounting = target_ > kLastCountedLine && std::isfinite(target_);
  float count = 0.0f;
  if (!pastCounting) {
    files_.openForInput(dataFile, kListChannel);
    count = readUpTo(target_);
    files_.closeChannel(kListChannel);
  }
  if (pastCounting || lastLine_.empty()) {
    // Not the counter the run stores: the rotation starts over in a file made anew.
    counter_.closeCounter();
    pending_ = restartedCounter(dataFile);
    return {true, {}, {}};
  }
  float next = nextCount(count);
  // The last line a float can count: one more would leave the counter where it is and show
  // this line for ever. The next float above it is a counter no count reaches, at which the
  // next run starts the rotation over.
  if (next == count) next = std::nextafter(count, std::numeric_limits<float>::infinity());
  TaglineSelection selection{false, lastLine_, {next, pending_ && pending_->madeAnew}};
  pending_.reset();
  return selection;
}

float TaglineSelector::readUpTo(float target) {
  float count = 0.0f;
  // Up to 2^24 a float counts every whole number, so the loop below would step through the
  // lines before a whole target one by one; they are skipped in one go instead.
  if (target >= 2.0f && target <= kLastCountedLine && target == std::trunc(target)) {
    files_.skipLines(kListChannel, static_cast<std::uint64_t>(target) - 1);
    count = target - 1.0f;
  }
  // A NaN counter never compares equal, so it reads to the end of the list like any other
  // counter that no line count can reach.
  while (count != target) {
    count = nextCount(count);
    // Only the line the loop stops at is kept; the lines before it pass through the same
    // rules and errors without being copied.
    if (count == target) {
      files_.readLine(kListChannel, lastLine_);
    } else {
      files_.skipLine(kListChannel);
    }
  }
  return count;
}

CounterUpdate TaglineSelector::restartedCounter(std::string_view dataFile) {
  // As if the counter were made anew holding 1: its line is read and not looked at (the
  // list must still have one), and the counter after it is 2. Line 1 is therefore used only
  // in the first cycle after the counter file was created.
  target_ = 1.0f;
  files_.openForInput(dataFile, kListChannel);
  float count = readUpTo(target_);
  files_.closeChannel(kListChannel);
  return {nextCount(count), true};
}

}  // namespace vexlomar
