// SSE2 block kernels of the forward DCTs. Each equals its scalar form in
// ForwardDct.cpp bit for bit for samples in range: the same passes
// (FdctNetworks.h) on eight rows at once, then on eight horizontal
// frequencies at once, with 8x8 transposes around the first pass.
#include "transform/dct/DctKernels.h"
#include "transform/dct/DctSimd.h"
#include "transform/dct/FdctNetworks.h"

namespace dct {
namespace {

template <class Pass1, class Pass2>
inline void Sse2Block(const int16_t* in, int16_t* out, Pass1 p1, Pass2 p2) {
  __m128i rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = LoadRow(in + 8 * i);
  Transpose8x16(rows);  // rows[c]: column c, lanes = rows
  V32 x[8], r[8], f[8];
  for (int c = 0; c < 8; ++c) x[c] = Widen(rows[c]);
  p1(x, r);           // r[v]: horizontal frequency v, lanes = rows
  Transpose8x32(r);   // r[row]: lanes = horizontal frequencies
  p2(r, f);           // f[u]: vertical frequency u, lanes = horizontal frequencies
  for (int u = 0; u < 8; ++u) StoreRow(out + 8 * u, PackSat(f[u]));
}

template <class F>
V32 ByFrequency(F f) {
  int32_t k[8];
  for (uint32_t v = 0; v < 8; ++v) k[v] = f(v);
  return Lanes32(k);
}

void FdctScaledSse2(const int16_t* in, int16_t* out) {
  Sse2Block(in, out, FdctScaledPass1<V32>, [](const V32* c, V32* f) {
    const V32 wLow = ByFrequency([](uint32_t v) { return (v & 3) == 0 ? 8191 : 11585; });
    const V32 wHigh = ByFrequency([](uint32_t v) { return (v & 3) == 0 ? 11585 : 16384; });
    FdctScaledPass2(c, wLow, wHigh, f);
  });
}

V32 EvenMask() { return ByFrequency([](uint32_t v) { return CosineWeights::Even(v) ? -1 : 0; }); }

void FdctCosineSse2(const int16_t* in, int16_t* out) {
  Sse2Block(in, out, FdctCosinePass1<V32>, [](const V32* c, V32* f) {
    FdctCosinePass2(c, ByFrequency(CosineWeights::Wa), ByFrequency(CosineWeights::Wb), EvenMask(), f);
  });
}

void Fdct10Sse2(const int16_t* in, int16_t* out) {
  Sse2Block(in, out, FdctCosinePass1<V32>, [](const V32* c, V32* f) {
    Fdct10Pass2(c, ByFrequency(CosineWeights::Wa), ByFrequency(CosineWeights::Wb), EvenMask(), f);
  });
}

// Four quotients per instruction: convert, divide, convert back (round to
// nearest even; NaN and out-of-range give 0x80000000), pack with
// saturation (0x80000000 packs to -32768).
void DivideSse2(const int16_t* zigzag, const float* divisors, int16_t* out) {
  for (int i = 0; i < 64; i += 8) {
    const V32 c = Widen(LoadRow(zigzag + i));
    const __m128i lo = _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(c.lo), _mm_loadu_ps(divisors + i)));
    const __m128i hi = _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(c.hi), _mm_loadu_ps(divisors + i + 4)));
    StoreRow(out + i, _mm_packs_epi32(lo, hi));
  }
}

}  // namespace

void FillSse2Forward(DctKernels& k) {
  k.divide = DivideSse2;
  k.fdctScaled = FdctScaledSse2;
  k.fdctCosine = FdctCosineSse2;
  k.fdct10 = Fdct10Sse2;
}

}  // namespace dct
