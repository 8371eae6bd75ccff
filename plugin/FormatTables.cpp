// The component's static format tables.
#include "FormatTables.h"

namespace {

// Holds just the columns that vary from row to row; MakeRow supplies the values that all rows
// share. The initialisers in kRows are positional, so adding or moving a member here means
// changing every row in step.
struct RowValues {
  uint32_t id, width, height, fieldCount, frameLayout, signalStandard, firstActiveLine,
      secondFieldFirstLine, chroma, codedWidth, codedHeight, frameBytes, bitRate;
};

// A row's position matters as much as its id: MapEntry and the ROW and BLOCK macros address rows
// by index, so inserting one in the middle shifts the format map. In the rows with fieldCount 2,
// width and height describe one field, e.g. id 3405 has 2 fields of 540 lines.
constexpr RowValues kRows[kCompInfoCount] = {
    {3400, 1280, 720, 1, 1, 128, 26, 0, 256, 960, 720, 140288, 56115200},
    {3401, 1280, 720, 1, 1, 128, 26, 0, 256, 960, 720, 116224, 27865866},
    {3402, 1280, 720, 1, 1, 128, 26, 0, 256, 960, 720, 140288, 28057600},
    {3403, 1280, 720, 1, 1, 128, 26, 0, 256, 960, 720, 116224, 22292693},
    {3404, 1280, 720, 1, 1, 128, 26, 0, 256, 960, 720, 116224, 22315008},
    {3405, 1920, 540, 2, 2, 32, 21, 584, 256, 1440, 540, 232448, 109499351},
    {3406, 1920, 540, 2, 2, 32, 21, 584, 256, 1440, 540, 280576, 110592000},
    {3407, 1920, 1080, 1, 1, 64, 21, 0, 256, 1440, 1080, 280576, 55296000},
    {3408, 1920, 1080, 1, 1, 64, 21, 0, 256, 1440, 1080, 232448, 54749676},
    {3409, 1920, 1080, 1, 1, 64, 21, 0, 256, 1440, 1080, 232448, 43799740},
    {3410, 1280, 720, 1, 1, 128, 26, 0, 1, 1280, 720, 284160, 113664000},
    {3411, 1280, 720, 1, 1, 128, 26, 0, 1, 1280, 720, 236032, 56591032},
    {3412, 1280, 720, 1, 1, 128, 26, 0, 1, 1280, 720, 284160, 56832000},
    {3413, 1280, 720, 1, 1, 128, 26, 0, 1, 1280, 720, 236032, 45272826},
    {3414, 1280, 720, 1, 1, 128, 26, 0, 1, 1280, 720, 236032, 113182065},
    {3415, 1920, 540, 2, 2, 32, 21, 584, 1, 1920, 540, 472064, 112200008},
    {3416, 1920, 540, 2, 2, 32, 21, 584, 1, 1920, 540, 568320, 110592000},
    {3417, 1920, 1080, 1, 1, 64, 21, 0, 1, 1920, 1080, 568320, 55296000},
    {3418, 1920, 1080, 1, 1, 64, 21, 0, 1, 1920, 1080, 472064, 112200008},
    {3419, 1920, 1080, 1, 1, 64, 21, 0, 1, 1920, 1080, 472064, 89760006},
};

// Writes exactly 256 bytes whatever the text length, so dst must have room for them. Text beyond
// 255 characters is cut and the last byte is always zero; "AVCI" gives 4 characters and 252 zeros.
void CopyText(char* dst, const char* src) {
  int i = 0;
  for (; src[i] != 0 && i < 255; ++i) dst[i] = src[i];
  for (; i < 256; ++i) dst[i] = 0;
}

CompInfo_t MakeRow(const RowValues& v) {
  CompInfo_t r{};
  r.id = v.id;
  // The name depends on the id alone: 3400 to 3409 take the first text, 3410 and up the second. A
  // new row must respect that split.
  CopyText(r.name, v.id < 3410 ? "AVC-Intra 50" : "AVC-Intra 100");
  r.fieldCount = v.fieldCount;
  r.width = v.width;
  r.height = v.height;
  r.frameType = DF_CompressedFrameType_t(1);
  CopyText(r.shortName, "AVCI");
  r.bitRate = v.bitRate;
  r.value4E1A0165 = 0;
  r.frameBytes = v.frameBytes;
  r.value1356CCD3 = 0;
  r.valueDF822D7A = 0;
  r.value74965E20 = 1;
  r.frameLayout = DF_FrameLayout_t(v.frameLayout);
  r.firstActiveLine = v.firstActiveLine;
  r.secondFieldFirstLine = v.secondFieldFirstLine;
  r.signalStandard = DF_SignalStandard_t(v.signalStandard);
  r.compressionType = DF_CompressionType_t(2);
  r.compressionFamily = DF_CompressionFamilyEnum_t(0x400000);
  r.compressionFactorLabel = DF_CompressionFactorLabelType_t(8);
  r.value05FDA1C8 = 1;
  r.componentType = DF_ComponentType_t(2);
  r.componentRange = DF_ComponentRangeType_t(1);
  r.colorSpace = DF_ColorSpace_t(8);
  r.chromaSubSampling = DF_ChromaSubSampling_t(v.chroma);
  // The raster repeats the row's picture size, while the coded size below may be narrower: id 3407
  // has a raster of 1920 by 1080 but is coded as 1440 by 1080.
  r.rasterHeight = v.height;
  r.rasterWidth = v.width;
  r.aspectRatio = DF_AspectRatio_t(2);
  r.value6572968B = kQrfFalse;
  r.value53CFF8DB = kQrfUnset;
  r.colorSiting = DF_ColorSiting_t(16);
  r.codedWidth = v.codedWidth;
  r.codedHeight = v.codedHeight;
  r.profile = DF_Profile_t(0);
  r.level = DF_Level_t(0);
  r.bitRateType = DF_BitRateType_t(0);
  r.valueF1BCB44A = 0.0;
  r.valueC3966230 = kQrfFalse;
  return r;
}

}  // namespace

