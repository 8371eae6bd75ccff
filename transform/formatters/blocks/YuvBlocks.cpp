#include "transform/formatters/blocks/YuvBlocks.h"

#include <algorithm>
#include <cstring>

#include "transform/ColorConversion.h"
#include "transform/OutputGeometry.h"
#include "transform/formatters/blocks/BlockWalk.h"

namespace avci {

namespace {

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(hi, std::max(lo, v)); }

constexpr float kLumaScale = 1.0f / 56064.0f;    // bits 0x3795A025
constexpr float kChromaScale = 1.0f / 57344.0f;  // bits 0x37924925

inline uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline uint16_t Luma214(int32_t w) { return uint16_t((w * 1197 - 4900743) >> 12); }
inline uint16_t Chroma214(int32_t w) { return uint16_t((int64_t(w) * 37449 - 1227067392) >> 17); }
inline int32_t Chroma214Signed(int32_t w) { return int16_t(Chroma214(w)); }

inline uint32_t ElementBytes(YuvBlockRaster r) {
  return r == YuvBlockRaster::kUchar || r == YuvBlockRaster::kV210 || r == YuvBlockRaster::kSplit ? 1u
         : r == YuvBlockRaster::kFloat                             ? 4u
                                                                   : 2u;
}

// Element of a YCbCr block sample, from its 16-bit-scale value W = 4 s.
inline uint32_t Element(YuvBlockRaster r, bool simd, bool chroma, int32_t s) {
  const int32_t w = 4 * Clamp(s, 0, 16383);
  switch (r) {
    case YuvBlockRaster::kUchar: {
      const int32_t v = std::min(255, (w + 128) >> 8);
      return uint32_t(simd ? Clamp(v, 1, 254) : v);
    }
    case YuvBlockRaster::kUshort106:
    case YuvBlockRaster::kSplit: return uint32_t(simd ? Clamp(w, 0x0100, 0xFEFF) : w);
    case YuvBlockRaster::kFixed214: {
      const int32_t x = simd ? std::max(w, 512) : w;
      return chroma ? Chroma214(x) : Luma214(x);
    }
    case YuvBlockRaster::kFloat:
      return FloatBits(chroma ? float(w - 32768) * kChromaScale : float(w - 4096) * kLumaScale);
    default:
      return uint32_t(std::min(1023, w >> 6));
  }
}

// v210 lines: the stream Cb0 Y0 Cr0 Y1 Cb1 Y2 .. of a line, three 10-bit
// fields a little-endian word, from stream sample `first` on (the
// macroblock's place along the row). Fields below `first` in its word are
// kept (the macroblock to the left), the others written; the line's last
// word takes zeros above its last sample.
void PackV210Stream(uint8_t* row, uint32_t first, const uint16_t* v, uint32_t n) {
  for (uint32_t j = 0; j < n;) {
    const uint32_t idx = first + j, w = idx / 3, field = idx % 3;
    uint32_t word = 0;
    if (field) {
      std::memcpy(&word, row + 4 * w, 4);
      word &= (1u << (10 * field)) - 1;
    }
    for (uint32_t k = field; k < 3 && j < n; ++k, ++j) word |= uint32_t(v[j] & 0x3FF) << (10 * k);
    std::memcpy(row + 4 * w, &word, 4);
  }
}

// Split planes: a line's 16-bit elements (Y0 Cb Y1 Cr per pair) as MSB
// bytes (v >> 8) at the pair positions in the MSB plane and one LSB byte a
// pair ((v >> 6) & 3 of each, two bits at twice its position) in the LSB
// plane, at a quarter of the pair's MSB offset in its field area; the field
// areas lie equally far on in both planes (OutputGeometry.h).
// The walk runs over the MSB plane; row is the line's place there.
struct SplitPlace {
  uint8_t* msb = nullptr;
  uint8_t* lsb = nullptr;
  void Line(uint8_t* row, const BlockLine& l, const uint32_t* elements, const uint16_t* pos) const {
    const int64_t offset = row - msb;
    uint8_t* m = row;
    uint8_t* q = lsb + SplitLsbOffset(offset - l.areaOffset) + l.areaOffset;
    for (uint32_t i = 0; i < l.pairs; ++i) {
      uint32_t bits = 0;
      for (int k = 0; k < 4; ++k) {
        const uint32_t v = elements[4 * i + k];
        m[4 * i + pos[k]] = uint8_t(v >> 8);
        bits |= ((v >> 6) & 3u) << (2 * pos[k]);
      }
      q[i] = uint8_t(bits);
    }
  }
};

// Where a v210 macroblock's line starts: 32 stream samples a macroblock
// (16 pixels), a lone macroblock at the placement's bit phase.
struct V210Place {
  uint32_t phase = 0;  // stream samples before the first macroblock (startPhase / 10)
  uint32_t m = 0;      // the macroblock being walked
  uint32_t mbBytes = 0;  // the walk's shift of a wide macroblock's lower lines
  // Writes the line's elements (Y0 Cb Y1 Cr per pair) as the stream.
  void Line(uint8_t* row, const BlockLine& l, const uint32_t* elements) const {
    uint16_t stream[32];
    for (uint32_t i = 0; i < l.pairs; ++i) {
      stream[4 * i] = uint16_t(elements[4 * i + 1]);
      stream[4 * i + 1] = uint16_t(elements[4 * i]);
      stream[4 * i + 2] = uint16_t(elements[4 * i + 3]);
      stream[4 * i + 3] = uint16_t(elements[4 * i + 2]);
    }
    uint32_t first = phase + 32 * m;
    if (l.lowerBeside) row -= mbBytes, first += 32;
    PackV210Stream(row, first, stream, 4 * l.pairs);
  }
};

inline void Put(uint8_t* row, YuvBlockRaster r, uint32_t index, uint32_t v) {
  switch (ElementBytes(r)) {
    case 1: row[index] = uint8_t(v); break;
    case 2: {
      const uint16_t w = uint16_t(v);
      std::memcpy(row + 2 * index, &w, 2);
      break;
    }
    default: std::memcpy(row + 4 * index, &v, 4); break;
  }
}

void SetPairPositions(CDCTOutputFormatter& f) {
  static const uint16_t kCbFirst[4] = {1, 0, 3, 2}, kYFirst[4] = {0, 1, 2, 3};
  std::memcpy(f.pairPositions, f.componentOrder == 2 ? kCbFirst : kYFirst, sizeof(kYFirst));
}

BlockWalkSpec SpecOf(const YuvBlockForm& form, bool rgbSource) {
  // Chroma preparation: the rasters whose block bodies widen 4:1:1 and 4:2:0;
  // the SIMD classes round reduced-resolution means up, and the SIMD split
  // class reads its full-resolution source blocks as rows of halves.
  ChromaRules chroma;
  chroma.prepare = form.raster != YuvBlockRaster::kUshort106 && !rgbSource;
  chroma.roundUpReduced = form.simd;
  chroma.halfRows = form.simd && form.raster == YuvBlockRaster::kSplit;
  const bool v210 = form.raster == YuvBlockRaster::kV210;
  return BlockWalkSpec{uint8_t(ElementBytes(form.raster)), uint8_t(v210 ? 1 : 2), rgbSource,
                       chroma, v210, form.raster == YuvBlockRaster::kSplit};
}

struct YuvSink {
  const CDCTOutputFormatter& f;
  const OutputPlacement& placement;
  YuvBlockForm form;
  const OptColorConversion* conversion;  // null: no matrix conversion
  V210Place v210;
  SplitPlace split;

