// The formatter framework: the output-geometry owner, the kernel-set levels,
// the shared clamp kernels, and the plain/SIMD policy differences of the
// packed 8-bit family (layout step, 4:2:0 layout check, quarter-resolution
// line count).
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "YuvTestSupport.h"
#include "transform/OutputGeometry.h"
#include "transform/ProcessorTest.h"
#include "transform/formatters/KernelRegistry.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"

using namespace yuvtest;

namespace {

// The host's raster lines: an RGB order outside the raster table (1, 2,
// 0x10, ...) has no line (0), as colour spaces without a raster; the
// library's RGB classes still write four components for such an order and
// take that line when no pitch is given (three for 0x40 and 0x80).
TEST(OutputGeometry, RowBytesByTypeColourSpaceOrderAndWidth) {
  struct Case { uint32_t type, cs, order, width; int64_t bytes, rgbClassBytes; };
  const Case cases[] = {
      {1, 8, 1, 1920, 3840, -1},     {1, 4, 2, 960, 1920, -1},      {4, 8, 2, 1920, 7680, -1},
      {8, 8, 1, 1920, 7680, -1},     {64, 8, 1, 1920, 3840, -1},    {32, 4, 1, 1920, 15360, -1},
      {1024, 8, 1, 1920, 5120, -1},  {1024, 8, 2, 1280, 3456, -1},  {1024, 8, 1, 1, 128, -1},
      {1024, 8, 1, 48, 128, -1},     {1024, 8, 1, 49, 256, -1},     {1024, 8, 0x10, 48, 192, -1},
      {16, 2, 4, 1920, 15360, 15360}, {16, 2, 1, 1920, 0, 15360},   {2, 2, 0x80, 1920, 11520, 11520},
      {1, 2, 1, 1920, 0, 7680},      {1, 2, 2, 1920, 0, 7680},      {1, 2, 0x10, 1920, 0, 7680},
      {1, 2, 8, 1920, 7680, 7680},   {1, 2, 0x800, 1920, 7680, 7680}, {1, 2, 0x1000, 1920, 7680, 7680},
      {1, 2, 0x40, 1920, 5760, 5760}, {1, 2, 0, 1920, 0, 7680},
      {1, 8, 0x200, 100, 400, -1},   {32, 1, 0, 1920, 7680, -1},    {1, 3, 1, 1920, 0, -1},
      {3, 8, 1, 1920, 0, -1},        {32, 8, 0x200, 0xFFFFFFFFu, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(avci::OutputRowBytes(c.type, c.cs, c.order, c.width), c.bytes)
        << c.type << " " << c.cs << " " << c.order << " " << c.width;
    if (c.rgbClassBytes >= 0) {
      EXPECT_EQ(avci::RgbClassRowBytes(c.type, c.order, c.width), c.rgbClassBytes) << c.type << " " << c.order;
    }
  }
  static_assert(avci::YuvRowBytes(1, 1920 / 4) == 960, "quarter-resolution packed line");
}

// The buffer and the second field area of separate fields: the first field
// (H - H / 2 lines) in the first block for orders 4 and 128, the second
// (H / 2) for 8 and 256; the split planes' areas each an LSB plane of the
// larger field's rows. Even heights as two halves.
TEST(OutputGeometry, SeparateFieldAreasOfOddAndEvenHeights) {
  struct Case { uint32_t type, height, order; int64_t second; uint64_t bytes; };
  const Case cases[] = {
      {1, 15, 4, 8 * 64, 15 * 64},    {1, 15, 8, 7 * 64, 15 * 64},      {1, 16, 4, 8 * 64, 16 * 64},
      {1, 15, 128, 8 * 64, 15 * 64},  {1, 15, 256, 7 * 64, 15 * 64},    {1, 15, 1, 7 * 64, 15 * 64},
      {64, 15, 4, 8 * 64 + 128, 15 * 64 + 256}, {64, 15, 8, 7 * 64 + 128, 15 * 64 + 256},
      {64, 16, 8, 8 * 64 + 128, 16 * 64 + 256}, {64, 15, 1, 7 * 64 + 112, 15 * 64 + 240},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(avci::SecondFieldAreaBytes(c.type, c.height, c.order, 64, 0), c.second)
        << c.type << " " << c.height << " " << c.order;
    EXPECT_EQ(avci::SecondFieldAreaBytes(c.type, c.height, c.order, 64, 100), c.second + 100);
    EXPECT_EQ(avci::OutputBufferBytes(c.type, 64, c.height, c.order), c.bytes) << c.type << " " << c.height;
  }
}

TEST(KernelSet, EmptyLevelsKeepTheLevelBelow) {
  struct K { int id; };
  const K plain{0}, sse2{1}, sse41{2}, avx2{3};
  const avci::KernelSet<K> full{{&plain, &sse2, &sse41, &avx2}}, noSse41{{&plain, &sse2, nullptr}},
      plainOnly{{&plain, nullptr, nullptr}}, noAvx2{{&plain, &sse2, &sse41}};
  EXPECT_EQ(full.For(avci::Isa::kAvx2).id, 3);
  EXPECT_EQ(noAvx2.For(avci::Isa::kAvx2).id, 2);
  EXPECT_EQ(noSse41.For(avci::Isa::kAvx2).id, 1);
  EXPECT_EQ(full.For(avci::Isa::kSse41).id, 2);
  EXPECT_EQ(full.For(avci::Isa::kSse2).id, 1);
  EXPECT_EQ(noSse41.For(avci::Isa::kSse41).id, 1);
  EXPECT_EQ(plainOnly.For(avci::Isa::kSse41).id, 0);
  EXPECT_EQ(full.For(avci::Isa::kPlain).id, 0);
}

TEST(KernelSet, ClampKernelsEqualThePlainClamp) {
  std::mt19937 rng(5);
  const struct { uint16_t lo, hi; } ranges[] = {{4, 1019}, {0, 1023}, {0x100, 0xFEFF}, {0, 0xFFFF}};
  for (uint32_t n : {1u, 7u, 8u, 9u, 17u, 960u}) {
    std::vector<uint16_t> in(n);
    for (auto& x : in) {
      const uint32_t q = rng();
      x = uint16_t((q & 3) == 0 ? q >> 16 : (q & 3) == 1 ? (q >> 8) % 8 : (q >> 8) % 1024);
    }
    for (const auto& r : ranges) {
      std::vector<uint16_t> a(n + 8, 7), b(n + 8, 7), c(n + 8, 7);
      avci::ClampPlain(in.data(), a.data(), n, r.lo, r.hi);
      avci::ClampSse2(in.data(), b.data(), n, r.lo, r.hi);
      EXPECT_EQ(a, b) << n << " " << r.lo;
      if (GetProcessorFeatures().sse41) {
        avci::ClampSse41(in.data(), c.data(), n, r.lo, r.hi);
        EXPECT_EQ(a, c) << n << " " << r.lo;
      }
    }
  }
}

// Every registered kernel, at every level the processor has, equals its
// plain level over random lines, the extremes and odd lengths, with the
// plain and the SIMD clamps and every order kind.
TEST(KernelRegistry, EveryLevelEqualsThePlainKernel) {
  std::mt19937 rng(31);
  std::vector<avci::Isa> levels = {avci::Isa::kSse2};
  if (GetProcessorFeatures().sse41) levels.push_back(avci::Isa::kSse41);
  if (GetProcessorFeatures().avx2) levels.push_back(avci::Isa::kAvx2);
  size_t n = 0;
  const avci::KernelEntry* entries = avci::KernelRegistry(&n);
  ASSERT_GE(n, 8u);
  for (uint32_t pairs : {1u, 2u, 3u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 31u, 33u, 47u, 960u}) {
    std::vector<uint16_t> y(2 * pairs), cb(pairs), cr(pairs);
    for (auto* v : {&y, &cb, &cr})
      for (auto& x : *v) {
        const uint32_t q = rng();
        x = uint16_t((q & 7) == 0 ? (q >> 3) & 0xFFFF : (q & 8) ? ((q >> 4) & 1 ? 1023 : 0) : (q >> 5) % 1024);
      }
    const avci::PackPolicy policies[] = {{0, 255, 0}, {1, 254, 0, 4, 1019}, {0, 0xFFFF, 0}};
    for (size_t e = 0; e < n; ++e) {
      for (const avci::PackPolicy& pol : policies) {
        for (uint32_t order : {1u, 2u, 7u}) {
          const avci::KernelLine line{y.data(), cb.data(), cr.data(), pairs, order, pol};
          const size_t bytes = entries[e].outBytes(pairs) + 32;
          std::vector<uint8_t> a(bytes, 0x5A);
          entries[e].run(avci::Isa::kPlain, line, a.data());
          for (avci::Isa isa : levels) {
            std::vector<uint8_t> b(bytes, 0x5A);
            entries[e].run(isa, line, b.data());
            ASSERT_EQ(a, b) << entries[e].name << " level " << int(isa) << " pairs " << pairs << " order " << order
                            << " clamp " << pol.lo << ".." << pol.hi;
          }
        }
      }
    }
  }
}

std::unique_ptr<CDCTOutputFormatter> MakeUchar(bool simd) {
  return std::unique_ptr<CDCTOutputFormatter>(simd ? avci::MakeOptYuvUchar10BitIn()
                                                   : avci::MakeBaseYuvUchar10BitIn());
}

// The plain class takes the layout step (lineElements, the -3 check) on
// every call, the SIMD class on 4:2:2 calls only; lineElements holds 2 W
// until the layout code is accepted, then a nonzero stride.
TEST(PackedPolicy, LayoutStepOnEveryCallOrOn422Only) {
  struct Case { bool simd, is420; uint32_t fieldOrder, pitch; int32_t status; uint32_t lineElements; };
  const uint32_t kUntouched = 12345;
  const Case cases[] = {
      {false, false, 1, 0, 0, 128},   {false, false, 1, 160, 0, 160},
      {true, false, 1, 0, 0, 128},    {true, false, 4, 160, 0, 160},
      {false, false, 3, 0, -3, 128},  {true, false, 3, 0, -3, 128},
      {false, true, 1, 0, 0, 128},    {false, true, 3, 160, -3, 128},
      {true, true, 1, 0, 0, kUntouched}, {true, true, 3, 160, 0, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "simd " << c.simd << " 420 " << c.is420 << " fo " << c.fieldOrder);
    Picture p = RandomPicture(64, 40, c.is420, 3);
    Layout l;
    l.fieldOrder = c.fieldOrder;
    l.pitch = c.pitch;
    auto f = MakeUchar(c.simd);
    FormatterInfo_t info = InfoFor(l, p);
    ASSERT_EQ(f->Initialize(&info), 0);
    f->lineElements = kUntouched;
    OutputPlacement pl;
    pl.lineStep = 1;
    GuardedOutput out(160 * 40);
    EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 8, &pl), c.status);
    EXPECT_EQ(f->lineElements, c.lineElements);
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// Quarter resolution from 4:2:2 planes: the plain class writes
// ceil((rows / 2) / 2) lines, the SIMD class rows / 4.
TEST(PackedPolicy, QuarterResolutionLineCount) {
  struct Case { uint32_t rows, plainLines, simdLines; };
  const Case cases[] = {{4, 1, 1}, {6, 2, 1}, {7, 2, 1}, {8, 2, 2}, {10, 3, 2}, {2, 1, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    for (bool simd : {false, true}) {
      Picture p = RandomPicture(64, 16, false, c.rows);
      Layout l;
      l.d = 4;
      l.simdClamp = simd;
      auto f = MakeUchar(simd);
      FormatterInfo_t info = InfoFor(l, p);
      ASSERT_EQ(f->Initialize(&info), 0);
      const uint32_t S = LineBytes(l, 64);
      GuardedOutput out(S * 4), ref(S * 4);
      Reference(p, l, ref.data());
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, c.rows, nullptr), 0);
      const uint32_t lines = simd ? c.simdLines : c.plainLines;
      const std::vector<uint8_t> got = out.raster(), want = ref.raster();
      for (uint32_t k = 0; k < 4; ++k) {
        const std::vector<uint8_t> g(got.begin() + k * S, got.begin() + (k + 1) * S);
        if (k < lines)
          EXPECT_EQ(g, std::vector<uint8_t>(want.begin() + k * S, want.begin() + (k + 1) * S))
              << c.rows << " rows, line " << k << " simd " << simd;
        else
          EXPECT_EQ(g, std::vector<uint8_t>(S, GuardedOutput::kCanary))
              << c.rows << " rows, line " << k << " simd " << simd;
      }
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

}  // namespace
