// The split-plane raster's geometry as every road sees it: where the second
// field area lies (the offset included, in both planes), where an LSB row
// starts at any pitch, the pitch a small stride gives, the 4:2:0 chroma of
// the SIMD class, the packed order of its 8-bit rows, and the round trip
// from the block writer to the block reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "transform/Formatter.h"
#include "transform/TransformFactory.h"

namespace {

constexpr uint8_t kCanary = 0xA5;

std::unique_ptr<CDCTOutputFormatter> Writer(bool simd, bool tenBit = true) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  return std::unique_ptr<CDCTOutputFormatter>(factory.CreateOutputFormatter(64, 1, tenBit ? 1 : 0, 8));
}

// The split planes' description, read by the writers (row stride) and the
// readers (source row stride) alike.
FormatterInfo_t Description(uint32_t w, uint32_t h, uint32_t fieldOrder, uint32_t stride, uint32_t offset,
                            uint32_t chroma = 1) {
  intest::Desc d;
  d.chroma = chroma;
  d.fieldOrder = fieldOrder;
  d.pitch = stride;
  d.offset = offset;
  d.width = w;
  d.height = h;
  FormatterInfo_t i = intest::InfoOf(d);
  i.resolution = 1;
  i.lineBytes = stride;
  return i;
}

// Lines [0, lines) of the combined buffer at `raster` read back by the
// plain or SIMD reader at 10 bits without level shift: the Y plane of h
// lines, then the Cb and Cr planes.
std::vector<uint16_t> ReadBack(bool simd, const FormatterInfo_t& info, const uint8_t* raster, uint32_t lines) {
  auto in = intest::Make(intest::InRaster::kSplit28, simd);
  EXPECT_EQ(in->Configure(&info), 0);
  std::vector<uint16_t> planes(size_t(2) * info.width * info.height, 0x7777);
  InputCallFlags fl;
  fl.rawSamples = 1;
  EXPECT_EQ(in->ExtractPlanes(raster, reinterpret_cast<uint8_t*>(planes.data()), 0, lines, &fl), 0);
  return planes;
}

// 4:2:2 planes of `rows` rows whose every sample of row r is value(r).
struct Planes {
  std::vector<uint16_t> y, cb, cr;
  Planes(uint32_t w, uint32_t rows, uint16_t (*value)(uint32_t))
      : y(size_t(w) * rows), cb(size_t(w / 2) * rows), cr(size_t(w / 2) * rows) {
    for (uint32_t r = 0; r < rows; ++r) {
      std::fill_n(y.begin() + size_t(r) * w, w, value(r));
      std::fill_n(cb.begin() + size_t(r) * (w / 2), w / 2, value(r));
      std::fill_n(cr.begin() + size_t(r) * (w / 2), w / 2, value(r));
    }
  }
};

uint8_t Msb(uint16_t v) { return uint8_t(v >> 2); }
uint8_t LsbOfFour(uint16_t v) { return uint8_t((v & 3) * 0x55); }  // four equal remainders

