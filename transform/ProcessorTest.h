// The processor test behind the factory's choice between the plain and the
// SIMD classes, and the instruction sets the SIMD kernels may use.
#pragma once
#include <cstdint>

struct ProcessorFeatures {
  uint32_t featureWord = 0;     // CPUID leaf 1, EDX
  uint32_t extFeatureWord = 0;  // CPUID leaf 1, ECX
  char vendor[13] = {};
  bool mmx = false;
  bool sse = false;
  bool sse2 = false;
  bool sse41 = false;
  bool avx2 = false;  // AVX2 present and its registers saved by the system
};

// Asks the processor (CPUID leaves 0 and 1). Returns 1; on a processor
// without CPUID every word is 0 and the vendor text is "UnknownVendr".
int QueryCPUID(uint32_t* featureWord, uint32_t* extFeatureWord, char* vendor13);

// The process-wide record, filled once (thread-safe) by the first call.
const ProcessorFeatures& GetProcessorFeatures();

// True when the SIMD classes may be used: MMX, SSE and SSE2 present (every
// SIMD class needs SSE2; kernels using SSE4.1 are chosen separately by
// GetProcessorFeatures().sse41, AVX2 ones by .avx2). The result is cached
// for the process.
bool DetectSIMDSupport();
