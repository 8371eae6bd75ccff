// The AVX2 transform kernels, for the files compiled with -mavx2 that
// reach them: Transform_avx2.cpp (the slots of the AVX2 forms) and
// Reconstruct_avx2.cpp (the macroblock driver with every kernel inlined).
// Internal to each file that includes it (see TransformLanes.h).
//
// AVX2 forms of the 8x8 dequantisation and inverse transform, the chroma AC
// blocks and the chroma DC transforms.
//
// The 8x8 form equals InverseTransform8x8AddT of Transform.cpp, with the
// arithmetic of the SSE2 form (Transform_sse2.cpp) on eight 32-bit lanes:
// - two rows of levels per vector; the products c * LS are exact 32-bit
//   products (|c * LS| < 2^30) built from their 16-bit halves, whose
//   interleaving already is the first step of the transpose;
// - the row pass runs on the block transposed by in-lane transposes (vector j
//   holds column j), the column pass on the block transposed back (vector i
//   holds row i), both through the shared butterfly, wrapping modulo 2^32 as
//   the plain Wrap32 arithmetic does;
// - the residual is saturated to 16 bits and added with saturation before
//   the clip, two rows per vector, as in the SSE2 form.
// Every block takes the whole transform, a block with only its DC level too.
// The chroma AC blocks run the 4x4 arithmetic of the SSE2 form two
// neighbouring blocks at a time, one block per 128-bit lane, their
// prediction read from rows in memory or, for a DC prediction, formed from one
// value per block in registers. The chroma DC
// forms scale in doubles, exactly (see DcScale). Compiled with -mavx2; reached
// only through the slots that FillReconstructionFunctions fills after the
// processor test found AVX2.
#pragma once

#include <immintrin.h>

#include "Transform.h"
#include "TransformLanes.h"

namespace {
namespace transform_avx2 {


using namespace transform_lanes;

inline int32_t ClampQpDiv6(int32_t q) { return q < 0 ? 0 : (q > 14 ? 14 : q); }

struct Lanes256 {
  typedef __m256i V;
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  template <int kShift>
  static V Sra(V a) { return _mm256_srai_epi32(a, kShift); }
};

// Two rows of eight samples as 16-bit lanes (the row at a in the low half),
// and back.
inline __m256i LoadRowPair(const uint16_t* a, uint32_t pitch) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + pitch)), 1);
}
inline __m256i LoadRowPair(const uint8_t* a, uint32_t pitch) {
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + pitch))));
}
inline void StoreRowPair(uint16_t* a, uint32_t pitch, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a + pitch), _mm256_extracti128_si256(v, 1));
}
inline void StoreRowPair(uint8_t* a, uint32_t pitch, __m256i v) {
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a), bytes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a + pitch), _mm_unpackhi_epi64(bytes, bytes));
}

// AddClip of TransformLanes.h on two rows at once, clipped to max.
inline __m256i AddClipPair(__m256i pred, __m256i residual, __m256i max) {
  return _mm256_max_epi16(_mm256_min_epi16(_mm256_adds_epi16(pred, residual), max), _mm256_setzero_si256());
}
template <typename Pixel>
inline __m256i AddClipPair(__m256i pred, __m256i residual) {
  return AddClipPair(pred, residual, _mm256_set1_epi16(SampleTraits<Pixel>::kMax));
}

// The largest 10-bit sample in every 16-bit lane, for the chroma AC blocks,
// which take it as an argument: formed in sight of the compiler, it was
// formed again from an immediate for every pair of blocks.
inline __m256i SampleMaxLanes() {
  __m256i v = _mm256_set1_epi16(SampleTraits<uint16_t>::kMax);
  __asm__("" : "+x"(v));  // hides the value: kept in a register (or spilled)
  return v;
}

