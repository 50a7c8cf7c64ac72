#pragma once

// Finding line ends in a block of bytes: the inner loops of reading a tagline list, kept
// inline where a call per line would cost as much as the line itself.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vexlomar {

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kEndOfFileMark = '\x1A';

// The first byte c in [begin, end), or end.
inline std::size_t findByte(const char* data, std::size_t begin, std::size_t end, char c) {
  const void* found = std::memchr(data + begin, c, end - begin);
  return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : end;
}

// The first CR in [begin, end), or end. Lines are short and their lengths vary, so what
// a search costs is its start-up and the mispredicted exit, not the bytes it looks at; an
// inline scan of 16 bytes at a time keeps both small, where a library call per line costs
// about as much again as reading the list.
inline std::size_t findCarriageReturn(const char* data, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8(kCr);
  for (; i + 16 <= end; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  return findByte(data, i, end, kCr);
}

// Counts up to count whole plain lines in [begin, limit): no NUL or end-of-file mark in
// there and no LF other than one right after a CR, so that every CR ends a line. Stops at
// the first stretch that is not plain, before the last byte, or where a line grows long;
// lineStart is then the start of the first line not counted. Returns the lines counted.
std::uint64_t countPlainLines(const char* data, std::size_t begin, std::size_t limit, std::uint64_t count,
                              std::size_t& lineStart);

}  // namespace vexlomar
