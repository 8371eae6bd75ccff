// SSE2 forms of the 8-bit RGB plane and line kernels. Rgb8PlaneSse2<R>
// equals Rgb8PlaneModel<R> and Rgb8LineSse2<R> equals Rgb8LineModel<R> byte
// for byte (Rgb8Kernels.cpp): unaligned loads, whole steps, the rest of the
// row by the model. Only the stores differ by policy.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "transform/formatters/rgb/Rgb8Kernels.h"
#include "transform/formatters/rgb/RgbSimdParts.h"

namespace avci {
namespace {

using namespace rgbsimd;

// Per-pixel terms of one group of 16 pixels from the terms of its eight
// pairs and the term of the pair after them (lane 0 of next): pixel 2j takes
// t(j), pixel 2j+1 (t(j) + t(j+1) + r) >> 1. Out: pixels 0..3, .., 12..15.
inline void Spread(const __m128i t[2], __m128i next, __m128i r, __m128i out[4]) {
  // Both vectors are the terms moved down by one pair: nextLo holds t(1)..t(4), nextHi holds
  // t(5)..t(7) and then lane 0 of next.
  const __m128i nextLo = _mm_or_si128(_mm_srli_si128(t[0], 4), _mm_slli_si128(t[1], 12));
  const __m128i nextHi = _mm_or_si128(_mm_srli_si128(t[1], 4), _mm_slli_si128(next, 12));
  // With t(0) = 100 and t(1) = 103 the odd pixel gets 101 for r = 0 and 102 for r = 1. The
  // arithmetic shift keeps the sign of negative terms.
  const __m128i uLo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(t[0], nextLo), r), 1);
  const __m128i uHi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(t[1], nextHi), r), 1);
  // Interleaving own and averaged terms puts them back in pixel order: t(0), u(0), t(1), u(1), and
  // so on.
  out[0] = _mm_unpacklo_epi32(t[0], uLo);
  out[1] = _mm_unpackhi_epi32(t[0], uLo);
  out[2] = _mm_unpacklo_epi32(t[1], uHi);
  out[3] = _mm_unpackhi_epi32(t[1], uHi);
}
// The own pair's term in lane 0 (pixel 15 takes pair 7 alone).
inline __m128i Own(const __m128i t[2]) { return _mm_srli_si128(t[1], 12); }

// Plane kernel: cb, cr hold eight bytes each in their low halves;
// C16 = (c - 128) * s, s = 257 or 256.
template <bool S257>
inline Terms PlaneTerms(__m128i cb, __m128i cr, const RgbCoefficients& k) {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  const __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(cb, zero), c128);
  const __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(cr, zero), c128);
  // _mm_set_epi16 lists the highest word first, so kGb lands in the even words under u and kGr in
  // the odd words under v, the order the unpacks below produce for the multiply-add.
  const __m128i kG = _mm_set_epi16(int16_t(k.kGr), int16_t(k.kGb), int16_t(k.kGr), int16_t(k.kGb),
                                   int16_t(k.kGr), int16_t(k.kGb), int16_t(k.kGr), int16_t(k.kGb));
  Terms t;
  Product(v, _mm_set1_epi16(int16_t(k.kR)), t.r);
  Product(u, _mm_set1_epi16(int16_t(k.kB)), t.b);
  t.g[0] = _mm_madd_epi16(_mm_unpacklo_epi16(u, v), kG);
  t.g[1] = _mm_madd_epi16(_mm_unpackhi_epi16(u, v), kG);
  __m128i* all[6] = {&t.r[0], &t.r[1], &t.g[0], &t.g[1], &t.b[0], &t.b[1]};
  for (__m128i* x : all) {
    // The scale s is applied after the weight because (0 - 128) * 257 = -32896 does not fit a
    // signed word. Multiplying the finished product gives the same integer: x * 256 + x = x * 257.
    const __m128i s = _mm_slli_epi32(*x, 8);
    *x = S257 ? _mm_add_epi32(s, *x) : s;
  }
  return t;
}

