// The compressed-format record: one row of the codec's static format table,
// every field published to the host under its own attribute. The decoder
// engine keeps its own copy of the negotiated row.
#pragma once
#include <cstdint>

struct CompInfo_t {
  uint32_t id;                      // 3400 + row
  char name[256];                   // display name
  uint32_t fieldCount;              // fields per frame
  uint32_t width;                   // raster samples per line
  uint32_t height;                  // raster lines per field
  uint32_t frameType;               // DF_CompressedFrameType_t
  char shortName[256];
  uint32_t bitRate;                 // bits per second
  uint32_t value4E1A0165;
  uint32_t frameBytes;              // bytes of one compressed frame
  uint32_t value1356CCD3;
  uint32_t valueDF822D7A;
  uint32_t value74965E20;
  uint32_t frameLayout;             // DF_FrameLayout_t: 1 progressive, 2 two fields
  uint32_t firstActiveLine;
  uint32_t secondFieldFirstLine;
  uint32_t signalStandard;          // DF_SignalStandard_t
  uint32_t compressionType;         // DF_CompressionType_t
  uint32_t compressionFamily;       // DF_CompressionFamilyEnum_t
  uint32_t compressionFactorLabel;  // DF_CompressionFactorLabelType_t
  uint32_t value05FDA1C8;
  uint32_t componentType;           // DF_ComponentType_t
  uint32_t componentRange;          // DF_ComponentRangeType_t
  uint32_t colorSpace;              // DF_ColorSpace_t
  uint32_t chromaSubSampling;       // DF_ChromaSubSampling_t: 256 4:2:0, 1 4:2:2
  uint32_t rasterHeight;            // raster lines per field
  uint32_t rasterWidth;             // raster samples per line
  uint32_t valueBA8D5128;
  uint32_t value602663CE;
  uint32_t value65CE5495;
  uint32_t aspectRatio;             // DF_AspectRatio_t
  int32_t value6572968B;            // _qrfBool
  int32_t value53CFF8DB;            // _qrfBool
  uint32_t colorSiting;             // DF_ColorSiting_t
  uint32_t codedWidth;              // coded luma samples per line
  uint32_t codedHeight;             // coded lines per field
  uint32_t value49E74F44;
  uint32_t valueCCAB980E;
  uint32_t profile;                 // DF_Profile_t
  uint32_t level;                   // DF_Level_t
  uint32_t bitRateType;             // DF_BitRateType_t
  uint32_t value5C72D3DB;
  uint32_t value17441494;
  double valueF1BCB44A;
  uint32_t value643DA082;
  uint32_t value0FE33945;
  uint32_t value09C6D291;
  int32_t valueC3966230;            // _qrfBool
  uint32_t value833B6F4B;
};