// Layout code 4, 1080 lines, pitch 3840 (width 1920): frame row 1 starts
// 5/4 x 540 x 3840 = 2,592,000 bytes after row 0 in both planes, plus the
// second-field offset; the reader finds it there (675 x P + offset). Writer
// and reader agree, and the host's offset is never dropped.
TEST(SplitGeometry, SecondFieldAreaIsFiveQuartersOfAFieldPlusTheOffset) {
  const uint32_t w = 1920, h = 1080;
  const uint64_t kArea = 2592000;
  for (uint32_t offset : {0u, 4096u})
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << (simd ? " SIMD" : " plain"));
      auto f = Writer(simd);
      const FormatterInfo_t info = Description(w, h, 4, 0, offset);
      ASSERT_EQ(f->Initialize(&info), 0);
      // The combined buffer: per field area 540 LSB rows of 960 bytes, then
      // 540 MSB rows of 3840.
      std::vector<uint8_t> buf(2 * kArea + offset, kCanary);
      OutputPlacement pl;
      pl.auxOutput1 = buf.data();
      pl.auxOutput2 = buf.data() + 540 * 960;
      const Planes p(w, 2, [](uint32_t r) { return uint16_t(r == 0 ? 0x101 : 0x202); });
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), buf.data(), 0, 2, &pl), 0);
      const uint8_t* lsb1 = buf.data() + kArea + offset;
      const uint8_t* msb1 = lsb1 + 540 * 960;
      EXPECT_EQ(buf[0], LsbOfFour(0x101));
      EXPECT_EQ(buf[540 * 960], Msb(0x101));
      EXPECT_EQ(lsb1[0], LsbOfFour(0x202));
      EXPECT_EQ(lsb1[959], LsbOfFour(0x202));
      EXPECT_EQ(msb1[0], Msb(0x202));
      EXPECT_EQ(msb1[3839], Msb(0x202));
      // Everything else untouched: two rows of 3840 + 960 bytes written.
      const size_t written = size_t(std::count_if(buf.begin(), buf.end(), [](uint8_t b) { return b != kCanary; }));
      EXPECT_EQ(written, 2u * (3840 + 960));
      EXPECT_EQ(std::count(buf.begin() + kArea, buf.begin() + kArea + offset, kCanary), std::ptrdiff_t(offset));

      // The reader, frame macroblocks, from the combined buffer.
      for (bool readSimd : {false, true}) {
        const std::vector<uint16_t> planes = ReadBack(readSimd, info, buf.data(), 2);
        EXPECT_EQ(planes[0], 0x101) << "reader " << readSimd;
        EXPECT_EQ(planes[w], 0x202) << "reader " << readSimd;
        EXPECT_EQ(planes[size_t(w) * h + w / 2 + 3], 0x202) << "reader " << readSimd;  // Cb of row 1
      }
    }
}

// LSB row k starts at (k x P) / 4 whatever P is modulo 4; rows never
// overlap (a row holds W / 2 bytes). Pitch 66 at width 32 gives the rows at
// 0, 16, 33 and 49. Planes, 8-bit planes and blocks agree, and the reader
// gives every sample back (one rule: no sample lost at a pitch like 66).
TEST(SplitGeometry, LsbRowsStartAtAQuarterOfTheirMsbOffset) {
  const uint32_t w = 32, h = 4;
  struct Case {
    uint32_t pitch;
    uint32_t lsbRow[4];
  } const cases[] = {{66, {0, 16, 33, 49}}, {64, {0, 16, 32, 48}}, {70, {0, 17, 35, 52}}};
  for (const Case& c : cases)
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << (simd ? " SIMD" : " plain"));
      const size_t lsbBytes = size_t(h) * c.pitch / 4;  // the MSB plane starts here
      std::vector<uint8_t> want(lsbBytes + size_t(h) * c.pitch, kCanary);
      auto value = [](uint32_t r) { return uint16_t(4 * (100 + 20 * r) + 1 + r % 3); };
      for (uint32_t r = 0; r < h; ++r) {
        std::fill_n(want.begin() + c.lsbRow[r], w / 2, LsbOfFour(value(r)));
        std::fill_n(want.begin() + lsbBytes + size_t(r) * c.pitch, 2 * w, Msb(value(r)));
      }
      const Planes p(w, h, [](uint32_t r) { return uint16_t(4 * (100 + 20 * r) + 1 + r % 3); });
      auto f = Writer(simd);
      const FormatterInfo_t info = Description(w, h, 1, c.pitch, 0);
      ASSERT_EQ(f->Initialize(&info), 0);
      std::vector<uint8_t> buf(want.size(), kCanary);
      OutputPlacement pl;
      pl.auxOutput1 = buf.data();
      pl.auxOutput2 = buf.data() + lsbBytes;
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), buf.data(), 0, h, &pl), 0);
      EXPECT_EQ(buf, want);
      for (bool readSimd : {false, true}) {
        const std::vector<uint16_t> planes = ReadBack(readSimd, info, buf.data(), h);
        for (uint32_t r = 0; r < h; ++r) {
          EXPECT_EQ(std::count(planes.begin() + size_t(r) * w, planes.begin() + size_t(r + 1) * w, value(r)), w)
              << "luma row " << r << " reader " << readSimd;
          const auto cb = planes.begin() + size_t(w) * h + size_t(r) * (w / 2);
          EXPECT_EQ(std::count(cb, cb + w / 2, value(r)), w / 2) << "Cb row " << r << " reader " << readSimd;
        }
      }
      // The 8-bit planes write zero LSB bytes on the same rows (the SIMD
      // class reads every second plane row: planes of 2h rows).
      auto f8 = Writer(simd, false);
      const FormatterInfo_t info8 = Description(w, 2 * h, 1, c.pitch, 0);
      ASSERT_EQ(f8->Initialize(&info8), 0);
      const std::vector<uint8_t> y8(size_t(w) * 2 * h, 77), c8(size_t(w / 2) * 2 * h, 99);
      std::vector<uint8_t> buf8(want.size(), kCanary);
      pl.auxOutput1 = buf8.data();
      pl.auxOutput2 = buf8.data() + lsbBytes;
      ASSERT_EQ(f8->FormatPlanes(y8.data(), c8.data(), c8.data(), buf8.data(), 0, h, &pl), 0);
      for (uint32_t r = 0; r < h; ++r) {
        EXPECT_EQ(std::count(buf8.begin() + c.lsbRow[r], buf8.begin() + c.lsbRow[r] + w / 2, 0), w / 2)
            << "8-bit LSB row " << r;
      }
      EXPECT_EQ(std::count(buf8.begin(), buf8.begin() + lsbBytes, 0), std::ptrdiff_t(h * w / 2));
    }
}