// Line kernel: 16 bytes of eight (Cb, Cr) pairs; C16 = c * 257 - 32768.
inline Terms LineTerms(__m128i c, const RgbCoefficients& k) {
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
  // Unpacking a byte with itself makes c * 257, and flipping the top bit subtracts 32768 when the
  // word is read as signed: 128 becomes 0x8080 and then 0x0080, which is 128.
  const __m128i w[2] = {_mm_xor_si128(_mm_unpacklo_epi8(c, c), bias),
                        _mm_xor_si128(_mm_unpackhi_epi8(c, c), bias)};
  const __m128i kG = _mm_set_epi16(int16_t(k.kGr), int16_t(k.kGb), int16_t(k.kGr), int16_t(k.kGb),
                                   int16_t(k.kGr), int16_t(k.kGb), int16_t(k.kGr), int16_t(k.kGb));
  // Cb sits in the even words and Cr in the odd ones, so kB must stay in the even positions and kR
  // in the odd.
  const __m128i kBR = _mm_set_epi16(int16_t(k.kR), int16_t(k.kB), int16_t(k.kR), int16_t(k.kB),
                                    int16_t(k.kR), int16_t(k.kB), int16_t(k.kR), int16_t(k.kB));
  Terms t;
  for (int h = 0; h < 2; ++h) {
    t.g[h] = _mm_madd_epi16(w[h], kG);
    __m128i p[2];  // [B, R] of pairs 4h, 4h+1 and 4h+2, 4h+3
    Product(w[h], kBR, p);
    // Even lanes hold the blue products and odd lanes the red ones; the shuffles gather each kind
    // in the low half so that the unpacks below can join four pairs.
    const __m128i b0 = _mm_shuffle_epi32(p[0], _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i b1 = _mm_shuffle_epi32(p[1], _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i r0 = _mm_shuffle_epi32(p[0], _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i r1 = _mm_shuffle_epi32(p[1], _MM_SHUFFLE(3, 1, 3, 1));
    t.b[h] = _mm_unpacklo_epi64(b0, b1);
    t.r[h] = _mm_unpacklo_epi64(r0, r1);
  }
  return t;
}

template <Rgb8Store S>
inline void Put(uint8_t* p, __m128i v, bool stream) {
  // A streaming store faults on an address that is not 16-byte aligned, so the template policy
  // alone is not enough and the caller's alignment test has to agree.
  if (S == Rgb8Store::kStream && stream)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  else
    Store(p, v);
}

// One group of 16 pixels: 16 luma bytes, the terms of its pairs and the
// next pair's term (lanes 0 of next.r/g/b); writes 64 or 128 bytes.
template <RgbRaster R, uint32_t Order, Rgb8Store S, int Shift, bool Rounded>
inline void Group(__m128i y, const Terms& t, const __m128i next[3], __m128i alpha, uint8_t* dst,
                  bool stream) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rnd = Rounded ? _mm_set1_epi32(1) : zero;
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  __m128i tr[4], tg[4], tb[4];
  Spread(t.r, next[0], rnd, tr);
  Spread(t.g, next[1], rnd, tg);
  Spread(t.b, next[2], rnd, tb);
  __m128i comp[3][2];
  for (int h = 0; h < 2; ++h) {
    const __m128i yw = h ? _mm_unpackhi_epi8(y, zero) : _mm_unpacklo_epi8(y, zero);
    __m128i L[2] = {_mm_unpacklo_epi16(yw, zero), _mm_unpackhi_epi16(yw, zero)};
    __m128i rr[2], gg[2], bb[2];
    for (int q = 0; q < 2; ++q) {
      // Shifting by Shift + 8 multiplies luma by 256 and moves it into the fixed-point position in
      // one step; RGB_SHORT adds one more L << Shift to reach 257. The largest case, 65535 << 14,
      // still fits a signed 32-bit lane.
      const __m128i s = _mm_slli_epi32(L[q], Shift + 8);
      // The rounding constant goes into the luma term once, so red, green and blue share it,
      // including green, where the chroma term is subtracted.
      L[q] = _mm_add_epi32(R == RgbRaster::kShort ? _mm_add_epi32(s, _mm_slli_epi32(L[q], Shift)) : s,
                           round);
      rr[q] = _mm_srai_epi32(_mm_add_epi32(L[q], tr[2 * h + q]), Shift);
      gg[q] = _mm_srai_epi32(_mm_sub_epi32(L[q], tg[2 * h + q]), Shift);
      bb[q] = _mm_srai_epi32(_mm_add_epi32(L[q], tb[2 * h + q]), Shift);
    }
    comp[0][h] = MapWords<R>(Narrow(rr[0], rr[1]));
    comp[1][h] = MapWords<R>(Narrow(gg[0], gg[1]));
    comp[2][h] = MapWords<R>(Narrow(bb[0], bb[1]));
  }
  __m128i o[8];
  PackGroup<Order>(comp[0][0], comp[1][0], comp[2][0], comp[0][1], comp[1][1], comp[2][1], alpha, o);
  if (R == RgbRaster::kUchar) {
    // Two registers of 16-bit components become one of bytes. The pack saturates to 0..255, so
    // alpha has to be within that range as well.
    for (int i = 0; i < 4; ++i) Put<S>(dst + 16 * i, _mm_packus_epi16(o[2 * i], o[2 * i + 1]), stream);
  } else {
    for (int i = 0; i < 8; ++i) Put<S>(dst + 16 * i, o[i], stream);
  }
}

inline __m128i Chroma16(const uint8_t* a, const uint8_t* b) {
  const __m128i v = Load(a);
  // _mm_avg_epu8 computes (a + b + 1) >> 1, the same rounding as ChromaAt with roundUp in the
  // models.
  return b ? _mm_avg_epu8(v, Load(b)) : v;
}

template <RgbRaster R, uint32_t Order, Rgb8Store S>
void PlaneSteps(const Rgb8Row& row, uint8_t* dst, uint32_t steps, const Rgb8Params& p) {
  const __m128i alpha = _mm_set1_epi16(int16_t(p.alpha));
  // Testing the start of the row is enough: each group writes 64 or 128 bytes, so an aligned start
  // keeps every later store aligned.
  const bool stream = (reinterpret_cast<uintptr_t>(dst) & 15) == 0;
  const uint32_t groupBytes = 16 * RgbBytesPerPixel(R);
  for (uint32_t s = 0; s < steps; ++s) {
    const size_t c = 16 * size_t(s);
    const __m128i cb = Chroma16(row.cb + c, row.cb2 ? row.cb2 + c : nullptr);
    const __m128i cr = Chroma16(row.cr + c, row.cr2 ? row.cr2 + c : nullptr);
    for (int h = 0; h < 2; ++h) {
      const Terms t = PlaneTerms<R == RgbRaster::kShort>(h ? _mm_srli_si128(cb, 8) : cb,
                                                         h ? _mm_srli_si128(cr, 8) : cr, *p.k);
      // Passing the last pair's own term as its neighbour makes pixel 15 (t(7) + t(7)) >> 1 =
      // t(7). This closes the group as the model does, and it works because this kernel averages
      // without a rounding bit or loss.
      const __m128i next[3] = {Own(t.r), Own(t.g), Own(t.b)};
      Group<R, Order, S, 14, false>(Load(row.y + 2 * c + 16 * h), t, next, alpha,
                                    dst + (2 * s + h) * size_t(groupBytes), stream);
    }
  }
}

template <RgbRaster R, uint32_t Order, Rgb8Store S>
void LineSteps(const Rgb8Row& row, uint8_t* dst, uint32_t groups, uint32_t n, const Rgb8Params& p) {
  const __m128i alpha = _mm_set1_epi16(int16_t(p.alpha));
  const bool stream = (reinterpret_cast<uintptr_t>(dst) & 15) == 0;
  const uint32_t groupBytes = 16 * RgbBytesPerPixel(R);
  const uint8_t* c2 = row.cb2;
  // This loads 16 chroma bytes before the loop tests anything, so the caller must not come here
  // with zero groups.
  Terms cur = LineTerms(Chroma16(row.cb, c2), *p.k);
  for (uint32_t g = 0; g < groups; ++g) {
    // Interleaved chroma takes one byte per pixel, so this offset is also the pixel number of the
    // next group and can be compared with n.
    const size_t at = 16 * size_t(g + 1);  // the next group's chroma bytes
    Terms nxt = cur;
    __m128i next[3];
    if (g + 1 < groups || at < n) {
      if (g + 1 < groups) {
        nxt = LineTerms(Chroma16(row.cb + at, c2 ? c2 + at : nullptr), *p.k);
      } else {  // the row's rest: its first pair, from a copy within the row
        // A direct 16-byte load could run past the end of the row. Only lane 0 of the result is
        // used, the first pair, so the zero padding behind the copied bytes never reaches a pixel.
        alignas(16) uint8_t a[16] = {}, b[16] = {};
        const size_t rest = n - at < 16 ? n - at : 16;
        std::memcpy(a, row.cb + at, rest);
        if (c2) std::memcpy(b, c2 + at, rest);
        nxt = LineTerms(Chroma16(a, c2 ? b : nullptr), *p.k);
      }
      next[0] = nxt.r[0], next[1] = nxt.g[0], next[2] = nxt.b[0];
    } else {
      // The row ends exactly with this group, so its last pixel takes its own pair; the rounded
      // mean of two equal terms is that term.
      next[0] = Own(cur.r), next[1] = Own(cur.g), next[2] = Own(cur.b);
    }
    Group<R, Order, S, 13, true>(Load(row.y + 16 * size_t(g)), cur, next, alpha,
                                 dst + g * size_t(groupBytes), stream);
    // The terms worked out as the neighbour become the next group's own, so chroma is loaded once
    // per group.
    cur = nxt;
  }
}

inline Rgb8Row Offset(const Rgb8Row& r, size_t luma, size_t chroma) {
  // Null pointers stay null, since a null cb2 is what tells the kernels that no second chroma row
  // is averaged.
  auto at = [&](const uint8_t* q) { return q ? q + chroma : nullptr; };
  return {r.y + luma, at(r.cb), at(r.cr), at(r.cb2), at(r.cr2)};
}

}  // namespace

// Streaming stores are weakly ordered; the fence makes them visible before any store that follows
// it.
void Rgb8StoreFence() { _mm_sfence(); }

template <RgbRaster R, Rgb8Store S>
void Rgb8PlaneSse2(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  // A step is 32 pixels because one 16-byte load of each chroma plane serves two groups. For n =
  // 100 three steps write 96 pixels and the model writes the last 4, with chroma starting at byte
  // 48.
  const uint32_t steps = n / 32;
  // The pixel order becomes a template argument here, so the choice is made once per row and not
  // in the inner loop.
  if (p.order == 8)
    PlaneSteps<R, 8, S>(row, dst, steps, p);
  else
    PlaneSteps<R, 4, S>(row, dst, steps, p);
  const uint32_t done = 32 * steps;
  if (done < n)
    Rgb8PlaneModel<R>(Offset(row, done, done / 2), dst + size_t(done) * RgbBytesPerPixel(R), n - done, p);
}

template <RgbRaster R, Rgb8Store S>
void Rgb8LineSse2(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  const uint32_t groups = n / 16;
  if (groups) {
    if (p.order == 8)
      LineSteps<R, 8, S>(row, dst, groups, n, p);
    else
      LineSteps<R, 4, S>(row, dst, groups, n, p);
  }
  const uint32_t done = 16 * groups;
  // Interleaved chroma moves by done bytes, not done / 2. The first pair of this rest has already
  // been averaged into the pixel before it by LineSteps, so the seam matches a row done by the
  // model alone.
  if (done < n)
    Rgb8LineModel<R>(Offset(row, done, done), dst + size_t(done) * RgbBytesPerPixel(R), n - done, p);
}

#define AVCI_RGB8_SIMD(R, S)                                                                   \
  template void Rgb8PlaneSse2<R, S>(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);    \
  template void Rgb8LineSse2<R, S>(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
#define AVCI_RGB8_SIMD_BOTH(R) AVCI_RGB8_SIMD(R, Rgb8Store::kCached) AVCI_RGB8_SIMD(R, Rgb8Store::kStream)
AVCI_RGB8_SIMD_BOTH(RgbRaster::kUchar)
AVCI_RGB8_SIMD_BOTH(RgbRaster::kShort)
AVCI_RGB8_SIMD_BOTH(RgbRaster::kUshort106)
AVCI_RGB8_SIMD_BOTH(RgbRaster::kUshort214)
#undef AVCI_RGB8_SIMD_BOTH
#undef AVCI_RGB8_SIMD

}  // namespace avci
