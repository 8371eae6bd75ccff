// Library chains through the RGB input formatters: an RGB raster through
// FillBlocks, the 10-bit forward DCT and the 10-bit inverse DCT (block mode)
// comes back within a stated tolerance -- as YCbCr blocks and on through the
// RGB_SHORT block output into an RGB_SHORT raster, and as R, G, B blocks on
// through the R, G, B block output into the raster they came from.
#include <gtest/gtest.h>

#include <memory>

#include "RgbInputTestSupport.h"
#include "transform/formatters/blocks/DctRgbFormatters.h"
#include "transform/formatters/rgb/RgbFormatters.h"

namespace {

using namespace rgbin;

struct Dcts {
  std::unique_ptr<CForwardDCT> f;
  std::unique_ptr<CInverseDCT> i;
};
Dcts Make10(bool simd, int32_t blocksPerUnit) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  Dcts d{std::unique_ptr<CForwardDCT>(factory.CreateForwardDCT10Bit()),
         std::unique_ptr<CInverseDCT>(factory.CreateInverseDCT10Bit(1))};
  // Zig-zag coefficients, dequantised with unit weights (8) on the way back.
  static const std::vector<uint16_t> unit(64, 8);
  d.f->ready = 1, d.f->blocksPerUnit = blocksPerUnit, d.f->zigzagOutput = 1;
  d.i->ready = 1, d.i->kindPeriod = 8, d.i->naturalOrder = 0, d.i->dequantize = 1;
  d.i->lumaMatrix = d.i->chromaMatrix = unit.data();
  return d;
}

// Blocks -> coefficients -> blocks of words (value + 512) x 16.
std::vector<int16_t> RoundTrip(const Dcts& d, const std::vector<int16_t>& blocks, uint32_t units,
                               const uint8_t* kinds) {
  std::vector<int16_t> coef(blocks.size()), back(blocks.size());
  EXPECT_EQ(d.f->Transform(blocks.data(), coef.data(), uint16_t(units), nullptr, nullptr), 0);
  const MacroblockPlacement_t p{0, 0, 0};
  EXPECT_EQ(d.i->Transform(coef.data(), reinterpret_cast<uint8_t*>(back.data()), uint16_t(blocks.size() / 64),
                           kinds, &p),
            0);
  return back;
}

// A smooth picture of in-range colours, 10-bit values per component.
uint32_t Smooth(uint32_t x, uint32_t y, uint32_t c) {
  return c == 0 ? 200 + 9 * x + 3 * y : c == 1 ? 300 + 4 * y + 2 * x : 700 - 5 * x - 2 * y;
}

TEST(RgbInputChain, YCbCrBlocksBackToAnRgbRaster) {
  constexpr uint32_t W = 32, H = 16;
  struct Case {
    bool simdInput, simdDct;
    int blockTol, rasterTol;
  } cases[] = {{false, false, 1, 2}, {false, true, 1, 2}, {true, true, 1, 4}, {true, false, 1, 4}};
  for (const Case& c : cases) {
    Desc d;
    d.width = W, d.height = H;
    Raster r(RgbIn::kShort, 4, W, H);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) r.Pixel(x, y, 8, Smooth(x, y, 0) << 6, Smooth(x, y, 1) << 6, Smooth(x, y, 2) << 6);
    auto in = Configured(RgbIn::kShort, c.simdInput, d);
    std::vector<int16_t> blocks(2 * 512);
    ASSERT_EQ(in->FillBlocks(r.data(), blocks.data(), 0, 2, nullptr), 0);
    const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    const auto back = RoundTrip(Make10(c.simdDct, 8), blocks, 2, kinds);
    for (size_t i = 0; i < blocks.size(); ++i)
      ASSERT_LE(std::abs((back[i] >> 4) - 512 - blocks[i]), c.blockTol) << "sample " << i;
    // On through the RGB_SHORT block output (its samples are 10-bit values x 16).
    CBaseDCTOutputFormatter_RGB_SHORT out;
    FormatterInfo_t info;
    info.chromaSubSampling = 1, info.fieldOrder = 1, info.componentOrder = 8, info.resolution = 1;
    info.width = W, info.height = H, info.colourSpace = 2, info.frameBlocks = 1;
    ASSERT_EQ(out.Initialize(&info), 0);
    Guarded raster(size_t(W) * H * 8);
    OutputPlacement pl;
    ASSERT_EQ(out.FormatBlocks(back.data(), raster.data(), 0, 2, &pl), 0);
    EXPECT_TRUE(raster.Intact());
    // The last pixel of a macroblock row keeps its own chroma (no next sample
    // inside the macroblock), so it misses the half step of a slope of 9 codes.
    int peak = 0, edge = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x)
        for (uint32_t k = 0; k < 3; ++k) {  // words B, G, R
          uint16_t w;
          std::memcpy(&w, raster.data() + (size_t(y) * W + x) * 8 + 2 * k, 2);
          int& p = x % 16 == 15 ? edge : peak;
          p = std::max(p, std::abs(int(w >> 6) - int(Smooth(x, y, 2 - k))));
        }
    EXPECT_LE(peak, c.rasterTol) << "input simd " << c.simdInput << " dct simd " << c.simdDct;
    EXPECT_LE(edge, c.rasterTol + 7) << "input simd " << c.simdInput << " dct simd " << c.simdDct;
  }
}

