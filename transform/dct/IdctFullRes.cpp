// Full-resolution inverse DCTs, 10-bit and 8-bit: the input stages, the
// plain classes' arithmetic, the scalar models of the SIMD kernels and the
// stages each class plugs into the frame.
#include <cstring>
#include <utility>

#include "transform/dct/DctArith.h"
#include "transform/dct/DctTables.h"
#include "transform/dct/IdctFullNetworks.h"
#include "transform/dct/InverseDctClasses.h"

namespace dct {
namespace {

// ---------------------------------------------------------------- 10-bit

// Plain input: B in butterfly order and the factor that makes W = scale x B.
// Levels (zig-zag order) times weights (natural order, unsigned, three
// fractional bits) saturate to 16 bits; a `dequantize` other than 0 and 1
// acts as 0.
int32_t Input10Plain(const CInverseDCT& o, const int16_t* c, bool luma, int16_t b[64]) {
  if (o.dequantize == 1) {
    Dequantise(o, luma, c, {DequantOrder::kZigzagLevels, false, 0}, b);
    return 2;
  }
  ButterflyOf(c, o.naturalOrder == 1, nullptr, b);
  return 16;
}

// SIMD input: levels and weights (both zig-zag order, signed) multiply,
// >> 3, saturate; the first block kind 4 makes every block use lumaMatrix.
void Input10Opt(const CInverseDCT& o, const DctKernels& k, const int16_t* c, bool luma, int16_t b[64]) {
  if (o.dequantize == 1) {
    Dequantise(o, luma, c, {DequantOrder::kZigzag, true, 3}, b);
    return;
  }
  ButterflyOf(c, o.naturalOrder == 1, &k, b);
}

inline int32_t Round10(int m) { return m == 1 || m == 4 ? 16 : 15; }

// The network over one block, scalar. simd: the SIMD class's prescale of the
// unscaled value and its saturations; otherwise the plain class's 32-bit
// wrapping arithmetic on W = scale x B.
void Idct10Scalar(const int16_t* b, int32_t scale, bool simd, bool signedOut, int16_t* out) {
  S32 y[8][8];  // [row a][column n]
  for (uint32_t a = 0; a < 8; ++a) {
    S32 s[8];
    for (uint32_t k = 0; k < 8; ++k) {
      const int32_t p = Idct10Prescale(a, k);
      const S32 x{b[8 * k + a]};
      s[k] = simd ? (x * p + 1024) >> 11 : ((S32{x.v * scale}) * p + 16384) >> 15;
    }
    Idct10Pass1(s, y[a]);
    if (simd)
      for (auto& v : y[a]) v = Sat16(v);
  }
  for (uint32_t n = 0; n < 8; ++n) {
    S32 z[8], q[8];
    for (uint32_t a = 0; a < 8; ++a) z[a] = y[a][n];
    Idct10Pass2(z, q);
    for (int m = 0; m < 8; ++m) {
      const int32_t d = ((q[m] + Round10(m)) >> 5).v;
      out[8 * m + n] = int16_t(signedOut ? (simd ? Sat16(d) : W16(d)) : Clamp(int64_t(d) + 512, 0, 1023));
    }
  }
}

void Idct10Model(const int16_t* in, bool signedOut, int16_t* out) {
  Idct10Scalar(in, 16, true, signedOut, out);
}

void Block10Base(const IdctCall& c, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  int16_t b[64], v[64];
  const int32_t scale = Input10Plain(*c.o, coef, kind == 1, b);
  const bool sgn = c.o->signedOutput == 1;
  Idct10Scalar(b, scale, false, sgn, v);
  StoreFullBlock(c, i, kind, v, 1, sgn ? 1 : 16, slot);
}

void Block10Opt(const IdctCall& c, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  alignas(16) int16_t b[64], v[64];
  Input10Opt(*c.o, *c.kernels, coef, kind == 1 || c.kinds[0] == 4, b);
  const bool sgn = c.o->signedOutput == 1;
  c.kernels->idct10(b, sgn, v);
  StoreFullBlock(c, i, kind, v, 1, sgn ? 1 : 16, slot);
}

// The table of FullResTable with the plane order and strip-and-field rule
// of a class.
template <bool fourFiveInThird, bool splitStripField>
int32_t PlaceFull(const CInverseDCT& o, uint8_t* d, const uint8_t* k, const MacroblockPlacement_t& p,
                  IdctTable* t) {
  return FullResTable(o, d, k, p, fourFiveInThird, splitStripField, t);
}

// ---------------------------------------------------------------- 8-bit

// Plain input: W in butterfly order (the factor 16 comes in the prescale).
void Input8Plain(const CInverseDCT& o, const int16_t* c, bool luma, int16_t w[64]) {
  if (o.dequantize == 1) {
    Dequantise(o, luma, c, {DequantOrder::kNatural, false, 0}, w);
    return;
  }
  ButterflyOf(c, o.naturalOrder != 0, nullptr, w);
}

// SIMD input, in this order: saturated dequantisation in the block's own
// order, zig-zag to butterfly, natural to butterfly, clamp and scale, and the
// parity correction of the last coefficient.
void Input8Opt(const CInverseDCT& o, const DctKernels& k, const int16_t* c, bool luma, int16_t w[64]) {
  int16_t t[64];
  if (o.dequantize == 1) {
    Dequantise(o, luma, c, {DequantOrder::kOwn, true, 0}, t);
  } else {
    std::memcpy(t, c, 128);
  }
  if (o.zigzagInput == 1) {
    for (int j = 0; j < 64; ++j) w[j] = t[kOrder.zigzagOf[kOrder.bitrev6[j]]];
    std::memcpy(t, w, 128);
  }
  ButterflyOf(t, o.naturalOrder == 1, &k, w);
  if (o.clampInput == 1) {
    const int shift = o.signedOutput == 1 ? 3 : 4;
    for (int j = 0; j < 64; ++j) w[j] = int16_t(Clamp(w[j], -1024, 1023) * (1 << shift));
  }
  if (o.mismatchControl == 1) {
    int32_t sum = 0;
    for (int col = 0; col < 8; ++col) {
      int32_t s = 0;
      for (int r = 0; r < 8; ++r) s = W16(s + w[8 * r + col]);
      sum += s;
    }
    if (((sum < 0 ? -sum : sum) & 16) == 0) w[63] = int16_t(w[63] ^ 16);
  }
}

// Prescale factors of the 8-bit classes for element 8r + c, by how many of
// r < 2 and c < 2 hold (2, 1, 0).
constexpr int32_t kPre8Plain[3] = {32767, 23168, 16384};
constexpr int32_t kPre8Opt[3] = {8, 19200, 32767};
inline int Lows(uint32_t r, uint32_t c) { return (r < 2) + (c < 2); }

void Idct8Base(const int16_t* w, bool signedOut, int16_t* out) {
  int32_t t[8][8];  // pass-1 values [position x][column c]
  for (uint32_t c = 0; c < 8; ++c) {
    int32_t x[8], y[8];
    for (uint32_t r = 0; r < 8; ++r)
      x[r] = W16(Sra(int64_t(16) * w[8 * r + c] * kPre8Plain[Lows(r, c)] + 16384, 15));
    Idct8Butterfly<Plain8Policy>(x, y);
    for (int n = 0; n < 8; ++n) t[n][c] = W16(y[n]);
  }
  for (uint32_t n = 0; n < 8; ++n) {
    int32_t z[8];
    Idct8Butterfly<Plain8Policy>(t[n], z);
    for (int y = 0; y < 8; ++y) {
      const int odd = y & 1;
      out[8 * y + n] = int16_t(signedOut ? W16(Sra(int64_t(z[y]) + 32 - odd, 6))
                                         : Clamp(Sra(int64_t(z[y]) + 8224 - odd, 6), 0, 255));
    }
  }
}

void Idct8Model(const int16_t* w, bool signedOut, int16_t* out) {
  S16 t[8][8];
  for (uint32_t c = 0; c < 8; ++c) {
    S16 x[8], y[8];
    for (uint32_t r = 0; r < 8; ++r) {
      const S16 d = S16{w[8 * r + c]} + S16{w[8 * r + c]};
      x[r] = (d - MulHi(d, kPre8Opt[Lows(r, c)])) >> 1;
    }
    Idct8Butterfly<WrapSat16<S16>>(x, y);
    for (int n = 0; n < 8; ++n) t[n][c] = y[n];
  }
  for (uint32_t n = 0; n < 8; ++n) {
    S16 z[8];
    Idct8Butterfly<WrapSat16<S16>>(t[n], z);
    for (int y = 0; y < 8; ++y) {
      const int odd = y & 1;
      out[8 * y + n] = int16_t(signedOut ? ((z[y] + (16 - odd)) >> 5).v
                                         : Clamp(((z[y] + (8224 - odd)) >> 6).v, 0, 255));
    }
  }
}

void Block8Base(const IdctCall& c, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  int16_t w[64], v[64];
  Input8Plain(*c.o, coef, kind == 1, w);
  const bool sgn = c.o->signedOutput != 0;
  Idct8Base(w, sgn, v);
  StoreFullBlock(c, i, kind, v, 4, sgn ? 1 : 64, slot);
}

void Block8Opt(const IdctCall& c, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  alignas(16) int16_t w[64], v[64];
  Input8Opt(*c.o, *c.kernels, coef, kind == 1, w);
  const bool sgn = c.o->signedOutput == 1;
  c.kernels->idct8(w, sgn, v);
  StoreFullBlock(c, i, kind, v, 4, sgn ? 1 : 64, slot);
}

// The split strip-and-field layout keeps the 10-bit plane order; kinds 2 and
// 3 at entries 4 and 5 exchange D5 and D6.
int32_t Place8Opt(const CInverseDCT& o, uint8_t* d, const uint8_t* k, const MacroblockPlacement_t& p,
                  IdctTable* t) {
  const bool split = p.stripLayout && p.fieldLayout;
  int32_t r = FullResTable(o, d, k, p, split, true, t);
  if (r != kDctOk || !(k[4] == 2 && k[5] == 3)) return r;
  std::swap(t->d[5], t->d[6]);
  const int64_t w = o.width, h = o.height;
  return CheckTable(*t, k, d, 2 * w * h + 4 * (w >> 1) * h, 8, 8, 16, 16);
}

void Reorder(const int16_t* in, int16_t* out) {
  for (int j = 0; j < 64; ++j) out[j] = in[kOrder.bitrev6[j]];
}

}  // namespace

const IdctStages kIdct10FullBase = {PlaceFull<true, false>, Block10Base, false, false, nullptr};
const IdctStages kIdct10FullOpt = {PlaceFull<true, true>, Block10Opt, true, false, nullptr};
const IdctStages kIdct8FullBase = {PlaceFull<false, false>, Block8Base, false, false, nullptr};
const IdctStages kIdct8FullOpt = {Place8Opt, Block8Opt, true, false, nullptr};

void FillModelFullRes(DctKernels& k) {
  k.reorder = Reorder;
  k.idct10 = Idct10Model;
  k.idct8 = Idct8Model;
}

}  // namespace dct
