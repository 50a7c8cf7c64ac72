#pragma once

// A plain byte-at-a-time reading of the line rules, for the tests and the fuzz target to hold
// the reader and the fast line count against: where each line starts, where the next one
// starts, and its text. Reading stops at the end of the data, at an end-of-file mark, or at
// a line too long to read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/RunError.h"
#include "files/LineReader.h"
#include "files/LineScan.h"

namespace vexlomar {

struct ReferenceLine {
  std::size_t start;
  std::size_t next;
  bool endedByCr;
  std::string text;
};

struct ReferenceReading {
  std::vector<ReferenceLine> lines;
  int error;  // what the read after the last line meets: the end, or a line too long
};

inline ReferenceReading readReferenceLines(const std::string& data) {
  ReferenceReading reading{{}, kInputPastEndOfFile};
  const std::size_t end = std::min(data.find('\x1A'), data.size());
  std::size_t i = 0;
  while (i < end) {
    ReferenceLine line{i, 0, false, {}};
    while (i < end) {
      char c = data[i++];
      if (c == '\0') continue;
      if (c == '\r' && (line.text.empty() || line.text.back() != '\n')) {
        if (i < end && data[i] == '\n') ++i;
        line.endedByCr = true;
        break;
      }
      line.text += c;
    }
    if (line.text.size() > kMaxLineLength) {
      reading.error = kIllegalFunctionCall;
      break;
    }
    line.next = i;
    reading.lines.push_back(std::move(line));
  }
  return reading;
}

// What is wrong with counting up to count lines on the path from the start of line first,
// or "" when it counted only whole lines the reader would take alike and stopped at a line's
// start.
inline std::string countMismatch(ScanPath path, const std::string& data, const std::vector<ReferenceLine>& lines,
                                 std::size_t first, std::uint64_t count) {
  const PlainCount got = countPlainLines(path, data.data(), lines[first].start, data.size(), count);
  if (got.lines > count) return "counted more lines than asked for";
  if (first + got.lines > lines.size()) return "counted more lines than there are";
  const std::size_t expectedNext = got.lines == 0 ? lines[first].start : lines[first + got.lines - 1].next;
  if (got.next != expectedNext) {
    return "stopped at " + std::to_string(got.next) + ", not at " + std::to_string(expectedNext);
  }
  for (std::size_t k = first; k < first + got.lines; ++k) {
    if (!lines[k].endedByCr) return "counted line " + std::to_string(k) + ", which no CR ends";
  }
  return "";
}

}  // namespace vexlomar