  void Prepare(uint32_t m, int16_t* mb) {
    v210.m = m;
    if (!conversion) return;
    for (int i = 0; i < 512; ++i) mb[i] = int16_t(std::max<int16_t>(0, mb[i]));
    uint16_t* w = reinterpret_cast<uint16_t*>(mb);
    conversion->ConvertBlocks(w, w, 1, &placement);
  }

  void Line(uint8_t* row, const BlockLine& l) const {
    if (form.rowKernel && l.pairs == 8 &&
        (form.raster == YuvBlockRaster::kUchar || form.raster == YuvBlockRaster::kUshort106)) {
      (form.raster == YuvBlockRaster::kUchar ? YuvBlockRowUcharSse2 : YuvBlockRowUshort106Sse2)(
          l.left[0], l.right[0], l.left[1], l.left[2], row, f.componentOrder);
      return;
    }
    const uint16_t* pos = f.pairPositions;
    const uint32_t half = l.pairs / 2;
    uint32_t line[32];
    for (uint32_t i = 0; i < l.pairs; ++i) {
      const int16_t* y = i < half ? l.left[0] + 2 * i : l.right[0] + 2 * (i - half);
      uint32_t* v = line + 4 * i;
      v[0] = Element(form.raster, form.simd, false, y[0]);
      v[1] = Element(form.raster, form.simd, true, l.left[1][i]);
      v[2] = Element(form.raster, form.simd, false, y[1]);
      v[3] = Element(form.raster, form.simd, true, l.left[2][i]);
      if (form.raster != YuvBlockRaster::kV210 && form.raster != YuvBlockRaster::kSplit)
        for (int k = 0; k < 4; ++k) Put(row, form.raster, 4 * i + pos[k], v[k]);
    }
    if (form.raster == YuvBlockRaster::kV210) v210.Line(row, l, line);
    if (form.raster == YuvBlockRaster::kSplit) split.Line(row, l, line, pos);
  }
};

struct RgbCoefs {
  int32_t aR, aG, aB, bR, bG, cG, cB;
};
constexpr RgbCoefs kRgbTo601{4899, 9617, 1868, 2828, 5551, 7016, 1363};
constexpr RgbCoefs kRgbTo709{3483, 11718, 1183, 1920, 6459, 7611, 768};

struct RgbSourceSink {
  const CDCTOutputFormatter& f;
  YuvBlockForm form;
  const RgbCoefs& k;
  V210Place v210;
  SplitPlace split;

