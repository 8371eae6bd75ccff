// The RGB formatters from 10-bit planes: golden values per raster and class,
// the identities between the rasters, SIMD classes against their model over
// a table of layouts, plain classes against their twins, whole pictures
// against the closed form, bands against one call, guarded buffers and
// refusals.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "transform/formatters/rgb/RgbFormatters.h"
#include "tests/support/RgbReference.h"
#include "FactoryTestSupport.h"
#include "transform/TransformFactory.h"
#include "YuvTestSupport.h"

using avci::RgbRaster;

namespace {

const RgbRaster kRasters[] = {RgbRaster::kUchar, RgbRaster::kShort, RgbRaster::kUshort106,
                              RgbRaster::kUshort214};

rgbref::Raster RefRaster(RgbRaster r) {
  switch (r) {
    case RgbRaster::kUchar: return rgbref::kUchar;
    case RgbRaster::kShort: return rgbref::kShort;
    case RgbRaster::kUshort106: return rgbref::k106;
    case RgbRaster::kUshort214: return rgbref::k214;
  }
  return rgbref::kShort;
}

std::unique_ptr<CDCTOutputFormatter> Make(RgbRaster r, bool simd) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  return std::unique_ptr<CDCTOutputFormatter>(
      factory.CreateOutputFormatter(uint32_t(RefRaster(r)), 1, 1, 2));
}

avci::RgbFormPolicy& PolicyOf(CDCTOutputFormatter& f, RgbRaster r, bool simd) {
#define AVCI_CASE(R, Base, Opt)                                              \
  if (r == RgbRaster::R)                                                     \
    return simd ? dynamic_cast<Opt&>(f).policy : dynamic_cast<Base&>(f).policy;
  AVCI_CASE(kUchar, CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn, COptDCTOutputFormatter_RGB_UCHAR_10BitIn)
  AVCI_CASE(kShort, CBaseDCTOutputFormatter_RGB_SHORT_10BitIn, COptDCTOutputFormatter_RGB_SHORT_10BitIn)
  AVCI_CASE(kUshort106, CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn, COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn)
#undef AVCI_CASE
  return simd ? dynamic_cast<OptOutputFormatter_RGB_USHORT_2_14_10BitIn&>(f).policy
              : dynamic_cast<BaseOutputFormatter_RGB_USHORT_2_14_10BitIn&>(f).policy;
}

struct Geometry {
  uint32_t width = 16, height = 2;
  bool is420 = false;
  uint32_t fieldOrder = 1, order = 8, pitch = 0, secondFieldOffset = 0, rgbMatrix = 0;
};

FormatterInfo_t InfoFor(const Geometry& g) {
  FormatterInfo_t i;
  i.chromaSubSampling = g.is420 ? 256 : 1;
  i.fieldOrder = g.fieldOrder;
  i.componentOrder = g.order;
  i.resolution = 1;
  i.lineBytes = g.pitch;
  i.secondFieldOffset = g.secondFieldOffset;
  i.height = uint16_t(g.height);
  i.width = uint16_t(g.width);
  i.colourSpace = 2;
  i.rgbMatrix = g.rgbMatrix;
  i.frameBlocks = 1;
  return i;
}

// The elements of a row: bytes for RGB_UCHAR, words for the others.
std::vector<int32_t> Elements(RgbRaster r, const uint8_t* p, uint32_t pixels) {
  std::vector<int32_t> e(4 * pixels);
  for (size_t i = 0; i < e.size(); ++i)
    e[i] = r == RgbRaster::kUchar ? p[i]
           : r == RgbRaster::kUshort214 ? int16_t(p[2 * i] | (p[2 * i + 1] << 8))
                                        : int32_t(p[2 * i] | (p[2 * i + 1] << 8));
  return e;
}

// One row of 2..16 pixels of one 4:2:2 row, or of the first row of a 4:2:0
// field band of two rows marked first and last (co-sited with chroma row 0).
std::vector<int32_t> Row(RgbRaster r, bool simd, bool is420, uint32_t matrix, uint32_t order,
                         std::vector<uint16_t> y, std::vector<uint16_t> cb, std::vector<uint16_t> cr) {
  auto f = Make(r, simd);
  Geometry g;
  g.width = uint32_t(y.size());
  g.is420 = is420;
  g.order = order;
  g.rgbMatrix = matrix;
  g.height = is420 ? 4 : 1;
  const FormatterInfo_t info = InfoFor(g);
  EXPECT_EQ(f->Initialize(&info), 0);
  y.resize(y.size() * 3);  // plane rows 0..2 (the field's rows 0 and 2)
  OutputPlacement pl;
  pl.lineStep = 1;
  pl.firstBand = pl.lastBand = 1;
  std::vector<uint8_t> out(size_t(g.width) * avci::RgbBytesPerPixel(r) * 2);
  EXPECT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, is420 ? 2 : 1, &pl), 0);
  return Elements(r, out.data(), g.width);
}

// The R, G, B elements of the first pixel of a 2-pixel row of (y, cb, cr).
std::vector<int32_t> Rgb(RgbRaster r, bool simd, bool is420, uint32_t matrix, uint16_t y,
                         uint16_t cb, uint16_t cr) {
  const std::vector<int32_t> e = Row(r, simd, is420, matrix, 4, {y, y}, {cb}, {cr});
  return {e[1], e[2], e[3]};
}

