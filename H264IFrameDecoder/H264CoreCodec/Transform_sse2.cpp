// SSE2 forms of the dequantisation and inverse transforms. Each equals its
// plain twin in Transform.cpp for every input in the ranges Transform.h
// states:
// - products c * LS are built from their low and high 16-bit halves
//   (pmullw/pmulhw; exact because LS < 2^15) into 32-bit lanes;
// - scaling, butterflies and rounding run in 32-bit lanes, which wrap
//   modulo 2^32 exactly as the plain Wrap32 arithmetic does (the order of
//   additions is free in that arithmetic; the shifts apply to the same
//   values as in the plain form);
// - the residual is saturated to 16 bits (packssdw) and added to the
//   prediction with saturation (paddsw) before the clip: for predictions in
//   range that gives the exact Clip(prediction + r) of the plain form.
// The 8x8 kernel transforms the rows four at a time after a transpose of the
// dequantised block, transposes back and transforms the columns four at a
// time; it skips the row transform of four rows without levels and takes a
// block with only its DC level as the DC alone (both exact).
#include <emmintrin.h>

#include <cstring>

#include "SampleTraits.h"
#include "Transform.h"
#include "TransformLanes.h"

namespace {

using namespace transform_lanes;

inline int32_t ClampQpDiv6(int32_t q) { return q < 0 ? 0 : (q > 14 ? 14 : q); }

// --- sample rows -----------------------------------------------------------

// Two rows of four samples (row a in lanes 0..3, row b in lanes 4..7).
inline __m128i LoadRows4(const uint16_t* a, const uint16_t* b) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}
inline __m128i LoadRows4(const uint8_t* a, const uint8_t* b) {
  int32_t wa, wb;
  std::memcpy(&wa, a, 4);
  std::memcpy(&wb, b, 4);
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(wa), _mm_cvtsi32_si128(wb)),
                           _mm_setzero_si128());
}
inline void StoreRows4(uint16_t* a, uint16_t* b, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a), v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm_srli_si128(v, 8));
}
inline void StoreRows4(uint8_t* a, uint8_t* b, __m128i v) {
  const __m128i bytes = _mm_packus_epi16(v, v);
  const int32_t wa = _mm_cvtsi128_si32(bytes);
  const int32_t wb = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
  std::memcpy(a, &wa, 4);
  std::memcpy(b, &wb, 4);
}

// (h + 32) >> 6 of two vectors of 32-bit lanes, saturated to eight 16-bit
// lanes, where the + 32 was already added to the scaled DC: the DC reaches
// every output of both passes with weight 1 and is never shifted, so adding
// 32 to it adds exactly 32 to every h (also modulo 2^32).
inline __m128i Residual(__m128i lo, __m128i hi) {
  return _mm_packs_epi32(_mm_srai_epi32(lo, 6), _mm_srai_epi32(hi, 6));
}
// Adds the rounding 32 to lane 0 (the DC) of a row of scaled levels.
inline __m128i AddRoundingToDc(__m128i row0) { return _mm_add_epi32(row0, _mm_cvtsi32_si128(32)); }

// --- dequantisation --------------------------------------------------------

// The level scaling of eight levels into two vectors of 32-bit lanes
// (levels 0..3, 4..7): shift > 0 with left = true is << shift, otherwise
// (x + round) >> shift.
struct LevelScaler {
  __m128i count;
  __m128i round;
  bool left;

  LevelScaler(int32_t qpDiv6, int32_t base) {
    left = qpDiv6 >= base;
    count = _mm_cvtsi32_si128(left ? qpDiv6 - base : base - qpDiv6);
    round = _mm_set1_epi32(left ? 0 : 1 << (base - 1 - qpDiv6));
  }
  __m128i Apply(__m128i product) const {
    return left ? _mm_sll_epi32(product, count) : _mm_sra_epi32(_mm_add_epi32(product, round), count);
  }
  void Scale8(const int16_t* levels, const uint16_t* scale, __m128i* lo, __m128i* hi) const {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scale));
    const __m128i pl = _mm_mullo_epi16(c, s);
    const __m128i ph = _mm_mulhi_epi16(c, s);
    *lo = Apply(_mm_unpacklo_epi16(pl, ph));
    *hi = Apply(_mm_unpackhi_epi16(pl, ph));
  }
};

// --- butterflies over 32-bit lanes -----------------------------------------