TEST(RgbInputChain, RgbBlocksBackToTheRaster) {
  // RGB_UCHAR and RGB_USHORT_10_6 rasters (R G B, three elements) through
  // the SIMD R, G, B block classes (10-bit samples), the DCTs and the R, G,
  // B block output of the same raster: every element back within one step.
  for (RgbIn t : {RgbIn::kUchar, RgbIn::kUshort106})
    for (bool simd : {false, true}) {
      constexpr uint32_t W = 32, H = 16;
      const uint32_t s = t == RgbIn::kUchar ? 4 : 1, sh = t == RgbIn::kUchar ? 0 : 6;
      auto value = [&](uint32_t x, uint32_t y, uint32_t c) { return (Smooth(x, y, c) / s) << sh; };
      Desc d;
      d.layout = 7, d.order = 64, d.chroma = 2, d.width = W;
      Raster r(t, 3, W, H);
      for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) r.Pixel(x, y, 64, value(x, y, 0), value(x, y, 1), value(x, y, 2));
      auto in = Configured(t, true, d, true);
      std::vector<int16_t> blocks(2 * 768);
      ASSERT_EQ(in->FillBlocks(r.data(), blocks.data(), 0, 2, nullptr), 0);
      const uint8_t kinds[8] = {1, 1, 1, 1, 1, 1, 1, 1};
      const auto back = RoundTrip(Make10(simd, 12), blocks, 2, kinds);
      std::unique_ptr<CDCTOutputFormatter> out;
      if (t == RgbIn::kUchar) out.reset(simd ? static_cast<CDCTOutputFormatter*>(new COptDCTRGBOutputFormatter_RGB_UCHAR)
                                             : new CBaseDCTRGBOutputFormatter_RGB_UCHAR);
      else out.reset(simd ? static_cast<CDCTOutputFormatter*>(new COptDCTRGBOutputFormatter_RGB_USHORT_10_6)
                          : new CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6);
      FormatterInfo_t info;
      info.chromaSubSampling = 2, info.fieldOrder = 1, info.componentOrder = 64, info.resolution = 1;
      info.width = W, info.height = H, info.blockLayout = 7, info.colourSpace = 2, info.frameBlocks = 1;
      ASSERT_EQ(out->Initialize(&info), 0);
      const uint32_t eb = ElementBytes(t);
      Guarded raster(size_t(W) * H * 3 * eb);
      OutputPlacement pl;
      ASSERT_EQ(out->FormatBlocks(back.data(), raster.data(), 0, 2, &pl), 0) << Name(t) << " simd " << simd;
      EXPECT_TRUE(raster.Intact());
      for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
          for (uint32_t c = 0; c < 3; ++c) {
            uint16_t v = 0;
            std::memcpy(&v, raster.data() + (size_t(y) * W * 3 + 3 * x + c) * eb, eb);
            ASSERT_LE(std::abs(int(v >> sh) - int(value(x, y, c) >> sh)), 1)
                << Name(t) << " simd " << simd << " x " << x << " y " << y << " c " << c;
          }
    }
}

}  // namespace
