// Separate-field rasters of odd and even heights: the first field (the even
// frame rows) holds H - H / 2 lines, the second H / 2, the block at the
// raster's start is the field the order stores first and the other block
// follows its lines. Output classes write every frame row to its own line
// inside a buffer of exactly the picture's size; input classes read each
// row back from that line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "InputTestSupport.h"
#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"

namespace {

constexpr uint8_t kCanary = 0xC3;
constexpr uint32_t kWidth = 32;

// The test's own statement of the layout: lines of the block at the start,
// and the line of frame row r (block 0 from the start, block 1 after the
// first block's lines).
uint32_t FirstBlockLines(uint32_t h, uint32_t fo) { return fo == 8 ? h / 2 : h - h / 2; }
uint64_t RowLine(uint32_t h, uint32_t fo, uint32_t r) {
  const bool secondBlock = ((r & 1) != 0) == (fo == 4);
  return (secondBlock ? FirstBlockLines(h, fo) : 0) + r / 2;
}

struct OutputClass {
  const char* what;
  uint32_t type, colorSpace;
};

// Frame row r of every plane a distinct value, so that a row in the wrong
// line, or two rows on one line, show.
struct RowPlanes {
  explicit RowPlanes(uint32_t h) : y(size_t(kWidth) * h), cb(size_t(kWidth / 2) * h), cr(cb.size()) {
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t x = 0; x < kWidth; ++x) {
        y[size_t(r) * kWidth + x] = uint16_t(100 + 40 * r + x);
        if (x < kWidth / 2) {
          cb[size_t(r) * (kWidth / 2) + x] = uint16_t(300 + 30 * r + x);
          cr[size_t(r) * (kWidth / 2) + x] = uint16_t(700 - 20 * r + x);
        }
      }
  }
  std::vector<uint16_t> y, cb, cr;
};

// One FormatPlanes call of the whole picture into a canary-filled buffer of
// OutputBufferBytes (and 64 guard bytes); the split planes' LSB plane at the
// start, the MSB plane after room for the LSB rows of the larger field.
std::vector<uint8_t> Format(const OutputClass& c, bool simd, uint32_t h, uint32_t fo, const RowPlanes& p,
                            uint64_t pitch, uint64_t* bytes) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(c.type, 1, 1, c.colorSpace));
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  FormatterInfo_t info;
  info.width = kWidth, info.height = uint16_t(h), info.mbColumns = 2, info.mbRows = uint16_t((h + 15) / 16);
  info.chromaSubSampling = 1, info.fieldOrder = fo, info.resolution = 1, info.bitDepth = 10;
  info.componentOrder = c.colorSpace == 2 ? 8 : 1, info.colourSpace = c.colorSpace;
  info.lumaMax = info.chromaMax = 1023;
  EXPECT_EQ(f->Initialize(&info), kFmtOk);
  *bytes = avci::OutputBufferBytes(c.type, pitch, h, fo);
  std::vector<uint8_t> out(size_t(*bytes) + 64, kCanary);
  OutputPlacement pl;
  pl.auxOutput1 = out.data();
  pl.auxOutput2 = out.data() + avci::SplitAreaLsbBytes(h, fo, pitch);
  EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, h, &pl), kFmtOk);
  return out;
}

