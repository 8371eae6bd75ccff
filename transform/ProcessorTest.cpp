#include "transform/ProcessorTest.h"

#include <cpuid.h>

#include <cstring>

int QueryCPUID(uint32_t* featureWord, uint32_t* extFeatureWord, char* vendor13) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  uint32_t edx1 = 0, ecx1 = 0;
  char vendor[13] = "UnknownVendr";
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    std::memcpy(vendor + 0, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = 0;
    if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
      edx1 = d;
      ecx1 = c;
    }
  }
  if (featureWord) *featureWord = edx1;
  if (extFeatureWord) *extFeatureWord = ecx1;
  if (vendor13) std::memcpy(vendor13, vendor, 13);
  return 1;
}

namespace {

ProcessorFeatures Probe() {
  ProcessorFeatures f;
  QueryCPUID(&f.featureWord, &f.extFeatureWord, f.vendor);
  f.mmx = (f.featureWord >> 23) & 1u;
  f.sse = (f.featureWord >> 25) & 1u;
  f.sse2 = (f.featureWord >> 26) & 1u;
  f.sse41 = (f.extFeatureWord >> 19) & 1u;
  // The compiler's probe also checks that the system saves the YMM registers;
  // initialised here, as the first call may come from a static constructor.
  __builtin_cpu_init();
  f.avx2 = __builtin_cpu_supports("avx2");
  return f;
}

}  // namespace

const ProcessorFeatures& GetProcessorFeatures() {
  static const ProcessorFeatures features = Probe();  // one-time, thread-safe
  return features;
}

bool DetectSIMDSupport() {
  const ProcessorFeatures& f = GetProcessorFeatures();
  return f.mmx && f.sse && f.sse2;
}
