// SSE4.1 kernels of the framework, reached only through a kernel set's
// SSE4.1 slot. Each equals its plain twin.
#include <smmintrin.h>

#include "transform/formatters/LineKernels.h"

namespace avci {

void ClampSse41(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi) {
  const __m128i l = _mm_set1_epi16(int16_t(lo)), h = _mm_set1_epi16(int16_t(hi));
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_min_epu16(_mm_max_epu16(x, l), h));
  }
  ClampPlain(in + i, out + i, n - i, lo, hi);
}

}  // namespace avci
