// The forward-DCT frame, the scalar block kernels and the four classes.
#include <cmath>
#include <cstring>

#include "transform/dct/DctArith.h"
#include "transform/dct/DctTables.h"
#include "transform/dct/FdctNetworks.h"
#include "transform/dct/ForwardDctClasses.h"

namespace dct {
namespace {

// Quotient of the dividing order: nearest integer (ties to even), saturated
// to 16 bits; not a number or beyond the 32-bit range gives -32768.
int16_t Divide(int16_t c, float divisor) {
  const float q = float(c) / divisor;
  // Comparisons with NaN are false, so the negated test catches 0/0 as well as the infinity of
  // 5/0. It must precede the integer cast, which is undefined for such values.
  if (!(q >= -2147483648.0f && q < 2147483648.0f)) return -32768;
  // nearbyint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5 gives 4.
  return int16_t(Sat16(int64_t(std::nearbyint(q))));
}

}  // namespace

void DivideZigzag(const int16_t* zigzag, const float* divisors, int16_t* out) {
  for (int k = 0; k < 64; ++k) out[k] = Divide(zigzag[k], divisors[k]);
}

namespace {

void WriteOrder(const int16_t* nat, FdctOrder order, FdctDivide divide, const float* divisors,
                int16_t* out) {
  switch (order) {
    case FdctOrder::kNatural: std::memcpy(out, nat, 128); break;
    case FdctOrder::kNaturalTimes8:
      for (int n = 0; n < 64; ++n) out[n] = int16_t(W16(int32_t(nat[n]) * 8));
      break;
    case FdctOrder::kZigzag:
      // Scatters by destination: natural element 8 (u = 1, v = 0) lands at zig-zag index 2.
      for (int n = 0; n < 64; ++n) out[kOrder.zigzagOf[n]] = nat[n];
      break;
    case FdctOrder::kZigzagDivided: {
      // The divisors are in zig-zag order, so the block is reordered before the division.
      alignas(16) int16_t zz[64];
      for (int n = 0; n < 64; ++n) zz[kOrder.zigzagOf[n]] = nat[n];
      divide(zz, divisors, out);
      break;
    }
    case FdctOrder::kTransposed:
      // Rows become horizontal frequencies and only the vertical index is bit-reversed: u = 1, v =
      // 2 moves element 10 to 8 x 2 + 4 = 20.
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) out[8 * v + kBitrev3[u]] = nat[8 * u + v];
      break;
  }
}

}  // namespace

// All refusals come before the first write. The kinds and divisor tables are checked only for the
// dividing order, so callers of the other orders may pass null.
int32_t RunForwardDct(const CForwardDCT& o, FdctBlock block, FdctOrder order, FdctDivide divide,
                      const int16_t* samples, int16_t* coefficients, uint16_t unitCount,
                      const uint8_t* blockKinds, const FdctQuantTables* quantTables) {
  if (!o.ready) return kDctNotReady;
  if (!samples || !coefficients) return kDctNullBuffer;
  if (order == FdctOrder::kZigzagDivided &&
      (!blockKinds || !quantTables || !quantTables->lumaDivisors || !quantTables->chromaDivisors))
    return kDctNullBuffer;
  // Also keeps a negative count out of the size_t cast and a zero out of the modulo below.
  if (o.blocksPerUnit <= 0) return kDctOk;
  const size_t blocks = size_t(unitCount) * size_t(o.blocksPerUnit);
  for (size_t n = 0; n < blocks; ++n) {
    // The local block is what lets coefficients equal samples. A destination shifted by one block
    // would overwrite the next input before it is read.
    alignas(16) int16_t nat[64];
    block(samples + 64 * n, nat);  // reads the whole block before it is overwritten
    const float* div = nullptr;
    // Kinds repeat per unit: with 8 blocks per unit, block 9 uses blockKinds[1]. Kind 0 is still
    // transformed and takes the chroma divisors.
    if (order == FdctOrder::kZigzagDivided)
      div = blockKinds[n % size_t(o.blocksPerUnit)] == 1 ? quantTables->lumaDivisors
                                                          : quantTables->chromaDivisors;
    WriteOrder(nat, order, divide, div, coefficients + 64 * n);
  }
  return kDctOk;
}

namespace {

// The scalar form of a two-pass kernel: first pass per row, second pass
// per horizontal frequency, results saturated to 16 bits.
template <class Pass1, class Pass2>
void ScalarBlock(const int16_t* in, int16_t* out, Pass1 p1, Pass2 p2) {
  S32 r[8][8];  // [row][horizontal frequency]
  for (int row = 0; row < 8; ++row) {
    S32 x[8];
    for (int c = 0; c < 8; ++c) x[c] = S32{in[8 * row + c]};
    p1(x, r[row]);
  }
  for (uint32_t v = 0; v < 8; ++v) {
    S32 c[8], f[8];
    // Gathers one horizontal frequency from all eight rows, so the second pass runs down a column.
    for (int row = 0; row < 8; ++row) c[row] = r[row][v];
    // v is passed on because the output weights depend on the horizontal frequency.
    p2(v, c, f);
    for (int u = 0; u < 8; ++u) out[8 * u + v] = int16_t(Sat16(f[u].v));
  }
}

}  // namespace

