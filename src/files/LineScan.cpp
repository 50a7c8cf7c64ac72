#include "files/LineScan.h"

#include <optional>

#include "files/LineChunks.h"
#include "files/LineReader.h"

#if defined(__SSE2__)
#include "files/LineChunksX86.h"
#endif

#if defined(__ARM_NEON) || (defined(__arm__) && defined(__linux__) && defined(__ARM_PCS_VFP))
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VEXLOMAR_HAS_NEON_PATH 1
#include "files/LineChunksNeon.h"
#endif
#endif

namespace vexlomar {

namespace {

using line_chunks::ChunkMasks;

// Counts lines as the CRs of the stretch, which holds while every CR ends a line. A CR is
// text only after a kept LF, and an LF is kept unless it comes right after a CR that ends a
// line; so as long as no CR follows a stray LF (one not right after a CR), every CR ends a
// line and each LF after one belongs to that line end. A NUL between a stray LF and a CR
// would hide the pair from the masks: a chunk with NULs and a stray LF (or one just before
// it) is left to the reader, and so is one with an end-of-file mark. 64 bytes then cost a
// few instructions and no branch per line. The common chunk, with no stray LF at all, needs
// no masks: its NULs cannot hide anything.
//
// Where the next line starts is worked out once, on the way out: the loop itself keeps
// nothing but a count and a gap in registers.
template <class Chunks>
inline PlainCount countPlainLinesWith(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
  std::uint64_t remaining = count;
  std::uint64_t gap = 0;  // chunks since the last one that held a CR
  std::size_t i = begin;
  for (; i + 65 <= limit; i += 64) {
    std::uint64_t lines;
    if (i == begin || (data[i - 1] == kLf && data[i - 2] != kCr) || !Chunks::quick(data + i, lines)) {
      // What the chunk before left: a CR in its last byte, or a stray LF there, the last
      // byte kept so far (with every chunk before plain, an LF is stray unless a CR comes
      // right before it; a chunk with NULs passed only without stray LFs). A stretch starts
      // a line, with neither.
      const bool first = i == begin;
      const std::uint64_t crCarry = !first && data[i - 1] == kCr ? 1 : 0;
      const std::uint64_t strayCarry = !first && data[i - 1] == kLf && data[i - 2] != kCr ? 1 : 0;
      const ChunkMasks masks = Chunks::masks(data + i);
      const std::uint64_t stray = masks.lf & ~((masks.cr << 1) | crCarry);
      if ((masks.cr & ((stray << 1) | strayCarry)) != 0) break;
      if (masks.mark != 0 || (masks.nul != 0 && (stray | strayCarry) != 0)) break;
      lines = Chunks::bitCount(masks.cr);
    }
    if (lines >= remaining) {
      // The last line to skip ends in this chunk: keep only its CR.
      std::uint64_t cr = Chunks::masks(data + i).cr;
      for (std::uint64_t drop = remaining - 1; drop > 0; --drop) cr &= cr - 1;
      const std::size_t lastCr = i + static_cast<std::size_t>(std::countr_zero(cr));
      return {count, lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0)};
    }
    remaining -= lines;
    // Without a branch: whether a chunk holds a CR is as good as random.
    gap = (gap + 1) & (std::uint64_t{0} - static_cast<std::uint64_t>(lines == 0));
    if (gap > kMaxLineLength / 2 / 64) break;  // a line this long is measured by the reader
  }
  if (remaining == count) return {0, begin};
  // Every CR before the chunk the loop stopped at ends a line, and the last one is near.
  std::size_t lastCr = i - 1;
  while (data[lastCr] != kCr) --lastCr;
  return {count - remaining, lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0)};
}

// Each way is a function of its own, never inlined into the choice among them (the SSE2 loop
// compiled inside it ran a fifth slower), and starts a cache line: where its loop fell
// otherwise decided, from one build to the next, whether AVX2 counted a tenth slower.
[[gnu::noinline, gnu::aligned(64)]] PlainCount countPlainLinesPortable(const char* data, std::size_t begin,
                                                                       std::size_t limit, std::uint64_t count) {
  return countPlainLinesWith<line_chunks::WordChunks>(data, begin, limit, count);
}