// Transposes the 4x4 matrix of each 128-bit lane of in[0..3] into out[0..3].
inline void Transpose4Lanes(const __m256i* in, __m256i* out) {
  const __m256i t0 = _mm256_unpacklo_epi32(in[0], in[1]);
  const __m256i t1 = _mm256_unpacklo_epi32(in[2], in[3]);
  const __m256i t2 = _mm256_unpackhi_epi32(in[0], in[1]);
  const __m256i t3 = _mm256_unpackhi_epi32(in[2], in[3]);
  out[0] = _mm256_unpacklo_epi64(t0, t1);
  out[1] = _mm256_unpackhi_epi64(t0, t1);
  out[2] = _mm256_unpacklo_epi64(t2, t3);
  out[3] = _mm256_unpackhi_epi64(t2, t3);
}

// The residuals (h + 32) >> 6 of two rows of eight 32-bit lanes (the 32
// already in h, columns 0..3 in the low lane) as 16-bit lanes, the first row
// in the low half.
inline __m256i ResidualPair(__m256i h0, __m256i h1) {
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_srai_epi32(h0, 6), _mm256_srai_epi32(h1, 6)), 0xD8);
}
// Adds them to the prediction rows at a and a + pitch, in place.
template <typename Pixel>
inline void AddRowPair(Pixel* a, uint32_t pitch, __m256i h0, __m256i h1) {
  StoreRowPair(a, pitch, AddClipPair<Pixel>(LoadRowPair(a, pitch), ResidualPair(h0, h1)));
}

// The block after dequantisation: rows 2m and 2m + 1 of the levels in c[m]
// (16-bit); lo[m] and hi[m] get columns 0..3 and 4..7 of both rows (row 2m in
// the low lane) as 32-bit lanes, with the rounding 32 added to the DC.
template <bool kLeft>
inline void Dequantise8x8(const __m256i* c, const uint16_t* scale, int32_t qpDiv6, __m256i* lo, __m256i* hi) {
  const __m128i count = _mm_cvtsi32_si128(kLeft ? qpDiv6 - 6 : 6 - qpDiv6);
  const __m256i round = _mm256_set1_epi32(kLeft ? 0 : 1 << (5 - qpDiv6));
  for (int m = 0; m < 4; ++m) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scale + 16 * m));
    const __m256i pl = _mm256_mullo_epi16(c[m], s);
    const __m256i ph = _mm256_mulhi_epi16(c[m], s);
    const __m256i a = _mm256_unpacklo_epi16(pl, ph), b = _mm256_unpackhi_epi16(pl, ph);
    lo[m] = kLeft ? _mm256_sll_epi32(a, count) : _mm256_sra_epi32(_mm256_add_epi32(a, round), count);
    hi[m] = kLeft ? _mm256_sll_epi32(b, count) : _mm256_sra_epi32(_mm256_add_epi32(b, round), count);
  }
  lo[0] = _mm256_add_epi32(lo[0], _mm256_setr_epi32(32, 0, 0, 0, 0, 0, 0, 0));
}

// The transform of the dequantised block (lo, hi as Dequantise8x8 leaves
// them) added to the prediction.
template <typename Pixel>
inline void Transform8x8Add(__m256i* lo, __m256i* hi, Pixel* dst, uint32_t pitch) {
  // In-lane transposes: t[j] = column j, the lanes holding rows 0, 2, 4, 6
  // then 1, 3, 5, 7 (one order for every vector: the butterfly is lane-wise).
  __m256i t[8];
  Transpose4Lanes(lo, t);
  Transpose4Lanes(hi, t + 4);
  Butterfly8Lanes<Lanes256>(t);  // rows
  // Back: lo[k], hi[k] = columns 0..3 and 4..7 of rows 2k and 2k + 1; then
  // one row per vector for the column pass.
  Transpose4Lanes(t, lo);
  Transpose4Lanes(t + 4, hi);
  __m256i r[8];
  for (int k = 0; k < 4; ++k) {
    r[2 * k] = _mm256_permute2x128_si256(lo[k], hi[k], 0x20);
    r[2 * k + 1] = _mm256_permute2x128_si256(lo[k], hi[k], 0x31);
  }
  Butterfly8Lanes<Lanes256>(r);  // columns
  for (int i = 0; i < 8; i += 2) AddRowPair(dst + i * pitch, pitch, r[i], r[i + 1]);
}