  void Prepare(uint32_t m, int16_t*) { v210.m = m; }

  // Y, Cb, Cr of one pixel in the form's scale (bytes for the plain 8-bit
  // form, 16-bit values otherwise), before the pair's limits.
  void Pixel(int32_t r, int32_t g, int32_t b, int32_t* ycc) const {
    r = Clamp(r, 0, 16383), g = Clamp(g, 0, 16383), b = Clamp(b, 0, 16383);
    if (!form.simd && form.raster == YuvBlockRaster::kUchar) {
      r >>= 6, g >>= 6, b >>= 6;
      ycc[0] = Clamp((k.aR * r + k.aG * g + k.aB * b + 8192) >> 14, 0, 255);
      ycc[1] = Clamp((-k.bR * r - k.bG * g + 8379 * b + 2105344) >> 14, 0, 255);
      ycc[2] = Clamp((8379 * r - k.cG * g - k.cB * b + 2105344) >> 14, 0, 255);
      return;
    }
    r *= 4, g *= 4, b *= 4;
    ycc[0] = (k.aR * r + k.aG * g + k.aB * b + 8192) >> 14;
    ycc[1] = ((-k.bR * r - k.bG * g + 8379 * b + 8192) >> 14) + 32768;
    ycc[2] = ((8379 * r - k.cG * g - k.cB * b + 8192) >> 14) + 32768;
  }

  // The four elements (Y0 Cb Y1 Cr) of a pair of converted pixels.
  void Pair(const int32_t* p0, const int32_t* p1, uint32_t* v) const {
    if (form.raster == YuvBlockRaster::kV210 || form.raster == YuvBlockRaster::kSplit) {
      // The 10_6 words (v210: their top ten bits).
      const RgbSourceSink words{f, {YuvBlockRaster::kUshort106, form.simd, false}, k, v210, split};
      words.Pair(p0, p1, v);
      if (form.raster == YuvBlockRaster::kV210)
        for (int c = 0; c < 4; ++c) v[c] >>= 6;
      return;
    }
    const YuvBlockRaster r = form.raster;
    if (form.simd) {
      // Every component clamped; the pair's chroma that of its first pixel.
      auto lim = [](int32_t x) { return Clamp(x, 0x0100, 0xFEFF); };
      switch (r) {
        case YuvBlockRaster::kUchar:
          v[0] = lim(p0[0]) >> 8, v[1] = lim(p0[1]) >> 8, v[2] = lim(p1[0]) >> 8, v[3] = lim(p0[2]) >> 8;
          return;
        case YuvBlockRaster::kUshort106:
          v[0] = lim(p0[0]), v[1] = lim(p0[1]), v[2] = lim(p1[0]), v[3] = lim(p0[2]);
          return;
        case YuvBlockRaster::kFixed214:
          v[0] = Luma214(lim(p0[0])), v[2] = Luma214(lim(p1[0]));
          v[1] = Chroma214(Clamp(p0[1], 0, 65535)), v[3] = Chroma214(Clamp(p0[2], 0, 65535));
          return;
        default: {
          auto y = [](int32_t x) { return FloatBits(float(Clamp(x, 0, 65535) - 4096) * kLumaScale); };
          auto c = [](int32_t x) { return FloatBits(float(Clamp(x, 0, 65535) - 32768) * kChromaScale); };
          v[0] = y(p0[0]), v[1] = c(p0[1]), v[2] = y(p1[0]), v[3] = c(p0[2]);
          return;
        }
      }
    }
    const int32_t hi = r == YuvBlockRaster::kUchar ? 255 : 65535;
    const int32_t cb0 = Clamp(p0[1], 0, hi), cb1 = Clamp(p1[1], 0, hi);
    const int32_t cr0 = Clamp(p0[2], 0, hi), cr1 = Clamp(p1[2], 0, hi);
    switch (r) {
      case YuvBlockRaster::kFixed214:
        v[0] = Luma214(p0[0]), v[2] = Luma214(p1[0]);
        v[1] = uint16_t((Chroma214Signed(cb0) + Chroma214Signed(cb1)) / 2);
        v[3] = uint16_t((Chroma214Signed(cr0) + Chroma214Signed(cr1)) / 2);
        return;
      case YuvBlockRaster::kFloat: {
        auto c = [](int32_t x) { return float(x - 32768) * kChromaScale; };
        v[0] = FloatBits(float(p0[0] - 4096) * kLumaScale), v[2] = FloatBits(float(p1[0] - 4096) * kLumaScale);
        v[1] = FloatBits((c(cb0) + c(cb1)) * 0.5f), v[3] = FloatBits((c(cr0) + c(cr1)) * 0.5f);
        return;
      }
      default:
        v[0] = uint32_t(p0[0]), v[1] = uint32_t((cb0 + cb1) >> 1), v[2] = uint32_t(p1[0]),
        v[3] = uint32_t((cr0 + cr1) >> 1);
        return;
    }
  }

