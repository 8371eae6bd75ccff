// Plain forms of the dequantisation and inverse transforms: the readable
// statement of the arithmetic that Transform_sse2.cpp vectorises. One
// template per kernel serves the 16-bit and the 8-bit sample forms.
#include "Transform.h"

#include <cstdint>

#include "SampleTraits.h"

namespace {

// A 32-bit value computed modulo 2^32 with arithmetic right shifts: the
// arithmetic of the SIMD lanes, free of overflow on any level.
struct Wrap32 {
  // Held unsigned because unsigned arithmetic wraps by definition, while a signed overflow in the
  // butterflies would be undefined behaviour.
  uint32_t bits;

  static Wrap32 Of(int32_t v) { return Wrap32{static_cast<uint32_t>(v)}; }
  int32_t Value() const { return static_cast<int32_t>(bits); }

  friend Wrap32 operator+(Wrap32 a, Wrap32 b) { return Wrap32{a.bits + b.bits}; }
  friend Wrap32 operator-(Wrap32 a, Wrap32 b) { return Wrap32{a.bits - b.bits}; }
  // INT32_MIN negates to itself here, as it does in a wrapping SIMD subtraction from zero.
  Wrap32 operator-() const { return Wrap32{0u - bits}; }
  // Shifts the signed value so that the sign bit is copied in and the result rounds down: -3 >> 1
  // gives -2. Shifting bits directly would bring in zeros and turn negative values into large
  // positive ones.
  friend Wrap32 operator>>(Wrap32 a, int s) { return Of(a.Value() >> s); }
  friend Wrap32 operator<<(Wrap32 a, int s) { return Wrap32{a.bits << s}; }
};

// Bounds the shift counts derived from q: with base 6 a left shift is at most 8, with base 4 at
// most 10, and a right shift is at most the base. Callers clamp before they scale, because a
// negative or oversized count would be undefined.
inline int32_t ClampQpDiv6(int32_t q) { return q < 0 ? 0 : (q > 14 ? 14 : q); }

// d = (c * LS) << (q - base) for q >= base, else (c * LS + 2^(base-1-q)) >> (base - q).
// |c| <= 2^15 and LS < 2^16 keep the product and the rounding inside int32.
inline Wrap32 ScaleLevel(int16_t c, uint16_t ls, int32_t qpDiv6, int32_t base) {
  const int32_t product = static_cast<int32_t>(c) * static_cast<int32_t>(ls);
  // The product fits in int32 but the shifted value may not, so the shift is done on the wrapping
  // type.
  if (qpDiv6 >= base) return Wrap32::Of(product) << (qpDiv6 - base);
  // Halves round upwards. With c = -3, LS = 10, q = 4 and base 6, the product -30 plus 2 is -28,
  // and >> 2 gives -7 for the exact -7.5. The rounding shift count stays at 0 or more because q is
  // below base here.
  return Wrap32::Of((product + (1 << (base - 1 - qpDiv6))) >> (base - qpDiv6));
}

// One-dimensional 8-point inverse transform of clause 8.5.13.2, in place on
// d[0], d[step], ..., d[7 * step].
inline void Transform8(Wrap32* d, int step) {
  // All eight inputs are copied first, since the outputs overwrite the same positions.
  const Wrap32 d0 = d[0], d1 = d[step], d2 = d[2 * step], d3 = d[3 * step];
  const Wrap32 d4 = d[4 * step], d5 = d[5 * step], d6 = d[6 * step], d7 = d[7 * step];
  // The even-numbered inputs feed only e0, e2, e4 and e6, the odd-numbered ones only e1, e3, e5
  // and e7; the halves meet in the final sums.
  const Wrap32 e0 = d0 + d4;
  const Wrap32 e1 = -d3 + d5 - d7 - (d7 >> 1);
  const Wrap32 e2 = d0 - d4;
  const Wrap32 e3 = d1 + d7 - d3 - (d3 >> 1);
  const Wrap32 e4 = (d2 >> 1) - d6;
  const Wrap32 e5 = -d1 + d7 + d5 + (d5 >> 1);
  const Wrap32 e6 = d2 + (d6 >> 1);
  const Wrap32 e7 = d3 + d5 + d1 + (d1 >> 1);
  const Wrap32 f0 = e0 + e6;
  const Wrap32 f1 = e1 + (e7 >> 2);
  const Wrap32 f2 = e2 + e4;
  const Wrap32 f3 = e3 + (e5 >> 2);
  const Wrap32 f4 = e2 - e4;
  const Wrap32 f5 = (e3 >> 2) - e5;
  const Wrap32 f6 = e0 - e6;
  const Wrap32 f7 = e7 - (e1 >> 2);
  // Outputs k and 7 - k are the sum and difference of one pair. An input of 64 at d[0] alone gives
  // f0 = f2 = f4 = f6 = 64 and zero for the rest, so all eight outputs are 64.
  d[0] = f0 + f7;
  d[step] = f2 + f5;
  d[2 * step] = f4 + f3;
  d[3 * step] = f6 + f1;
  d[4 * step] = f6 - f1;
  d[5 * step] = f4 - f3;
  d[6 * step] = f2 - f5;
  d[7 * step] = f0 - f7;
}

// One-dimensional 4-point inverse transform of clause 8.5.12.2.
inline void Transform4(Wrap32* d, int step) {
  const Wrap32 d0 = d[0], d1 = d[step], d2 = d[2 * step], d3 = d[3 * step];
  const Wrap32 e0 = d0 + d2;
  const Wrap32 e1 = d0 - d2;
  const Wrap32 e2 = (d1 >> 1) - d3;
  const Wrap32 e3 = d1 + (d3 >> 1);
  // Input {0, 64, 0, 0} gives e2 = 32 and e3 = 64, hence outputs 64, 32, -32, -64. d0 reaches
  // every output unshifted, which is what lets the DC-only form skip the transform.
  d[0] = e0 + e3;
  d[step] = e1 + e2;
  d[2 * step] = e1 - e2;
  d[3 * step] = e0 - e3;
}

// sample = Clip(prediction + ((h + 32) >> 6)); |r| < 2^26 keeps the sum in int32.
template <typename Pixel>
inline void AddResidual(Pixel* p, Wrap32 h) {
  // The 32 is added in wrapping arithmetic because h may be close to INT32_MAX. Rounding is to
  // nearest with halves upwards: h = 31 gives 0, h = 32 gives 1, h = -32 gives 0 and h = -33 gives
  // -1.
  const int32_t r = ((h + Wrap32::Of(32)) >> 6).Value();
  *p = ClipSample<Pixel>(static_cast<int32_t>(*p) + r);
}

template <typename Pixel>
void InverseTransform8x8AddT(const int16_t* levels, Pixel* dst, uint32_t pitch, const uint16_t* scale,
                             int32_t qpDiv6) {
  qpDiv6 = ClampQpDiv6(qpDiv6);
  Wrap32 d[64];
  for (int i = 0; i < 64; ++i) d[i] = ScaleLevel(levels[i], scale[i], qpDiv6, 6);
  // Rows must come before columns: the shifts inside Transform8 drop low bits, so swapping the
  // passes can change the result, and the SIMD forms must match it exactly.
  for (int i = 0; i < 8; ++i) Transform8(d + 8 * i, 1);
  for (int j = 0; j < 8; ++j) Transform8(d + j, 8);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) AddResidual(dst + i * pitch + j, d[8 * i + j]);
}

