// SSE2 form of the draft resampler, with its tables built in
// (COptiDraftPolyLine, Resampler.h). DraftLine computes the plain streams of
// CBaseDraftPolyLine (DraftPolyLine.cpp) for the table and groups its Plan
// names: target sample s of a plane's stream takes
// floor((start + s x inputs) / outputs) samples in and uses phase
// (start + s x inputs) mod outputs, so the schedule is a counter, and four
// target samples at a time are 8-tap multiply-adds over an edge-padded copy
// of the line. The division by the gain 2048 becomes a shift (equal after
// the clamp to 0..255: a negative sum clamps to 0 either way).
#include <emmintrin.h>

#include <algorithm>

#include "transform/Resampler.h"
#include "transform/ResamplerInternal.h"

namespace {

inline __m128i HorizontalSums(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
  const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(v0, v1), _mm_unpackhi_epi32(v0, v1));
  const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(v2, v3), _mm_unpackhi_epi32(v2, v3));
  return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
}

}  // namespace

bool COptiDraftPolyLine::Plan(DraftPlan& plan) const {
  if (!initialised || !lumaLine8() || !chromaLine8A() || !chromaLine8B() || !paddedLine_ ||
      sourceWidth / 2 < 1 || paddedLength_ < sourceWidth + 16)
    return false;
  const bool fourPhase = ratioMode == 1 || ratioMode == 3;
  plan.table = fourPhase ? DraftTable4Phase : DraftTable3Phase;
  plan.phases = fourPhase ? 4 : 3;
  plan.outputsPerGroup = fourPhase ? 4 : 3;
  plan.inputsPerGroup = fourPhase ? 3 : 2;
  plan.gain = 2048;
  // 1920 samples divided by the resolution 2, or by 4 at any other.
  const int32_t luma = resolution == 2 ? 960 : 480;
  plan.lengths[0] = luma;
  plan.lengths[1] = plan.lengths[2] = luma / 2;
  for (int p = 0; p < 3; ++p)
    if (plan.lengths[p] > line8Capacity(p)) return false;
  return true;
}

uint32_t COptiDraftPolyLine::DraftLine(const uint8_t* const src[3], const DraftPlan& plan) {
  const int32_t O = plan.outputsPerGroup, I = plan.inputsPerGroup;
  const int32_t* lengths = plan.lengths;
  // Table rows reversed: lane i multiplies the sample 7 - i places back.
  __m128i rows[4];
  for (int32_t p = 0; p < 4; ++p) {
    alignas(16) int16_t r[kDraftTaps] = {};
    if (p < plan.phases)
      for (int32_t k = 0; k < kDraftTaps; ++k) r[kDraftTaps - 1 - k] = plan.table[p * kDraftTaps + k];
    rows[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(r));
  }
  const int32_t n[3] = {sourceWidth, sourceWidth / 2, sourceWidth / 2};
  uint8_t* lines[3] = {lumaLine8(), chromaLine8A(), chromaLine8B()};
  const __m128i bias = _mm_set1_epi32(1024);
  for (int p = 0; p < 3; ++p) {
    // x[-8..-1] are the first sample, x[n..n+7] the last.
    int16_t* x = paddedLine_ + 8;
    const uint8_t* s = src[p];
    for (int32_t i = -8; i < 0; ++i) x[i] = s[0];
    for (int32_t i = 0; i < n[p]; ++i) x[i] = s[i];
    for (int32_t i = n[p]; i < n[p] + 8; ++i) x[i] = s[n[p] - 1];
    const int32_t newestMax = n[p] + 6;  // from here on the history is the last sample only
    int32_t phase = O + O / 2, taken = 0;
    uint8_t* out = lines[p];
    for (int32_t done = 0; done < lengths[p];) {
      int32_t ph[4], newest[4];
      for (int j = 0; j < 4; ++j) {
        do {  // the start-up samples (fewer than taps/2 taken in) are dropped
          while (phase >= O) {
            phase -= O;
            ++taken;
          }
          ph[j] = phase;
          newest[j] = std::min(taken - 1, newestMax);
          phase += I;
        } while (taken < kDraftTaps / 2);
      }
      __m128i v[4];
      for (int j = 0; j < 4; ++j)
        v[j] = _mm_madd_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + newest[j] - (kDraftTaps - 1))),
            rows[ph[j]]);
      __m128i r = _mm_srai_epi32(_mm_add_epi32(HorizontalSums(v[0], v[1], v[2], v[3]), bias), 11);
      r = _mm_packs_epi32(r, r);
      const uint32_t four = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
      const int32_t count = std::min(4, lengths[p] - done);
      for (int j = 0; j < count; ++j) out[done + j] = uint8_t(four >> (8 * j));
      done += count;
    }
  }
  return kRsOk;
}

// A fixed 3:2 decimation of one 1,440-byte line. The last target sample's
// fourth tap falls one sample past the line; it reads the last sample.
uint32_t COptiDraftPolyLine::ResampleBlockDraft(const uint8_t* source, uint8_t* target,
                                                uint32_t plane) {
  if (!source || !target) return kRsBadArgument;
  const int32_t step = plane == 1 ? 1 : 2;
  const int32_t n = 1440 / step;
  auto x = [&](int32_t i) { return int32_t(source[std::min(i, n - 1) * step]); };
  for (int32_t j = 0; j < n / 3; ++j) {
    target[2 * j] = uint8_t(avci::rs::Clamp(
        (498 * x(3 * j) + 1499 * x(3 * j + 1) + 51 * x(3 * j + 2) + 1024) >> 11, 0, 255));
    target[2 * j + 1] = uint8_t(avci::rs::Clamp(
        (51 * x(3 * j + 1) + 1499 * x(3 * j + 2) + 498 * x(3 * j + 3) + 1024) >> 11, 0, 255));
  }
  return kRsOk;
}
