// Every input class of the factory, refused calls: a call the class refuses
// leaves its blocks or planes as they were, whatever its code, and the
// reads of a description stay inside the raster it describes (height lines
// of the pitch; the split raster's LSB plane before its MSB plane), which
// the sanitizer tree checks on a raster of exactly that size: no read past
// the described raster, no cut line read, and every check before the first
// write.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/input/InputFormatter.h"
#include "InputTestSupport.h"

namespace {

constexpr uint8_t kCanary = 0xA7;

struct Refusal {
  const char* what;
  bool extract;
  uint32_t count, first, end;  // FillBlocks count, ExtractPlanes lines
  bool lastBand;
  void (*edit)(FormatterInfo_t&);
  int32_t want;  // 0: any refusal (a class may also do the call), else this code
};

const Refusal kRefusals[] = {
    // Four macroblocks on a 16-pixel raster, last row cut by 4: past the pitch.
    {"cut last row past the pitch", false, 4, 0, 0, true, [](FormatterInfo_t& i) { i.cutLines = 4; },
     kFmtBadGeometry},
    {"run past the pitch", false, 4, 0, 0, false, [](FormatterInfo_t&) {}, kFmtBadGeometry},
    // Field macroblocks of interleaved fields read every second line: 32
    // lines, past a picture of 16.
    {"field macroblocks over one field's height", false, 1, 0, 0, false,
     [](FormatterInfo_t& i) { i.frameBlocks = 0; }, kFmtBadGeometry},
    {"field macroblocks, cut last row", false, 1, 0, 0, true,
     [](FormatterInfo_t& i) { i.frameBlocks = 0, i.cutLines = 4; }, kFmtBadGeometry},
    {"field macroblocks over separate fields of half the height", false, 1, 0, 0, false,
     [](FormatterInfo_t& i) { i.frameBlocks = 0, i.fieldOrder = 4; }, kFmtBadGeometry},
    {"planes of the cut lines", true, 0, 0, 20, false, [](FormatterInfo_t& i) { i.cutLines = 4; }, 0},
    {"planes of a field walk over every line", true, 0, 0, 16, false,
     [](FormatterInfo_t& i) { i.frameBlocks = 0; }, 0},
    {"planes past their lines", true, 0, 4, 18, false, [](FormatterInfo_t&) {}, 0},
    {"odd count into 8-bit planes", true, 0, 0, 7, false,
     [](FormatterInfo_t& i) { i.sampleSizeCode = 1, i.bitDepth = 8, i.lumaMax = i.chromaMax = 255; }, 0},
    {"odd count into 8-bit 4:2:0 planes", true, 0, 0, 3, false,
     [](FormatterInfo_t& i) { i.sampleSizeCode = 1, i.bitDepth = 8, i.chromaSubSampling = 256; }, 0},
    // An odd first line into 16-bit planes: every class with planes answers
    // -5 and writes nothing (its line pairs would not be the picture's),
    // also where the range ends past a pair or holds one pair only.
    {"odd first line", true, 0, 1, 5, false, [](FormatterInfo_t&) {}, avci::kInOddLines},
    {"odd first line, bit depth 8, lines 3..10", true, 0, 3, 10, false,
     [](FormatterInfo_t& i) { i.bitDepth = 8, i.lumaMax = i.chromaMax = 255; }, avci::kInOddLines},
    {"odd first line, bit depth 8, lines 3..4", true, 0, 3, 4, false,
     [](FormatterInfo_t& i) { i.bitDepth = 8, i.lumaMax = i.chromaMax = 255; }, avci::kInOddLines},
};

TEST(InputRefusal, RefusedCallsWriteNothing) {
  uint32_t classes = 0;
  for (uint32_t k = 0; k < kInputFormatterRowCount; ++k) {
    const InputFormatterRow& row = kInputFormatterRows[k];
    const bool rgb = row.colorSpace == CsMatch::kRgb;
    const bool split = row.componentType == 64 && !rgb;
    for (bool simd : {false, true}) {
      const InputFormatterMaker make = simd ? row.makeOpt : row.makeBase;
      if (!make) continue;
      ++classes;
      for (const Refusal& c : kRefusals) {
        intest::Desc d;
        d.width = 16, d.height = 16, d.depth = 10, d.order = rgb ? 8 : 1;
        d.chroma = row.rgbSource ? 4 : 1, d.layout = row.rgbSource ? 7 : 0;
        FormatterInfo_t info = intest::InfoOf(d);
        info.colourSpace = rgb ? 2 : 8;
        c.edit(info);
        std::unique_ptr<CDCTInputFormatter> f(make());
        ASSERT_TRUE(f);
        ASSERT_EQ(f->Configure(&info), kFmtOk) << (simd ? row.optName : row.baseName);
        // Exactly the raster the description gives.
        const uint64_t line = uint64_t(std::max(avci::OutputRowBytes(row.componentType, info.colourSpace,
                                                                     info.componentOrder, info.width),
                                                avci::YuvRowBytes(row.componentType, info.width)));
        const uint64_t lsbBytes = split ? info.height * (line / 4) : 0;
        std::vector<uint8_t> raster(size_t(lsbBytes + info.height * line), 0x40);
        InputCallFlags fl;
        fl.lastBand = c.lastBand;
        fl.lsbPlane = raster.data();
        fl.msbPlane = raster.data() + lsbBytes;
        const size_t outBytes = 4 * 768 * 2 + size_t(avci::PlaneBufferBytes(*f)) + 4096;
        std::vector<uint8_t> out(outBytes, kCanary);
        const int32_t st = c.extract ? f->ExtractPlanes(raster.data(), out.data(), c.first, c.end, &fl)
                                     : f->FillBlocks(raster.data(), reinterpret_cast<int16_t*>(out.data()), 0,
                                                     c.count, &fl);
        SCOPED_TRACE(testing::Message() << (simd ? row.optName : row.baseName) << ": " << c.what << " -> " << st);
        // The RGB block classes have no plane operation: any refusal.
        if (c.want && !(c.extract && row.rgbSource)) {
          EXPECT_EQ(st, c.want);
        }
        EXPECT_NE(st, kFmtOk);
        if (st != kFmtOk) {
          size_t changed = 0;
          for (uint8_t v : out) changed += v != kCanary;
          EXPECT_EQ(changed, 0u);
        }
      }
    }
  }
  EXPECT_EQ(classes, 28u);
}

}  // namespace
