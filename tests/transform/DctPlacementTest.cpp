// The inverse-DCT frame: checks and refusals, the coded test, and the
// placement of eight DC-only blocks of distinct values into a canary-filled
// raster, for every class and layout, against the geometry each class
// documents.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DctTestSupport.h"
#include "transform/dct/InverseDctClasses.h"
#include "transform/TransformFactory.h"

using namespace dcttest;

namespace {

enum Family { k10Full, k8Full, k10Reduced, k8Reduced };

struct ClassUnderTest {
  const char* name;
  Family family;
  bool simd;
  std::function<std::unique_ptr<CInverseDCT>()> make;
};

std::vector<ClassUnderTest> AllClasses() {
  return {
      {"CBaseIDCT_10Bit_FullRes_IEEE", k10Full, false, [] { return std::make_unique<CBaseIDCT_10Bit_FullRes_IEEE>(); }},
      {"COptIDCT_10Bit_FullRes_IEEE", k10Full, true, [] { return std::make_unique<COptIDCT_10Bit_FullRes_IEEE>(); }},
      {"CBaseIDCT_8Bit_FullRes_IEEE", k8Full, false, [] { return std::make_unique<CBaseIDCT_8Bit_FullRes_IEEE>(); }},
      {"COptIDCT_8Bit_FullRes_IEEE", k8Full, true, [] { return std::make_unique<COptIDCT_8Bit_FullRes_IEEE>(); }},
      {"CBaseIDCT_10Bit_Half_QuartRes_IEEE", k10Reduced, false,
       [] { return std::make_unique<CBaseIDCT_10Bit_Half_QuartRes_IEEE>(); }},
      {"COptIDCT_10Bit_Half_QuartRes_IEEE", k10Reduced, true,
       [] { return std::make_unique<COptIDCT_10Bit_Half_QuartRes_IEEE>(); }},
      {"CBaseIDCT_8Bit_Half_QuartRes_IEEE", k8Reduced, false,
       [] { return std::make_unique<CBaseIDCT_8Bit_Half_QuartRes_IEEE>(); }},
      {"COptIDCT_8Bit_Half_QuartRes_IEEE", k8Reduced, true,
       [] { return std::make_unique<COptIDCT_8Bit_Half_QuartRes_IEEE>(); }},
  };
}

constexpr int kW = 64, kH = 32;

// The raster of one class and configuration: planes of samples.
struct Raster {
  int sampleBytes;  // 2 full resolution, 1 reduced
  int lumaW, chromaW, lines;
  size_t bytes() const { return size_t(sampleBytes) * (lumaW + 2 * chromaW) * lines; }
  size_t planeStart(int plane) const {
    return size_t(sampleBytes) * (plane == 0 ? 0 : plane == 1 ? lumaW * lines : (lumaW + chromaW) * lines);
  }
};

// Where block k's output goes, by each layout's block table: plane, first
// sample and line, rows and columns, the line step and the split of the
// second half of the rows.
struct BlockPlace {
  int plane, x, y, rows, cols, ystep, split;
};

struct Layout {
  bool strip, field;
};

BlockPlace Expected(const ClassUnderTest& c, const Layout& l, int k, bool half, bool fieldOnly, const uint8_t* kinds,
                    int mbX, int mbY) {
  // The SIMD 8-bit classes exchange the destinations of blocks 5 and 6 for
  // chroma kinds 2 and 3 at entries 4 and 5 (the reduced one also at 6 and 7).
  const bool swap = c.simd && ((c.family == k8Full && kinds[4] == 2 && kinds[5] == 3) ||
                               (c.family == k8Reduced && ((kinds[4] == 2 && kinds[5] == 3) ||
                                                          (kinds[6] == 2 && kinds[7] == 3))));
  if (swap && (k == 5 || k == 6)) k = 11 - k;
  const bool luma = k < 4;
  const int j = k & 1;  // position in its pair
  const bool split = c.simd && l.strip && l.field;
  int plane45, plane67;
  switch (c.family) {
    case k10Full: case k10Reduced: plane45 = 2, plane67 = 1; break;
    case k8Full: plane45 = split ? 2 : 1, plane67 = split ? 1 : 2; break;
    default:
      plane45 = (l.strip || (l.field && !c.simd)) ? 2 : 1, plane67 = 3 - plane45;
  }
  BlockPlace p{};
  p.plane = luma ? 0 : (k < 6 ? plane45 : plane67);
  const bool full = c.family == k10Full || c.family == k8Full;
  const int bw = full ? 8 : half ? 4 : 2;
  int bh = full ? 8 : half ? 4 : 2;  // lines of a frame block
  if (c.family == k8Reduced && !fieldOnly) bh *= 2;
  p.cols = bw;
  p.rows = full ? 8 : l.field ? (half ? 8 : 4) : bh;
  p.ystep = full && l.field && (!l.strip || split) ? 2 : 1;
  const int idx = luma ? k : j;  // index within the plane's blocks
  if (l.strip && !split) {
    p.x = bw * idx, p.y = 0;
  } else if (l.field) {
    p.x = luma ? bw * (k & 1) : 0;
    p.y = full ? (luma ? k >> 1 : j) : 0;
    if (split) p.split = luma ? 2 * bw : bw;
  } else {
    p.x = luma ? bw * (k & 1) : 0;
    p.y = luma ? bh * (k >> 1) : bh * j;
  }
  if (split) p.ystep = full ? 2 : 1;
  p.x += luma ? mbX : mbX / 2;
  p.y += mbY;
  return p;
}

// Runs eight DC-only blocks of distinct values at a macroblock of a
// canary-filled raster and compares every byte with the expected raster.
void CheckPlacement(const ClassUnderTest& c, const Layout& l, bool half, bool fieldOnly, const uint8_t* kinds) {
  const bool full = c.family == k10Full || c.family == k8Full;
  Raster r;
  int mbX, mbY;  // macroblock position in the raster's luma samples
  if (full) {
    r = {2, kW, kW / 2, kH}, mbX = 16, mbY = 8;
  } else {
    const int div = half ? 2 : 4;
    const int lines = c.family == k8Reduced ? (fieldOnly ? kH / div : 2 * kH / div) : kH / div;
    r = {1, kW / div, kW / (2 * div), lines};
    mbX = 16 / div * 2, mbY = c.family == k8Reduced && !fieldOnly ? 2 * (8 / div) : 8 / div;
  }
  int32_t lumaOffset = int32_t(r.sampleBytes * (mbY * r.lumaW + mbX));
  if (c.family == k8Reduced) lumaOffset *= 2;
  auto obj = c.make();
  obj->ready = 1, obj->rasterOutput = 1, obj->width = kW, obj->height = kH, obj->kindPeriod = 8;
  obj->resolution = half ? 2 : 4, obj->fieldOnly = fieldOnly, obj->fieldOrder = 16, obj->naturalOrder = 1;
  obj->clampInput = 1;
  std::vector<int16_t> coef(8 * 64, 0);
  int sample[8];
  for (int k = 0; k < 8; ++k) {
    const int delta = 8 * (k + 1) * (k & 1 ? 1 : -1);  // sample offset from mid-grey
    coef[64 * k] = int16_t(8 * delta);
    const int mid = c.family == k10Full ? 512 : c.family == k10Reduced ? 512 : 128;
    sample[k] = c.family == k10Reduced ? (mid + delta) >> 2 : c.family == k8Full ? 4 * (mid + delta) : mid + delta;
  }
  Guarded g(r.bytes());
  const MacroblockPlacement_t p{l.strip, lumaOffset, l.field};
  ASSERT_EQ(obj->Transform(coef.data(), g.data(), 8, kinds, &p), kDctOk) << c.name;
  std::vector<uint8_t> expect(r.bytes(), g.fill);
  for (int k = 0; k < 8; ++k) {
    const BlockPlace b = Expected(c, l, k, half, fieldOnly, kinds, mbX, mbY);
    const int stride = b.plane == 0 ? r.lumaW : r.chromaW;
    for (int row = 0; row < b.rows; ++row) {
      const int half2 = b.split ? b.rows / 2 : b.rows;
      const int y = b.y + b.ystep * (row % half2), x = b.x + (row >= half2 ? b.split : 0);
      for (int col = 0; col < b.cols; ++col) {
        const size_t at = r.planeStart(b.plane) + size_t(r.sampleBytes) * ((size_t(y) * stride) + x + col);
        ASSERT_LT(at + r.sampleBytes, expect.size() + 1) << c.name << " block " << k;
        expect[at] = uint8_t(sample[k]);
        if (r.sampleBytes == 2) expect[at + 1] = uint8_t(sample[k] >> 8);
      }
    }
  }
  EXPECT_TRUE(g.GuardsIntact()) << c.name;
  std::vector<uint8_t> got(g.data(), g.data() + r.bytes());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], expect[i]) << c.name << " strip " << l.strip << " field " << l.field << " half " << half
                                 << " fieldOnly " << fieldOnly << " byte " << i << " plane "
                                 << (i >= r.planeStart(2) ? 2 : i >= r.planeStart(1) ? 1 : 0);
}

}  // namespace

