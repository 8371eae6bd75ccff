// Arithmetic shared by the plain and SIMD resampler files (not part of the
// library's interface).
#pragma once
#include <cstdint>

#include "transform/Resampler.h"

namespace avci {
namespace rs {

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// 10-bit sample to the 8-bit step grid: clamp to -508..507, round half away
// from zero to a multiple of 4, clamp to -512..508.
inline int32_t Requant(int32_t x) {
  x = Clamp(x, -508, 507);
  const int32_t q = x >= 0 ? (x + 2) >> 2 : -((2 - x) >> 2);
  return 4 * Clamp(q, -128, 127);
}

// Symmetric rounding of a 13-bit-scale sum.
inline int32_t Round13(int32_t acc) {
  return acc >= 0 ? (acc + 4096) >> 13 : -((4096 - acc) >> 13);
}

// The reference 10-bit line filter over a padded line: m outputs of d, each
// 4 x clamp(Round13(sum), -128, 127), then clamp(-508, 504) + 512 with
// restoreOffset, else clamp(-508, 507).
void FilterLinePlain(const ResampleDescriptor* d, const int16_t* padded, int32_t m, int16_t* out,
                     bool restoreOffset);

// Fills the stretch taps (Stretch34Taps, Resampler.h) of d and answers true
// when d has 4 phases stepping 3 samples, each of at most 8 taps from at most
// 2 samples into its group, with 16-bit coefficients (the 3:4 interpolation
// the decoder runs); false otherwise.
bool PrepareStretch34(const ResampleDescriptor* d, Stretch34Taps* taps);
// Fills the byte stretch taps (Stretch34ByteTaps, Resampler.h) of d and
// answers true when d has the shape PrepareStretch34 takes and its
// coefficient halves keep every 16-bit sum of the byte kernel exact (each
// high half within -64..64, the sums of the high halves of a phase within
// what 255 x them plus the finish leaves inside 16 bits); false otherwise.
bool PrepareStretch34Bytes(const ResampleDescriptor* d, Stretch34ByteTaps* taps);

// The 10-bit line kernels of the SIMD quality resampler at one instruction
// set level. requantCopy: Requant(s[i] - offset) for n samples, into copy
// and, when back is not null, into back (s itself for the in-place line). stretch34 (null at a level without it): FilterLinePlain for the
// descriptor taps were prepared from, reading padded from kStretchLead
// samples before its first entry up to 3 x ceil(m / 4) + 18 samples after
// it; writes exactly m. requantBytes and stretch34Bytes (both null at a level
// without them) are the same line held as bytes: requantBytes writes
// Requant(s[i] - offset) / 4 + 128 for n samples, and stretch34Bytes is
// FilterLinePlain over the line of samples 4 x (u[i] - 128), reading u from
// kStretchByteLead bytes before its first entry and StretchByteReach(m)
// bytes from it on; writes exactly m.
struct QualityLineKernels {
  void (*requantCopy)(const int16_t* s, int32_t n, int16_t offset, int16_t* copy, int16_t* back);
  void (*stretch34)(const Stretch34Taps& taps, const int16_t* padded, int32_t m, int16_t* out,
                    bool restoreOffset);
  void (*requantBytes)(const int16_t* s, int32_t n, int16_t offset, uint8_t* u);
  void (*stretch34Bytes)(const Stretch34ByteTaps& taps, const uint8_t* u, int32_t m, int16_t* out,
                         bool restoreOffset);
};
constexpr int32_t kStretchLead = 4;
constexpr int32_t kStretchByteLead = 3;
// The bytes stretch34Bytes reads from its first entry on.
inline int32_t StretchByteReach(int32_t m) { return 12 * ((m + 15) / 16) + 7; }

// The SSE2 level, the SSE4.1 and the AVX2 levels (call these only where the
// processor test found the set), and the SSE2 requantisation they share.
extern const QualityLineKernels QualityKernelsSse2;
extern const QualityLineKernels QualityKernelsSse41;
extern const QualityLineKernels QualityKernelsAvx2;
void RequantCopySse2(const int16_t* s, int32_t n, int16_t offset, int16_t* copy, int16_t* back);
// The best level of this processor.
const QualityLineKernels& ProcessorQualityKernels();

// The two fixed byte filters as descriptors: the 7-tap half-band decimator
// (taps sum to 2048) and the 1:2 interpolator (each phase sums to 1024).
extern const ResampleDescriptor HalfBandDecimator;
extern const ResampleDescriptor HalfInterpolator;

// One call of a draft plane stream: while the phase has reached
// outputsPerGroup a sample is taken in (takeIn(advance): advance is false
// once the line's last sample has come in, so it keeps coming in), then
// target samples are emitted (emit(phase, consumed)) until the phase reaches
// outputsPerGroup again. The arguments are checked by the callers.
template <class TakeIn, class Emit>
inline void DraftCall(int32_t outputs, int32_t inputs, int32_t& phase, int32_t& remaining,
                      int32_t total, TakeIn takeIn, Emit emit) {
  while (phase >= outputs) {
    phase -= outputs;
    --remaining;
    takeIn(remaining >= 1);
  }
  const int32_t consumed = total - remaining - 1;
  while (phase < outputs) {
    emit(phase, consumed);
    phase += inputs;
  }
}

// The order in which ProcessLines of the draft classes calls the three
// plane streams of one line (0 luma, 1 first chroma, 2 second chroma):
// call(plane) advances that plane's stream by one call; lumaRemaining reads
// the luma stream's remaining count.
template <class Call, class LumaRemaining>
inline void DraftLineOrder(int32_t taps, bool interpolating, Call call, LumaRemaining lumaRemaining) {
  while (lumaRemaining() + taps / 2 - 1 > 0) {
    call(1);
    call(0);
    call(2);
    if (lumaRemaining() + taps / 2 - 1 > 0) call(0);
  }
  if (interpolating) {
    call(1);
    call(2);
  }
}

}  // namespace rs
}  // namespace avci
