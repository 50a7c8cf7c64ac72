#include "files/LineScan.h"

#include "files/FileChannels.h"

namespace vexlomar {

namespace {

// The number of bits set, without the library call std::popcount becomes where the
// processor's own instruction is not assumed.
inline std::uint64_t bitCount64(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (v * 0x0101010101010101u) >> 56;
}

// Where the CRs and the LFs of 64 bytes are, one bit per byte.
struct LineEndMasks {
  std::uint64_t cr;
  std::uint64_t lf;
};

#if defined(__SSE2__)
[[gnu::always_inline]] inline LineEndMasks lineEndMasksSse2(const char* data) {
  const __m128i crs = _mm_set1_epi8(kCr);
  const __m128i lfs = _mm_set1_epi8(kLf);
  LineEndMasks masks{0, 0};
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    auto shift = 16 * part;
    masks.cr |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)))) << shift;
    masks.lf |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)))) << shift;
  }
  return masks;
}

[[gnu::target("avx2")]] inline LineEndMasks lineEndMasksAvx2(const char* data) {
  const __m256i crs = _mm256_set1_epi8(kCr);
  const __m256i lfs = _mm256_set1_epi8(kLf);
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  auto bits = [](int mask) { return std::uint64_t(static_cast<std::uint32_t>(mask)); };
  std::uint64_t cr = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, crs))) |
                     bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, crs))) << 32;
  std::uint64_t lf = bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lfs))) |
                     bits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lfs))) << 32;
  return LineEndMasks{cr, lf};
}
#endif

// countPlainLines (LineScan.h) over 64-byte chunks. In plain bytes the lines are the CRs, the
// LF after each belonging to its line end, so a chunk costs a few instructions and no branch
// per line. The last byte is never counted: the LF that may follow a CR there is unknown.
template <LineEndMasks (*masksOf)(const char*)>
inline std::uint64_t countPlainLinesWith(const char* data, std::size_t begin,
                                                                std::size_t limit, std::uint64_t count,
                                                                std::size_t& lineStart) {
  std::uint64_t skipped = 0;
  std::uint64_t carry = 0;  // a CR in the last byte of the chunk before
  for (std::size_t i = begin; i + 65 <= limit; i += 64) {
    auto [cr, lf] = masksOf(data + i);
    if ((lf & ~((cr << 1) | carry)) != 0) break;
    std::uint64_t lines = bitCount64(cr);
    if (lines >= count - skipped) {
      // The last line to skip ends in this chunk: keep only its CR.
      lines = count - skipped;
      for (std::uint64_t drop = lines - 1; drop > 0; --drop) cr &= cr - 1;
      std::size_t lastCr = i + static_cast<std::size_t>(std::countr_zero(cr));
      lineStart = lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0);
      return skipped + lines;
    }
    skipped += lines;
    if (cr != 0) {
      std::size_t lastCr = i + static_cast<std::size_t>(63 - std::countl_zero(cr));
      lineStart = lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0);
    } else if (i + 64 - lineStart > kMaxLineLength / 2) {
      break;
    }
    carry = cr >> 63;
  }
  return skipped;
}

#if defined(__SSE2__)
[[gnu::flatten]] std::uint64_t countPlainLinesSse2(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count,
                                  std::size_t& lineStart) {
  return countPlainLinesWith<lineEndMasksSse2>(data, begin, limit, count, lineStart);
}

// Flattened, so the loop and its masks are compiled together with the wider instructions.
[[gnu::target("avx2"), gnu::flatten]] std::uint64_t countPlainLinesAvx2(const char* data, std::size_t begin, std::size_t limit,
                                                          std::uint64_t count, std::size_t& lineStart) {
  return countPlainLinesWith<lineEndMasksAvx2>(data, begin, limit, count, lineStart);
}
#endif

}  // namespace

std::uint64_t countPlainLines(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count,
                              std::size_t& lineStart) {
#if defined(__SSE2__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? countPlainLinesAvx2(data, begin, limit, count, lineStart)
              : countPlainLinesSse2(data, begin, limit, count, lineStart);
#else
  // Without vector compares the exact reader takes every line.
  (void)data, (void)begin, (void)limit, (void)count, (void)lineStart;
  return 0;
#endif
}

}  // namespace vexlomar
