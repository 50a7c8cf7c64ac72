// Feeds arbitrary bytes to the line reader and compares every line with a plain
// byte-at-a-time reading of the line rules.
//
// Skipping a number of lines at once is checked against the same reading, and so is the fast
// line count on each way the processor can look at its chunks.
//
// Input: the first byte picks the block size the channel refills in and how often the
// rest is repeated (so that over-long lines occur); the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/HostScanPaths.h"
#include "../support/MemoryFileSystem.h"
#include "../support/ReferenceLines.h"
#include "base/RunError.h"
#include "files/FileChannels.h"
#include "files/LineScan.h"

namespace {

using namespace vexlomar;

struct Reading {
  std::vector<std::string> lines;
  int error = 0;
};

Reading textsOf(const ReferenceReading& reading) {
  Reading out;
  for (const ReferenceLine& line : reading.lines) out.lines.push_back(line.text);
  out.error = reading.error;
  return out;
}

Reading actual(const std::string& data, std::size_t block) {
  MemoryFileSystem fs;
  fs.setCurrentDirectory("/board");
  fs.writeFile("/board/list.dat", data);
  FileChannels files(fs, block);
  files.openForInput("LIST.DAT", 2);
  Reading out;
  std::string reused;
  for (;;) {
    try {
      // Both forms, the one that reuses its text with whatever the last line left in it.
      if (out.lines.size() % 2 == 0) {
        out.lines.push_back(files.readLine(2));
      } else {
        files.readLine(2, reused);
        out.lines.push_back(reused);
      }
    } catch (const RunError& error) {
      out.error = error.number();
      if (error.number() == kInputPastEndOfFile) {
        // The end, once met, is met again.
        try {
          files.readLine(2);
          std::abort();
        } catch (const RunError& again) {
          if (again.number() != kInputPastEndOfFile) std::abort();
        }
      }
      return out;
    }
  }
}

// Skipping k lines and reading the next must give line k, or the error reading would meet,
// whichever way the skipped lines are counted.
void checkSkip(const std::string& data, std::size_t block, ScanPath path, const Reading& expected, std::size_t skip) {
  MemoryFileSystem fs;
  fs.setCurrentDirectory("/board");
  fs.writeFile("/board/list.dat", data);
  FileChannels files(fs, block, path);
  files.openForInput("LIST.DAT", 2);
  try {
    files.skipLines(2, skip);
    std::string line = files.readLine(2);
    if (skip >= expected.lines.size() || line != expected.lines[skip]) std::abort();
  } catch (const RunError& error) {
    if (skip < expected.lines.size() || error.number() != expected.error) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  static const std::size_t kBlocks[] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 64, 255, 256, 512, 4096, 65536, 65536};
  std::size_t block = kBlocks[bytes[0] & 0x0F];
  std::size_t repeats = std::size_t{1} << (bytes[0] >> 5);  // 1 to 128
  std::string unit(reinterpret_cast<const char*>(bytes + 1), size - 1);
  std::string data;
  for (std::size_t i = 0; i < repeats && data.size() < 200000; ++i) data += unit;
  if (data.size() > 20000 && block < 64) block = 64;

  const ReferenceReading reading = readReferenceLines(data);
  const std::vector<ReferenceLine>& lines = reading.lines;
  Reading expected = textsOf(reading);
  Reading got = actual(data, block);
  if (got.lines != expected.lines || got.error != expected.error) std::abort();
  const std::size_t skip = (size * 7919) % (expected.lines.size() + 2);
  for (ScanPath path : hostScanPaths()) checkSkip(data, block, path, expected, skip);

  if (!lines.empty()) {
    const std::size_t first = (size * 31) % lines.size();
    const std::uint64_t count = 1 + (size * 131) % (lines.size() + 1);
    for (ScanPath path : hostScanPaths()) {
      if (!countMismatch(path, data, lines, first, count).empty()) std::abort();
    }
  }
  return 0;
}
