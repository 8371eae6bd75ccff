// Half- and quarter-resolution inverse DCTs, 10-bit and 8-bit: input
// stages, the plain 8-bit class's arithmetic, the scalar models of the
// 16-bit networks, the output forms of every mode, the reduced destination
// tables and the stages each class plugs into the frame.
//
// Rules shared by the four classes: `resolution` 2 is half resolution and
// every other value quarter resolution, except that the SIMD classes write
// no luma block of a field macroblock at a resolution other than 2 and 4;
// a `fieldOrder` other than 16, 512, 32 and 1024 keeps the even lines of
// unsigned output, while a luma block of signed output (the 8-bit SIMD
// class: its write-back) then writes no line; a `dequantize` other than 0
// and 1 uses the coefficients as they are, except in the plain 8-bit class,
// which then transforms an all-zero block; signed output of a frame
// macroblock goes into the block buffer only (raster mode refuses it).
#include <cstring>
#include <initializer_list>
#include <utility>

#include "transform/dct/DctArith.h"
#include "transform/dct/DctTables.h"
#include "transform/dct/IdctReducedNetworks.h"
#include "transform/dct/InverseDctClasses.h"

namespace dct {
namespace {

// The field-order codes that name a parity: 16 and 512 the even lines, 32
// and 1024 the odd lines.
bool KnownParity(const CInverseDCT& o) {
  return o.fieldOrder == 16 || o.fieldOrder == 512 || o.fieldOrder == 32 || o.fieldOrder == 1024;
}
// The parity of the kept lines; the even lines for an unknown code.
uint32_t Parity(const CInverseDCT& o) { return o.fieldOrder == 32 || o.fieldOrder == 1024 ? 1 : 0; }
bool IsHalf(const CInverseDCT& o) { return o.resolution == 2; }
// The SIMD classes write no luma block of a field macroblock at any other
// resolution.
bool OfferedResolution(const CInverseDCT& o) { return o.resolution == 2 || o.resolution == 4; }
// Signed output: the SIMD classes take only the value 1, the plain classes
// any nonzero value.
bool SignedOutput(const CInverseDCT& o, bool simd) {
  return simd ? o.signedOutput == 1 : o.signedOutput != 0;
}

// Where one block's output goes.
struct Sink {
  const IdctCall& c;
  uint32_t i;
  bool luma;
  uint8_t* slot;

  // Raster row r of `rows` rows: n bytes.
  void Row(uint32_t r, uint32_t rows, const uint8_t* bytes, uint32_t n) const {
    std::memcpy(c.table.d[i % 8] + RowOffset(c.table, luma, r, rows), bytes, n);
  }
  void Word(uint32_t n, int32_t v) const {
    const int16_t w = int16_t(W16(v));
    std::memcpy(slot + 2 * n, &w, 2);
  }
  // Words n and n + 1 both hold v.
  void WordPair(uint32_t n, int32_t v) const {
    Word(n, v);
    Word(n + 1, v);
  }
  int32_t ReadWord(uint32_t n) const {
    int16_t w;
    std::memcpy(&w, slot + 2 * n, 2);
    return w;
  }
};

// Lines in block-buffer order when all eight are kept: the even lines first.
constexpr uint8_t kEvenFirst[8] = {0, 2, 4, 6, 1, 3, 5, 7};

// Half-resolution unsigned output of kept lines lines[0..n-1], samples
// s(line, col) given as bytes (raster) and as block words.
template <class Raster, class Word>
void HalfBlock(const Sink& k, uint32_t n, const uint8_t* lines, Raster raster, Word word) {
  if (k.c.raster) {
    for (uint32_t j = 0; j < n; ++j) {
      uint8_t b[4];
      for (uint32_t x = 0; x < 4; ++x) b[x] = raster(lines[j], x);
      k.Row(j, n, b, 4);
    }
    return;
  }
  if (n == 8) {
    for (uint32_t j = 0; j < 8; ++j)
      for (uint32_t x = 0; x < 4; ++x) k.Word(4 * j + x, word(kEvenFirst[j], x));
  } else {
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t x = 0; x < 4; ++x) k.Word(4 * j + x, word(lines[j], x));
  }
}

// The lines a block keeps: all eight (field macroblocks, and frame blocks
// with `fieldOnly` 0) or the four of parity p.
struct KeptLines {
  bool all;
  uint32_t p;
  uint8_t line[8];
  uint32_t n;
};

KeptLines KeptLinesOf(const CInverseDCT& o, bool field) {
  KeptLines k{};
  k.all = field || !o.fieldOnly;
  k.p = Parity(o);
  k.n = k.all ? 8 : 4;
  for (uint32_t j = 0; j < k.n; ++j) k.line[j] = uint8_t(k.all ? j : k.p + 2 * j);
  return k;
}

// Unsigned output of a block: at half resolution its kept lines (raster
// bytes and block words of line m, column n), at quarter resolution the
// class's own step over the kept lines.
template <class Byte, class Word, class Quarter>
void UnsignedBlock(const Sink& k, const CInverseDCT& o, bool field, Byte byte, Word word, Quarter quarter) {
  const KeptLines kept = KeptLinesOf(o, field);
  if (IsHalf(o))
    HalfBlock(k, kept.n, kept.line, byte, word);
  else
    quarter(kept);
}

// ================================================================ 10-bit

// The working block in butterfly order: levels times weights (the SIMD
// class both in zig-zag order and signed, the plain class the weights in
// natural order), or the raw coefficients times 8.
void Input10(const CInverseDCT& o, const DctKernels& k, const int16_t* c, bool luma, bool simd,
             int16_t x[64]) {
  if (o.dequantize == 1) {
    const DequantRule rule = simd ? DequantRule{DequantOrder::kZigzag, true, 0}
                                  : DequantRule{DequantOrder::kZigzagLevels, false, 0};
    Dequantise(o, luma, c, rule, x);
    return;
  }
  ButterflyOf(c, o.naturalOrder != 0, simd ? &k : nullptr, x);
  for (int j = 0; j < 64; ++j) x[j] = int16_t(W16(8 * x[j]));
}

void Idct10ReducedModel(const int16_t* in, bool luma, bool signedOut, int16_t* out) {
  using P = Reduced10Prescale;
  S16 c[4][8];  // [column][vertical index]
  for (uint32_t j = 0; j < 8; ++j) {
    S16 r[8], cc[4];
    for (int k = 0; k < 8; ++k) r[k] = S16{in[8 * k + j]};
    if (luma)
      Idct10LumaPass1(r, S16{P::Ka(j)}, S16{P::Kb(j)}, S16{P::Kc(j)}, cc);
    else
      Idct10ChromaPass1(r, S16{P::K1(j)}, S16{P::K2(j)}, cc);
    for (int n = 0; n < 4; ++n) c[n][j] = cc[n];
  }
  for (int n = 0; n < 4; ++n) {
    S16 y[8];
    if (luma)
      Idct10LumaPass2(c[n], y);
    else
      Idct10ChromaPass2(c[n], signedOut ? 8 : 8200, y);
    for (int m = 0; m < 8; ++m) out[4 * m + n] = int16_t(y[m].v);
  }
}

// The line values y(m, n) of one 10-bit block (lines m = 0..7, columns
// n = 0..3) and what they give.
struct Lines10 {
  alignas(16) int16_t y[32];
  bool luma;

