#pragma once

// The 64-byte chunks of the fast line count, for LineScan.cpp alone: what every way of
// looking at a chunk gives, and the way that needs no vector unit.
//
// A way of looking at chunks is a type with three static functions:
//   ChunkMasks masks(const char* chunk)         where its CRs, LFs, NULs and marks are
//   bool quick(const char* chunk, uint64_t& n)  whether it is the common chunk (every LF right
//                                               after a CR, the byte before the chunk too,
//                                               and no end-of-file mark), and then its CRs
//                                               in n; NULs do not matter there
//   uint64_t bitCount(uint64_t)                 the bits set

#include <bit>
#include <cstdint>
#include <cstring>

#include "files/LineScan.h"

namespace vexlomar::line_chunks {

// One bit per byte of the chunk, byte k at bit k.
struct ChunkMasks {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t nul;
  std::uint64_t mark;
};

// The number of bits set, without the library call std::popcount becomes where the
// processor's own instruction is not assumed.
inline std::uint64_t bitCount64(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (v * 0x0101010101010101u) >> 56;
}

// Eight bytes at a time in a 64-bit word: a compare is a few additions, with no carry from
// one byte into the next.
struct WordChunks {
  static constexpr std::uint64_t kOnes = 0x0101010101010101u;
  static constexpr std::uint64_t kHighs = 0x8080808080808080u;
  static constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;

  // The word's first byte lowest, on either byte order.
  static std::uint64_t word(const char* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }

  // The high bit of each byte of v that is zero, and of no other.
  static std::uint64_t zeroBytes(std::uint64_t v) { return ~(((v & kLows) + kLows) | v) & kHighs; }

  // In the high bit of each byte of v that is zero, and perhaps of bytes above one that is,
  // a set bit; the other bits are noise. Only whether there is any zero at all may be read
  // from it, once the high bits are picked out, and which bytes are not.
  static std::uint64_t roughZeroBytes(std::uint64_t v) { return (v - kOnes) & ~v; }

  // The high bits of the bytes, gathered into the word's lowest 8 bits.
  static std::uint64_t gather(std::uint64_t highs) { return ((highs >> 7) * 0x0102040810204080u) >> 56; }

  static ChunkMasks masks(const char* chunk) {
    ChunkMasks masks{0, 0, 0, 0};
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t v = word(chunk + 8 * k);
      masks.cr |= gather(zeroBytes(v ^ (kOnes * kCr))) << (8 * k);
      masks.lf |= gather(zeroBytes(v ^ (kOnes * kLf))) << (8 * k);
      masks.nul |= gather(zeroBytes(v)) << (8 * k);
      masks.mark |= gather(zeroBytes(v ^ (kOnes * kEndOfFileMark))) << (8 * k);
    }
    return masks;
  }

  // The CRs are counted exactly, a byte of counts per byte of the word. Whether an LF or a
  // mark rules the chunk out is asked of the cheaper test, which may find one that is not
  // there (only ever above a real one) and never misses one; its high bits alone count, so
  // they are picked out once, at the end.
  static bool quick(const char* chunk, std::uint64_t& lines) {
    std::uint64_t bad = 0;
    std::uint64_t counts = 0;
    std::uint64_t crBefore = chunk[-1] == kCr ? kHighs : 0;  // only its top byte is read
    for (unsigned k = 0; k < 8; ++k) {
      const std::uint64_t v = word(chunk + 8 * k);
      const std::uint64_t crs = zeroBytes(v ^ (kOnes * kCr));
      counts += crs >> 7;
      bad |= roughZeroBytes(v ^ (kOnes * kLf)) & ~((crs << 8) | (crBefore >> 56));
      bad |= roughZeroBytes(v ^ (kOnes * kEndOfFileMark));
      crBefore = crs;
    }
    lines = (counts * kOnes) >> 56;
    return (bad & kHighs) == 0;
  }

  static std::uint64_t bitCount(std::uint64_t v) { return bitCount64(v); }
};

}  // namespace vexlomar::line_chunks
