// The SSE2 intra prediction kernels, for the files that compile them:
// IntraPred_sse2.cpp (the slots of the SSE2 forms) and Reconstruct_avx2.cpp
// (the macroblock driver with every kernel inlined). Internal to each file
// that includes it, as TransformLanes.h: the files are compiled for
// different instruction sets and share no definition.
//
// SSE2 forms of intra prediction: the Intra 8x8 luma prediction, and the
// chroma prediction with its sums and rows formed in registers. Compiled
// with AVX2 (Reconstruct_avx2.cpp), they also give the chroma DC values of
// both components in one pass.
//
// Intra 8x8: Equals PredictIntra8x8 of
// IntraPred.cpp for neighbour samples in 0..4095 (the planes hold 0..1023):
// every value is formed in 16-bit lanes, where the 3-tap sums and the DC sum
// stay below 2^16, and (a + b + 1) >> 1 is pavgw.
//
// The neighbours are gathered once per block (the form of each block
// position fixed at compile time), after the jump on the mode, with the
// filtered top and left most modes read, less what the mode does not read;
// the rest is filtered by the modes that read it. The references live
// in registers: TA = p'[0..7,-1], TB = p'[8..15,-1], FL = p'[-1,0..7] and
// the corner c'. Every directional mode reads a diagonal of the edge array
// E = p'[-1,7..0], c', p'[0..15,-1] (E[8 - y] is p'[-1,y], E[9] the corner,
// E[10 + x] p'[x,-1]); its 3-tap and 2-tap filterings are formed eight at a
// time and the rows are windows of them.
#pragma once

#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include "IntraPred.h"
#include "IntraPredChroma.h"

// For a kernel specialised in its caller (the chroma forms per pitch).
#define INTRA_PRED_INLINE inline __attribute__((always_inline))

namespace {
namespace intra_lanes {

// Lanes N..7 of lo followed by lanes 0..N-1 of hi.
template <int N>
inline __m128i Window(__m128i lo, __m128i hi) {
  if constexpr (N == 0) return lo;
  if constexpr (N == 8) return hi;
  return _mm_or_si128(_mm_srli_si128(lo, 2 * N), _mm_slli_si128(hi, 16 - 2 * N));
}

// (a + 2b + c + 2) >> 2 and (a + b + 1) >> 1, lane by lane. The first is
// (h + b + 1) >> 1 with h = (a + c) >> 1: the bit h drops cannot carry into
// the result. No constant to form (GCC builds each splatted constant from a
// general register, three instructions).
inline __m128i Tap3(__m128i a, __m128i b, __m128i c) {
  return _mm_avg_epu16(_mm_srli_epi16(_mm_add_epi16(a, c), 1), b);
}
inline __m128i Tap2(__m128i a, __m128i b) { return _mm_avg_epu16(a, b); }

// Lane 7 in every lane.
inline __m128i Last(__m128i v) {
  const __m128i h = _mm_shufflehi_epi16(v, 0xFF);
  return _mm_unpackhi_epi64(h, h);
}
// [v1..v7, v7]
inline __m128i Next(__m128i v) {
  return _mm_or_si128(_mm_srli_si128(v, 2), _mm_and_si128(v, _mm_setr_epi16(0, 0, 0, 0, 0, 0, 0, -1)));
}
// Lanes in reverse order.
inline __m128i Reverse(__m128i v) {
  return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
}
// [c, v0..v6]
inline __m128i Prepend(__m128i v, int c) { return _mm_insert_epi16(_mm_slli_si128(v, 2), c, 0); }

inline __m128i Load8(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A left column p[0], p[s], .. in lanes 0, 1, ..: each load takes p[ys]
// with the sample before it, within the row its writer stored in one piece
// (no load spans two recent stores), and the unpacks keep the second.
// Column4 leaves its four samples in lanes 4..7.
inline __m128i ColumnPairs(const uint16_t* p, ptrdiff_t s) {
  return _mm_unpacklo_epi16(_mm_loadu_si32(p - 1), _mm_loadu_si32(p + s - 1));
}
inline __m128i Column4(const uint16_t* p, ptrdiff_t s) {
  return _mm_unpacklo_epi32(ColumnPairs(p, s), ColumnPairs(p + 2 * s, s));
}
inline __m128i Column8(const uint16_t* p, ptrdiff_t s) {
  return _mm_unpackhi_epi64(Column4(p, s), Column4(p + 4 * s, s));
}

struct Rows {
  uint16_t* dst;
  ptrdiff_t pitch;
  void Put(int y, __m128i v) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch * y), v); }
};