  int32_t Y(uint32_t m, uint32_t n) const { return y[4 * m + n]; }
  // The sample s(m, n), 0..1023.
  int32_t S(uint32_t m, uint32_t n) const {
    return luma ? Clamp((Y(m, n) + 4100) >> 3, 0, 1023) : Clamp(Y(m, n) >> 4, 0, 1023);
  }
  // The signed value d(m, n).
  int32_t D(uint32_t m, uint32_t n) const { return luma ? (Y(m, n) + 4) >> 3 : Y(m, n) >> 4; }
  uint8_t Byte(uint32_t m, uint32_t n) const { return uint8_t(S(m, n) >> 2); }  // raster sample
  int32_t Word(uint32_t m, uint32_t n) const { return S(m, n) << 4; }          // block word
};

// Signed output of a frame macroblock (block mode): every value twice side
// by side. Chroma writes all eight lines. Luma writes the lines of its
// field, none for an unknown `fieldOrder`; at quarter resolution line a of
// each pair (a, a + 2) with a = p, p + 4 gets one value per column pair,
// from the samples of the signed range shifted by 256.
void Signed10(const Sink& k, const Lines10& l, const CInverseDCT& o) {
  if (!l.luma) {
    for (uint32_t m = 0; m < 8; ++m)
      for (uint32_t n = 0; n < 4; ++n) k.WordPair(8 * m + 2 * n, l.D(m, n));
    return;
  }
  if (!KnownParity(o)) return;
  const uint32_t p = Parity(o);
  if (IsHalf(o)) {
    for (uint32_t m = p; m < 8; m += 2)
      for (uint32_t n = 0; n < 4; ++n) k.WordPair(8 * m + 2 * n, l.D(m, n));
    return;
  }
  auto t = [&](uint32_t m, uint32_t n) {
    const int32_t v = (l.Y(m, n) + 2052) >> 3;
    return v < 0 ? 0 : v;
  };
  for (uint32_t a : {p, p + 4})
    for (uint32_t i = 0; i < 2; ++i) {
      const int32_t a0 = (t(a, 2 * i) + t(a + 2, 2 * i) + 1) >> 1;
      const int32_t a1 = (t(a, 2 * i + 1) + t(a + 2, 2 * i + 1) + 1) >> 1;
      const int32_t v = ((a0 + a1 + 1) >> 1) - 256;
      for (uint32_t w = 0; w < 4; ++w) k.Word(8 * a + 4 * i + w, v);
    }
}

// Quarter-resolution chroma: the samples of columns 0 and 2 (sample
// columns 0 and 4) of the picked lines. Raster rows: lines p, p + 4 of one
// field, or 0, 2, 4, 6 of a field macroblock. Block words, in groups of
// eight: two lines' values, then the SIMD class's repeats of column 0
// (frame macroblocks) or zeros (field macroblocks).
template <bool simd>
void QuarterChroma10(const Sink& k, const Lines10& l, const KeptLines& kept, bool field) {
  const uint32_t p = kept.p;
  const uint8_t oneField[2] = {uint8_t(p), uint8_t(p + 4)};
  const uint8_t rows[4] = {0, 2, 4, 6};
  const uint8_t frameWords[4] = {0, 4, 2, 6};  // frame block, and the plain class's field block
  if (k.c.raster) {
    const uint8_t* line = kept.all ? rows : oneField;  // frame blocks keep all lines in block mode only
    const uint32_t n = kept.all ? 4 : 2;
    for (uint32_t j = 0; j < n; ++j) {
      const uint8_t b[2] = {l.Byte(line[j], 0), l.Byte(line[j], 2)};
      k.Row(j, n, b, 2);
    }
    return;
  }
  const uint8_t* line = !kept.all ? oneField : field && simd ? rows : frameWords;
  const uint32_t groups = kept.all ? 2 : 1;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t at = 8 * g, a = line[2 * g], b = line[2 * g + 1];
    k.Word(at + 0, l.Word(a, 0));
    k.Word(at + 1, l.Word(a, 2));
    k.Word(at + 2, l.Word(b, 0));
    k.Word(at + 3, l.Word(b, 2));
    if (!simd) continue;
    const bool zeros = field;
    k.WordPair(at + 4, zeros ? 0 : l.Word(a, 0));
    k.WordPair(at + 6, zeros ? 0 : l.Word(b, 0));
  }
}

