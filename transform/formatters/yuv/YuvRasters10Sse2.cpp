// SSE2 kernels of the 2.14, split-plane and float rasters. Each equals its
// plain twin in YuvRasters10.cpp for every input and policy: unaligned loads
// and stores, whole steps of 8 pixel pairs, the rest of the line by the
// plain kernel.
#include <emmintrin.h>

#include "transform/formatters/yuv/YuvPackWords.h"
#include "transform/formatters/yuv/YuvRasters10.h"

namespace avci {
namespace {

inline __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The low ten bits, clamped to the policy's input range (signed word
// min/max suffice below 1024).
struct Samples {
  __m128i mask = _mm_set1_epi16(1023), lo, hi;
  explicit Samples(const PackPolicy& p)
      : lo(_mm_set1_epi16(int16_t(p.inLo > 1023 ? 1023 : p.inLo))),
        hi(_mm_set1_epi16(int16_t(p.inHi > 1023 ? 1023 : p.inHi))) {}
  __m128i operator()(__m128i x) const {
    return _mm_min_epi16(_mm_max_epi16(_mm_and_si128(x, mask), lo), hi);
  }
};

// Even and odd words of 16 luma samples: Y0 and Y1 of 8 pairs.
inline void SplitLuma(__m128i a, __m128i b, __m128i& even, __m128i& odd) {
  even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

// 2.14 of 8 samples: luma (x * 76608 - 4900743) >> 12 as (4x) * 19152;
// chroma (x * 2396736 - 1227067392) >> 17 as (32x) * (65534 + 9364), the
// sum wrapping in 32 bits as the plain 64-bit form allows.
inline __m128i Luma214x8(__m128i x) {
  const __m128i a = _mm_slli_epi16(x, 2), k = _mm_set1_epi32(19152), off = _mm_set1_epi32(4900743);
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_srai_epi32(_mm_sub_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, z), k), off), 12);
  const __m128i hi = _mm_srai_epi32(_mm_sub_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, z), k), off), 12);
  return _mm_packs_epi32(lo, hi);
}
inline __m128i Chroma214x8(__m128i x) {
  const __m128i b = _mm_slli_epi16(x, 5), z = _mm_setzero_si128();
  const __m128i k2 = _mm_set1_epi32(32767 | (32767 << 16)), k1 = _mm_set1_epi32(9364);
  const __m128i off = _mm_set1_epi32(1227067392);
  auto half = [&](__m128i pairs, __m128i single) {
    const __m128i t = _mm_add_epi32(_mm_madd_epi16(pairs, k2), _mm_madd_epi16(single, k1));
    return _mm_srai_epi32(_mm_sub_epi32(t, off), 17);
  };
  return _mm_packs_epi32(half(_mm_unpacklo_epi16(b, b), _mm_unpacklo_epi16(b, z)),
                         half(_mm_unpackhi_epi16(b, b), _mm_unpackhi_epi16(b, z)));
}

}  // namespace

void Pack214Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                 uint8_t* out, uint32_t order, PackPolicy p) {
  const Samples s(p);
  PackWordSamples(y, cb, cr, pairs, out, order, p, [&](__m128i x) { return Luma214x8(s(x)); },
                  [&](__m128i x) { return Chroma214x8(s(x)); }, Pack214Plain);
}

void PackSplitSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   SplitRow out, uint32_t order, PackPolicy p) {
  const Samples s(p);
  const __m128i three = _mm_set1_epi16(3);
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8) {
    const __m128i ya = s(Load(y + 2 * m)), yb = s(Load(y + 2 * m + 8));
    const __m128i u = s(Load(cb + m)), v = s(Load(cr + m));
    // MSB bytes: x >> 2 in raster order, as the packed 8-bit writer interleaves.
    const __m128i yy = _mm_packus_epi16(_mm_srli_epi16(ya, 2), _mm_srli_epi16(yb, 2));
    StoreBytePairs(out.msb + 4 * m, yy, _mm_packus_epi16(_mm_srli_epi16(u, 2), _mm_srli_epi16(v, 2)),
                   order);
    // LSB byte of each pair: the four x & 3 in raster order from bit 0.
    __m128i y0, y1;
    SplitLuma(ya, yb, y0, y1);
    const __m128i r[4] = {order == 2 ? u : y0, order == 2 ? y0 : u, order == 2 ? v : y1,
                          order == 2 ? y1 : v};
    __m128i low = _mm_and_si128(r[0], three);
    low = _mm_or_si128(low, _mm_slli_epi16(_mm_and_si128(r[1], three), 2));
    low = _mm_or_si128(low, _mm_slli_epi16(_mm_and_si128(r[2], three), 4));
    low = _mm_or_si128(low, _mm_slli_epi16(_mm_and_si128(r[3], three), 6));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.lsb + m), _mm_packus_epi16(low, low));
  }
  PackSplitPlain(y + 2 * m, cb + m, cr + m, pairs - m, {out.msb + 4 * m, out.lsb + m}, order, p);
}

// float(64x - offset) * K, 4 samples per single-precision operation; the
// same IEEE products as the plain kernel.
void PackFloatSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p) {
  const Samples s(p);
  const __m128 kl = _mm_set1_ps(FloatFromBits(kLumaScaleBits));
  const __m128 kc = _mm_set1_ps(FloatFromBits(kChromaScaleBits));
  const __m128i offL = _mm_set1_epi32(4096), offC = _mm_set1_epi32(32768), z = _mm_setzero_si128();
  auto lo = [&](__m128i x, __m128i off, __m128 k) {
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpacklo_epi16(_mm_slli_epi16(x, 6), z), off)), k);
  };
  auto hi = [&](__m128i x, __m128i off, __m128 k) {
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpackhi_epi16(_mm_slli_epi16(x, 6), z), off)), k);
  };
  auto store = [&](uint8_t* o, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(o), v); };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 128) {
    const __m128i ya = s(Load(y + 2 * m)), yb = s(Load(y + 2 * m + 8));
    const __m128i u = s(Load(cb + m)), v = s(Load(cr + m));
    const __m128 luma[4] = {lo(ya, offL, kl), hi(ya, offL, kl), lo(yb, offL, kl), hi(yb, offL, kl)};
    const __m128 cu[2] = {lo(u, offC, kc), hi(u, offC, kc)}, cv[2] = {lo(v, offC, kc), hi(v, offC, kc)};
    for (int q = 0; q < 4; ++q) {
      // Pairs 2q and 2q + 1: luma[q] holds their four luma samples.
      const __m128 cbcr = (q & 1) ? _mm_unpackhi_ps(cu[q / 2], cv[q / 2])
                                  : _mm_unpacklo_ps(cu[q / 2], cv[q / 2]);
      if (order == 2) {
        store(out + 32 * q, _mm_unpacklo_ps(cbcr, luma[q]));
        store(out + 32 * q + 16, _mm_unpackhi_ps(cbcr, luma[q]));
      } else {
        store(out + 32 * q, _mm_unpacklo_ps(luma[q], cbcr));
        store(out + 32 * q + 16, _mm_unpackhi_ps(luma[q], cbcr));
      }
    }
  }
  PackFloatPlain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

}  // namespace avci