// The neighbours of a block: the raw t = p[0..7,-1], tr = p[8..15,-1]
// (p[7,-1] repeated without the top right), l = p[-1,0..7] and c =
// p[-1,-1] with their substitutes, and the filtered TA and FL, which most
// modes read. Parts not available stay at the substitute: their raw samples
// and the filter's ends beside them are 512.
struct Neighbours {
  __m128i t, tr, l, ta, fl;
  int c;
  bool top, left, corner;
};

// Above the macroblock (blocks 0 and 1) the filter's runs are loaded
// shifted by a sample, p[-1..6,-1] with the corner and p[1..8,-1] with the
// top right: rows stored long before. In the work area a shifted load would
// span the rows of two blocks just stored.
template <uint32_t K>
INTRA_PRED_INLINE Neighbours Gather(const MbInfo* mb, const PlaneAt<uint16_t>& plane, const uint16_t* work) {
  const Intra8x8Sources<uint16_t> src = LocateIntra8x8At<K>(mb, plane, work, 16);
  const __m128i def = _mm_set1_epi16(512);
  Neighbours n;
  n.top = src.topAvailable;
  n.left = src.leftAvailable;
  n.corner = src.cornerAvailable;
  n.c = n.corner ? *src.corner : 512;
  n.t = n.tr = n.ta = n.l = n.fl = def;
  if (n.top) {
    n.t = Load8(src.top);
    constexpr bool kAbove = K < 8;
    const __m128i before =
        kAbove && n.corner ? Load8(src.top - 1) : Prepend(n.t, n.corner ? n.c : src.top[0]);
    __m128i after;
    if (src.topRightAvailable) {
      n.tr = Load8(src.top + 8);
      after = kAbove ? Load8(src.top + 1) : Window<1>(n.t, n.tr);
    } else {
      n.tr = Last(n.t);
      after = Next(n.t);
    }
    n.ta = Tap3(before, n.t, after);
  }
  if (n.left) {
    n.l = Column8(src.left, src.leftStride);
    n.fl = Tap3(Prepend(n.l, n.corner ? n.c : src.left[0]), n.l, Next(n.l));
  }
  return n;
}

// The filtered references the fewer modes read.
inline __m128i FilteredTopRight(const Neighbours& n) { return Tap3(Window<7>(n.t, n.tr), n.tr, Next(n.tr)); }
inline int FilteredCorner(const Neighbours& n) {
  if (!n.corner) return 512;
  const int t0 = n.top ? _mm_extract_epi16(n.t, 0) : n.c;
  const int l0 = n.left ? _mm_extract_epi16(n.l, 0) : n.c;
  return (t0 + 2 * n.c + l0 + 2) >> 2;
}

INTRA_PRED_INLINE void PredictHorizontal(const Rows& out, __m128i fl) {
  const __m128i lo = _mm_unpacklo_epi16(fl, fl), hi = _mm_unpackhi_epi16(fl, fl);
  out.Put(0, _mm_shuffle_epi32(lo, 0x00));
  out.Put(1, _mm_shuffle_epi32(lo, 0x55));
  out.Put(2, _mm_shuffle_epi32(lo, 0xAA));
  out.Put(3, _mm_shuffle_epi32(lo, 0xFF));
  out.Put(4, _mm_shuffle_epi32(hi, 0x00));
  out.Put(5, _mm_shuffle_epi32(hi, 0x55));
  out.Put(6, _mm_shuffle_epi32(hi, 0xAA));
  out.Put(7, _mm_shuffle_epi32(hi, 0xFF));
}