  void Line(uint8_t* row, const BlockLine& l) const {
    const uint16_t* pos = f.pairPositions;
    const uint32_t half = l.pairs / 2;
    uint32_t line[32];
    for (uint32_t i = 0; i < l.pairs; ++i) {
      const uint32_t at = i < half ? 2 * i : 2 * (i - half);
      const int16_t* const* src = i < half ? l.left : l.right;
      int32_t p0[3], p1[3];
      Pixel(src[0][at], src[1][at], src[2][at], p0);
      Pixel(src[0][at + 1], src[1][at + 1], src[2][at + 1], p1);
      uint32_t* v = line + 4 * i;
      Pair(p0, p1, v);
      if (form.raster == YuvBlockRaster::kV210 || form.raster == YuvBlockRaster::kSplit) continue;
      for (int c = 0; c < 4; ++c) Put(row, form.raster, 4 * i + pos[c], v[c]);
    }
    if (form.raster == YuvBlockRaster::kV210) v210.Line(row, l, line);
    if (form.raster == YuvBlockRaster::kSplit) split.Line(row, l, line, pos);
  }
};


// Split planes: both plane pointers of the placement are needed; after the
// walk they are advanced past the call's macroblocks (the next call goes on
// along the row).
int32_t PrepareSplit(const OutputPlacement* p, SplitPlace& place) {
  if (!p || !p->auxOutput1 || !p->auxOutput2) return kFmtNullPointer;
  place.msb = p->auxOutput2, place.lsb = p->auxOutput1;
  return kFmtOk;
}
void AdvanceSplit(const CDCTOutputFormatter& f, uint32_t count, OutputPlacement& p) {
  const uint32_t advance = MacroblockAdvance(f, p) * count;
  p.auxOutput2 += advance;
  p.auxOutput1 += SplitLsbOffset(advance);
}

// v210 checks and pitch before the walk: full resolution, a lone wide
// macroblock without field coding, a bit phase of 0, 10 or 20; the pitch
// ceil(width / 48) * 128 bytes when the row stride is 0 (the description
// keeps the pitch used), a shorter nonzero stride refused with -7.
int32_t PrepareV210(CDCTOutputFormatter& f, uint32_t count, const OutputPlacement& p, V210Place& place) {
  if (f.resolution != 1) return kFmtNotOffered;
  if (p.wideMacroblock && (count > 1 || p.fieldCodedBlocks)) return kFmtNotOffered;
  if (count == 1 && p.startPhase != 0 && p.startPhase != 10 && p.startPhase != 20) return kFmtNotOffered;
  const uint32_t line = uint32_t(YuvRowBytes(0x400, f.width));  // ceil(width / 48) * 128
  if (f.rowStride != 0 && f.rowStride < line) return kFmtBadGeometry;  // the lines would overlap
  f.rowStride = std::max(f.rowStride, line);
  place.phase = count == 1 ? p.startPhase / 10 : 0;
  // The run's stream (12 samples in 16 bytes) inside the pitch.
  const uint64_t samples = place.phase + 32ull * (count + (p.wideMacroblock ? 1u : 0u));
  if ((samples + 11) / 12 * 16 > f.rowStride) return kFmtBadGeometry;
  return kFmtOk;
}

// The raster's own placement (v210 stream, split planes) and the walk's
// checks and layout; 0 when the walk may run.
struct Targets {
  V210Place v210;
  SplitPlace split;
  // Where the walk runs: dst, or the MSB plane of the split planes (dst is
  // then only tested).
  uint8_t* Origin(uint8_t* dst) const { return split.msb ? split.msb : dst; }
};
int32_t PrepareTargets(CDCTOutputFormatter& f, const YuvBlockForm& form, const int16_t* blocks,
                       const uint8_t* dst, uint32_t count, OutputPlacement* placement,
                       const BlockWalkSpec& spec, Targets& t) {
  if (const int32_t st = CheckBlockCall(f, blocks, dst, placement)) return st;
  // A nonzero row stride shorter than the line would overlap the lines (the
  // v210 rule is its own; the split planes' pitch is never below the line).
  const uint32_t d = f.resolution == 2 || f.resolution == 4 ? f.resolution : 1;
  const uint64_t line = uint64_t(spec.elementBytes) * spec.elementsPerPixel * (f.width / d);
  const bool ownPitchRule = form.raster == YuvBlockRaster::kV210 || form.raster == YuvBlockRaster::kSplit;
  if (!ownPitchRule && f.rowStride != 0 && f.rowStride < line) return kFmtBadGeometry;
  int32_t st = kFmtOk;
  if (form.raster == YuvBlockRaster::kV210) st = PrepareV210(f, count, *placement, t.v210);
  if (form.raster == YuvBlockRaster::kSplit) st = PrepareSplit(placement, t.split);
  if (st == kFmtOk) st = PrepareBlockWalk(f, blocks, dst, count, placement, spec);
  if (st != kFmtOk) return st;
  t.v210.mbBytes = f.mbElements;
  SetPairPositions(f);
  return kFmtOk;
}

}  // namespace

