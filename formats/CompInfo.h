// The compressed-format record: one of the twenty compressed formats the
// decoder knows, as the component's static table holds it and the engine
// reads it (id, raster, coded size, chroma format, signal standard).
#pragma once
#include <cstdint>

#include "formats/DataFormats.h"

// One compressed format, 49 fields in publication order. Each field is
// written to the host's format object under its own attribute id
// (CdfWriter.cpp gives the ids).
struct CompInfo_t {
  uint32_t id;                   // 3400 + row; selects the built-in parameter sets
  char name[256];                // "AVC-Intra 50" / "AVC-Intra 100"
  uint32_t fieldCount;           // fields per frame
  uint32_t width;                // raster width in samples
  uint32_t height;               // raster lines per field
  DF_CompressedFrameType_t frameType;
  char shortName[256];           // "AVCI"
  uint32_t bitRate;              // bits per second
  uint32_t value4E1A0165;
  uint32_t frameBytes;           // bytes of one compressed frame
  uint32_t value1356CCD3;
  uint32_t valueDF822D7A;
  uint32_t value74965E20;
  DF_FrameLayout_t frameLayout;  // 1 progressive, 2 two fields
  uint32_t firstActiveLine;
  uint32_t secondFieldFirstLine;
  DF_SignalStandard_t signalStandard;  // 128 720p, 32 1080i, 64 1080p
  DF_CompressionType_t compressionType;
  DF_CompressionFamilyEnum_t compressionFamily;
  DF_CompressionFactorLabelType_t compressionFactorLabel;
  uint32_t value05FDA1C8;
  DF_ComponentType_t componentType;
  DF_ComponentRangeType_t componentRange;
  DF_ColorSpace_t colorSpace;
  DF_ChromaSubSampling_t chromaSubSampling;  // 256 4:2:0, 1 4:2:2
  uint32_t rasterHeight;
  uint32_t rasterWidth;
  uint32_t valueBA8D5128;
  uint32_t value602663CE;
  uint32_t value65CE5495;
  DF_AspectRatio_t aspectRatio;
  _qrfBool value6572968B;
  _qrfBool value53CFF8DB;
  DF_ColorSiting_t colorSiting;
  uint32_t codedWidth;           // coded luma samples per line
  uint32_t codedHeight;          // coded lines per field
  uint32_t value49E74F44;
  uint32_t valueCCAB980E;
  DF_Profile_t profile;
  DF_Level_t level;
  DF_BitRateType_t bitRateType;
  uint32_t value5C72D3DB;
  uint32_t value17441494;
  double valueF1BCB44A;
  uint32_t value643DA082;
  uint32_t value0FE33945;        // scaled by the area ratio in resized copies
  uint32_t value09C6D291;
  _qrfBool valueC3966230;
  uint32_t value833B6F4B;
};
