// SSE2 pieces shared by the RGB line kernels (RgbLinesSimd.cpp,
// Rgb8KernelsSimd.cpp): unaligned loads and stores, the clamp of 32-bit
// components to 16-bit words, the maps of a word into each raster and the
// interleave of component rows into pixels. Included only by SSE2 sources.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "transform/formatters/rgb/RgbLines.h"

namespace avci {
namespace rgbsimd {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// 32-bit terms of eight chroma pairs: [0] pairs 0..3, [1] pairs 4..7.
struct Terms { __m128i r[2], g[2], b[2]; };

// Full 32-bit products of eight signed words with eight signed words.
inline void Product(__m128i c, __m128i k, __m128i out[2]) {
  const __m128i lo = _mm_mullo_epi16(c, k), hi = _mm_mulhi_epi16(c, k);
  out[0] = _mm_unpacklo_epi16(lo, hi);
  out[1] = _mm_unpackhi_epi16(lo, hi);
}

// The eight 16-byte stores of a group: pixels 2i, 2i+1 in out[i].
template <uint32_t Order>
inline void PackGroup(__m128i r0, __m128i g0, __m128i b0, __m128i r1, __m128i g1, __m128i b1,
                      __m128i a, __m128i out[8]) {
  auto half = [&](__m128i r, __m128i g, __m128i b, __m128i* o) {
    // BGRA: (B, G) with (R, A); ARGB: (A, R) with (G, B).
    const __m128i p = Order == 8 ? _mm_unpacklo_epi16(b, g) : _mm_unpacklo_epi16(a, r);
    const __m128i q = Order == 8 ? _mm_unpacklo_epi16(r, a) : _mm_unpacklo_epi16(g, b);
    const __m128i P = Order == 8 ? _mm_unpackhi_epi16(b, g) : _mm_unpackhi_epi16(a, r);
    const __m128i Q = Order == 8 ? _mm_unpackhi_epi16(r, a) : _mm_unpackhi_epi16(g, b);
    o[0] = _mm_unpacklo_epi32(p, q);
    o[1] = _mm_unpackhi_epi32(p, q);
    o[2] = _mm_unpacklo_epi32(P, Q);
    o[3] = _mm_unpackhi_epi32(P, Q);
  };
  half(r0, g0, b0, out);
  half(r1, g1, b1, out + 4);
}

// clamp(v, 0, 65535) of four 32-bit lanes, with 32768 subtracted so that a
// signed pack gives the word.
inline __m128i ClampBiased(__m128i v) {
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(65535);
  v = _mm_andnot_si128(_mm_cmpgt_epi32(zero, v), v);
  const __m128i over = _mm_cmpgt_epi32(v, top);
  v = _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, top));
  return _mm_sub_epi32(v, _mm_set1_epi32(32768));
}

// Words of 8 pixels from two 4-lane halves.
inline __m128i Narrow(__m128i a, __m128i b) {
  return _mm_xor_si128(_mm_packs_epi32(ClampBiased(a), ClampBiased(b)), _mm_set1_epi16(int16_t(0x8000)));
}

// The raster's map of a 16-bit component (RgbLines.h).
template <RgbRaster R> inline __m128i MapWords(__m128i v) {
  if (R == RgbRaster::kUshort106) return _mm_and_si128(v, _mm_set1_epi16(int16_t(0xFFC0)));
  if (R == RgbRaster::kUshort214) {
    const __m128i h = _mm_srli_epi16(v, 1), k = _mm_set1_epi16(2394);
    const __m128i lo = _mm_mullo_epi16(h, k), hi = _mm_mulhi_epu16(h, k);
    const __m128i off = _mm_set1_epi32(4900743);
    const __m128i a = _mm_srai_epi32(_mm_sub_epi32(_mm_unpacklo_epi16(lo, hi), off), 12);
    const __m128i b = _mm_srai_epi32(_mm_sub_epi32(_mm_unpackhi_epi16(lo, hi), off), 12);
    return _mm_packs_epi32(a, b);  // -1197 .. 17954
  }
  if (R == RgbRaster::kUchar) return _mm_srli_epi16(_mm_adds_epu16(v, _mm_set1_epi16(128)), 8);
  return v;
}

}  // namespace rgbsimd
}  // namespace avci
