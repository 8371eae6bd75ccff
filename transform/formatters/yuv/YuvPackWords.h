// The body of the 10-bit-in-16 word packer, shared by its SSE2 and SSE4.1
// forms, which differ only in the unsigned word clamp. Internal linkage: each
// instruction-set file gets its own copy, compiled with its own flags.
#pragma once
#include <emmintrin.h>

#include "transform/formatters/yuv/YuvPacked.h"

namespace avci {
namespace {

// Stores 8 pixel pairs of bytes in raster order (order 2: Cb Y0 Cr Y1, any
// other code Y0 Cb Y1 Cr): yy the 16 luma bytes, cc Cb0..7 then Cr0..7.
inline void StoreBytePairs(uint8_t* out, __m128i yy, __m128i cc, uint32_t order) {
  auto store = [](uint8_t* q, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), x); };
  const __m128i c = _mm_unpacklo_epi8(cc, _mm_srli_si128(cc, 8));  // cb0 cr0 cb1 cr1 ..
  const bool chromaFirst = order == 2;
  store(out, chromaFirst ? _mm_unpacklo_epi8(c, yy) : _mm_unpacklo_epi8(yy, c));
  store(out + 16, chromaFirst ? _mm_unpackhi_epi8(c, yy) : _mm_unpackhi_epi8(yy, c));
}

// Stores 8 pixel pairs of 16-bit samples in raster order (order 2: Cb Y0
// Cr Y1, any other code Y0 Cb Y1 Cr): y0 and y1 the 16 luma samples.
inline void StoreWordPairs(uint8_t* out, __m128i y0, __m128i y1, __m128i u, __m128i v,
                           uint32_t order) {
  auto store = [](uint8_t* q, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), x); };
  const __m128i c0 = _mm_unpacklo_epi16(u, v), c1 = _mm_unpackhi_epi16(u, v);
  const bool chromaFirst = order == 2;
  const __m128i a0 = chromaFirst ? c0 : y0, b0 = chromaFirst ? y0 : c0;
  const __m128i a1 = chromaFirst ? c1 : y1, b1 = chromaFirst ? y1 : c1;
  store(out, _mm_unpacklo_epi16(a0, b0));
  store(out + 16, _mm_unpackhi_epi16(a0, b0));
  store(out + 32, _mm_unpacklo_epi16(a1, b1));
  store(out + 48, _mm_unpackhi_epi16(a1, b1));
}

// 16-bit samples luma(x) and chroma(x) of 8 pixel pairs per step; the rest
// of the line by the plain kernel `tail` with the same policy.
template <class Luma, class Chroma>
inline void PackWordSamples(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                            uint8_t* out, uint32_t order, PackPolicy p, Luma luma, Chroma chroma,
                            void (*tail)(const uint16_t*, const uint16_t*, const uint16_t*, uint32_t,
                                         uint8_t*, uint32_t, PackPolicy)) {
  auto load = [](const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 64)
    StoreWordPairs(out, luma(load(y + 2 * m)), luma(load(y + 2 * m + 8)), chroma(load(cb + m)),
                   chroma(load(cr + m)), order);
  tail(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

// Words (x << 6) mod 65536 clamped by `clamp`. Equals PackUshort106Plain.
template <class Clamp>
inline void PackWords(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                      uint8_t* out, uint32_t order, PackPolicy p, Clamp clamp) {
  auto word = [&](__m128i x) { return clamp(_mm_slli_epi16(x, 6)); };
  PackWordSamples(y, cb, cr, pairs, out, order, p, word, word, PackUshort106Plain);
}

}  // namespace
}  // namespace avci
