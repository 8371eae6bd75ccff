// The 8-bit-source operations of the RGB classes: FormatPlanes of the plain
// (8-bit) classes and FormatLumaChromaLines of every class (the _10BitIn
// classes inherit it), over the row kernels of Rgb8Kernels.h.
//
// FormatPlanes:
//  - plain classes (RGB_UCHAR, RGB_USHORT_2_14): consecutive 4:2:2 rows,
//    row n from the planes' row n (width and width / 2 bytes) to dst + n
//    pitches; the plain planes kernel, alpha 0. RGB_UCHAR does not look at
//    the chroma code and stores 4 * width as the line size; RGB_USHORT_2_14
//    answers 12 for a chroma code other than 1. RGB_SHORT and
//    RGB_USHORT_10_6 have no plain 8-bit form: 3.
//  - SIMD classes: one field's rows of a frame: 4:2:2 row n from plane row
//    2 (firstRow + n), 4:2:0 row j from luma row 2j and the chroma rows of
//    the shared 4:2:0 schedule (BandPlan.h), each row lineStep pitches on;
//    the plane kernel, alpha 255 / 65535 / 65535 / 16384. The source rows:
//    RGB_UCHAR planes of width (luma) and width / 2 (chroma) bytes a row;
//    the word rasters planes of W16 = width & ~15 and W16 / 2 bytes a row at
//    4:2:2 and in luma, at 4:2:0 chroma rows of width / 2 bytes (RGB_SHORT:
//    progressive rows of 16 * (width / 32) bytes, field rows of W16 / 2).
//    RGB_UCHAR takes another chroma code as 4:2:0 and writes A R G B for any
//    order but 8; the word rasters answer 12 and 3 for those. Every pixel of
//    a row goes through the plane kernel (one arithmetic a row: equal
//    pixels give equal values wherever they lie).
//    The line size stored: RGB_USHORT_2_14 8 * width, RGB_SHORT 2 * width on
//    4:2:2 calls, the others none.
// FormatLumaChromaLines (luma rows and rows of interleaved Cb, Cr bytes;
// output row r from luma row 2r, 4:2:2 chroma row 2r, 4:2:0 by the schedule):
//  - SIMD classes: the line kernel over every pixel of the width (source
//    rows of width bytes; the pixels after the row's whole 16-pixel steps by
//    the same arithmetic), the nine-row Q13 table, the band flags of the
//    placement (a second progressive pass of one row on the last band
//    writes nothing); streaming stores and a store fence; order 8 B G R A,
//    every other A R G B. RGB_UCHAR takes another chroma code as 4:2:0, the
//    word rasters answer 12.
//  - plain classes (RGB_UCHAR, RGB_USHORT_2_14): the plain line kernel over
//    width pixels, the source rows spaced by the pitch P (the row stride, 0:
//    the packed line): RGB_UCHAR rows of P / 4 bytes, RGB_USHORT_2_14 luma
//    and field chroma rows P >> 2 apart, progressive chroma rows P >> 3; the
//    16.16 table, every call a whole field (both band flags); order 4
//    A R G B, every other B G R A; alpha 0; another chroma code 12.
//    RGB_SHORT and RGB_USHORT_10_6: 3.
//
// Every operation: -1 before Initialize, -2 for a null plane, destination or
// (where read) placement, -5 for an odd width (pixel pairs are read whole),
// -7 for a row stride below the bytes a row writes (0: the raster's
// packed line) or, when the description gives a height (0: no picture bound,
// the call's rows and pitch bound it), for rows, read or written, reaching
// past that height from the call's pointers, -3 for a line step other than 1
// and 2, 3 for a matrix row above 8. Interlaced 4:2:0 writes whole row pairs
// (an odd last row stays unwritten, fewer than two rows write nothing).
#pragma once
#include <cstdint>

#include "transform/Formatter.h"
#include "transform/formatters/LineKernels.h"
#include "transform/formatters/rgb/Rgb8Kernels.h"

namespace avci {

// How a class spaces the source rows of a call (see above).
enum class Rgb8SourceRows : uint8_t {
  kWidth,      // planes: rows of width and width / 2 bytes
  kLines,      // SIMD lines: rows of width bytes, a field's rows every second row
  kW16,        // planes: W16 rows (4:2:0 chroma: width / 2)
  kW16Short,   // planes: W16 rows (progressive 4:2:0 chroma: 16 * (width / 32))
  kPitchBytes, // plain lines: rows of P / 4 bytes
  kPitchWords, // plain lines: luma and field chroma P >> 2 apart, progressive P >> 3
};

struct Rgb8PlanesPolicy {
  bool offered;
  bool fieldPass;        // SIMD contract (else consecutive 4:2:2 rows)
  bool otherAs420;       // a chroma code other than 1 and 256 takes the 4:2:0 rules (else 12)
  bool strictOrder;      // orders other than 4 and 8 refused with 3
  bool readsChromaCode;  // plain contract: a code other than 1 refused with 12
  uint8_t lineSizePerPixel;  // line size stored: this many bytes a pixel (0: none)
  bool lineSizeOn422;        // ... on 4:2:2 calls only
  Rgb8SourceRows rows;
  uint16_t alpha;
};

struct Rgb8LinesPolicy {
  bool offered;
  bool simd;         // the line kernel's contract (else the plain line kernel's)
  bool otherAs420;
  Rgb8SourceRows rows;
  uint16_t alpha;
};

Rgb8PlanesPolicy Rgb8PlanesPolicyFor(RgbRaster r, bool simd);
Rgb8LinesPolicy Rgb8LinesPolicyFor(RgbRaster r, bool simd);
// The kernel a class runs at a level (the SIMD classes' model below SSE2);
// *streams: the kernel streams its stores.
Rgb8RowFn Rgb8PlanesKernel(RgbRaster r, bool simd, Isa isa);
Rgb8RowFn Rgb8LinesKernel(RgbRaster r, bool simd, Isa isa, bool* streams);

int32_t FormatPlanesRgb8(CDCTOutputFormatter& f, RgbRaster raster, const Rgb8PlanesPolicy& p,
                         Rgb8RowFn kernel, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                         uint8_t* dst, uint32_t firstRow, uint32_t rows,
                         const OutputPlacement* placement);
int32_t FormatLinesRgb8(const CDCTOutputFormatter& f, RgbRaster raster, const Rgb8LinesPolicy& p,
                        Rgb8RowFn kernel, bool streams, const uint8_t* luma, const uint8_t* chroma,
                        uint8_t* dst, uint32_t rows, const OutputPlacement* placement);

}  // namespace avci
