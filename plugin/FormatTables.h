// The component's static format tables: the twenty compressed formats it
// decodes, the fifteen uncompressed capability rows, the map between them,
// the decoder-code translation and the audio sample rates. Filled while the
// module loads, read-only after. The records themselves are formats/'s.
#pragma once
#include <cstdint>

#include "QRFTypes.h"
#include "formats/CompInfo.h"
#include "formats/UncompInfo.h"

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