// Quarter-resolution luma: one value for each line pair and column pair
// (2i, 2i + 1), as a raster byte and a block word.
struct PairValue {
  uint8_t byte;
  int32_t word;
};

// The value of the pair of lines a and b. The sum T of the four samples
// (raster T >> 4, block word T << 2) serves the plain class and frame
// blocks that keep all lines; the SIMD class averages its own way on the
// lines of one field (the quarter samples first, then the two columns) and
// in field macroblocks (the two lines rounded, clamped, then the columns).
template <bool simd>
PairValue LumaPair10(const Lines10& l, const KeptLines& kept, bool field, uint32_t a, uint32_t b,
                     uint32_t i) {
  if (simd && field) {
    auto line = [&](uint32_t n) { return Clamp(((l.S(a, n) + l.S(b, n) + 1) >> 1) >> 2, 0, 255); };
    const int32_t v = (line(2 * i) + line(2 * i + 1) + 1) >> 1;
    return {uint8_t(v), v << 6};
  }
  if (simd && !kept.all) {
    auto line = [&](uint32_t n) { return ((l.S(a, n) >> 2) + (l.S(b, n) >> 2)) >> 1; };
    const int32_t v = (line(2 * i) + line(2 * i + 1) + 1) >> 1;
    return {uint8_t(v), v << 6};
  }
  const int32_t t = l.S(a, 2 * i) + l.S(a, 2 * i + 1) + l.S(b, 2 * i) + l.S(b, 2 * i + 1);
  return {uint8_t(t >> 4), t << 2};
}

// Line pairs (first, first + step): (p, p + 2) and (p + 4, p + 6) of one
// field, else (0, 1) to (6, 7), on raster rows in this order. Block words,
// in groups of eight: two pairs' values, then the SIMD class's zeros; the
// SIMD class's field blocks group the pairs in line order, every other
// block pairs (0, 1) with (4, 5) and (2, 3) with (6, 7).
template <bool simd>
void QuarterLuma10(const Sink& k, const Lines10& l, const KeptLines& kept, bool field) {
  const uint32_t p = kept.p;
  const uint8_t oneField[2] = {uint8_t(p), uint8_t(p + 4)};
  const uint8_t lineOrder[4] = {0, 2, 4, 6}, frameWords[4] = {0, 4, 2, 6};
  const uint32_t step = kept.all ? 1 : 2;
  auto value = [&](uint32_t a, uint32_t i) { return LumaPair10<simd>(l, kept, field, a, a + step, i); };
  if (k.c.raster) {
    const uint8_t* first = kept.all ? lineOrder : oneField;
    const uint32_t n = kept.all ? 4 : 2;
    for (uint32_t j = 0; j < n; ++j) {
      const uint8_t b[2] = {value(first[j], 0).byte, value(first[j], 1).byte};
      k.Row(j, n, b, 2);
    }
    return;
  }
  const uint8_t* first = !kept.all ? oneField : field && simd ? lineOrder : frameWords;
  const uint32_t groups = kept.all ? 2 : 1;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t at = 8 * g, a = first[2 * g], b = first[2 * g + 1];
    k.Word(at + 0, value(a, 0).word);
    k.Word(at + 1, value(a, 1).word);
    k.Word(at + 2, value(b, 0).word);
    k.Word(at + 3, value(b, 1).word);
    if (simd)
      for (uint32_t w = 4; w < 8; ++w) k.Word(at + w, 0);
  }
}

template <bool simd>
void Block10(const IdctCall& call, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  const CInverseDCT& o = *call.o;
  const bool luma = kind == 1;
  const bool field = call.placement->fieldLayout != 0;
  if (simd && luma && field && !OfferedResolution(o)) return;
  const bool sgn = !field && SignedOutput(o, simd);
  alignas(16) int16_t x[64];
  Input10(o, *call.kernels, coef, luma, simd, x);
  Lines10 l{};
  l.luma = luma;
  (simd ? call.kernels->idct10Reduced : Idct10ReducedModel)(x, luma, sgn, l.y);
  const Sink k{call, i, luma, slot};
  if (sgn) {
    Signed10(k, l, o);
    return;
  }
  UnsignedBlock(
      k, o, field, [&](uint32_t m, uint32_t n) { return l.Byte(m, n); },
      [&](uint32_t m, uint32_t n) { return l.Word(m, n); },
      [&](const KeptLines& kept) {
        if (luma)
          QuarterLuma10<simd>(k, l, kept, field);
        else
          QuarterChroma10<simd>(k, l, kept, field);
      });
}


// Rows a block writes into the reduced raster.
uint32_t RasterRows(const CInverseDCT& o, bool field) {
  const uint32_t bh = IsHalf(o) ? (o.fieldOnly ? 4 : 8) : (o.fieldOnly ? 2 : 4);
  return field ? (IsHalf(o) ? 8 : 4) : bh;
}

