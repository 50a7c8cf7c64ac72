#include "files/LineScan.h"

#include "files/LineReader.h"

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

// Where the CRs, the LFs and the rarer bytes (NULs and end-of-file marks, together) of 64
// bytes are, one bit per byte.
struct ChunkMasks {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t odd;
};

inline ChunkMasks chunkMasksPortable(const char* data) {
  ChunkMasks masks{0, 0, 0};
  for (unsigned k = 0; k < 64; ++k) {
    const char c = data[k];
    const std::uint64_t bit = std::uint64_t{1} << k;
    masks.cr |= c == kCr ? bit : 0;
    masks.lf |= c == kLf ? bit : 0;
    masks.odd |= c == '\0' || c == kEndOfFileMark ? bit : 0;
  }
  return masks;
}

// The common chunk, told apart in one test: no NUL, no end-of-file mark, and no CR right
// after an LF. Its CRs all end lines, given that every chunk before it was plain. It reads
// the two bytes before the chunk, so it is used only past a stretch's first chunk. Where
// it does not hold (an empty line's CR LF CR too), the masks decide.
inline bool quickCrsPortable(const char*, std::uint64_t&) { return false; }

#if defined(__SSE2__)
[[gnu::always_inline]] inline bool quickCrsSse2(const char* data, std::uint64_t& crs) {
  const __m128i crBytes = _mm_set1_epi8(kCr);
  const __m128i lfBytes = _mm_set1_epi8(kLf);
  const __m128i marks = _mm_set1_epi8(kEndOfFileMark);
  const __m128i zeros = _mm_setzero_si128();
  __m128i bad = zeros;
  std::uint64_t found = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part - 1));
    __m128i isCr = _mm_cmpeq_epi8(bytes, crBytes);
    bad = _mm_or_si128(bad, _mm_and_si128(isCr, _mm_cmpeq_epi8(before, lfBytes)));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(bytes, zeros), _mm_cmpeq_epi8(bytes, marks)));
    found |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(isCr))) << (16 * part);
  }
  crs = found;
  return _mm_movemask_epi8(bad) == 0;
}

[[gnu::always_inline]] inline ChunkMasks chunkMasksSse2(const char* data) {
  const __m128i crs = _mm_set1_epi8(kCr);
  const __m128i lfs = _mm_set1_epi8(kLf);
  const __m128i marks = _mm_set1_epi8(kEndOfFileMark);
  const __m128i zeros = _mm_setzero_si128();
  ChunkMasks masks{0, 0, 0};
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
    auto shift = 16 * part;
    auto bits = [shift](__m128i hits) {
      return std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(hits))) << shift;
    };
    masks.cr |= bits(_mm_cmpeq_epi8(bytes, crs));
    masks.lf |= bits(_mm_cmpeq_epi8(bytes, lfs));
    masks.odd |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, zeros), _mm_cmpeq_epi8(bytes, marks)));
  }
  return masks;
}

[[gnu::target("avx2")]] inline std::uint64_t bitsOf(__m256i low, __m256i high) {
  return std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
         std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

[[gnu::target("avx2")]] inline ChunkMasks chunkMasksAvx2(const char* data) {
  const __m256i crs = _mm256_set1_epi8(kCr);
  const __m256i lfs = _mm256_set1_epi8(kLf);
  const __m256i marks = _mm256_set1_epi8(kEndOfFileMark);
  const __m256i zeros = _mm256_setzero_si256();
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  __m256i oddLow = _mm256_or_si256(_mm256_cmpeq_epi8(low, zeros), _mm256_cmpeq_epi8(low, marks));
  __m256i oddHigh = _mm256_or_si256(_mm256_cmpeq_epi8(high, zeros), _mm256_cmpeq_epi8(high, marks));
  return ChunkMasks{bitsOf(_mm256_cmpeq_epi8(low, crs), _mm256_cmpeq_epi8(high, crs)),
                    bitsOf(_mm256_cmpeq_epi8(low, lfs), _mm256_cmpeq_epi8(high, lfs)), bitsOf(oddLow, oddHigh)};
}

[[gnu::target("avx2")]] inline bool quickCrsAvx2(const char* data, std::uint64_t& crs) {
  const __m256i crBytes = _mm256_set1_epi8(kCr);
  const __m256i lfBytes = _mm256_set1_epi8(kLf);
  const __m256i marks = _mm256_set1_epi8(kEndOfFileMark);
  const __m256i zeros = _mm256_setzero_si256();
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  __m256i lowBefore = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data - 1));
  __m256i highBefore = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 31));
  __m256i lowCrs = _mm256_cmpeq_epi8(low, crBytes);
  __m256i highCrs = _mm256_cmpeq_epi8(high, crBytes);
  __m256i bad = _mm256_or_si256(_mm256_and_si256(lowCrs, _mm256_cmpeq_epi8(lowBefore, lfBytes)),
                                _mm256_and_si256(highCrs, _mm256_cmpeq_epi8(highBefore, lfBytes)));
  bad = _mm256_or_si256(bad, _mm256_or_si256(_mm256_cmpeq_epi8(low, zeros), _mm256_cmpeq_epi8(low, marks)));
  bad = _mm256_or_si256(bad, _mm256_or_si256(_mm256_cmpeq_epi8(high, zeros), _mm256_cmpeq_epi8(high, marks)));
  crs = bitsOf(lowCrs, highCrs);
  return _mm256_testz_si256(bad, bad) != 0;
}

