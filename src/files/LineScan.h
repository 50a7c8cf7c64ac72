#pragma once

// Finding line ends in a block of bytes: the inner loops of reading a tagline list, kept
// inline where a call per line would cost as much as the line itself.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/ProcessorFeatures.h"

#if defined(__SSE2__)
#include <immintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define VEXLOMAR_NEON_SCAN 1
#endif

namespace vexlomar {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kEndOfFileMark = '\x1A';

inline bool isLineSpecial(char c) { return c == kCr || c == '\0' || c == kEndOfFileMark; }

#if defined(VEXLOMAR_NEON_SCAN)
// 16 compare results (bytes of all ones or zero) as four bits a byte, byte k at bits 4k to
// 4k + 3: NEON's stand-in for a byte mask.
inline std::uint64_t neonNibbles(uint8x16_t results) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(results), 4)), 0);
}
#endif

// The first CR, NUL or end-of-file mark in [begin, end), or end: the only bytes that can
// stop a line being collected. Lines are short and their lengths vary, so what a search
// costs is its start-up and the mispredicted exit, not the bytes it looks at; an inline
// scan of 16 bytes at a time keeps both small.
inline std::size_t findLineSpecial(const char* data, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8(kCr);
  const __m128i marks = _mm_set1_epi8(kEndOfFileMark);
  const __m128i zeros = _mm_setzero_si128();
  for (; i + 16 <= end; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, crs), _mm_cmpeq_epi8(bytes, zeros)),
                                   _mm_cmpeq_epi8(bytes, marks));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
#elif defined(VEXLOMAR_NEON_SCAN)
  const uint8x16_t crs = vdupq_n_u8(kCr);
  const uint8x16_t marks = vdupq_n_u8(kEndOfFileMark);
  for (; i + 16 <= end; i += 16) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(data + i));
    const uint8x16_t special = vorrq_u8(vorrq_u8(vceqq_u8(bytes, crs), vceqzq_u8(bytes)), vceqq_u8(bytes, marks));
    const std::uint64_t hits = neonNibbles(special);
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 4;
  }
#endif
  while (i < end && !isLineSpecial(data[i])) ++i;
  return i;
}

// The first byte in [begin, end) that is not NUL, or end: a run of dropped bytes is passed
// over at the speed of a scan, not a line's worth of work per byte.
inline std::size_t skipNuls(const char* data, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128i zeros = _mm_setzero_si128();
  for (; i + 16 <= end; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zeros)));
    if (nuls != 0xFFFFu) return i + static_cast<std::size_t>(std::countr_zero(~nuls));
  }
#elif defined(VEXLOMAR_NEON_SCAN)
  for (; i + 16 <= end; i += 16) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(data + i));
    const std::uint64_t others = neonNibbles(vtstq_u8(bytes, bytes));
    if (others != 0) return i + static_cast<std::size_t>(std::countr_zero(others)) / 4;
  }
#endif
  while (i < end && data[i] == '\0') ++i;
  return i;
}

// The ways of looking at the 64-byte chunks of the fast count: every path gives the same
// answers, and the tests hold each one the processor has against the plain reader.
// Portable takes eight bytes at a time in a 64-bit word, with no vector unit; a path this
// build has no code for counts as Portable does. None counts nothing, leaving every line to
// the reader: a benchmark's yardstick.
enum class ScanPath { None, Portable, Sse2, Avx2, Avx512, Neon };

// The paths a processor with these features can take, Portable first and the fastest last.
std::vector<ScanPath> scanPathsFor(const ProcessorFeatures& features);
// The last of them: what a run counts with.
ScanPath bestScanPath(const ProcessorFeatures& features);
// bestScanPath, unless a benchmark build fixed the path (VEXLOMAR_COUNT_PATH in the build):
// the program reads no setting of its own for it.
ScanPath programScanPath(const ProcessorFeatures& features);

struct PlainCount {
  std::uint64_t lines;  // whole lines counted
  std::size_t next;     // where the first line not counted starts
};

// Counts up to count whole lines from begin, a line's start, in [begin, limit) where every
// CR ends a line: no end-of-file mark, and no CR that a kept LF comes before (NULs between
// them dropped). Stops at the first 64 bytes where that does not hold, before the last
// byte, or where a line grows long.
PlainCount countPlainLines(ScanPath path, const char* data, std::size_t begin, std::size_t limit, std::uint64_t count);

}  // namespace vexlomar