// The reduced raster of one class and call: Y plane, then two chroma
// planes of `lines` lines each.
struct ReducedLayout {
  int64_t lumaStep, chromaStep, lines;
  int64_t bw, bh;          // block width, and line height of a frame block
  int64_t luma, chroma;    // the macroblock's offsets in the Y and in a chroma plane
  bool frame45InThird;     // frame layout: blocks 4 and 5 in the third plane
  bool field45InThird;     // field layout: the same
  bool split;              // strip and field: field destinations with split rows
  bool swap56;             // exchange D5 and D6
};

int32_t ReducedTable(const CInverseDCT& o, uint8_t* d, const uint8_t* kinds, const MacroblockPlacement_t& p,
                     const ReducedLayout& g, IdctTable* t) {
  const int64_t second = g.lumaStep * g.lines + g.chroma, third = second + g.chromaStep * g.lines;
  const int64_t size = (g.lumaStep + 2 * g.chromaStep) * g.lines;
  const int64_t y = g.luma, bw = g.bw;
  const bool strip = p.stripLayout != 0, field = p.fieldLayout != 0;
  t->lumaStep = int32_t(g.lumaStep);
  t->chromaStep = int32_t(g.chromaStep);
  t->lumaSplit = g.split ? int32_t(2 * bw) : 0;
  t->chromaSplit = g.split ? int32_t(bw) : 0;
  int64_t off[8];
  if (strip && !g.split) {
    const int64_t o8[8] = {y, y + bw, y + 2 * bw, y + 3 * bw, third, third + bw, second, second + bw};
    std::memcpy(off, o8, sizeof off);
  } else if (field) {
    const int64_t c45 = g.field45InThird ? third : second, c67 = g.field45InThird ? second : third;
    const int64_t o8[8] = {y, y + bw, y, y + bw, c45, c45, c67, c67};
    std::memcpy(off, o8, sizeof off);
  } else {
    const int64_t c45 = g.frame45InThird ? third : second, c67 = g.frame45InThird ? second : third;
    const int64_t ly = g.bh * g.lumaStep, cy = g.bh * g.chromaStep;
    const int64_t o8[8] = {y, y + bw, y + ly, y + ly + bw, c45, c45 + cy, c67, c67 + cy};
    std::memcpy(off, o8, sizeof off);
  }
  if (g.swap56) std::swap(off[5], off[6]);
  const uint32_t rows = RasterRows(o, field);
  return SetTable(*t, off, kinds, d, size, rows, rows, uint32_t(bw), uint32_t(bw));
}

// 10-bit: planes of a quarter (half resolution) or a sixteenth of the
// picture; lumaOffset is the byte offset in the reduced Y plane.
template <bool simd>
int32_t Place10(const CInverseDCT& o, uint8_t* d, const uint8_t* kinds, const MacroblockPlacement_t& p,
                IdctTable* t) {
  if (o.width <= 0 || o.height <= 0) return kDctBadPlacement;
  const bool half = IsHalf(o);
  ReducedLayout g{};
  g.lumaStep = half ? o.width >> 1 : o.width >> 2;
  g.chromaStep = half ? o.width >> 2 : o.width >> 3;
  g.lines = half ? o.height >> 1 : o.height >> 2;
  g.bw = g.bh = half ? 4 : 2;
  g.luma = p.lumaOffset;
  g.chroma = p.lumaOffset >> 1;
  g.frame45InThird = g.field45InThird = true;
  g.split = simd && p.stripLayout && p.fieldLayout;
  return ReducedTable(o, d, kinds, p, g, t);
}

// Raster mode writes unsigned samples of frame macroblocks; the 10-bit
// raster also has no place for the eight lines of a frame block (eightLines).
template <bool simd, bool eightLines>
int32_t Refuse(const CInverseDCT& o, bool raster, const MacroblockPlacement_t* p) {
  if (!raster || p->fieldLayout) return kDctOk;
  return SignedOutput(o, simd) || (eightLines && !o.fieldOnly) ? kDctUnsupported : kDctOk;
}

// ================================================================ 8-bit, plain

inline int32_t T16(int64_t x) { return W16(x); }
inline int32_t R(int64_t x, int32_t c) { return W32(Sra(int64_t(W32(x)) * c + 16384, 16)); }
inline int32_t F(int64_t x, int32_t c) { return W32(Sra(int64_t(W32(x)) * c, 16)); }

// Row transform of vertical index b: four values per column of the reduced block.
void Rows8Chroma(const int32_t* x, uint32_t b, int32_t t[4]) {
  auto m = [&](uint32_t a) {
    const int n = (a < 2) + (b < 2);
    return n == 2 ? 16384 : n == 1 ? 23168 : 32767;
  };
  int32_t p[8];
  for (uint32_t a = 0; a < 8; ++a) p[a] = R(x[8 * a + b], m(a));
  p[0] *= 2, p[1] *= 2, p[2] = T16(2 * int64_t(p[2])), p[3] = T16(2 * int64_t(p[3]));
  const int32_t s = p[0] + p[1], d = p[0] - p[1];
  const int32_t t1 = 2 * R(2 * int64_t(p[3]) + 2 * int64_t(p[2]), 23170);
  const int32_t t2 = R(int64_t(t1) + 2 * p[2], 17734);
  const int32_t t3 = 2 * R(2 * int64_t(p[2]) - t1, 21407);
  const int32_t e0 = T16(int64_t(s) + t2), e3 = T16(int64_t(s) - t2);
  const int32_t e1 = T16(int64_t(d) + t3), e2 = T16(int64_t(d) - t3);
  const int32_t t4 = R(4 * (int64_t(p[5]) + p[6]), 23170);
  const int32_t t5 = T16(int64_t(t4) + 2 * p[4]), t6 = T16(2 * int64_t(p[4]) - t4);
  const int32_t t7 = T16(2 * (int64_t(p[6]) + p[4]));
  const int32_t t8 = T16(2 * int64_t(R(int64_t(T16(2 * (int64_t(p[7]) + p[5]))) + t7, 23170)));
  const int32_t t9 = T16(2 * int64_t(R(int64_t(t7) + t8, 17734)));
  const int32_t t10 = T16(2 * int64_t(R(2 * (int64_t(t7) - t8), 21407)));
  const int32_t o0 = T16(4 * int64_t(R(int64_t(t5) + t9, 8352)));
  const int32_t o1 = T16(2 * int64_t(R(2 * (int64_t(t6) - t10), 14745)));
  const int32_t o2 = T16(2 * int64_t(R(4 * (int64_t(t5) - t9), 20995)));
  const int32_t o3 = T16(4 * int64_t(R(int64_t(t6) + t10, 9852)));
  t[0] = e0 + o0, t[1] = e2 + o1, t[2] = e3 - o2, t[3] = e1 - o3;
}