// kDc is fixed at compile time and decides only what ends up in d[0]; the AC positions and both
// passes are the same for all three sources.
template <DcSource kDc, typename Pixel>
void InverseTransform4x4AddT(const int16_t* levels, Pixel* dst, uint32_t pitch,
                                    const uint16_t* scale, int32_t qpDiv6, int32_t dc) {
  qpDiv6 = ClampQpDiv6(qpDiv6);
  Wrap32 d[16];
  // Position 0 is scaled along with the rest and then replaced for kArgument and kLevel0, so with
  // kArgument the value in levels[0] has no effect.
  for (int i = 0; i < 16; ++i) d[i] = ScaleLevel(levels[i], scale[i], qpDiv6, 4);
  if (kDc == DcSource::kArgument) d[0] = Wrap32::Of(dc);
  // This DC has already been scaled and must not go through ScaleLevel again. It is limited to 16
  // bits by its storage, whereas kArgument carries a full int32.
  if (kDc == DcSource::kLevel0) d[0] = Wrap32::Of(levels[0]);
  for (int i = 0; i < 4; ++i) Transform4(d + 4 * i, 1);
  for (int j = 0; j < 4; ++j) Transform4(d + j, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) AddResidual(dst + i * pitch + j, d[4 * i + j]);
}

template <typename Pixel>
void DcOnlyAdd4x4T(int32_t dc, Pixel* dst, uint32_t pitch) {
  // With dc = 100 each of the 16 samples gets (100 + 32) >> 6 = 2 added before the clip.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) AddResidual(dst + i * pitch + j, Wrap32::Of(dc));
}

}  // namespace

