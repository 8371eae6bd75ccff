// The 16-pixel row kernels of the SIMD YCbCr block output (SSE2). Each
// equals the plain pair writer of YuvBlocks.cpp under the SIMD limits.
#include <emmintrin.h>

#include "transform/formatters/blocks/YuvBlocks.h"

namespace avci {

namespace {

// The load and store are the unaligned forms, so neither the sample rows nor the output address
// needs 16-byte alignment.
inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// min(255, (max(0, s) + 32) >> 6) in words.
inline __m128i UcharWords(__m128i s) {
  // Negatives must go to zero first, since the unsigned add and logical shift below would read
  // them as large values.
  s = _mm_max_epi16(s, _mm_setzero_si128());
  // The result can still exceed 255 (32767 gives 512); the callers' saturating pack supplies that
  // upper limit.
  return _mm_srli_epi16(_mm_adds_epu16(s, _mm_set1_epi16(32)), 6);
}

// min(max(s, 0), 16383) * 4 clamped to 0x0100..0xFEFF (unsigned, through the
// signed range).
inline __m128i Ushort106Words(__m128i s) {
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
  // The cap keeps the shift by 2 inside 16 bits: 16383 becomes 65532, while 16384 would wrap to 0.
  s = _mm_min_epi16(_mm_max_epi16(s, _mm_setzero_si128()), _mm_set1_epi16(16383));
  // SSE2 has only signed 16-bit min and max, so flipping the top bit maps unsigned order onto
  // signed order; sample 0 becomes 0x8000, is raised to 0x8100 and flips back to 0x0100.
  __m128i w = _mm_xor_si128(_mm_slli_epi16(s, 2), bias);
  w = _mm_max_epi16(w, _mm_set1_epi16(int16_t(0x0100 ^ 0x8000)));
  w = _mm_min_epi16(w, _mm_set1_epi16(int16_t(0xFEFF ^ 0x8000)));
  return _mm_xor_si128(w, bias);
}

}  // namespace

// Reads eight samples through each pointer and writes exactly 32 bytes, so it fits only lines of
// eight pairs.
void YuvBlockRowUcharSse2(const int16_t* yl, const int16_t* yr, const int16_t* cb,
                          const int16_t* cr, uint8_t* out, uint32_t order) {
  const __m128i y = _mm_packus_epi16(UcharWords(Load(yl)), UcharWords(Load(yr)));
  const __m128i u = _mm_packus_epi16(UcharWords(Load(cb)), _mm_setzero_si128());
  const __m128i v = _mm_packus_epi16(UcharWords(Load(cr)), _mm_setzero_si128());
  const __m128i lo = _mm_set1_epi8(1), hi = _mm_set1_epi8(int8_t(254));
  const __m128i yc = _mm_min_epu8(_mm_max_epu8(y, lo), hi);
  // Only the low eight bytes of u and v are interleaved, so the zeros packed above them never
  // reach the output.
  const __m128i c = _mm_min_epu8(_mm_max_epu8(_mm_unpacklo_epi8(u, v), lo), hi);  // Cb Cr ..
  if (order == 2) {
    Store(out, _mm_unpacklo_epi8(c, yc));
    Store(out + 16, _mm_unpackhi_epi8(c, yc));
  } else {
    Store(out, _mm_unpacklo_epi8(yc, c));
    Store(out + 16, _mm_unpackhi_epi8(yc, c));
  }
}

void YuvBlockRowUshort106Sse2(const int16_t* yl, const int16_t* yr, const int16_t* cb,
                              const int16_t* cr, uint8_t* out, uint32_t order) {
  const __m128i y0 = Ushort106Words(Load(yl)), y1 = Ushort106Words(Load(yr));
  const __m128i u = Ushort106Words(Load(cb)), v = Ushort106Words(Load(cr));
  // c0 carries the four chroma pairs of the left eight pixels and c1 those of the right, matching
  // y0 and y1.
  const __m128i c0 = _mm_unpacklo_epi16(u, v), c1 = _mm_unpackhi_epi16(u, v);
  const bool cbFirst = order == 2;
  auto pair = [cbFirst](__m128i y, __m128i c, bool high) {
    if (cbFirst) return high ? _mm_unpackhi_epi16(c, y) : _mm_unpacklo_epi16(c, y);
    return high ? _mm_unpackhi_epi16(y, c) : _mm_unpacklo_epi16(y, c);
  };
  Store(out, pair(y0, c0, false));
  Store(out + 16, pair(y0, c0, true));
  Store(out + 32, pair(y1, c1, false));
  Store(out + 48, pair(y1, c1, true));
}

}  // namespace avci
