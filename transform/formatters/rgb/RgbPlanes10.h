// The FormatPlanes road of the RGB _10BitIn classes: a band of the decoder's
// 16-bit planes of 10-bit samples into one of the four RGB rasters.
//
//  - checks: ready, null pointers, field order (calls of two rows or more),
//    even width, the pitch (0: width * bytes a pixel; a pitch below that is
//    refused), component order (SIMD classes: 4 and 8 only), chroma code
//    (the SIMD RGB_UCHAR class takes every code but 1 as 4:2:0, the plain
//    one writes nothing and answers 0 for a code other than 1 and 256, the
//    others answer 12);
//  - the line size (lineElements): width * bytes a pixel once the pointers
//    are accepted, the row stride (when set) once the field order is;
//  - 4:2:2: band row i goes to frame row firstRow + i, placed by the field
//    order (separate fields: field (firstRow + i) & 1, line (firstRow + i) >> 1);
//    a call of at most one row is placed as a frame, for that call only;
//  - 4:2:0: one field's band, row j at dst + j * lineStep * pitch, its chroma
//    from the shared 4:2:0 schedule (one row, or the vertical mean of two);
//    an odd last row and calls of fewer than two rows write nothing;
//  - each row through the class's line kernel.
#pragma once
#include <cstdint>

#include "transform/AlignedMemory.h"
#include "transform/Formatter.h"
#include "transform/formatters/rgb/RgbLines.h"

namespace avci {

// What a class of a raster does: its row kernels, alpha element, the
// vertical chroma mean of interpolated 4:2:0 rows (mean16: the exact mean in
// 16-bit scaled words, else (a + b + 1) >> 1 on the 10-bit samples) and
// whether it refuses component orders other than 4 and 8.
using RgbMeanFn = void (*)(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
struct RgbFormPolicy {
  RgbLineFn line422;
  RgbLineFn line420;
  uint16_t alpha;
  RgbMeanFn mean;
  bool mean16;
  bool strictOrder;
  bool otherAs420;       // a chroma code other than 1 takes the 4:2:0 rules
  int32_t unknownChroma; // else the result for a code other than 1 and 256
};

// The plain and SIMD classes' policies of a raster.
RgbFormPolicy RgbPlainPolicy(RgbRaster r);
RgbFormPolicy RgbSimdPolicy(RgbRaster r);
// The SIMD policy with the SIMD kernels replaced by their model (tests).
RgbFormPolicy RgbModelPolicy(RgbRaster r);

// Two chroma work lines of one formatter, sized from the width at Initialize.
class RgbScratch {
 public:
  bool Allocate(uint32_t width);
  void Swap(RgbScratch& o);
  uint32_t width() const { return width_; }
  uint16_t* Line(int i) const { return lines_[i]; }

 private:
  AlignedBuffer block_;
  uint16_t* lines_[2] = {};
  uint32_t width_ = 0;
};

// The body of FormatPlanes (ready checked by the caller). Statuses: 0, -2,
// -3, -5, -7 (pitch below a line, or rows past the picture), 3 (order
// refused), the policy's unknownChroma (chroma code not handled).
int32_t FormatPlanesRgb(Formatter& f, RgbRaster raster, const RgbFormPolicy& policy,
                        const RgbScratch& scratch, const uint16_t* y, const uint16_t* cb,
                        const uint16_t* cr, uint8_t* dst, uint32_t firstRow, uint32_t rows,
                        const OutputPlacement* placement);

}  // namespace avci
