// What the core knows of the caller's output: enough to decide whether, and
// how, it writes each reconstructed macroblock straight into the caller's
// buffer (DirectOutput.h). The engine fills it from the negotiated output
// format.
#pragma once

#include <cstdint>

struct CoreOutputFormat_t {
  uint32_t colorSpace;      // 8 Rec.709 YCbCr as decoded, 4 Rec.601, 2 RGB
  uint32_t componentOrder;  // 1 Y0 Cb Y1 Cr, otherwise Cb Y0 Cr Y1
  uint32_t resolution;      // 1 full, 2 half, 4 quarter
  uint32_t componentType;   // 1 8-bit samples
  uint32_t fieldOrder;      // buffer field order: 1, 2, 64 interleaved; 4, 128 / 8, 256 separate fields
};