// Diagonal down left (3): row y = G[y..y+7], G[i] = 3-tap at p'[i+1,-1].
// Vertical left (7): even rows 2m the 2-tap at p'[x+m,-1], odd rows 2m+1 G[x+m].
INTRA_PRED_INLINE void PredictFromTheTopRight(const Rows& out, const Neighbours& n, uint32_t mode) {
  const __m128i ta = n.ta, tb = FilteredTopRight(n);
  const __m128i last = Last(tb);
  const __m128i gLo = Tap3(ta, Window<1>(ta, tb), Window<2>(ta, tb));
  const __m128i gHi = Tap3(tb, Window<1>(tb, last), Window<2>(tb, last));
  if (mode == 3) {
    out.Put(0, gLo);
    out.Put(1, Window<1>(gLo, gHi));
    out.Put(2, Window<2>(gLo, gHi));
    out.Put(3, Window<3>(gLo, gHi));
    out.Put(4, Window<4>(gLo, gHi));
    out.Put(5, Window<5>(gLo, gHi));
    out.Put(6, Window<6>(gLo, gHi));
    out.Put(7, Window<7>(gLo, gHi));
    return;
  }
  const __m128i aLo = Tap2(ta, Window<1>(ta, tb));
  const __m128i aHi = Tap2(tb, Window<1>(tb, last));
  out.Put(0, aLo);
  out.Put(1, gLo);
  out.Put(2, Window<1>(aLo, aHi));
  out.Put(3, Window<1>(gLo, gHi));
  out.Put(4, Window<2>(aLo, aHi));
  out.Put(5, Window<2>(gLo, gHi));
  out.Put(6, Window<3>(aLo, aHi));
  out.Put(7, Window<3>(gLo, gHi));
}

// Vertical right: rows 0 and 1 are A2[9..16] and H3[9..16]; every further
// row y is row y - 2 moved right by a sample with H3[10 - y] in front (a
// lane of p).
INTRA_PRED_INLINE void PredictVerticalRight(const Rows& out, __m128i ec, __m128i et, __m128i p, __m128i q) {
  __m128i even = Tap2(ec, Window<1>(ec, et));
  __m128i odd = Window<7>(p, q);
  out.Put(0, even);
  out.Put(1, odd);
  even = _mm_insert_epi16(_mm_slli_si128(even, 2), _mm_extract_epi16(p, 6), 0);  // H3[8]
  odd = _mm_insert_epi16(_mm_slli_si128(odd, 2), _mm_extract_epi16(p, 5), 0);    // H3[7]
  out.Put(2, even);
  out.Put(3, odd);
  even = _mm_insert_epi16(_mm_slli_si128(even, 2), _mm_extract_epi16(p, 4), 0);  // H3[6]
  odd = _mm_insert_epi16(_mm_slli_si128(odd, 2), _mm_extract_epi16(p, 3), 0);    // H3[5]
  out.Put(4, even);
  out.Put(5, odd);
  even = _mm_insert_epi16(_mm_slli_si128(even, 2), _mm_extract_epi16(p, 2), 0);  // H3[4]
  odd = _mm_insert_epi16(_mm_slli_si128(odd, 2), _mm_extract_epi16(p, 1), 0);    // H3[3]
  out.Put(6, even);
  out.Put(7, odd);
}

// The modes that read the corner: diagonal down right (4, pred[x,y] =
// H3[9 + x - y]), vertical right (5) and horizontal down (6: Z = A2[1],
// H3[2], A2[2], H3[3], ..., A2[8], H3[9], H3[10..15]; row y starts at
// Z[14 - 2y]). None reads past p'[7,-1]: E[17] = p'[7,-1] is the last
// sample of E they need.
INTRA_PRED_INLINE void PredictThroughTheCorner(const Rows& out, const Neighbours& n, uint32_t mode) {
  const __m128i ta = n.ta;
  const __m128i el = Reverse(n.fl);             // E[1..8]
  const __m128i ec = Prepend(ta, FilteredCorner(n));       // E[9..16]
  const __m128i et = _mm_srli_si128(ta, 14);               // E[17]
  const __m128i p = Tap3(el, Window<1>(el, ec), Window<2>(el, ec));  // H3[2..9]
  const __m128i q = Tap3(ec, Window<1>(ec, et), Window<2>(ec, et));  // H3[10..16]
  if (mode == 4) {
    out.Put(0, Window<7>(p, q));
    out.Put(1, Window<6>(p, q));
    out.Put(2, Window<5>(p, q));
    out.Put(3, Window<4>(p, q));
    out.Put(4, Window<3>(p, q));
    out.Put(5, Window<2>(p, q));
    out.Put(6, Window<1>(p, q));
    out.Put(7, p);
    return;
  }
  if (mode == 5) {
    PredictVerticalRight(out, ec, et, p, q);
    return;
  }
  const __m128i a = Tap2(el, Window<1>(el, ec));  // A2[1..8]
  const __m128i z0 = _mm_unpacklo_epi16(a, p);
  const __m128i z1 = _mm_unpackhi_epi16(a, p);
  out.Put(0, Window<6>(z1, q));
  out.Put(1, Window<4>(z1, q));
  out.Put(2, Window<2>(z1, q));
  out.Put(3, z1);
  out.Put(4, Window<6>(z0, z1));
  out.Put(5, Window<4>(z0, z1));
  out.Put(6, Window<2>(z0, z1));
  out.Put(7, z0);
}

