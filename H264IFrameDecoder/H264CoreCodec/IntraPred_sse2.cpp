// SSE2 forms of intra prediction: the Intra 8x8 luma prediction, and the
// chroma prediction whose plane rows are formed eight at a time.
//
// Intra 8x8: Equals PredictIntra8x8 of
// IntraPred.cpp for neighbour samples in 0..16383 (the planes hold 0..1023):
// every value is formed in 16-bit lanes, where the 3-tap sums stay below
// 2^16, and (a + b + 1) >> 1 is pavgw.
//
// The references live in registers: TA = p'[0..7,-1], TB = p'[8..15,-1],
// FL = p'[-1,0..7] and the corner c'. Every directional mode reads a
// diagonal of the edge array E = p'[-1,7..0], c', p'[0..15,-1] (E[8 - y] is
// p'[-1,y], E[9] the corner, E[10 + x] p'[x,-1]); its 3-tap and 2-tap
// filterings are formed eight at a time and the rows are windows of them.
#include <emmintrin.h>

#include "IntraPred.h"
#include "IntraPredChroma.h"

namespace {

// Lanes N..7 of lo followed by lanes 0..N-1 of hi.
template <int N>
inline __m128i Window(__m128i lo, __m128i hi) {
  if constexpr (N == 0) return lo;
  if constexpr (N == 8) return hi;
  return _mm_or_si128(_mm_srli_si128(lo, 2 * N), _mm_slli_si128(hi, 16 - 2 * N));
}

// (a + 2b + c + 2) >> 2 and (a + b + 1) >> 1, lane by lane.
inline __m128i Tap3(__m128i a, __m128i b, __m128i c) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(a, c), _mm_add_epi16(b, b));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
}
inline __m128i Tap2(__m128i a, __m128i b) { return _mm_avg_epu16(a, b); }

// Lane 7 in every lane.
inline __m128i Last(__m128i v) {
  const __m128i h = _mm_shufflehi_epi16(v, 0xFF);
  return _mm_unpackhi_epi64(h, h);
}
// Lanes in reverse order.
inline __m128i Reverse(__m128i v) {
  return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
}
// [c, v0..v6]
inline __m128i Prepend(__m128i v, int c) { return _mm_insert_epi16(_mm_slli_si128(v, 2), c, 0); }

inline int32_t Sum8(__m128i v) {
  __m128i s = _mm_madd_epi16(v, _mm_set1_epi16(1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return _mm_cvtsi128_si32(s);
}

struct Rows {
  uint16_t* dst;
  ptrdiff_t pitch;
  void Put(int y, __m128i v) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch * y), v); }
};

// The filtered references: TA, TB, FL and the filtered corner cc, and which
// neighbours exist (for DC).
struct References {
  __m128i ta, tb, fl;
  int cc;
  bool top, left;
};

// The raw references with their substitutes, filtered as
// FilterIntra8x8References does: the 3-tap everywhere, then the ends that
// depend on the corner's availability.
inline References FilterReferences(const Intra8x8Sources<uint16_t>& src) {
  const __m128i def = _mm_set1_epi16(512);
  const __m128i tLo = src.topAvailable ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.top)) : def;
  const __m128i tHi =
      src.topRightAvailable ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.top + 8)) : Last(tLo);
  __m128i l = def;
  if (src.leftAvailable) {
    const uint16_t* p = src.left;
    const ptrdiff_t s = src.leftStride;
    l = _mm_setr_epi16(static_cast<int16_t>(p[0]), static_cast<int16_t>(p[s]), static_cast<int16_t>(p[2 * s]),
                       static_cast<int16_t>(p[3 * s]), static_cast<int16_t>(p[4 * s]),
                       static_cast<int16_t>(p[5 * s]), static_cast<int16_t>(p[6 * s]),
                       static_cast<int16_t>(p[7 * s]));
  }
  const int c = src.cornerAvailable ? *src.corner : 512;

  References r;
  r.top = src.topAvailable;
  r.left = src.leftAvailable;
  r.ta = Tap3(Prepend(tLo, c), tLo, Window<1>(tLo, tHi));
  r.tb = Tap3(Window<7>(tLo, tHi), tHi, Window<1>(tHi, Last(tHi)));
  r.fl = Tap3(Prepend(l, c), l, Window<1>(l, Last(l)));
  const int t0 = _mm_extract_epi16(tLo, 0), t1 = _mm_extract_epi16(tLo, 1);
  const int l0 = _mm_extract_epi16(l, 0), l1 = _mm_extract_epi16(l, 1);
  if (!src.topAvailable) {
    r.ta = r.tb = def;
  } else if (!src.cornerAvailable) {
    r.ta = _mm_insert_epi16(r.ta, (3 * t0 + t1 + 2) >> 2, 0);
  }
  if (!src.leftAvailable) {
    r.fl = def;
  } else if (!src.cornerAvailable) {
    r.fl = _mm_insert_epi16(r.fl, (3 * l0 + l1 + 2) >> 2, 0);
  }
  r.cc = c;
  if (src.cornerAvailable) {
    if (src.topAvailable && src.leftAvailable)
      r.cc = (t0 + 2 * c + l0 + 2) >> 2;
    else if (src.topAvailable)
      r.cc = (3 * c + t0 + 2) >> 2;
    else if (src.leftAvailable)
      r.cc = (3 * c + l0 + 2) >> 2;
  }
  return r;
}

