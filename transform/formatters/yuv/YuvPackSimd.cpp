// SSE2 kernels of the packed 4:2:2 writers. Each equals its plain twin in
// YuvPlanes10.cpp for every input and policy: unaligned loads and stores,
// whole steps of 16 pixels, the rest of the line by the plain kernel.
#include <emmintrin.h>

#include "ProcessorTest.h"
#include "YuvPlanes10.h"

namespace avci {
namespace {

inline __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// min(255, (x + 2) >> 2) then the policy clamp, 16 pixels per step.
void PackUcharSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p) {
  const __m128i two = _mm_set1_epi16(2);
  const __m128i lo = _mm_set1_epi8(char(p.lo > 255 ? 255 : p.lo));
  const __m128i hi = _mm_set1_epi8(char(p.hi > 255 ? 255 : p.hi));
  auto narrow = [&](__m128i a, __m128i b) {
    // Saturating add: (65535 + 2) >> 2 and (65533 + 2) >> 2 both pack to 255.
    a = _mm_srli_epi16(_mm_adds_epu16(a, two), 2);
    b = _mm_srli_epi16(_mm_adds_epu16(b, two), 2);
    return _mm_min_epu8(_mm_max_epu8(_mm_packus_epi16(a, b), lo), hi);
  };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 32) {
    const __m128i yy = narrow(Load(y + 2 * m), Load(y + 2 * m + 8));
    const __m128i cc = narrow(Load(cb + m), Load(cr + m));        // cb0..7 cr0..7
    const __m128i c = _mm_unpacklo_epi8(cc, _mm_srli_si128(cc, 8));  // cb0 cr0 cb1 cr1 ..
    if (order == 2) {
      Store(out, _mm_unpacklo_epi8(c, yy));
      Store(out + 16, _mm_unpackhi_epi8(c, yy));
    } else {
      Store(out, _mm_unpacklo_epi8(yy, c));
      Store(out + 16, _mm_unpackhi_epi8(yy, c));
    }
  }
  PackUcharPlain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

// (x << 6) mod 65536, clamped unsigned to the policy; SSE2 has no unsigned
// word min/max, so the clamp runs on sign-flipped words.
void PackUshort106Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                       uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i lo = _mm_set1_epi16(int16_t(p.lo ^ 0x8000));
  const __m128i hi = _mm_set1_epi16(int16_t(p.hi ^ 0x8000));
  auto word = [&](__m128i x) {
    x = _mm_xor_si128(_mm_slli_epi16(x, 6), flip);
    return _mm_xor_si128(_mm_min_epi16(_mm_max_epi16(x, lo), hi), flip);
  };
  uint32_t m = 0;
  for (; m + 8 <= pairs; m += 8, out += 64) {
    const __m128i y0 = word(Load(y + 2 * m)), y1 = word(Load(y + 2 * m + 8));
    const __m128i u = word(Load(cb + m)), v = word(Load(cr + m));
    const __m128i c0 = _mm_unpacklo_epi16(u, v), c1 = _mm_unpackhi_epi16(u, v);
    if (order == 2) {
      Store(out, _mm_unpacklo_epi16(c0, y0));
      Store(out + 16, _mm_unpackhi_epi16(c0, y0));
      Store(out + 32, _mm_unpacklo_epi16(c1, y1));
      Store(out + 48, _mm_unpackhi_epi16(c1, y1));
    } else {
      Store(out, _mm_unpacklo_epi16(y0, c0));
      Store(out + 16, _mm_unpackhi_epi16(y0, c0));
      Store(out + 32, _mm_unpacklo_epi16(y1, c1));
      Store(out + 48, _mm_unpackhi_epi16(y1, c1));
    }
  }
  PackUshort106Plain(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

void AverageSse2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu16(Load(a + i), Load(b + i)));
  for (; i < n; ++i) out[i] = uint16_t((uint32_t(a[i]) + b[i] + 1u) >> 1);
}

const YuvKernels kSimdUchar = {PackUcharSse2, AverageSse2};
const YuvKernels kSimd106Sse2 = {PackUshort106Sse2, AverageSse2};
const YuvKernels kSimd106Sse41 = {PackUshort106Sse41, AverageSse2};

}  // namespace

const YuvKernels& SimdKernels(YuvRaster r, bool sse41) {
  if (r == YuvRaster::kUchar) return kSimdUchar;
  return sse41 ? kSimd106Sse41 : kSimd106Sse2;
}

const YuvKernels& ProcessorKernels(YuvRaster r) {
  return SimdKernels(r, GetProcessorFeatures().sse41);
}

}  // namespace avci