#define ROW(n) MakeRow(kRows[n])
// Each row needs its own ROW entry. Raising kCompInfoCount without adding one still compiles and
// leaves a value-initialised record at the end.
const CompInfo_t CompInfoTable[kCompInfoCount] = {
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),
    ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19),
};
#undef ROW

// Rows are grouped by the standard column: 0 to 5 for 32, 6 to 9 for 64, 10 to 14 for 128. Within
// a group the res 1 rows come first, then one row for 2 and one for 4. MapEntry has these row
// numbers written in, so reordering here requires the same change there.
const UncompInfo_t UncompInfoTable[kUncompInfoCount] = {
    // colorSpace order chroma res standard type range fieldOrder line geometry 6572968B 57D0A982 53CFF8DB
    {12, 3, 1, 1, 32, 77, 1, 13, 1, 1, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 1, 32, 77, 1, 13, 1, 4, 0, 16, 0x7FFFFFFF},
    {2, 12, 4, 1, 32, 13, 1, 13, 1, 1, 1, 16, 1},
    {2, 12, 4, 1, 32, 13, 1, 13, 1, 4, 1, 16, 1},
    {12, 3, 1, 2, 32, 1, 1, 48, 1, 5, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 4, 32, 1, 1, 48, 1, 5, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 1, 64, 77, 1, 448, 1, 5, 0, 16, 0x7FFFFFFF},
    {2, 12, 4, 1, 64, 13, 1, 448, 1, 5, 1, 16, 1},
    {12, 3, 1, 2, 64, 1, 1, 1536, 1, 5, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 4, 64, 1, 1, 1536, 1, 5, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 1, 128, 77, 1, 448, 1, 1, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 1, 128, 77, 1, 448, 1, 4, 0, 16, 0x7FFFFFFF},
    {2, 12, 4, 1, 128, 13, 1, 448, 1, 5, 1, 16, 1},
    {12, 3, 1, 2, 128, 1, 1, 1536, 1, 5, 0, 16, 0x7FFFFFFF},
    {12, 3, 1, 4, 128, 1, 1, 1536, 1, 5, 0, 16, 0x7FFFFFFF},
};

