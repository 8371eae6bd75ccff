/*
 * Picks the processor's instruction-set level and supplies the averaging and clamping of 16-bit
 * lines at the plain and SSE2 levels. The SSE2 forms take eight samples a step and leave the last
 * 0 to 7 to the plain kernels.
 */
#include "transform/formatters/LineKernels.h"

#include <emmintrin.h>

#include "transform/ProcessorTest.h"

namespace avci {

Isa ProcessorIsa() {
  if (!DetectSIMDSupport()) return Isa::kPlain;
  const ProcessorFeatures& f = GetProcessorFeatures();
  // AVX2 counts only on top of SSE4.1, because an empty AVX2 slot falls back to the SSE4.1 kernel.
  if (!f.sse41) return Isa::kSse2;
  return f.avx2 ? Isa::kAvx2 : Isa::kSse41;
}

void AveragePlain(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  // Summed in 32 bits: 65535 + 65535 + 1 would wrap in a word.
  for (uint32_t i = 0; i < n; ++i) out[i] = uint16_t((uint32_t(a[i]) + b[i] + 1u) >> 1);
}

// Expects lo <= hi; with crossed bounds the SIMD forms would give hi where this gives lo.
void ClampPlain(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi) {
  for (uint32_t i = 0; i < n; ++i) out[i] = in[i] < lo ? lo : in[i] > hi ? hi : in[i];
}

// SSE2 forms; equal their plain twins for every input.
namespace {
inline __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
}  // namespace

void AverageSse2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) Store(out + i, _mm_avg_epu16(Load(a + i), Load(b + i)));
  AveragePlain(a + i, b + i, out + i, n - i);
}

// SSE2 has no unsigned word min/max: the clamp runs on sign-flipped words.
void ClampSse2(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi) {
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  // The flip keeps unsigned order under signed compares: 0 becomes -32768 and 0xFFFF becomes
  // 32767.
  const __m128i l = _mm_set1_epi16(int16_t(lo ^ 0x8000)), h = _mm_set1_epi16(int16_t(hi ^ 0x8000));
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i x = _mm_xor_si128(Load(in + i), flip);
    Store(out + i, _mm_xor_si128(_mm_min_epi16(_mm_max_epi16(x, l), h), flip));
  }
  ClampPlain(in + i, out + i, n - i, lo, hi);
}

}  // namespace avci
