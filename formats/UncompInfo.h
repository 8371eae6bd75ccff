// The uncompressed (output) format record: thirteen unsigned 32-bit values,
// filled by the component from the host's output format object and read by
// the decoder engine and the core decoder.
#pragma once
#include <cstdint>

struct UncompInfo_t {
  uint32_t colorSpace;         // DF_ColorSpace_t: 2 RGB; 4, 8 YCbCr (8 selects direct output)
  uint32_t componentOrder;     // DF_ColorComponentOrder_t: 1 Y0 Cb Y1 Cr, otherwise Cb Y0 Cr Y1
  uint32_t chromaSubSampling;  // DF_ChromaSubSampling_t: 1 = 4:2:2, 256 = 4:2:0, 4 = 4:4:4
  uint32_t resolution;         // DF_Resolution_t: 1 full, 2 half, 4 quarter
  uint32_t signalStandard;     // DF_SignalStandard_t
  uint32_t componentType;      // DF_ComponentType_t (1 selects direct output)
  uint32_t componentRange;     // DF_ComponentRangeType_t
  uint32_t fieldOrder;         // DF_BufferFieldOrder_t
  uint32_t lineOrientation;    // DF_BufferLineOrientation_t
  uint32_t rasterGeometry;     // DF_RasterGeometryType_t
  uint32_t value6572968B;      // _qrfBool
  uint32_t value57D0A982;      // u32
  uint32_t value53CFF8DB;      // _qrfBool
};
static_assert(sizeof(UncompInfo_t) == 52, "UncompInfo_t is 52 bytes");