// A row stride above 0 but below 2W means rows back to back, as stride 0
// does: P = max(stride, 2W), stored as the row bytes, in the planes and the
// block writers alike. Width 16, stride 10: MSB rows 32 bytes apart, LSB
// rows 8.
TEST(SplitGeometry, StrideBelowTheLineGivesRowsBackToBack) {
  const uint32_t w = 16, h = 16;
  for (uint32_t stride : {0u, 10u, 31u})
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stride " << stride << (simd ? " SIMD" : " plain"));
      auto f = Writer(simd);
      const FormatterInfo_t info = Description(w, h, 1, stride, 0);
      ASSERT_EQ(f->Initialize(&info), 0);
      std::vector<uint8_t> msb(32 * h + 64, kCanary), lsb(8 * h + 64, kCanary);
      OutputPlacement pl;
      pl.auxOutput1 = lsb.data();
      pl.auxOutput2 = msb.data();
      const Planes p(w, 2, [](uint32_t r) { return uint16_t(r == 0 ? 0x101 : 0x202); });
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), msb.data(), 0, 2, &pl), 0);
      EXPECT_EQ(f->lineElements, 32u);
      EXPECT_EQ(std::count(msb.begin(), msb.begin() + 32, Msb(0x101)), 32);
      EXPECT_EQ(std::count(msb.begin() + 32, msb.begin() + 64, Msb(0x202)), 32);
      EXPECT_EQ(std::count(lsb.begin(), lsb.begin() + 8, LsbOfFour(0x101)), 8);
      EXPECT_EQ(std::count(lsb.begin() + 8, lsb.begin() + 16, LsbOfFour(0x202)), 8);
      EXPECT_EQ(msb[64], kCanary);
      EXPECT_EQ(lsb[16], kCanary);

      // One macroblock of blocks: line k of the macroblock at k x 32 (MSB)
      // and k x 8 (LSB).
      std::vector<int16_t> blocks(512);
      for (uint32_t b = 0; b < 8; ++b)
        for (uint32_t i = 0; i < 64; ++i) blocks[b * 64 + i] = int16_t(16 * (512 + (b < 4 ? (b / 2) * 8 + i / 8 : (b % 2) * 8 + i / 8)));
      std::fill(msb.begin(), msb.end(), kCanary);
      std::fill(lsb.begin(), lsb.end(), kCanary);
      OutputPlacement bp;
      bp.auxOutput1 = lsb.data();
      bp.auxOutput2 = msb.data();
      uint8_t dst = 0;
      ASSERT_EQ(f->FormatBlocks(blocks.data(), &dst, 0, 1, &bp), 0);
      for (uint32_t k = 0; k < 16; ++k) {
        const uint16_t v = uint16_t(512 + k);  // every sample of line k
        EXPECT_EQ(std::count(msb.begin() + 32 * k, msb.begin() + 32 * k + 32, Msb(v)), 32) << "line " << k;
        EXPECT_EQ(std::count(lsb.begin() + 8 * k, lsb.begin() + 8 * k + 8, LsbOfFour(v)), 8) << "line " << k;
      }
    }
}