TEST(FieldAreas, OutputRowsOfOddAndEvenHeightsKeepTheirOwnLines) {
  const OutputClass classes[] = {
      {"YUV_UCHAR", 1, 8},     {"YUV_USHORT_10_6", 4, 8}, {"YUV_USHORT_2_14", 8, 8}, {"YUV_FLOAT", 32, 8},
      {"YUV_V210", 1024, 8},   {"YUV_10Bit_2_8", 64, 8},  {"RGB_UCHAR", 1, 2},       {"RGB_USHORT_10_6", 4, 2},
      {"RGB_USHORT_2_14", 8, 2}, {"RGB_SHORT", 16, 2},
  };
  for (const OutputClass& c : classes)
    for (bool simd : {false, true})
      for (uint32_t h : {15u, 16u})
        for (uint32_t fo : {4u, 8u}) {
          SCOPED_TRACE(testing::Message() << c.what << (simd ? " SIMD" : " plain") << " height " << h << " order "
                                          << fo);
          const RowPlanes p(h);
          const bool split = c.type == 64;
          const uint64_t P = c.colorSpace == 2 ? uint64_t(avci::RgbClassRowBytes(c.type, 8, kWidth))
                             : split             ? uint64_t(avci::SplitPitch(0, kWidth))
                                                 : uint64_t(avci::YuvRowBytes(c.type, kWidth));
          uint64_t frameBytes = 0, bytes = 0;
          const std::vector<uint8_t> frame = Format(c, simd, h, 1, p, P, &frameBytes);
          const std::vector<uint8_t> out = Format(c, simd, h, fo, p, P, &bytes);
          ASSERT_FALSE(out.empty());
          // Nothing past the buffer the geometry states.
          for (size_t i = size_t(bytes); i < out.size(); ++i) ASSERT_EQ(out[i], kCanary) << "past the buffer at " << i;
          const uint64_t n0 = FirstBlockLines(h, fo);
          const uint64_t frameMsb = split ? avci::SplitLsbPlaneBytes(h, P) : 0;
          const uint64_t msb = split ? (h - h / 2) * P / 4 : 0;  // the larger field's LSB rows
          const uint64_t second = split ? n0 * P + msb : n0 * P;  // the second block, in both planes
          for (uint32_t r = 0; r < h; ++r) {
            const uint64_t line = RowLine(h, fo, r);
            const uint64_t block = line >= n0 ? second : 0, inBlock = (line >= n0 ? line - n0 : line) * P;
            EXPECT_EQ(std::memcmp(&out[msb + block + inBlock], &frame[frameMsb + r * P], P), 0) << "frame row " << r;
            if (split) {
              EXPECT_EQ(std::memcmp(&out[block + inBlock / 4], &frame[r * P / 4], P / 4), 0) << "LSB of row " << r;
            }
          }
        }
}

// The input classes read the rows of a separate-field raster (the test's
// layout) as they read the same picture in frame order: ExtractPlanes of
// every line pair, frame macroblocks of a 16-line picture.
TEST(FieldAreas, InputRowsOfOddAndEvenHeightsAreReadFromTheirOwnLines) {
  using namespace intest;
  for (InRaster r : kAllRasters)
    for (bool simd : {false, true})
      for (uint32_t h : {15u, 16u})
        for (uint32_t fo : {4u, 8u}) {
          SCOPED_TRACE(testing::Message() << Name(r) << (simd ? " SIMD" : " plain") << " height " << h << " order "
                                          << fo);
          yuvtest::Picture pic = yuvtest::RandomPicture(kWidth, h, false, 7 + h);
          if (r == InRaster::kUchar)
            for (auto* v : {&pic.y, &pic.cb, &pic.cr})
              for (auto& x : *v) x &= 255;
          auto extract = [&](uint32_t order) {
            RasterImage img = MakeRaster(r, pic, order, 1, 0, 0);
            Desc d;
            d.fieldOrder = order, d.height = h, d.depth = r == InRaster::kUchar ? 8 : 10;
            auto f = Configured(r, simd, d);
            std::vector<uint8_t> planes(size_t(avci::PlaneBufferBytes(*f)), 0x5A);
            InputCallFlags fl;
            fl.msbPlane = img.msb();
            fl.lsbPlane = img.lsb();
            const uint8_t* raster = r == InRaster::kSplit28 ? img.lsb() : img.bytes.data();
            EXPECT_EQ(f->ExtractPlanes(raster, planes.data(), 0, h & ~1u, &fl), kFmtOk);
            return planes;
          };
          EXPECT_EQ(extract(fo), extract(1));
        }
}

}  // namespace
