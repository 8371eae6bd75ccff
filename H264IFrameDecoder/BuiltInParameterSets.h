// The built-in sequence and picture parameter sets, one pair per compressed
// format, and the map from a compressed format's id to its class index.
//
// Every frame is decoded with the pair of the configured format; parameter
// sets inside a frame are skipped. Each slot is one NAL unit in byte-stream
// form (start code 00 00 01, header byte, payload with emulation-prevention
// bytes) followed by zero bytes to the end of the slot; the whole slot
// (kBuiltInSetBytes) is handed to the core decoder as the unit. Some
// sequence sets stop before their last VUI flags; the zero fill reads as
// those flags being 0.
//
// Class indexes 0-9 are the class 50 formats (4:2:0, CABAC), 10-19 the
// class 100 formats (4:2:2, CAVLC), in the order of the compressed-format
// table (ids 3400-3419).
#pragma once
#include <cstdint>

constexpr uint32_t kBuiltInSetBytes = 256;
constexpr uint32_t kBuiltInClassCount = 20;

struct CompressionIdEntry {
  int32_t compressionId;
  int32_t classIndex;
};

// {3400, 0}, {3401, 1}, ... {3419, 19}.
extern const CompressionIdEntry CompressionIdTable[kBuiltInClassCount];
// Slot i: the SPS of class i (header byte 0x67).
extern const uint8_t DefaultSPSTable[kBuiltInClassCount][kBuiltInSetBytes];
// Slot i: the PPS of class i (header byte 0x68, eight bytes used).
extern const uint8_t DefaultPPSTable[kBuiltInClassCount][kBuiltInSetBytes];
// Bytes of each unit, start code and header included, zero fill excluded.
extern const uint32_t DefaultSPSBytes[kBuiltInClassCount];
extern const uint32_t DefaultPPSBytes[kBuiltInClassCount];

// The class index of a compressed format id (first match), or -1 when the
// id is not in CompressionIdTable.
int32_t BuiltInClassIndex(int32_t compressionId);
// The slots of class index cls (0..19); null for any other index.
const uint8_t* BuiltInSps(int32_t cls);
const uint8_t* BuiltInPps(int32_t cls);
