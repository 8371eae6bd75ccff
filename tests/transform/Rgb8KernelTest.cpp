// The 8-bit RGB row kernels: the worked values of each arithmetic (the plane
// kernel, the line kernel over the nine-row table, the plain planes and line
// kernels), the group and step rules of the odd pixels, and every SSE2
// kernel against its model byte for byte over widths, alignments, matrices,
// orders and vertical means, with guards around the row.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "transform/formatters/rgb/Rgb8Kernels.h"

using namespace avci;

namespace {

// Only the comparison of kernels with their models loops over this list; the worked-value tests
// name a raster in each table entry.
constexpr RgbRaster kRasters[] = {RgbRaster::kUchar, RgbRaster::kShort, RgbRaster::kUshort106,
                                  RgbRaster::kUshort214};

// Plain ints hold every raster's range: bytes, words up to 65535 and the negative 2.14 values.
struct Px {
  int r, g, b, a;
};

// Pixel i of a row in order 8 (B G R A) or 4 (A R G B); 2.14 words signed.
Px Read(RgbRaster raster, const std::vector<uint8_t>& row, uint32_t i, uint32_t order) {
  int w[4];
  const uint32_t bpp = RgbBytesPerPixel(raster);
  for (int c = 0; c < 4; ++c) {
    // One byte a component at 4 bytes a pixel, otherwise a little-endian word. Component 2 of
    // pixel 3 in an 8-byte raster starts at byte 3 * 8 + 2 * 2 = 28.
    const uint8_t* p = row.data() + size_t(i) * bpp + (bpp == 4 ? c : 2 * c);
    const int v = bpp == 4 ? p[0] : p[0] | p[1] << 8;
    // 2.14 runs below zero: the word 0xFB53 has to read as -1197, not 64339.
    w[c] = raster == RgbRaster::kUshort214 ? int(int16_t(v)) : v;
  }
  // Undoes the order, so one expected triple serves both orders. Any order but 8 is read as A R G
  // B.
  return order == 8 ? Px{w[2], w[1], w[0], w[3]} : Px{w[1], w[2], w[3], w[0]};
}

// A row of n pixels from per-pixel luma and per-pair chroma (planar or
// interleaved), run through kernel k.
std::vector<uint8_t> RunRow(RgbRaster raster, Rgb8RowFn k, bool interleaved, const std::vector<uint8_t>& y,
                         const std::vector<uint8_t>& cb, const std::vector<uint8_t>& cr,
                         const Rgb8Params& p) {
  const uint32_t n = uint32_t(y.size());
  std::vector<uint8_t> il(n);
  // Needs an even n and at least n / 2 samples in both chroma vectors. It is built for planar rows
  // too, but left out of the row there.
  for (uint32_t j = 0; j < n / 2; ++j) il[2 * j] = cb[j], il[2 * j + 1] = cr[j];
  // The nonzero fill keeps a pixel or alpha that the kernel never stores from passing as the 0
  // that many entries expect.
  std::vector<uint8_t> out(size_t(n) * RgbBytesPerPixel(raster), 0xA5);
  // A null second chroma pointer marks the interleaved form. The last two pointers carry the rows
  // for a vertical mean, which no row built here has.
  const Rgb8Row row{y.data(), interleaved ? il.data() : cb.data(), interleaved ? nullptr : cr.data(),
                    nullptr, nullptr};
  k(row, out.data(), n, p);
  return out;
}

// With every chroma pair alike, averaging neighbouring pairs changes nothing, so even and odd
// pixels must come out the same.
std::vector<uint8_t> Uniform(RgbRaster raster, Rgb8RowFn k, bool interleaved, uint32_t n, uint8_t y,
                             uint8_t cb, uint8_t cr, const Rgb8Params& p) {
  return RunRow(raster, k, interleaved, std::vector<uint8_t>(n, y), std::vector<uint8_t>(n / 2, cb),
             std::vector<uint8_t>(n / 2, cr), p);
}

struct Golden {
  RgbRaster raster;
  // The two meanings do not match: 1 selects Rec.601 among the plane coefficients but Rec.709 in
  // the line table, where row 8 gives the Rec.601 values.
  uint32_t matrix;  // rgbMatrix (plane kernels) or table row (line kernels)
  uint8_t y, cb, cr;
  int r, g, b;
};

// Every pixel of a uniform row of 64 (both forms of a kernel) has the value.
void CheckUniform(const char* what, Rgb8RowFn simd, Rgb8RowFn model, bool interleaved,
                  const Golden& e, const Rgb8Params& p) {
  for (Rgb8RowFn k : {simd, model}) {
    // Callers pass null as the model when there is a single kernel to check.
    if (!k) continue;
    for (uint32_t n : {48u, 64u}) {  // 48: the SIMD step and the rest of the row agree
    const std::vector<uint8_t> row = Uniform(e.raster, k, interleaved, n, e.y, e.cb, e.cr, p);
    // Samples inside a group of 16, at its edge (14, 15) and at the row's end. The fixed positions
    // must stay below 48, the smaller width.
    for (uint32_t i : {0u, 1u, 14u, 15u, 33u, 46u, n - 1}) {
      const Px px = Read(e.raster, row, i, p.order);
      EXPECT_EQ(px.r, e.r) << what << " raster " << int(e.raster) << " y " << int(e.y) << " px " << i;
      EXPECT_EQ(px.g, e.g) << what << " raster " << int(e.raster) << " y " << int(e.y) << " px " << i;
      EXPECT_EQ(px.b, e.b) << what << " raster " << int(e.raster) << " y " << int(e.y) << " px " << i;
      // Read returns 2.14 alpha as a signed word, so a test value for that raster must stay below
      // 32768, and one for the byte raster below 256.
      EXPECT_EQ(px.a, p.alpha);
    }
    }
  }
}

TEST(Rgb8Kernels, PlaneKernelGolden) {
  using R = RgbRaster;
  // Neutral chroma shows each scale: luma 235 gives 235 as a byte, 235 * 257 = 60395 in kShort,
  // 235 * 256 = 60160 in kUshort106 and 16384 in 2.14. There luma 16 is 0 and one luma step is
  // 16384 / 219, so luma 0 gives -1197 and luma 255 gives 17880.
  const Golden table[] = {
      {R::kUchar, 1, 81, 90, 240, 235, 16, 15},     {R::kUchar, 1, 145, 54, 34, 16, 236, 17},
      {R::kUchar, 1, 41, 240, 110, 16, 16, 235},    {R::kUchar, 1, 0, 0, 0, 0, 132, 0},
      {R::kUchar, 0, 81, 90, 240, 253, 37, 12},     {R::kUchar, 0, 16, 128, 128, 16, 16, 16},
      {R::kUchar, 1, 235, 128, 128, 235, 235, 235},
      {R::kShort, 1, 81, 90, 240, 60272, 4006, 3898}, {R::kShort, 0, 63, 102, 240, 60509, 4240, 4068},
      {R::kShort, 1, 128, 0, 128, 32896, 43963, 0},   {R::kShort, 0, 16, 128, 128, 4112, 4112, 4112},
      {R::kShort, 1, 235, 128, 128, 60395, 60395, 60395},
      {R::kUshort106, 0, 16, 128, 129, 4480, 3968, 4096}, {R::kUshort106, 1, 16, 128, 129, 4416, 3904, 4096},
      {R::kUshort106, 1, 235, 255, 128, 60160, 49216, 65472},
      {R::kUshort106, 0, 128, 0, 255, 65472, 23872, 0},   {R::kUshort106, 0, 255, 128, 128, 65280, 65280, 65280},
      {R::kUshort106, 0, 0, 128, 128, 0, 0, 0},
      {R::kUshort214, 1, 235, 255, 128, 16384, 13187, 17954}, {R::kUshort214, 1, 16, 128, 129, 102, -53, 0},
      {R::kUshort214, 0, 16, 128, 129, 115, -34, 0},          {R::kUshort214, 0, 255, 128, 128, 17880, 17880, 17880},
      {R::kUshort214, 0, 0, 128, 128, -1197, -1197, -1197},   {R::kUshort214, 1, 16, 128, 128, 0, 0, 0},
  };
  for (const Golden& e : table) {
    const Rgb8Kernels& k = Rgb8KernelsFor(e.raster);
    for (uint32_t order : {4u, 8u}) {
      // 777 is 0x0309, two different bytes, so a word raster passes only if both alpha bytes are
      // stored in the right order.
      const Rgb8Params p{&RgbCoefficientsFor(e.matrix), nullptr, order, uint16_t(e.raster == R::kUchar ? 200 : 777)};
      CheckUniform("plane", k.plane, k.planeModel, false, e, p);
    }
  }
}

TEST(Rgb8Kernels, PlainPlanesKernelGolden) {
  using R = RgbRaster;
  // The Rec.601 / 709 triples come out of the plain class as out of the SIMD one.
  const Golden table[] = {
      {R::kUchar, 1, 81, 90, 240, 235, 16, 15},  {R::kUchar, 1, 145, 54, 34, 16, 236, 17},
      {R::kUchar, 1, 41, 240, 110, 16, 16, 235}, {R::kUchar, 1, 0, 0, 0, 0, 132, 0},
      {R::kUchar, 0, 81, 90, 240, 253, 37, 12},
      {R::kUshort214, 0, 16, 128, 128, 0, 0, 0},     {R::kUshort214, 0, 235, 128, 128, 16384, 16384, 16384},
      {R::kUshort214, 0, 255, 128, 128, 17880, 17880, 17880}, {R::kUshort214, 0, 0, 128, 128, -1197, -1197, -1197},
      {R::kUshort214, 1, 235, 255, 128, 16384, 13167, 17880},
  };
  for (const Golden& e : table) {
    // The row starts out as 0xA5, so alpha 0 still has to be written by the kernel.
    const Rgb8Params p{&RgbCoefficientsFor(e.matrix), nullptr, 8, 0};
    CheckUniform("plain planes", Rgb8KernelsFor(e.raster).plainPlane, nullptr, false, e, p);
  }
}

TEST(Rgb8Kernels, LineKernelGolden) {
  using R = RgbRaster;
  // Neutral chroma is not exactly grey here: luma 16 with row 1 in 2.14 gives 57, -24, 68 where
  // the plane kernel gives 0, 0, 0. The entries pin these small offsets per channel, so they must
  // not be evened out.
  const Golden table[] = {
      {R::kUchar, 1, 128, 128, 128, 129, 128, 129}, {R::kUchar, 8, 16, 128, 128, 17, 15, 17},
      {R::kUchar, 8, 235, 128, 128, 236, 234, 236}, {R::kUchar, 1, 0, 0, 0, 0, 82, 0},
      {R::kUchar, 1, 255, 255, 255, 255, 173, 255},
      {R::kShort, 1, 128, 128, 128, 33093, 32814, 33128}, {R::kShort, 8, 16, 128, 128, 4287, 3980, 4334},
      {R::kShort, 8, 235, 128, 128, 60570, 60263, 60617}, {R::kShort, 1, 0, 0, 0, 0, 20996, 0},
      {R::kShort, 1, 255, 255, 255, 65535, 44540, 65535},
      {R::kUshort106, 1, 16, 128, 128, 0x10C0, 0x0F80, 0x10C0},
      {R::kUshort106, 1, 235, 128, 128, 0xEBC0, 0xEA80, 0xEBC0},
      {R::kUshort106, 1, 255, 255, 255, 0xFFC0, 0xACC0, 0xFFC0},
      {R::kUshort106, 8, 16, 128, 128, 0x1080, 0x0F40, 0x10C0},
      {R::kUshort214, 1, 128, 128, 128, 8436, 8355, 8447}, {R::kUshort214, 1, 16, 128, 128, 57, -24, 68},
      {R::kUshort214, 1, 235, 128, 128, 16441, 16360, 16452}, {R::kUshort214, 8, 128, 128, 128, 8430, 8340, 8444},
      {R::kUshort214, 1, 255, 255, 255, 17954, 11744, 17954}, {R::kUshort214, 8, 255, 255, 255, 17954, 7973, 17954},
      {R::kUshort214, 1, 0, 0, 0, -1197, 4939, -1197},        {R::kUshort214, 8, 0, 0, 0, -1197, 8710, -1197},
      {R::kUshort214, 1, 126, 150, 100, 5049, 8865, 11295},   {R::kUshort214, 8, 126, 150, 100, 5398, 9103, 11156},
  };
  for (const Golden& e : table) {
    const Rgb8Kernels& k = Rgb8KernelsFor(e.raster);
    for (uint32_t order : {4u, 8u}) {
      const Rgb8Params p{&Rgb8LineMatrix(e.matrix), nullptr, order, uint16_t(e.raster == R::kUchar ? 255 : 4321)};
      CheckUniform("line", k.line, k.lineModel, true, e, p);
      // The model already ran against this entry in the call above, hence the null.
      CheckUniform("line cached", k.lineCached, nullptr, true, e, p);
    }
  }
  Rgb8StoreFence();
}

TEST(Rgb8Kernels, PlainLineKernelGolden) {
  using R = RgbRaster;
  const Golden table[] = {
      {R::kUchar, 1, 125, 150, 100, 82, 134, 165}, {R::kUchar, 8, 125, 150, 100, 87, 137, 163},
      {R::kUchar, 0, 125, 150, 100, 75, 135, 171},
  };
  for (const Golden& e : table) {
    // The plain line kernel takes its matrix through the second pointer; the SIMD line kernels
    // take theirs through the first.
    const Rgb8Params p{nullptr, Rgb8PlainMatrix(e.matrix), 4, 0};
    const std::vector<uint8_t> row =
        Uniform(e.raster, Rgb8KernelsFor(e.raster).plainLine, true, 2, e.y, e.cb, e.cr, p);
    const Px px = Read(e.raster, row, 0, 4);
    EXPECT_EQ(px.r, e.r);
    EXPECT_EQ(px.g, e.g);
    EXPECT_EQ(px.b, e.b);
    EXPECT_EQ(px.a, 0);
  }
  // Neutral chroma keeps the luma in every row of the table; 0 stays 0.
  for (uint32_t m = 0; m < kRgb8MatrixRows; ++m) {
    const Rgb8Params p{nullptr, Rgb8PlainMatrix(m), 8, 0};
    for (uint8_t y : {uint8_t(0), uint8_t(16)}) {
      const std::vector<uint8_t> row = Uniform(RgbRaster::kUchar, Rgb8KernelsFor(RgbRaster::kUchar).plainLine,
                                               true, 4, y, 128, 128, p);
      for (uint32_t i = 0; i < 4; ++i) {
        const Px px = Read(RgbRaster::kUchar, row, i, 8);
        EXPECT_EQ(px.r, y);
        EXPECT_EQ(px.g, y);
        EXPECT_EQ(px.b, y);
      }
    }
  }
  // 2.14: luma 16 16 235 255, pairs (128, 240), (128, 128); the odd pixel
  // takes half the sum of the two pairs' chroma terms.
  struct Case { uint32_t matrix; int r0, r1; };
  // The results are whole steps of 16384 / 219 above black. Row 8 gives 154 steps (11521), then 77
  // (5761); row 1 gives 172, then 86. Row 0 gives 201 (15037), then 100 (7481), so its second
  // value is not exactly half the first.
  for (const Case& c : {Case{8, 11521, 5761}, Case{1, 12868, 6434}, Case{0, 15037, 7481}}) {
    const Rgb8Params p{nullptr, Rgb8PlainMatrix(c.matrix), 4, 0};
    const std::vector<uint8_t> row = RunRow(RgbRaster::kUshort214, Rgb8KernelsFor(RgbRaster::kUshort214).plainLine,
                                         true, {16, 16, 235, 255}, {128, 128}, {240, 128}, p);
    const Px p0 = Read(RgbRaster::kUshort214, row, 0, 4), p1 = Read(RgbRaster::kUshort214, row, 1, 4);
    EXPECT_EQ(p0.r, c.r0);
    EXPECT_EQ(p1.r, c.r1);
    // Cr 240 drives green below the bottom of the range even at half strength, so both pixels stop
    // at -1197. Blue depends on the neutral Cb and stays at black, 0.
    EXPECT_EQ(p0.g, -1197);
    EXPECT_EQ(p0.b, 0);
    EXPECT_EQ(p1.g, -1197);
    // Pixels 2 and 3 see only the neutral second pair, so they show luma 235 and 255 alone.
    if (c.matrix == 8) {
      const Px p2 = Read(RgbRaster::kUshort214, row, 2, 4), p3 = Read(RgbRaster::kUshort214, row, 3, 4);
      EXPECT_EQ(p2.r, 16384); EXPECT_EQ(p2.g, 16384); EXPECT_EQ(p2.b, 16384);
      EXPECT_EQ(p3.r, 17880); EXPECT_EQ(p3.g, 17880); EXPECT_EQ(p3.b, 17880);
      EXPECT_EQ(p0.a, 0);
    }
  }
}

TEST(Rgb8Kernels, OddPixelsPlainAgainstSimd) {
  const Rgb8Kernels& u = Rgb8KernelsFor(RgbRaster::kUchar);
  // Rec.601, luma 100, pair 0 Cb 128, every later pair Cb 129: pixel 1 takes
  // the rounded-up mean 129 in the plain kernel, 128.5 in the plane kernel.
  std::vector<uint8_t> cb(16, 129);
  cb[0] = 128;
  const Rgb8Params p601{&kRec601Rgb, nullptr, 8, 0};
  const std::vector<uint8_t> y(32, 100), cr(16, 128);
  // One Cb step adds about 1.73 to blue. The mean 129 gives 101.73, rounded to 102; the half step
  // 128.5 gives 100.87, rounded to 101 in the loop below.
  EXPECT_EQ(Read(RgbRaster::kUchar, RunRow(RgbRaster::kUchar, u.plainPlane, false, y, cb, cr, p601), 1, 8).b, 102);
  for (Rgb8RowFn k : {u.plane, u.planeModel})
    EXPECT_EQ(Read(RgbRaster::kUchar, RunRow(RgbRaster::kUchar, k, false, y, cb, cr, p601), 1, 8).b, 101);
  // Rec.709, luma 100, Cb 27: rounded twice, the SIMD value is one above.
  const Rgb8Params p709{&kRec709Rgb, nullptr, 8, 0};
  // The exact green lies just under 118.5, so a single rounding gives 118 and a second one can tip
  // it to 119.
  EXPECT_EQ(Read(RgbRaster::kUchar, Uniform(RgbRaster::kUchar, u.plainPlane, false, 32, 100, 27, 128, p709), 0, 8).g, 118);
  EXPECT_EQ(Read(RgbRaster::kUchar, Uniform(RgbRaster::kUchar, u.plane, false, 32, 100, 27, 128, p709), 0, 8).g, 119);
  // 2.14 plain planes: Rec.709, luma 16, Cr 240 then 128: the odd pixel
  // takes the rounded-up sample mean 184.
  const Rgb8Kernels& f = Rgb8KernelsFor(RgbRaster::kUshort214);
  // The mean 184 is 56 above neutral. Times about 1.54 for Rec.709 that is 86 steps of 16384 /
  // 219, or 6434; times about 1.37 for Rec.601 it is 77 steps, or 5761. These equal the plain line
  // kernel's values for rows 1 and 8.
  for (const auto& c : {std::make_pair(&kRec709Rgb, std::make_pair(12868, 6434)),
                        std::make_pair(&kRec601Rgb, std::make_pair(11521, 5761))}) {
    const Rgb8Params p{c.first, nullptr, 4, 0};
    const std::vector<uint8_t> row = RunRow(RgbRaster::kUshort214, f.plainPlane, false, std::vector<uint8_t>(4, 16),
                                         {128, 128}, {240, 128}, p);
    EXPECT_EQ(Read(RgbRaster::kUshort214, row, 0, 4).r, c.second.first);
    EXPECT_EQ(Read(RgbRaster::kUshort214, row, 1, 4).r, c.second.second);
    EXPECT_EQ(Read(RgbRaster::kUshort214, row, 0, 4).g, -1197);
  }
}

TEST(Rgb8Kernels, GroupAndStepRules) {
  // Line kernel, 2.14 Rec.709, width 32, luma 128, neutral chroma but Cr 240
  // in pairs 8 and 15: pixel 15 averages across the step, pixel 31 keeps pair 15.
  const Rgb8Kernels& k = Rgb8KernelsFor(RgbRaster::kUshort214);
  std::vector<uint8_t> cr(16, 128);
  cr[8] = cr[15] = 240;
  const Rgb8Params pl{&Rgb8LineMatrix(1), nullptr, 4, 16384};
  for (Rgb8RowFn fn : {k.line, k.lineModel}) {
    const std::vector<uint8_t> row =
        RunRow(RgbRaster::kUshort214, fn, true, std::vector<uint8_t>(32, 128), std::vector<uint8_t>(16, 128), cr, pl);
    auto expect = [&](std::initializer_list<uint32_t> px, int r, int g, int b) {
      for (uint32_t i : px) {
        const Px v = Read(RgbRaster::kUshort214, row, i, 4);
        EXPECT_EQ(v.r, r) << i;
        EXPECT_EQ(v.g, g) << i;
        EXPECT_EQ(v.b, b) << i;
      }
    };
    // Pixel 2j takes pair j, so 14, 18 and 28 see the neutral pairs 7, 9 and 14.
    expect({14, 18, 28}, 8436, 8355, 8447);
    // Each of these odd pixels lies between a neutral pair and a pair with Cr 240: 15 between
    // pairs 7 and 8, 17 between 8 and 9, 29 between 14 and 15.
    expect({15, 17, 29}, 14912, 6430, 8447);
    // Green falls by 1925 at half strength and by 1925 again at full strength. Red does not double
    // its rise, because it stops at the top value 17954.
    expect({16, 30, 31}, 17954, 4505, 8447);
  }
  Rgb8StoreFence();
  // Plane kernel, RGB_SHORT Rec.709, luma 100, Cb alternating 128, 255:
  // the odd pixels take the mean of the products, pixel 15 its own pair.
  const Rgb8Kernels& s = Rgb8KernelsFor(RgbRaster::kShort);
  std::vector<uint8_t> cb(16);
  // Pair 7 holds 255 and pair 8 holds 128, so a pixel 15 that averaged across the group edge would
  // differ from pixel 14.
  for (int j = 0; j < 16; ++j) cb[j] = j & 1 ? 255 : 128;
  const Rgb8Params pp{&kRec709Rgb, nullptr, 8, 65535};
  for (Rgb8RowFn fn : {s.plane, s.planeModel}) {
    const std::vector<uint8_t> row =
        RunRow(RgbRaster::kShort, fn, false, std::vector<uint8_t>(32, 100), cb, std::vector<uint8_t>(16, 128), pp);
    const Px p0 = Read(RgbRaster::kShort, row, 0, 8), p1 = Read(RgbRaster::kShort, row, 1, 8);
    const Px p2 = Read(RgbRaster::kShort, row, 2, 8), p14 = Read(RgbRaster::kShort, row, 14, 8);
    const Px p15 = Read(RgbRaster::kShort, row, 15, 8);
    // Neutral chroma leaves the luma: 100 * 257 = 25700.
    EXPECT_EQ(p0.g, 25700);
    EXPECT_EQ(p0.b, 25700);
    EXPECT_EQ(p1.r, 25700);
    // The mean of the neighbours' greens: (25700 + 19722) / 2 = 22711.
    EXPECT_EQ(p1.g, 22711);
    // The mean is taken before clamping. Averaging the clamped blues 25700 and 65535 would give
    // about 45617, not 55307.
    EXPECT_EQ(p1.b, 55307);
    EXPECT_EQ(p2.g, 19722);
    EXPECT_EQ(p2.b, 65535);
    EXPECT_EQ(p15.g, p14.g);
    EXPECT_EQ(p15.b, p14.b);
    EXPECT_EQ(p0.a, 65535);
  }
}

// Every SSE2 kernel against its model: random bytes with the extremes, over
// widths (narrow rows included), unaligned sources and rows, both orders,
// every matrix, with and without a vertical mean; guards around the row.
TEST(Rgb8Kernels, SimdKernelsEqualTheirModels) {
  // The fixed seed makes a failure repeat with the same bytes. Adding a width or a variant changes
  // the data of every case after it.
  std::mt19937 rng(22);
  // One draw in eight, on average, becomes an extreme: the low three bits decide, the bits above
  // them pick the entry. A draw of 8 gives edge[1], which is 1.
  auto byte = [&]() {
    const uint32_t r = rng();
    static const uint8_t edge[] = {0, 1, 127, 128, 129, 254, 255};
    return (r & 7) == 0 ? edge[(r >> 3) % 7] : uint8_t(r >> 8);
  };
  // Every width is even, since chroma comes in pairs. Most sit on or beside a multiple of 16, and
  // 0 must write nothing at all.
  const uint32_t widths[] = {0, 2, 14, 16, 18, 30, 32, 34, 46, 48, 62, 64, 66, 96, 1920, 1922};
  // A multiple of 16, so that dstOff alone decides the alignment of the destination.
  constexpr size_t kGuard = 48;
  for (RgbRaster raster : kRasters) {
    const Rgb8Kernels& k = Rgb8KernelsFor(raster);
    const uint32_t bpp = RgbBytesPerPixel(raster);
    struct Form { const char* name; Rgb8RowFn simd, model; bool line; };
    // Both line kernels are held to the same model.
    const Form forms[] = {{"plane", k.plane, k.planeModel, false},
                          {"line", k.line, k.lineModel, true},
                          {"line cached", k.lineCached, k.lineModel, true}};
    for (const Form& form : forms) {
      for (uint32_t n : widths) {
        // Bit 0 adds the vertical mean; bit 1 moves the sources by one byte and selects order 8;
        // bit 2 moves the destination by 16, which keeps it aligned. The destination is
        // misaligned, by 3, only in variants 2 and 3.
        for (uint32_t variant = 0; variant < 8; ++variant) {
          const bool mean = variant & 1;
          const size_t srcOff = (variant >> 1) & 1, dstOff = variant & 4 ? 16 : (variant & 2 ? 3 : 0);
          const uint32_t order = variant & 2 ? 8 : 4;
          // The eight variants of a width take eight consecutive rows of the nine-row line table,
          // and the start shifts with n, so the widths together reach every row.
          const uint32_t matrix = form.line ? (variant + n) % kRgb8MatrixRows : variant & 1;
          // An interleaved row holds n chroma bytes, a planar row n / 2 in each plane.
          const size_t chroma = form.line ? n : n / 2;
          // Exactly sized sources: a read past the row is a sanitizer error.
          std::vector<uint8_t> y(srcOff + n), a(srcOff + chroma), b(srcOff + chroma), c(srcOff + chroma),
              d(srcOff + chroma);
          for (auto* v : {&y, &a, &b, &c, &d})
            for (auto& x : *v) x = byte();
          // An interleaved second row carries both components, so the line form needs just one
          // pointer for the mean.
          const Rgb8Row row{y.data() + srcOff, a.data() + srcOff, form.line ? nullptr : b.data() + srcOff,
                            mean ? c.data() + srcOff : nullptr,
                            mean && !form.line ? d.data() + srcOff : nullptr};
          // The two bytes of 0xBEEF differ, so a swapped alpha word fails the byte comparison.
          const Rgb8Params p{form.line ? &Rgb8LineMatrix(matrix) : &RgbCoefficientsFor(matrix), nullptr,
                             order, uint16_t(raster == RgbRaster::kUchar ? 200 : 0xBEEF)};
          const size_t bytes = size_t(n) * bpp;
          // Sized for the widest row, 1922 pixels of 8 bytes, plus both guards and the largest
          // dstOff. A wider entry in widths needs a larger buffer.
          alignas(16) static uint8_t got[2 * kGuard + 1922 * 8 + 16];
          std::vector<uint8_t> want(bytes + 2 * kGuard, 0x5A);
          // The buffer is static and still holds the previous case's row, so the canary has to be
          // laid down again each time.
          std::memset(got, 0x5A, sizeof got);
          form.simd(row, got + kGuard + dstOff, n, p);
          form.model(row, want.data() + kGuard, n, p);
          Rgb8StoreFence();
          // At width 0 this compares nothing; the guard loops below then prove that no byte was
          // written.
          ASSERT_EQ(0, std::memcmp(got + kGuard + dstOff, want.data() + kGuard, bytes))
              << form.name << " raster " << int(raster) << " n " << n << " variant " << variant;
          for (size_t i = 0; i < kGuard + dstOff; ++i) ASSERT_EQ(got[i], 0x5A) << form.name << " n " << n;
          // Runs to the end of the whole buffer, not just kGuard bytes, so on narrow rows a stray
          // store far beyond the row is caught too.
          for (size_t i = kGuard + dstOff + bytes; i < sizeof got; ++i)
            ASSERT_EQ(got[i], 0x5A) << form.name << " n " << n << " at " << i;
        }
      }
    }
  }
}

}  // namespace