void Rows8Luma(const int32_t* x, uint32_t b, int32_t t[4]) {
  const bool low = b < 2;
  const int32_t q0 = low ? int32_t(Sra(x[0 * 8 + b], 1)) : 8 * F(x[0 * 8 + b], 5792);
  const int32_t q2 = 8 * F(x[2 * 8 + b], low ? 4095 : 5791);
  const int32_t q4 = T16(8 * int64_t(F(x[4 * 8 + b], low ? 5792 : 8191)));
  const int32_t q6 = T16(8 * int64_t(F(x[6 * 8 + b], low ? 5792 : 8191)));
  const int32_t u1 = F(2 * int64_t(q6) + 2 * int64_t(q4), 23170);
  const int32_t u2 = 2 * F(int64_t(q4) + u1, 17734);
  const int32_t u3 = 2 * F(2 * int64_t(q4) - 2 * int64_t(u1), 21407);
  const int32_t u4 = q2 + q0, u5 = q0 - q2;
  t[0] = T16(int64_t(u2) + u4), t[1] = T16(int64_t(u5) + u3);
  t[2] = T16(int64_t(u5) - u3), t[3] = T16(int64_t(u4) - u2);
}

// Column transform of one reduced column: eight line values.
void Column8(const int32_t* tt, bool luma, int32_t bias, int32_t line[8]) {
  const int32_t t0 = tt[0], t1 = tt[1], t4 = tt[4], t7 = tt[7];
  const int32_t t2 = T16(tt[2]), t3 = T16(tt[3]), t5 = T16(tt[5]), t6 = T16(tt[6]);
  auto mul = [luma](int64_t x, int32_t c) { return luma ? F(x, c) : R(x, c); };
  int32_t g1, g2, g3;
  const int32_t a = T16(int64_t(t6) + t4);
  if (luma) {
    g1 = 2 * mul(int64_t(t5) + t6, 23170);
    g2 = 2 * mul(int64_t(t3) + t2, 23170);
  } else {
    g1 = mul(2 * (int64_t(t5) + t6), 23170);
    g2 = mul(2 * int64_t(t3) + 2 * int64_t(t2), 23170);
  }
  g3 = 2 * mul(int64_t(T16(int64_t(t7) + t5)) + a, 23170);
  const int32_t b = luma ? 0 : bias;
  const int32_t ps = W32(int64_t(t0) + t1 + b), pd = W32(int64_t(t0) - t1 + b);
  const int32_t g2v = luma ? T16(g2) : g2;
  const int32_t g4 = 2 * mul(int64_t(t2) + g2v, 17734);
  const int32_t g5 = 2 * mul(2 * (int64_t(t2) - g2v), 21407);
  const int32_t qs = W32(int64_t(t4) + g1), qd = W32(int64_t(t4) - g1);
  const int32_t g6 = 2 * mul(int64_t(a) + T16(g3), 17734);
  const int32_t g7 = 2 * mul(2 * (int64_t(a) - T16(g3)), 21407);
  const int32_t p0 = W32(int64_t(ps) + g4), p3 = W32(int64_t(ps) - g4);
  const int32_t p1 = W32(int64_t(pd) + g5), p2 = W32(int64_t(pd) - g5);
  const int32_t o0 = 4 * mul(int64_t(T16(qs)) + T16(g6), 8352);
  const int32_t o1 = 4 * mul(int64_t(T16(qd)) + T16(g7), 9852);
  const int32_t o2 = 4 * mul(2 * (int64_t(T16(qs)) - T16(g6)), 20995);
  const int32_t o3 = 4 * mul(int64_t(T16(qd)) - T16(g7), 14745);
  line[0] = T16(p0) + T16(o0), line[2] = T16(p2) + T16(o3);
  line[4] = T16(p3) - T16(o2), line[6] = T16(p1) - T16(o1);
  line[1] = T16(p1) + T16(o1), line[3] = T16(p3) + T16(o2);
  line[5] = T16(p2) - T16(o3), line[7] = T16(p0) - T16(o0);
  if (luma)
    for (int m = 0; m < 8; ++m) line[m] += bias - (m & 1);
}

