// The SIMD converting RGB input classes: 16 pixels of a line per step, each
// component widened to 16-bit scale by the pixel type's word scaling, the
// Scale16 kernel (matrix and chroma filter on 16-bit-scale values), then the
// Finish kernel (second rounding to 10 or 8 bits, signed clamp, level shift).
// Also the plain statement of both kernels, the model the SSE2 forms equal.
#include <cstring>

#include "transform/formatters/input/RgbInputShared.h"

namespace avci {

void Scale16Plain(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                  const RgbToYuvMatrix& m, bool filter, Scale16Row& out) {
  int32_t cb[16], cr[16];
  for (int i = 0; i < 16; ++i) {
    const int32_t R = r[i], G = g[i], B = b[i];
    out.y[i] = (m.y[0] * R + m.y[1] * G + m.y[2] * B + 8192) >> 14;
    cb[i] = ((m.cb[0] * R + m.cb[1] * G + m.cb[2] * B + 8192) >> 14) + 32768;
    cr[i] = ((m.cr[0] * R + m.cr[1] * G + m.cr[2] * B + 8192) >> 14) + 32768;
  }
  for (int k = 0; k < 8; ++k) {
    const int p = 2 * k, l = p ? p - 1 : 0;
    out.cb[k] = filter ? (cb[l] + 2 * cb[p] + cb[p + 1]) >> 2 : cb[p];
    out.cr[k] = filter ? (cr[l] + 2 * cr[p] + cr[p + 1]) >> 2 : cr[p];
  }
}

void FinishPlain(const int32_t* z, int16_t* out, uint32_t n, FinishRule r) {
  for (uint32_t i = 0; i < n; ++i) {
    int32_t v = (z[i] - (r.fold ? z[i] >> r.fold : 0) + r.add) >> r.shift;
    v = std::min(32767, std::max(-32768, v));
    v = std::min<int32_t>(r.hi, std::max<int32_t>(r.lo, v));
    out[i] = int16_t(v - r.level);
  }
}

namespace {

// Components of pixels 0 .. 15 of a line (pixels from `count` on repeat the
// last one) at 16-bit scale.
void Widen(RgbIn t, uint32_t order, const uint8_t* line, uint32_t count, uint16_t* r,
           uint16_t* g, uint16_t* b) {
  const RgbIndex ix = ConvertingIndex(order);
  const uint32_t eb = ElementBytes(t);
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t* px = line + 4ull * eb * std::min(i, count - 1);
    uint16_t* dst[3] = {r, g, b};
    const uint32_t at[3] = {ix.r, ix.g, ix.b};
    for (int c = 0; c < 3; ++c) {
      uint16_t x = px[at[c]];
      if (eb == 2) std::memcpy(&x, px + 2 * at[c], 2);
      switch (t) {
        case RgbIn::kUchar: x = uint16_t(x << 8); break;
        case RgbIn::kShort: x = uint16_t(64 * ((x - (x >> 8) + 32) >> 6)); break;
        case RgbIn::kUshort214: x = Word214(int16_t(x)); break;
        case RgbIn::kUshort106: break;
      }
      dst[c][i] = x;
    }
  }
}

}  // namespace

void WidenPlain(RgbIn t, uint32_t order, const uint8_t* px, uint16_t* r, uint16_t* g, uint16_t* b) {
  Widen(t, order, px, 16, r, g, b);
}

const RgbInputKernels& PlainRgbInputKernels() {
  static const RgbInputKernels k{&Scale16Plain, &FinishPlain, &WidenPlain};
  return k;
}

namespace {

struct Step {
  RgbIn t;
  uint32_t order;
  const RgbInputKernels* k;
  const RgbToYuvMatrix* m;
  bool filter;
  // One step of 16 pixels: the 16-bit-scale values.
  void Scale(const uint8_t* px, uint32_t count, Scale16Row& s) const {
    alignas(16) uint16_t r[16], g[16], b[16];
    if (count == 16) k->widen(t, order, px, r, g, b);
    else Widen(t, order, px, count, r, g, b);  // a line's last, shorter step
    k->scale16(r, g, b, *m, filter, s);
  }
  // ... finished into samples.
  void Samples(const uint8_t* px, uint32_t count, const FinishRule& ly, const FinishRule& lc,
               int16_t* y, int16_t* cb, int16_t* cr) const {
    Scale16Row s;
    Scale(px, count, s);
    k->finish(s.y, y, 16, ly);
    k->finish(s.cb, cb, 8, lc);
    k->finish(s.cr, cr, 8, lc);
  }
};

FinishRule RuleOf(bool ten, uint16_t lo, uint16_t hi, int16_t level, bool fold = false) {
  return FinishRule{ten ? 32 : 128, ten ? 6u : 8u, int16_t(lo), int16_t(hi), level, fold ? (ten ? 10u : 8u) : 0u};
}

}  // namespace

