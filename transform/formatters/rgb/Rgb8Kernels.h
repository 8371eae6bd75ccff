// Row kernels of the RGB rasters from 8-bit YCbCr: one row of luma bytes
// with its chroma (two planes, or one line of interleaved Cb, Cr pairs) into
// one row of RGB pixels of four components.
//
// Four kernels:
//  - the plane kernel (the SIMD classes' FormatPlanes): planar chroma, Q14
//    weights (RgbCoefficients), SSE2 in steps of 32 pixels;
//      Y16 = y * s, C16 = (c - 128) * s with s = 257 for RGB_SHORT, else 256;
//      terms TR = kR Cr16, TG = kGb Cb16 + kGr Cr16, TB = kB Cb16;
//      the odd pixel of pair j takes (T(j) + T(j+1)) >> 1, except the last
//      pixel of every group of 16 pixels and of the row (its own pair);
//      V = clamp((Y16 << 14 +- T + 8192) >> 14, 0, 65535);
//  - the line kernel (the SIMD classes' FormatLumaChromaLines): interleaved
//    chroma, Q13 weights of the nine-row table (Rgb8LineMatrix), SSE2 in
//    steps of 16 pixels, each step working the next step's chroma terms out
//    ahead (the odd pixels average across steps);
//      Y16 = y * s (s as above), C16 = c * 257 - 32768 (128 is not neutral);
//      the odd pixel takes (T(j) + T(j+1) + 1) >> 1, only the row's last
//      pixel its own pair's; V = clamp((Y16 << 13 +- T + 4096) >> 13, 0, 65535);
//  - the plain planes kernel (the plain classes' FormatPlanes): 8-bit
//    results, v = clamp((16384 y + k (c - 128) + 8192) >> 14, 0, 255), the odd
//    pixel's chroma (c + c' + 1) >> 1 of the samples (groups of 16 as above);
//  - the plain line kernel (the plain classes' FormatLumaChromaLines): the
//    16.16 nine-word matrices of Rgb8PlainMatrix, 8-bit results (see
//    Rgb8PlainLineRow).
// Each raster stores a map of V (RgbLines.h: V, V & 0xFFC0, the 2.14 map,
// bytes (V + 128) >> 8 limited to 255) and of an 8-bit v (v, v << 8 into the
// 2.14 map). Pixel orders: 8 gives B G R A, every other code A R G B (the
// callers pass 4 or 8).
//
// A row with a vertical chroma mean names two chroma rows; the mean of two
// bytes is (a + b + 1) >> 1 in the SIMD kernels and their models, (a + b) >> 1
// in the plain line kernel, taken before anything else.
//
// Every SSE2 kernel equals its model byte for byte for every width: whole
// steps with unaligned loads, the rest of the row by the model; nothing
// beyond the row's pixels is read or written.
#pragma once
#include <cstdint>

#include "transform/formatters/rgb/RgbLines.h"

namespace avci {

// The sources of one row. Interleaved: cb points at (Cb, Cr) pairs and cr
// is not read. cb2 (and cr2) non-null: the chroma is the mean of two rows.
struct Rgb8Row {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  const uint8_t* cb2;
  const uint8_t* cr2;
};

struct Rgb8Params {
  const RgbCoefficients* k;  // Q14 (plane kernels) or Q13 (line kernel) weights
  const int32_t* m;          // plain line kernel: nine 16.16 words
  uint32_t order;            // 8: B G R A, else A R G B
  uint16_t alpha;
};

// Row of n pixels (n even) into dst.
using Rgb8RowFn = void (*)(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p);

// Where the SSE2 kernels put their stores: ordinary stores, or
// non-temporal stores past the cache (16-byte aligned rows; other rows get
// ordinary stores). An operation that streams ends with Rgb8StoreFence.
enum class Rgb8Store : uint8_t { kCached, kStream };
void Rgb8StoreFence();

// The nine-row table of the line kernel, Q13 (8192 = 1.0): Cr to R, Cb to
// G, Cr to G, Cb to B. Row 1 Rec.709 and row 8 Rec.601 keep the video range
// (219/224); rows 0, 2, 5, 7 the full range (255/224); rows 3, 4, 6 mix the
// FCC and Rec.601 weights. Index 0..8.
const RgbCoefficients& Rgb8LineMatrix(uint32_t index);
// The nine-row table of the plain line kernel: nine 16.16 words each, Y to
// R, Cb to R, Cr to R, Y to G, Cb to G, Cr to G, Y to B, Cb to B, Cr to B (the
// G chroma words are subtracted). Index 0..8.
const int32_t* Rgb8PlainMatrix(uint32_t index);
constexpr uint32_t kRgb8MatrixRows = 9;

// A raster's 8-bit kernels. plane / line: SSE2; planeModel / lineModel: the
// plain statement of the same arithmetic. plainPlane / plainLine: the plain
// classes' rows (RGB_UCHAR and RGB_USHORT_2_14 only; null otherwise).
struct Rgb8Kernels {
  Rgb8RowFn plane;       // cached stores
  Rgb8RowFn planeModel;
  Rgb8RowFn line;        // streaming stores
  Rgb8RowFn lineCached;  // the same with cached stores
  Rgb8RowFn lineModel;
  Rgb8RowFn plainPlane;
  Rgb8RowFn plainLine;
};
const Rgb8Kernels& Rgb8KernelsFor(RgbRaster r);

// The kernels by raster (tests reach them through Rgb8KernelsFor).
template <RgbRaster R> void Rgb8PlaneModel(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
template <RgbRaster R> void Rgb8LineModel(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
template <RgbRaster R, Rgb8Store S>
void Rgb8PlaneSse2(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
template <RgbRaster R, Rgb8Store S>
void Rgb8LineSse2(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
template <RgbRaster R> void Rgb8PlainPlaneRow(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
// Pair p: luma y0, y1; chroma (cb, cr) and the next pair's (cb', cr'), the
// row's last pair its own; d = cb - 128, e = cr - 128, s = cb + cb' - 256,
// t = cr + cr' - 256; with the words m0..m8 and half(x) = x / 2 truncated:
//   R0 = (m0 y0 + m1 d + m2 e + 32768) >> 16, G0 = (m3 y0 - m4 d - m5 e + 32768) >> 16,
//   B0 = (m6 y0 + m7 d + m8 e + 32768) >> 16;
//   R1 = (half(m1 s) + m0 y1 + half(m2 t) + 32768) >> 16, and likewise G1, B1;
// each clamped to 0..255.
template <RgbRaster R> void Rgb8PlainLineRow(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);

}  // namespace avci
