// The v210 packer with byte shuffles (SSSE3, compiled with the SSE4.1 set):
// one group of six pixels per step, each word's three fields gathered into
// 32-bit lanes and merged. Reached only through the raster's SSE4.1 slot.
// Equals PackV210Plain.
#include <smmintrin.h>

#include "transform/formatters/yuv/YuvRasters10.h"

namespace avci {

void PackV210Sse41(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p) {
  // Lane i of a field takes word k of a source: bytes 2k, 2k + 1, then zeros.
  const char Z = char(0x80);
#define W(k) char(2 * (k)), char(2 * (k) + 1), Z, Z
#define N Z, Z, Z, Z
  // uv: Cb0 Cr0 Cb1 Cr1 Cb2 Cr2; y: Y0 .. Y5. Words: f0 | f1 << 10 | f2 << 20.
  const __m128i f0uv = _mm_setr_epi8(W(0), N, W(3), N), f0y = _mm_setr_epi8(N, W(1), N, W(4));
  const __m128i f1uv = _mm_setr_epi8(N, W(2), N, W(5)), f1y = _mm_setr_epi8(W(0), N, W(3), N);
  const __m128i f2uv = _mm_setr_epi8(W(1), N, W(4), N), f2y = _mm_setr_epi8(N, W(2), N, W(5));
#undef W
#undef N
  const __m128i mask = _mm_set1_epi16(1023);
  const __m128i lo = _mm_set1_epi16(int16_t(p.inLo > 1023 ? 1023 : p.inLo));
  const __m128i hi = _mm_set1_epi16(int16_t(p.inHi > 1023 ? 1023 : p.inHi));
  auto load = [&](const uint16_t* q) {
    const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), mask);
    return _mm_min_epu16(_mm_max_epu16(x, lo), hi);
  };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 3, out += 16) {
    const __m128i yy = load(y + 2 * m);
    const __m128i uv = _mm_unpacklo_epi16(load(cb + m), load(cr + m));
    const __m128i a = _mm_or_si128(_mm_shuffle_epi8(uv, f0uv), _mm_shuffle_epi8(yy, f0y));
    const __m128i b = _mm_or_si128(_mm_shuffle_epi8(uv, f1uv), _mm_shuffle_epi8(yy, f1y));
    const __m128i c = _mm_or_si128(_mm_shuffle_epi8(uv, f2uv), _mm_shuffle_epi8(yy, f2y));
    const __m128i w = _mm_or_si128(a, _mm_or_si128(_mm_slli_epi32(b, 10), _mm_slli_epi32(c, 20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
  }
  PackV210Plain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

}  // namespace avci
