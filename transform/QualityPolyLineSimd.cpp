// SSE2 form of the quality line resampler. It equals CBaseQualityPolyLine
// (QualityPolyLine.cpp) for every descriptor of the library and every line
// length: the requantisation runs 8 samples per step, each group's phases
// are 16-bit pairwise multiply-adds into 32-bit sums (up to 16 taps, the
// coefficients zero-padded), and the rounding and clamping run 8 outputs per
// step. Exactly the configured output length is written; the remainder of
// a line that is not a whole step is done by the plain arithmetic. The
// 8-bit filters share the sums and finish their bytes 8 (16) per step.
// The 10-bit lines go through the processor's QualityLineKernels: the
// requantisation writes the padded line as it goes, and on a processor with
// SSE4.1 or AVX2 a descriptor of the 3:4 shape is filtered and finished in
// one pass (QualityPolyLine_sse41.cpp, QualityPolyLine_avx2.cpp).
//
// Where it differs on purpose: the line filters that take a ratio mode run
// only modes 1 to 3 (they answer 3 and touch nothing otherwise), the
// unsigned-byte filters take their coefficients from the built-in 4:1 and
// 1:4 filters, and ProcessLines places its lines by the SIMD rules
// (Rules()).
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "transform/ProcessorTest.h"
#include "transform/Resampler.h"
#include "transform/ResamplerInternal.h"

namespace avci {
namespace rs {
uint8_t FinishByte(int kind, int32_t acc);
}  // namespace rs
}  // namespace avci

namespace {

inline __m128i Loadu(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Requantises n samples of s into out (offset subtracted first; out may be s).
void RequantLine(const int16_t* s, int16_t* out, int32_t n, int16_t offset) {
  const __m128i off = _mm_set1_epi16(offset);
  const __m128i lo = _mm_set1_epi16(-508), hi = _mm_set1_epi16(507);
  const __m128i two = _mm_set1_epi16(2);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i x = _mm_subs_epi16(Loadu(s + i), off);  // saturating: equals the plain int arithmetic
    x = _mm_min_epi16(_mm_max_epi16(x, lo), hi);
    const __m128i sg = _mm_srai_epi16(x, 15);
    __m128i a = _mm_sub_epi16(_mm_xor_si128(x, sg), sg);
    a = _mm_srli_epi16(_mm_add_epi16(a, two), 2);
    a = _mm_sub_epi16(_mm_xor_si128(a, sg), sg);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_slli_epi16(a, 2));
  }
  for (; i < n; ++i) out[i] = int16_t(avci::rs::Requant(s[i] - offset));
}

inline __m128i HorizontalSums(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
  const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(v0, v1), _mm_unpackhi_epi32(v0, v1));
  const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(v2, v3), _mm_unpackhi_epi32(v2, v3));
  return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
}

// Filters m outputs of the padded line into acc (32-bit sums); group g
// starts at padded position g x stride.
void FilterSums(const ResampleDescriptor* d, const int16_t* padded, int32_t stride, int32_t m,
                int32_t* acc) {
  const int32_t P = d->phases;
  if (P > 4) {  // no descriptor of the library; the sums one by one
    for (int32_t k = 0; k < m; ++k) {
      const int32_t ph = k % P, g = (k / P) * stride;
      int32_t sum = 0;
      for (int32_t t = 0; t < d->tapCount[ph]; ++t)
        sum += padded[g + d->tapStart[ph] + t] * d->coef[d->coefStart[ph] + t];
      acc[k] = sum;
    }
    return;
  }
  alignas(16) int16_t coef[4][16] = {};
  bool wide = false;
  for (int32_t p = 0; p < P; ++p) {
    for (int32_t t = 0; t < d->tapCount[p]; ++t)
      coef[p][t] = int16_t(d->coef[d->coefStart[p] + t]);
    wide = wide || d->tapCount[p] > 8;
  }
  __m128i cl[4], ch[4];
  int32_t ts[4] = {0, 0, 0, 0};
  for (int p = 0; p < 4; ++p) {
    cl[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(coef[p]));
    ch[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(coef[p] + 8));
    if (p < P) ts[p] = d->tapStart[p];
  }
  const int32_t groups = (m + P - 1) / P;
  for (int32_t grp = 0; grp < groups; ++grp) {
    const int16_t* s = padded + grp * stride;
    __m128i v[4];
    for (int p = 0; p < 4; ++p) {
      v[p] = _mm_madd_epi16(Loadu(s + ts[p]), cl[p]);
      if (wide) v[p] = _mm_add_epi32(v[p], _mm_madd_epi16(Loadu(s + ts[p] + 8), ch[p]));
    }
    // Lanes past P land on the next group's slots and are overwritten by it;
    // acc has room for 4 slots past m.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + grp * P), HorizontalSums(v[0], v[1], v[2], v[3]));
  }
}