TEST(InverseDctPlacement, EightBlocksLandWhereTheTablesSay) {
  const uint8_t plain[8] = {1, 1, 1, 1, 2, 2, 2, 2}, swapped[8] = {1, 1, 1, 1, 2, 3, 2, 3};
  for (const ClassUnderTest& c : AllClasses()) {
    const bool reduced = c.family == k10Reduced || c.family == k8Reduced;
    for (Layout l : {Layout{false, false}, Layout{false, true}, Layout{true, false}, Layout{true, true}})
      for (bool half : {true, false}) {
        if (!reduced && !half) continue;
        for (bool fieldOnly : {true, false}) {
          if (!reduced && !fieldOnly) continue;
          if (c.family == k10Reduced && !fieldOnly && !l.field) continue;  // refused, tested below
          for (const uint8_t* kinds : {plain, swapped}) {
            if (kinds == swapped && c.family != k8Full && c.family != k8Reduced) continue;
            SCOPED_TRACE(kinds == swapped ? "kinds 1 1 1 1 2 3 2 3" : "kinds 1 1 1 1 2 2 2 2");
            CheckPlacement(c, l, half, fieldOnly, kinds);
          }
        }
      }
  }
}

// The checks of every class, in their order, and what a refusal leaves.
TEST(InverseDctFrame, ChecksAndRefusals) {
  CInverseDCT base;
  int16_t c[64] = {};
  uint8_t d[128] = {};
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  const MacroblockPlacement_t p{0, 0, 0};
  EXPECT_EQ(base.Transform(c, d, 1, kinds, &p), kDctDefaultInverse);
  const std::vector<uint16_t> m(64, 8);
  for (const ClassUnderTest& cl : AllClasses()) {
    SCOPED_TRACE(cl.name);
    auto o = cl.make();
    EXPECT_EQ(o->fieldOnly, 1u);
    EXPECT_EQ(o->ready, 0u);
    EXPECT_EQ(o->Transform(nullptr, nullptr, 1, nullptr, nullptr), kDctNotReady);
    o->ready = 1, o->resolution = 2;
    std::vector<uint8_t> dst(64 * 32 * 4, 0xEE);
    const auto untouched = dst;
    EXPECT_EQ(o->Transform(nullptr, dst.data(), 1, kinds, &p), kDctNullBuffer);
    EXPECT_EQ(o->Transform(c, nullptr, 1, kinds, &p), kDctNullBuffer);
    // Null kinds, matrices and placement are refused (-2), never dereferenced.
    EXPECT_EQ(o->Transform(c, dst.data(), 1, nullptr, &p), kDctNullBuffer);
    o->dequantize = 1;
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, &p), kDctNullBuffer);  // no matrices
    o->lumaMatrix = o->chromaMatrix = m.data();
    EXPECT_EQ(o->Transform(c, dst.data(), 0, kinds, &p), kDctOk);
    o->rasterOutput = 1, o->width = 64, o->height = 32;
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, nullptr), kDctNullBuffer);
    // A macroblock outside the raster, or a raster without size: -3, nothing written.
    const bool full = cl.family == k10Full || cl.family == k8Full;
    const MacroblockPlacement_t outside{0, full ? 2 * 64 * 31 : 32 * 15 * 2, 0}, before{0, -64, 0};
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, &outside), kDctBadPlacement);
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, &before), kDctBadPlacement);
    o->width = 0;
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, &p), kDctBadPlacement);
    o->width = 64;
    // The reduced rasters hold unsigned samples: signed output of a frame
    // macroblock is refused there with -4, nothing written, as its word
    // blocks would overwrite the raster (the 10-bit ones also refuse eight
    // lines of a frame block).
    o->signedOutput = 1;
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, &p), full ? kDctOk : kDctUnsupported);
    if (!full) {
      EXPECT_EQ(dst, untouched);
    }
    o->signedOutput = 0, o->fieldOnly = 0;
    EXPECT_EQ(o->Transform(c, dst.data(), 1, kinds, &p), cl.family == k10Reduced ? kDctUnsupported : kDctOk);
  }
}

