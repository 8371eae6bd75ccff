// Block output and the buffer field order: every class of the factory's
// tables that writes blocks (plain and SIMD, from YCbCr and from R, G, B
// blocks) refuses a field order that is no layout code with -3 before
// anything is written or changed (raster, placement, blocks), and writes for
// every layout code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "transform/Formatter.h"
#include "transform/TransformFactory.h"

namespace {

constexpr uint32_t kW = 32, kH = 16, kCount = 2;
constexpr size_t kRaster = 64 * 1024, kMsb = 32 * 1024;  // the split planes' MSB plane at kMsb
constexpr uint8_t kCanary = 0xA5;

FormatterInfo_t Description(uint32_t fo, uint32_t order, uint32_t chroma, uint32_t layout) {
  FormatterInfo_t i;
  i.chromaSubSampling = chroma;
  i.fieldOrder = fo;
  i.componentOrder = order;
  i.resolution = 1;
  i.bitDepth = 10;
  i.lumaMax = i.chromaMax = 1023;
  i.width = kW;
  i.height = kH;
  i.mbColumns = kW / 16;
  i.mbRows = kH / 16;
  i.blockLayout = layout;
  i.colourSpace = 8;
  return i;
}

// One FormatBlocks call of two macroblocks into a canary-filled raster (the
// split planes' pointers inside it), frame-coded or field-coded macroblocks;
// what it answered and whether anything (raster, blocks, placement) changed.
struct Call {
  int32_t status = 0;
  bool rasterTouched = false, blocksTouched = false, placementTouched = false;
};
Call CallBlocks(OutputFormatterMaker make, const FormatterInfo_t& info, bool fieldCoded = false) {
  std::unique_ptr<CDCTOutputFormatter> f(make());
  Call c;
  if (f->Initialize(&info) != 0) {
    c.status = 1000;  // not initialised: no description of this kind for the class
    return c;
  }
  std::vector<uint8_t> raster(kRaster, kCanary);
  std::vector<int16_t> blocks(kCount * 768);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = int16_t(4096 + 16 * (i % 512));
  const std::vector<int16_t> blocksBefore = blocks;
  OutputPlacement p;
  p.auxOutput1 = raster.data();
  p.auxOutput2 = raster.data() + kMsb;
  p.fieldCodedBlocks = fieldCoded ? 1 : 0;
  OutputPlacement before = p;
  c.status = f->FormatBlocks(blocks.data(), raster.data(), 0, kCount, &p);
  for (uint8_t b : raster)
    if (b != kCanary) c.rasterTouched = true;
  c.blocksTouched = blocks != blocksBefore;
  c.placementTouched = std::memcmp(&p, &before, sizeof(p)) != 0;
  return c;
}

// The first description, with field order 1, under which the class writes
// blocks; false when it writes under none (its FormatBlocks is the base's).
bool WritingDescription(OutputFormatterMaker make, FormatterInfo_t& found) {
  for (uint32_t layout : {0u, 7u})
    for (uint32_t order : {1u, 4u, 8u})
      for (uint32_t chroma : {1u, 4u}) {
        const FormatterInfo_t info = Description(1, order, chroma, layout);
        const Call c = CallBlocks(make, info);
        if (c.status == 0 && c.rasterTouched) {
          found = info;
          return true;
        }
      }
  return false;
}

TEST(BlockFieldOrder, EveryBlockClassRefusesAFieldOrderThatIsNoLayoutCode) {
  uint32_t writers = 0;
  for (uint32_t r = 0; r < kOutputFormatterRowCount; ++r) {
    const OutputFormatterRow& row = kOutputFormatterRows[r];
    for (int simd = 0; simd < 2; ++simd) {
      const OutputFormatterMaker make = simd ? row.makeOpt : row.makeBase;
      if (!make) continue;
      const std::string name = simd ? row.optName : row.baseName;
      SCOPED_TRACE("row " + std::to_string(r) + " " + name);
      FormatterInfo_t info;
      if (!WritingDescription(make, info)) {
        // No block body: nothing written for any field order either.
        for (uint32_t fo : {0u, 3u, 5u}) {
          const Call c = CallBlocks(make, Description(fo, 1, 1, 0));
          EXPECT_FALSE(c.rasterTouched || c.blocksTouched) << "fo " << fo;
        }
        continue;
      }
      ++writers;
      for (uint32_t fo : {0u, 3u, 5u, 6u, 2048u, 0x80000000u})
        for (bool fieldCoded : {false, true}) {
          FormatterInfo_t bad = info;
          bad.fieldOrder = fo;
          const Call c = CallBlocks(make, bad, fieldCoded);
          SCOPED_TRACE("fo " + std::to_string(fo) + " fieldCoded " + std::to_string(fieldCoded));
          EXPECT_EQ(c.status, -3);
          EXPECT_FALSE(c.rasterTouched);
          EXPECT_FALSE(c.blocksTouched);
          EXPECT_FALSE(c.placementTouched);
        }
      for (uint32_t fo : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u}) {
        FormatterInfo_t good = info;
        good.fieldOrder = fo;
        const Call c = CallBlocks(make, good);
        EXPECT_EQ(c.status, 0) << "fo " << fo;
        EXPECT_TRUE(c.rasterTouched) << "fo " << fo;
      }
    }
  }
  // The block writers of the tables: YCbCr and RGB targets, plain and SIMD,
  // from YCbCr and from R, G, B blocks.
  EXPECT_GE(writers, 64u);
}

}  // namespace
