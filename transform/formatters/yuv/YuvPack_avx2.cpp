// AVX2 kernels of the packed 4:2:2 writers, reached only through the
// rasters' AVX2 kernel slots. Each equals its plain twin in YuvPacked.cpp for
// every input and policy: unaligned loads and stores, whole steps of 16 pixel
// pairs, the rest of the line by the SSE kernel of the level below (which
// hands its own rest to the plain kernel).
//
// The in-lane unpacks of AVX2 interleave the low halves of each 16-byte lane
// and the high halves; the inputs are spread over the lanes beforehand (one
// cross-lane permute per input) so that each 32-byte store receives pixel
// pairs in line order.
#include <immintrin.h>

#include "transform/formatters/yuv/YuvPacked.h"

namespace avci {
namespace {

inline __m256i Load(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

// min(255, (x + 2) >> 2) then the policy clamp, 16 pixel pairs per step.
void PackUcharAvx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p) {
  const __m256i two = _mm256_set1_epi16(2);
  const __m256i lo = _mm256_set1_epi8(char(p.lo > 255 ? 255 : p.lo));
  const __m256i hi = _mm256_set1_epi8(char(p.hi > 255 ? 255 : p.hi));
  // Bytes of a and b per lane: a's lane half, then b's.
  auto narrow = [&](__m256i a, __m256i b) {
    // Saturating add: (65535 + 2) >> 2 and (65533 + 2) >> 2 both pack to 255.
    a = _mm256_srli_epi16(_mm256_adds_epu16(a, two), 2);
    b = _mm256_srli_epi16(_mm256_adds_epu16(b, two), 2);
    return _mm256_min_epu8(_mm256_max_epu8(_mm256_packus_epi16(a, b), lo), hi);
  };
  // The dwords Cb0-3 Cb8-11 Cr0-3 Cr8-11 | Cb4-7 Cb12-15 Cr4-7 Cr12-15.
  const __m256i spread = _mm256_setr_epi32(0, 4, 2, 6, 1, 5, 3, 7);
  const bool chromaFirst = order == 2;
  uint32_t m = 0;
  for (; m + 16 <= pairs; m += 16, out += 64) {
    // Y0-7 Y16-23 | Y8-15 Y24-31.
    const __m256i yy = narrow(Load(y + 2 * m), Load(y + 2 * m + 16));
    const __m256i x = _mm256_permutevar8x32_epi32(narrow(Load(cb + m), Load(cr + m)), spread);
    // Cb Cr pairs 0-3, 8-11 | 4-7, 12-15: beside the lumas of the same pairs.
    const __m256i c = _mm256_unpacklo_epi8(x, _mm256_srli_si256(x, 8));
    Store(out, chromaFirst ? _mm256_unpacklo_epi8(c, yy) : _mm256_unpacklo_epi8(yy, c));
    Store(out + 32, chromaFirst ? _mm256_unpackhi_epi8(c, yy) : _mm256_unpackhi_epi8(yy, c));
  }
  PackUcharSse2(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

// Words (x << 6) mod 65536 clamped to the policy, 16 pixel pairs per step.
void PackUshort106Avx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                       uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  const __m256i lo = _mm256_set1_epi16(int16_t(p.lo));
  const __m256i hi = _mm256_set1_epi16(int16_t(p.hi));
  auto word = [&](__m256i x) { return _mm256_min_epu16(_mm256_max_epu16(_mm256_slli_epi16(x, 6), lo), hi); };
  // Chroma dwords (two pairs each) 0 2 4 6 | 1 3 5 7.
  const __m256i spread = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const bool chromaFirst = order == 2;
  uint32_t m = 0;
  for (; m + 16 <= pairs; m += 16, out += 128) {
    const __m256i u = _mm256_permutevar8x32_epi32(word(Load(cb + m)), spread);
    const __m256i v = _mm256_permutevar8x32_epi32(word(Load(cr + m)), spread);
    // Cb Cr of pairs 0 1 4 5 | 2 3 6 7, and of 8 9 12 13 | 10 11 14 15.
    const __m256i ca = _mm256_unpacklo_epi16(u, v), cc = _mm256_unpackhi_epi16(u, v);
    // Luma quads 0 2 | 1 3: the lumas of the same pairs.
    const __m256i ya = _mm256_permute4x64_epi64(word(Load(y + 2 * m)), 0xD8);
    const __m256i yb = _mm256_permute4x64_epi64(word(Load(y + 2 * m + 16)), 0xD8);
    if (chromaFirst) {
      Store(out, _mm256_unpacklo_epi16(ca, ya));
      Store(out + 32, _mm256_unpackhi_epi16(ca, ya));
      Store(out + 64, _mm256_unpacklo_epi16(cc, yb));
      Store(out + 96, _mm256_unpackhi_epi16(cc, yb));
    } else {
      Store(out, _mm256_unpacklo_epi16(ya, ca));
      Store(out + 32, _mm256_unpackhi_epi16(ya, ca));
      Store(out + 64, _mm256_unpacklo_epi16(yb, cc));
      Store(out + 96, _mm256_unpackhi_epi16(yb, cc));
    }
  }
  PackUshort106Sse41(y + 2 * m, cb + m, cr + m, pairs - m, out, order, p);
}

}  // namespace avci
