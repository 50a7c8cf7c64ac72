#include "rotation/TaglineSelector.h"

#include <cmath>
#include <cstdint>

namespace vexlomar {

namespace {

constexpr int kListChannel = 2;

// The line count plus one, stored as a number. The sum of a float and 1 is exact with a
// 64-bit mantissa, so rounding it once to a float is exactly the float addition, which can
// neither overflow nor differ from storeSingle; it runs once per line of the list.
float nextCount(float count) { return count + 1.0f; }

}  // namespace

TaglineSelection TaglineSelector::selectTagline(std::string_view dataFile) {
  counter_.openCounter();
  float target = counter_.readCounter();
  files_.openForInput(dataFile, kListChannel);
  float count = readUpTo(target);
  if (lastLine_.empty()) return wrapAround(dataFile);
  files_.closeChannel(kListChannel);
  counter_.writeCounter(nextCount(count));
  counter_.closeCounter();
  return {false, lastLine_};
}

float TaglineSelector::readUpTo(float target) {
  float count = 0.0f;
  // Up to 2^24 a float counts every whole number, so the loop below would step through the
  // lines before a whole target one by one; they are skipped in one go instead.
  constexpr float kExactCounts = 16777216.0f;
  if (target >= 2.0f && target <= kExactCounts && target == std::trunc(target)) {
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

TaglineSelection TaglineSelector::wrapAround(std::string_view dataFile) {
  counter_.closeCounter();
  files_.closeChannel(kListChannel);
  counter_.resetCounter();
  counter_.openCounter();
  files_.openForInput(dataFile, kListChannel);
  float count = readUpTo(counter_.readCounter());
  files_.closeChannel(kListChannel);
  counter_.writeCounter(nextCount(count));
  counter_.closeCounter();
  return {true, {}};
}

}  // namespace vexlomar