struct Lanes128 {
  typedef __m128i V;
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  template <int kShift>
  static V Sra(V a) { return _mm_srai_epi32(a, kShift); }
};
inline __m128i Add(__m128i a, __m128i b) { return Lanes128::Add(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return Lanes128::Sub(a, b); }
template <int kShift>
inline __m128i Sra(__m128i a) { return Lanes128::Sra<kShift>(a); }

inline void Butterfly8(__m128i* d) { Butterfly8Lanes<Lanes128>(d); }

inline void Butterfly4(__m128i* d) { Butterfly4Lanes<Lanes128>(d); }

// Transposes the 4x4 matrix of 32-bit lanes in[0..3] into out[0..3].
inline void Transpose4(const __m128i* in, __m128i* out) {
  const __m128i t0 = _mm_unpacklo_epi32(in[0], in[1]);
  const __m128i t1 = _mm_unpacklo_epi32(in[2], in[3]);
  const __m128i t2 = _mm_unpackhi_epi32(in[0], in[1]);
  const __m128i t3 = _mm_unpackhi_epi32(in[2], in[3]);
  out[0] = _mm_unpacklo_epi64(t0, t1);
  out[1] = _mm_unpackhi_epi64(t0, t1);
  out[2] = _mm_unpacklo_epi64(t2, t3);
  out[3] = _mm_unpackhi_epi64(t2, t3);
}

// --- kernels ---------------------------------------------------------------

// Equals InverseTransform8x8AddT of Transform.cpp.
template <typename Pixel>
void InverseTransform8x8AddSse2(const int16_t* levels, Pixel* dst, uint32_t pitch, const uint16_t* scale,
                                int32_t qpDiv6) {
  qpDiv6 = ClampQpDiv6(qpDiv6);
  // Blocks without levels in rows 4..7 skip the row transform of those rows
  // (zero in, zero out); a block with only its DC has h = d0 everywhere.
  // Both shortcuts give exactly the full transform's values.
  const __m128i zero = _mm_setzero_si128();
  auto row = [levels](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8 * i)); };
  const __m128i lower = _mm_or_si128(_mm_or_si128(row(4), row(5)), _mm_or_si128(row(6), row(7)));
  const bool lowerZero = _mm_movemask_epi8(_mm_cmpeq_epi16(lower, zero)) == 0xFFFF;
  if (lowerZero) {
    const __m128i upperAc = _mm_or_si128(_mm_or_si128(_mm_srli_si128(row(0), 2), row(1)), _mm_or_si128(row(2), row(3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(upperAc, zero)) == 0xFFFF) {
      const int32_t product = static_cast<int32_t>(levels[0]) * static_cast<int32_t>(scale[0]);
      const uint32_t d0 = qpDiv6 >= 6 ? static_cast<uint32_t>(product) << (qpDiv6 - 6)
                                      : static_cast<uint32_t>((product + (1 << (5 - qpDiv6))) >> (6 - qpDiv6));
      const int32_t r = static_cast<int32_t>(d0 + 32u) >> 6;
      const __m128i residual =
          _mm_set1_epi16(static_cast<int16_t>(r < INT16_MIN ? INT16_MIN : (r > INT16_MAX ? INT16_MAX : r)));
      for (int i = 0; i < 8; ++i) {
        Pixel* out = dst + i * pitch;
        StoreRow8(out, AddClip<Pixel>(LoadRow8(out), residual));
      }
      return;
    }
  }

  const LevelScaler scaler(qpDiv6, 6);
  // lo[i], hi[i]: row i, columns 0..3 and 4..7.
  __m128i lo[8], hi[8];
  const int rows = lowerZero ? 4 : 8;
  for (int i = 0; i < rows; ++i) scaler.Scale8(levels + 8 * i, scale + 8 * i, &lo[i], &hi[i]);
  for (int i = rows; i < 8; ++i) lo[i] = hi[i] = zero;
  lo[0] = AddRoundingToDc(lo[0]);

  // Rows: transpose each half of the rows so that vector j holds column j,
  // transform across the vectors, transpose back.
  for (int half = 0; half < rows / 4; ++half) {
    __m128i c[8];
    Transpose4(lo + 4 * half, c);
    Transpose4(hi + 4 * half, c + 4);
    Butterfly8(c);
    Transpose4(c, lo + 4 * half);
    Transpose4(c + 4, hi + 4 * half);
  }
  // Columns: vector i holds row i; four columns at a time.
  Butterfly8(lo);
  Butterfly8(hi);

  for (int i = 0; i < 8; ++i) {
    Pixel* out = dst + i * pitch;
    StoreRow8(out, AddClip<Pixel>(LoadRow8(out), Residual(lo[i], hi[i])));
  }
}

