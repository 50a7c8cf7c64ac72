/*
 * Gives the counting loop in LineScan.cpp its view of 64 bytes at a time, once per instruction
 * set, through the same three static functions. The loop asks quick first: true means the chunk
 * holds no mark and no LF without a CR right before it, so its CR count can be taken as it is.
 * False is no verdict yet; the loop then builds the full bit masks, weighs them with what the
 * chunk before left, and counts the CR mask with bitCount. Nothing is kept between calls, so the
 * carry from chunk to chunk is the loop's own work.
 */
#pragma once

// The chunks of the fast line count with x86's vector units, for LineScan.cpp alone: SSE2,
// which every 64-bit x86 processor has, and AVX2 and AVX-512, each used only where the
// processor has it.

#include <immintrin.h>

#include "files/LineChunks.h"

namespace vexlomar::line_chunks {

struct Sse2Chunks {
  [[gnu::always_inline]] static ChunkMasks masks(const char* data) {
    const __m128i crs = _mm_set1_epi8(kCr);
    const __m128i lfs = _mm_set1_epi8(kLf);
    const __m128i marks = _mm_set1_epi8(kEndOfFileMark);
    const __m128i zeros = _mm_setzero_si128();
    ChunkMasks masks{0, 0, 0, 0};
    for (int part = 0; part < 4; ++part) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
      auto shift = 16 * part;
      // Widened to 64 bits before the shift, which reaches 48 for the last part. A CR at byte 37
      // is bit 5 of part 2, and the shift by 32 puts it at bit 37.
      auto bits = [shift](__m128i hits) {
        return std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(hits))) << shift;
      };
      masks.cr |= bits(_mm_cmpeq_epi8(bytes, crs));
      masks.lf |= bits(_mm_cmpeq_epi8(bytes, lfs));
      masks.nul |= bits(_mm_cmpeq_epi8(bytes, zeros));
      masks.mark |= bits(_mm_cmpeq_epi8(bytes, marks));
    }
    return masks;
  }

  // Reads the byte before data, so there must be one: the loop goes straight to masks for the
  // first chunk of a stretch. The count is written even when the answer is false, and the loop
  // then replaces it.
  [[gnu::always_inline]] static bool quick(const char* data, std::uint64_t& lines) {
    const __m128i crBytes = _mm_set1_epi8(kCr);
    const __m128i lfBytes = _mm_set1_epi8(kLf);
    const __m128i marks = _mm_set1_epi8(kEndOfFileMark);
    __m128i bad = _mm_setzero_si128();
    std::uint64_t found = 0;
    for (int part = 0; part < 4; ++part) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part));
      // Loaded one byte early, so each byte lines up with the one before it, across part and chunk
      // borders too: an LF at byte 16 is held against byte 15.
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * part - 1));
      __m128i isCr = _mm_cmpeq_epi8(bytes, crBytes);
      // An LF not right after a CR, or a mark.
      bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_cmpeq_epi8(before, crBytes), _mm_cmpeq_epi8(bytes, lfBytes)));
      bad = _mm_or_si128(bad, _mm_cmpeq_epi8(bytes, marks));
      found |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(isCr))) << (16 * part);
    }
    lines = bitCount64(found);
    return _mm_movemask_epi8(bad) == 0;
  }

  static std::uint64_t bitCount(std::uint64_t v) { return bitCount64(v); }
};

