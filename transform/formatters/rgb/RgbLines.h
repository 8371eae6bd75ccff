// Line kernels of the RGB output formatters: YCbCr rows of 10-bit samples to
// rows of RGB pixels with four components each.
//
// Every kernel has the shape line(y, cb, cr, dst, width, params): width luma
// samples, width / 2 chroma samples of each component, width pixels written
// at dst (no alignment asked of any pointer). Pixel orders, by component
// order code: 8 gives B G R A (B at the lowest address); 4 gives A R G B.
// The plain kernels write A R G B for every code other than 8; the callers of
// the SIMD kernels refuse codes other than 4 and 8 before calling.
//
// Chroma comes either as 10-bit samples or, when params.chroma16 is set, as
// 16-bit scaled words (a 10-bit value times 64, so that the exact mean of two
// rows, a multiple of 32, keeps its half).
//
// Conversion: the Rec.601 and Rec.709 YCbCr-to-RGB coefficients times
// 16384 * 219 / 224, so luma keeps weight 1.0 and R, G and B keep the video
// range of the luma (64 black, 940 white in 10-bit terms).
//
// Two arithmetics:
//  - the 16-pixel group conversion (the SIMD classes, and the plain
//    RGB_SHORT class at 4:2:2): 16-bit components at full precision,
//    V = clamp((y << 20) + k * ((c << 6) - 32768) + 8192) >> 14, 0..65535);
//    odd pixel 2j+1 takes the floor mean of the chroma terms of pairs j and
//    j+1, except the last pixel of every group of 16 pixels (and of the row),
//    which takes its own pair's terms. Each raster stores a map of V: RGB_SHORT
//    V itself, RGB_USHORT_10_6 V & 0xFFC0, RGB_USHORT_2_14
//    ((V >> 1) * 2394 - 4900743) >> 12, RGB_UCHAR min(255, (V + 128) >> 8).
//  - the plain classes' own forms, each stated above its kernel below.
#pragma once
#include <cstdint>

