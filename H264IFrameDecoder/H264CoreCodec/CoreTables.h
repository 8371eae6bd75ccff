// Constant tables of the core shared by several stages.
#pragma once

#include <cstdint>

// Inverse scans: coefficient index -> raster position (4x4: x + 4y, 8x8: x + 8y).
extern const uint8_t kFrameScan4x4[16];
extern const uint8_t kFieldScan4x4[16];
extern const uint8_t kFrameScan8x8[64];
extern const uint8_t kFieldScan8x8[64];
// Table 8-15: QPc for qPI 0..51.
extern const uint8_t kChromaQp[52];
