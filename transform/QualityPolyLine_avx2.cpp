// AVX2 kernels of the quality line resampler, reached only through
// QualityKernelsAvx2 on a processor the processor test found AVX2 on. Each
// equals its plain twin (Requant, FilterLinePlain) for every input.
//
// The stretch kernel works per phase rather than per output: a 4-phase,
// 3-step filter has fixed taps at fixed places in each group of three
// samples, so one byte shuffle of a line load lays out, for every phase of
// a group at once, the sample pair each tap pair multiplies
// (Stretch34Taps). Four pairwise
// multiply-adds then give each output's sum in its own lane, with no
// horizontal sums. A step covers 16 outputs: groups g and g + 2 in the
// lanes of one register, g + 1 and g + 3 in another, so that the saturating
// pack of the two leaves the 16 outputs in line order.
#include <immintrin.h>

#include <cstring>

#include "transform/ResamplerInternal.h"

namespace avci {
namespace rs {
namespace {

inline __m256i Load(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <bool kBack>
void RequantTo(const int16_t* s, int32_t n, int16_t offset, int16_t* copy, int16_t* back) {
  const __m256i off = _mm256_set1_epi16(offset);
  const __m256i lo = _mm256_set1_epi16(-508), hi = _mm256_set1_epi16(507);
  const __m256i two = _mm256_set1_epi16(2), grid = _mm256_set1_epi16(~3);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Saturating: equals the plain int arithmetic after the clamp.
    __m256i x = _mm256_subs_epi16(Load(s + i), off);
    x = _mm256_min_epi16(_mm256_max_epi16(x, lo), hi);
    // sign(x) x ((|x| + 2) & ~3): half away from zero to a multiple of 4.
    const __m256i a = _mm256_and_si256(_mm256_add_epi16(_mm256_abs_epi16(x), two), grid);
    const __m256i r = _mm256_sign_epi16(a, x);
    if (kBack) Store(back + i, r);
    Store(copy + i, r);
  }
  for (; i < n; ++i) {
    copy[i] = int16_t(Requant(s[i] - offset));
    if (kBack) back[i] = copy[i];
  }
}

void RequantCopyAvx2(const int16_t* s, int32_t n, int16_t offset, int16_t* copy, int16_t* back) {
  if (back != nullptr) RequantTo<true>(s, n, offset, copy, back);
  else RequantTo<false>(s, n, offset, copy, nullptr);
}

template <bool kRestoreOffset>
void Stretch34(const Stretch34Taps& taps, const int16_t* padded, int32_t m, int16_t* out) {
  const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.pick));
  __m256i c[4];
  for (int j = 0; j < 4; ++j) c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.coef[j]));
  // The sums of groups g and g + 2 (first = padded position of group g).
  auto sums = [&](const int16_t* first) {
    __m256i acc = _mm256_madd_epi16(_mm256_shuffle_epi8(Load(first - 4), shuffle), c[0]);
    for (int j = 1; j < 4; ++j)
      acc = _mm256_add_epi32(
          acc, _mm256_madd_epi16(_mm256_shuffle_epi8(Load(first + 2 * j - 4), shuffle), c[j]));
    return acc;
  };
  // Round13(acc) + 128 = (acc + 4096 - (acc < 0) + 128 x 8192) >> 13; then
  // 4 x clamp(r, -127, 126) + 512 = 4 x clamp(r + 128, 1, 254), or for the
  // signed line clamp(4 x clamp(r + 128, 0, 255) - 512, -508, 507) =
  // min(4 x clamp(r + 128, 1, 255) - 512, 507).
  const __m256i bias = _mm256_set1_epi32(4096 + 128 * 8192);
  auto biased = [&](__m256i a) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(a, bias), _mm256_srai_epi32(a, 31)), 13);
  };
  const __m256i lo = _mm256_set1_epi16(1);
  const __m256i hi = _mm256_set1_epi16(kRestoreOffset ? 254 : 255);
  const __m256i shift = _mm256_set1_epi16(512), top = _mm256_set1_epi16(507);
  auto step = [&](const int16_t* first) {
    const __m256i a = biased(sums(first)), b = biased(sums(first + 3));
    const __m256i r = _mm256_slli_epi16(_mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(a, b), lo), hi), 2);
    if (kRestoreOffset) return r;
    return _mm256_min_epi16(_mm256_sub_epi16(r, shift), top);
  };
  int32_t k = 0;
  for (; k + 16 <= m; k += 16) Store(out + k, step(padded + 3 * (k / 4)));
  if (k < m) {
    alignas(32) int16_t last[16];
    Store(last, step(padded + 3 * (k / 4)));
    std::memcpy(out + k, last, size_t(m - k) * sizeof(int16_t));
  }
}

void Stretch34Avx2(const Stretch34Taps& taps, const int16_t* padded, int32_t m, int16_t* out,
                   bool restoreOffset) {
  if (restoreOffset) Stretch34<true>(taps, padded, m, out);
  else Stretch34<false>(taps, padded, m, out);
}

}  // namespace

const QualityLineKernels QualityKernelsAvx2 = {RequantCopyAvx2, Stretch34Avx2};

}  // namespace rs
}  // namespace avci
