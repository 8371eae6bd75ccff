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

// The m outputs of a stretch, 16 a step: step(line + 3 x (k / 4)) gives
// outputs k to k + 15; a short last step goes through a buffer, so that
// exactly m are written.
template <typename Sample, typename Step>
inline void StoreSteps(const Sample* line, int32_t m, int16_t* out, Step&& step) {
  int32_t k = 0;
  for (; k + 16 <= m; k += 16) Store(out + k, step(line + 3 * (k / 4)));
  if (k < m) {
    alignas(32) int16_t last[16];
    Store(last, step(line + 3 * (k / 4)));
    std::memcpy(out + k, last, size_t(m - k) * sizeof(int16_t));
  }
}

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
  StoreSteps(padded, m, out, step);
}

void Stretch34Avx2(const Stretch34Taps& taps, const int16_t* padded, int32_t m, int16_t* out,
                   bool restoreOffset) {
  if (restoreOffset) Stretch34<true>(taps, padded, m, out);
  else Stretch34<false>(taps, padded, m, out);
}

// Requant(s[i] - offset) / 4 + 128 as bytes, 32 samples per step. With x
// the sample less the offset, clamped to -508..507, that byte is
// (x + 514 - (x < 0)) >> 2: round half away from zero, moved up by 128.
void RequantBytesAvx2(const int16_t* s, int32_t n, int16_t offset, uint8_t* u) {
  int32_t i = 0;
  // The clamp is taken on the sample itself, with bounds that need the
  // offset inside +-32000 (the decoder's are 0 and 512).
  if (offset >= -32000 && offset <= 32000) {
    const __m256i lo = _mm256_set1_epi16(int16_t(offset - 508)), hi = _mm256_set1_epi16(int16_t(offset + 507));
    const __m256i off = _mm256_set1_epi16(offset), up = _mm256_set1_epi16(int16_t(514 - offset));
    auto quarter = [&](__m256i v) {
      v = _mm256_min_epi16(_mm256_max_epi16(v, lo), hi);
      return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, up), _mm256_cmpgt_epi16(off, v)), 2);
    };
    // The pack takes the register halves in turn; the permute puts the
    // bytes back in line order.
    for (; i + 32 <= n; i += 32) {
      const __m256i b = _mm256_packus_epi16(quarter(Load(s + i)), quarter(Load(s + i + 16)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i), _mm256_permute4x64_epi64(b, 0xD8));
    }
    if (i + 16 <= n) {
      const __m256i b = _mm256_packus_epi16(quarter(Load(s + i)), _mm256_setzero_si256());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i), _mm256_castsi256_si128(_mm256_permute4x64_epi64(b, 0xD8)));
      i += 16;
    }
  }
  for (; i < n; ++i) u[i] = uint8_t(Requant(s[i] - offset) / 4 + 128);
}

// The byte stretch (Stretch34ByteTaps). With q = u - 128 a sum of the
// 10-bit line is 4A, A = sum c q = 32 (H - 4 sum c) + L, where H and L are
// the byte multiply-adds of u with the high and low coefficient halves. So
// Round13(4A) = Round11(A) = floor((A + 1024 - (A < 0)) / 2048), and with
// Hk = H - 4 sum c and S = Hk + (L >> 5): A < 0 exactly when S < 0, and
// Round11(A) = (Hk + 32 + ((L - (A < 0)) >> 5)) >> 6 (the low five bits
// never carry into the division). hb = Hk + 8224 holds the 32 and the 128
// of the output offset (x 64), so all of it stays in 16 bits.
template <bool kRestoreOffset>
void Stretch34Bytes(const Stretch34ByteTaps& taps, const uint8_t* u, int32_t m, int16_t* out) {
  const __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.pick));
  __m256i high[4], low[4];
  for (int j = 0; j < 4; ++j) {
    high[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.high[j]));
    low[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.low[j]));
  }
  const __m256i base = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.base));
  const __m256i zeroAt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.negativeBelow));
  const __m256i lo = _mm256_set1_epi16(1), hi = _mm256_set1_epi16(kRestoreOffset ? 254 : 255);
  const __m256i shift = _mm256_set1_epi16(512), top = _mm256_set1_epi16(507);
  auto pairs = [&](const uint8_t* at) {
    return _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))), pick);
  };
  // Groups g to g + 3 (first = byte position of group g).
  auto step = [&](const uint8_t* first) {
    __m256i w = pairs(first - 3);
    __m256i h = _mm256_maddubs_epi16(w, high[0]), l = _mm256_maddubs_epi16(w, low[0]);
    w = pairs(first - 1);
    h = _mm256_add_epi16(h, _mm256_maddubs_epi16(w, high[1]));
    l = _mm256_add_epi16(l, _mm256_maddubs_epi16(w, low[1]));
    w = pairs(first + 1);
    h = _mm256_add_epi16(h, _mm256_maddubs_epi16(w, high[2]));
    l = _mm256_add_epi16(l, _mm256_maddubs_epi16(w, low[2]));
    w = pairs(first + 3);
    h = _mm256_add_epi16(h, _mm256_maddubs_epi16(w, high[3]));
    l = _mm256_add_epi16(l, _mm256_maddubs_epi16(w, low[3]));
    const __m256i hb = _mm256_sub_epi16(h, base);
    const __m256i negative = _mm256_cmpgt_epi16(zeroAt, _mm256_add_epi16(hb, _mm256_srai_epi16(l, 5)));
    const __m256i t = _mm256_add_epi16(hb, _mm256_srai_epi16(_mm256_add_epi16(l, negative), 5));
    // 4 x clamp(r + 128, 1, 254), or for the signed line as Stretch34.
    const __m256i r = _mm256_slli_epi16(_mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(t, 6), lo), hi), 2);
    if (kRestoreOffset) return r;
    return _mm256_min_epi16(_mm256_sub_epi16(r, shift), top);
  };
  StoreSteps(u, m, out, step);
}

void Stretch34BytesAvx2(const Stretch34ByteTaps& taps, const uint8_t* u, int32_t m, int16_t* out,
                        bool restoreOffset) {
  if (restoreOffset) Stretch34Bytes<true>(taps, u, m, out);
  else Stretch34Bytes<false>(taps, u, m, out);
}

}  // namespace

const QualityLineKernels QualityKernelsAvx2 = {RequantCopyAvx2, Stretch34Avx2, RequantBytesAvx2,
                                               Stretch34BytesAvx2};

}  // namespace rs
}  // namespace avci