void InverseTransform8x8AddRef(H264CoreContext*, int16_t* levels, uint16_t* dst, uint32_t pitch,
                               const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform8x8AddT(levels, dst, pitch, scale, qpDiv6);
}
void InverseTransform8x8Add_8BitRef(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                                    const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform8x8AddT(levels, dst, pitch, scale, qpDiv6);
}
// The signature has to stay that of InverseTransform4x4Fn, because ChromaAcOfSingles takes this
// function as a template argument.
void InverseTransform4x4AddRef(H264CoreContext*, int16_t* levels, uint16_t* dst, uint32_t pitch,
                               const uint16_t* scale, int32_t qpDiv6, int32_t dc) {
  InverseTransform4x4AddT<DcSource::kArgument>(levels, dst, pitch, scale, qpDiv6, dc);
}
void InverseLuma4x4AddRef(H264CoreContext*, int16_t* levels, uint16_t* dst, uint32_t pitch,
                          const uint16_t* scale, int32_t qpDiv6) {
  // The trailing 0 only fills the dc parameter, which the kScaled form does not read.
  InverseTransform4x4AddT<DcSource::kScaled>(levels, dst, pitch, scale, qpDiv6, 0);
}
void InverseChromaAc4x4Add_8BitRef(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                                   const uint16_t* scale, int32_t qpDiv6, int32_t) {
  InverseTransform4x4AddT<DcSource::kLevel0>(levels, dst, pitch, scale, qpDiv6, 0);
}
void InverseLuma4x4Add_8BitRef(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                               const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform4x4AddT<DcSource::kScaled>(levels, dst, pitch, scale, qpDiv6, 0);
}
void DcOnlyAdd4x4Ref(H264CoreContext*, int32_t dc, uint16_t* dst, uint32_t pitch) {
  DcOnlyAdd4x4T(dc, dst, pitch);
}
void DcOnlyAdd4x4_8BitRef(H264CoreContext*, int32_t dc, uint8_t* dst, uint32_t pitch) {
  DcOnlyAdd4x4T(dc, dst, pitch);
}

namespace {

// The chroma AC blocks of a component as single-block calls.
template <InverseTransform4x4Fn kTransform, DcOnly4x4Fn kDcOnly>
void ChromaAcOfSingles(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                       const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks) {
  for (uint32_t i = 0; i < blocks; ++i) {
    // Blocks lie in raster order on a grid two wide. Block 5 is in block row 2, column 1, so it
    // starts 8 rows down and 4 samples to the right.
    uint16_t* block = dst + 4 * pitch * (i >> 1) + 4 * (i & 1);
    // When the bit is clear, levels[i] is not read and may hold anything. dc[i] is used on both
    // paths, so dc must hold a value for every block, coded or not.
    if ((coded >> i) & 1)
      kTransform(decoder, levels[i], block, pitch, scale, qpDiv6, dc[i]);
    else
      kDcOnly(decoder, dc[i], block, pitch);
  }
}

}  // namespace

void ChromaAcAddRef(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                    const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks) {
  ChromaAcOfSingles<InverseTransform4x4AddRef, DcOnlyAdd4x4Ref>(decoder, levels, dst, pitch, scale, qpDiv6, dc,
                                                                coded, blocks);
}
// Shares the loop of ChromaAcAddRef and differs only in the kernels bound to it, so a change to
// block placement or to the coded test affects both.
void ChromaAcAdd(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                 const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks) {
  ChromaAcOfSingles<InverseTransform4x4Add, DcOnlyAdd4x4>(decoder, levels, dst, pitch, scale, qpDiv6, dc, coded,
                                                          blocks);
}

// ---------------------------------------------------------------------------
// DC transforms: a handful of values per macroblock, in 64 bits.
// ---------------------------------------------------------------------------

namespace {

inline int32_t SaturateInt32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}
inline int16_t SaturateInt16(int32_t v) {
  return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}
// Multiplies instead of shifting because v can be negative, and a left shift of a negative value
// is undefined before C++20. With scales up to 32767 and s up to 9, the results here stay far
// inside 64 bits.
inline int64_t ShiftLeft(int64_t v, int32_t s) { return v * (int64_t{1} << s); }

// (f * LS) << (q - 6) for q >= 6, else (f * LS + 2^(5 - q)) >> (6 - q): the
// rule of the 4:2:2 chroma DC and the Intra 16x16 DC.
inline int32_t ScaleDcBy6(int64_t f, int32_t ls, int32_t q) {
  const int64_t product = f * ls;
  if (q >= 6) return SaturateInt32(ShiftLeft(product, q - 6));
  // With f = 5, LS = 10 and q = 4, (50 + 2) >> 2 gives 13 for the exact 12.5.
  return SaturateInt32((product + (int64_t{1} << (5 - q))) >> (6 - q));
}

// ((f * LS) << q) >> 5: the 4:2:0 chroma DC rule.
inline int32_t ScaleDc420(int64_t f, int32_t ls, int32_t q) {
  const int64_t product = f * ls;
  // Splitting at 5 merges the two shifts without changing the value. No rounding term is added,
  // unlike in ScaleDcBy6: f = -5, LS = 5, q = 4 gives -25 >> 1 = -13.
  if (q >= 5) return SaturateInt32(ShiftLeft(product, q - 5));
  return SaturateInt32(product >> (5 - q));
}

