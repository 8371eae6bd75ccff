// SSE2 forms of the RGB input kernels. Each equals its plain statement in
// RgbInputSimd.cpp (Scale16Plain, FinishPlain, WidenPlain) value for value: the 32-bit
// products come from the low and high halves of unsigned 16 x 16-bit
// multiplies by the coefficients' magnitudes, added or subtracted by sign.
#include <emmintrin.h>

#include "transform/formatters/input/RgbInput.h"

namespace avci {

namespace {

// acc += k x v for the 8 u16 lanes of v (two vectors of four 32-bit sums).
inline void MulAcc(__m128i v, int32_t k, __m128i& lo, __m128i& hi) {
  const __m128i m = _mm_set1_epi16(int16_t(k < 0 ? -k : k));
  const __m128i pl = _mm_mullo_epi16(v, m), ph = _mm_mulhi_epu16(v, m);
  const __m128i p0 = _mm_unpacklo_epi16(pl, ph), p1 = _mm_unpackhi_epi16(pl, ph);
  if (k < 0) {
    lo = _mm_sub_epi32(lo, p0);
    hi = _mm_sub_epi32(hi, p1);
  } else {
    lo = _mm_add_epi32(lo, p0);
    hi = _mm_add_epi32(hi, p1);
  }
}

// (k . RGB + 8192) >> 14 (+ offset) for 8 pixels.
inline void Weighted(__m128i r, __m128i g, __m128i b, const int32_t* k, int32_t offset,
                     __m128i& lo, __m128i& hi) {
  lo = hi = _mm_set1_epi32(8192);
  MulAcc(r, k[0], lo, hi);
  MulAcc(g, k[1], lo, hi);
  MulAcc(b, k[2], lo, hi);
  const __m128i o = _mm_set1_epi32(offset);
  lo = _mm_add_epi32(_mm_srai_epi32(lo, 14), o);
  hi = _mm_add_epi32(_mm_srai_epi32(hi, 14), o);
}

inline __m128i Evens(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m128i Odds(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Chroma of the 8 even pixels of c[0..3] (pixels 0-3, 4-7, 8-11, 12-15).
inline void EvenChroma(const __m128i* c, bool filter, int32_t* out) {
  const __m128i e0 = Evens(c[0], c[1]), e1 = Evens(c[2], c[3]);
  if (!filter) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), e0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), e1);
    return;
  }
  const __m128i o0 = Odds(c[0], c[1]), o1 = Odds(c[2], c[3]);
  // Left neighbours: pixel 0 itself, then the odd pixels 1, 3, .., 13.
  const __m128i first = _mm_and_si128(e0, _mm_setr_epi32(-1, 0, 0, 0));
  const __m128i l0 = _mm_or_si128(_mm_slli_si128(o0, 4), first);
  const __m128i l1 = _mm_or_si128(_mm_srli_si128(o0, 12), _mm_slli_si128(o1, 4));
  const __m128i f0 = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(l0, o0), _mm_slli_epi32(e0, 1)), 2);
  const __m128i f1 = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(l1, o1), _mm_slli_epi32(e1, 1)), 2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), f0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), f1);
}

void Scale16Sse2(const uint16_t* r, const uint16_t* g, const uint16_t* b, const RgbToYuvMatrix& m,
                 bool filter, Scale16Row& out) {
  __m128i cb[4], cr[4];
  for (int h = 0; h < 2; ++h) {
    const __m128i R = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 8 * h));
    const __m128i G = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 8 * h));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * h));
    __m128i lo, hi;
    Weighted(R, G, B, m.y, 0, lo, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.y + 8 * h), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.y + 8 * h + 4), hi);
    Weighted(R, G, B, m.cb, 32768, cb[2 * h], cb[2 * h + 1]);
    Weighted(R, G, B, m.cr, 32768, cr[2 * h], cr[2 * h + 1]);
  }
  EvenChroma(cb, filter, out.cb);
  EvenChroma(cr, filter, out.cr);
}

