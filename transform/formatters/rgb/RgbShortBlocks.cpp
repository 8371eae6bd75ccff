/*
 * Binds the shared block walk and pixel pair to the RGB_SHORT raster; both functions only forward
 * their arguments and keep no state.
 */
#include "transform/formatters/rgb/RgbShortBlocks.h"

#include "transform/formatters/blocks/RgbBlocks.h"

namespace avci {

void YuvToRgbPixelPair(uint16_t* dst, const uint16_t* positions, const int16_t* y,
                       const int16_t* cb, const int16_t* cr, uint8_t next, uint32_t rgbMatrix) {
  // The shared pair takes a byte pointer for its output, hence the cast.
  RgbBlockPixelPair(RgbRaster::kShort, reinterpret_cast<uint8_t*>(dst), positions, y, cb, cr, next,
                    rgbMatrix);
}

int32_t FormatRgbShortBlocks(CDCTOutputFormatter& f, const int16_t* blocks, uint8_t* dst,
                             uint32_t count, OutputPlacement* placement) {
  return FormatYuvRgbBlocks(f, {RgbRaster::kShort, false, false}, blocks, dst, count, placement);
}

}  // namespace avci
