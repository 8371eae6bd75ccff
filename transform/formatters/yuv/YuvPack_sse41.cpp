// The SSE4.1 form of the 10-bit-in-16 packer: the unsigned word clamp in one
// instruction each way. Reached only through the raster's SSE4.1 kernel
// slot. Equals PackUshort106Plain.
#include <smmintrin.h>

#include "transform/formatters/yuv/YuvPackWords.h"

namespace avci {

void PackUshort106Sse41(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  const __m128i lo = _mm_set1_epi16(int16_t(p.lo));
  const __m128i hi = _mm_set1_epi16(int16_t(p.hi));
  PackWords(y, cb, cr, pairs, out, order, p,
            [&](__m128i x) { return _mm_min_epu16(_mm_max_epu16(x, lo), hi); });
}

}  // namespace avci
