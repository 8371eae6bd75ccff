// The RGB line kernels: the RGB_SHORT packers and pixel writers, the maps of
// a 16-bit component into each raster, and every SSE2 line kernel against its
// model byte for byte over widths, alignments, matrices, orders and chroma
// forms, with guards around the row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "transform/formatters/rgb/RgbLines.h"

using namespace avci;

namespace {

// Each channel carries its own number range, so a swapped channel or pixel shows up in the result.
// R runs 1 to 16 over the sixteen pixels, G 101 to 116, B 201 to 216, with the second row of each
// pair continuing the first.
TEST(RgbKernels, PackersAndPixelWritersGolden) {
  alignas(16) uint16_t r0[8], g0[8], b0[8], r1[8], g1[8], b1[8], a[8], w[8];
  for (int i = 0; i < 8; ++i) {
    r0[i] = uint16_t(1 + i), r1[i] = uint16_t(9 + i);
    g0[i] = uint16_t(101 + i), g1[i] = uint16_t(109 + i);
    b0[i] = uint16_t(201 + i), b1[i] = uint16_t(209 + i);
    a[i] = 65535;
    // Eight distinct words, unlike the constant 65535 in `a`, so a misplaced alpha lane cannot go
    // unnoticed.
    w[i] = uint16_t(7000 + i);
  }
  for (uint32_t order : {8u, 4u}) {
    for (const uint16_t* alpha : {static_cast<const uint16_t*>(a), static_cast<const uint16_t*>(w)}) {
      // Sixteen pixels of four words fill the middle 64; the eight words on either side must keep
      // 0xBEEF. Starting at out + 8 keeps the destination 16-byte aligned.
      alignas(16) uint16_t out[64 + 16];
      for (auto& x : out) x = 0xBEEF;
      (order == 8 ? PackRgbShortGroup_BGRA : PackRgbShortGroup_ARGB)(out + 8, r0, g0, b0, r1, g1, b1, alpha);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0xBEEF);
      for (int i = 72; i < 80; ++i) EXPECT_EQ(out[i], 0xBEEF);
      for (int px = 0; px < 16; ++px) {
        const uint16_t R = uint16_t(px + 1), G = uint16_t(101 + px), B = uint16_t(201 + px);
        // One group of eight alpha words serves both halves: pixels 0 and 8 both take alpha[0].
        const uint16_t A = alpha[px % 8];
        const uint16_t* p = out + 8 + 4 * px;
        if (order == 8) {
          EXPECT_EQ(p[0], B); EXPECT_EQ(p[1], G); EXPECT_EQ(p[2], R); EXPECT_EQ(p[3], A);
        } else {
          EXPECT_EQ(p[0], A); EXPECT_EQ(p[1], R); EXPECT_EQ(p[2], G); EXPECT_EQ(p[3], B);
        }
      }
    }
  }
  // The writers get px + 1 and fill four words, supplying 65535 as alpha themselves; the 1 at each
  // end must survive both calls.
  uint16_t px[6] = {1, 1, 1, 1, 1, 1};
  StoreRgbShortPixel_ARGB(px + 1, 4096, 8192, 12288);
  EXPECT_EQ(std::vector<uint16_t>(px, px + 6), (std::vector<uint16_t>{1, 65535, 4096, 8192, 12288, 1}));
  StoreRgbShortPixel_BGRA(px + 1, 4096, 8192, 12288);
  EXPECT_EQ(std::vector<uint16_t>(px, px + 6), (std::vector<uint16_t>{1, 12288, 8192, 4096, 65535, 1}));
}

TEST(RgbKernels, MapsGolden) {
  // 2.14 words of the 10-bit values v (V = v << 6), and the extremes of V.
  struct M { uint32_t v; int16_t word; };
  // The map is linear, with 64 giving 0 and 940 giving 16384, about 18.7 per step, rounded to
  // nearest: 512 lies 448 steps above 64 and gives 8379. Values below 64 go negative rather than
  // being clamped.
  for (const M& m : {M{0, -1197}, M{1, -1178}, M{64, 0}, M{65, 19}, M{512, 8379}, M{940, 16384},
                     M{1023, 17936}})
    EXPECT_EQ(int16_t(MapTo214(m.v << 6)), m.word) << m.v;
  EXPECT_EQ(int16_t(MapTo214(65535)), 17954);
  // The same word as -1197 above, read unsigned: 65536 - 1197 = 0xFB53.
  EXPECT_EQ(uint16_t(MapTo214(0)), 0xFB53);
  // Bytes: rounded half up, limited to 255.
  struct B { uint32_t v; uint8_t byte; };
  for (const B& b : {B{0, 0}, B{127, 0}, B{128, 1}, B{4096, 16}, B{7296, 29}, B{60160, 235},
                     B{65407, 255}, B{65535, 255}})
    EXPECT_EQ(MapToUchar(b.v), b.byte) << b.v;
  // The low six bits are cleared, not rounded: 32099 is 501 x 64 + 35 and stays at 501 x 64 =
  // 32064.
  EXPECT_EQ(MapTo106(65535), 65472);
  EXPECT_EQ(MapTo106(32099), 32064);
}