// Horizontal up: row y = A2L[y], H3L[y], A2L[y+1], H3L[y+1], ...
INTRA_PRED_INLINE void PredictHorizontalUp(const Rows& out, __m128i fl) {
  const __m128i last = Last(fl);
  const __m128i a = Tap2(fl, Window<1>(fl, last));
  const __m128i h = Tap3(fl, Window<1>(fl, last), Window<2>(fl, last));
  const __m128i q0 = _mm_unpacklo_epi16(a, h);
  const __m128i q1 = _mm_unpackhi_epi16(a, h);
  out.Put(0, q0);
  out.Put(1, Window<2>(q0, q1));
  out.Put(2, Window<4>(q0, q1));
  out.Put(3, Window<6>(q0, q1));
  out.Put(4, q1);
  out.Put(5, Window<2>(q1, last));
  out.Put(6, Window<4>(q1, last));
  out.Put(7, Window<6>(q1, last));
}

// DC: (sum of 16 + 8) >> 4 over the top and left references, or over one of
// them twice when the other is missing ((2s + 8) >> 4 = (s + 4) >> 3); with
// neither, both are 512 and so is the result. The sum is formed in 16-bit
// lanes (exact for references up to 4095), and (s + 8) >> 4 is
// ((s >> 3) + 1) >> 1, pavgw against zero.
INTRA_PRED_INLINE void PredictDc(const Rows& out, const Neighbours& n) {
  __m128i s;
  if (n.top && n.left) {
    s = _mm_add_epi16(n.ta, n.fl);
  } else {
    const __m128i one = n.top ? n.ta : n.fl;
    s = _mm_add_epi16(one, one);
  }
  s = _mm_add_epi16(s, _mm_srli_si128(s, 8));
  s = _mm_add_epi16(s, _mm_srli_si128(s, 4));
  s = _mm_add_epi16(s, _mm_srli_si128(s, 2));
  s = _mm_avg_epu16(_mm_srli_epi16(s, 3), _mm_setzero_si128());
#ifdef __AVX2__
  const __m128i v = _mm_broadcastw_epi16(s);
#else
  const __m128i v = _mm_shuffle_epi32(_mm_shufflelo_epi16(s, 0), 0);
#endif
  for (int y = 7; y >= 0; --y) out.Put(y, v);  // (not in the order other modes store: no shared tail)
}