void ChromaDc420One(const int16_t* c, int32_t* out, int32_t ls, int32_t q) {
  q = ClampQpDiv6(q);
  const int64_t c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
  // Levels {1, 2, 3, 4} give f = {10, -2, -4, 0}, in the raster order of the four blocks.
  const int64_t f[4] = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3, c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
  for (int i = 0; i < 4; ++i) out[i] = ScaleDc420(f[i], ls, q);
}

void ChromaDc422One(const int16_t* p, int32_t* out, int32_t ls, int32_t q) {
  q = ClampQpDiv6(q);
  // The parsed levels as the 4x2 matrix c (rows 0..3, columns 0..1), then
  // g = A c with A = [[1,1,1,1],[1,1,-1,-1],[1,-1,-1,1],[1,-1,1,-1]], column
  // by column, and f = g [[1,1],[1,-1]].
  const int64_t c[4][2] = {{p[0], p[2]}, {p[1], p[5]}, {p[3], p[6]}, {p[4], p[7]}};
  int64_t g[4][2];
  for (int j = 0; j < 2; ++j) {
    g[0][j] = c[0][j] + c[1][j] + c[2][j] + c[3][j];
    g[1][j] = c[0][j] + c[1][j] - c[2][j] - c[3][j];
    g[2][j] = c[0][j] - c[1][j] - c[2][j] + c[3][j];
    g[3][j] = c[0][j] - c[1][j] + c[2][j] - c[3][j];
  }
  for (int i = 0; i < 4; ++i) {
    // Row i yields blocks 2i and 2i + 1. A lone level 1 at p[5] sits at c[1][1] and gives, before
    // scaling, {1, -1, 1, -1, -1, 1, -1, 1}.
    out[2 * i] = ScaleDcBy6(g[i][0] + g[i][1], ls, q);
    out[2 * i + 1] = ScaleDcBy6(g[i][0] - g[i][1], ls, q);
  }
}

}  // namespace

void InverseChromaDc420(H264CoreContext*, const int16_t (*levels)[16], int32_t* result, int32_t scaleCb,
                        int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr) {
  ChromaDc420One(levels[16], result, scaleCb, qpDiv6Cb);
  ChromaDc420One(levels[17], result + 4, scaleCr, qpDiv6Cr);
}

void InverseChromaDc422(H264CoreContext*, const int16_t (*levels)[16], int32_t* result, int32_t scaleCb,
                        int32_t scaleCr, int32_t qpDcDiv6Cb, int32_t qpDcDiv6Cr, int32_t, int32_t) {
  // qP,DC >= 36 is qP,DC / 6 >= 6: the quotients alone decide.
  ChromaDc422One(levels[16], result, scaleCb, qpDcDiv6Cb);
  ChromaDc422One(levels[17], result + 8, scaleCr, qpDcDiv6Cr);
}

void InverseChromaDc420ToBlocks(H264CoreContext* decoder, int16_t (*levels)[16], int32_t scaleCb,
                                int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr) {
  int32_t dc[8];
  InverseChromaDc420(decoder, levels, dc, scaleCb, scaleCr, qpDiv6Cb, qpDiv6Cr);
  // Cb's four values go to blocks 18..21 and Cr's to 22..25. A level slot holds 16 bits, so a DC
  // of 40000 is stored as 32767; without the saturation it would change sign.
  for (int i = 0; i < 8; ++i) levels[18 + i][0] = SaturateInt16(dc[i]);
}

void InverseLumaDc16x16Ref(H264CoreContext*, const int16_t* dcLevels, int16_t (*blocks)[16], int32_t scale,
                           int32_t qP) {
  if (qP < 0) qP = 0;
  // The limit 87 makes qP / 6 at most 14, the same bound ClampQpDiv6 gives the other DC
  // transforms.
  if (qP > 87) qP = 87;
  // The matrix is symmetric, so the same table serves the multiplication from the left and from
  // the right without a transpose.
  static const int kH[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  int64_t g[4][4];  // H c
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      g[i][j] = 0;
      for (int k = 0; k < 4; ++k) g[i][j] += kH[i][k] * dcLevels[4 * k + j];
    }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      int64_t f = 0;  // (H c H)[i][j]
      for (int k = 0; k < 4; ++k) f += g[i][k] * kH[k][j];
      // Block (row i, column j) of the 4x4 grid in luma4x4BlkIdx order.
      const int blk = 8 * (i / 2) + 4 * (j / 2) + 2 * (i % 2) + (j % 2);
      // Row 1, column 2 gives blk = 0 + 4 + 2 + 0 = 6. Only position 0 of each block is written,
      // so AC levels already stored there are kept.
      blocks[blk][0] = SaturateInt16(ScaleDcBy6(f, scale, qP / 6));
    }
}