inline void PredictHorizontal(const Rows& out, const References& r) {
  const __m128i lo = _mm_unpacklo_epi16(r.fl, r.fl), hi = _mm_unpackhi_epi16(r.fl, r.fl);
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
inline void PredictFromTheTopRight(const Rows& out, const References& r, uint32_t mode) {
  const __m128i ta = r.ta, tb = r.tb;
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
inline void PredictVerticalRight(const Rows& out, __m128i ec, __m128i et, __m128i p, __m128i q) {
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
// Z[14 - 2y]).
inline void PredictThroughTheCorner(const Rows& out, const References& r, uint32_t mode) {
  const __m128i el = Reverse(r.fl);           // E[1..8]
  const __m128i ec = Prepend(r.ta, r.cc);     // E[9..16]
  const __m128i et = Window<7>(r.ta, r.tb);   // E[17..24]
  const __m128i p = Tap3(el, Window<1>(el, ec), Window<2>(el, ec));  // H3[2..9]
  const __m128i q = Tap3(ec, Window<1>(ec, et), Window<2>(ec, et));  // H3[10..17]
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
inline void PredictHorizontalUp(const Rows& out, const References& r) {
  const __m128i fl = r.fl;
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

inline void PredictDc(const Rows& out, const References& r) {
  int32_t dc = 512;
  if (r.top && r.left)
    dc = (Sum8(r.ta) + Sum8(r.fl) + 8) >> 4;
  else if (r.top)
    dc = (Sum8(r.ta) + 4) >> 3;
  else if (r.left)
    dc = (Sum8(r.fl) + 4) >> 3;
  const __m128i v = _mm_set1_epi16(static_cast<int16_t>(dc));
  for (int y = 0; y < 8; ++y) out.Put(y, v);
}

// The prediction of block k from its located neighbours into out.
void Predict8x8(uint32_t mode, const Intra8x8Sources<uint16_t>& src, const Rows& out) {
  const References r = FilterReferences(src);
  switch (mode) {
    case 0:  // Vertical
      for (int y = 0; y < 8; ++y) out.Put(y, r.ta);
      return;
    case 1:
      PredictHorizontal(out, r);
      return;
    case 3:  // Diagonal down left
    case 7:  // Vertical left
      PredictFromTheTopRight(out, r, mode);
      return;
    case 4:  // Diagonal down right
    case 5:  // Vertical right
    case 6:  // Horizontal down
      PredictThroughTheCorner(out, r, mode);
      return;
    case 8:
      PredictHorizontalUp(out, r);
      return;
    default:
      PredictDc(out, r);
      return;
  }
}

}  // namespace

void PredictIntra8x8Sse2(H264CoreContext*, uint32_t k, uint32_t mode, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice) {
  k &= 12;
  const Intra8x8Sources<uint16_t> src = LocateIntra8x8(k, mb, LumaPlaneAt<uint16_t>(state, mb, slice),
                                                       work->luma, 16);
  Predict8x8(mode, src, Rows{work->luma + LumaBlockOffset(k, 16), 16});
}

// ---------------------------------------------------------------------------
// Chroma: PredictIntraChroma420/422 of IntraPred.cpp in SSE2. DC, horizontal
// and vertical rows are whole registers; the plane rows are formed in 32-bit
// lanes (exact, as in the plain form), saturated to 16 bits (packssdw) and
// clipped to 0..1023: the same samples.
// ---------------------------------------------------------------------------

namespace {

template <int kRows>
void PlanePredictionRowsSse2(uint16_t* dst, ptrdiff_t pitch, int32_t a, int32_t b, int32_t c) {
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

// The DC value of one 4x4 chroma block from its sums (st: the four samples
// above it, sl: the four left of its rows), as PredictChromaT chooses it:
// corner-and-diagonal blocks both when both exist, the top row's right
// block the top first, the left column's lower blocks the left first.
inline int32_t ChromaBlockDc(int kind, bool top, bool left, int32_t st, int32_t sl) {
  if (kind == 0) {
    if (top && left) return (st + sl + 4) >> 3;
    if (left) return (sl + 2) >> 2;
    if (top) return (st + 2) >> 2;
  } else if (kind == 1) {
    if (top) return (st + 2) >> 2;
    if (left) return (sl + 2) >> 2;
  } else {
    if (left) return (sl + 2) >> 2;
    if (top) return (st + 2) >> 2;
  }
  return 512;
}

// PredictChromaT with the DC, horizontal and vertical rows formed as whole
// registers; the plane mode goes through PredictChromaT itself.
template <int kRows>
void PredictChromaSse2(const MbInfo* mb, const PlaneAt<uint16_t>& plane, uint16_t* dst, ptrdiff_t pitch) {
  constexpr int kHalf = kRows / 2;
  const uint32_t mode = mb->intra_chroma_pred_mode;
  if (mode == 3) {
    PredictChromaT<uint16_t, kRows>(mb, plane, dst, pitch, PlanePredictionRowsSse2<kRows>);
    return;
  }
  const bool top = (mb->TopAvailMask & 1) && plane.hasRowAbove;
  const bool leftHalf[2] = {(mb->LeftAvailMask & 1) && plane.hasLeft, (mb->LeftAvailMask & 0x100) && plane.hasLeft};
  const ptrdiff_t s = plane.stride;
  const uint16_t* left = plane.origin - 1;
  auto Put = [&](int y, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * pitch), v); };
  const __m128i def = _mm_set1_epi16(512);
  if (mode == 2) {  // Vertical
    const __m128i row = top ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane.origin - s)) : def;
    for (int y = 0; y < kRows; ++y) Put(y, row);
    return;
  }
  if (mode == 1) {  // Horizontal
    for (int y = 0; y < kRows; ++y)
      Put(y, leftHalf[y >= kHalf] ? _mm_set1_epi16(static_cast<int16_t>(left[y * s])) : def);
    return;
  }
  // DC (and any value a parser should not have let through).
  int32_t st0 = 0, st1 = 0;
  if (top) {
    const uint16_t* a = plane.origin - s;
    st0 = a[0] + a[1] + a[2] + a[3];
    st1 = a[4] + a[5] + a[6] + a[7];
  }
  for (int yO = 0; yO < kRows; yO += 4) {
    const bool l = leftHalf[yO >= kHalf];
    int32_t sl = 0;
    if (l) {
      const uint16_t* p = left + yO * s;
      sl = p[0] + p[s] + p[2 * s] + p[3 * s];
    }
    const int32_t dcL = ChromaBlockDc(yO == 0 ? 0 : 2, top, l, st0, sl);
    const int32_t dcR = ChromaBlockDc(yO == 0 ? 1 : 0, top, l, st1, sl);
    const __m128i v = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<int16_t>(dcL)),
                                         _mm_set1_epi16(static_cast<int16_t>(dcR)));
    for (int y = yO; y < yO + 4; ++y) Put(y, v);
  }
}

}  // namespace

void PredictIntraChroma420Sse2(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                               uint32_t pitch, uint32_t component, const SliceDescriptor* slice) {
  PredictChromaSse2<8>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, component, 1), dst, pitch);
}

void PredictIntraChroma422Sse2(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                               uint32_t pitch, uint32_t component, const SliceDescriptor* slice) {
  PredictChromaSse2<16>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, component, 2), dst, pitch);
}