// The prediction of 8x8 block K with mode into out. The jump on the mode
// comes first: it waits only for the mode, not for the neighbours (the
// samples of the block just reconstructed), so that when it is missed it is
// found out early. Each mode gathers the neighbours in the form of the
// block's position, and the parts it does not read are left out.
template <uint32_t K>
INTRA_PRED_INLINE void PredictLumaBlockAt(uint32_t mode, const MbInfo* mb, const PlaneAt<uint16_t>& plane,
                                          uint16_t* luma) {
  const Rows out{luma + LumaBlockOffset(K, 16), 16};
  switch (mode) {
    case 0: {  // Vertical
      const Neighbours n = Gather<K>(mb, plane, luma);
      for (int y = 0; y < 8; ++y) out.Put(y, n.ta);
      return;
    }
    case 1:
      PredictHorizontal(out, Gather<K>(mb, plane, luma).fl);
      return;
    case 3:  // Diagonal down left
      PredictFromTheTopRight(out, Gather<K>(mb, plane, luma), 3);
      return;
    case 7:  // Vertical left
      PredictFromTheTopRight(out, Gather<K>(mb, plane, luma), 7);
      return;
    case 4:  // Diagonal down right
      PredictThroughTheCorner(out, Gather<K>(mb, plane, luma), 4);
      return;
    case 5:  // Vertical right
      PredictThroughTheCorner(out, Gather<K>(mb, plane, luma), 5);
      return;
    case 6:  // Horizontal down
      PredictThroughTheCorner(out, Gather<K>(mb, plane, luma), 6);
      return;
    case 8:
      PredictHorizontalUp(out, Gather<K>(mb, plane, luma).fl);
      return;
    default:
      PredictDc(out, Gather<K>(mb, plane, luma));
      return;
  }
}

// The prediction of 8x8 block k (0, 4, 8, 12; the bits above them are
// ignored) with mode into the luma work area (16 samples a row): one
// prediction for every position and mode.
INTRA_PRED_INLINE void PredictLumaBlock(uint32_t k, uint32_t mode, const MbInfo* mb, const PlaneAt<uint16_t>& plane,
                                        uint16_t* luma) {
  switch (k & 12) {
    case 0: PredictLumaBlockAt<0>(mode, mb, plane, luma); break;
    case 4: PredictLumaBlockAt<4>(mode, mb, plane, luma); break;
    case 8: PredictLumaBlockAt<8>(mode, mb, plane, luma); break;
    default: PredictLumaBlockAt<12>(mode, mb, plane, luma); break;
  }
}

// ---------------------------------------------------------------------------
// Chroma: PredictIntraChroma420/422 of IntraPred.cpp in SSE2. The DC sums
// and values, the plane sums and all rows are formed in registers; the plane
// rows in 32-bit lanes (exact, as in the plain form), saturated to 16 bits
// (packssdw) and clipped to 0..1023: the same samples.
// ---------------------------------------------------------------------------


template <int kRows>
INTRA_PRED_INLINE void PlanePredictionRowsSse2(uint16_t* dst, ptrdiff_t pitch, int32_t a, int32_t b,
                                               int32_t c) {
  constexpr int kYcf = kRows == 16 ? 4 : 0;
  const int32_t base = a - 3 * b + c * (-3 - kYcf) + 16;
  __m128i lo = _mm_add_epi32(_mm_set1_epi32(base), _mm_setr_epi32(0, b, 2 * b, 3 * b));
  __m128i hi = _mm_add_epi32(_mm_set1_epi32(base), _mm_setr_epi32(4 * b, 5 * b, 6 * b, 7 * b));
  const __m128i step = _mm_set1_epi32(c);
  const __m128i maxSample = _mm_set1_epi16(1023);
  for (int y = 0; y < kRows; ++y) {
    const __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo, 5), _mm_srai_epi32(hi, 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * pitch),
                     _mm_max_epi16(_mm_min_epi16(v, maxSample), _mm_setzero_si128()));
    lo = _mm_add_epi32(lo, step);
    hi = _mm_add_epi32(hi, step);
  }
}

// The neighbours of one chroma component with their substitutes: t =
// p[0..7,-1], l[i] = p[-1,8i..8i+7]. The left rows of each half are gathered
// only when that half is available (4:2:0: rows 0..3 and 4..7; 4:2:2: rows
// 0..7 and 8..15).
template <int kRows>
struct ChromaNeighbours {
  __m128i t;
  __m128i l[kRows / 8];
  bool top, left[2];
};

