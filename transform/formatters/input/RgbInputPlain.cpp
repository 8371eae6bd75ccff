// The plain converting RGB input classes: each pixel pair converted with one
// rounding of the 14-bit matrix on components scaled to the bit depth, every
// sample clamped (unsigned limits) and level-shifted; the chroma filter runs
// on the clamped samples and divides toward zero.
#include <cstring>
#include <type_traits>

#include "transform/formatters/input/RgbInputShared.h"

namespace avci {

namespace {

constexpr RgbToYuvMatrix kRec601{{4899, 9617, 1868}, {-2828, -5551, 8379}, {8379, -7016, -1363}};
constexpr RgbToYuvMatrix kRec709{{3483, 11718, 1183}, {-1920, -6459, 8379}, {8379, -7611, -768}};

// Element i of a pixel run, scaled to bit depth b (8..16), kept to 16 bits.
template <class E>
uint32_t Scaled(const uint8_t* px, uint32_t i, uint32_t b) {
  E x;
  std::memcpy(&x, px + i * sizeof(E), sizeof(E));
  if (sizeof(E) == 1) return uint32_t(x << (b - 8)) & 0xFFFF;
  const uint32_t w = std::is_signed<E>::value ? Word214(int16_t(x)) : uint32_t(uint16_t(x));
  return b >= 16 ? w : ((w + (1u << (15 - b))) >> (16 - b)) & 0xFFFF;
}

template <class E>
void PairOf(const uint8_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb, uint16_t* cr,
            uint32_t rec601, uint8_t b, uint8_t full) {
  const RgbToYuvMatrix& m = RgbToYuvMatrixFor(rec601);
  const int32_t O = int32_t(1u << (b - 1)) * 16384;
  for (uint32_t p = 0; p < 2; ++p) {
    const uint8_t* q = px + 4 * p * sizeof(E);
    const int32_t R = int32_t(Scaled<E>(q, idx[1], b)), G = int32_t(Scaled<E>(q, idx[2], b)),
                  B = int32_t(Scaled<E>(q, idx[3], b));
    y[p] = uint16_t(uint32_t(m.y[0] * R + m.y[1] * G + m.y[2] * B + 8192) >> 14);
    if (p == 1 && !full) break;
    cb[p] = uint16_t((O + m.cb[0] * R + m.cb[1] * G + m.cb[2] * B + 8192) >> 14);
    cr[p] = uint16_t((O + m.cr[0] * R + m.cr[1] * G + m.cr[2] * B + 8192) >> 14);
  }
}

// The sample rule of the plain classes: above the maximum gives the maximum,
// else at least the minimum (so crossed limits give the maximum above it and
// the minimum below).
inline int32_t ClampPlain(uint16_t v, uint16_t lo, uint16_t hi) {
  const int32_t s = int16_t(v);
  return s > int32_t(hi) ? int32_t(hi) : std::max(s, int32_t(lo));
}

struct PlainParams {
  int8_t idx[4];
  uint32_t rec601, filter;
  uint8_t b;
  uint16_t ylo, yhi, clo, chi;
  int32_t L;
};

PlainParams ParamsOf(const Formatter& f, int32_t L) {
  const RgbIndex ix = ConvertingIndex(f.componentOrder);
  return PlainParams{{int8_t(f.componentOrder == kRgbOrderArgb ? 0 : 3), int8_t(ix.r), int8_t(ix.g), int8_t(ix.b)},
                     f.rgbMatrix, f.option2, f.bitDepth, f.lumaMin, f.lumaMax, f.chromaMin,
                     f.chromaMax, L};
}

// n pixels (even) whose pixel i lies at pixel(i): luma of every pixel,
// chroma at positions 0, step, 2 step, .. (first pixel of the pair, or the
// filter over the run). y gets n samples, cb and cr n / step.
template <class E, class PixelAt>
void PlainRun(const PixelAt& pixel, uint32_t n, uint32_t step, const PlainParams& p, int16_t* y,
              int16_t* cb, int16_t* cr) {
  int32_t ccb[32], ccr[32];  // clamped chroma of every pixel of the run (filter)
  for (uint32_t i = 0; i < n; i += 2) {
    uint8_t pair[16];
    std::memcpy(pair, pixel(i), 4 * sizeof(E));
    std::memcpy(pair + 4 * sizeof(E), pixel(i + 1), 4 * sizeof(E));
    uint16_t yy[2], cbb[2] = {}, crr[2] = {};
    PairOf<E>(pair, p.idx, yy, cbb, crr, p.rec601, p.b, uint8_t(p.filter ? 1 : 0));
    y[i] = int16_t(ClampPlain(yy[0], p.ylo, p.yhi) - p.L);
    y[i + 1] = int16_t(ClampPlain(yy[1], p.ylo, p.yhi) - p.L);
    for (uint32_t j = 0; j < (p.filter ? 2u : 1u); ++j) {
      ccb[i + j] = ClampPlain(cbb[j], p.clo, p.chi);
      ccr[i + j] = ClampPlain(crr[j], p.clo, p.chi);
    }
  }
  for (uint32_t c = 0, o = 0; c < n; c += step, ++o) {
    if (p.filter) {
      const uint32_t l = c ? c - 1 : 0;
      cb[o] = int16_t((ccb[l] + 2 * ccb[c] + ccb[c + 1]) / 4 - p.L);
      cr[o] = int16_t((ccr[l] + 2 * ccr[c] + ccr[c + 1]) / 4 - p.L);
    } else {
      cb[o] = int16_t(ccb[c] - p.L);
      cr[o] = int16_t(ccr[c] - p.L);
    }
  }
}

template <class E>
int32_t FillBlocksT(const Formatter& f, RgbIn t, const uint8_t* src, int16_t* blocks,
                    uint32_t count, const InputCallFlags& fl) {
  if (f.bitDepth < 8 || f.bitDepth > 16) return kFmtBadGeometry;
  if (!Placed(f.fieldOrder)) return kFmtBadFieldOrder;
  MacroblockMap m;
  if (!RgbMacroblockOf(f, t == RgbIn::kUshort106, m)) return kFmtNotOffered;
  if (count == 0) return kFmtOk;
  uint32_t U, D;
  PairRows(f, fl, U, D);
  if (HalfHeight(m) || m.kind == MacroblockMap::k411) D = 0;
  const uint32_t b = f.bitDepth;
  const bool raw = t != RgbIn::kUshort106 && fl.rawSamples;
  const PlainParams p = ParamsOf(f, raw ? 0 : int32_t(1u << (b - 1)));
  constexpr uint32_t pb = 4 * sizeof(E);
  const bool is411 = m.kind == MacroblockMap::k411, tall = is411 && fl.tallMacroblock;
  const uint32_t mbPixels = is411 ? 32 : 16;
  const BlockRun run = RgbRun(LinesOf(f, src, f.blockMode == 1, sizeof(E), 4), 2 * (U + D) + (tall ? 8 : 0),
                              count, mbPixels, tall ? 16 : mbPixels, pb);
  const int32_t started = StartBlockRun(run, f.height, blocks, size_t(count) * m.area,
                                        fl.lastBand && f.cutLines, int16_t((1u << (b - 1)) - 1));
  if (started != kFmtOk) return started;
  const RasterLines lines = LinesOf(f, src, f.blockMode == 1, sizeof(E), 4);
  WalkLines(m, blocks, count, 2 * (U + D), [&](uint32_t mb, uint32_t n, LineSamples& s) {
    const uint64_t at = uint64_t(mb) * mbPixels * pb;
    const uint8_t* line = lines.Line(n).p + at;
    const uint8_t* lower = tall ? lines.Line(n + 8).p + at : line + 16 * pb;
    auto pixel = [&](uint32_t i) { return i < 16 ? line + i * pb : lower + (i - 16) * pb; };
    PlainRun<E>(pixel, mbPixels, is411 ? 4 : 2, p, s.y, s.cb, s.cr);
  });
  return kFmtOk;
}

template <class E>
int32_t ExtractPlanesT(Formatter& f, const uint8_t* src, uint8_t* planes, uint32_t firstRow,
                       uint32_t endRow, const InputCallFlags& fl) {
  if (!Placed(f.fieldOrder)) return kFmtBadFieldOrder;
  if (f.bitDepth < 8 || f.bitDepth > 16) return kFmtBadGeometry;
  constexpr uint32_t pb = 4 * sizeof(E);
  const RasterLines lines = LinesOf(f, src, f.blockMode == 1, sizeof(E), 4);
  f.lineElements = uint32_t(f.blockMode == 1 ? lines.pitch : 2 * lines.pitch);
  if (f.chromaSubsampling != kDfChroma422) return kFmtLayoutNotHandled;
  if (uint64_t(f.width) * pb > lines.pitch) return kFmtBadGeometry;  // a row's pixels past the pitch
  if (f.planeSampleSize != 2) return kInBadSampleSize;
  if (firstRow & 1) return kInOddLines;  // its pair would start on the row above
  const uint32_t p0 = firstRow / 2, p1 = endRow / 2;
  if (p0 >= p1) return kFmtOk;
  const uint64_t W = f.width, P = uint64_t(f.option1 ? f.height / 2u : f.height) + f.cutLines;
  if (2ull * p1 > P) return kFmtBadGeometry;
  // The raster rows read, inside the picture (InputKernels.h).
  if (!WalkFits(lines.walk, 2 * p1, f.height)) return kFmtBadGeometry;
  const PlainParams p = ParamsOf(f, fl.rawSamples == 1 ? 0 : int32_t(1u << (f.bitDepth - 1)));
  int16_t* Y = reinterpret_cast<int16_t*>(planes);
  int16_t* Cb = Y + W * P;
  int16_t* Cr = Cb + (W / 2) * P;
  for (uint32_t r = 2 * p0; r < 2 * p1; ++r) {
    const uint8_t* line = lines.Line(r).p;
    // The filter runs along the whole row: the left neighbour of pair k is
    // the second pixel of pair k - 1 (of the first pair, its own first pixel).
    int32_t prev[2] = {};
    for (uint32_t k = 0; k < W / 2; ++k) {
      uint16_t yy[2], c[2][2] = {};
      PairOf<E>(line + 2ull * k * pb, p.idx, yy, c[0], c[1], p.rec601, p.b, uint8_t(p.filter ? 1 : 0));
      Y[r * W + 2 * k] = int16_t(ClampPlain(yy[0], p.ylo, p.yhi) - p.L);
      Y[r * W + 2 * k + 1] = int16_t(ClampPlain(yy[1], p.ylo, p.yhi) - p.L);
      int16_t* out[2] = {Cb + r * (W / 2) + k, Cr + r * (W / 2) + k};
      for (int j = 0; j < 2; ++j) {
        const int32_t c0 = ClampPlain(c[j][0], p.clo, p.chi);
        if (!p.filter) {
          *out[j] = int16_t(c0 - p.L);
          continue;
        }
        const int32_t c1 = ClampPlain(c[j][1], p.clo, p.chi);
        *out[j] = int16_t(((k ? prev[j] : c0) + 2 * c0 + c1) / 4 - p.L);
        prev[j] = c1;
      }
    }
  }
  return kFmtOk;
}

}  // namespace

const RgbToYuvMatrix& RgbToYuvMatrixFor(uint32_t rec601) { return rec601 ? kRec601 : kRec709; }

void RgbToYuvPixelPair(const uint8_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb,
                       uint16_t* cr, uint32_t rec601, uint8_t b, uint8_t full) {
  PairOf<uint8_t>(px, idx, y, cb, cr, rec601, b, full);
}
void RgbToYuvPixelPair(const uint16_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb,
                       uint16_t* cr, uint32_t rec601, uint8_t b, uint8_t full) {
  PairOf<uint16_t>(reinterpret_cast<const uint8_t*>(px), idx, y, cb, cr, rec601, b, full);
}
void RgbToYuvPixelPair(const int16_t* px, const int8_t* idx, uint16_t* y, uint16_t* cb,
                       uint16_t* cr, uint32_t rec601, uint8_t b, uint8_t full) {
  PairOf<int16_t>(reinterpret_cast<const uint8_t*>(px), idx, y, cb, cr, rec601, b, full);
}

int32_t RgbFillBlocksPlain(const Formatter& f, RgbIn t, const uint8_t* src, int16_t* blocks,
                           uint32_t count, const InputCallFlags* flags) {
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  switch (t) {
    case RgbIn::kUchar: return FillBlocksT<uint8_t>(f, t, src, blocks, count, fl);
    case RgbIn::kUshort214: return FillBlocksT<int16_t>(f, t, src, blocks, count, fl);
    default: return FillBlocksT<uint16_t>(f, t, src, blocks, count, fl);
  }
}

int32_t RgbExtractPlanesPlain(Formatter& f, RgbIn t, const uint8_t* src, uint8_t* planes,
                              uint32_t firstRow, uint32_t endRow, const InputCallFlags* flags) {
  if (!src || !planes) return kFmtNullPointer;
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  switch (t) {
    case RgbIn::kUchar: return ExtractPlanesT<uint8_t>(f, src, planes, firstRow, endRow, fl);
    case RgbIn::kUshort214: return ExtractPlanesT<int16_t>(f, src, planes, firstRow, endRow, fl);
    default: return ExtractPlanesT<uint16_t>(f, src, planes, firstRow, endRow, fl);
  }
}

}  // namespace avci
