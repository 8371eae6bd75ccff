#include "transform/formatters/blocks/RgbBlocks.h"

#include <algorithm>
#include <cstring>

#include "transform/OutputGeometry.h"
#include "transform/formatters/blocks/BlockWalk.h"

namespace avci {

namespace {

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(hi, std::max(lo, v)); }
inline int32_t Sample10(int16_t s) { return std::max<int32_t>(0, s) >> 4; }
inline uint32_t ElementBytes(RgbRaster r) { return r == RgbRaster::kUchar ? 1u : 2u; }

inline void Put(RgbRaster r, uint8_t* row, uint32_t index, uint16_t v) {
  if (r == RgbRaster::kUchar) {
    row[index] = uint8_t(v);
  } else {
    std::memcpy(row + 2 * index, &v, 2);
  }
}

inline uint16_t To214(int32_t v10) { return uint16_t(((v10 << 6) * 1197 - 4900743) >> 12); }

// A 10-bit result of the plain form as the raster's element.
inline uint16_t Plain10(RgbRaster r, int32_t v) {
  switch (r) {
    case RgbRaster::kUchar: return uint16_t(Clamp((v + 2) >> 2, 1, 255));
    case RgbRaster::kUshort214: return To214(v);
    default: return uint16_t(v << 6);
  }
}

uint16_t OpaqueAlpha(RgbRaster r) {
  return r == RgbRaster::kUchar ? 255 : r == RgbRaster::kUshort214 ? 16384 : 65535;
}

BlockWalkSpec SpecOf(RgbRaster r, uint8_t elementsPerPixel, bool rgbSource, bool simd) {
  // Chroma preparation: every YCbCr body but RGB_USHORT_10_6's; the SIMD
  // bodies read full-resolution source blocks as rows of halves and round
  // reduced-resolution means up; the plain RGB_SHORT body leaves row 4 of a
  // half-resolution 4:1:1 block as cut.
  ChromaRules chroma;
  chroma.prepare = !rgbSource && r != RgbRaster::kUshort106;
  chroma.halfRows = chroma.roundUpReduced = simd;
  chroma.keepRowFour = !simd && r == RgbRaster::kShort;
  return BlockWalkSpec{uint8_t(ElementBytes(r)), elementsPerPixel, rgbSource, chroma};
}

struct PlainSink {
  const CDCTOutputFormatter& f;
  RgbRaster raster;
  void Prepare(uint32_t, int16_t*) const {}
  void Line(uint8_t* row, const BlockLine& l) const {
    const uint32_t half = l.pairs / 2, pairBytes = 8 * ElementBytes(raster);
    for (uint32_t i = 0; i < l.pairs; ++i) {
      const int16_t* y = i < half ? l.left[0] + 2 * i : l.right[0] + 2 * (i - half);
      RgbBlockPixelPair(raster, row + i * pairBytes, f.pairPositions, y, l.left[1] + i, l.left[2] + i,
                        i + 1 == l.pairs ? 0 : 1, f.rgbMatrix);
    }
  }
};

// The SIMD bodies' samples for the group conversion: RGB_UCHAR takes the
// 10-bit values (s >> 4); the 16-bit rasters the 16-bit words 4 s, fraction
// bits included (params.luma16 and chroma16). Samples are clamped to
// 0..16383 first (a negative sample is black).
struct SimdSink {
  RgbRaster raster;
  RgbLineFn line16, model;
  RgbLineParams params;
  void Prepare(uint32_t, int16_t*) const {}
  uint16_t Sample(int16_t s) const {
    const int32_t v = Clamp(s, 0, 16383);
    return uint16_t(params.luma16 ? 4 * v : v >> 4);
  }
  void Line(uint8_t* row, const BlockLine& l) const {
    const uint32_t n = 2 * l.pairs, half = l.pairs;  // pixels; samples per half
    uint16_t y[16], cb[8], cr[8];
    for (uint32_t i = 0; i < n; ++i) y[i] = Sample(i < half ? l.left[0][i] : l.right[0][i - half]);
    for (uint32_t i = 0; i < l.pairs; ++i) {
      cb[i] = Sample(l.left[1][i]);
      cr[i] = Sample(l.left[2][i]);
    }
    (n == 16 && line16 ? line16 : model)(y, cb, cr, row, n, params);
    if (raster == RgbRaster::kShort) {
      for (uint32_t i = 0; i < 4 * n; ++i) {
        uint16_t w;
        std::memcpy(&w, row + 2 * i, 2);
        w = uint16_t(std::min(65535, w + (w >> 8)));
        std::memcpy(row + 2 * i, &w, 2);
      }
    }
  }
};

// The element of an R, G or B sample.
uint16_t RgbElement(RgbRaster r, bool simd, int16_t sample) {
  const int32_t s = std::max<int32_t>(0, sample);
  const int32_t v10 = std::min(1023, (s + 8) >> 4);
  switch (r) {
    case RgbRaster::kUchar: {
      const int32_t b = std::min(255, (v10 + 2) >> 2);
      return uint16_t(simd ? b : std::max(1, b));
    }
    case RgbRaster::kShort: {
      const int32_t m = std::min(s, 16320);
      return uint16_t(4 * m + (m >> 6));
    }
    case RgbRaster::kUshort106: return uint16_t(v10 << 6);
    default: return To214(v10);
  }
}

struct RgbSourceSink {
  RgbRaster raster;
  bool simd;
  uint32_t elements;    // 3 or 4 a pixel
  uint16_t pos[4];      // R, G, B, alpha positions inside a pixel
  void Prepare(uint32_t, int16_t*) const {}
  void Line(uint8_t* row, const BlockLine& l) const {
    const uint32_t half = l.pairs / 2;
    const uint16_t alpha = OpaqueAlpha(raster);
    for (uint32_t i = 0; i < l.pairs; ++i) {
      const uint32_t at = i < half ? 2 * i : 2 * (i - half);
      const int16_t* const* src = i < half ? l.left : l.right;
      for (uint32_t px = 0; px < 2; ++px) {
        const uint32_t base = (2 * i + px) * elements;
        for (int c = 0; c < 3; ++c) Put(raster, row, base + pos[c], RgbElement(raster, simd, src[c][at + px]));
        if (elements == 4) Put(raster, row, base + pos[3], alpha);
      }
    }
  }
};

}  // namespace