// Equals InverseTransform4x4AddT of Transform.cpp.
template <DcSource kDc, typename Pixel>
void InverseTransform4x4AddSse2(const int16_t* levels, Pixel* dst, uint32_t pitch, const uint16_t* scale,
                                int32_t qpDiv6, int32_t dc) {
  const LevelScaler scaler(ClampQpDiv6(qpDiv6), 4);
  __m128i r[4];  // rows 0..3
  scaler.Scale8(levels, scale, &r[0], &r[1]);
  scaler.Scale8(levels + 8, scale + 8, &r[2], &r[3]);
  if (kDc != DcSource::kScaled) {
    const int32_t value = kDc == DcSource::kArgument ? dc : levels[0];
    r[0] = _mm_or_si128(_mm_and_si128(r[0], _mm_set_epi32(-1, -1, -1, 0)), _mm_cvtsi32_si128(value));
  }
  r[0] = AddRoundingToDc(r[0]);
  __m128i c[4];
  Transpose4(r, c);
  Butterfly4(c);
  Transpose4(c, r);
  Butterfly4(r);

  Pixel* row0 = dst;
  Pixel* row1 = dst + pitch;
  Pixel* row2 = dst + 2 * pitch;
  Pixel* row3 = dst + 3 * pitch;
  const __m128i res01 = Residual(r[0], r[1]);
  const __m128i res23 = Residual(r[2], r[3]);
  StoreRows4(row0, row1, AddClip<Pixel>(LoadRows4(row0, row1), res01));
  StoreRows4(row2, row3, AddClip<Pixel>(LoadRows4(row2, row3), res23));
}

// Equals DcOnlyAdd4x4T of Transform.cpp: (dc + 32) >> 6 modulo 2^32,
// saturated to 16 bits, added with saturation and clipped.
template <typename Pixel>
void DcOnlyAdd4x4Sse2(int32_t dc, Pixel* dst, uint32_t pitch) {
  const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(dc) + 32u) >> 6;
  const int16_t r16 = static_cast<int16_t>(r < INT16_MIN ? INT16_MIN : (r > INT16_MAX ? INT16_MAX : r));
  const __m128i residual = _mm_set1_epi16(r16);
  Pixel* row0 = dst;
  Pixel* row1 = dst + pitch;
  Pixel* row2 = dst + 2 * pitch;
  Pixel* row3 = dst + 3 * pitch;
  StoreRows4(row0, row1, AddClip<Pixel>(LoadRows4(row0, row1), residual));
  StoreRows4(row2, row3, AddClip<Pixel>(LoadRows4(row2, row3), residual));
}

}  // namespace

void InverseTransform8x8Add(H264CoreContext*, int16_t* levels, uint16_t* dst, uint32_t pitch,
                            const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform8x8AddSse2(levels, dst, pitch, scale, qpDiv6);
}
void InverseTransform8x8Add_8Bit(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                                 const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform8x8AddSse2(levels, dst, pitch, scale, qpDiv6);
}
void InverseTransform4x4Add(H264CoreContext*, int16_t* levels, uint16_t* dst, uint32_t pitch,
                            const uint16_t* scale, int32_t qpDiv6, int32_t dc) {
  InverseTransform4x4AddSse2<DcSource::kArgument>(levels, dst, pitch, scale, qpDiv6, dc);
}
void InverseChromaAc4x4Add_8Bit(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                                const uint16_t* scale, int32_t qpDiv6, int32_t) {
  InverseTransform4x4AddSse2<DcSource::kLevel0>(levels, dst, pitch, scale, qpDiv6, 0);
}
void InverseLuma4x4Add_8Bit(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                            const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform4x4AddSse2<DcSource::kScaled>(levels, dst, pitch, scale, qpDiv6, 0);
}
void DcOnlyAdd4x4(H264CoreContext*, int32_t dc, uint16_t* dst, uint32_t pitch) {
  DcOnlyAdd4x4Sse2(dc, dst, pitch);
}
void DcOnlyAdd4x4_8Bit(H264CoreContext*, int32_t dc, uint8_t* dst, uint32_t pitch) {
  DcOnlyAdd4x4Sse2(dc, dst, pitch);
}