void FinishSse2(const int32_t* z, int16_t* out, uint32_t n, FinishRule r) {
  const __m128i add = _mm_set1_epi32(r.add), sh = _mm_cvtsi32_si128(int(r.shift));
  const __m128i fold = _mm_cvtsi32_si128(int(r.fold)), keep = _mm_set1_epi32(r.fold ? -1 : 0);
  const __m128i lo = _mm_set1_epi16(r.lo), hi = _mm_set1_epi16(r.hi), lv = _mm_set1_epi16(r.level);
  for (uint32_t i = 0; i < n; i += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i + 4));
    a = _mm_sub_epi32(a, _mm_and_si128(_mm_sra_epi32(a, fold), keep));
    b = _mm_sub_epi32(b, _mm_and_si128(_mm_sra_epi32(b, fold), keep));
    a = _mm_sra_epi32(_mm_add_epi32(a, add), sh);
    b = _mm_sra_epi32(_mm_add_epi32(b, add), sh);
    __m128i v = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(v, lv));
  }
}

// The word scaling of a 16-bit pixel type (8 lanes).
inline __m128i ScaleWords(RgbIn t, __m128i x) {
  switch (t) {
    case RgbIn::kShort:  // 64 ((x - (x >> 8) + 32) >> 6)
      return _mm_slli_epi16(_mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(32)), 6), 6);
    case RgbIn::kUshort214: {  // clamp to 0..16384, then 4 w, less one above 8192
      const __m128i w = _mm_min_epi16(_mm_max_epi16(x, _mm_setzero_si128()), _mm_set1_epi16(16384));
      return _mm_add_epi16(_mm_slli_epi16(w, 2), _mm_cmpgt_epi16(w, _mm_set1_epi16(8192)));
    }
    default: return x;
  }
}

void WidenSse2(RgbIn t, uint32_t order, const uint8_t* px, uint16_t* r, uint16_t* g, uint16_t* b) {
  // Element positions of R, G, B in a pixel.
  const bool argb = order == kRgbOrderArgb;
  const int at[3] = {argb ? 1 : 2, argb ? 2 : 1, argb ? 3 : 0};
  uint16_t* dst[3] = {r, g, b};
  if (t == RgbIn::kUchar) {
    // A pixel is one 32-bit lane; element e is byte e of it.
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 16 * i));
    const __m128i m = _mm_set1_epi32(0xFF);
    for (int c = 0; c < 3; ++c) {
      const int sh = 8 * at[c];
      __m128i e[4];
      for (int i = 0; i < 4; ++i) e[i] = _mm_and_si128(_mm_srl_epi32(v[i], _mm_cvtsi32_si128(sh)), m);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[c]), _mm_slli_epi16(_mm_packs_epi32(e[0], e[1]), 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[c] + 8), _mm_slli_epi16(_mm_packs_epi32(e[2], e[3]), 8));
    }
    return;
  }
  // 16-bit elements: two pixels per vector; a 4x4 word transpose per pair of
  // vectors gives elements 0 and 1, 2 and 3 of four pixels.
  __m128i e01[4], e23[4];
  for (int q = 0; q < 4; ++q) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32 * q));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32 * q + 16));
    const __m128i a = _mm_unpacklo_epi16(v0, v1), c = _mm_unpackhi_epi16(v0, v1);
    // a: p0e0 p2e0 p0e1 p2e1 p0e2 p2e2 p0e3 p2e3, c: the same of p1 and p3.
    const __m128i lo = _mm_unpacklo_epi16(a, c), hi = _mm_unpackhi_epi16(a, c);
    // lo: e0 then e1 of pixels 0..3 of the pair of vectors, hi: e2 then e3.
    e01[q] = lo;
    e23[q] = hi;
  }
  for (int c = 0; c < 3; ++c) {
    const int e = at[c];
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i x0 = e < 2 ? e01[2 * h] : e23[2 * h], x1 = e < 2 ? e01[2 * h + 1] : e23[2 * h + 1];
      half[h] = (e & 1) ? _mm_unpackhi_epi64(x0, x1) : _mm_unpacklo_epi64(x0, x1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[c]), ScaleWords(t, half[0]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[c] + 8), ScaleWords(t, half[1]));
  }
}

}  // namespace

const RgbInputKernels& Sse2RgbInputKernels() {
  static const RgbInputKernels k{&Scale16Sse2, &FinishSse2, &WidenSse2};
  return k;
}

}  // namespace avci
