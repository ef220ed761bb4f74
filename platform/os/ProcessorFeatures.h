#pragma once
// What the processor runs, for kernels compiled a second time for a wider
// instruction set and chosen at run time. Safe before the library's own
// start-up has read the processor: a namespace-scope initialiser may ask.

namespace platform {

inline bool ProcessorHasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}

// A lane broadcast across both halves in one step, and integer lanes eight wide.
inline bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Kernels built for target("avx2,fma") round a product and a sum once, so
// they stay within the renders' tolerance of the other paths but not bit for
// bit.
inline bool ProcessorHasAvx2Fma() {
  return ProcessorHasAvx2() && __builtin_cpu_supports("fma");
}

}  // namespace platform