// The weight is 8191 when both frequencies are 0 or 4, 11585 when one is, and 16384 otherwise. A
// flat block of 100 gives 25600 per row, then 102400, and (102400 x 8191 + 524288) >> 20 = 800,
// which is 8 x the mean.
void FdctScaledBlock(const int16_t* in, int16_t* out) {
  ScalarBlock(in, out, FdctScaledPass1<S32>, [](uint32_t v, const S32* c, S32* f) {
    const bool low = (v & 3) == 0;
    FdctScaledPass2(c, S32{low ? 8191 : 11585}, S32{low ? 11585 : 16384}, f);
  });
}

void FdctCosineBlock(const int16_t* in, int16_t* out) {
  ScalarBlock(in, out, FdctCosinePass1<S32>, [](uint32_t v, const S32* c, S32* f) {
    FdctCosinePass2(c, S32{CosineWeights::Wa(v)}, S32{CosineWeights::Wb(v)}, CosineWeights::Even(v), f);
  });
}

// Shares the cosine first pass; the second pass scales down further to stay in 32 bits. A flat
// block of -512 reaches -131072 x 16383 = -2147352576, which leaves almost no headroom for samples
// beyond the 10-bit range.
void Fdct10Block(const int16_t* in, int16_t* out) {
  ScalarBlock(in, out, FdctCosinePass1<S32>, [](uint32_t v, const S32* c, S32* f) {
    Fdct10Pass2(c, S32{CosineWeights::Wa(v)}, S32{CosineWeights::Wb(v)}, CosineWeights::Even(v), f);
  });
}

}  // namespace dct

using dct::RunForwardDct;

namespace {
// The high byte is ignored, so 0x0100 counts as 0.
inline uint8_t Low(const CForwardDCT& o) { return uint8_t(o.zigzagOutput & 0xFF); }
}  // namespace

int32_t FDCT8KernelScaled(const CForwardDCT8Bit& o, const int16_t* s, int16_t* c, uint16_t n,
                          const uint8_t* k, const FdctQuantTables* q) {
  const FdctOrder order = Low(o) == 0 ? FdctOrder::kTransposed : FdctOrder::kZigzag;
  // A null divide is fine here because only the dividing order calls it.
  return RunForwardDct(o, dct::FdctScaledBlock, order, nullptr, s, c, n, k, q);
}

int32_t FDCT8KernelCosine(const CForwardDCT8Bit& o, const int16_t* s, int16_t* c, uint16_t n,
                          const uint8_t* k, const FdctQuantTables* q) {
  const FdctOrder order = Low(o) == 0 ? FdctOrder::kNatural : FdctOrder::kZigzag;
  return RunForwardDct(o, dct::FdctCosineBlock, order, nullptr, s, c, n, k, q);
}

int32_t FDCT8KernelScaledSSE2(const CForwardDCT8Bit& o, const int16_t* s, int16_t* c, uint16_t n,
                              const uint8_t* k, const FdctQuantTables* q) {
  // Only 1 gives plain zig-zag; any other low byte, 0 included, divides and so needs blockKinds
  // and both divisor tables.
  const FdctOrder order = Low(o) == 1 ? FdctOrder::kZigzag : FdctOrder::kZigzagDivided;
  // kernels is dereferenced before RunForwardDct tests ready, so it must be set even on an object
  // that is not ready.
  return RunForwardDct(o, o.kernels->fdctScaled, order, o.kernels->divide, s, c, n, k, q);
}

int32_t FDCT8KernelCosineSSE2(const CForwardDCT8Bit& o, const int16_t* s, int16_t* c, uint16_t n,
                              const uint8_t* k, const FdctQuantTables* q) {
  // The order is fixed to zig-zag; zigzagOutput is not read on this path.
  return RunForwardDct(o, o.kernels->fdctCosine, FdctOrder::kZigzag, nullptr, s, c, n, k, q);
}

int32_t CBaseFDCT_10Bit_FullRes_IEEE::Transform(const int16_t* s, int16_t* c, uint16_t n,
                                                const uint8_t* k, const FdctQuantTables* q) {
  const FdctOrder order = Low(*this) == 0 ? FdctOrder::kNatural : FdctOrder::kZigzag;
  return RunForwardDct(*this, dct::Fdct10Block, order, nullptr, s, c, n, k, q);
}

int32_t COptFDCT_10Bit_FullRes_IEEE::Transform(const int16_t* s, int16_t* c, uint16_t n,
                                               const uint8_t* k, const FdctQuantTables* q) {
  // A low byte of 2 gives natural order times 8 here but zig-zag in the scalar 10-bit class; the
  // two agree only for 1.
  const FdctOrder order = Low(*this) == 1 ? FdctOrder::kZigzag : FdctOrder::kNaturalTimes8;
  return RunForwardDct(*this, kernels_->fdct10, order, nullptr, s, c, n, k, q);
}
