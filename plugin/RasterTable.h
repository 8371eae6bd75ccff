// The raster layouts the module can be asked to fill: one row per signal
// standard, output resolution and buffer field order.
#pragma once
#include <cstdint>

struct RasterInfo_t {
  uint32_t signalStandard;        // 2 525-line, 8 625-line, 32 1080i, 64 1080p, 128 720p, 0x400 custom
  uint32_t fieldCount;            // 2 or 1
  uint32_t linesPerField;         // lines of one field (of the buffer when one field)
  uint32_t width;                 // samples per line
  uint32_t resolution;            // 1 full, 2 half, 4 quarter
  uint32_t fieldOrder;            // one single-bit code 1 .. 1024
  uint32_t standardDefinition;    // 1 for the 525- and 625-line standards
  uint32_t sdCount;
  uint32_t firstActiveLine;
  uint32_t secondFieldFirstLine;
};

enum : uint32_t { kRasterTableRows = 65, kCustomRaster = 0x400 };

extern const RasterInfo_t RasterTable[kRasterTableRows];

// The first row with these three key values, or null.
const RasterInfo_t* FindRasterRow(uint32_t signalStandard, uint32_t resolution, uint32_t fieldOrder);
