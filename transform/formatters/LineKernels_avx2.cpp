// AVX2 kernels of the framework, reached only through a kernel set's AVX2
// slot. Each equals its plain twin.
#include <immintrin.h>

#include "transform/formatters/LineKernels.h"

namespace avci {

void AverageAvx2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  auto load = [](const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_avg_epu16(load(a + i), load(b + i)));
  AverageSse2(a + i, b + i, out + i, n - i);
}

}  // namespace avci
