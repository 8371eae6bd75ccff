// SSE2 form of the 16-pixel group conversion and of the RGB_SHORT group
// packers. SimdLine<R> equals ModelLine<R> (RgbLines.cpp) byte for byte for
// every input: unaligned loads and stores, whole groups of 16 pixels, the rest
// of the row by the model.
#include <emmintrin.h>

#include "transform/formatters/rgb/RgbLines.h"
#include "transform/formatters/rgb/RgbSimdParts.h"

namespace avci {
namespace {

using namespace rgbsimd;

// Each source pointer must give eight readable words and dst room for 64, since every Load and
// Store moves a full 16 bytes. The one alpha row serves both halves, so pixel 8 + i gets the alpha
// of pixel i.
template <uint32_t Order>
void PackGroupMemory(uint16_t* dst, const uint16_t* r0, const uint16_t* g0, const uint16_t* b0,
                     const uint16_t* r1, const uint16_t* g1, const uint16_t* b1,
                     const uint16_t* a) {
  __m128i o[8];
  const __m128i av = Load(a);
  PackGroup<Order>(Load(r0), Load(g0), Load(b0), Load(r1), Load(g1), Load(b1), av, o);
  for (int i = 0; i < 8; ++i) Store(dst + 8 * i, o[i]);
}

// Per-pixel terms: pixel 2j takes t[j], pixel 2j+1 (t[j] + t[j+1]) >> 1, pixel
// 15 t[7]. Out: pixels 0..3, 4..7, 8..11, 12..15.
inline void Spread(const __m128i t[2], __m128i out[4]) {
  // Lanes t1, t2, t3, t4: the right neighbour of each term in t[0], the last one fetched from
  // t[1].
  const __m128i nextLo = _mm_or_si128(_mm_srli_si128(t[0], 4), _mm_slli_si128(t[1], 12));
  // Lanes t5, t6, t7, t7. Repeating t7 makes the last average (t7 + t7) >> 1 = t7, so a group
  // needs no chroma from the group after it.
  const __m128i nextHi = _mm_shuffle_epi32(t[1], _MM_SHUFFLE(3, 3, 2, 1));
  // The terms are signed, so the shift is arithmetic and rounds down: -3 and 0 average to -2.
  const __m128i uLo = _mm_srai_epi32(_mm_add_epi32(t[0], nextLo), 1);
  const __m128i uHi = _mm_srai_epi32(_mm_add_epi32(t[1], nextHi), 1);
  out[0] = _mm_unpacklo_epi32(t[0], uLo);
  out[1] = _mm_unpackhi_epi32(t[0], uLo);
  out[2] = _mm_unpacklo_epi32(t[1], uHi);
  out[3] = _mm_unpackhi_epi32(t[1], uHi);
}

// Fixed-point conversion with 14 fraction bits. Luma 940 with both chroma samples 512 gives ys =
// 60160 and zero terms, so R = G = B = 60160, which MapWords turns into byte 235 for kUchar.
template <RgbRaster R, uint32_t Order>
void Groups(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint8_t* dst,
            uint32_t groups, const RgbLineParams& p) {
  const __m128i kR = _mm_set1_epi16(int16_t(p.k->kR)), kB = _mm_set1_epi16(int16_t(p.k->kB));
  // _mm_set_epi16 lists the highest lane first, so kGb sits in the even lanes and kGr in the odd
  // ones. That matches the u, v interleave below, and each madd lane becomes u * kGb + v * kGr.
  const __m128i kG = _mm_set_epi16(int16_t(p.k->kGr), int16_t(p.k->kGb), int16_t(p.k->kGr),
                                   int16_t(p.k->kGb), int16_t(p.k->kGr), int16_t(p.k->kGb),
                                   int16_t(p.k->kGr), int16_t(p.k->kGb));
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000)), round = _mm_set1_epi32(8192);
  const __m128i alpha = _mm_set1_epi16(int16_t(p.alpha)), zero = _mm_setzero_si128();
  // 10-bit samples are raised to 16-bit scale here; rows flagged as 16-bit already have that scale
  // and must not be shifted again.
  const int shift = p.chroma16 ? 0 : 6, lumaShift = p.luma16 ? 0 : 6;
  for (uint32_t gi = 0; gi < groups; ++gi, y += 16, cb += 8, cr += 8) {
    // Flipping the top bit subtracts 32768 once the word is read as signed: 512 becomes 32768 and
    // then 0, so neutral chroma adds nothing.
    const __m128i u = _mm_xor_si128(_mm_slli_epi16(Load(cb), shift), bias);  // (c << 6) - 32768
    const __m128i v = _mm_xor_si128(_mm_slli_epi16(Load(cr), shift), bias);
    Terms t;
    Product(v, kR, t.r);
    Product(u, kB, t.b);
    t.g[0] = _mm_madd_epi16(_mm_unpacklo_epi16(u, v), kG);
    t.g[1] = _mm_madd_epi16(_mm_unpackhi_epi16(u, v), kG);
    __m128i tr[4], tg[4], tb[4];
    Spread(t.r, tr);
    Spread(t.g, tg);
    Spread(t.b, tb);
    __m128i comp[3][2];  // R, G, B words of pixels 0..7 and 8..15
    for (int h = 0; h < 2; ++h) {
      const __m128i ys = _mm_slli_epi16(Load(y + 8 * h), lumaShift);
      // Luma is widened with zeros because ys can exceed 32767; even 65535 << 14 stays below 2^31.
      // The rounding half is added once here and serves all three components.
      const __m128i Y[2] = {_mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(ys, zero), 14), round),
                            _mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(ys, zero), 14), round)};
      __m128i rr[2], gg[2], bb[2];
      for (int q = 0; q < 2; ++q) {
        rr[q] = _mm_srai_epi32(_mm_add_epi32(Y[q], tr[2 * h + q]), 14);
        // Green subtracts its term, while red and blue add theirs. The index 2 * h + q picks the
        // four-pixel quarter that matches Y[q].
        gg[q] = _mm_srai_epi32(_mm_sub_epi32(Y[q], tg[2 * h + q]), 14);
        bb[q] = _mm_srai_epi32(_mm_add_epi32(Y[q], tb[2 * h + q]), 14);
      }
      comp[0][h] = MapWords<R>(Narrow(rr[0], rr[1]));
      comp[1][h] = MapWords<R>(Narrow(gg[0], gg[1]));
      comp[2][h] = MapWords<R>(Narrow(bb[0], bb[1]));
    }
    __m128i o[8];
    PackGroup<Order>(comp[0][0], comp[1][0], comp[2][0], comp[0][1], comp[1][1], comp[2][1],
                     alpha, o);
    // MapWords has already reduced the components to 0..255, so the saturating pack keeps them.
    // Alpha passes through the same signed-to-unsigned pack and must also lie in 0..255. A group
    // is 64 bytes here and 128 for the word rasters.
    if (R == RgbRaster::kUchar) {
      for (int i = 0; i < 4; ++i) Store(dst + 16 * i, _mm_packus_epi16(o[2 * i], o[2 * i + 1]));
      dst += 64;
    } else {
      for (int i = 0; i < 8; ++i) Store(dst + 16 * i, o[i]);
      dst += 128;
    }
  }
}

}  // namespace