// The plain class's line values v(m, n) for one block.
// A `dequantize` other than 0 and 1 reads no coefficients: the working
// block is all zero.
void Idct8ReducedBase(const int16_t* coef, const CInverseDCT& o, bool luma, bool sgn, int32_t v[32]) {
  int16_t w[64] = {};
  if (o.dequantize == 1)
    Dequantise(o, luma, coef, {DequantOrder::kNatural, false, 0}, w);
  else if (o.dequantize == 0)
    ButterflyOf(coef, o.naturalOrder != 0, nullptr, w);
  int32_t x[64];
  for (int k = 0; k < 64; ++k) x[k] = 16 * int32_t(w[k]);
  int32_t t[4][8];
  for (uint32_t b = 0; b < 8; ++b) {
    int32_t r[4];
    (luma ? Rows8Luma : Rows8Chroma)(x, b, r);
    for (int n = 0; n < 4; ++n) t[n][b] = r[n];
  }
  const int32_t bias = luma ? (sgn ? 16 : 8224) : (sgn ? 32 : 8224);
  for (int n = 0; n < 4; ++n) {
    int32_t line[8];
    Column8(t[n], luma, bias, line);
    for (int m = 0; m < 8; ++m) v[4 * m + n] = line[m];
  }
}

// The signed values v >> 6 of one block (block mode), every value twice
// side by side. Luma writes the lines of its field, none for an unknown
// `fieldOrder`; at quarter resolution the slot is then combined in place,
// whatever the luma block wrote.
void Signed8Plain(const Sink& k, const int32_t v[32], const CInverseDCT& o) {
  if (!k.luma || KnownParity(o)) {
    const uint32_t p = Parity(o);
    for (uint32_t m = 0; m < 8; ++m) {
      if (k.luma && (m & 1) != p) continue;
      for (uint32_t n = 0; n < 4; ++n) k.WordPair(8 * m + 2 * n, W16(Sra(v[4 * m + n], 6)));
    }
  }
  if (IsHalf(o)) return;
  // On lines 0, 1, 4, 5 words 2 and 3 become the means with the line two
  // below, words 0 and 1 the means of those with the means of words 0 and 1
  // over the two lines; on lines 2, 3, 6, 7 words 0 and 1 become the means
  // of words 0 and 2, 1 and 3 of the line.
  int32_t h[8][4];
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t j = 0; j < 4; ++j) h[r][j] = k.ReadWord(8 * r + 2 * j);
  auto avg = [](int32_t a, int32_t b) { return (a + b) >> 1; };
  for (uint32_t r = 0; r < 8; ++r) {
    int32_t w[4];
    if ((r & 3) < 2) {
      w[2] = avg(h[r][2], h[r + 2][2]);
      w[3] = avg(h[r][3], h[r + 2][3]);
      w[0] = avg(avg(h[r][0], h[r + 2][0]), w[2]);
      w[1] = avg(avg(h[r][1], h[r + 2][1]), w[3]);
    } else {
      w[0] = avg(h[r][0], h[r][2]);
      w[1] = avg(h[r][1], h[r][3]);
      w[2] = h[r][2];
      w[3] = h[r][3];
    }
    for (uint32_t j = 0; j < 4; ++j) k.Word(8 * r + j, w[j]);
  }
}

// Quarter resolution from the half-resolution words w = s << 6 of the kept
// lines (in line order): quarter line r from kept lines 2r and 2r + 1, the
// luma value the mean of the line-pair means V of two columns, the chroma
// value the sample of kept line 2r. Block mode writes the half-resolution
// block first, then the quarter values over it, and for luma the line-pair
// means V as well.
template <class Sample>
void Quarter8Plain(const Sink& k, const KeptLines& kept, Sample s) {
  auto w = [&](uint32_t j, uint32_t x) { return s(kept.line[j], x) << 6; };
  const uint32_t rows = kept.n / 2;
  const bool two = rows == 2;
  const uint32_t quarterAt[4] = {0, 8, 2, 10};  // the block words of quarter line r (four lines)
  const uint32_t meansAt[4] = {0, 8, 4, 12};    // the block words of its line-pair means
  if (!k.c.raster)
    HalfBlock(k, kept.n, kept.line, [](uint32_t, uint32_t) { return uint8_t(0); },
              [&](uint32_t m, uint32_t n) { return s(m, n) << 6; });
  for (uint32_t r = 0; r < rows; ++r) {
    int32_t q[2];
    uint8_t bytes[2];
    if (k.luma) {
      int32_t means[4];
      for (uint32_t x = 0; x < 4; ++x) means[x] = (w(2 * r, x) + w(2 * r + 1, x)) >> 1;
      for (uint32_t c = 0; c < 2; ++c) {
        q[c] = (means[2 * c] + means[2 * c + 1]) >> 1;
        bytes[c] = uint8_t((means[2 * c] + means[2 * c + 1]) >> 7);
      }
      if (!k.c.raster)
        for (uint32_t x = 0; x < 4; ++x) k.Word((two ? 4 * r : meansAt[r]) + x, means[x]);
    } else {
      for (uint32_t c = 0; c < 2; ++c) {
        q[c] = w(2 * r, 2 * c);
        bytes[c] = uint8_t(s(kept.line[2 * r], 2 * c));
      }
    }
    if (k.c.raster) {
      k.Row(r, rows, bytes, 2);
    } else {
      const uint32_t at = two ? 2 * r : quarterAt[r];
      k.Word(at, q[0]);
      k.Word(at + 1, q[1]);
    }
  }
}

void Block8Base(const IdctCall& call, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  const CInverseDCT& o = *call.o;
  const bool luma = kind == 1;
  const bool field = call.placement->fieldLayout != 0;
  const bool sgn = !field && SignedOutput(o, false);
  int32_t v[32];
  Idct8ReducedBase(coef, o, luma, sgn, v);
  const Sink k{call, i, luma, slot};
  if (sgn) {  // block mode only: an 8x8 block of signed words
    Signed8Plain(k, v, o);
    return;
  }
  auto s = [&](uint32_t m, uint32_t n) { return Clamp(Sra(v[4 * m + n], 6), 0, 255); };
  UnsignedBlock(
      k, o, field, [&](uint32_t m, uint32_t n) { return uint8_t(s(m, n)); },
      [&](uint32_t m, uint32_t n) { return s(m, n) << 6; },
      [&](const KeptLines& kept) { Quarter8Plain(k, kept, s); });
}

