// The formatter base: description loading, the default Initialize with its
// line buffers, the default bodies and SetupOutputLayout.
#include <gtest/gtest.h>

#include <cstring>

#include "transform/Formatter.h"

namespace {

// Sets the selectors and the size to fixed values, so that a test changes only the members it is
// about. Members not assigned here keep what FormatterInfo_t gives them.
FormatterInfo_t Info(uint16_t width, uint16_t height) {
  FormatterInfo_t i;
  i.chromaSubSampling = 1;
  i.fieldOrder = 1;
  i.componentOrder = 2;
  i.resolution = 1;
  i.colourSpace = 8;
  i.width = width;
  i.height = height;
  return i;
}

TEST(Formatter, LoadCopiesTheDescriptionAndBlockOffsets) {
  struct C { uint32_t type; uint16_t first8[8]; };
  // An entry counts in units of 8 samples, as the input tests use it: entry 56 puts a block at
  // sample 448, the last 64-sample block of a 512-sample macroblock. Types 1, 2 and 8 place four
  // blocks, so their other entries read 0, the same number as the first block's real offset.
  const C cases[] = {
      {0, {0, 8, 16, 24, 32, 40, 48, 56}},
      {1, {0, 8, 0, 0, 24, 0, 16, 0}},
      {2, {0, 8, 0, 0, 24, 0, 16, 0}},
      {3, {0, 8, 16, 24, 48, 56, 32, 40}},
      {5, {0, 8, 16, 24, 32, 48, 40, 56}},
      {7, {0, 8, 16, 24, 32, 40, 48, 56}},
      {8, {0, 8, 0, 0, 16, 0, 24, 0}},
      {9, {0, 8, 16, 24, 32, 40, 48, 56}},
  };
  for (const C& c : cases) {
    // A new object for each case, so that offsets loaded for the previous layout type cannot make
    // a missing entry look right.
    Formatter f;
    FormatterInfo_t info = Info(1920, 1080);
    info.blockLayout = c.type;
    info.lineBytes = 7680;
    info.convertMatrix = 1;
    info.sizeClass = 8;
    f.LoadFormatterInfo(&info);
    EXPECT_EQ(0, std::memcmp(f.blockOffsets, c.first8, sizeof c.first8)) << c.type;
    EXPECT_EQ(f.rowStride, 7680u);
    EXPECT_EQ(f.colorSpace, 8u);
    EXPECT_EQ(f.matrixConversion, 1u);
    EXPECT_EQ(f.matrixSelector, 8u);
    EXPECT_EQ(f.blockMode, 1u);
    EXPECT_EQ(f.planeSampleSize, 2u);
    const uint16_t rgb[12] = {0, 8, 48, 56, 16, 24, 64, 72, 32, 40, 80, 88};
    const uint16_t none[12] = {};
    // Entries 8 to 19 are filled for layout type 7 and must be zero for the other types listed.
    // The comparison covers 24 bytes, so blockOffsets has to keep at least 20 entries of 16 bits.
    EXPECT_EQ(0, std::memcmp(f.blockOffsets + 8, c.type == 7 ? rgb : none, sizeof rgb));
  }
}

TEST(CDCTOutputFormatter, InitializeSizesLineBuffersAndSetsReady) {
  CDCTOutputFormatter f;
  EXPECT_EQ(f.ready, 0u);
  FormatterInfo_t info = Info(1920, 1080);
  ASSERT_EQ(f.Initialize(&info), 0);
  EXPECT_EQ(f.ready, 1u);
  // The sizes fit width + 80 for luma and width / 2 + 80 for chroma: 1920 + 80 = 2000 and 960 + 80
  // = 1040. With width 0 just the 80 remain, as checked below.
  EXPECT_EQ(f.lineBufferBytes(0), 2000u);
  EXPECT_EQ(f.lineBufferBytes(1), 1040u);
  // Aligned 128-bit loads and stores fault on an address that is not a multiple of 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f.lineBufferY()) % 16, 0u);
  std::memset(f.lineBufferY(), 1, 2000);  // the whole buffer is usable
  std::memset(f.lineBufferCr(), 1, 1040);
  // Initializing the same object again must resize its buffers to the new width, and a zero width
  // is accepted rather than refused.
  info.width = 0;
  ASSERT_EQ(f.Initialize(&info), 0);
  EXPECT_EQ(f.lineBufferBytes(0), 80u);
  EXPECT_EQ(f.lineBufferBytes(2), 80u);
  EXPECT_EQ(f.ready, 1u);
  // A null description is answered with a status instead of being read; the width still reads 0,
  // as the preceding call loaded it.
  EXPECT_EQ(f.Initialize(nullptr), kFmtNullPointer);
  EXPECT_EQ(f.width, 0u);
}

TEST(CDCTOutputFormatter, DefaultBodiesAnswerZeroWithoutTouchingArguments) {
  CDCTOutputFormatter f;
  // The counts are nonzero on purpose: a body that looped over them would dereference the null
  // pointers. It follows that a class which does not override one of these answers 0 although
  // nothing was written.
  EXPECT_EQ(f.FormatBlocks(nullptr, nullptr, 0, 5, nullptr), 0);
  EXPECT_EQ(f.Reserved(), 0);
  EXPECT_EQ(f.FormatPlanes(nullptr, nullptr, nullptr, nullptr, 0, 16, nullptr), 0);
  EXPECT_EQ(f.FormatLumaChromaLines(nullptr, nullptr, nullptr, 0, 3, nullptr), 0);
  CDCTInputFormatter in;
  EXPECT_EQ(in.FillBlocks(nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(in.ExtractPlanes(nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(in.ready, 0u);
}

// One row per case of the layout tables. Picture 1920x1080, 2 elements per
// pixel, no row stride, a second-field offset of 100 bytes, element size 1.
struct LayoutCase {
  // The rows of kLayout are initialized by position, so a member added or moved here shifts the
  // meaning of the numbers in every row.
  uint32_t fieldBlocks, fieldOrder, resolution, blockMode, layoutType;
  uint8_t quarterPlane;
  // With 0 the line follows from the picture: 1920 x 2 / resolution, which is 3840, 1920 or 960
  // elements.
  uint32_t rowStride;
  // expected
  uint32_t lineElements, fieldStart;
  uint16_t lineDivisor, rowStep, fieldParity, lineStep, pairStep, sourceShift, extraPasses,
      startLine, lowerLines;
  uint32_t lowerHalf, upperToSecond, lowerToSecond;
  // Elements across one macroblock, 16 x 2 / resolution: 32, 16 or 8. Unlike the line, it still
  // follows the resolution when a row stride is given, as the row with stride 5000 shows (8).
  uint16_t mbElements;
};

// 540 is half of the 1080 lines, so the second field starts at element 2073600. Rows that expect
// F1 + 100 also add the second-field offset; those with field order 0 do not.
constexpr uint32_t F1 = 540 * 3840;  // field start of the full-resolution line
// Neighbouring rows often differ in one input to isolate its effect. With fieldBlocks clear at
// full resolution and blockMode 1, orders 16 and 32 differ just in startLine, 0 against 1. A
// blockMode of 3 expects the same as 1.
const LayoutCase kLayout[] = {
    // fieldBlocks set
    {1, 1, 1, 1, 0, 0, 0, 3840, 0, 1, 2, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {1, 64, 2, 1, 0, 0, 0, 1920, 0, 1, 2, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 16},
    {1, 4, 1, 1, 0, 0, 0, 3840, F1 + 100, 1, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 1, 32},
    {1, 256, 1, 1, 0, 0, 0, 3840, F1 + 100, 1, 1, 2, 1, 1, 0, 0, 0, 8, 0, 1, 0, 32},
    {1, 16, 1, 1, 0, 0, 0, 3840, 0, 1, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {1, 512, 2, 1, 0, 0, 0, 1920, 0, 1, 1, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 16},
    {1, 16, 4, 1, 0, 0, 0, 960, 0, 2, 1, 2, 4, 4, 4, 1, 0, 0, 0, 0, 0, 8},
    {1, 32, 1, 0, 0, 0, 0, 3840, 0, 1, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {1, 1024, 2, 0, 0, 0, 0, 1920, 0, 1, 1, 2, 2, 2, 2, 1, 0, 0, 1, 0, 0, 16},
    {1, 32, 4, 0, 0, 0, 0, 960, 0, 2, 1, 2, 4, 4, 4, 1, 0, 0, 1, 0, 0, 8},
    {1, 0, 1, 1, 0, 0, 0, 3840, F1, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    // fieldBlocks clear
    {0, 2, 1, 1, 0, 0, 0, 3840, 0, 1, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 2, 1, 0, 0, 0, 0, 3840, 0, 1, 2, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 4, 1, 1, 0, 0, 0, 3840, F1 + 100, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 128, 1, 0, 0, 0, 0, 3840, 0, 1, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 4, 1, 3, 0, 0, 0, 3840, F1 + 100, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 8, 1, 1, 0, 0, 0, 3840, F1 + 100, 2, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 256, 1, 0, 0, 0, 0, 3840, 0, 1, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 16, 1, 1, 0, 0, 0, 3840, 0, 2, 1, 2, 2, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 16, 1, 0, 0, 0, 0, 3840, 0, 1, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 512, 2, 1, 0, 0, 0, 1920, 0, 2, 1, 2, 2, 2, 2, 0, 0, 8, 0, 0, 0, 16},
    {0, 512, 2, 0, 0, 0, 0, 1920, 0, 1, 1, 2, 2, 2, 2, 1, 0, 8, 0, 0, 0, 16},
    {0, 16, 4, 1, 0, 0, 0, 960, 0, 4, 1, 2, 4, 4, 4, 0, 0, 8, 0, 0, 0, 8},
    {0, 16, 4, 0, 0, 0, 0, 960, 0, 2, 1, 2, 4, 4, 4, 1, 0, 8, 0, 0, 0, 8},
    {0, 32, 1, 1, 0, 0, 0, 3840, 0, 2, 1, 2, 2, 1, 0, 0, 1, 8, 0, 0, 0, 32},
    {0, 1024, 1, 0, 0, 0, 0, 3840, 0, 1, 1, 1, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 32, 2, 1, 0, 0, 0, 1920, 0, 2, 1, 2, 2, 2, 2, 0, 0, 8, 0, 0, 0, 16},
    {0, 1024, 4, 0, 0, 0, 0, 960, 0, 2, 1, 2, 4, 4, 4, 1, 0, 8, 0, 0, 0, 8},
    {0, 0, 1, 1, 0, 0, 0, 3840, F1, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    // Layout types 2 and 8 end without lower lines; a row stride ignores
    // the resolution; the split planes take a pitch of at least the line (a
    // smaller stride means lines back to back) and a field area of
    // M + M / 4 (M = 540 lines), plus the offset where one is added, at any
    // pitch modulo 4 (the host's offset is never dropped).
    {0, 1, 1, 1, 2, 0, 0, 3840, 0, 1, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 32},
    {1, 8, 1, 1, 8, 0, 0, 3840, F1 + 100, 1, 1, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 32},
    {0, 0, 4, 1, 0, 0, 5000, 5000, 540 * 5000, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 8},
    {0, 0, 1, 1, 0, 1, 1920, 3840, 540 * 3840 + 540 * 3840 / 4, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 0, 1, 1, 0, 1, 0, 3840, 540 * 3840 + 540 * 3840 / 4, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {0, 4, 1, 1, 0, 1, 4098, 4098, 540 * 4098 + 540 * 4098 / 4 + 100, 2, 1, 2, 1, 1, 0, 0, 0, 8, 0, 0, 0, 32},
    {1, 8, 1, 1, 0, 1, 4098, 4098, 540 * 4098 + 540 * 4098 / 4 + 100, 1, 1, 2, 1, 1, 0, 0, 0, 8, 0, 1, 0, 32},
};

TEST(CDCTOutputFormatter, SetupOutputLayoutTable) {
  for (const LayoutCase& c : kLayout) {
    SCOPED_TRACE(testing::Message() << "fieldBlocks " << c.fieldBlocks << " order " << c.fieldOrder
                                    << " res " << c.resolution << " blockMode " << c.blockMode
                                    << " type " << c.layoutType);
    // The members are set directly, without Initialize, so the table tests the layout step alone,
    // and no result of an earlier case carries over.
    CDCTOutputFormatter f;
    f.width = 1920;
    f.height = 1080;
    f.elementsPerPixel = 2;
    f.secondFieldOffset = 100;
    f.fieldOrder = c.fieldOrder;
    f.resolution = c.resolution;
    f.blockMode = c.blockMode;
    f.mbLayoutType = c.layoutType;
    f.rowStride = c.rowStride;
    OutputPlacement p;
    p.fieldCodedBlocks = c.fieldBlocks;
    p.splitPlanes = c.quarterPlane;
    // With an element size of 1, strides and offsets in bytes equal those in elements; the
    // division has its own test below.
    ASSERT_EQ(f.SetupOutputLayout(&p, 1), 0);
    EXPECT_EQ(f.lineElements, c.lineElements);
    // For split planes at the default pitch this is 2073600 + 518400 = 2592000, the field's lines
    // plus a quarter for the low bits.
    EXPECT_EQ(f.fieldStart, c.fieldStart);
    EXPECT_EQ(f.lineDivisor, c.lineDivisor);
    EXPECT_EQ(f.rowStep, c.rowStep);
    EXPECT_EQ(f.fieldParity, c.fieldParity);
    EXPECT_EQ(f.lineStep, c.lineStep);
    EXPECT_EQ(f.pairStep, c.pairStep);
    EXPECT_EQ(f.sourceShift, c.sourceShift);
    EXPECT_EQ(f.extraPasses, c.extraPasses);
    EXPECT_EQ(f.startLine, c.startLine);
    // The same in every case, so the table has no column for it.
    EXPECT_EQ(f.upperLines, 8);
    EXPECT_EQ(f.lowerLines, c.lowerLines);
    EXPECT_EQ(f.lowerHalfSource, c.lowerHalf);
    EXPECT_EQ(f.upperToSecondField, c.upperToSecond);
    EXPECT_EQ(f.lowerToSecondField, c.lowerToSecond);
    EXPECT_EQ(f.mbElements, c.mbElements);
  }
}

TEST(CDCTOutputFormatter, SetupOutputLayoutElementSizeDividesStrideAndOffset) {
  CDCTOutputFormatter f;
  f.width = 64;
  f.height = 32;
  f.elementsPerPixel = 2;
  f.rowStride = 512;
  f.secondFieldOffset = 64;
  f.fieldOrder = 4;
  f.resolution = 1;
  OutputPlacement p;
  f.SetupOutputLayout(&p, 2);
  EXPECT_EQ(f.lineElements, 256u);
  // Both byte values are halved before use: the stride 512 becomes 256 and the offset 64 becomes
  // 32, giving 4128. The stride also replaces the picture's own line of 64 x 2 = 128 elements.
  EXPECT_EQ(f.fieldStart, 16u * 256u + 32u);
}

}  // namespace
