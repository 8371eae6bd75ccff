// The SSE4.1-level stretch kernel of the quality line resampler (byte
// shuffles from SSSE3, compiled with the SSE4.1 set), reached only through
// QualityKernelsSse41 on a processor the processor test found SSE4.1 on.
// It is the AVX2 kernel (QualityPolyLine_avx2.cpp) one group per register:
// the low half of the shuffle and the coefficients of Stretch34Taps, groups
// g and g + 1 packed into 8 outputs per step. Equals FilterLinePlain.
#include <smmintrin.h>

#include <cstring>

#include "transform/ResamplerInternal.h"

namespace avci {
namespace rs {
namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <bool kRestoreOffset>
void Stretch34(const Stretch34Taps& taps, const int16_t* padded, int32_t m, int16_t* out) {
  const __m128i shuffle = Load(taps.pick);
  __m128i c[4];
  for (int j = 0; j < 4; ++j) c[j] = Load(taps.coef[j]);
  // The sums of group g (first = padded position of group g).
  auto sums = [&](const int16_t* first) {
    __m128i acc = _mm_madd_epi16(_mm_shuffle_epi8(Load(first - 4), shuffle), c[0]);
    for (int j = 1; j < 4; ++j)
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(Load(first + 2 * j - 4), shuffle), c[j]));
    return acc;
  };
  // The finish of the AVX2 kernel: Round13(acc) + 128, then the clamps.
  const __m128i bias = _mm_set1_epi32(4096 + 128 * 8192);
  auto biased = [&](__m128i a) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, bias), _mm_srai_epi32(a, 31)), 13);
  };
  const __m128i lo = _mm_set1_epi16(1), hi = _mm_set1_epi16(kRestoreOffset ? 254 : 255);
  const __m128i shift = _mm_set1_epi16(512), top = _mm_set1_epi16(507);
  auto step = [&](const int16_t* first) {
    const __m128i a = biased(sums(first)), b = biased(sums(first + 3));
    const __m128i r = _mm_slli_epi16(_mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), lo), hi), 2);
    if (kRestoreOffset) return r;
    return _mm_min_epi16(_mm_sub_epi16(r, shift), top);
  };
  int32_t k = 0;
  for (; k + 8 <= m; k += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), step(padded + 3 * (k / 4)));
  if (k < m) {
    int16_t last[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), step(padded + 3 * (k / 4)));
    std::memcpy(out + k, last, size_t(m - k) * sizeof(int16_t));
  }
}

void Stretch34Sse41(const Stretch34Taps& taps, const int16_t* padded, int32_t m, int16_t* out,
                    bool restoreOffset) {
  if (restoreOffset) Stretch34<true>(taps, padded, m, out);
  else Stretch34<false>(taps, padded, m, out);
}

}  // namespace

const QualityLineKernels QualityKernelsSse41 = {RequantCopySse2, Stretch34Sse41, nullptr, nullptr};

}  // namespace rs
}  // namespace avci
