// SSE2 forms of the RGB input kernels. Each equals its plain statement in
// RgbInputSimd.cpp (Scale16Plain, FinishPlain) value for value: the 32-bit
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

}  // namespace

const RgbInputKernels& Sse2RgbInputKernels() {
  static const RgbInputKernels k{&Scale16Sse2, &FinishSse2};
  return k;
}

}  // namespace avci
