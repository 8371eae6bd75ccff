// The plain line kernels of the RGB rasters: the group conversion's model
// (the SIMD kernels' twin), the plain classes' own 4:2:2 and 4:2:0 forms,
// the pixel writers and the vertical chroma averages.
#include "transform/formatters/rgb/RgbLines.h"

#include <algorithm>

namespace avci {

const RgbCoefficients kRec601Rgb = {22458, 5512, 11439, 28384};
const RgbCoefficients kRec709Rgb = {25226, 3001, 7499, 29724};

namespace {

inline void PutWord(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// 16-bit scaled chroma word of a sample.
inline uint32_t Chroma16(uint16_t c, bool chroma16) { return chroma16 ? c : uint32_t(c << 6) & 0xFFFFu; }
// 10-bit chroma value of a sample.
inline int32_t Chroma10(uint16_t c, bool chroma16) { return chroma16 ? int32_t(c >> 6) : int32_t(c); }

// A 10-bit result (0..1023) into each raster by the plain classes' rules:
// bytes (v + 2) >> 2 limited to 1..255; words v << 6, or its 2.14 value.
template <RgbRaster R> uint16_t Map10(int32_t v) {
  v = std::min(1023, std::max(0, v));
  switch (R) {
    case RgbRaster::kUchar: return uint16_t(std::min(255, std::max(1, (v + 2) >> 2)));
    case RgbRaster::kShort: return uint16_t(v << 6);
    case RgbRaster::kUshort106: return uint16_t(v << 6);
    case RgbRaster::kUshort214: return MapTo214(uint32_t(v) << 6);
  }
  return 0;
}


}  // namespace

// ---------------------------------------------------------------- writers

void StoreRgbPixel(RgbRaster raster, uint8_t* dst, uint32_t order, uint16_t r, uint16_t g,
                   uint16_t b, uint16_t a) {
  const uint16_t w[4] = {order == 8 ? b : a, order == 8 ? g : r, order == 8 ? r : g,
                         order == 8 ? a : b};
  if (raster == RgbRaster::kUchar) {
    for (int i = 0; i < 4; ++i) dst[i] = uint8_t(w[i]);
  } else {
    for (int i = 0; i < 4; ++i) PutWord(dst + 2 * i, w[i]);
  }
}

void StoreRgbShortPixel_BGRA(uint16_t* pixel, uint16_t r, uint16_t g, uint16_t b) {
  StoreRgbPixel(RgbRaster::kShort, reinterpret_cast<uint8_t*>(pixel), 8, r, g, b, 65535);
}
void StoreRgbShortPixel_ARGB(uint16_t* pixel, uint16_t r, uint16_t g, uint16_t b) {
  StoreRgbPixel(RgbRaster::kShort, reinterpret_cast<uint8_t*>(pixel), 4, r, g, b, 65535);
}

// ---------------------------------------------------------------- averages

void AverageRows16(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    out[i] = uint16_t(((uint32_t(a[i] << 6) & 0xFFFFu) + (uint32_t(b[i] << 6) & 0xFFFFu) + 1u) >> 1);
}

// ---------------------------------------------------------------- group conversion

void ConvertGroupModel(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t n,
                       const RgbCoefficients& k, bool chroma16, uint16_t* r, uint16_t* g,
                       uint16_t* b, bool luma16) {
  int64_t tr[8], tg[8], tb[8];
  const uint32_t pairs = n / 2;
  for (uint32_t j = 0; j < pairs; ++j) {
    const int64_t u = int64_t(Chroma16(cb[j], chroma16)) - 32768;
    const int64_t v = int64_t(Chroma16(cr[j], chroma16)) - 32768;
    tr[j] = k.kR * v;
    tg[j] = k.kGb * u + k.kGr * v;
    tb[j] = k.kB * u;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = i / 2;
    const bool own = (i & 1) == 0 || j + 1 == pairs;
    const int64_t TR = own ? tr[j] : (tr[j] + tr[j + 1]) >> 1;
    const int64_t TG = own ? tg[j] : (tg[j] + tg[j + 1]) >> 1;
    const int64_t TB = own ? tb[j] : (tb[j] + tb[j + 1]) >> 1;
    const int64_t Y = int64_t(luma16 ? uint32_t(y[i]) : uint32_t(y[i] << 6) & 0xFFFFu) << 14;
    r[i] = uint16_t(ClampComponent((Y + TR + 8192) >> 14));
    g[i] = uint16_t(ClampComponent((Y - TG + 8192) >> 14));
    b[i] = uint16_t(ClampComponent((Y + TB + 8192) >> 14));
  }
}

template <RgbRaster R>
void ModelLine(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint8_t* dst,
               uint32_t width, const RgbLineParams& p) {
  const uint32_t bpp = RgbBytesPerPixel(R);
  uint16_t r[16], g[16], b[16];
  for (uint32_t x = 0; x < width; x += 16) {
    const uint32_t n = std::min(16u, width - x);
    ConvertGroupModel(y + x, cb + x / 2, cr + x / 2, n, *p.k, p.chroma16, r, g, b, p.luma16);
    for (uint32_t i = 0; i < n; ++i)
      StoreRgbPixel(R, dst + size_t(x + i) * bpp, p.order, MapComponent<R>(r[i]), MapComponent<R>(g[i]),
                    MapComponent<R>(b[i]), p.alpha);
  }
}

// ---------------------------------------------------------------- plain 4:2:2

void RgbPixel10(int32_t y, int32_t cb, int32_t cr, const RgbCoefficients& k, int32_t rgb[3]) {
  const int64_t Y = int64_t(y) << 14;
  const int64_t v[3] = {(Y + int64_t(k.kR) * (cr - 512) + 8192) >> 14,
                        (Y - int64_t(k.kGb) * (cb - 512) - int64_t(k.kGr) * (cr - 512) + 8192) >> 14,
                        (Y + int64_t(k.kB) * (cb - 512) + 8192) >> 14};
  for (int i = 0; i < 3; ++i) rgb[i] = int32_t(std::min<int64_t>(1023, std::max<int64_t>(0, v[i])));
}

// RGB_UCHAR, RGB_USHORT_10_6, RGB_USHORT_2_14: 10-bit results,
// v = clamp(((y << 14) + k * (c - 512) + 8192) >> 14, 0, 1023); the odd
// pixel's chroma is the mean of its pair's and the next pair's samples
// (rounded half up for RGB_UCHAR, down for the word rasters), except the
// last pixel of a group of 16 and of the row.
template <RgbRaster R>
void Plain422Line(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint8_t* dst,
                  uint32_t width, const RgbLineParams& p) {
  const RgbCoefficients& k = *p.k;
  const int32_t up = R == RgbRaster::kUchar ? 1 : 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t j = i / 2;
    int32_t u = Chroma10(cb[j], p.chroma16), v = Chroma10(cr[j], p.chroma16);
    const bool own = (i & 1) == 0 || (i & 15) == 15 || i + 1 >= width;
    if (!own) {
      u = (u + Chroma10(cb[j + 1], p.chroma16) + up) >> 1;
      v = (v + Chroma10(cr[j + 1], p.chroma16) + up) >> 1;
    }
    int32_t c[3];
    RgbPixel10(y[i], u, v, k, c);
    StoreRgbPixel(R, dst + size_t(i) * RgbBytesPerPixel(R), p.order, Map10<R>(c[0]), Map10<R>(c[1]),
                  Map10<R>(c[2]), p.alpha);
  }
}

// ---------------------------------------------------------------- plain 4:2:0

// Terms of one chroma pair and the luma scale of one pixel, per raster:
//  RGB_UCHAR: 8-bit first; y8 = clamp((Y + 2) >> 2, 1, 255), likewise cb8,
//    cr8; Yv = 16 y8; C' = 64 c8 - 8192; terms (k * C') >> 16; pixel
//    (Yv + t) >> 2 in 10-bit terms.
//  RGB_SHORT: full precision; terms k * ((c << 6) - 32768); pixel
//    ((y << 20) + t + 8192) >> 14, clamped to 0..65535.
//  RGB_USHORT_10_6 / 2_14: 12-bit, truncating; terms (k * 16 (c - 512)) >> 16;
//    pixel (4 y + t) >> 2.
// The odd pixel takes the rounded mean (t + t' + 1) >> 1 of its pair's and
// the next pair's terms (no groups), the row's last pixel its own pair's.
template <RgbRaster R>
void Plain420Line(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint8_t* dst,
                  uint32_t width, const RgbLineParams& p) {
  const RgbCoefficients& k = *p.k;
  const uint32_t pairs = width / 2;
  auto terms = [&](uint32_t j, int64_t t[3]) {
    int64_t u, v;
    if (R == RgbRaster::kUchar) {
      const int32_t u8 = std::min(255, std::max(1, (Chroma10(cb[j], p.chroma16) + 2) >> 2));
      const int32_t v8 = std::min(255, std::max(1, (Chroma10(cr[j], p.chroma16) + 2) >> 2));
      u = int16_t(64 * u8 - 8192);
      v = int16_t(64 * v8 - 8192);
    } else if (R == RgbRaster::kShort) {
      u = int64_t(Chroma16(cb[j], p.chroma16)) - 32768;
      v = int64_t(Chroma16(cr[j], p.chroma16)) - 32768;
    } else {
      u = int16_t(16 * (Chroma10(cb[j], p.chroma16) - 512));
      v = int16_t(16 * (Chroma10(cr[j], p.chroma16) - 512));
    }
    if (R == RgbRaster::kShort) {
      t[0] = k.kR * v;
      t[1] = k.kGb * u + k.kGr * v;
      t[2] = k.kB * u;
    } else {
      t[0] = (k.kR * v) >> 16;
      t[1] = (k.kGb * u + k.kGr * v) >> 16;
      t[2] = (k.kB * u) >> 16;
    }
  };
  int64_t cur[3] = {}, next[3] = {};
  if (pairs) terms(0, cur);
  for (uint32_t j = 0; j < pairs; ++j) {
    const bool last = j + 1 == pairs;
    if (!last) terms(j + 1, next);
    for (uint32_t e = 0; e < 2; ++e) {
      int64_t t[3];
      for (int c = 0; c < 3; ++c) t[c] = (e == 0 || last) ? cur[c] : (cur[c] + next[c] + 1) >> 1;
      const uint32_t i = 2 * j + e;
      uint16_t out[3];
      if (R == RgbRaster::kShort) {
        const int64_t Y = int64_t(uint32_t(y[i] << 6) & 0xFFFFu) << 14;
        out[0] = uint16_t(ClampComponent((Y + t[0] + 8192) >> 14));
        out[1] = uint16_t(ClampComponent((Y - t[1] + 8192) >> 14));
        out[2] = uint16_t(ClampComponent((Y + t[2] + 8192) >> 14));
      } else {
        const int64_t Y = R == RgbRaster::kUchar
                              ? 16 * std::min(255, std::max(1, (int32_t(y[i]) + 2) >> 2))
                              : 4 * int64_t(y[i]);
        out[0] = Map10<R>(int32_t((Y + t[0]) >> 2));
        out[1] = Map10<R>(int32_t((Y - t[1]) >> 2));
        out[2] = Map10<R>(int32_t((Y + t[2]) >> 2));
      }
      StoreRgbPixel(R, dst + size_t(i) * RgbBytesPerPixel(R), p.order, out[0], out[1], out[2],
                    p.alpha);
    }
    for (int c = 0; c < 3; ++c) cur[c] = next[c];
  }
}

template void ModelLine<RgbRaster::kUchar>(const uint16_t*, const uint16_t*, const uint16_t*,
                                           uint8_t*, uint32_t, const RgbLineParams&);
template void ModelLine<RgbRaster::kShort>(const uint16_t*, const uint16_t*, const uint16_t*,
                                           uint8_t*, uint32_t, const RgbLineParams&);
template void ModelLine<RgbRaster::kUshort106>(const uint16_t*, const uint16_t*, const uint16_t*,
                                               uint8_t*, uint32_t, const RgbLineParams&);
template void ModelLine<RgbRaster::kUshort214>(const uint16_t*, const uint16_t*, const uint16_t*,
                                               uint8_t*, uint32_t, const RgbLineParams&);

const RgbLineKernels& RgbKernelsFor(RgbRaster r) {
  using R = RgbRaster;
  // The plain RGB_SHORT 4:2:2 form is the group conversion itself.
  static const RgbLineKernels kUchar = {SimdLine<R::kUchar>, ModelLine<R::kUchar>,
                                        Plain422Line<R::kUchar>, Plain420Line<R::kUchar>};
  static const RgbLineKernels kShort = {SimdLine<R::kShort>, ModelLine<R::kShort>,
                                        ModelLine<R::kShort>, Plain420Line<R::kShort>};
  static const RgbLineKernels k106 = {SimdLine<R::kUshort106>, ModelLine<R::kUshort106>,
                                      Plain422Line<R::kUshort106>, Plain420Line<R::kUshort106>};
  static const RgbLineKernels k214 = {SimdLine<R::kUshort214>, ModelLine<R::kUshort214>,
                                      Plain422Line<R::kUshort214>, Plain420Line<R::kUshort214>};
  return ForRaster(r, kUchar, kShort, k106, k214);
}

}  // namespace avci
