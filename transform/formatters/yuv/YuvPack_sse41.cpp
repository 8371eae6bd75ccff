// The SSE4.1 form of the 10-bit-in-16 packer: the unsigned word clamp in one
// instruction each way. Reached only through ProcessorKernels when the
// processor test found SSE4.1. Equals PackUshort106Plain.
#include <smmintrin.h>

#include "YuvPlanes10.h"

namespace avci {

void PackUshort106Sse41(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  const __m128i lo = _mm_set1_epi16(int16_t(p.lo));
  const __m128i hi = _mm_set1_epi16(int16_t(p.hi));
  auto load = [](const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto store = [](uint8_t* q, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v); };
  auto word = [&](__m128i x) { return _mm_min_epu16(_mm_max_epu16(_mm_slli_epi16(x, 6), lo), hi); };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 64) {
    const __m128i y0 = word(load(y + 2 * m)), y1 = word(load(y + 2 * m + 8));
    const __m128i u = word(load(cb + m)), v = word(load(cr + m));
    const __m128i c0 = _mm_unpacklo_epi16(u, v), c1 = _mm_unpackhi_epi16(u, v);
    if (order == 2) {
      store(out, _mm_unpacklo_epi16(c0, y0));
      store(out + 16, _mm_unpackhi_epi16(c0, y0));
      store(out + 32, _mm_unpacklo_epi16(c1, y1));
      store(out + 48, _mm_unpackhi_epi16(c1, y1));
    } else {
      store(out, _mm_unpacklo_epi16(y0, c0));
      store(out + 16, _mm_unpackhi_epi16(y0, c0));
      store(out + 32, _mm_unpacklo_epi16(y1, c1));
      store(out + 48, _mm_unpackhi_epi16(y1, c1));
    }
  }
  PackUshort106Plain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

}  // namespace avci