using V = std::vector<int32_t>;

TEST(RgbFormatter, GoldenValuesPerRasterAndClass) {
  struct G { RgbRaster r; bool simd; bool is420; uint32_t matrix; uint16_t y, cb, cr; V rgb; };
  const RgbRaster U = RgbRaster::kUchar, S = RgbRaster::kShort, W = RgbRaster::kUshort106,
                  F = RgbRaster::kUshort214;
  const G rows[] = {
      // RGB_UCHAR plain: 64 to 16, 940 to 235, never 0, both paths.
      {U, false, false, 0, 64, 512, 512, {16, 16, 16}}, {U, false, false, 0, 940, 512, 512, {235, 235, 235}},
      {U, false, false, 0, 0, 512, 512, {1, 1, 1}}, {U, false, false, 0, 1023, 512, 512, {255, 255, 255}},
      {U, false, false, 0, 500, 600, 400, {82, 134, 165}}, {U, false, false, 1, 500, 600, 400, {87, 137, 163}},
      {U, false, true, 0, 500, 600, 400, {82, 134, 165}}, {U, false, true, 1, 500, 600, 400, {87, 137, 163}},
      {U, false, true, 0, 940, 512, 512, {235, 235, 235}},
      // RGB_UCHAR SIMD.
      {U, true, false, 0, 64, 512, 512, {16, 16, 16}}, {U, true, false, 0, 940, 512, 512, {235, 235, 235}},
      {U, true, false, 0, 250, 409, 960, {235, 16, 16}}, {U, true, false, 0, 114, 512, 512, {29, 29, 29}},
      {U, true, false, 0, 1023, 1023, 1023, {255, 174, 255}}, {U, true, false, 1, 1023, 1023, 1023, {255, 124, 255}},
      {U, true, false, 0, 0, 0, 512, {0, 23, 0}}, {U, true, false, 1, 0, 0, 512, {0, 43, 0}},
      {U, true, false, 0, 1024 + 64, 512, 512, {16, 16, 16}}, {U, true, true, 0, 250, 409, 960, {235, 16, 16}},
      // RGB_SHORT SIMD.
      {S, true, false, 0, 64, 512, 512, {4096, 4096, 4096}}, {S, true, false, 0, 940, 512, 512, {60160, 60160, 60160}},
      {S, true, false, 0, 502, 512, 512, {32128, 32128, 32128}},
      {S, true, false, 0, 500, 512, 513, {32099, 31971, 32000}}, {S, true, false, 1, 500, 512, 513, {32088, 31955, 32000}},
      {S, true, false, 0, 1023, 1023, 1023, {65535, 44513, 65535}}, {S, true, false, 1, 1023, 1023, 1023, {65535, 31636, 65535}},
      {S, true, false, 0, 0, 0, 0, {0, 21000, 0}}, {S, true, false, 1, 0, 0, 0, {0, 33902, 0}},
      {S, true, true, 0, 500, 512, 513, {32099, 31971, 32000}},
      // RGB_SHORT plain: the same values at 4:2:2.
      {S, false, false, 0, 940, 512, 512, {60160, 60160, 60160}}, {S, false, false, 0, 64, 512, 512, {4096, 4096, 4096}},
      {S, false, false, 0, 500, 512, 513, {32099, 31971, 32000}}, {S, false, true, 0, 500, 512, 513, {32099, 31971, 32000}},
      // RGB_USHORT_10_6 SIMD.
      {W, true, false, 0, 64, 512, 512, {4096, 4096, 4096}}, {W, true, false, 0, 940, 512, 512, {60160, 60160, 60160}},
      {W, true, false, 0, 500, 512, 513, {32064, 31936, 32000}}, {W, true, false, 1, 500, 512, 513, {32064, 31936, 32000}},
      {W, true, false, 0, 1023, 1023, 1023, {65472, 44480, 65472}}, {W, true, false, 0, 0, 0, 0, {0, 20992, 0}},
      // RGB_USHORT_10_6 plain: 10-bit results, the 4:2:0 path one lower where it truncates.
      {W, false, false, 0, 500, 512, 513, {502 << 6, 500 << 6, 500 << 6}},
      {W, false, false, 0, 512, 512, 512, {32768, 32768, 32768}},
      {W, false, false, 0, 64, 512, 960, {754 << 6, 0, 64 << 6}}, {W, false, false, 1, 64, 512, 960, {678 << 6, 0, 64 << 6}},
      {W, false, false, 0, 1023, 1023, 1023, {1023 << 6, 696 << 6, 1023 << 6}},
      {W, false, false, 0, 502, 400, 600, {637 << 6, 482 << 6, 299 << 6}},
      {W, false, true, 0, 502, 400, 600, {637 << 6, 482 << 6, 298 << 6}},
      // RGB_USHORT_2_14 SIMD: black 0, white 16384.
      {F, true, false, 0, 940, 512, 512, {16384, 16384, 16384}}, {F, true, false, 1, 940, 512, 512, {16384, 16384, 16384}},
      {F, true, false, 0, 64, 512, 512, {0, 0, 0}}, {F, true, false, 0, 0, 512, 512, {-1197, -1197, -1197}},
      {F, true, false, 0, 1023, 512, 512, {17936, 17936, 17936}}, {F, true, false, 0, 502, 512, 512, {8192, 8192, 8192}},
      {F, true, false, 0, 502, 600, 400, {4967, 8849, 11178}}, {F, true, false, 1, 502, 600, 400, {5320, 9101, 11043}},
      {F, true, false, 0, 1023, 1023, 1023, {17954, 11811, 17954}}, {F, true, false, 1, 1023, 1023, 1023, {17954, 8048, 17954}},
      // RGB_USHORT_2_14 plain.
      {F, false, false, 0, 64, 512, 512, {0, 0, 0}}, {F, false, false, 0, 940, 512, 512, {16384, 16384, 16384}},
      {F, false, false, 0, 1023, 512, 512, {17936, 17936, 17936}}, {F, false, false, 0, 0, 512, 512, {-1197, -1197, -1197}},
      {F, false, false, 0, 512, 512, 512, {8379, 8379, 8379}},
  };
  for (const G& g : rows)
    EXPECT_EQ(Rgb(g.r, g.simd, g.is420, g.matrix, g.y, g.cb, g.cr), g.rgb)
        << int(g.r) << " simd " << g.simd << " 420 " << g.is420 << " m " << g.matrix << " (" << g.y
        << ", " << g.cb << ", " << g.cr << ")";
}