inline __m128i Round13x4(__m128i a) {
  const __m128i sg = _mm_srai_epi32(a, 31);
  __m128i x = _mm_sub_epi32(_mm_xor_si128(a, sg), sg);
  x = _mm_srli_epi32(_mm_add_epi32(x, _mm_set1_epi32(4096)), 13);
  return _mm_sub_epi32(_mm_xor_si128(x, sg), sg);
}

// acc -> 4 * clamp(r, -128, 127), then the offset restore or the signed clamp.
void FinishLine(const int32_t* acc, int32_t m, int16_t* out, bool restoreOffset) {
  const __m128i rlo = _mm_set1_epi16(-128), rhi = _mm_set1_epi16(127);
  const __m128i lo = _mm_set1_epi16(-508);
  const __m128i hi = _mm_set1_epi16(restoreOffset ? 504 : 507);
  const __m128i add = _mm_set1_epi16(restoreOffset ? 512 : 0);
  int32_t k = 0;
  for (; k + 8 <= m; k += 8) {
    const __m128i a = Round13x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k)));
    const __m128i b = Round13x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k + 4)));
    __m128i r = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), rlo), rhi);
    r = _mm_min_epi16(_mm_max_epi16(_mm_slli_epi16(r, 2), lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_add_epi16(r, add));
  }
  for (; k < m; ++k) {
    int32_t r = avci::rs::Round13(acc[k]);
    r = 4 * (r < -128 ? -128 : r > 127 ? 127 : r);
    const int32_t top = restoreOffset ? 504 : 507;
    r = r < -508 ? -508 : r > top ? top : r;
    out[k] = int16_t(r + (restoreOffset ? 512 : 0));
  }
}

// acc -> bytes by the finish kind of CBaseQualityPolyLine::Finish8.
void FinishBytes(int kind, const int32_t* acc, int32_t m, uint8_t* out) {
  int32_t k = 0;
  for (; k + 8 <= m; k += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + k + 4));
    __m128i r;
    if (kind <= 1) {
      r = _mm_packs_epi32(Round13x4(a), Round13x4(b));
      r = _mm_max_epi16(r, _mm_set1_epi16(kind == 0 ? -127 : -128));
      r = _mm_min_epi16(r, _mm_set1_epi16(kind == 0 ? 126 : 127));
      r = _mm_add_epi16(r, _mm_set1_epi16(128));
    } else {
      const int shift = kind == 2 ? 11 : kind == 3 ? 10 : 9;
      const __m128i bias = _mm_set1_epi32(1 << (shift - 1));
      const __m128i cnt = _mm_cvtsi32_si128(shift);
      a = _mm_sra_epi32(_mm_add_epi32(a, bias), cnt);
      b = _mm_sra_epi32(_mm_add_epi32(b, bias), cnt);
      r = _mm_packs_epi32(a, b);  // saturation keeps the order; packus clamps to 0..255
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(r, r));
  }
  for (; k < m; ++k) out[k] = avci::rs::FinishByte(kind, acc[k]);
}

inline bool SimdMode(uint32_t mode) { return mode >= 1 && mode <= 3; }

}  // namespace

