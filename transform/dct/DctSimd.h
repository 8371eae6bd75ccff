// SSE2 value types of the DCT networks: eight lanes of the scalar types of
// DctArith.h with the same operators (V32: eight 32-bit lanes in two
// registers, V16: eight 16-bit lanes), loads, stores and 8x8 transposes.
// Only SSE2 is used. Loads and stores are unaligned.
#pragma once
#include <emmintrin.h>

#include <cstdint>

namespace dct {

inline __m128i LoadRow(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreRow(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// ---- eight 32-bit lanes ----
struct V32 {
  __m128i lo, hi;  // lanes 0..3, 4..7
};
// a x k modulo 2^32 per 32-bit lane, for factors k in 0..65535 (every
// factor of the networks): with a = hi x 2^16 + lo, a x k = lo x k +
// (hi x k) x 2^16, formed by 16-bit multiplies of a by k in both halves of
// the lane.
inline __m128i MulK32(__m128i a, __m128i kk /* k in both 16-bit halves */) {
  const __m128i p = _mm_mullo_epi16(a, kk);  // low halves of lo x k and hi x k
  const __m128i q = _mm_mulhi_epu16(a, kk);  // high half of lo x k (unsigned)
  return _mm_add_epi32(p, _mm_slli_epi32(q, 16));
}
inline __m128i Halves(__m128i k) { return _mm_or_si128(k, _mm_slli_epi32(k, 16)); }
inline V32 operator+(V32 a, V32 b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline V32 operator-(V32 a, V32 b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
inline V32 operator+(V32 a, int32_t k) {
  const __m128i kk = _mm_set1_epi32(k);
  return {_mm_add_epi32(a.lo, kk), _mm_add_epi32(a.hi, kk)};
}
// Products by a factor (the right operand): lanes of 0..65535.
inline V32 operator*(V32 a, V32 k) { return {MulK32(a.lo, Halves(k.lo)), MulK32(a.hi, Halves(k.hi))}; }
inline V32 operator*(V32 a, int32_t k) {
  const __m128i kk = _mm_set1_epi32(int32_t((uint32_t(k) << 16) | (uint32_t(k) & 0xFFFF)));
  return {MulK32(a.lo, kk), MulK32(a.hi, kk)};
}
inline V32 operator>>(V32 a, int n) { return {_mm_srai_epi32(a.lo, n), _mm_srai_epi32(a.hi, n)}; }
inline V32 operator<<(V32 a, int n) { return {_mm_slli_epi32(a.lo, n), _mm_slli_epi32(a.hi, n)}; }
inline V32 Splat32(int32_t k) { return {_mm_set1_epi32(k), _mm_set1_epi32(k)}; }
inline V32 Lanes32(const int32_t (&k)[8]) {
  return {_mm_setr_epi32(k[0], k[1], k[2], k[3]), _mm_setr_epi32(k[4], k[5], k[6], k[7])};
}
inline __m128i Min32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}
inline __m128i Max32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}
inline V32 Min(V32 a, V32 b) { return {Min32(a.lo, b.lo), Min32(a.hi, b.hi)}; }
inline V32 Max(V32 a, V32 b) { return {Max32(a.lo, b.lo), Max32(a.hi, b.hi)}; }
// Lane-wise choice: mask lanes all ones take a, zero lanes take b.
inline V32 Select(V32 m, V32 a, V32 b) {
  return {_mm_or_si128(_mm_and_si128(m.lo, a.lo), _mm_andnot_si128(m.lo, b.lo)),
          _mm_or_si128(_mm_and_si128(m.hi, a.hi), _mm_andnot_si128(m.hi, b.hi))};
}
// Sign-extends eight 16-bit lanes.
inline V32 Widen(__m128i v) {
  return {_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)};
}
// Eight lanes packed to 16 bits with signed saturation.
inline __m128i PackSat(V32 a) { return _mm_packs_epi32(a.lo, a.hi); }
inline V32 Sat16(V32 a) { return Widen(PackSat(a)); }
// Eight lanes reduced to their low 16 bits.
inline __m128i PackWrap(V32 a) {
  const __m128i lo = _mm_srai_epi32(_mm_slli_epi32(a.lo, 16), 16);
  const __m128i hi = _mm_srai_epi32(_mm_slli_epi32(a.hi, 16), 16);
  return _mm_packs_epi32(lo, hi);
}

// ---- eight 16-bit lanes ----
struct V16 {
  __m128i v;
};
inline V16 operator+(V16 a, V16 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline V16 operator-(V16 a, V16 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline V16 operator+(V16 a, int32_t k) { return {_mm_add_epi16(a.v, _mm_set1_epi16(int16_t(k)))}; }
inline V16 operator<<(V16 a, int n) { return {_mm_slli_epi16(a.v, n)}; }
inline V16 operator>>(V16 a, int n) { return {_mm_srai_epi16(a.v, n)}; }
inline V16 MulHi(V16 a, int32_t k) { return {_mm_mulhi_epi16(a.v, _mm_set1_epi16(int16_t(k)))}; }
inline V16 MulHi(V16 a, V16 k) { return {_mm_mulhi_epi16(a.v, k.v)}; }
inline V16 MulRoundSat(V16 a, int32_t k, int32_t round, int shift) {
  const __m128i kr = _mm_set1_epi32(int32_t((uint32_t(uint16_t(round)) << 16) | uint16_t(k)));
  const __m128i one = _mm_set1_epi16(1);
  // a x k + 1 x round per 32-bit lane; every round used (at most 16384) fits 16 bits.
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a.v, one), kr);
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a.v, one), kr);
  return {_mm_packs_epi32(_mm_sra_epi32(lo, _mm_cvtsi32_si128(shift)),
                          _mm_sra_epi32(hi, _mm_cvtsi32_si128(shift)))};
}
inline V16 Min(V16 a, V16 b) { return {_mm_min_epi16(a.v, b.v)}; }
inline V16 Max(V16 a, V16 b) { return {_mm_max_epi16(a.v, b.v)}; }
inline V16 AvgU(V16 a, V16 b) { return {_mm_avg_epu16(a.v, b.v)}; }
inline V16 Splat16(int32_t k) { return {_mm_set1_epi16(int16_t(k))}; }
inline V16 Lanes16(const int16_t (&k)[8]) {
  return {_mm_setr_epi16(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7])};
}

// 8x8 transpose of 16-bit values: r[i] lane j becomes r[j] lane i.
inline void Transpose8x16(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

// 4x4 transpose of 32-bit values.
inline void Transpose4x32(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
  const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2), b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3), d = _mm_unpackhi_epi64(t1, t3);
}
// 8x8 transpose of 32-bit values.
inline void Transpose8x32(V32 r[8]) {
  Transpose4x32(r[0].lo, r[1].lo, r[2].lo, r[3].lo);
  Transpose4x32(r[4].hi, r[5].hi, r[6].hi, r[7].hi);
  Transpose4x32(r[0].hi, r[1].hi, r[2].hi, r[3].hi);
  Transpose4x32(r[4].lo, r[5].lo, r[6].lo, r[7].lo);
  for (int i = 0; i < 4; ++i) {
    const __m128i t = r[i].hi;
    r[i].hi = r[i + 4].lo;
    r[i + 4].lo = t;
  }
}

}  // namespace dct
