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
// Default scaling lists (Default_4x4_Intra ... Default_8x8_Inter), raster order.
extern const uint16_t kDefault4x4Intra[16];
extern const uint16_t kDefault4x4Inter[16];
extern const uint16_t kDefault8x8Intra[64];
extern const uint16_t kDefault8x8Inter[64];
// normAdjust4x4 / normAdjust8x8 by qP % 6, raster order.
extern const uint16_t kNormAdjust4x4[6][16];
extern const uint16_t kNormAdjust8x8[6][64];