// Kind 0 is not coded in every class (its place keeps its samples); the
// SIMD full-resolution classes take the coded test from entry i % kindPeriod
// (0 acts as 8, not a division by zero) and the matrix and row step from
// entry i % 8; more than eight blocks in raster mode wrap to the first
// destinations (never a destination outside the macroblock's table).
TEST(InverseDctFrame, CodedTestAndWrap) {
  for (const ClassUnderTest& cl : AllClasses()) {
    SCOPED_TRACE(cl.name);
    const bool full = cl.family == k10Full || cl.family == k8Full;
    auto o = cl.make();
    o->ready = 1, o->resolution = 2, o->naturalOrder = 1, o->clampInput = 1;
    std::vector<int16_t> coef(16 * 64, 0);
    for (int b = 0; b < 16; ++b) coef[64 * b] = int16_t(64 * (b + 1));
    const uint8_t kinds[8] = {1, 0, 1, 1, 2, 2, 3, 3};
    const MacroblockPlacement_t p{0, 0, 0};
    std::vector<int16_t> slots(16 * 64, 0x1234);
    ASSERT_EQ(o->Transform(coef.data(), reinterpret_cast<uint8_t*>(slots.data()), 16, kinds, &p), kDctOk);
    for (int b = 0; b < 16; ++b) {
      const bool skipped = b % 8 == 1;
      EXPECT_EQ(slots[64 * b] == 0x1234, skipped) << "block " << b;
    }
    if (full && cl.simd) {
      // Period 4: blocks 5 (entry 1) are skipped too; period 0 acts as 8.
      const uint8_t k4[8] = {1, 0, 1, 1, 2, 2, 3, 3};
      o->kindPeriod = 4;
      std::vector<int16_t> s4(8 * 64, 0x1234);
      ASSERT_EQ(o->Transform(coef.data(), reinterpret_cast<uint8_t*>(s4.data()), 8, k4, &p), kDctOk);
      for (int b = 0; b < 8; ++b) EXPECT_EQ(s4[64 * b] == 0x1234, b % 4 == 1) << "block " << b;
      o->kindPeriod = 0;
    }
    // Raster mode, 12 blocks: blocks 8 to 11 overwrite blocks 0 to 3 (the
    // reduced classes wrap like the full-resolution ones).
    const uint8_t coded[8] = {1, 1, 1, 1, 2, 2, 3, 3};
    o->rasterOutput = 1, o->width = 64, o->height = 32;
    std::vector<uint8_t> r12(64 * 32 * 4, 0), r8(64 * 32 * 4, 0);
    std::vector<int16_t> last(8 * 64);
    std::copy(coef.begin(), coef.begin() + 8 * 64, last.begin());
    std::copy(coef.begin() + 8 * 64, coef.begin() + 12 * 64, last.begin());
    ASSERT_EQ(o->Transform(coef.data(), r12.data(), 12, coded, &p), kDctOk);
    ASSERT_EQ(o->Transform(last.data(), r8.data(), 8, coded, &p), kDctOk);
    EXPECT_EQ(r12, r8);
  }
}

