#include "transform/formatters/rgb/RgbShortBlocks.h"
#include "formats/DataFormats.h"

#include <algorithm>
#include <cstring>

namespace avci {

namespace {

// Requantised to 8-bit precision, and the truncating mean of two, likewise.
inline int16_t C(int32_t v) { return int16_t(std::min(255, std::max(0, v >> 6)) << 6); }
inline int16_t M(int32_t a, int32_t b) { return int16_t(std::min(255, std::max(0, (a + b) >> 7)) << 6); }

inline uint16_t Sample10(int16_t s) { return uint16_t(std::max<int32_t>(0, s) >> 4); }

constexpr uint32_t kMbSamples = 512;

// Whether the chroma preparation of (code, divisor) stays inside the
// macroblock's eight slots.
bool PreparationFits(const Formatter& f) {
  const uint32_t code = f.chromaSubsampling, d = f.resolution;
  const uint32_t S = f.blockOffsets[6] / 8u, cb1 = f.blockOffsets[4] / 8u;
  if (code == 32 && d == 1) return S + 3u <= 7u;
  if (code == 32 && (d == 2 || d == 4)) return S + 1u <= 7u && cb1 + 1u <= 7u;
  if (code == 8 && (d == 1 || d == 2)) return S + 3u <= 7u;
  return true;
}

// Chroma preparation of one macroblock (in place, on the formatter's copy).
void PrepareChroma(const Formatter& f, bool halvesApart, int16_t* mb) {
  const uint32_t code = f.chromaSubsampling, d = f.resolution;
  int16_t* S = mb + f.blockOffsets[6] * 8u;
  int16_t* cr2 = mb + f.blockOffsets[7] * 8u;
  int16_t* cb1 = mb + f.blockOffsets[4] * 8u;
  int16_t* cb2 = mb + f.blockOffsets[5] * 8u;
  int16_t in[128];
  if (code == 32 && d == 1) {
    for (int16_t* slot : {S, S + 128}) {
      std::memcpy(in, slot, 64 * sizeof(int16_t));
      for (int r = 0; r < 8; ++r) {
        const int16_t* x = in + 8 * r;
        const int16_t T = halvesApart ? C(x[3]) : M(x[3], x[4]);
        const int16_t out[16] = {C(x[0]), M(x[0], x[1]), C(x[1]), M(x[1], x[2]), C(x[2]), M(x[2], x[3]),
                                 C(x[3]), T, C(x[4]), M(x[4], x[5]), C(x[5]), M(x[5], x[6]),
                                 C(x[6]), M(x[6], x[7]), C(x[7]), C(x[7])};
        std::memcpy(slot + 8 * r, out, 8 * sizeof(int16_t));
        std::memcpy(slot + 64 + 8 * r, out + 8, 8 * sizeof(int16_t));
      }
    }
  } else if (code == 32 && (d == 2 || d == 4)) {
    const int rows = d == 2 ? 4 : 2, cols = d == 2 ? 8 : 4, half = cols / 2;
    for (int16_t* p : {S, cb1})
      for (int i = 0; i < 128; ++i) p[i] = C(p[i]);
    const std::pair<int16_t*, int16_t*> splits[] = {{S, cr2}, {cb1, cb2}};
    for (const auto& s : splits) {
      std::memcpy(in, s.first, size_t(rows * cols) * sizeof(int16_t));
      for (int k = 0; k < rows; ++k)
        for (int i = 0; i < half; ++i) {
          s.first[half * k + i] = in[cols * k + i];
          s.second[half * k + i] = in[cols * k + half + i];
        }
    }
  } else if (code == 8 && d == 1) {
    for (int pass = 0; pass < 2; ++pass) {
      int16_t* slot = S + 128 * pass;
      std::memcpy(in, slot, 64 * sizeof(int16_t));
      for (int c = 0; c < 8; ++c) {
        auto x = [&](int r) { return int32_t(in[8 * r + c]); };
        const int16_t first[16] = {C(x(0)), C(x(1)), M(x(0), x(2)), M(x(1), x(3)), C(x(2)), C(x(3)),
                                   M(x(2), x(4)), M(x(3), x(5)), C(x(4)), C(x(5)), M(x(4), x(6)),
                                   M(x(5), x(7)), C(x(6)), C(x(7)), C(x(6)), C(x(7))};
        const int16_t second[16] = {C(x(0)), C(x(1)), C(x(0)), C(x(1)), M(x(0), x(2)), M(x(1), x(3)),
                                    C(x(2)), C(x(3)), M(x(2), x(4)), M(x(3), x(5)), C(x(4)), C(x(5)),
                                    M(x(4), x(6)), M(x(5), x(7)), C(x(6)), C(x(7))};
        const int16_t* out = pass == 0 ? first : second;
        for (int r = 0; r < 16; ++r) slot[8 * r + c] = out[r];  // rows 8..15 in the next slot
      }
    }
  } else if (code == 8 && d == 2) {
    for (int pass = 0; pass < 2; ++pass) {
      int16_t* slot = S + 128 * pass;
      std::memcpy(in, slot, 16 * sizeof(int16_t));
      for (int c = 0; c < 4; ++c) {
        auto x = [&](int r) { return int32_t(in[4 * r + c]); };
        const int16_t first[8] = {C(x(0)), M(x(0), x(1)), C(x(1)), M(x(1), x(2)),
                                  C(x(2)), M(x(2), x(3)), C(x(3)), C(x(3))};
        const int16_t second[8] = {C(x(0)), C(x(0)), M(x(0), x(1)), C(x(1)),
                                   M(x(1), x(2)), C(x(2)), M(x(2), x(3)), C(x(3))};
        const int16_t* out = pass == 0 ? first : second;
        for (int r = 0; r < 8; ++r) (r < 4 ? slot : slot + 64)[4 * (r & 3) + c] = out[r];
      }
    }
  } else if (code == 8 && d == 4) {
    std::memcpy(in, S, 8 * sizeof(int16_t));
    for (int i = 0; i < 4; ++i) S[i] = C(in[i]);
    for (int i = 0; i < 4; ++i) cr2[i] = C(in[4 + i]);
    std::memcpy(in, cb1, 8 * sizeof(int16_t));
    const int16_t b[8] = {C(in[0]), C(in[1]), M(in[0], in[2]), M(in[1], in[3]),
                          M(in[2], in[4]), M(in[3], in[5]), M(in[4], in[6]), M(in[5], in[7])};
    std::memcpy(cb1, b, sizeof(b));
    std::memcpy(cb2, b + 4, 4 * sizeof(int16_t));
  }
}

}  // namespace

void YuvToRgbPixelPair(uint16_t* dst, const uint16_t* positions, const int16_t* y,
                       const int16_t* cb, const int16_t* cr, uint8_t next, uint32_t rgbMatrix) {
  const RgbCoefficients& k = RgbCoefficientsFor(rgbMatrix);
  const int32_t u = Sample10(cb[0]), v = Sample10(cr[0]);
  const int32_t un = Sample10(cb[next]), vn = Sample10(cr[next]);
  const int32_t chroma[2][2] = {{u, v}, {(u + un + 1) >> 1, (v + vn + 1) >> 1}};
  for (int px = 0; px < 2; ++px) {
    int32_t rgb[3];
    RgbPixel10(Sample10(y[px]), chroma[px][0], chroma[px][1], k, rgb);
    uint16_t* p = dst + 4 * px;
    p[positions[0]] = 0;
    for (int c = 0; c < 3; ++c) p[positions[1 + c]] = uint16_t(rgb[c] << 6);
  }
}

int32_t FormatRgbShortBlocks(CDCTOutputFormatter& f, const int16_t* blocks, uint8_t* dst,
                             uint32_t count, OutputPlacement* placement) {
  if (!f.ready) return kFmtNotReady;
  if (!blocks || !dst || !placement) return kFmtNullPointer;
  const uint32_t fo = f.fieldOrder;
  const bool oneField = DfOneField(fo);
  // Reduced resolution is laid out for the one-field codes only.
  if (f.resolution != 1 && !oneField) return kFmtNotOffered;
  if (!PreparationFits(f)) return kFmtNotOffered;
  f.elementsPerPixel = 4;
  placement->splitPlanes = 0;
  f.SetupOutputLayout(placement, 2);
  if (placement->lastBlockRow == 1) {
    const uint32_t n = f.cutLines;
    if (n <= 8) {
      f.upperLines = 8;
      f.lowerLines = uint16_t(8 - n);
      if (f.resolution == 1 && placement->fieldCodedBlocks && placement->wideMacroblock) {
        f.lowerLines = uint16_t((16 - n) >> 1);
        f.upperLines = uint16_t((16 - n) - f.lowerLines);
      }
    } else {
      f.upperLines = uint16_t(16 - std::min<uint32_t>(n, 16));
      f.lowerLines = 0;
    }
  }
  static const uint16_t kArgb[4] = {0, 1, 2, 3}, kBgra[4] = {3, 2, 1, 0};
  std::memcpy(f.pairPositions, f.componentOrder == 4 ? kArgb : kBgra, sizeof(kArgb));
  const bool fieldCoded = placement->fieldCodedBlocks != 0;
  const uint32_t beside = placement->wideMacroblock ? 1 : 0;
  const int64_t le = f.lineElements, spacing = f.rowStep;
  const uint32_t up = f.upperLines, total = uint32_t(f.upperLines) + f.lowerLines;
  const uint16_t* o = f.blockOffsets;
  int16_t mb[kMbSamples];
  for (uint32_t m = 0; m < count; ++m) {
    std::memcpy(mb, blocks + size_t(m) * kMbSamples, sizeof(mb));
    PrepareChroma(f, placement->option411 != 0, mb);
    uint16_t* D = reinterpret_cast<uint16_t*>(dst) + size_t(m) * f.mbElements;
    for (uint32_t j = 0; j <= f.extraPasses; ++j) {
      const int16_t* P = mb + (16u / f.lineDivisor) * j;
      for (uint32_t r = f.startLine; r < total; r = uint8_t(r + f.lineStep)) {
        const bool upper = r < up;
        // Lower rows count from the first lower row (upperLines), which is
        // row 8 but where the last macroblock row is clipped.
        const uint32_t lr = upper ? r : r - up;
        int64_t L;
        const int16_t *Q, *yl, *ucb, *vcr;
        uint16_t rightEntry;
        if (upper) {
          L = int64_t((r / f.lineDivisor) + j) * le * spacing +
              int64_t(f.fieldStart) * (fieldCoded ? f.upperToSecondField : ((f.fieldParity + r) & 1));
          Q = P + ((r * 8) >> f.sourceShift);
          yl = Q + up * 16 * f.lowerHalfSource + o[0] * 8;
          ucb = Q + up * 8 * f.lowerHalfSource + o[4] * 8;
          vcr = Q + up * 8 * f.lowerHalfSource + o[6] * 8;
          rightEntry = o[1];
        } else {
          if (fieldCoded) {
            L = int64_t(lr) * le * spacing + (f.fieldStart == 0 ? le : 0) +
                int64_t(f.fieldStart) * f.lowerToSecondField;
          } else {
            const int64_t q = 8 / f.lineDivisor + j + lr / f.lineDivisor;
            const int64_t p = (lr + f.fieldParity) & 1;
            L = (1 - beside) * q * le * spacing + int64_t(f.fieldStart) * p +
                beside * (le * (lr / f.lineDivisor) + f.mbElements);
          }
          Q = P + ((lr * 8) >> f.sourceShift);
          yl = Q + o[2] * 8;
          ucb = Q + o[5] * 8;
          vcr = Q + o[7] * 8;
          rightEntry = o[3];
        }
        uint16_t* row = D + L;
        for (uint32_t k = 0; k < 8; k += f.pairStep) {
          if (k == 4)
            yl = P + rightEntry * 8 + up * 16 * f.lowerHalfSource + (((lr & 7) * 8) >> f.sourceShift);
          YuvToRgbPixelPair(row, f.pairPositions, yl, ucb, vcr, k + f.pairStep >= 8 ? 0 : 1, f.rgbMatrix);
          yl += 2;
          ++ucb;
          ++vcr;
          row += 8;
        }
      }
    }
  }
  return kFmtOk;
}

}  // namespace avci