namespace avci {
namespace rs {

void RequantCopySse2(const int16_t* s, int32_t n, int16_t offset, int16_t* copy, int16_t* back) {
  RequantLine(s, copy, n, offset);
  if (back != nullptr) std::memcpy(back, copy, size_t(n) * sizeof(int16_t));
}

bool PrepareStretch34(const ResampleDescriptor* d, Stretch34Taps* taps) {
  if (d->phases != 4 || d->step != 3) return false;
  *taps = Stretch34Taps{};
  for (int p = 0; p < 4; ++p) {
    const int32_t ts = d->tapStart[p];
    if (ts < 0 || ts > 2 || d->tapCount[p] < 0 || d->tapCount[p] > 8) return false;
    for (int half = 0; half < 2; ++half) {
      const int32_t word = ts + (half ? 2 : 4);
      for (int b = 0; b < 4; ++b) taps->pick[16 * half + 4 * p + b] = int8_t(2 * word + b);
    }
    for (int32_t t = 0; t < d->tapCount[p]; ++t) {
      const int32_t c = d->coef[d->coefStart[p] + t];
      if (c < -32768 || c > 32767) return false;
      taps->coef[t / 2][2 * p + (t & 1)] = taps->coef[t / 2][8 + 2 * p + (t & 1)] = int16_t(c);
    }
  }
  return true;
}

bool PrepareStretch34Bytes(const ResampleDescriptor* d, Stretch34ByteTaps* taps) {
  Stretch34Taps words;
  if (!PrepareStretch34(d, &words)) return false;
  *taps = Stretch34ByteTaps{};
  for (int p = 0; p < 4; ++p) {
    // u is 0..255, so the high halves bound the high sum H; the kernel forms
    // H - base and adds L >> 5 (at most 1020 either way) to it, all of which
    // must stay inside 16 bits (Stretch34BytesAvx2).
    int32_t sum = 0, up = 0, down = 0;
    for (int32_t t = 0; t < 8; ++t) {
      const int32_t c = t < d->tapCount[p] ? d->coef[d->coefStart[p] + t] : 0;
      const int32_t high = (c + 16) >> 5, low = c - 32 * high;
      if (high < -64 || high > 64) return false;
      sum += c;
      (high > 0 ? up : down) += high > 0 ? high : -high;
      for (int g = 0; g < 4; ++g) {
        taps->high[t / 2][8 * g + 2 * p + (t & 1)] = int8_t(high);
        taps->low[t / 2][8 * g + 2 * p + (t & 1)] = int8_t(low);
      }
    }
    const int32_t base = 4 * sum - 8224;
    if (255 * up + 1024 - base > 32767 || -255 * down - 1024 - base < -32768 || base < -32768 ||
        base > 32767)
      return false;
    for (int g = 0; g < 4; ++g) {
      taps->base[4 * g + p] = int16_t(base);
      taps->negativeBelow[4 * g + p] = 8224;
      // Group g of the step lies 3g samples after its first; the load starts
      // 3 before that.
      const int32_t at = 3 * g + d->tapStart[p] + 3;
      taps->pick[8 * g + 2 * p] = int8_t(at);
      taps->pick[8 * g + 2 * p + 1] = int8_t(at + 1);
    }
  }
  return true;
}

const QualityLineKernels QualityKernelsSse2 = {RequantCopySse2, nullptr, nullptr, nullptr};

const QualityLineKernels& ProcessorQualityKernels() {
  const ProcessorFeatures& f = GetProcessorFeatures();
  static const QualityLineKernels& k = f.avx2    ? QualityKernelsAvx2
                                       : f.sse41 ? QualityKernelsSse41
                                                 : QualityKernelsSse2;
  return k;
}

}  // namespace rs
}  // namespace avci

// One 10-bit line through the processor's kernels: the requantised samples
// into the padded line (and into back, unless it is null), then the
// whole-line stretch where the level has one for d, else the sums and the
// finish.
uint32_t COptQualityPolyLine::Line10(const int16_t* source, int16_t* back, int16_t* target,
                                     uint32_t plane, const ResampleDescriptor* d, int16_t offset,
                                     bool restoreOffset) {
  int32_t n, m;
  if (!LineSetup(source, target, plane, d, n, m)) return initialised ? kRsBadArgument : kRsNotOffered;
  const avci::rs::QualityLineKernels& k = avci::rs::ProcessorQualityKernels();
  // The taps are laid out again only when the descriptor is another one or
  // its contents changed.
  if (k.stretch34 && std::memcmp(&stretchFor_, d, sizeof *d) != 0) {
    stretchFor_ = *d;
    stretchFits_ = avci::rs::PrepareStretch34(d, &stretchTaps_);
    byteFits_ = k.stretch34Bytes && avci::rs::PrepareStretch34Bytes(d, &byteTaps_);
  }
  const int32_t pad = d->pad;
  // A line whose requantised samples are not wanted besides the work line
  // goes as bytes where the level has the byte kernels.
  const int32_t bytes = std::max(pad + n, avci::rs::StretchByteReach(m));
  if (back == nullptr && byteFits_ &&
      avci::rs::kStretchByteLead + bytes <= int32_t(paddedLength_ * sizeof(int16_t))) {
    uint8_t* u = reinterpret_cast<uint8_t*>(paddedLine_) + avci::rs::kStretchByteLead;
    std::fill(u - avci::rs::kStretchByteLead, u, uint8_t(128));  // loaded with the first group, never used
    k.requantBytes(source, n, offset, u + pad);
    std::fill(u, u + pad, u[pad]);
    std::fill(u + pad + n, u + bytes, u[pad + n - 1]);
    k.stretch34Bytes(byteTaps_, u, m, target, restoreOffset);
    return kRsOk;
  }
  const int32_t groups = (m + d->phases - 1) / d->phases;
  // The stretch kernels read 3 x groups + 18 entries and kStretchLead before.
  const int32_t filled = std::max(pad + n, 3 * groups + 18);
  if (k.stretch34 && stretchFits_ && avci::rs::kStretchLead + filled <= paddedLength_) {
    int16_t* p = paddedLine_ + avci::rs::kStretchLead;
    std::fill(paddedLine_, p, int16_t(0));  // read with the first group, never used
    k.requantCopy(source, n, offset, p + pad, back);
    std::fill(p, p + pad, p[pad]);
    std::fill(p + pad + n, p + filled, p[pad + n - 1]);
    k.stretch34(stretchTaps_, p, m, target, restoreOffset);
    return kRsOk;
  }
  RequantLine(source, paddedLine_ + pad, n, offset);
  if (back != nullptr) std::memcpy(back, paddedLine_ + pad, size_t(n) * sizeof(int16_t));
  FilterSums(d, PadEdges(n, d, m), d->step, m, accLine_);
  FinishLine(accLine_, m, target, restoreOffset);
  return kRsOk;
}

