#pragma once

// The chunks of the fast line count with ARM's NEON, for LineScan.cpp alone: every 64-bit
// ARM processor has it; a 32-bit one may not, so unless the build assumes it, these
// functions alone are compiled for it and called only where the processor has it.

#include <arm_neon.h>

#include "files/LineChunks.h"

#if defined(__ARM_NEON)
#define VEXLOMAR_NEON
#else
#define VEXLOMAR_NEON gnu::target("fpu=neon")
#endif

namespace vexlomar::line_chunks {

struct NeonChunks {
  // Compare results (bytes of all ones or zero) as one bit per byte, byte k at bit k.
  [[VEXLOMAR_NEON]] static std::uint64_t bitsOf(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    a = vandq_u8(a, weights);
    b = vandq_u8(b, weights);
    c = vandq_u8(c, weights);
    d = vandq_u8(d, weights);
    // Adding neighbours three times over sums each 8 bytes into one.
#if defined(__aarch64__)
    uint8x16_t sums = vpaddq_u8(vpaddq_u8(a, b), vpaddq_u8(c, d));
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u64(vreinterpretq_u64_u8(sums), 0);
#else
    const uint8x8_t ab = vpadd_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)), vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
    const uint8x8_t cd = vpadd_u8(vpadd_u8(vget_low_u8(c), vget_high_u8(c)), vpadd_u8(vget_low_u8(d), vget_high_u8(d)));
    return vget_lane_u64(vreinterpret_u64_u8(vpadd_u8(ab, cd)), 0);
#endif
  }

  [[VEXLOMAR_NEON]] static std::uint64_t equalBits(const uint8x16_t (&parts)[4], uint8x16_t to) {
    return bitsOf(vceqq_u8(parts[0], to), vceqq_u8(parts[1], to), vceqq_u8(parts[2], to), vceqq_u8(parts[3], to));
  }

  [[VEXLOMAR_NEON]] static ChunkMasks masks(const char* data) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    const uint8x16_t parts[4] = {vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32), vld1q_u8(bytes + 48)};
    return ChunkMasks{equalBits(parts, vdupq_n_u8(kCr)), equalBits(parts, vdupq_n_u8(kLf)),
                      equalBits(parts, vdupq_n_u8(0)), equalBits(parts, vdupq_n_u8(kEndOfFileMark))};
  }

  // Needs no bit masks at all: the CRs are counted in the vector, a byte of counts per byte.
  [[VEXLOMAR_NEON]] static bool quick(const char* data, std::uint64_t& lines) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(data);
    const uint8x16_t crs = vdupq_n_u8(kCr);
    const uint8x16_t lfs = vdupq_n_u8(kLf);
    const uint8x16_t marks = vdupq_n_u8(kEndOfFileMark);
    uint8x16_t bad = vdupq_n_u8(0);
    uint8x16_t counts = vdupq_n_u8(0);
    for (int part = 0; part < 4; ++part) {
      const uint8x16_t bytes = vld1q_u8(at + 16 * part);
      const uint8x16_t before = vld1q_u8(at + 16 * part - 1);
      const uint8x16_t isCr = vceqq_u8(bytes, crs);
      // An LF not right after a CR, or a mark.
      bad = vorrq_u8(bad, vbicq_u8(vceqq_u8(bytes, lfs), vceqq_u8(before, crs)));
      bad = vorrq_u8(bad, vceqq_u8(bytes, marks));
      counts = vsubq_u8(counts, isCr);  // all ones is minus one
    }
#if defined(__aarch64__)
    lines = vaddvq_u8(counts);
    return vmaxvq_u8(bad) == 0;
#else
    const uint64x2_t sums = vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(counts)));
    lines = vgetq_lane_u64(sums, 0) + vgetq_lane_u64(sums, 1);
    return vget_lane_u64(vreinterpret_u64_u8(vorr_u8(vget_low_u8(bad), vget_high_u8(bad))), 0) == 0;
#endif
  }

  [[VEXLOMAR_NEON]] static std::uint64_t bitCount(std::uint64_t v) {
    return vget_lane_u64(vpaddl_u32(vpaddl_u16(vpaddl_u8(vcnt_u8(vcreate_u8(v))))), 0);
  }
};

}  // namespace vexlomar::line_chunks