// The whole transform, whatever levels the block has: a block with only its
// DC level takes the same arithmetic and gives the same samples. Such blocks
// are too rare to pay for a test, and the test with the call it led to made
// GCC store every block's levels on the stack.
template <typename Pixel>
inline void InverseTransform8x8AddFullAvx2(const int16_t* levels, Pixel* dst, uint32_t pitch, const uint16_t* scale,
                                           int32_t qpDiv6) {
  qpDiv6 = ClampQpDiv6(qpDiv6);
  __m256i c[4];
  for (int m = 0; m < 4; ++m) c[m] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + 16 * m));
  __m256i lo[4], hi[4];
  if (qpDiv6 >= 6)
    Dequantise8x8<true>(c, scale, qpDiv6, lo, hi);
  else
    Dequantise8x8<false>(c, scale, qpDiv6, lo, hi);
  Transform8x8Add(lo, hi, dst, pitch);
}

// Eight levels of each block (left in the low lane), zero for a block whose
// coded bit is clear.
inline __m256i LevelsOfPair(const int16_t (*levels)[16], int offset, __m256i keep) {
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels[0] + offset))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels[1] + offset)), 1);
  return _mm256_and_si256(v, keep);
}

// The lanes of a pair kept by its two coded bits (bit 0: the left block).
alignas(32) const int16_t kKeepLanes[4][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};

// Where the chroma AC blocks of a component take their prediction: rows in
// memory (8 samples wide, pitch apart) ...
struct PredictionRows {
  const uint16_t* src;
  uint32_t pitch;
  // Rows 4 pair + i and 4 pair + i + 1, the first in the low half.
  __m256i RowPair(uint32_t pair, int i) const { return LoadRowPair(src + (4 * pair + i) * pitch, pitch); }
};

// The DC values of a component's blocks (scaled, the rounding 32 added) are
// handed to the AC blocks in one vector of 32-bit lanes, block i in lane i
// (lanes 4..7 unused with four blocks). DcOfPair spreads those of pair
// `pair`: lanes 0..3 take its left block's, lanes 4..7 its right block's.
alignas(32) const int32_t kDcOfPair[4][8] = {
    {0, 0, 0, 0, 1, 1, 1, 1}, {2, 2, 2, 2, 3, 3, 3, 3}, {4, 4, 4, 4, 5, 5, 5, 5}, {6, 6, 6, 6, 7, 7, 7, 7}};
inline __m256i DcOfPair(__m256i dc, uint32_t pair) {
  return _mm256_permutevar8x32_epi32(dc, _mm256_load_si256(reinterpret_cast<const __m256i*>(kDcOfPair[pair])));
}
// Scaled DC values in the lanes the AC blocks take: the rounding 32 added
// (modulo 2^32, as the plain forms add it).
inline __m256i RoundedDc(__m256i dc) { return _mm256_add_epi32(dc, _mm256_set1_epi32(32)); }
// The same from `blocks` (4 or 8) DC values at dc.
inline __m256i DcLanes(const int32_t* dc, uint32_t blocks) {
  return RoundedDc(blocks == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dc))
                               : _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dc))));
}

// ... or one value per 4x4 block, the DC prediction: lanes 2g + b of the
// eight 16-bit values (block row g, column b), in both halves.
alignas(32) const int8_t kDcPairSelect[4][32] = {
    {0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3},
    {4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7},
    {8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11, 8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11},
    {12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15,
     12, 13, 12, 13, 12, 13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15},
};
struct PredictionDc {
  __m256i values;
  explicit PredictionDc(__m128i dc) : values(_mm256_broadcastsi128_si256(dc)) {}
  __m256i RowPair(uint32_t pair, int) const {
    return _mm256_shuffle_epi8(values, _mm256_load_si256(reinterpret_cast<const __m256i*>(kDcPairSelect[pair])));
  }
};