int32_t RgbFillBlocksSimd(const Formatter& f, const RgbSimdSwitches& sw, const RgbInputKernels& k,
                          const uint8_t* src, int16_t* blocks, uint32_t count,
                          const InputCallFlags* flags) {
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  if (!src || !blocks) return kFmtNullPointer;
  if (!Placed(f.fieldOrder)) return kFmtBadFieldOrder;
  MacroblockMap m;
  if (!RgbMacroblockOf(f, sw.cbAtUpper, m)) return kFmtNotOffered;
  if (count == 0) return kFmtOk;
  const bool ten = f.bitDepth == 10;
  const int16_t L = sw.honourRaw && fl.rawSamples ? 0 : ten ? 512 : 128;
  const uint32_t rows = SingleRows(f, fl);
  const FinishRule ly = RuleOf(ten, f.lumaMin, f.lumaMax, L), lc = RuleOf(ten, f.chromaMin, f.chromaMax, L);
  const Step st{sw.type, f.componentOrder, &k, &RgbToYuvMatrixFor(f.rgbMatrix), f.option2 != 0};
  const uint32_t pb = 4 * ElementBytes(sw.type);
  const bool is411 = m.kind == MacroblockMap::k411, tall = is411 && fl.tallMacroblock;
  // 4:1:1: a first pass over pixels 0..15 of lines 0..7, a second over
  // pixels 16..31 (tall: pixels 0..15 of lines 8..15). A chroma row holds
  // pixels 0, 4, 8, 12 of both passes' lines; without the second pass it
  // keeps the first pass's eight even-pixel samples.
  const uint32_t first = sw.rows411Whole ? rows / 2 : std::min(rows, 8u);
  const uint32_t second = sw.rows411Whole ? rows / 2 : rows > 8 ? rows - 8 : 0;
  const uint32_t read = !is411 ? std::min(rows, m.lines) : std::max(first, tall ? second + 8 : second);
  const uint32_t span = is411 && second && !tall ? 32 : 16;
  const uint32_t eb = ElementBytes(sw.type);
  const BlockRun run = RgbRun(LinesOf(f, src, f.blockMode == 1, eb, 4), read, count, is411 ? 32 : 16, span, pb);
  const int32_t started = StartBlockRun(run, f.height, blocks, size_t(count) * m.area, rows < 16,
                                        int16_t(ten ? 511 : 127));
  if (started != kFmtOk) return started;
  if (!is411) {
    const RasterLines lines = LinesOf(f, src, f.blockMode == 1, eb, 4);
    WalkLines(m, blocks, count, std::min(rows, m.lines), [&](uint32_t mb, uint32_t n, LineSamples& s) {
      st.Samples(lines.Line(n).p + uint64_t(mb) * 16 * pb, 16, ly, lc, s.y, s.cb, s.cr);
    });
    return kFmtOk;
  }
  for (uint32_t mb = 0; mb < count; ++mb) {
    const RasterLines lines = LinesOf(f, src + uint64_t(mb) * 32 * pb, f.blockMode == 1, eb, 4);
    int16_t* out = blocks + size_t(mb) * m.area;
    auto put = [&](int32_t pos, uint32_t row, const int16_t* s) { std::memcpy(out + pos + 8 * row, s, 16); };
    int16_t y[16], cb[8], cr[8];
    for (uint32_t j = 0; j < first; ++j) {
      st.Samples(lines.Line(j).p, 16, ly, lc, y, cb, cr);
      put(m.pos[0], j, y);
      put(m.pos[1], j, y + 8);
      put(m.pos[4], j, cb);
      put(m.pos[6], j, cr);
    }
    for (uint32_t j = 0; j < second; ++j) {
      st.Samples(tall ? lines.Line(j + 8).p : lines.Line(j).p + 16 * pb, 16, ly, lc, y, cb, cr);
      put(m.pos[2], j, y);
      put(m.pos[3], j, y + 8);
      for (int32_t pos : {m.pos[4], m.pos[6]}) {
        int16_t* row = out + pos + 8 * j;
        const int16_t* own = pos == m.pos[4] ? cb : cr;
        for (int i = 0; i < 4; ++i) row[i] = row[2 * i];
        for (int i = 0; i < 4; ++i) row[4 + i] = own[2 * i];
      }
    }
  }
  return kFmtOk;
}