void COptQualityPolyLine::Sums(const ResampleDescriptor* d, const int16_t* padded,
                               int32_t groupStride, int32_t m, int32_t* acc) const {
  FilterSums(d, padded, groupStride, m, acc);
}

void COptQualityPolyLine::Finish(Finish8 kind, const int32_t* acc, int32_t m,
                                 uint8_t* out) const {
  FinishBytes(int(kind), acc, m, out);
}

uint32_t COptQualityPolyLine::ResampleLine8Up(const uint8_t* source, uint8_t* target,
                                              uint32_t plane, const ResampleDescriptor* d,
                                              uint32_t mode) {
  if (!SimdMode(mode)) return kRsNotOffered;
  return Filter8(source, target, plane, d, Finish8::kCentredUp);
}

uint32_t COptQualityPolyLine::ResampleLine8Down(const uint8_t* source, uint8_t* target,
                                                uint32_t plane, const ResampleDescriptor* d,
                                                uint32_t mode) {
  if (!SimdMode(mode)) return kRsNotOffered;
  return Filter8(source, target, plane, d, Finish8::kCentredDown);
}

uint32_t COptQualityPolyLine::ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                                           const ResampleDescriptor* d, uint32_t mode) {
  if (!SimdMode(mode)) return kRsNotOffered;
  return Line10(source, source, target, plane, d, removeOffset == 1 ? 512 : 0, true);
}

uint32_t COptQualityPolyLine::ResampleLineKeep(const int16_t* source, int16_t* target,
                                               uint32_t plane, const ResampleDescriptor* d,
                                               uint32_t mode) {
  if (!SimdMode(mode)) return kRsNotOffered;
  return Line10(source, nullptr, target, plane, d, removeOffset == 1 ? 512 : 0, true);
}

uint32_t COptQualityPolyLine::ResampleLineSigned(int16_t* source, int16_t* target,
                                                 uint32_t plane, const ResampleDescriptor* d,
                                                 uint32_t mode) {
  if (!SimdMode(mode)) return kRsNotOffered;
  return Line10(source, source, target, plane, d, 0, false);
}

uint32_t COptQualityPolyLine::ResampleLine8Q11(const uint8_t* source, uint8_t* target,
                                               uint32_t plane, const ResampleDescriptor* d) {
  if (!d) return initialised ? kRsBadArgument : kRsNotOffered;
  ResampleDescriptor builtIn = ResampleFilter4To1;
  builtIn.step = d->step;  // checked with the rest by the filter's set-up
  return Filter8(source, target, plane, &builtIn, Finish8::kShift11);
}

uint32_t COptQualityPolyLine::ResampleLine8Q9(const uint8_t* source, uint8_t* target,
                                              uint32_t plane, const ResampleDescriptor* d) {
  if (!d) return initialised ? kRsBadArgument : kRsNotOffered;
  return Filter8(source, target, plane, &ResampleFilter1To4, Finish8::kShift9);
}