// The in-lane transpose of 4x4 blocks of 16-bit values, rows 0, 1 in v01
// and rows 2, 3 in v23 of each 128-bit lane: cols[0] gets columns 0 and 1
// (rows 0..3 each), cols[1] columns 2 and 3.
inline void TransposeColumns(__m256i v01, __m256i v23, __m256i* cols) {
  const __m256i even = _mm256_unpacklo_epi16(v01, v23);  // rows 0, 2 interleaved
  const __m256i odd = _mm256_unpackhi_epi16(v01, v23);   // rows 1, 3
  cols[0] = _mm256_unpacklo_epi16(even, odd);
  cols[1] = _mm256_unpackhi_epi16(even, odd);
}

// The level scaling of the 4x4 chroma AC blocks at one qP (qpDiv6 >= 4 with
// kLeft, below it without), for both lanes.
template <bool kLeft>
struct PairScaler {
  __m128i count;
  __m256i round;
  __m256i scaleCols[2];  // LevelScale of columns 0, 1 and 2, 3 in both lanes, as TransposeColumns leaves them

  PairScaler(const uint16_t* scale, int32_t qpDiv6) {
    count = _mm_cvtsi32_si128(kLeft ? qpDiv6 - 4 : 4 - qpDiv6);
    round = _mm256_set1_epi32(kLeft ? 0 : 1 << (3 - qpDiv6));
    TransposeColumns(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scale))),
                     _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scale + 8))),
                     scaleCols);
  }
  __m256i Apply(__m256i p) const {
    return kLeft ? _mm256_sll_epi32(p, count) : _mm256_sra_epi32(_mm256_add_epi32(p, round), count);
  }
};

// Two neighbouring blocks (pair `pair` of the component) with the
// arithmetic of InverseTransform4x4AddSse2, one block per 128-bit lane. The
// levels are transposed while still 16-bit, so that the dequantised
// products come out as the columns the row pass takes (vector j: column j);
// the column pass has row i of both blocks in vector i. Prediction from
// pred, DC values from the lanes dc (RoundedDc), results to out.
template <bool kLeft, class Pred>
inline void ChromaAcPairAvx2(const int16_t (*levels)[16], const Pred& pred, uint32_t pair, uint16_t* out,
                             uint32_t outPitch, const PairScaler<kLeft>& scaler, __m256i dc, uint32_t coded,
                             __m256i max) {
  const __m256i keep = _mm256_load_si256(reinterpret_cast<const __m256i*>(kKeepLanes[coded]));
  __m256i cols[2];
  TransposeColumns(LevelsOfPair(levels, 0, keep), LevelsOfPair(levels, 8, keep), cols);
  __m256i c[4];
  for (int h = 0; h < 2; ++h) {
    const __m256i pl = _mm256_mullo_epi16(cols[h], scaler.scaleCols[h]);
    const __m256i ph = _mm256_mulhi_epi16(cols[h], scaler.scaleCols[h]);
    c[2 * h] = scaler.Apply(_mm256_unpacklo_epi16(pl, ph));
    c[2 * h + 1] = scaler.Apply(_mm256_unpackhi_epi16(pl, ph));
  }
  // Each block's DC position takes its dc, the rounding 32 in it: the DC
  // reaches every output with weight 1, unshifted.
  c[0] = _mm256_blend_epi32(c[0], DcOfPair(dc, pair), 0x11);
  __m256i r[4];
  Butterfly4Lanes<Lanes256>(c);
  Transpose4Lanes(c, r);
  Butterfly4Lanes<Lanes256>(r);
  for (int i = 0; i < 4; i += 2) {
    const __m256i sum = AddClipPair(pred.RowPair(pair, i), ResidualPair(r[i], r[i + 1]), max);
    StoreRowPair(out + i * outPitch, outPitch, sum);
  }
}

