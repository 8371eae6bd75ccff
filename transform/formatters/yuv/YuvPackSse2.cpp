// SSE2 kernels of the packed 4:2:2 writers. Each equals its plain twin in
// YuvPacked.cpp for every input and policy: unaligned loads and stores,
// whole steps of 16 pixels, the rest of the line by the plain kernel.
#include <emmintrin.h>

#include "transform/formatters/yuv/YuvPackWords.h"

namespace avci {

// min(255, (x + 2) >> 2) then the policy clamp, 16 pixels per step.
void PackUcharSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p) {
  const __m128i two = _mm_set1_epi16(2);
  const __m128i lo = _mm_set1_epi8(char(p.lo > 255 ? 255 : p.lo));
  const __m128i hi = _mm_set1_epi8(char(p.hi > 255 ? 255 : p.hi));
  auto load = [](const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto narrow = [&](__m128i a, __m128i b) {
    // Saturating add: (65535 + 2) >> 2 and (65533 + 2) >> 2 both pack to 255.
    a = _mm_srli_epi16(_mm_adds_epu16(a, two), 2);
    b = _mm_srli_epi16(_mm_adds_epu16(b, two), 2);
    return _mm_min_epu8(_mm_max_epu8(_mm_packus_epi16(a, b), lo), hi);
  };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 32) {
    const __m128i yy = narrow(load(y + 2 * m), load(y + 2 * m + 8));
    StoreBytePairs(out, yy, narrow(load(cb + m), load(cr + m)), order);
  }
  PackUcharPlain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

// SSE2 has no unsigned word min/max, so the clamp runs on sign-flipped words.
void PackUshort106Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                       uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i lo = _mm_set1_epi16(int16_t(p.lo ^ 0x8000));
  const __m128i hi = _mm_set1_epi16(int16_t(p.hi ^ 0x8000));
  PackWords(y, cb, cr, pairs, out, order, p, [&](__m128i x) {
    x = _mm_xor_si128(x, flip);
    return _mm_xor_si128(_mm_min_epi16(_mm_max_epi16(x, lo), hi), flip);
  });
}

}  // namespace avci
