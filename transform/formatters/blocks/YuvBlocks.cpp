#include "transform/formatters/blocks/YuvBlocks.h"

#include <algorithm>
#include <cstring>

#include "transform/ColorConversion.h"
#include "transform/formatters/blocks/BlockWalk.h"

namespace avci {

namespace {

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(hi, std::max(lo, v)); }

// Element of a YCbCr block sample.
inline uint16_t Element(YuvBlockRaster r, bool simd, int32_t s) {
  s = std::max(0, int32_t(s));
  if (r == YuvBlockRaster::kUchar) {
    const int32_t v = std::min(255, (s + 32) >> 6);
    return uint16_t(simd ? Clamp(v, 1, 254) : v);
  }
  const int32_t w = std::min(s, 16383) * 4;
  return uint16_t(simd ? Clamp(w, 0x0100, 0xFEFF) : w);
}

inline void Put(uint8_t* row, YuvBlockRaster r, uint32_t index, uint16_t v) {
  if (r == YuvBlockRaster::kUchar) {
    row[index] = uint8_t(v);
  } else {
    std::memcpy(row + 2 * index, &v, 2);
  }
}

void SetPairPositions(CDCTOutputFormatter& f) {
  static const uint16_t kCbFirst[4] = {1, 0, 3, 2}, kYFirst[4] = {0, 1, 2, 3};
  std::memcpy(f.pairPositions, f.componentOrder == 2 ? kCbFirst : kYFirst, sizeof(kYFirst));
}

BlockWalkSpec SpecOf(const YuvBlockForm& form, bool rgbSource) {
  const bool uchar = form.raster == YuvBlockRaster::kUchar;
  return BlockWalkSpec{uint8_t(uchar ? 1 : 2), 2, rgbSource, uchar && !rgbSource};
}

struct YuvSink {
  const CDCTOutputFormatter& f;
  const OutputPlacement& placement;
  YuvBlockForm form;
  bool roundUpChroma;
  const OptColorConversion* conversion;  // null: no matrix conversion

  void Prepare(int16_t* mb) const {
    if (!conversion) return;
    for (int i = 0; i < 512; ++i) mb[i] = int16_t(std::max<int16_t>(0, mb[i]));
    uint16_t* w = reinterpret_cast<uint16_t*>(mb);
    conversion->ConvertBlocks(w, w, 1, &placement);
  }

  void Line(uint8_t* row, const BlockLine& l) const {
    if (form.rowKernel && l.pairs == 8) {
      (form.raster == YuvBlockRaster::kUchar ? YuvBlockRowUcharSse2 : YuvBlockRowUshort106Sse2)(
          l.left[0], l.right[0], l.left[1], l.left[2], row, f.componentOrder);
      return;
    }
    const uint16_t* pos = f.pairPositions;
    const uint32_t half = l.pairs / 2;
    for (uint32_t i = 0; i < l.pairs; ++i) {
      const int16_t* y = i < half ? l.left[0] + 2 * i : l.right[0] + 2 * (i - half);
      const uint16_t v[4] = {Element(form.raster, form.simd, y[0]),
                             Element(form.raster, form.simd, l.left[1][i]),
                             Element(form.raster, form.simd, y[1]),
                             Element(form.raster, form.simd, l.left[2][i])};
      for (int k = 0; k < 4; ++k) Put(row, form.raster, 4 * i + pos[k], v[k]);
    }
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
  bool roundUpChroma = false;
  const RgbCoefs& k;

  void Prepare(int16_t*) const {}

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

  void Line(uint8_t* row, const BlockLine& l) const {
    const uint16_t* pos = f.pairPositions;
    const uint32_t half = l.pairs / 2;
    for (uint32_t i = 0; i < l.pairs; ++i) {
      const uint32_t at = i < half ? 2 * i : 2 * (i - half);
      const int16_t* const* src = i < half ? l.left : l.right;
      int32_t p0[3], p1[3];
      Pixel(src[0][at], src[1][at], src[2][at], p0);
      Pixel(src[0][at + 1], src[1][at + 1], src[2][at + 1], p1);
      uint16_t v[4];
      if (form.simd) {
        const int shift = form.raster == YuvBlockRaster::kUchar ? 8 : 0;
        auto lim = [&](int32_t x) { return uint16_t(Clamp(x, 0x0100, 0xFEFF) >> shift); };
        v[0] = lim(p0[0]), v[1] = lim(p0[1]), v[2] = lim(p1[0]), v[3] = lim(p0[2]);
      } else {
        const int32_t hi = form.raster == YuvBlockRaster::kUchar ? 255 : 65535;
        v[0] = uint16_t(p0[0]);
        v[1] = uint16_t((Clamp(p0[1], 0, hi) + Clamp(p1[1], 0, hi)) >> 1);
        v[2] = uint16_t(p1[0]);
        v[3] = uint16_t((Clamp(p0[2], 0, hi) + Clamp(p1[2], 0, hi)) >> 1);
      }
      for (int c = 0; c < 4; ++c) Put(row, form.raster, 4 * i + pos[c], v[c]);
    }
  }
};

}  // namespace

int32_t FormatYuvBlocks(CDCTOutputFormatter& f, const YuvBlockForm& form, const int16_t* blocks,
                        uint8_t* dst, uint32_t count, OutputPlacement* placement) {
  const BlockWalkSpec spec = SpecOf(form, false);
  const int32_t st = PrepareBlockWalk(f, blocks, dst, placement, spec);
  if (st != kFmtOk) return st;
  SetPairPositions(f);
  OptColorConversion conversion;
  const bool convert = form.simd && f.matrixConversion != 0;
  if (convert) static_cast<Formatter&>(conversion) = f;
  YuvSink sink{f, *placement, form, form.simd, convert ? &conversion : nullptr};
  RunBlockWalk(f, blocks, dst, count, *placement, spec, sink);
  return kFmtOk;
}

int32_t FormatRgbSourceYuvBlocks(CDCTOutputFormatter& f, const YuvBlockForm& form,
                                 const int16_t* blocks, uint8_t* dst, uint32_t count,
                                 OutputPlacement* placement) {
  const BlockWalkSpec spec = SpecOf(form, true);
  if (!f.ready) return kFmtNotReady;
  if (!blocks || !dst || !placement) return kFmtNullPointer;
  if (!form.simd && f.chromaSubsampling != 1) return kFmtNotOffered;
  const int32_t st = PrepareBlockWalk(f, blocks, dst, placement, spec);
  if (st != kFmtOk) return st;
  SetPairPositions(f);
  RgbSourceSink sink{f, form, false, f.rgbMatrix ? kRgbTo601 : kRgbTo709};
  RunBlockWalk(f, blocks, dst, count, *placement, spec, sink);
  return kFmtOk;
}

}  // namespace avci
