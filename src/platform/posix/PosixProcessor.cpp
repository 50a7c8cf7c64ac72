#include "platform/posix/PosixProcessor.h"

#if defined(__x86_64__) || defined(__i386__)
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The header is C; its one word that C++ lacks is given the C++ name.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
// The C library's table: "active" where the processor has it and the kernel saves its state.
#define VEXLOMAR_X86_HAS(feature, name) CPU_FEATURE_ACTIVE(feature)
#else
// Elsewhere the compiler's own probe, which checks the system's saved state as well.
#define VEXLOMAR_X86_HAS(feature, name) __builtin_cpu_supports(name)
#endif
#elif defined(__arm__) && defined(__linux__) && !defined(__ARM_NEON)
// A 32-bit ARM processor may lack NEON: only the kernel tells.
#include <sys/auxv.h>
#endif

namespace vexlomar {

ProcessorFeatures processorFeatures() noexcept {
  ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  features.sse2 = VEXLOMAR_X86_HAS(SSE2, "sse2");
  features.popcnt = VEXLOMAR_X86_HAS(POPCNT, "popcnt");
  features.avx2 = VEXLOMAR_X86_HAS(AVX2, "avx2");
  features.avx512f = VEXLOMAR_X86_HAS(AVX512F, "avx512f");
  features.avx512bw = VEXLOMAR_X86_HAS(AVX512BW, "avx512bw");
#elif defined(__ARM_NEON)
  // Built for processors that all have it (every 64-bit ARM one).
  features.neon = true;
#elif defined(__arm__) && defined(__linux__)
  features.neon = (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#endif
  return features;
}

}  // namespace vexlomar
