#pragma once

namespace vexlomar {

// What the processor can run, as far as the line count cares. Each host answers it once from
// what its system found out at start-up, and the program hands the answer to the file layer,
// which chooses its way of counting from it (bestScanPath). A vector unit counts only where
// the system also saves its registers when it switches between programs: a host that cannot
// tell answers no.
struct ProcessorFeatures {
  bool sse2 = false;
  bool popcnt = false;
  bool avx2 = false;
  bool avx512f = false;
  bool avx512bw = false;
  bool neon = false;

  bool operator==(const ProcessorFeatures&) const = default;
};

}  // namespace vexlomar