// DC per 4x4 block. With ST the sum of the four samples above a block
// column and SL the sum of the four left of a block row (2048 for a part not
// available, its samples being 512), every block is (X + Y + 4) >> 3 with
// Te = top ? ST : SL and Le = left ? SL : ST: the blocks on the diagonal
// (the first and the right ones below it) take X = Te, Y = Le; the top
// row's right block X = Y = Te (the top first), the left column's lower
// blocks X = Y = Le (the left first). A single part thus counts twice
// ((2s + 4) >> 3 = (s + 2) >> 2), and with neither the result is 512. The
// eight blocks are lanes 2g + b (block row g, column b). Exact for
// neighbour samples in 0..8191.
template <int kRows>
INTRA_PRED_INLINE __m128i ChromaDcValues(const ChromaNeighbours<kRows>& n) {
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(n.t, ones), _mm_madd_epi16(n.l[0], ones));
  const __m128i upper = _mm_madd_epi16(pairs, ones);  // ST0, ST1, SL0, SL1
  __m128i lower = upper;
  if constexpr (kRows == 16) {
    const __m128i m = _mm_madd_epi16(n.l[1], ones);
    lower = _mm_madd_epi16(_mm_packs_epi32(m, m), ones);  // SL2, SL3
  }
  const __m128i sums = _mm_packs_epi32(upper, lower);   // ST0, ST1, SL0, SL1, SL2, SL3, ..
  const __m128i st = _mm_shuffle_epi32(sums, 0x00);     // ST0, ST1 in every pair
  const __m128i sl = _mm_unpacklo_epi16(_mm_srli_si128(sums, 4), _mm_srli_si128(sums, 4));  // SLg in pair g
  const __m128i te = n.top ? st : sl;
  __m128i le;
  if (n.left[0] == n.left[1]) {
    le = n.left[0] ? sl : st;
  } else {  // halves differ (MBAFF)
    const __m128i half0 = kRows == 16 ? _mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0)
                                      : _mm_setr_epi16(-1, -1, 0, 0, -1, -1, 0, 0);
    const __m128i m = n.left[0] ? half0 : _mm_xor_si128(half0, _mm_set1_epi16(-1));
    le = _mm_or_si128(_mm_and_si128(m, sl), _mm_andnot_si128(m, st));
  }
  const __m128i takeLe = _mm_setr_epi16(0, 0, -1, 0, -1, 0, -1, 0);
  const __m128i takeTe = _mm_setr_epi16(0, -1, 0, 0, 0, 0, 0, 0);
  const __m128i x = _mm_xor_si128(te, _mm_and_si128(_mm_xor_si128(te, le), takeLe));
  const __m128i y = _mm_xor_si128(le, _mm_and_si128(_mm_xor_si128(le, te), takeTe));
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, y), _mm_set1_epi16(4)), 3);
}

// The rows of that prediction.
template <int kRows>
INTRA_PRED_INLINE void PredictChromaDc(const ChromaNeighbours<kRows>& n, uint16_t* dst, ptrdiff_t pitch) {
  const __m128i dc = ChromaDcValues(n);
  auto Put4 = [&](int y0, __m128i v) {
    for (int y = y0; y < y0 + 4; ++y) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * pitch), v);
  };
  const __m128i u = _mm_unpacklo_epi16(dc, dc);
  Put4(0, _mm_unpacklo_epi32(u, u));
  Put4(4, _mm_unpackhi_epi32(u, u));
  if constexpr (kRows == 16) {
    const __m128i v = _mm_unpackhi_epi16(dc, dc);
    Put4(8, _mm_unpacklo_epi32(v, v));
    Put4(12, _mm_unpackhi_epi32(v, v));
  }
}

// Plane: H = sum (i + 1) (p[4 + i,-1] - p[2 - i,-1]) is the top row against
// the weights -3..4 less 4 p[-1,-1]; V likewise over the left column
// (4:2:0), or over rows 0..15 against -7..0, 1..8 less 8 p[-1,-1] (4:2:2).
template <int kRows>
INTRA_PRED_INLINE void PredictChromaPlane(const ChromaNeighbours<kRows>& n, int32_t corner, uint16_t* dst,
                                          ptrdiff_t pitch) {
  const __m128i w = _mm_setr_epi16(-3, -2, -1, 0, 1, 2, 3, 4);
  const __m128i h = _mm_madd_epi16(n.t, w);
  __m128i v;
  if constexpr (kRows == 16)
    v = _mm_add_epi32(_mm_madd_epi16(n.l[0], _mm_setr_epi16(-7, -6, -5, -4, -3, -2, -1, 0)),
                      _mm_madd_epi16(n.l[1], _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8)));
  else
    v = _mm_madd_epi16(n.l[0], w);
  __m128i s = _mm_add_epi32(_mm_unpacklo_epi64(h, v), _mm_unpackhi_epi64(h, v));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));  // H, H, V, V
  const int32_t sumH = _mm_cvtsi128_si32(s) - 4 * corner;
  const int32_t sumV = _mm_cvtsi128_si32(_mm_srli_si128(s, 8)) - (kRows / 2) * corner;
  const int32_t a = 16 * (_mm_extract_epi16(n.l[kRows / 8 - 1], 7) + _mm_extract_epi16(n.t, 7));
  const int32_t b = (34 * sumH + 32) >> 6;
  const int32_t c = kRows == 16 ? (5 * sumV + 32) >> 6 : (34 * sumV + 32) >> 6;
  PlanePredictionRowsSse2<kRows>(dst, pitch, a, b, c);
}