TEST(RgbFormatter, GoldenOrdersAlphaAndChromaGroups) {
  // Orders and alpha: plain alpha 0, A R G B for every code but 8; SIMD alpha 255 / 65535 / 16384.
  EXPECT_EQ(Row(RgbRaster::kUchar, true, false, 0, 8, {64, 64}, {512}, {512}), (V{16, 16, 16, 255, 16, 16, 16, 255}));
  EXPECT_EQ(Row(RgbRaster::kUchar, false, false, 0, 8, {64, 64}, {512}, {512}), (V{16, 16, 16, 0, 16, 16, 16, 0}));
  EXPECT_EQ(Row(RgbRaster::kUchar, false, false, 0, 2, {64, 64}, {512}, {512}), (V{0, 16, 16, 16, 0, 16, 16, 16}));
  EXPECT_EQ(Row(RgbRaster::kShort, true, false, 0, 4, {64, 64}, {512}, {512}),
            (V{65535, 4096, 4096, 4096, 65535, 4096, 4096, 4096}));
  EXPECT_EQ(Row(RgbRaster::kShort, false, false, 0, 8, {940, 940}, {512}, {512}),
            (V{60160, 60160, 60160, 0, 60160, 60160, 60160, 0}));
  EXPECT_EQ(Row(RgbRaster::kUshort214, true, false, 0, 8, {940, 940}, {512}, {512}),
            (V{16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384}));
  EXPECT_EQ(Row(RgbRaster::kUshort214, false, false, 0, 4, {940, 940}, {512}, {512}),
            (V{0, 16384, 16384, 16384, 0, 16384, 16384, 16384}));
  // 2.14 plain pair: the second pixel averages Cr 1023 and 512 (to 767).
  const V pair = Row(RgbRaster::kUshort214, false, false, 0, 4, {64, 64, 64, 64}, {512, 512}, {1023, 512});
  EXPECT_EQ(V(pair.begin(), pair.begin() + 8), (V{0, 14719, -1197, 0, 0, 7350, -1197, 0}));
  const V pair601 = Row(RgbRaster::kUshort214, false, false, 1, 4, {64, 64, 64, 64}, {512, 512}, {1023, 512});
  EXPECT_EQ(pair601[1], 13092);
  EXPECT_EQ(pair601[5], 6546);
  // Groups of 16: pixel 15 keeps chroma pair 7, pixels 16 and 17 see pair 8,
  // pixel 13 the mean of pairs 6 and 7 (4:2:2, every class; 4:2:0 SIMD).
  std::vector<uint16_t> y(32, 502), cb(16, 512), cr(16, 512);
  cr[8] = 960;
  const V grey = Row(RgbRaster::kUshort214, true, false, 0, 4, y, cb, cr);
  for (int px : {13, 14, 15}) EXPECT_EQ(V(grey.begin() + 4 * px + 1, grey.begin() + 4 * px + 4), (V{8192, 8192, 8192})) << px;
  EXPECT_EQ(V(grey.begin() + 65, grey.begin() + 68), (V{17954, 4357, 8192}));
  EXPECT_EQ(V(grey.begin() + 69, grey.begin() + 72), (V{14642, 6274, 8192}));
  for (RgbRaster r : kRasters) {
    for (bool simd : {false, true}) {
      for (bool is420 : {false, true}) {
        if (is420 && !simd) continue;  // the plain 4:2:0 forms average across groups
        const V e = Row(r, simd, is420, 0, 8, y, cb, cr);
        EXPECT_EQ(V(e.begin() + 56, e.begin() + 60), V(e.begin() + 60, e.begin() + 64)) << int(r) << simd;
        EXPECT_NE(V(e.begin() + 64, e.begin() + 68), V(e.begin() + 60, e.begin() + 64)) << int(r) << simd;
      }
    }
  }
  // The plain 4:2:0 forms: pixel 15 averages with pair 8, only the row's last pixel keeps its own pair.
  const V p420 = Row(RgbRaster::kUshort106, false, true, 0, 8, y, cb, cr);
  EXPECT_NE(V(p420.begin() + 60, p420.begin() + 64), V(p420.begin() + 56, p420.begin() + 60));
  EXPECT_EQ(V(p420.begin() + 124, p420.begin() + 128), V(p420.begin() + 120, p420.begin() + 124));
}

