#include "platform/windows/WindowsProcessor.h"

#include <windows.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vexlomar {

ProcessorFeatures processorFeatures() noexcept {
  ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  features.sse2 = IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) features.popcnt = (c & bit_POPCNT) != 0;
  // The wider registers are of use only if the system saves them on every switch, which the
  // processor cannot say: the system's own list of the register states it keeps does.
  const DWORD64 kept = GetEnabledXStateFeatures();
  const bool ymm = (kept & (XSTATE_MASK_LEGACY_SSE | XSTATE_MASK_AVX)) == (XSTATE_MASK_LEGACY_SSE | XSTATE_MASK_AVX);
  const bool zmm = ymm && (kept & XSTATE_MASK_AVX512) == XSTATE_MASK_AVX512;
  if (ymm && __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
    features.avx2 = (b & bit_AVX2) != 0;
    features.avx512f = zmm && (b & bit_AVX512F) != 0;
    features.avx512bw = zmm && (b & bit_AVX512BW) != 0;
  }
#elif defined(__aarch64__) || defined(_M_ARM64) || defined(__arm__)
  features.neon = IsProcessorFeaturePresent(PF_ARM_NEON_INSTRUCTIONS_AVAILABLE) != 0;
#endif
  return features;
}

}  // namespace vexlomar