void RgbBlockPixelPair(RgbRaster raster, uint8_t* dst, const uint16_t* positions, const int16_t* y,
                       const int16_t* cb, const int16_t* cr, uint8_t next, uint32_t rgbMatrix) {
  const RgbCoefficients& k = RgbCoefficientsFor(rgbMatrix);
  const int32_t u = Sample10(cb[0]), v = Sample10(cr[0]);
  const int32_t un = Sample10(cb[next]), vn = Sample10(cr[next]);
  const int32_t chroma[2][2] = {{u, v}, {(u + un + 1) >> 1, (v + vn + 1) >> 1}};
  for (uint32_t px = 0; px < 2; ++px) {
    int32_t rgb[3];
    RgbPixel10(Sample10(y[px]), chroma[px][0], chroma[px][1], k, rgb);
    Put(raster, dst, 4 * px + positions[0], 0);
    for (int c = 0; c < 3; ++c) Put(raster, dst, 4 * px + positions[1 + c], Plain10(raster, rgb[c]));
  }
}

int32_t FormatYuvRgbBlocks(CDCTOutputFormatter& f, const RgbBlockForm& form, const int16_t* blocks,
                           uint8_t* dst, uint32_t count, OutputPlacement* placement) {
  if (const int32_t st = CheckBlockCall(f, blocks, dst, placement)) return st;
  if (form.simd && f.componentOrder != 4 && f.componentOrder != 8) return kFmtNotOffered;
  // The 16-bit SIMD bodies write full resolution only.
  if (form.simd && form.raster != RgbRaster::kUchar && f.resolution != 1) return kFmtNotOffered;
  // RGB_USHORT_10_6 has no chroma preparation: 4:1:1 and alternate-line
  // 4:2:0 blocks would be written as 4:2:2.
  if (form.raster == RgbRaster::kUshort106 && (f.chromaSubsampling == 32 || f.chromaSubsampling == 8))
    return kFmtNotOffered;
  // Four components a pixel: the derived line of a three-component order
  // (0x40, 0x80: OutputGeometry.h) cannot hold them.
  if (!f.rowStride && ComponentsPerPixel(2, f.componentOrder) == 3) return kFmtBadGeometry;
  const BlockWalkSpec spec = SpecOf(form.raster, 4, false, form.simd);
  const int32_t st = PrepareBlockWalk(f, blocks, dst, count, placement, spec);
  if (st != kFmtOk) return st;
  static const uint16_t kArgb[4] = {0, 1, 2, 3}, kBgra[4] = {3, 2, 1, 0};
  std::memcpy(f.pairPositions, f.componentOrder == 4 ? kArgb : kBgra, sizeof(kArgb));
  if (!form.simd) {
    PlainSink sink{f, form.raster};
    RunBlockWalk(f, blocks, dst, count, *placement, spec, sink);
    return kFmtOk;
  }
  const RgbLineKernels& kernels = RgbKernelsFor(form.raster);
  SimdSink sink{form.raster, form.rowKernel ? kernels.simd : nullptr, kernels.model,
                RgbLineParams{&RgbCoefficientsFor(f.rgbMatrix), f.componentOrder,
                              OpaqueAlpha(form.raster), form.raster != RgbRaster::kUchar,
                              form.raster != RgbRaster::kUchar}};
  RunBlockWalk(f, blocks, dst, count, *placement, spec, sink);
  return kFmtOk;
}

int32_t FormatRgbSourceRgbBlocks(CDCTOutputFormatter& f, const RgbBlockForm& form,
                                 const int16_t* blocks, uint8_t* dst, uint32_t count,
                                 OutputPlacement* placement) {
  if (const int32_t st = CheckBlockCall(f, blocks, dst, placement)) return st;
  RgbSourceSink sink{form.raster, form.simd, 4, {0, 0, 0, 0}};
  switch (f.componentOrder) {
    case 64: sink.elements = 3, sink.pos[0] = 0, sink.pos[1] = 1, sink.pos[2] = 2; break;
    case 128: sink.elements = 3, sink.pos[0] = 2, sink.pos[1] = 1, sink.pos[2] = 0; break;
    case 4: sink.pos[0] = 1, sink.pos[1] = 2, sink.pos[2] = 3, sink.pos[3] = 0; break;
    case 8: sink.pos[0] = 2, sink.pos[1] = 1, sink.pos[2] = 0, sink.pos[3] = 3; break;
    default: return kFmtNotOffered;
  }
  // The plain bodies take the pixel size from the chroma code as well: 2
  // three elements, 4 four; a code that does not agree with the order is
  // refused (the pixel form follows the order alone).
  if (!form.simd && f.chromaSubsampling != (sink.elements == 3 ? 2u : 4u)) return kFmtNotOffered;
  if (form.simd && f.resolution != 1) return kFmtNotOffered;
  const BlockWalkSpec spec = SpecOf(form.raster, uint8_t(sink.elements), true, form.simd);
  const int32_t st = PrepareBlockWalk(f, blocks, dst, count, placement, spec);
  if (st != kFmtOk) return st;
  RunBlockWalk(f, blocks, dst, count, *placement, spec, sink);
  return kFmtOk;
}

}  // namespace avci