// The SIMD class averages two 4:2:0 chroma rows first and clamps the mean
// to 4..1019; the plain class does not clamp. Top field, 4 rows, no last
// band: row 1 takes avg(C0, C1), row 3 avg(C1, C2). Cb rows 0, 10, 1023 and
// Cr rows 2, 6, 1021: row 1 Cb 5, Cr 4; row 3 Cb 517, Cr 514 (rows clamped
// before the mean would give 7, 5 and 515, 513). Luma 512.
TEST(SplitGeometry, SimdAveragesChromaBeforeTheClamp) {
  const uint32_t w = 16, h = 16;
  std::vector<uint16_t> y(size_t(w) * h, 512), cb(size_t(w / 2) * h, 512), cr(size_t(w / 2) * h, 512);
  const uint16_t cbRows[3] = {0, 10, 1023}, crRows[3] = {2, 6, 1021};
  for (uint32_t m = 0; m < 3; ++m) {  // the field's chroma row m is plane row 2m
    std::fill_n(cb.begin() + size_t(2 * m) * (w / 2), w / 2, cbRows[m]);
    std::fill_n(cr.begin() + size_t(2 * m) * (w / 2), w / 2, crRows[m]);
  }
  struct Row {
    uint32_t fieldRow;
    uint8_t msb[4];  // Y0 Cb Y1 Cr
    uint8_t lsb;
  };
  const Row simdRows[] = {{0, {128, 1, 128, 1}, 0x00},          // Cb 0 -> 4, Cr 2 -> 4
                          {1, {128, 1, 128, 1}, 1 << 2},        // Cb 5, Cr 4
                          {3, {128, 129, 128, 128}, 1 << 2 | 2 << 6}};  // Cb 517, Cr 514
  const Row plainRows[] = {{0, {128, 0, 128, 0}, 2 << 6},       // Cb 0, Cr 2
                           {1, {128, 1, 128, 1}, 1 << 2},
                           {3, {128, 129, 128, 128}, 1 << 2 | 2 << 6}};
  for (bool simd : {false, true}) {
    SCOPED_TRACE(simd ? "SIMD" : "plain");
    auto f = Writer(simd);
    const FormatterInfo_t info = Description(w, h, 64, 0, 0, 256);
    ASSERT_EQ(f->Initialize(&info), 0);
    std::vector<uint8_t> msb(32 * h, kCanary), lsb(8 * h, kCanary);
    OutputPlacement pl;
    pl.auxOutput1 = lsb.data();
    pl.auxOutput2 = msb.data();
    pl.lineStep = 2;
    pl.firstBand = 1;
    ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), msb.data(), 0, 4, &pl), 0);
    for (const Row& r : simd ? simdRows : plainRows) {
      const uint32_t line = 2 * r.fieldRow;  // the top field's rows on every other line
      EXPECT_EQ(std::vector<uint8_t>(msb.begin() + 32 * line, msb.begin() + 32 * line + 4),
                std::vector<uint8_t>(r.msb, r.msb + 4))
          << "field row " << r.fieldRow;
      EXPECT_EQ(lsb[8 * line], r.lsb) << "field row " << r.fieldRow;
    }
  }
}