namespace avci {

enum class RgbRaster : uint8_t {
  kUchar,      // 4 bytes a pixel
  kShort,      // 4 words a pixel, 16-bit precision
  kUshort106,  // 4 words a pixel, 10 bits at the top of each word
  kUshort214,  // 4 words a pixel, signed 2.14 fixed point (16384 = 1.0)
};

// The one of four per-raster values that belongs to r (RGB_SHORT's for a
// value outside the enumeration).
template <class T>
const T& ForRaster(RgbRaster r, const T& uchar, const T& shortValue, const T& u106, const T& u214) {
  switch (r) {
    case RgbRaster::kUchar: return uchar;
    case RgbRaster::kShort: return shortValue;
    case RgbRaster::kUshort106: return u106;
    case RgbRaster::kUshort214: return u214;
  }
  return shortValue;
}

constexpr uint32_t RgbBytesPerPixel(RgbRaster r) { return r == RgbRaster::kUchar ? 4u : 8u; }
// DF_ComponentType_t of a raster (the row bytes of transform/OutputGeometry.h).
constexpr uint32_t RgbComponentType(RgbRaster r) {
  return r == RgbRaster::kUchar ? 1u : r == RgbRaster::kShort ? 16u : r == RgbRaster::kUshort106 ? 4u : 8u;
}

// Chroma weights in 14 fractional bits: Cr to R, Cb to G, Cr to G, Cb to B.
struct RgbCoefficients {
  int32_t kR, kGb, kGr, kB;
};
extern const RgbCoefficients kRec601Rgb;  // 22458, 5512, 11439, 28384
extern const RgbCoefficients kRec709Rgb;  // 25226, 3001, 7499, 29724
// rgbMatrix nonzero: Rec.601; 0: Rec.709.
inline const RgbCoefficients& RgbCoefficientsFor(uint32_t rgbMatrix) {
  return rgbMatrix ? kRec601Rgb : kRec709Rgb;
}

struct RgbLineParams {
  const RgbCoefficients* k;
  uint32_t order;    // component order code
  uint16_t alpha;    // the alpha element (a byte for RGB_UCHAR)
  bool chroma16;     // cb, cr are 16-bit scaled words
  bool luma16 = false;  // y are 16-bit scaled words (a 10-bit value times 64, with fraction bits)
};

using RgbLineFn = void (*)(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                           uint8_t* dst, uint32_t width, const RgbLineParams& p);

// ---- the maps of a 16-bit component V (0..65535) into each raster
inline uint16_t MapTo106(uint32_t v) { return uint16_t(v & 0xFFC0u); }
inline uint16_t MapTo214(uint32_t v) {
  return uint16_t((int32_t(v >> 1) * 2394 - 4900743) >> 12);
}
inline uint8_t MapToUchar(uint32_t v) { return uint8_t(v + 128u > 65535u ? 255u : (v + 128u) >> 8); }
// The raster's map of V.
template <RgbRaster R> inline uint16_t MapComponent(uint32_t v) {
  switch (R) {
    case RgbRaster::kUchar: return MapToUchar(v);
    case RgbRaster::kShort: return uint16_t(v);
    case RgbRaster::kUshort106: return MapTo106(v);
    case RgbRaster::kUshort214: return MapTo214(v);
  }
  return 0;
}
// clamp(v, 0, 65535).
inline int64_t ClampComponent(int64_t v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }

// ---- pixel writers and group packers of RGB_SHORT, the one packing of every
// raster (RGB_UCHAR narrows the packed words to bytes)

// One pixel of four words: B G R 65535 / 65535 R G B.
void StoreRgbShortPixel_BGRA(uint16_t* pixel, uint16_t r, uint16_t g, uint16_t b);
void StoreRgbShortPixel_ARGB(uint16_t* pixel, uint16_t r, uint16_t g, uint16_t b);
// One pixel of the raster with the given alpha element, order 8 B G R A,
// every other code A R G B; 16-bit elements little-endian.
void StoreRgbPixel(RgbRaster raster, uint8_t* dst, uint32_t order, uint16_t r, uint16_t g,
                   uint16_t b, uint16_t a);

// 16 pixels (128 bytes) from component rows of eight words: pixel i (0..7)
// takes word i of r0, g0, b0 and a; pixel 8 + i word i of r1, g1, b1 and a.
void PackRgbShortGroup_BGRA(uint16_t* dst, const uint16_t* r0, const uint16_t* g0,
                            const uint16_t* b0, const uint16_t* r1, const uint16_t* g1,
                            const uint16_t* b1, const uint16_t* a);
void PackRgbShortGroup_ARGB(uint16_t* dst, const uint16_t* r0, const uint16_t* g0,
                            const uint16_t* b0, const uint16_t* r1, const uint16_t* g1,
                            const uint16_t* b1, const uint16_t* a);

// ---- the plain classes' 10-bit form of one pixel: R, G, B =
// clamp(((y << 14) + k * (c - 512) + 8192) >> 14, 0, 1023).
void RgbPixel10(int32_t y, int32_t cb, int32_t cr, const RgbCoefficients& k, int32_t rgb[3]);

// ---- the 16-pixel group conversion

// Components V of up to 16 pixels (n even) of one group: y[n], cb[n/2],
// cr[n/2]; the last pixel of the group takes its own pair's terms. With
// luma16 the luma is given as 16-bit words (taken as they are).
void ConvertGroupModel(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t n,
                       const RgbCoefficients& k, bool chroma16, uint16_t* r, uint16_t* g,
                       uint16_t* b, bool luma16 = false);

// A raster's line kernels. simd: SSE2 groups with the model's tail; model:
// the plain statement of the same arithmetic (equal byte for byte).
// plain422 / plain420: the plain classes' 4:2:2 and 4:2:0 rows.
struct RgbLineKernels {
  RgbLineFn simd;
  RgbLineFn model;
  RgbLineFn plain422;
  RgbLineFn plain420;
};
const RgbLineKernels& RgbKernelsFor(RgbRaster r);

// ---- the vertical chroma mean of two rows (n samples) in 16-bit scaled
// words: ((a << 6) mod 65536 + (b << 6) mod 65536 + 1) >> 1. (The 10-bit
// mean (a + b + 1) >> 1 is the formatters' shared average, LineKernels.h.)
void AverageRows16(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
void AverageRows16Sse2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);

// The plain kernels by raster (tests reach them through RgbKernelsFor).
template <RgbRaster R> void ModelLine(const uint16_t*, const uint16_t*, const uint16_t*, uint8_t*,
                                      uint32_t, const RgbLineParams&);
template <RgbRaster R> void SimdLine(const uint16_t*, const uint16_t*, const uint16_t*, uint8_t*,
                                     uint32_t, const RgbLineParams&);

}  // namespace avci