// Signed output in raster mode: the full-resolution classes write the
// signed values at the macroblock's place (the plain 8-bit class as its SIMD
// twin does), never in block layout at the start of the raster.
TEST(InverseDctFrame, SignedOutputLandsAtItsRasterPlace) {
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  const MacroblockPlacement_t p{0, 2 * (8 * kW + 16), 0};
  std::vector<int16_t> coef(8 * 64, 0);
  for (int b = 0; b < 8; ++b) coef[64 * b] = int16_t(-80 * (b + 1));
  std::vector<std::vector<uint8_t>> rasters;
  for (const ClassUnderTest& cl : AllClasses()) {
    if (cl.family != k8Full) continue;
    auto o = cl.make();
    o->ready = 1, o->rasterOutput = 1, o->width = kW, o->height = kH, o->signedOutput = 1;
    o->kindPeriod = 8, o->clampInput = 1, o->naturalOrder = 1;
    Guarded g(2 * kW * kH * 2);
    ASSERT_EQ(o->Transform(coef.data(), g.data(), 8, kinds, &p), kDctOk);
    EXPECT_TRUE(g.GuardsIntact());
    const int16_t* y = reinterpret_cast<const int16_t*>(g.data());
    EXPECT_EQ(y[0], int16_t(0xA5A5)) << cl.name;           // the raster's start is not written
    EXPECT_EQ(y[8 * kW + 16], 4 * -10) << cl.name;          // block 0: -10, stored times 4
    EXPECT_EQ(y[8 * kW + 24], 4 * -20) << cl.name;          // block 1
    rasters.emplace_back(g.bytes);
  }
  ASSERT_EQ(rasters.size(), 2u);
  EXPECT_EQ(rasters[0], rasters[1]);
}