// With AVX-512 a compare gives the 64-bit mask itself: the masks and the quick test cost a
// few compares.
[[gnu::target("avx512f,avx512bw")]] inline ChunkMasks chunkMasksAvx512(const char* data) {
  const __m512i bytes = _mm512_loadu_si512(data);
  const __mmask64 nuls = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512());
  const __mmask64 marks = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kEndOfFileMark));
  return ChunkMasks{_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCr)),
                    _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLf)), nuls | marks};
}

[[gnu::target("avx512f,avx512bw")]] inline bool quickCrsAvx512(const char* data, std::uint64_t& crs) {
  const __m512i bytes = _mm512_loadu_si512(data);
  const __m512i before = _mm512_loadu_si512(data - 1);
  const __mmask64 found = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCr));
  const __mmask64 bad = (found & _mm512_cmpeq_epi8_mask(before, _mm512_set1_epi8(kLf))) |
                        _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) |
                        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kEndOfFileMark));
  crs = found;
  return bad == 0;
}
#endif

inline bool holdsMark(const char* chunk) {
  for (unsigned k = 0; k < 64; ++k) {
    if (chunk[k] == kEndOfFileMark) return true;
  }
  return false;
}

// Counts lines as the CRs of the stretch, which holds while every CR ends a line. A CR is
// text only after a kept LF, and an LF is kept unless it comes right after a CR that ends a
// line; so as long as no CR follows a stray LF (one not right after a CR), every CR ends a
// line and each LF after one belongs to that line end. A NUL between a stray LF and a CR
// would hide the pair from the masks: a chunk with NULs and a stray LF (or one just before
// it) is left to the reader, and so is one with an end-of-file mark. 64 bytes then cost a
// few instructions and no branch per line.
//
// Where the next line starts is worked out once, on the way out: the loop itself keeps
// nothing but a count and a gap in registers.
template <ChunkMasks (*masksOf)(const char*), bool (*quickCrs)(const char*, std::uint64_t&),
          std::uint64_t (*bitCount)(std::uint64_t)>