// The packed 8-bit rows of the SIMD class from 8-bit planes (4:2:0) and
// from luma / chroma lines: order 1 is Y0 Cb Y1 Cr, every other order Cb Y0
// Cr Y1. The plain class's lines: order 2 Cb first, every other order Y0
// first.
TEST(SplitGeometry, PackedEightBitRowsOfAnOtherOrder) {
  const uint32_t w = 32, h = 16;
  const std::vector<uint8_t> y(size_t(w) * h, 100), cb(size_t(w / 2) * h, 50), cr(size_t(w / 2) * h, 200);
  const std::vector<uint8_t> chromaLine(size_t(w) * h, 50);  // Cb and Cr interleaved, both 50
  const uint8_t yFirst[4] = {100, 50, 100, 200}, cbFirst[4] = {50, 100, 200, 100};
  struct Case {
    bool simd;
    uint32_t order;
    const uint8_t* planes;  // 4:2:0 planes (SIMD only)
  } const cases[] = {{true, 1, yFirst}, {true, 2, cbFirst}, {true, 4, cbFirst}, {true, 8, cbFirst},
                     {false, 1, nullptr}, {false, 2, nullptr}, {false, 4, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.simd ? "SIMD" : "plain") << " order " << c.order);
    auto f = Writer(c.simd, false);
    FormatterInfo_t info = Description(w, h, 64, 64, 0, 256);
    info.componentOrder = c.order;
    ASSERT_EQ(f->Initialize(&info), 0);
    OutputPlacement pl;
    pl.lineStep = 1;
    pl.firstBand = pl.lastBand = 1;
    if (c.planes) {
      std::vector<uint8_t> out(64 * h, kCanary);
      ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, 4, &pl), 0);
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), std::vector<uint8_t>(c.planes, c.planes + 4));
    }
    std::vector<uint8_t> out(64 * h, kCanary);
    ASSERT_EQ(f->FormatLumaChromaLines(y.data(), chromaLine.data(), out.data(), 0, 2, &pl), 0);
    const bool cbLead = c.simd ? c.order != 1 : c.order == 2;
    const uint8_t want[4] = {uint8_t(cbLead ? 50 : 100), uint8_t(cbLead ? 100 : 50), uint8_t(cbLead ? 50 : 100),
                             uint8_t(cbLead ? 100 : 50)};
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), std::vector<uint8_t>(want, want + 4));
  }
}

// Blocks written by the block writer and read back by the block reader
// with the same description: every sample of the macroblock row comes back
// (the SIMD writer's clamp to 4..1019 applied), in every field layout, at
// pitches of 0 and 2 (mod 4) and with field offsets 0 and 4096.
TEST(SplitGeometry, BlocksComeBackThroughTheBlockReader) {
  const uint32_t w = 48, h = 32, count = 3;
  for (uint32_t fo : {1u, 4u, 8u})
    for (uint32_t stride : {0u, 98u, 128u})
      for (uint32_t offset : {0u, 4096u})
        for (bool simd : {false, true}) {
          SCOPED_TRACE(testing::Message() << "order " << fo << " stride " << stride << " offset " << offset
                                          << (simd ? " SIMD" : " plain"));
          const uint64_t P = stride ? stride : 2 * w;
          const bool sep = fo != 1;
          const uint64_t lines = sep ? h / 2 : h;
          const uint64_t M = (h / 2) * P;
          std::vector<uint8_t> buf((sep ? 2 * (M + M / 4) + offset : h * P + h * P / 4) + 64, kCanary);
          std::mt19937 rng(fo * 7 + stride + offset + simd);
          std::vector<int16_t> blocks(size_t(count) * 512);
          for (auto& s : blocks) s = int16_t(16 * (rng() % 1024));
          auto f = Writer(simd);
          const FormatterInfo_t info = Description(w, h, fo, stride, offset);
          ASSERT_EQ(f->Initialize(&info), 0);
          OutputPlacement pl;
          pl.auxOutput1 = buf.data();
          pl.auxOutput2 = buf.data() + lines * P / 4;
          uint8_t dst = 0;
          ASSERT_EQ(f->FormatBlocks(blocks.data(), &dst, 0, count, &pl), 0);
          for (bool readSimd : {false, true}) {
            auto in = intest::Make(intest::InRaster::kSplit28, readSimd);
            ASSERT_EQ(in->Configure(&info), 0);
            std::vector<int16_t> got(blocks.size() + 64, 0x3333);
            InputCallFlags fl;
            fl.rawSamples = 1;
            fl.lsbPlane = buf.data();
            fl.msbPlane = buf.data() + lines * P / 4;
            ASSERT_EQ(in->FillBlocks(buf.data(), got.data(), 0, count, &fl), 0);
            size_t wrong = 0;
            for (size_t i = 0; i < blocks.size(); ++i) {
              int32_t v = blocks[i] >> 4;
              if (simd) v = std::min(1019, std::max(4, v));
              wrong += got[i] != v;
            }
            EXPECT_EQ(wrong, 0u) << "reader " << (readSimd ? "SIMD" : "plain");
            EXPECT_EQ(got[blocks.size()], 0x3333);
          }
        }
}

}  // namespace
