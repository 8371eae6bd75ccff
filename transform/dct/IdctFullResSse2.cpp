// SSE2 kernels of the full-resolution SIMD inverse DCTs. Each equals its
// scalar model in IdctFullRes.cpp bit for bit: the same networks
// (IdctFullNetworks.h) run on eight columns at once, with an 8x8 transpose
// between the passes.
#include "transform/dct/DctSimd.h"
#include "transform/dct/DctKernels.h"
#include "transform/dct/DctTables.h"
#include "transform/dct/IdctFullNetworks.h"

namespace dct {
namespace {

// 10-bit: 32-bit lanes; lane a of register k holds W(a, k) = row k of the
// butterfly-order block.
void Idct10Sse2(const int16_t* in, bool signedOut, int16_t* out) {
  static const struct Prescale {
    V32 k[8];
    Prescale() {
      for (uint32_t b = 0; b < 8; ++b) {
        int32_t p[8];
        for (uint32_t a = 0; a < 8; ++a) p[a] = Idct10Prescale(a, b);
        k[b] = Lanes32(p);
      }
    }
  } pre;
  V32 s[8], y[8];
  for (uint32_t k = 0; k < 8; ++k) s[k] = (Widen(LoadRow(in + 8 * k)) * pre.k[k] + 1024) >> 11;
  Idct10Pass1(s, y);
  __m128i r[8];
  for (int n = 0; n < 8; ++n) r[n] = PackSat(y[n]);
  Transpose8x16(r);  // r[a]: the pass-1 values of row a, lanes = columns
  V32 z[8], q[8];
  for (int a = 0; a < 8; ++a) z[a] = Widen(r[a]);
  Idct10Pass2(z, q);
  const __m128i lo = _mm_setzero_si128(), hi = _mm_set1_epi16(1023);
  for (int m = 0; m < 8; ++m) {
    const V32 d = (q[m] + (m == 1 || m == 4 ? 16 : 15)) >> 5;
    __m128i v = PackSat(signedOut ? d : d + 512);
    if (!signedOut) v = _mm_min_epi16(_mm_max_epi16(v, lo), hi);
    StoreRow(out + 8 * m, v);
  }
}

// 8-bit: 16-bit lanes; lane c of register r holds W[8r + c].
void Idct8Sse2(const int16_t* in, bool signedOut, int16_t* out) {
  static const struct Prescale {
    V16 k[8];
    Prescale() {
      for (uint32_t r = 0; r < 8; ++r) {
        int16_t v[8];
        for (uint32_t c = 0; c < 8; ++c) {
          const int lows = (r < 2) + (c < 2);
          v[c] = int16_t(lows == 2 ? 32767 : lows == 1 ? 19200 : 8);
        }
        k[r] = Lanes16(v);
      }
    }
  } pre;
  V16 x[8], y[8];
  for (uint32_t r = 0; r < 8; ++r) {
    const V16 w{LoadRow(in + 8 * r)};
    const V16 d = w + w;
    x[r] = (d - MulHi(d, pre.k[r])) >> 1;
  }
  Idct8Butterfly<WrapSat16<V16>>(x, y);
  __m128i t[8];
  for (int n = 0; n < 8; ++n) t[n] = y[n].v;
  Transpose8x16(t);
  V16 u[8], z[8];
  for (int c = 0; c < 8; ++c) u[c] = V16{t[c]};
  Idct8Butterfly<WrapSat16<V16>>(u, z);
  const __m128i lo = _mm_setzero_si128(), hi = _mm_set1_epi16(255);
  for (int row = 0; row < 8; ++row) {
    const int odd = row & 1;
    __m128i v = signedOut ? ((z[row] + (16 - odd)) >> 5).v : ((z[row] + (8224 - odd)) >> 6).v;
    if (!signedOut) v = _mm_min_epi16(_mm_max_epi16(v, lo), hi);
    StoreRow(out + 8 * row, v);
  }
}

// Natural to butterfly order: butterfly row r, lane c holds natural row
// bitrev3(c), column bitrev3(r), that is row bitrev3(r) of the transposed
// block with its lanes in bit-reversed order.
void ReorderSse2(const int16_t* in, int16_t* out) {
  __m128i t[8];
  for (int i = 0; i < 8; ++i) t[i] = LoadRow(in + 8 * i);
  Transpose8x16(t);
  for (int r = 0; r < 8; ++r) {
    // lanes 0 1 2 3 4 5 6 7 -> 0 2 1 3 4 6 5 7 -> 0 4 2 6 1 5 3 7
    __m128i v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t[kBitrev3[r]], _MM_SHUFFLE(3, 1, 2, 0)),
                                    _MM_SHUFFLE(3, 1, 2, 0));
    StoreRow(out + 8 * r, _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)));
  }
}

}  // namespace

void FillSse2FullRes(DctKernels& k) {
  k.reorder = ReorderSse2;
  k.idct10 = Idct10Sse2;
  k.idct8 = Idct8Sse2;
}

}  // namespace dct