// Random 4:2:2 or 4:2:0 planes with the extremes mixed in.
rgbref::Planes RandomPlanes(uint32_t w, uint32_t h, bool is420, uint32_t seed) {
  const yuvtest::Picture p = yuvtest::RandomPicture(w, h, is420, seed);
  rgbref::Planes q;
  q.width = w;
  q.height = h;
  q.is420 = is420;
  q.y = p.y;
  q.cb = p.cb;
  q.cr = p.cr;
  return q;
}

// Engine-style calls over a whole picture (bands of `band` rows, 4:2:0 in
// two field passes), in shuffled order when seed is nonzero.
int32_t FormatInBands(CDCTOutputFormatter& f, rgbref::Planes& p, const rgbref::Output& o,
                      uint8_t* out, uint32_t band, uint32_t seed) {
  yuvtest::Picture q;
  q.width = p.width;
  q.height = p.height;
  q.is420 = p.is420;
  q.y = p.y;
  q.cb = p.cb;
  q.cr = p.cr;
  yuvtest::Layout l;
  l.fieldOrder = o.fieldOrder;
  l.pitch = o.Pitch(p.width);
  l.secondFieldOffset = o.secondFieldOffset;
  l.progressive = o.progressive;
  return yuvtest::FormatInBands(f, q, l, out, band, seed);
}

TEST(RgbFormatter, PicturesInBandsEqualTheClosedForm) {
  // SIMD classes (and their model) over whole pictures: every field order, both chroma
  // layouts and 4:2:0 rules, padded and unaligned pitches, any band split and order.
  struct C { uint32_t w, h; bool is420, progressive; uint32_t fo, pad, sfo, order, matrix; };
  const C cases[] = {{64, 32, false, true, 1, 0, 0, 8, 0},   {48, 34, false, true, 4, 24, 16, 4, 1},
                     {40, 20, false, true, 8, 3, 5, 8, 0},   {64, 64, true, true, 2, 0, 0, 4, 0},
                     {64, 64, true, false, 128, 8, 16, 8, 1}, {34, 48, true, false, 256, 5, 3, 8, 0},
                     {32, 40, true, false, 16, 0, 0, 4, 0},  {1920, 24, true, false, 1, 16, 0, 8, 0},
                     {1920, 18, false, true, 64, 0, 0, 8, 1}};
  for (const C& c : cases) {
    for (RgbRaster r : kRasters) {
      for (int form = 0; form < 2; ++form) {  // SIMD kernels, then the model
        SCOPED_TRACE(testing::Message() << int(r) << " form " << form << " " << c.w << "x" << c.h
                                        << " 420 " << c.is420 << " fo " << c.fo);
        rgbref::Planes p = RandomPlanes(c.w, c.h, c.is420, c.w * 7 + c.h);
        rgbref::Output o;
        o.raster = RefRaster(r);
        o.order = c.order;
        o.fieldOrder = c.fo;
        o.pitch = c.w * rgbref::BytesPerPixel(o.raster) + c.pad;
        o.secondFieldOffset = c.sfo;
        o.rec601 = c.matrix != 0;
        o.progressive = c.progressive;
        auto f = Make(r, true);
        if (form) PolicyOf(*f, r, true) = avci::RgbModelPolicy(r);
        Geometry g{c.w, c.h, c.is420, c.fo, c.order, o.pitch, c.sfo, c.matrix};
        const FormatterInfo_t info = InfoFor(g);
        ASSERT_EQ(f->Initialize(&info), 0);
        const size_t bytes = rgbref::RasterBytes(o, c.w, c.h);
        yuvtest::GuardedOutput ref(bytes), one(bytes), bands(bytes);
        rgbref::Reference(p, o, ref.data());
        ASSERT_EQ(FormatInBands(*f, p, o, one.data(), c.h, 0), 0);  // one call (a field each)
        ASSERT_EQ(FormatInBands(*f, p, o, bands.data(), 16, c.h), 0);
        ASSERT_EQ(one.raster(), ref.raster());
        ASSERT_EQ(bands.raster(), ref.raster());
        EXPECT_TRUE(bands.GuardsIntact());
        EXPECT_TRUE(one.GuardsIntact());
      }
    }
  }
}

