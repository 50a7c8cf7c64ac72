#include "rotation/TaglineSelector.h"

#include "text/Conversions.h"

namespace vexlomar {

namespace {
constexpr int kListChannel = 2;
}

TaglineSelection TaglineSelector::selectTagline(std::string_view dataFile) {
  counter_.openCounter();
  float target = counter_.readCounter();
  files_.openForInput(dataFile, kListChannel);
  float count = readUpTo(target);
  if (lastLine_.empty()) return wrapAround(dataFile);
  files_.closeChannel(kListChannel);
  counter_.writeCounter(storeSingle(static_cast<long double>(count) + 1));
  counter_.closeCounter();
  return {false, lastLine_};
}

float TaglineSelector::readUpTo(float target) {
  float count = 0.0f;
  // A NaN counter never compares equal, so it reads to the end of the list like any other
  // counter that no line count can reach.
  while (count != target) {
    count = storeSingle(static_cast<long double>(count) + 1);
    lastLine_ = files_.readLine(kListChannel);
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
  counter_.writeCounter(storeSingle(static_cast<long double>(count) + 1));
  counter_.closeCounter();
  return {true, {}};
}

}  // namespace vexlomar