// 8-bit: the plane lines follow fieldOnly; lumaOffset is twice the byte
// offset in the reduced Y plane. The SIMD class keeps the frame's plane
// order in the field layout and exchanges D5 and D6 for chroma kinds 2 and 3.
template <bool simd>
int32_t Place8(const CInverseDCT& o, uint8_t* d, const uint8_t* kinds, const MacroblockPlacement_t& p,
               IdctTable* t) {
  if (o.width <= 0 || o.height <= 0) return kDctBadPlacement;
  const bool half = IsHalf(o), f = o.fieldOnly != 0;
  ReducedLayout g{};
  g.lumaStep = half ? o.width >> 1 : o.width >> 2;
  g.chromaStep = half ? o.width >> 2 : o.width >> 3;
  g.lines = half ? (f ? o.height >> 1 : o.height) : (f ? o.height >> 2 : o.height >> 1);
  g.bw = half ? 4 : 2;
  g.bh = half ? (f ? 4 : 8) : (f ? 2 : 4);
  g.luma = p.lumaOffset >> 1;
  g.chroma = p.lumaOffset >> 2;
  g.frame45InThird = false;
  g.split = simd && p.stripLayout && p.fieldLayout;
  g.field45InThird = !simd || g.split;
  g.swap56 = simd && ((kinds[4] == 2 && kinds[5] == 3) || (kinds[6] == 2 && kinds[7] == 3));
  return ReducedTable(o, d, kinds, p, g, t);
}

// ================================================================ 8-bit, SIMD

void Input8Opt(const CInverseDCT& o, const DctKernels& k, const int16_t* c, bool luma, int16_t x[64]) {
  if (o.dequantize != 1) {
    ButterflyOf(c, o.naturalOrder != 0, &k, x);
    for (int j = 0; j < 64; ++j) x[j] = int16_t(W16(16 * x[j]));
    return;
  }
  int16_t p[64];
  Dequantise(o, luma, c, {DequantOrder::kOwn, true, 0}, p);
  for (int j = 0; j < 64; ++j) {
    if (o.zigzagInput == 1)
      x[j] = p[kOrder.zigzagOf[kOrder.bitrev6[j]]];
    else if (o.clampInput == 1)
      x[j] = int16_t(16 * Clamp(p[j], -1024, 1023));
    else
      x[j] = p[j];
  }
}

void Idct8ReducedModel(const int16_t* in, bool luma, bool, int16_t* out) {
  S16 p[4][8];  // [column x][vertical index c]
  for (uint32_t c = 0; c < 8; ++c) {
    S16 rows[8], pp[4];
    for (uint32_t r = 0; r < 8; ++r) {
      const S16 x{in[8 * r + c]};
      rows[r] = luma ? MulHi(x, Reduced8LumaK(r, c)) << 3 : MulHi(x, Reduced8ChromaK(r, c));
    }
    if (luma)
      Idct8LumaPass1(rows, pp);
    else
      Idct8ChromaPass1(rows, pp);
    for (int x = 0; x < 4; ++x) p[x][c] = c == 0 ? pp[x] + 8224 : pp[x];
  }
  for (int x = 0; x < 4; ++x) {
    S16 v[8];
    Idct8ReducedPass2(p[x], luma, v);
    for (int m = 0; m < 8; ++m) out[4 * m + x] = int16_t(v[m].v);
  }
}

// The samples S(y, x) of one block, 0..255.
struct Samples8 {
  alignas(16) int16_t v[32];
  int32_t S(uint32_t y, uint32_t x) const { return Clamp(v[4 * y + x] >> 6, 0, 255); }
  // floor(V / 64) limited below only.
  int32_t Floor0(uint32_t y, uint32_t x) const {
    const int32_t t = v[4 * y + x] >> 6;
    return t < 0 ? 0 : t;
  }
};

int32_t RoundUpAvg(int32_t a, int32_t b) { return (a + b + 1) >> 1; }

// The write-back of a frame macroblock (`signedOutput` 1): 64 S in words
// 8y + 2x and 8y + 2x + 1. Chroma writes all eight lines; luma (with a
// known `fieldOrder`, checked before) the lines of its field at half
// resolution, and at quarter resolution lines p and p + 4, each with one
// value per column pair, repeated over four words.
void WriteBack8(const Sink& k, const Samples8& b, const CInverseDCT& o) {
  if (!k.luma || IsHalf(o)) {
    const uint32_t p = Parity(o);
    for (uint32_t y = 0; y < 8; ++y) {
      if (k.luma && (y & 1) != p) continue;
      for (uint32_t x = 0; x < 4; ++x) k.WordPair(8 * y + 2 * x, 64 * b.S(y, x));
    }
    return;
  }
  for (uint32_t y : {Parity(o), Parity(o) + 4})
    for (uint32_t g = 0; g < 2; ++g) {
      const int32_t q = RoundUpAvg(RoundUpAvg(b.Floor0(y, 2 * g), b.Floor0(y + 2, 2 * g)),
                                   RoundUpAvg(b.Floor0(y, 2 * g + 1), b.Floor0(y + 2, 2 * g + 1)));
      for (uint32_t w = 0; w < 4; ++w) k.Word(8 * y + 4 * g + w, 64 * (q > 255 ? 255 : q));
    }
}