// The availability of a component's neighbours (ChromaNeighbours without
// the samples).
template <int kRows>
INTRA_PRED_INLINE ChromaNeighbours<kRows> ChromaAvailability(const MbInfo* mb, const PlaneAt<uint16_t>& plane) {
  ChromaNeighbours<kRows> n;
  n.top = (mb->TopAvailMask & 1) && plane.hasRowAbove;
  n.left[0] = (mb->LeftAvailMask & 1) && plane.hasLeft;
  n.left[1] = (mb->LeftAvailMask & 0x100) && plane.hasLeft;
  return n;
}

// The left columns of n (top gathered already) for the DC and plane modes.
template <int kRows>
INTRA_PRED_INLINE void GatherChromaLeft(ChromaNeighbours<kRows>& n, const PlaneAt<uint16_t>& plane) {
  const ptrdiff_t s = plane.stride;
  const uint16_t* left = plane.origin - 1;
  const __m128i def = _mm_set1_epi16(512);
  if constexpr (kRows == 16) {
    n.l[0] = n.left[0] ? Column8(left, s) : def;
    n.l[1] = n.left[1] ? Column8(left + 8 * s, s) : def;
  } else {
    n.l[0] = _mm_unpackhi_epi64(n.left[0] ? Column4(left, s) : def,
                                n.left[1] ? Column4(left + 4 * s, s) : def);
  }
}

// The chroma mode predicts as DC: 0, and any value a parser should not have
// let through.
inline bool ChromaModeIsDc(uint32_t mode) { return mode == 0 || mode > 3; }

#ifdef __AVX2__
// ChromaDcValues of both components at once, Cb in the low 128-bit lane and
// Cr in the high one (t, l as ChromaNeighbours holds them, one component per
// lane), exact in the same range. (x + y + 4) >> 3 is
// (((x + y) >> 2) + 1) >> 1, pavgw against zero.
template <int kRows>
INTRA_PRED_INLINE __m256i ChromaDcValuesOfBoth(__m256i t, const __m256i* l, bool top, const bool* left) {
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i pairs = _mm256_packs_epi32(_mm256_madd_epi16(t, ones), _mm256_madd_epi16(l[0], ones));
  const __m256i upper = _mm256_madd_epi16(pairs, ones);  // ST0, ST1, SL0, SL1
  __m256i lower = upper;
  if constexpr (kRows == 16) {
    const __m256i m = _mm256_madd_epi16(l[1], ones);
    lower = _mm256_madd_epi16(_mm256_packs_epi32(m, m), ones);  // SL2, SL3
  }
  const __m256i sums = _mm256_packs_epi32(upper, lower);
  const __m256i st = _mm256_shuffle_epi32(sums, 0x00);
  const __m256i sl = _mm256_unpacklo_epi16(_mm256_bsrli_epi128(sums, 4), _mm256_bsrli_epi128(sums, 4));
  const __m256i te = top ? st : sl;
  __m256i le;
  if (left[0] == left[1]) {
    le = left[0] ? sl : st;
  } else {  // halves differ (MBAFF)
    const __m256i half0 = kRows == 16 ? _mm256_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0)
                                      : _mm256_setr_epi16(-1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0);
    const __m256i m = left[0] ? half0 : _mm256_xor_si256(half0, _mm256_set1_epi16(-1));
    le = _mm256_or_si256(_mm256_and_si256(m, sl), _mm256_andnot_si256(m, st));
  }
  const __m256i takeLe = _mm256_setr_epi16(0, 0, -1, 0, -1, 0, -1, 0, 0, 0, -1, 0, -1, 0, -1, 0);
  const __m256i takeTe = _mm256_setr_epi16(0, -1, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0);
  const __m256i x = _mm256_xor_si256(te, _mm256_and_si256(_mm256_xor_si256(te, le), takeLe));
  const __m256i y = _mm256_xor_si256(le, _mm256_and_si256(_mm256_xor_si256(le, te), takeTe));
  return _mm256_avg_epu16(_mm256_srli_epi16(_mm256_add_epi16(x, y), 2), _mm256_setzero_si256());
}

