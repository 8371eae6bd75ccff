// The library chain: a decoded-like 10-bit 4:2:2 picture cut into
// macroblocks, through the forward and the inverse DCT (block mode) and the
// block output, equals the same picture written from planes within the
// round trip's one step of the raster's precision. RGB: a step in each of
// Y, Cb and Cr moves a component by up to 1 + 1.85 steps, and the plain
// planes round the odd pixels' chroma mean down where the blocks round it up:
// four 10-bit steps (one RGB_UCHAR step).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BlockTestSupport.h"
#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"
#include "transform/formatters/rgb/RgbFormatters.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using blocktest::GuardedRaster;

namespace {

constexpr uint32_t kW = 48, kH = 16, kMbs = kW / 16;

struct Planes {
  std::vector<uint16_t> y, cb, cr;
};

Planes DecodedLike(uint32_t seed) {
  std::mt19937 rng(seed);
  Planes p;
  p.y.resize(kW * kH), p.cb.resize(kW / 2 * kH), p.cr.resize(kW / 2 * kH);
  for (uint32_t r = 0; r < kH; ++r)
    for (uint32_t x = 0; x < kW; ++x) p.y[r * kW + x] = uint16_t(100 + 12 * x + 20 * r + rng() % 24);
  for (uint32_t r = 0; r < kH; ++r)
    for (uint32_t x = 0; x < kW / 2; ++x) {
      p.cb[r * kW / 2 + x] = uint16_t(400 + 6 * x + rng() % 16);
      p.cr[r * kW / 2 + x] = uint16_t(620 - 5 * r + rng() % 16);
    }
  return p;
}

// The picture's macroblocks through the forward and inverse 10-bit DCTs:
// blocks of samples << 4 in the default layout.
std::vector<int16_t> ThroughTheDcts(const Planes& p) {
  std::vector<int16_t> samples(kMbs * 512), coef(kMbs * 512), out(kMbs * 512);
  for (uint32_t m = 0; m < kMbs; ++m)
    for (uint32_t b = 0; b < 8; ++b)
      for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) {
          uint16_t v;
          if (b < 4) {
            v = p.y[(8 * (b / 2) + r) * kW + 16 * m + 8 * (b % 2) + c];
          } else {
            const std::vector<uint16_t>& plane = b < 6 ? p.cb : p.cr;
            v = plane[(8 * ((b - 4) % 2) + r) * (kW / 2) + 8 * m + c];
          }
          samples[m * 512 + b * 64 + r * 8 + c] = int16_t(v - 512);
        }
  CBaseFDCT_10Bit_FullRes_IEEE fdct;
  fdct.ready = 1, fdct.blocksPerUnit = 8, fdct.zigzagOutput = 0;
  EXPECT_EQ(fdct.Transform(samples.data(), coef.data(), uint16_t(kMbs), nullptr, nullptr), kDctOk);
  COptIDCT_10Bit_FullRes_IEEE idct;
  idct.ready = 1, idct.kindPeriod = 8, idct.naturalOrder = 1, idct.clampInput = 1;
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 2, 2};
  const MacroblockPlacement_t none{0, 0, 0};
  EXPECT_EQ(idct.Transform(coef.data(), reinterpret_cast<uint8_t*>(out.data()), uint16_t(kMbs * 8), kinds, &none),
            kDctOk);
  return out;
}

TEST(BlockDctChain, BlocksEqualPlanesWithinTheRoundTrip) {
  struct C {
    const char* name;
    std::unique_ptr<CDCTOutputFormatter> f;
    uint32_t order, colorSpace, es, bytesPerPixel;
    int32_t bound;  // per element, in raster units
  };
  std::vector<C> cases;
  cases.push_back({"YUV_USHORT_10_6", std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn>(), 1, 8, 2, 4, 64});
  cases.push_back({"YUV_UCHAR SIMD", std::make_unique<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>(), 2, 8, 1, 2, 1});
  cases.push_back({"RGB_USHORT_10_6", std::make_unique<CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn>(), 4, 2, 2, 8, 4 * 64});
  cases.push_back({"RGB_UCHAR SIMD", std::make_unique<COptDCTOutputFormatter_RGB_UCHAR_10BitIn>(), 8, 2, 1, 4, 1});
  const Planes p = DecodedLike(21);
  const std::vector<int16_t> blocks = ThroughTheDcts(p);
  for (C& c : cases) {
    SCOPED_TRACE(c.name);
    FormatterInfo_t info;
    info.chromaSubSampling = 1, info.fieldOrder = 1, info.componentOrder = c.order, info.resolution = 1;
    info.width = kW, info.height = kH, info.colourSpace = c.colorSpace, info.bitDepth = 10;
    info.lumaMax = info.chromaMax = 1023, info.sizeClass = 1;
    ASSERT_EQ(c.f->Initialize(&info), 0);
    const uint32_t lineBytes = kW * c.bytesPerPixel;
    GuardedRaster fromBlocks(lineBytes, kH), fromPlanes(lineBytes, kH);
    OutputPlacement pb, pp;
    pp.firstBand = pp.lastBand = 1;
    ASSERT_EQ(c.f->FormatBlocks(blocks.data(), fromBlocks.data(), 0, kMbs, &pb), 0);
    ASSERT_EQ(c.f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), fromPlanes.data(), 0, kH, &pp), 0);
    int32_t peak = 0;
    for (size_t e = 0; e < size_t(lineBytes / c.es) * kH; ++e)
      peak = std::max(peak, std::abs(int32_t(fromBlocks.element(c.es, e)) - int32_t(fromPlanes.element(c.es, e))));
    EXPECT_LE(peak, c.bound);
    EXPECT_TRUE(fromBlocks.GuardsIntact());
  }
}

}  // namespace