int32_t FormatYuvBlocks(CDCTOutputFormatter& f, const YuvBlockForm& form, const int16_t* blocks,
                        uint8_t* dst, uint32_t count, OutputPlacement* placement) {
  const BlockWalkSpec spec = SpecOf(form, false);
  Targets t;
  const int32_t st = PrepareTargets(f, form, blocks, dst, count, placement, spec, t);
  if (st != kFmtOk) return st;
  OptColorConversion conversion;
  // Both v210 classes convert; of the others the SIMD classes.
  const bool convert = (form.simd || form.raster == YuvBlockRaster::kV210) && f.matrixConversion != 0;
  if (convert) static_cast<Formatter&>(conversion) = f;
  YuvSink sink{f, *placement, form, convert ? &conversion : nullptr, t.v210, t.split};
  RunBlockWalk(f, blocks, t.Origin(dst), count, *placement, spec, sink);
  if (form.raster == YuvBlockRaster::kSplit) AdvanceSplit(f, count, *placement);
  return kFmtOk;
}

int32_t FormatRgbSourceYuvBlocks(CDCTOutputFormatter& f, const YuvBlockForm& form,
                                 const int16_t* blocks, uint8_t* dst, uint32_t count,
                                 OutputPlacement* placement) {
  // The plain classes take 4:2:2 blocks only; that refusal comes after the
  // checks every block call makes first, as every other refusal of the call.
  if (const int32_t st = CheckBlockCall(f, blocks, dst, placement)) return st;
  if (!form.simd && f.chromaSubsampling != 1) return kFmtNotOffered;
  const BlockWalkSpec spec = SpecOf(form, true);
  Targets t;
  const int32_t st = PrepareTargets(f, form, blocks, dst, count, placement, spec, t);
  if (st != kFmtOk) return st;
  RgbSourceSink sink{f, form, f.rgbMatrix ? kRgbTo601 : kRgbTo709, t.v210, t.split};
  RunBlockWalk(f, blocks, t.Origin(dst), count, *placement, spec, sink);
  if (form.raster == YuvBlockRaster::kSplit) AdvanceSplit(f, count, *placement);
  return kFmtOk;
}

}  // namespace avci