// The DC values of both components predicted as DC (ChromaDcValues of each,
// gathered from its plane): the planes share the macroblock's geometry, so
// one availability and one computation serve both.
template <int kRows>
INTRA_PRED_INLINE void ChromaDcOfPlanes(const MbInfo* mb, const PlaneAt<uint16_t>& cb, const PlaneAt<uint16_t>& cr,
                                        __m128i* dc) {
  ChromaNeighbours<kRows> b = ChromaAvailability<kRows>(mb, cb), r = b;
  const __m128i def = _mm_set1_epi16(512);
  b.t = b.top ? Load8(cb.origin - cb.stride) : def;
  r.t = b.top ? Load8(cr.origin - cr.stride) : def;
  GatherChromaLeft(b, cb);
  GatherChromaLeft(r, cr);
  __m256i l[kRows / 8];
  for (int i = 0; i < kRows / 8; ++i) l[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(b.l[i]), r.l[i], 1);
  const __m256i v = ChromaDcValuesOfBoth<kRows>(_mm256_inserti128_si256(_mm256_castsi128_si256(b.t), r.t, 1), l,
                                                b.top, b.left);
  dc[0] = _mm256_castsi256_si128(v);
  dc[1] = _mm256_extracti128_si256(v, 1);
}
#endif

// PredictChromaT with every mode in registers; each mode gathers only the
// neighbours it reads.
template <int kRows>
INTRA_PRED_INLINE void PredictChromaSse2(const MbInfo* mb, const PlaneAt<uint16_t>& plane, uint16_t* dst,
                                         ptrdiff_t pitch) {
  constexpr int kHalf = kRows / 2;
  const uint32_t mode = mb->intra_chroma_pred_mode;
  ChromaNeighbours<kRows> n = ChromaAvailability<kRows>(mb, plane);
  const ptrdiff_t s = plane.stride;
  const uint16_t* left = plane.origin - 1;
  auto Put = [&](int y, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * pitch), v); };
  const __m128i def = _mm_set1_epi16(512);
  if (mode == 1) {  // Horizontal
    for (int y = 0; y < kRows; ++y)
      Put(y, n.left[y >= kHalf] ? _mm_set1_epi16(static_cast<int16_t>(left[y * s])) : def);
    return;
  }
  n.t = n.top ? Load8(plane.origin - s) : def;
  if (mode == 2) {  // Vertical
    for (int y = 0; y < kRows; ++y) Put(y, n.t);
    return;
  }
  GatherChromaLeft(n, plane);
  if (mode == 3) {
    const bool corner = (mb->TopLeftAvailMask & 1) && plane.hasLeft && plane.hasRowAbove;
    PredictChromaPlane(n, corner ? plane.origin[-s - 1] : 512, dst, pitch);
    return;
  }
  PredictChromaDc(n, dst, pitch);  // and any value a parser should not have let through
}

// The work area's rows are eight samples apart: with the pitch known the
// stores take fixed offsets.
template <int kRows>
void PredictChromaAt(const MbInfo* mb, const PlaneAt<uint16_t>& plane, uint16_t* dst, uint32_t pitch) {
  if (pitch == 8)
    PredictChromaSse2<kRows>(mb, plane, dst, 8);
  else
    PredictChromaSse2<kRows>(mb, plane, dst, pitch);
}


}  // namespace intra_lanes
}  // namespace