inline PlainCount countPlainLinesWith(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
  std::uint64_t remaining = count;
  std::uint64_t gap = 0;  // chunks since the last one that held a CR
  std::size_t i = begin;
  for (; i + 65 <= limit; i += 64) {
    std::uint64_t cr;
    if (i == begin || !quickCrs(data + i, cr)) {
      // What the chunk before left: a CR in its last byte, or a stray LF there, the last
      // byte kept so far (with every chunk before plain, an LF is stray unless a CR comes
      // right before it; a chunk with NULs passed only without stray LFs). A stretch starts
      // a line, with neither.
      const bool first = i == begin;
      const std::uint64_t crCarry = !first && data[i - 1] == kCr ? 1 : 0;
      const std::uint64_t strayCarry = !first && data[i - 1] == kLf && data[i - 2] != kCr ? 1 : 0;
      const ChunkMasks masks = masksOf(data + i);
      cr = masks.cr;
      const std::uint64_t stray = masks.lf & ~((cr << 1) | crCarry);
      if ((cr & ((stray << 1) | strayCarry)) != 0) break;
      if (masks.odd != 0 && ((stray | strayCarry) != 0 || holdsMark(data + i))) break;
    }
    const std::uint64_t lines = bitCount(cr);
    if (lines >= remaining) {
      // The last line to skip ends in this chunk: keep only its CR.
      for (std::uint64_t drop = remaining - 1; drop > 0; --drop) cr &= cr - 1;
      const std::size_t lastCr = i + static_cast<std::size_t>(std::countr_zero(cr));
      return {count, lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0)};
    }
    remaining -= lines;
    // Without a branch: whether a chunk holds a CR is as good as random.
    gap = (gap + 1) & (std::uint64_t{0} - static_cast<std::uint64_t>(cr == 0));
    if (gap > kMaxLineLength / 2 / 64) break;  // a line this long is measured by the reader
  }
  if (remaining == count) return {0, begin};
  // Every CR before the chunk the loop stopped at ends a line, and the last one is near.
  std::size_t lastCr = i - 1;
  while (data[lastCr] != kCr) --lastCr;
  return {count - remaining, lastCr + 1 + (data[lastCr + 1] == kLf ? 1 : 0)};
}

PlainCount countPlainLinesPortable(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
  return countPlainLinesWith<chunkMasksPortable, quickCrsPortable, bitCount64>(data, begin, limit, count);
}

#if defined(__SSE2__)
[[gnu::flatten]] PlainCount countPlainLinesSse2(const char* data, std::size_t begin, std::size_t limit,
                                                std::uint64_t count) {
  return countPlainLinesWith<chunkMasksSse2, quickCrsSse2, bitCount64>(data, begin, limit, count);
}

// Every processor with AVX2 counts bits in one instruction too.
[[gnu::target("avx2,popcnt")]] inline std::uint64_t hardwareBitCount(std::uint64_t v) {
  return static_cast<std::uint64_t>(__builtin_popcountll(v));
}

// Flattened, so the loop and its masks are compiled together with the wider instructions.
[[gnu::target("avx2,popcnt"), gnu::flatten]] PlainCount countPlainLinesAvx2(const char* data, std::size_t begin,
                                                                     std::size_t limit, std::uint64_t count) {
  return countPlainLinesWith<chunkMasksAvx2, quickCrsAvx2, hardwareBitCount>(data, begin, limit, count);
}

[[gnu::target("avx512f,avx512bw,popcnt")]] inline std::uint64_t wideBitCount(std::uint64_t v) {
  return static_cast<std::uint64_t>(__builtin_popcountll(v));
}

[[gnu::target("avx512f,avx512bw,popcnt"), gnu::flatten]] PlainCount countPlainLinesAvx512(
    const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
  return countPlainLinesWith<chunkMasksAvx512, quickCrsAvx512, wideBitCount>(data, begin, limit, count);
}

bool hasAvx512() {
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("popcnt");
  return avx512;
}

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return avx2;
}
#endif

}  // namespace

std::vector<ScanPath> availableScanPaths() {
  std::vector<ScanPath> paths{ScanPath::Portable};
#if defined(__SSE2__)
  paths.push_back(ScanPath::Sse2);
  if (hasAvx2()) paths.push_back(ScanPath::Avx2);
  if (hasAvx512()) paths.push_back(ScanPath::Avx512);
#endif
  return paths;
}

PlainCount countPlainLines(ScanPath path, const char* data, std::size_t begin, std::size_t limit,
                           std::uint64_t count) {
  if (count == 0) return {0, begin};
  switch (path) {
#if defined(__SSE2__)
    case ScanPath::Avx512: return countPlainLinesAvx512(data, begin, limit, count);
    case ScanPath::Avx2: return countPlainLinesAvx2(data, begin, limit, count);
    case ScanPath::Sse2: return countPlainLinesSse2(data, begin, limit, count);
#endif
    default: return countPlainLinesPortable(data, begin, limit, count);
  }
}

PlainCount countPlainLines(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count) {
#if defined(__SSE2__)
  static const ScanPath best = hasAvx512() ? ScanPath::Avx512 : hasAvx2() ? ScanPath::Avx2 : ScanPath::Sse2;
  return countPlainLines(best, data, begin, limit, count);
#else
  return countPlainLines(ScanPath::Portable, data, begin, limit, count);
#endif
}

}  // namespace vexlomar