// Both blocks DC only: (dc + 32) >> 6 modulo 2^32, saturated to 16 bits,
// added with saturation and clipped, as DcOnlyAdd4x4.
template <class Pred>
inline void ChromaDcPair(const Pred& pred, uint32_t pair, uint16_t* out, uint32_t outPitch, __m256i dc,
                         __m256i max) {
  const __m256i r = _mm256_srai_epi32(DcOfPair(dc, pair), 6);
  // {r0 x 4, r1 x 4} in both halves
  const __m256i v = _mm256_permute4x64_epi64(_mm256_packs_epi32(r, r), 0x88);
  for (int i = 0; i < 4; i += 2)
    StoreRowPair(out + i * outPitch, outPitch, AddClipPair(pred.RowPair(pair, i), v, max));
}

template <bool kLeft, class Pred>
inline void ChromaAcAddAvx2T(const int16_t (*levels)[16], const Pred& pred, uint16_t* out, uint32_t outPitch,
                             const uint16_t* scale, int32_t qpDiv6, __m256i dc, uint32_t coded, uint32_t blocks,
                             __m256i max) {
  const PairScaler<kLeft> scaler(scale, qpDiv6);
  for (uint32_t i = 0; i + 1 < blocks; i += 2) {
    uint16_t* pairOut = out + 4 * outPitch * (i >> 1);
    const uint32_t bits = (coded >> i) & 3;
    if (bits == 0)
      ChromaDcPair(pred, i >> 1, pairOut, outPitch, dc, max);
    else
      ChromaAcPairAvx2(levels + i, pred, i >> 1, pairOut, outPitch, scaler, dc, bits, max);
  }
}

// The chroma AC blocks of one component (ChromaAcAddAvx2) from the
// prediction pred (PredictionRows or PredictionDc) to out, with the DC
// values dc (RoundedDc) and the clip bound max (SampleMaxLanes).
template <class Pred>
inline void ChromaAcComponentAvx2(const int16_t (*levels)[16], const Pred& pred, uint16_t* out, uint32_t outPitch,
                                  const uint16_t* scale, int32_t qpDiv6, __m256i dc, uint32_t coded,
                                  uint32_t blocks, __m256i max) {
  qpDiv6 = ClampQpDiv6(qpDiv6);
  if (qpDiv6 >= 4)
    ChromaAcAddAvx2T<true>(levels, pred, out, outPitch, scale, qpDiv6, dc, coded, blocks, max);
  else
    ChromaAcAddAvx2T<false>(levels, pred, out, outPitch, scale, qpDiv6, dc, coded, blocks, max);
}

// The chroma DC scaling of the plain forms (ScaleDcBy6, ScaleDc420 of
// Transform.cpp) on four values f (|f| <= 8 x 2^15) at once, in doubles, where
// it is exact: f * LS * 2^s has at most 50 significant bits, adding the
// rounding 1/2 keeps it exact, the floor is the arithmetic right shift of the
// plain forms and the clamp to INT32_MAX before the conversion their
// saturation (the conversion itself gives INT32_MIN for anything below the
// int32 range).
struct DcScale {
  __m256d k, half;
  // LS * 2^(q - base), with the rounding 1/2 below base when rounded; the
  // power of two built from its exponent bits (exact, no division).
  DcScale(int32_t ls, int32_t q, int32_t base, bool rounded)
      : k(_mm256_set1_pd(static_cast<double>(ls) * PowerOfTwo(q - base))),
        half(_mm256_set1_pd(rounded && q < base ? 0.5 : 0.0)) {}
  static double PowerOfTwo(int32_t e) {
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_cvtsi64_si128(static_cast<int64_t>(1023 + e) << 52)));
  }
  __m128i Apply(__m128i f) const {
    const __m256d x = _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(f), k), half));
    return _mm256_cvttpd_epi32(_mm256_min_pd(x, _mm256_set1_pd(2147483647.0)));
  }
};

