// The body of the 10-bit-in-16 word packer, shared by its SSE2 and SSE4.1
// forms, which differ only in the unsigned word clamp. Internal linkage: each
// instruction-set file gets its own copy, compiled with its own flags.
#pragma once
#include <emmintrin.h>

#include "transform/formatters/yuv/YuvPacked.h"

namespace avci {
namespace {

// Words (x << 6) mod 65536 clamped by `clamp`, 16 pixels per step; the rest
// of the line by the plain kernel. Equals PackUshort106Plain.
template <class Clamp>
inline void PackWords(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                      uint8_t* out, uint32_t order, PackPolicy p, Clamp clamp) {
  auto load = [](const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto store = [](uint8_t* q, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v); };
  auto word = [&](__m128i x) { return clamp(_mm_slli_epi16(x, 6)); };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 64) {
    const __m128i y0 = word(load(y + 2 * m)), y1 = word(load(y + 2 * m + 8));
    const __m128i u = word(load(cb + m)), v = word(load(cr + m));
    const __m128i c0 = _mm_unpacklo_epi16(u, v), c1 = _mm_unpackhi_epi16(u, v);
    const bool chromaFirst = order == 2;
    const __m128i a0 = chromaFirst ? c0 : y0, b0 = chromaFirst ? y0 : c0;
    const __m128i a1 = chromaFirst ? c1 : y1, b1 = chromaFirst ? y1 : c1;
    store(out, _mm_unpacklo_epi16(a0, b0));
    store(out + 16, _mm_unpackhi_epi16(a0, b0));
    store(out + 32, _mm_unpacklo_epi16(a1, b1));
    store(out + 48, _mm_unpackhi_epi16(a1, b1));
  }
  PackUshort106Plain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

}  // namespace
}  // namespace avci
