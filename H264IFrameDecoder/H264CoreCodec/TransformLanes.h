// What the SIMD transform kernels share: rows of eight samples in 16-bit
// lanes, the add-and-clip of a residual, and the 8-point and 4-point inverse
// transform butterflies written once over a vector of 32-bit lanes (Ops gives the vector
// type V and its wrapping Add, Sub and arithmetic Sra<k>): Transform8 of
// Transform.cpp on every lane at once (Transform_sse2.cpp: four lanes,
// Transform_avx2.cpp: eight). SSE2 only, so that every kernel file may
// include it.
#pragma once

#include <emmintrin.h>

#include "SampleTraits.h"

// Internal to each file that includes it: the kernel files are compiled
// for different instruction sets, and no definition may be shared between
// them.
namespace {
namespace transform_lanes {

// Eight samples of one row as 16-bit lanes, and back (v already clipped).
inline __m128i LoadRow8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadRow8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline void StoreRow8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreRow8(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}

// prediction + residual (both signed 16-bit) with saturation, then the clip.
template <typename Pixel>
inline __m128i AddClip(__m128i pred, __m128i residual) {
  const __m128i sum = _mm_adds_epi16(pred, residual);
  return _mm_max_epi16(_mm_min_epi16(sum, _mm_set1_epi16(SampleTraits<Pixel>::kMax)), _mm_setzero_si128());
}

template <class Ops>
inline void Butterfly8Lanes(typename Ops::V* d) {
  typedef typename Ops::V V;
  const V d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4], d5 = d[5], d6 = d[6], d7 = d[7];
  const V e0 = Ops::Add(d0, d4);
  const V e1 = Ops::Sub(Ops::Sub(d5, d3), Ops::Add(d7, Ops::template Sra<1>(d7)));
  const V e2 = Ops::Sub(d0, d4);
  const V e3 = Ops::Sub(Ops::Add(d1, d7), Ops::Add(d3, Ops::template Sra<1>(d3)));
  const V e4 = Ops::Sub(Ops::template Sra<1>(d2), d6);
  const V e5 = Ops::Sub(Ops::Add(d7, Ops::Add(d5, Ops::template Sra<1>(d5))), d1);
  const V e6 = Ops::Add(d2, Ops::template Sra<1>(d6));
  const V e7 = Ops::Add(Ops::Add(d3, d5), Ops::Add(d1, Ops::template Sra<1>(d1)));
  const V f0 = Ops::Add(e0, e6);
  const V f1 = Ops::Add(e1, Ops::template Sra<2>(e7));
  const V f2 = Ops::Add(e2, e4);
  const V f3 = Ops::Add(e3, Ops::template Sra<2>(e5));
  const V f4 = Ops::Sub(e2, e4);
  const V f5 = Ops::Sub(Ops::template Sra<2>(e3), e5);
  const V f6 = Ops::Sub(e0, e6);
  const V f7 = Ops::Sub(e7, Ops::template Sra<2>(e1));
  d[0] = Ops::Add(f0, f7);
  d[1] = Ops::Add(f2, f5);
  d[2] = Ops::Add(f4, f3);
  d[3] = Ops::Add(f6, f1);
  d[4] = Ops::Sub(f6, f1);
  d[5] = Ops::Sub(f4, f3);
  d[6] = Ops::Sub(f2, f5);
  d[7] = Ops::Sub(f0, f7);
}

// Transform4 of Transform.cpp on every lane at once.
template <class Ops>
inline void Butterfly4Lanes(typename Ops::V* d) {
  typedef typename Ops::V V;
  const V e0 = Ops::Add(d[0], d[2]);
  const V e1 = Ops::Sub(d[0], d[2]);
  const V e2 = Ops::Sub(Ops::template Sra<1>(d[1]), d[3]);
  const V e3 = Ops::Add(d[1], Ops::template Sra<1>(d[3]));
  d[0] = Ops::Add(e0, e3);
  d[1] = Ops::Add(e1, e2);
  d[2] = Ops::Sub(e1, e2);
  d[3] = Ops::Sub(e0, e3);
}

}  // namespace transform_lanes
}  // namespace