// {c0 + c1, c0 - c1, c2 + c3, c2 - c3} of each group of four lanes.
inline __m256i SumsAndDifferences(__m256i c) {
  return _mm256_add_epi32(_mm256_shuffle_epi32(c, 0xA0),
                          _mm256_sign_epi32(_mm256_shuffle_epi32(c, 0xF5), _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1)));
}

// The 4:2:2 chroma DC of one component (ChromaDc422One of Transform.cpp):
// the transform in 32-bit lanes (exact), the scaling by DcScale; value i in
// lane i.
inline __m256i ChromaDc422OneLanes(const int16_t* p, int32_t ls, int32_t q) {
  q = ClampQpDiv6(q);
  // The parsed levels as the 4x2 matrix c: columns {p0, p1, p3, p4} and {p2, p5, p6, p7}.
  const __m256i all = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const __m256i c = _mm256_permutevar8x32_epi32(all, _mm256_setr_epi32(0, 1, 3, 4, 2, 5, 6, 7));
  // g = A c, column by column (one column per 128-bit lane): with t of
  // SumsAndDifferences, g = {t0 + t2, t0 - t2, t1 - t3, t1 + t3}.
  const __m256i t = SumsAndDifferences(c);
  const __m256i g = _mm256_add_epi32(_mm256_shuffle_epi32(t, 0x50),
                                     _mm256_sign_epi32(_mm256_shuffle_epi32(t, 0xFA), _mm256_setr_epi32(1, -1, -1, 1, 1, -1, -1, 1)));
  // f = g [[1, 1], [1, -1]]: out[2i] = g[i][0] + g[i][1], out[2i + 1] = g[i][0] - g[i][1].
  const __m128i g0 = _mm256_castsi256_si128(g), g1 = _mm256_extracti128_si256(g, 1);
  const __m128i sum = _mm_add_epi32(g0, g1), diff = _mm_sub_epi32(g0, g1);
  const DcScale scale(ls, q, 6, true);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(scale.Apply(_mm_unpacklo_epi32(sum, diff))),
                                 scale.Apply(_mm_unpackhi_epi32(sum, diff)), 1);
}


// The 4:2:0 chroma DC of both components (InverseChromaDc420), Cb's four
// values in dc[0], Cr's in dc[1].
inline void ChromaDc420Lanes(const int16_t (*levels)[16], int32_t scaleCb, int32_t scaleCr, int32_t qpDiv6Cb,
                             int32_t qpDiv6Cr, __m128i* dc) {
  // c0..c3 of Cb in the low lane, of Cr in the high one; with t of
  // SumsAndDifferences, f = {t0 + t2, t1 + t3, t0 - t2, t1 - t3}.
  const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels[16]));
  const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels[17]));
  const __m256i t = SumsAndDifferences(_mm256_cvtepi16_epi32(_mm_unpacklo_epi64(cb, cr)));
  const __m256i f = _mm256_add_epi32(_mm256_shuffle_epi32(t, 0x44),
                                     _mm256_sign_epi32(_mm256_shuffle_epi32(t, 0xEE), _mm256_setr_epi32(1, 1, -1, -1, 1, 1, -1, -1)));
  const DcScale scaleB(scaleCb, ClampQpDiv6(qpDiv6Cb), 5, false), scaleR(scaleCr, ClampQpDiv6(qpDiv6Cr), 5, false);
  dc[0] = scaleB.Apply(_mm256_castsi256_si128(f));
  dc[1] = scaleR.Apply(_mm256_extracti128_si256(f, 1));
}

}  // namespace transform_avx2
}  // namespace