namespace {
// Uncompressed row range of compressed row r in block b (0 full, 1 half, 2 quarter).
FormatMap_t MapEntry(uint32_t b, uint32_t r) {
  const uint32_t standard = kRows[r].signalStandard;
  static const uint32_t kFull[3][2] = {{0, 3}, {6, 7}, {10, 12}};
  static const uint32_t kHalf[3] = {4, 8, 13};
  static const uint32_t kQuarter[3] = {5, 9, 14};
  // Any standard other than 32 or 64 falls into the third group, which for the present rows means
  // 128.
  const uint32_t s = standard == 32 ? 0 : standard == 64 ? 1 : 2;
  // Each entry covers a single compressed row, so first and last are equal. Block 0 with row 5
  // (standard 32) gives {5, 5, 0, 3}; block 1 with row 7 (standard 64) gives {7, 7, 8, 8}.
  FormatMap_t m{r, r, 0, 0};
  if (b == 0) {
    m.firstUncompressed = kFull[s][0];
    m.lastUncompressed = kFull[s][1];
  } else {
    m.firstUncompressed = m.lastUncompressed = b == 1 ? kHalf[s] : kQuarter[s];
  }
  return m;
}
}  // namespace

#define M(b, r) MapEntry(b, r)
#define BLOCK(b)                                                                              \
  M(b, 0), M(b, 1), M(b, 2), M(b, 3), M(b, 4), M(b, 5), M(b, 6), M(b, 7), M(b, 8), M(b, 9),   \
      M(b, 10), M(b, 11), M(b, 12), M(b, 13), M(b, 14), M(b, 15), M(b, 16), M(b, 17), M(b, 18), \
      M(b, 19)
// Three blocks of twenty rows make the 60 entries, with block b and row r at index b * 20 + r.
// Index 47 is block 2, row 7, and maps to uncompressed row 9.
const FormatMap_t FormatMapTable[kFormatMapCount] = {BLOCK(0), BLOCK(1), BLOCK(2)};
#undef BLOCK
#undef M

namespace {
// Turns a table index into a decoder code and its framework result. The code -50 has no entry:
// index 48 gives -49 and index 49 gives -51.
ErrorCodePair_t ErrorPair(uint32_t i) {
  // -1 .. -49, then -51 .. -55.
  const int32_t code = i < 49 ? -int32_t(i + 1) : -int32_t(i + 2);
  // Codes without a case of their own keep 36, for example -1 or -55.
  int32_t result = 36;
  switch (code) {
    case -2: result = 5; break;
    case -3: result = 16; break;
    case -4: result = 13; break;
    case -7: result = 15; break;
    case -8: result = 11; break;
    case -9: result = 129; break;
    case -49: result = 3; break;
    default: break;
  }
  return {code, result};
}
}  // namespace

#define E(i) ErrorPair(i)
#define E10(t) E(t), E(t + 1), E(t + 2), E(t + 3), E(t + 4), E(t + 5), E(t + 6), E(t + 7), E(t + 8), E(t + 9)
// Five tens and four single entries fill the 54 places; the last index, 53, yields code -55.
const ErrorCodePair_t ErrorCodeTable[kErrorCodeCount] = {
    E10(0), E10(10), E10(20), E10(30), E10(40), E(50), E(51), E(52), E(53)};
#undef E10
#undef E

// After the zero row the flags are single bits that double from row to row, so row n holds 1 << (n
// - 1): row 8 has flag 128 and rate 48000.
const SampleRatePair_t SampleRateTable[kSampleRateCount] = {
    {0, 0},      {1, 8000},    {2, 11025},   {4, 16000},   {8, 22050},
    {16, 24000}, {32, 32000},  {64, 44100},  {128, 48000}, {256, 96000},
};

// Both values must match: id 3405 with standard 64 gives null because that row carries 32. The
// scan runs to the end and would return the last match, but ids are unique in the table. The
// result points into the static table and must not be freed.
const CompInfo_t* FindCompInfo(uint32_t id, uint32_t signalStandard) {
  const CompInfo_t* found = nullptr;
  for (const CompInfo_t& row : CompInfoTable)
    if (row.id == id && uint32_t(row.signalStandard) == signalStandard) found = &row;
  return found;
}

// Stops at the first match, which is the sole one while ids stay unique.
const CompInfo_t* FindCompInfoById(uint32_t id) {
  for (const CompInfo_t& row : CompInfoTable)
    if (row.id == id) return &row;
  return nullptr;
}