namespace {

// 8-bit planes: a 16-bit-scale value at the scale the class averages chroma on.
int32_t ToAverageScale(RgbSimdSwitches::Bytes rule, int32_t v) {
  switch (rule) {
    case RgbSimdSwitches::kDirect8: return (v + 128) >> 8;
    case RgbSimdSwitches::kVia10Scaled: return (4 * v - ((4 * v) >> 8) + 128) >> 8;
    case RgbSimdSwitches::kVia10Shift: return (v + 32) >> 6;
  }
  return 0;
}
// ... and from that scale to an unsigned 8-bit sample.
uint8_t ToByte(RgbSimdSwitches::Bytes rule, int32_t a, bool clamp, uint16_t lo, uint16_t hi) {
  int32_t v = rule == RgbSimdSwitches::kDirect8 ? a : (a + 2) >> 2;
  if (clamp) v = std::min<int32_t>(int16_t(hi), std::max<int32_t>(int16_t(lo), v));
  return uint8_t(std::min(255, std::max(0, v)));
}

}  // namespace

int32_t RgbExtractPlanesSimd(Formatter& f, const RgbSimdSwitches& sw, const RgbInputKernels& k,
                             const uint8_t* src, uint8_t* planes, uint32_t firstRow,
                             uint32_t endRow, const InputCallFlags* flags) {
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  if (!src || !planes) return kFmtNullPointer;
  const uint32_t pb = 4 * ElementBytes(sw.type);
  const bool frame = sw.frameAnyPlanes ? f.blockMode != 0 : f.blockMode == 1;
  const RasterLines lines = LinesOf(f, src, frame, ElementBytes(sw.type), 4);
  // The row length holds the pixels' line first (what a refused field order
  // leaves, whatever the stride), then the line step of the walk.
  f.lineElements = uint32_t(uint64_t(f.width) * pb);
  if (!Placed(f.fieldOrder)) return kFmtBadFieldOrder;
  f.lineElements = uint32_t(frame ? lines.pitch : 2 * lines.pitch);
  if (uint64_t(f.width) * pb > lines.pitch) return kFmtBadGeometry;  // a row's pixels past the pitch
  if (f.planeSampleSize != 1 && f.planeSampleSize != 2) return kInBadSampleSize;
  const bool bytes = f.planeSampleSize == 1;
  const uint32_t code = f.chromaSubsampling;
  const bool is422 = code == kDfChroma422;
  if (!bytes && !is422) return kFmtLayoutNotHandled;  // also for an empty range
  if (endRow <= firstRow) return kFmtOk;
  // The lines of the range from firstRow on: 16-bit planes in pairs (an odd
  // last line unread), 8-bit planes in groups of four and a pair. An odd
  // first line is refused, nothing written, as by every input class (its
  // pairs would not be the picture's); only the classes that count 8-bit
  // 4:2:2 groups from the first line itself take one there.
  if ((firstRow & 1) && !(sw.linesFromFirst && bytes && is422)) return kInOddLines;
  const uint32_t n = bytes ? endRow - firstRow : (endRow - firstRow) & ~1u;
  // 8-bit planes of another chroma code: refused once a group or a pair is
  // due (a range of no line is done, one of one or three lines is odd).
  if (bytes && !is422 && code != kDfChroma420 && code != 512)
    return n < 4 && n != 2 ? (n & 1 ? kInOddLines : kFmtOk) : kFmtLayoutNotHandled;

  const uint64_t W = f.width, s = bytes ? 1 : 2, Pl = W * s, Q = Pl / 2;
  const uint32_t d = is422 ? 1 : 2;
  const uint64_t H = uint64_t(f.option1 ? f.height / 2u : f.height) + f.cutLines;
  // One field into 8-bit planes: only A lines (and of 4:2:0 the first mean)
  // reach the planes; the classes that keep every line write all four luma
  // lines and, of 4:2:0, the first mean of a group, two chroma rows apart.
  const bool one = bytes && f.option1;
  const bool oneRows = one && !sw.halfKeepsLines;
  PlaneRange range;
  const int32_t planned = PlanRange(bytes, oneRows, is422, firstRow, n, H, d, lines.walk, f.height, range);
  if (planned != kFmtOk) return planned;
  const uint32_t groups = range.groups;
  const uint64_t yRows = range.yLines;
  uint8_t* yOut = planes + firstRow * Pl;
  uint8_t* cbOut = planes + Pl * H + (firstRow / d) * Q;
  uint8_t* crOut = cbOut + Q * (H / d);
  const Step st{sw.type, f.componentOrder, &k, &RgbToYuvMatrixFor(f.rgbMatrix), f.option2 != 0};
  const bool ten = f.bitDepth == 10;

  if (!bytes) {
    const int16_t L = fl.rawSamples == 1 ? 0 : ten ? 512 : 128;
    const FinishRule ly = RuleOf(ten, f.lumaMin, f.lumaMax, L, sw.planesFold);
    const FinishRule lc = RuleOf(ten, f.chromaMin, f.chromaMax, L, sw.planesFold);
    for (uint32_t r = firstRow; r < firstRow + yRows; ++r) {
      const uint8_t* line = lines.Line(r).p;
      for (uint64_t x = 0; x < W; x += 16) {
        const uint32_t c = uint32_t(std::min<uint64_t>(16, W - x));
        int16_t y[16], cb[8], cr[8];
        st.Samples(line + x * pb, c, ly, lc, y, cb, cr);
        std::memcpy(yOut + 2 * x, y, 2 * c);
        std::memcpy(cbOut + x, cb, c & ~1u);
        std::memcpy(crOut + x, cr, c & ~1u);
      }
      yOut += Pl;
      cbOut += Q;
      crOut += Q;
    }
    return kFmtOk;
  }

  // 8-bit planes: unsigned 8-bit samples at every bit depth. Lines in groups
  // of four (L0 L1 L2 L3), then a two-line remainder; 4:2:0 chroma rows are
  // the rounded-up means of two lines (of the same field).
  const uint32_t fo = f.fieldOrder;  // progressive orders average neighbouring lines
  const bool nearPairs = fo == kDfOrderProgressive || fo == kDfOrderProgressiveFirstFieldFirst ||
                         fo == kDfOrderProgressiveSecondFieldFirst;
  const auto rule = sw.bytes;
  auto step = [&](uint32_t r0, uint32_t nl) {
    uint32_t keep = oneRows ? 0x5u : 0xFu;  // lines that reach the planes
    keep &= (1u << nl) - 1;
    for (uint64_t x = 0; x < W; x += 16) {
      const uint32_t c = uint32_t(std::min<uint64_t>(16, W - x));
      int32_t acb[4][8], acr[4][8];
      uint32_t yl = 0, cl = 0;
      for (uint32_t i = 0; i < nl; ++i) {
        Scale16Row s16;
        st.Scale(lines.Line(r0 + i).p + x * pb, c, s16);
        for (int q = 0; q < 8; ++q) {
          acb[i][q] = ToAverageScale(rule, s16.cb[q]);
          acr[i][q] = ToAverageScale(rule, s16.cr[q]);
        }
        if (!(keep >> i & 1)) continue;
        uint8_t* yo = yOut + yl++ * Pl + x;
        for (uint32_t q = 0; q < c; ++q) yo[q] = ToByte(rule, ToAverageScale(rule, s16.y[q]), true, f.lumaMin, f.lumaMax);
        if (is422) {
          for (uint32_t q = 0; q < c / 2; ++q) {
            cbOut[cl * Q + x / 2 + q] = ToByte(rule, acb[i][q], sw.bytesClampChroma, f.chromaMin, f.chromaMax);
            crOut[cl * Q + x / 2 + q] = ToByte(rule, acr[i][q], sw.bytesClampChroma, f.chromaMin, f.chromaMax);
          }
          ++cl;
        }
      }
      if (is422) continue;
      // Means: near pairs L0+L1, L2+L3; field pairs L0+L2, L1+L3; a remainder
      // without its same-field partner takes its first line alone.
      uint32_t mean[2][2] = {{0, nearPairs ? 1u : 2u}, {nearPairs ? 2u : 1u, 3}};
      if (nl == 2 && !nearPairs) mean[0][1] = 0;
      const uint32_t nm = nl == 2 || one ? 1 : 2;
      for (uint32_t q = 0; q < nm; ++q)
        for (uint32_t i = 0; i < c / 2; ++i) {
          const int32_t a = (acb[mean[q][0]][i] + acb[mean[q][1]][i] + 1) >> 1;
          const int32_t b = (acr[mean[q][0]][i] + acr[mean[q][1]][i] + 1) >> 1;
          cbOut[q * Q + x / 2 + i] = ToByte(rule, a, sw.bytesClampChroma, f.chromaMin, f.chromaMax);
          crOut[q * Q + x / 2 + i] = ToByte(rule, b, sw.bytesClampChroma, f.chromaMin, f.chromaMax);
        }
    }
    const uint32_t yw = uint32_t(__builtin_popcount(keep));
    const uint32_t cw = is422 ? yw : (nl == 2 || oneRows ? 1 : 2);
    yOut += yw * Pl;
    cbOut += cw * Q;
    crOut += cw * Q;
  };
  for (uint32_t g = 0; g < groups; ++g) step(firstRow + 4 * g, 4);
  if (range.lastPair) step(firstRow + 4 * groups, 2);
  return kFmtOk;
}

}  // namespace avci