TEST(RgbKernels, SimdLinesEqualTheirModels) {
  std::mt19937 rng(16);
  // About one sample in sixteen is forced to 0 or the maximum, so that clamping is exercised; the
  // rest are spread over 16 bits, or over 0 to 1023 when not wide.
  auto sample = [&](bool wide) {
    const uint32_t r = rng();
    if ((r & 15) == 0) return uint16_t((r >> 4) & 1 ? (wide ? 65535 : 1023) : 0);
    return uint16_t(wide ? (r >> 8) & 0xFFFF : (r >> 8) % 1024);
  };
  const RgbRaster rasters[] = {RgbRaster::kUchar, RgbRaster::kShort, RgbRaster::kUshort106,
                               RgbRaster::kUshort214};
  // Even widths only, as each chroma sample covers two pixels. They straddle multiples of 16 to
  // reach leftover pixels after full groups, and 0 must write nothing.
  const uint32_t widths[] = {0, 2, 14, 16, 18, 30, 32, 34, 48, 62, 64, 1920, 1922};
  for (RgbRaster raster : rasters) {
    const RgbLineKernels& k = RgbKernelsFor(raster);
    const uint32_t bpp = RgbBytesPerPixel(raster);
    for (uint32_t w : widths) {
      for (uint32_t misalign : {0u, 1u, 3u}) {
        for (bool chroma16 : {false, true}) {
          for (uint32_t matrix : {0u, 1u}) {
            for (uint32_t order : {4u, 8u}) {
              SCOPED_TRACE(testing::Message() << "raster " << int(raster) << " w " << w << " misalign "
                                              << misalign << " c16 " << chroma16 << " m " << matrix
                                              << " order " << order);
              // Planes one sample off 16-byte alignment when misalign is odd.
              std::vector<uint16_t> y(w + 8), cb(w / 2 + 8), cr(w / 2 + 8);
              for (auto& s : y) s = sample(true);
              for (auto& s : cb) s = sample(chroma16);
              for (auto& s : cr) s = sample(chroma16);
              const size_t off = misalign & 1;
              // The third value has to fit one raster element, hence 255 for bytes and 40000 for
              // 16-bit words.
              const RgbLineParams p{&RgbCoefficientsFor(matrix), order,
                                    uint16_t(raster == RgbRaster::kUchar ? 255 : 40000), chroma16};
              std::vector<uint8_t> a(size_t(w) * bpp + 64, 0x5A), b(a.size(), 0x5A);
              k.simd(y.data() + off, cb.data() + off, cr.data() + off, a.data() + 16 + misalign, w, p);
              k.model(y.data() + off, cb.data() + off, cr.data() + off, b.data() + 16 + misalign, w, p);
              ASSERT_EQ(a, b);
              // Equality alone would miss both kernels overrunning in the same way, so the bytes
              // before and after the row are also checked against the fill.
              for (size_t i = 0; i < 16 + misalign; ++i) ASSERT_EQ(a[i], 0x5A);
              for (size_t i = 16 + misalign + size_t(w) * bpp; i < a.size(); ++i) ASSERT_EQ(a[i], 0x5A);
            }
          }
        }
      }
    }
  }
}

TEST(RgbKernels, ScaledMeanSse2EqualsPlain) {
  std::mt19937 rng(5);
  for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 960u, 963u}) {
    // Rows start at element 1, off the vector's own alignment; the 7 before and after each output
    // row takes part in the comparison.
    std::vector<uint16_t> a(n + 1), b(n + 1), x(n + 2, 7), y(n + 2, 7);
    for (uint32_t i = 0; i <= n; ++i) {
      a[i] = uint16_t(rng() % 3 == 0 ? 1023 : rng());
      b[i] = uint16_t(rng() % 3 == 0 ? 0 : rng());
    }
    AverageRows16(a.data() + 1, b.data() + 1, x.data() + 1, n);
    AverageRows16Sse2(a.data() + 1, b.data() + 1, y.data() + 1, n);
    ASSERT_EQ(x, y) << n;
    if (n) {
      // Each input is shifted and cut to 16 bits before the 32-bit sum, so the carry is kept and
      // halves round up: 1023 and 0 give (65472 + 0 + 1) >> 1 = 32736. With n = 0 there is no
      // element 1 to read.
      EXPECT_EQ(x[1], uint16_t(((uint32_t(a[1] << 6) & 0xFFFF) + (uint32_t(b[1] << 6) & 0xFFFF) + 1) >> 1));
    }
  }
  // 511 and 512 average to 511.5 x 64.
  const uint16_t p = 511, q = 512;
  uint16_t m = 0;
  // A single sample is less than one vector of eight: (32704 + 32768 + 1) >> 1 = 32736.
  AverageRows16Sse2(&p, &q, &m, 1);
  EXPECT_EQ(m, 32736);
}

}  // namespace