void PackRgbShortGroup_BGRA(uint16_t* dst, const uint16_t* r0, const uint16_t* g0,
                            const uint16_t* b0, const uint16_t* r1, const uint16_t* g1,
                            const uint16_t* b1, const uint16_t* a) {
  PackGroupMemory<8>(dst, r0, g0, b0, r1, g1, b1, a);
}
void PackRgbShortGroup_ARGB(uint16_t* dst, const uint16_t* r0, const uint16_t* g0,
                            const uint16_t* b0, const uint16_t* r1, const uint16_t* g1,
                            const uint16_t* b1, const uint16_t* a) {
  PackGroupMemory<4>(dst, r0, g0, b0, r1, g1, b1, a);
}

// Scaling by 64 before averaging keeps the half step: 1 and 2 become 64 and 128, and their mean is
// 96. Both scaled values are even, so the rounding of _mm_avg_epu16 has no effect. Samples must
// fit in 10 bits, or the shift drops their top bits.
void AverageRows16Sse2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    Store(out + i, _mm_avg_epu16(_mm_slli_epi16(Load(a + i), 6), _mm_slli_epi16(Load(b + i), 6)));
  AverageRows16(a + i, b + i, out + i, n - i);
}

// Any order other than 8 is packed as ARGB, so callers must screen the order first.
template <RgbRaster R>
void SimdLine(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint8_t* dst,
              uint32_t width, const RgbLineParams& p) {
  const uint32_t groups = width / 16;
  if (p.order == 8)
    Groups<R, 8>(y, cb, cr, dst, groups, p);
  else
    Groups<R, 4>(y, cb, cr, dst, groups, p);
  // A multiple of 16, so done / 2 is a whole chroma index. Width 1000 gives 62 groups and done =
  // 992; the model then converts 8 pixels starting at chroma sample 496.
  const uint32_t done = 16 * groups;
  if (done < width)
    ModelLine<R>(y + done, cb + done / 2, cr + done / 2, dst + size_t(done) * RgbBytesPerPixel(R),
                 width - done, p);
}

// The template body is visible only in this source, so other sources can link just the rasters
// instantiated here; a new raster needs its own line.
template void SimdLine<RgbRaster::kUchar>(const uint16_t*, const uint16_t*, const uint16_t*,
                                          uint8_t*, uint32_t, const RgbLineParams&);
template void SimdLine<RgbRaster::kShort>(const uint16_t*, const uint16_t*, const uint16_t*,
                                          uint8_t*, uint32_t, const RgbLineParams&);
template void SimdLine<RgbRaster::kUshort106>(const uint16_t*, const uint16_t*, const uint16_t*,
                                              uint8_t*, uint32_t, const RgbLineParams&);
template void SimdLine<RgbRaster::kUshort214>(const uint16_t*, const uint16_t*, const uint16_t*,
                                              uint8_t*, uint32_t, const RgbLineParams&);

}  // namespace avci