#if defined(__SSE2__)
[[gnu::noinline, gnu::aligned(64), gnu::flatten]] PlainCount countPlainLinesSse2(const char* data, std::size_t begin,
                                                                                 std::size_t limit,
                                                                                 std::uint64_t count) {
  return countPlainLinesWith<line_chunks::Sse2Chunks>(data, begin, limit, count);
}

// Flattened, so the loop and its chunks are compiled together with the wider instructions.
[[gnu::target("avx2,popcnt"), gnu::aligned(64), gnu::flatten]] PlainCount countPlainLinesAvx2(const char* data,
                                                                                              std::size_t begin,
                                                                                              std::size_t limit,
                                                                                              std::uint64_t count) {
  return countPlainLinesWith<line_chunks::Avx2Chunks>(data, begin, limit, count);
}

[[gnu::target("avx512f,avx512bw,popcnt"), gnu::aligned(64), gnu::flatten]] PlainCount countPlainLinesAvx512(
    const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
  return countPlainLinesWith<line_chunks::Avx512Chunks>(data, begin, limit, count);
}

#endif

#if defined(VEXLOMAR_HAS_NEON_PATH)
[[VEXLOMAR_NEON, gnu::aligned(64), gnu::flatten]] PlainCount countPlainLinesNeon(const char* data, std::size_t begin,
                                                                                 std::size_t limit,
                                                                                 std::uint64_t count) {
  return countPlainLinesWith<line_chunks::NeonChunks>(data, begin, limit, count);
}
#endif

}  // namespace

std::vector<ScanPath> scanPathsFor(const ProcessorFeatures& features) {
  std::vector<ScanPath> paths{ScanPath::Portable};
  if (features.sse2) paths.push_back(ScanPath::Sse2);
  const bool avx2 = features.avx2 && features.popcnt;
  if (avx2) paths.push_back(ScanPath::Avx2);
  if (avx2 && features.avx512f && features.avx512bw) paths.push_back(ScanPath::Avx512);
  if (features.neon) paths.push_back(ScanPath::Neon);
  return paths;
}

ScanPath bestScanPath(const ProcessorFeatures& features) { return scanPathsFor(features).back(); }

// A benchmark build's fixed path (make bench-paths), if any.
constexpr std::optional<ScanPath> kBuildsPath =
#if defined(VEXLOMAR_COUNT_PATH_PLAIN)
    ScanPath::None;
#elif defined(VEXLOMAR_COUNT_PATH_PORTABLE)
    ScanPath::Portable;
#elif defined(VEXLOMAR_COUNT_PATH_SSE2)
    ScanPath::Sse2;
#elif defined(VEXLOMAR_COUNT_PATH_AVX2)
    ScanPath::Avx2;
#elif defined(VEXLOMAR_COUNT_PATH_AVX512)
    ScanPath::Avx512;
#elif defined(VEXLOMAR_COUNT_PATH_NEON)
    ScanPath::Neon;
#else
    std::nullopt;
#endif

ScanPath programScanPath(const ProcessorFeatures& features) {
  return kBuildsPath ? *kBuildsPath : bestScanPath(features);
}

PlainCount countPlainLines(ScanPath path, const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
  if (count == 0 || path == ScanPath::None) return {0, begin};
  switch (path) {
#if defined(__SSE2__)
    case ScanPath::Avx512: return countPlainLinesAvx512(data, begin, limit, count);
    case ScanPath::Avx2: return countPlainLinesAvx2(data, begin, limit, count);
    case ScanPath::Sse2: return countPlainLinesSse2(data, begin, limit, count);
#endif
#if defined(VEXLOMAR_HAS_NEON_PATH)
    case ScanPath::Neon: return countPlainLinesNeon(data, begin, limit, count);
#endif
    default: return countPlainLinesPortable(data, begin, limit, count);
  }
}

}  // namespace vexlomar