// Widths that are not whole groups (2, 18, 34) and unaligned rows: the SIMD
// classes take any even width and alignment, as their model does.
TEST(RgbFormatter, SimdClassesEqualTheirModelOverLayouts) {
  // One band call per row of the table, the band in the middle of a larger
  // picture so that neighbour chroma rows exist; destination one byte off.
  const uint32_t widths[] = {16, 18, 32, 34, 2, 1920};
  for (RgbRaster r : kRasters) {
    for (bool is420 : {false, true}) {
      for (uint32_t fo : {1u, 4u, 8u, 16u}) {
        for (uint32_t field : {0u, 1u}) {
          for (uint32_t flags = 0; flags < 4; ++flags) {
            for (uint32_t lineStep : {1u, 2u}) {
              for (uint32_t w : widths) {
                for (uint32_t pad : {0u, 8u, 1u}) {
                  if (!is420 && (field || flags || lineStep == 2)) continue;
                  const uint32_t h = 32, rows = 6, bpp = avci::RgbBytesPerPixel(r);
                  rgbref::Planes p = RandomPlanes(w, h, is420, 100 + w + fo + flags);
                  Geometry g{w, h, is420, fo, fo == 4 ? 4u : 8u, w * bpp + pad, 16, fo == 8 ? 1u : 0u};
                  const FormatterInfo_t info = InfoFor(g);
                  auto simd = Make(r, true), model = Make(r, true);
                  PolicyOf(*model, r, true) = avci::RgbModelPolicy(r);
                  ASSERT_EQ(simd->Initialize(&info), 0);
                  ASSERT_EQ(model->Initialize(&info), 0);
                  OutputPlacement pl;
                  pl.fieldIndex = field;
                  pl.progressive = fo == 16 ? 1 : 0;
                  pl.lineStep = uint8_t(lineStep);
                  pl.firstBand = flags & 1;
                  pl.lastBand = flags >> 1;
                  const size_t bytes = size_t(g.pitch) * (h + 2) + 16 + 1;
                  std::vector<uint8_t> a(bytes, 0x3C), b(bytes, 0x3C);
                  // 4:2:0: field rows 8.. of the picture; 4:2:2: frame rows 8...
                  const size_t lumaRow = is420 ? 2 * (8 + field) : 8, chromaRow = is420 ? 8 + field : 8;
                  const uint16_t* y = p.y.data() + lumaRow * w;
                  const uint16_t* cb = p.cb.data() + chromaRow * (w / 2);
                  const uint16_t* cr = p.cr.data() + chromaRow * (w / 2);
                  const uint32_t firstRow = is420 ? 0 : 2;
                  const int32_t sa = simd->FormatPlanes(y, cb, cr, a.data() + 1, firstRow, rows, &pl);
                  const int32_t sb = model->FormatPlanes(y, cb, cr, b.data() + 1, firstRow, rows, &pl);
                  ASSERT_EQ(sa, 0);
                  ASSERT_EQ(sb, 0);
                  ASSERT_EQ(a, b) << int(r) << " 420 " << is420 << " fo " << fo << " field " << field
                                  << " flags " << flags << " L " << lineStep << " w " << w << " pad " << pad;
                  // Every band writes rows: two untouched buffers would compare equal.
                  ASSERT_NE(a, std::vector<uint8_t>(bytes, 0x3C)) << int(r) << " 420 " << is420 << " w " << w;
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST(RgbFormatter, RasterIdentitiesAndPlainTwins) {
  const uint32_t w = 1920, h = 32;
  for (bool is420 : {false, true}) {
    rgbref::Planes p = RandomPlanes(w, h, is420, is420 ? 7 : 3);
    std::vector<std::vector<uint8_t>> simd(4), plain(4);
    for (int i = 0; i < 4; ++i) {
      for (bool s : {true, false}) {
        rgbref::Output o;
        o.raster = RefRaster(kRasters[i]);
        o.fieldOrder = 1;
        o.progressive = false;
        auto f = Make(kRasters[i], s);
        Geometry g{w, h, is420, 1, 8, 0, 0, 0};
        const FormatterInfo_t info = InfoFor(g);
        ASSERT_EQ(f->Initialize(&info), 0);
        std::vector<uint8_t>& out = s ? simd[i] : plain[i];
        out.assign(rgbref::RasterBytes(o, w, h), 0);
        ASSERT_EQ(FormatInBands(*f, p, o, out.data(), 16, 0), 0);
      }
    }
    // Words of pixel element e, per raster.
    auto word = [](const std::vector<uint8_t>& v, size_t e) { return int32_t(v[2 * e] | (v[2 * e + 1] << 8)); };
    const size_t elems = size_t(w) * h * 4;
    uint32_t ucharOff = 0;
    int32_t worst106 = 0, worst214 = 0, worstUchar = 0;
    for (size_t e = 0; e < elems; ++e) {
      const bool alpha = e % 4 == 3;
      const uint32_t s = uint32_t(word(simd[1], e));
      // RGB_USHORT_10_6 = RGB_SHORT & 0xFFC0 and 2.14 its map, alpha aside.
      ASSERT_EQ(word(simd[2], e), alpha ? 65535 : int32_t(s & 0xFFC0)) << e;
      ASSERT_EQ(int16_t(word(simd[3], e)), alpha ? 16384 : int16_t((int32_t(s >> 1) * 2394 - 4900743) >> 12)) << e;
      // RGB_UCHAR = the byte of RGB_SHORT but on the interpolated 4:2:0 rows (exact mean there).
      const uint32_t row = uint32_t(e / (size_t(w) * 4));
      const bool interpolated = is420 && (row % 4 == 2 || row % 4 == 1);
      const int32_t byte = alpha ? 255 : int32_t(std::min<uint32_t>(255, (s + 128) >> 8));
      if (!interpolated) ASSERT_EQ(int32_t(simd[0][e]), byte) << e;
      else ucharOff += simd[0][e] != byte;
      // The plain twins: RGB_SHORT at 4:2:2 equal but for alpha 0; the
      // others within their documented rounding of the SIMD values.
      if (alpha) {
        for (int i = 0; i < 4; ++i) ASSERT_EQ(i == 0 ? plain[0][e] : word(plain[i], e), 0);
        continue;
      }
      if (!is420) {
        ASSERT_EQ(word(plain[1], e), int32_t(s)) << e;
      }
      // At 4:2:0 the plain forms average pixel 15 of a group with the next
      // pair, the group form does not: those pixels are not compared.
      if (is420 && (e / 4) % 16 == 15 && (e / 4) % w != w - 1) continue;
      worst106 = std::max(worst106, std::abs(word(plain[2], e) - word(simd[2], e)));
      worst214 = std::max(worst214, std::abs(int16_t(word(plain[3], e)) - int16_t(word(simd[3], e))));
      worstUchar = std::max(worstUchar, std::abs(int32_t(plain[0][e]) - int32_t(simd[0][e])));
    }
    if (is420) {
      EXPECT_GT(ucharOff, 0u);
    }
    // The plain word classes: 10-bit results (chroma means rounded down to
    // whole samples at 4:2:2, the 12-bit truncating form at 4:2:0), at most
    // one 10-bit step (64) from the group form's 16-bit value masked to 10
    // bits; in 2.14 that step and the group form's finer value give at most
    // 28. Bytes: 10-bit then 8-bit rounding at 4:2:2, the 8-bit form at 4:2:0.
    EXPECT_LE(worst106, 64) << is420;
    EXPECT_LE(worst214, 28) << is420;
    EXPECT_LE(worstUchar, is420 ? 3 : 1) << is420;
  }
}

// Statuses, and the placements that must not go wrong: a one-row call is a
// frame row for that call only, an odd first row lands in its own field
// line; a short stride, a null placement, another order or chroma code and
// an odd width are refused with nothing written; 4:2:0 calls of fewer than
// two rows write nothing.
TEST(RgbFormatter, StatusesAndMendedFaults) {
  for (RgbRaster r : kRasters) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(r) << " simd " << simd);
      const uint32_t bpp = avci::RgbBytesPerPixel(r);
      Geometry g{16, 8, false, 4, 8, 0, 0, 0};
      rgbref::Planes p = RandomPlanes(16, 8, false, 5);
      auto f = Make(r, simd);
      std::vector<uint8_t> out(16 * bpp * 8 + 64, 0x77);
      const std::vector<uint8_t> untouched = out;
      OutputPlacement pl;
      pl.lineStep = 1;
      EXPECT_EQ(f->FormatPlanes(nullptr, nullptr, nullptr, nullptr, 0, 2, &pl), -1);
      FormatterInfo_t info = InfoFor(g);
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), nullptr, out.data(), 0, 2, &pl), -2);
      // A one-row call is placed as a frame row for that call only: the field
      // order stays loaded and the next call still splits the fields.
      EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 1, 1, &pl), 0);
      EXPECT_EQ(f->fieldOrder, 4u);
      EXPECT_NE(out[16 * bpp], 0x77);  // frame row 1
      out = untouched;
      EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 2, &pl), 0);
      EXPECT_NE(out[0], 0x77);
      EXPECT_EQ(out[16 * bpp], 0x77);          // row 1 is not at frame row 1 ...
      EXPECT_NE(out[4 * 16 * bpp], 0x77);      // ... but at line 0 of the second field
      // An odd first row of a field layout: row i at field (1 + i) & 1, line (1 + i) >> 1.
      out = untouched;
      EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 1, 2, &pl), 0);
      EXPECT_NE(out[4 * 16 * bpp], 0x77);      // frame row 1: second field, line 0
      EXPECT_NE(out[16 * bpp], 0x77);          // frame row 2: first field, line 1
      EXPECT_EQ(out[0], 0x77);
      // Refusals write nothing.
      struct Bad { uint32_t fieldOrder, chroma, order, pitch, width, rows; int32_t status; };
      // A chroma code other than 1 and 256: the word rasters refuse it; the
      // plain RGB_UCHAR class writes nothing and answers 0; the SIMD one takes
      // it as 4:2:0 (LineSizeAndChromaCodes).
      const bool uchar = r == RgbRaster::kUchar;
      const int32_t other = uchar ? 0 : 12;
      const Bad bad[] = {{3, 1, 8, 0, 16, 2, -3},        {0, 1, 8, 0, 16, 16, -3},
                         {4, 4, 8, 0, 16, 2, other},     {4, 8, 8, 0, 16, 2, other},
                         {4, 1, 8, 16 * bpp - 1, 16, 2, -7}, {4, 1, 8, 0, 15, 2, -5},
                         {4, 1, 2, 0, 16, 2, simd ? 3 : 0}};
      for (const Bad& b : bad) {
        Geometry gb = g;
        gb.fieldOrder = b.fieldOrder;
        gb.order = b.order;
        gb.pitch = b.pitch;
        gb.width = b.width;
        FormatterInfo_t ib = InfoFor(gb);
        ib.chromaSubSampling = b.chroma;
        ASSERT_EQ(f->Initialize(&ib), 0);
        out = untouched;
        EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, b.rows, &pl), b.status)
            << b.fieldOrder << " " << b.chroma << " " << b.order;
        if (b.status != 0 || (uchar && !simd && b.chroma != 1)) {
          EXPECT_EQ(out, untouched);
        }
      }
      // 4:2:0: a null placement is refused; fewer than two rows write nothing,
      // whatever the band flags; an odd last row is left.
      Geometry g420 = g;
      g420.is420 = true;
      g420.fieldOrder = 1;
      info = InfoFor(g420);
      ASSERT_EQ(f->Initialize(&info), 0);
      rgbref::Planes q = RandomPlanes(16, 8, true, 9);
      out = untouched;
      EXPECT_EQ(f->FormatPlanes(q.y.data(), q.cb.data(), q.cr.data(), out.data(), 0, 2, nullptr), -2);
      pl.firstBand = pl.lastBand = 1;
      for (uint32_t field : {0u, 1u}) {
        pl.fieldIndex = field;
        EXPECT_EQ(f->FormatPlanes(q.y.data(), q.cb.data(), q.cr.data(), out.data() + 16 * bpp, 0, 1, &pl), 0);
      }
      EXPECT_EQ(out, untouched);
      pl.fieldIndex = 0;
      EXPECT_EQ(f->FormatPlanes(q.y.data(), q.cb.data(), q.cr.data(), out.data(), 0, 3, &pl), 0);
      EXPECT_NE(out[16 * bpp], 0x77);
      EXPECT_EQ(out[2 * 16 * bpp], 0x77);
    }
  }
}

