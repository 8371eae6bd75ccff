// The plain RGB_SHORT block output, on the shared block walk and the plain
// RGB pixel pair of blocks/RgbBlocks.h: the 8x8 blocks of a run of
// macroblocks that lie side by side in the raster, as RGB_SHORT pixels
// (10-bit results shifted left by 6, alpha word 0), rows placed by the output
// layout of CDCTOutputFormatter::SetupOutputLayout (element size 2 bytes).
//
// Block buffer: per macroblock 512 signed 16-bit samples in eight slots of 64
// (one 8x8 block each; 4x4 packed as rows of 4 at half resolution, 2x2 as
// rows of 2 at quarter), slots named by blockOffsets; a sample s stands for
// the 10-bit value max(0, s) >> 4 (a negative sample is black, not white).
// The chroma preparation (codes 32 and 8) runs on a copy of every
// macroblock; the refusals are the walk's (blocks/BlockWalk.h).
#pragma once
#include <cstdint>

#include "transform/Formatter.h"
#include "transform/formatters/rgb/RgbLines.h"

namespace avci {

// One pixel pair: luma y[0], y[1]; chroma cb[0], cr[0] and, next samples
// further on, the chroma the second pixel averages with (rounded half up);
// next 0 gives the pair's own chroma. Words at positions (alpha, R, G, B) of
// each 4-word pixel; alpha 0.
void YuvToRgbPixelPair(uint16_t* dst, const uint16_t* positions, const int16_t* y,
                       const int16_t* cb, const int16_t* cr, uint8_t next, uint32_t rgbMatrix);

// The FormatBlocks body (statuses -1, -2, 3, 0).
int32_t FormatRgbShortBlocks(CDCTOutputFormatter& f, const int16_t* blocks, uint8_t* dst,
                             uint32_t count, OutputPlacement* placement);

}  // namespace avci