// Field values outside their domains never make a class compute from
// storage it did not fill: `dequantize` other than 1 uses the coefficients
// as they are, an unknown `fieldOrder` keeps the even lines of unsigned
// output, `rasterOutput` other than 1 is block mode; the coefficients are
// only read.
TEST(InverseDctFrame, ValuesOutsideTheirDomains) {
  std::mt19937 rng(5);
  std::vector<int16_t> coef(8 * 64);
  for (auto& x : coef) x = int16_t(int(rng() % 201) - 100);
  const auto original = coef;
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  const MacroblockPlacement_t p{0, 0, 0};
  for (const ClassUnderTest& cl : AllClasses()) {
    SCOPED_TRACE(cl.name);
    auto run = [&](uint32_t dequantize, uint32_t fieldOrder, uint32_t rasterOutput, uint32_t resolution) {
      auto o = cl.make();
      o->ready = 1, o->kindPeriod = 8, o->naturalOrder = 1, o->clampInput = 1;
      o->dequantize = dequantize, o->fieldOrder = fieldOrder, o->rasterOutput = rasterOutput;
      o->resolution = resolution, o->width = kW, o->height = kH;
      std::vector<uint8_t> out(8 * 128, 0x3C);
      EXPECT_EQ(o->Transform(coef.data(), out.data(), 8, kinds, &p), kDctOk);
      return out;
    };
    const auto reference = run(0, 16, 0, 2);
    if (cl.family == k8Reduced && !cl.simd) {
      // The plain 8-bit reduced class transforms an all-zero block: 128 in
      // every sample, block words 128 << 6, in the first 32 bytes of each slot.
      auto grey = reference;
      for (int b = 0; b < 8; ++b)
        for (int w = 0; w < 16; ++w) {
          grey[128 * b + 2 * w] = 0x00;
          grey[128 * b + 2 * w + 1] = 0x20;
        }
      EXPECT_EQ(run(2, 16, 0, 2), grey);
    } else {
      EXPECT_EQ(run(2, 16, 0, 2), reference);  // dequantize 2 acts as 0
    }
    EXPECT_EQ(run(0, 7, 0, 2), reference);
    EXPECT_EQ(run(0, 512, 0, 2), reference);
    EXPECT_EQ(run(0, 16, 2, 2), reference);
    if (cl.family == k10Reduced || cl.family == k8Reduced) {
      EXPECT_EQ(run(0, 16, 0, 3), run(0, 16, 0, 4));  // frame macroblocks: every resolution but 2 is quarter
      EXPECT_NE(run(0, 16, 0, 4), reference);
    }
    EXPECT_EQ(coef, original);
  }
}