// The plain classes write width pixels a row, not whole 16-pixel groups
// (which would write past the row).
TEST(RgbFormatter, PlainClassesStopAtTheWidthOnGuardedRasters) {
  // Widths that are not whole groups, padded pitches, separate fields: every
  // byte outside the rows' pixels keeps its canary; the plain RGB_SHORT
  // class at 4:2:2 gives the closed form with alpha 0.
  for (RgbRaster r : kRasters) {
    for (bool is420 : {false, true}) {
      for (uint32_t w : {18u, 34u, 6u}) {
        SCOPED_TRACE(testing::Message() << int(r) << " 420 " << is420 << " w " << w);
        const uint32_t h = 24, bpp = avci::RgbBytesPerPixel(r);
        rgbref::Planes p = RandomPlanes(w, h, is420, w + 11);
        rgbref::Output o;
        o.raster = RefRaster(r);
        o.fieldOrder = 4;
        o.pitch = w * bpp + 24;
        o.secondFieldOffset = 40;
        o.progressive = false;
        auto f = Make(r, false);
        Geometry g{w, h, is420, 4, 8, o.pitch, 40, 0};
        const FormatterInfo_t info = InfoFor(g);
        ASSERT_EQ(f->Initialize(&info), 0);
        const size_t bytes = rgbref::RasterBytes(o, w, h);
        yuvtest::GuardedOutput got(bytes);
        ASSERT_EQ(FormatInBands(*f, p, o, got.data(), 16, 3), 0);
        EXPECT_TRUE(got.GuardsIntact());
        const std::vector<uint8_t> a = got.raster();
        std::vector<bool> written(bytes, false);
        for (uint32_t row = 0; row < h; ++row) {
          const int64_t off = rgbref::FrameRowOffset(o, w, h, row);
          for (uint32_t b = 0; b < w * bpp; ++b) written[size_t(off) + b] = true;
        }
        for (size_t i = 0; i < bytes; ++i)
          ASSERT_TRUE(written[i] || a[i] == yuvtest::GuardedOutput::kCanary) << i;
        for (uint32_t row = 0; row < h; ++row)  // every pixel written: its alpha element is 0
          for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(a[size_t(rgbref::FrameRowOffset(o, w, h, row)) + size_t(x) * bpp + bpp - 1], 0) << row << " " << x;
        if (r == RgbRaster::kShort && !is420) {
          std::vector<uint8_t> ref(bytes, yuvtest::GuardedOutput::kCanary);
          rgbref::Reference(p, o, ref.data());
          for (uint32_t row = 0; row < h; ++row)
            for (uint32_t x = 0; x < w; ++x) {
              uint8_t* px = ref.data() + rgbref::FrameRowOffset(o, w, h, row) + 8 * x;
              px[6] = px[7] = 0;  // B G R A: the plain class's alpha word is 0
            }
          EXPECT_EQ(a, ref);
        }
      }
    }
  }
}