// The quarter-resolution rows of a block: the first lines a (and, for luma,
// the second lines b) of its line pairs, in raster order.
struct QuarterRows8 {
  uint8_t a[4], b[4];
  uint32_t n;
};

QuarterRows8 QuarterRowsOf(const KeptLines& kept, bool luma, bool field) {
  const uint32_t p = kept.p;
  if (field)  // luma pairs (0, 2), (1, 3), (4, 6), (5, 7); chroma lines 0, 1, 4, 5
    return {{0, 1, 4, 5}, {2, 3, 6, 7}, 4};
  if (kept.all)  // luma pairs (0, 1) to (6, 7); chroma lines 0, 2, 4, 6
    return {{0, 2, 4, 6}, {1, 3, 5, 7}, 4};
  const uint8_t second = uint8_t(luma ? 2 : 0);  // chroma has no second line
  return {{uint8_t(p), uint8_t(p + 4), 0, 0}, {uint8_t(p + second), uint8_t(p + 4 + second), 0, 0}, 2};
}

// Quarter resolution: chroma takes the samples of columns 0 and 2; luma, of
// frame macroblocks, the sum q of the 2x2 samples (raster q / 4, block 16 q),
// of field macroblocks the rounded-up mean of the rounded-up line means
// (raster A, block 64 A). Block words in groups of eight: two rows' values,
// then the repeats of column 0 (chroma of frame macroblocks) or zeros; frame
// blocks with all lines put rows 0 and 2 in the first group, the others rows
// 0 and 1.
void Quarter8Opt(const Sink& k, const Samples8& b, const KeptLines& kept, bool field) {
  const QuarterRows8 q = QuarterRowsOf(kept, k.luma, field);
  auto sum = [&](uint32_t j, uint32_t c) {
    return b.S(q.a[j], c) + b.S(q.b[j], c) + b.S(q.a[j], c + 1) + b.S(q.b[j], c + 1);
  };
  auto rasterValue = [&](uint32_t j, uint32_t c) -> int32_t {
    if (!k.luma) return b.S(q.a[j], c);
    if (field)
      return RoundUpAvg(RoundUpAvg(b.S(q.a[j], c), b.S(q.b[j], c)), RoundUpAvg(b.S(q.a[j], c + 1), b.S(q.b[j], c + 1)));
    return sum(j, c) >> 2;
  };
  auto blockWord = [&](uint32_t j, uint32_t c) -> int32_t {
    return k.luma && !field ? 16 * sum(j, c) : 64 * rasterValue(j, c);
  };
  if (k.c.raster) {
    for (uint32_t j = 0; j < q.n; ++j) {
      const uint8_t bytes[2] = {uint8_t(rasterValue(j, 0)), uint8_t(rasterValue(j, 2))};
      k.Row(j, q.n, bytes, 2);
    }
    return;
  }
  const uint8_t frameGroups[4] = {0, 2, 1, 3}, lineGroups[4] = {0, 1, 2, 3};
  const uint8_t* order = field || q.n == 2 ? lineGroups : frameGroups;
  const bool repeat = !k.luma && !field;
  for (uint32_t g = 0; g < q.n / 2; ++g) {
    const uint32_t r0 = order[2 * g], r1 = order[2 * g + 1], at = 8 * g;
    k.Word(at + 0, blockWord(r0, 0));
    k.Word(at + 1, blockWord(r0, 2));
    k.Word(at + 2, blockWord(r1, 0));
    k.Word(at + 3, blockWord(r1, 2));
    k.WordPair(at + 4, repeat ? blockWord(r0, 0) : 0);
    k.WordPair(at + 6, repeat ? blockWord(r1, 0) : 0);
  }
}

void Block8Opt(const IdctCall& call, const int16_t* coef, uint32_t i, uint8_t kind, uint8_t* slot) {
  const CInverseDCT& o = *call.o;
  const bool luma = kind == 1;
  const bool field = call.placement->fieldLayout != 0;
  const bool writeBack = !field && SignedOutput(o, true);
  if (luma && field && !OfferedResolution(o)) return;
  if (luma && writeBack && !KnownParity(o)) return;  // the write-back names no line
  alignas(16) int16_t x[64];
  Input8Opt(o, *call.kernels, coef, luma, x);
  Samples8 b;
  call.kernels->idct8Reduced(x, luma, false, b.v);
  const Sink k{call, i, luma, slot};
  if (writeBack) {
    WriteBack8(k, b, o);
    return;
  }
  UnsignedBlock(
      k, o, field, [&](uint32_t m, uint32_t n) { return uint8_t(b.S(m, n)); },
      [&](uint32_t m, uint32_t n) { return 64 * b.S(m, n); },
      [&](const KeptLines& kept) { Quarter8Opt(k, b, kept, field); });
}

}  // namespace

const IdctStages kIdct10ReducedBase = {Place10<false>, Block10<false>, false, true, Refuse<false, true>};
const IdctStages kIdct10ReducedOpt = {Place10<true>, Block10<true>, false, true, Refuse<true, true>};
const IdctStages kIdct8ReducedBase = {Place8<false>, Block8Base, false, true, Refuse<false, false>};
const IdctStages kIdct8ReducedOpt = {Place8<true>, Block8Opt, false, true, Refuse<true, false>};

void FillModelReduced(DctKernels& k) {
  k.idct10Reduced = Idct10ReducedModel;
  k.idct8Reduced = Idct8ReducedModel;
}

}  // namespace dct
