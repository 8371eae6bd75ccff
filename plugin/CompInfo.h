// The compressed-format record and the component's static format tables:
// the twenty compressed formats it decodes, the fifteen uncompressed
// capability rows, the map between them, the decoder-code translation and
// the audio sample rates. Filled while the module loads, read-only after.
#pragma once
#include <cstdint>
#include "QRFTypes.h"
#include "UncompInfo.h"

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

// A range of compressed rows and the range of uncompressed rows they decode to.
struct FormatMap_t {
  uint32_t firstCompressed;
  uint32_t lastCompressed;
  uint32_t firstUncompressed;
  uint32_t lastUncompressed;
};

// The codec description handed to the framework.
struct CodecDesc_t {
  GUID classId;
  uint32_t compressedCount;
  uint32_t uncompressedCount;
  uint32_t secondMapCount;
  uint32_t mapCount;
  const CompInfo_t* compressed;
  const UncompInfo_t* uncompressed;
  const FormatMap_t* secondMap;
  const FormatMap_t* formatMap;
};

struct ErrorCodePair_t {
  int32_t decoderCode;
  int32_t frameworkResult;
};

struct SampleRatePair_t {
  uint32_t flag;
  uint32_t rate;
};

enum : uint32_t {
  kCompInfoCount = 20,
  kUncompInfoCount = 15,
  kFormatMapCount = 60,
  kErrorCodeCount = 54,
  kSampleRateCount = 10,
};

extern const CompInfo_t CompInfoTable[kCompInfoCount];
extern const UncompInfo_t UncompInfoTable[kUncompInfoCount];
extern const FormatMap_t FormatMapTable[kFormatMapCount];
extern const ErrorCodePair_t ErrorCodeTable[kErrorCodeCount];
extern const SampleRatePair_t SampleRateTable[kSampleRateCount];

// The row of CompInfoTable with this id and signal standard, or null.
const CompInfo_t* FindCompInfo(uint32_t id, uint32_t signalStandard);
// The row with this id (whatever its signal standard), or null.
const CompInfo_t* FindCompInfoById(uint32_t id);