TEST(RgbFormatter, FactoryBuildsBothClassesOfEachRasterAtFullResolutionOnly) {
  CTransformFactory factory;
  for (uint32_t useBase : {0u, 1u}) {
    factory.SetUseBase(useBase);
    auto is = [&](uint32_t type, auto* plain, auto* simd) {
      std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(type, 1, 1, 2));
      ASSERT_NE(f, nullptr) << type;
      factorytest::ExpectMadeClass(*f, useBase != 0, type, plain, simd);
      for (uint32_t d : {2u, 4u}) EXPECT_EQ(factory.CreateOutputFormatter(type, d, 1, 2), nullptr) << type << d;
    };
    is(1, (CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn*)nullptr, (COptDCTOutputFormatter_RGB_UCHAR_10BitIn*)nullptr);
    is(16, (CBaseDCTOutputFormatter_RGB_SHORT_10BitIn*)nullptr, (COptDCTOutputFormatter_RGB_SHORT_10BitIn*)nullptr);
    is(4, (CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn*)nullptr, (COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn*)nullptr);
    is(8, (BaseOutputFormatter_RGB_USHORT_2_14_10BitIn*)nullptr, (OptOutputFormatter_RGB_USHORT_2_14_10BitIn*)nullptr);
  }
}

// 4:2:0 rows with the Rec.601 flag set and clear: Y 500, Cb 600, Cr 400 on
// an even pixel co-sited with its chroma row, from each class's formulas
// (the plain word rasters' 4:2:0 forms honour the flag too, not always Rec.709).
TEST(RgbFormatter, FourTwoZeroHonoursTheRec601Flag) {
  struct G { RgbRaster r; bool simd; V rec709, rec601; };
  const G rows[] = {
      // RGB_UCHAR: the 8-bit form (plain), the group form and its byte (SIMD).
      {RgbRaster::kUchar, false, {82, 134, 165}, {87, 137, 163}},
      {RgbRaster::kUchar, true, {82, 134, 165}, {87, 137, 163}},
      // RGB_SHORT: the full-precision 16-bit form, both classes.
      {RgbRaster::kShort, false, {20964, 34249, 42218}, {22175, 35110, 41757}},
      {RgbRaster::kShort, true, {20964, 34249, 42218}, {22175, 35110, 41757}},
      // RGB_USHORT_10_6: the truncating 12-bit form (plain: 327, 535, 659 and
      // 346, 548, 652 shifted by 6), the group form masked to 10 bits (SIMD).
      {RgbRaster::kUshort106, false, {327 << 6, 535 << 6, 659 << 6}, {346 << 6, 548 << 6, 652 << 6}},
      {RgbRaster::kUshort106, true, {20928, 34240, 42176}, {22144, 35072, 41728}},
      // RGB_USHORT_2_14: the 12-bit form's 10-bit values mapped to 2.14
      // (plain), the group form's 16-bit value with its lowest bit cleared (SIMD).
      {RgbRaster::kUshort214, false, {4919, 8809, 11128}, {5274, 9052, 10997}},
      {RgbRaster::kUshort214, true, {4929, 8812, 11141}, {5283, 9063, 11006}},
  };
  for (const G& g : rows) {
    EXPECT_EQ(Rgb(g.r, g.simd, true, 0, 500, 600, 400), g.rec709) << int(g.r) << " simd " << g.simd;
    EXPECT_EQ(Rgb(g.r, g.simd, true, 1, 500, 600, 400), g.rec601) << int(g.r) << " simd " << g.simd;
  }
}

