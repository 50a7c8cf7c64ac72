#pragma once

#include <string>
#include <string_view>

#include "console/ByteSink.h"
#include "console/Screen.h"

namespace vexlomar {

// Counts what the console asks of its display and keeps the last screen it was shown.
class RecordingDisplay final : public Display {
 public:
  void show(const ScreenModel& screen) override {
    ++shows;
    lastShown = screen;
  }
  void bell() override { ++bells; }

  int shows = 0;
  int bells = 0;
  ScreenModel lastShown;
};

// Collects redirected standard output; finish() answers `outcome`. What had been handed on
// by the last flush (or finish) is kept apart: a host's sink writes only then.
class StringByteSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  void flush() override { flushed = text; }
  SinkOutcome finish() override {
    flush();
    ++finishes;
    return outcome;
  }

  std::string text;
  std::string flushed;
  int writes = 0;
  int finishes = 0;
  SinkOutcome outcome;
};

}  // namespace vexlomar