// The casts to 32 bits unsigned keep the sign out: a hit at byte 31 makes the movemask result
// negative, and widening that directly would set all 32 upper bits as well.
[[gnu::target("avx2")]] inline std::uint64_t bitsOf(__m256i low, __m256i high) {
  return std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
         std::uint64_t(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// Every processor with AVX2 counts bits in one instruction too.
struct Avx2Chunks {
  [[gnu::target("avx2")]] static ChunkMasks masks(const char* data) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    const __m256i crs = _mm256_set1_epi8(kCr);
    const __m256i lfs = _mm256_set1_epi8(kLf);
    const __m256i zeros = _mm256_setzero_si256();
    const __m256i marks = _mm256_set1_epi8(kEndOfFileMark);
    return ChunkMasks{bitsOf(_mm256_cmpeq_epi8(low, crs), _mm256_cmpeq_epi8(high, crs)),
                      bitsOf(_mm256_cmpeq_epi8(low, lfs), _mm256_cmpeq_epi8(high, lfs)),
                      bitsOf(_mm256_cmpeq_epi8(low, zeros), _mm256_cmpeq_epi8(high, zeros)),
                      bitsOf(_mm256_cmpeq_epi8(low, marks), _mm256_cmpeq_epi8(high, marks))};
  }

  // popcnt is named beside avx2 because the count goes through bitCount; scanPathsFor offers this
  // path only where both features are present.
  [[gnu::target("avx2,popcnt")]] static bool quick(const char* data, std::uint64_t& lines) {
    const __m256i crBytes = _mm256_set1_epi8(kCr);
    const __m256i lfBytes = _mm256_set1_epi8(kLf);
    const __m256i marks = _mm256_set1_epi8(kEndOfFileMark);
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
    __m256i lowBefore = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data - 1));
    // Byte 31, the last of the low half, is what comes before the high half.
    __m256i highBefore = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 31));
    __m256i lowCrs = _mm256_cmpeq_epi8(low, crBytes);
    __m256i highCrs = _mm256_cmpeq_epi8(high, crBytes);
    // An LF not right after a CR, or a mark.
    __m256i bad = _mm256_or_si256(
        _mm256_andnot_si256(_mm256_cmpeq_epi8(lowBefore, crBytes), _mm256_cmpeq_epi8(low, lfBytes)),
        _mm256_andnot_si256(_mm256_cmpeq_epi8(highBefore, crBytes), _mm256_cmpeq_epi8(high, lfBytes)));
    bad = _mm256_or_si256(bad, _mm256_or_si256(_mm256_cmpeq_epi8(low, marks), _mm256_cmpeq_epi8(high, marks)));
    lines = bitCount(bitsOf(lowCrs, highCrs));
    // testz gives 1 when the AND of its operands is all zero, so bad against itself asks whether
    // no byte was flagged.
    return _mm256_testz_si256(bad, bad) != 0;
  }

  [[gnu::target("avx2,popcnt")]] static std::uint64_t bitCount(std::uint64_t v) {
    return static_cast<std::uint64_t>(__builtin_popcountll(v));
  }
};

// With AVX-512 a compare gives the 64-bit mask itself: the masks and the quick test cost a
// few compares.
struct Avx512Chunks {
  [[gnu::target("avx512f,avx512bw")]] static ChunkMasks masks(const char* data) {
    const __m512i bytes = _mm512_loadu_si512(data);
    return ChunkMasks{_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCr)),
                      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLf)),
                      _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()),
                      _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kEndOfFileMark))};
  }

  [[gnu::target("avx512f,avx512bw,popcnt")]] static bool quick(const char* data, std::uint64_t& lines) {
    const __m512i bytes = _mm512_loadu_si512(data);
    const __m512i before = _mm512_loadu_si512(data - 1);
    const __mmask64 found = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kCr));
    // For a chunk starting "a CR LF b LF", the LFs are bits 2 and 4 and the CR seen one byte late
    // is bit 2, which leaves bit 4 as bad.
    const __mmask64 bad = (_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLf)) &
                           ~_mm512_cmpeq_epi8_mask(before, _mm512_set1_epi8(kCr))) |
                          _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kEndOfFileMark));
    lines = bitCount(found);
    return bad == 0;
  }

  [[gnu::target("avx512f,avx512bw,popcnt")]] static std::uint64_t bitCount(std::uint64_t v) {
    return static_cast<std::uint64_t>(__builtin_popcountll(v));
  }
};

}  // namespace vexlomar::line_chunks