// The line size each class stores, and the chroma codes other than 1 and
// 256: width * bytes a pixel once the pointers pass, the row stride once the
// field order does (a refused field order leaves width * bytes a pixel, a
// refused pointer what was there). The SIMD RGB_UCHAR class takes codes 0, 2
// and 4 as 4:2:0; the plain one answers 0 and writes nothing; the word
// rasters answer 12 with the line size stored (not 0 with nothing written).
TEST(RgbFormatter, LineSizeAndChromaCodes) {
  const uint32_t kLeft = 5555;
  for (RgbRaster r : kRasters) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(r) << " simd " << simd);
      const uint32_t bpp = avci::RgbBytesPerPixel(r), w = 16, h = 8;
      rgbref::Planes p = RandomPlanes(w, h, true, 21);
      auto f = Make(r, simd);
      OutputPlacement pl;
      pl.lineStep = 1;
      pl.firstBand = pl.lastBand = 1;
      struct Case { uint32_t fieldOrder, pitch, rows; int32_t status; uint32_t lineSize; };
      const Case cases[] = {
          {4, 0, 2, 0, w * bpp},       {4, 200, 2, 0, 200},     {3, 200, 2, -3, w * bpp},
          {3, 200, 1, 0, 200},         {1, 200, 0, 0, 200},     {1, 0, 0, 0, w * bpp},
      };
      for (const Case& c : cases) {
        Geometry g{w, h, false, c.fieldOrder, 8, c.pitch, 0, 0};
        const FormatterInfo_t info = InfoFor(g);
        ASSERT_EQ(f->Initialize(&info), 0);
        f->lineElements = kLeft;
        std::vector<uint8_t> out(200 * h, 0x11);
        EXPECT_EQ(f->FormatPlanes(p.y.data(), nullptr, p.cr.data(), out.data(), 0, c.rows, &pl), -2);
        EXPECT_EQ(f->lineElements, kLeft);
        EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, c.rows, &pl), c.status)
            << c.fieldOrder << " " << c.pitch << " " << c.rows;
        EXPECT_EQ(f->lineElements, c.lineSize) << c.fieldOrder << " " << c.pitch << " " << c.rows;
      }
      // Chroma codes: the output of code 256 for the same 4:2:0 band.
      Geometry g{w, h, true, 1, 8, 0, 0, 0};
      FormatterInfo_t info = InfoFor(g);
      ASSERT_EQ(f->Initialize(&info), 0);
      std::vector<uint8_t> ref(w * bpp * 4, 0x11);
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), ref.data(), 0, 4, &pl), 0);
      for (uint32_t code : {0u, 2u, 4u}) {
        info.chromaSubSampling = code;
        info.lineBytes = 200;
        ASSERT_EQ(f->Initialize(&info), 0);
        std::vector<uint8_t> out(200 * 4, 0x11);
        const int32_t st = f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 4, &pl);
        EXPECT_EQ(f->lineElements, 200u) << code;
        if (r == RgbRaster::kUchar && simd) {
          EXPECT_EQ(st, 0) << code;
          for (uint32_t row = 0; row < 4; ++row)
            EXPECT_TRUE(std::equal(ref.begin() + row * w * bpp, ref.begin() + (row + 1) * w * bpp,
                                   out.begin() + row * 200))
                << code << " row " << row;
        } else {
          EXPECT_EQ(st, r == RgbRaster::kUchar ? 0 : 12) << code;
          EXPECT_EQ(out, std::vector<uint8_t>(200 * 4, 0x11)) << code;
        }
      }
    }
  }
}

}  // namespace
