// SSE2 kernels of the half- and quarter-resolution inverse DCTs that run in
// 16-bit lanes. Each equals its scalar model in IdctReduced.cpp bit for bit:
// the same networks (IdctReducedNetworks.h), pass 1 on the eight vertical
// frequencies at once, pass 2 on the four output columns at once.
#include "transform/dct/DctKernels.h"
#include "transform/dct/DctSimd.h"
#include "transform/dct/IdctReducedNetworks.h"

namespace dct {
namespace {

template <class F>
V16 ByLane(F f) {
  int16_t k[8];
  for (uint32_t j = 0; j < 8; ++j) k[j] = int16_t(f(j));
  return Lanes16(k);
}

// Four column vectors (lanes = vertical index) to eight vertical vectors
// (lanes = columns 0..3), pass 2, and the 8x4 line values.
template <class Pass2>
inline void Columns(const V16 c[4], int16_t* out, Pass2 pass2) {
  __m128i t[8] = {c[0].v, c[1].v, c[2].v, c[3].v, _mm_setzero_si128(), _mm_setzero_si128(),
                  _mm_setzero_si128(), _mm_setzero_si128()};
  Transpose8x16(t);
  V16 b[8], y[8];
  for (int j = 0; j < 8; ++j) b[j] = V16{t[j]};
  pass2(b, y);
  for (int m = 0; m < 8; ++m) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * m), y[m].v);
}

void Idct10ReducedSse2(const int16_t* in, bool luma, bool signedOut, int16_t* out) {
  V16 r[8], c[4];
  for (int k = 0; k < 8; ++k) r[k] = V16{LoadRow(in + 8 * k)};
  if (luma) {
    Idct10LumaPass1(r, ByLane(Reduced10Prescale::Ka), ByLane(Reduced10Prescale::Kb),
                    ByLane(Reduced10Prescale::Kc), c);
    Columns(c, out, [](const V16* b, V16* y) { Idct10LumaPass2(b, y); });
  } else {
    Idct10ChromaPass1(r, ByLane(Reduced10Prescale::K1), ByLane(Reduced10Prescale::K2), c);
    const int32_t bias = signedOut ? 8 : 8200;
    Columns(c, out, [bias](const V16* b, V16* y) { Idct10ChromaPass2(b, bias, y); });
  }
}

void Idct8ReducedSse2(const int16_t* in, bool luma, bool, int16_t* out) {
  V16 rows[8], p[4];
  for (uint32_t r = 0; r < 8; ++r) {
    const V16 x{LoadRow(in + 8 * r)};
    if (luma)
      rows[r] = MulHi(x, ByLane([r](uint32_t c) { return Reduced8LumaK(r, c); })) << 3;
    else
      rows[r] = MulHi(x, ByLane([r](uint32_t c) { return Reduced8ChromaK(r, c); }));
  }
  if (luma)
    Idct8LumaPass1(rows, p);
  else
    Idct8ChromaPass1(rows, p);
  const V16 shift{_mm_setr_epi16(8224, 0, 0, 0, 0, 0, 0, 0)};  // the vertical DC of each column
  for (auto& v : p) v = v + shift;
  Columns(p, out, [luma](const V16* q, V16* v) { Idct8ReducedPass2(q, luma, v); });
}

}  // namespace

void FillSse2Reduced(DctKernels& k) {
  k.idct10Reduced = Idct10ReducedSse2;
  k.idct8Reduced = Idct8ReducedSse2;
}

}  // namespace dct
