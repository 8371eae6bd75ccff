// The 2.14, split-plane, float and v210 formatters from 10-bit planes:
// golden values, SIMD classes against the plain classes with the SIMD
// policy, whole pictures in bands against the rules with guarded buffers,
// refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/support/RasterEncode.h"
#include "YuvTestSupport.h"
#include "transform/ProcessorTest.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/yuv/YuvRasters10.h"

using namespace yuvtest;

namespace {

// Checks formatters made by the factory at three depths: hand-computed bytes for a single pixel
// pair, whole pictures against a buffer rebuilt from the reference rules, and the SIMD and plain
// classes against each other. Expected rebuilds the buffer through ReferenceLines and the raster
// encoders, while FormatInBands drives the real class over the same Layout, so one Layout has to
// describe both sides. Output buffers start filled with a marker byte and are compared whole,
// which also catches writes outside the lines. A formatter has to be initialized before its first
// format call, and initializing it again replaces the settings.
const Raster kRasters[] = {k214, kSplit, kFloat, kV210};

// SetUseBase takes 1 for the plain classes and 0 for the SIMD ones, the reverse of the simd
// argument. The caller owns the result.
std::unique_ptr<CDCTOutputFormatter> Make(Raster r, bool simd) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  return std::unique_ptr<CDCTOutputFormatter>(factory.CreateOutputFormatter(r, 1, 1, 8));
}

template <class T>
bool SetPolicy(CDCTOutputFormatter& f, const avci::PackPolicy& p) {
  // Casting the address rather than the reference makes a class mismatch return null instead of
  // throwing, so the caller can try one class after another.
  auto* t = dynamic_cast<T*>(&f);
  if (t) t->policy = p;
  return t != nullptr;
}

// The plain class with the SIMD class's policy (the documented differences).
void UseSimdPolicy(CDCTOutputFormatter& f) {
  // The || chain stops at the first class that matches, so exactly one policy is set.
  const bool set =
      SetPolicy<CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn>(f, avci::Fixed214Raster::kSimdPolicy) ||
      SetPolicy<CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn>(f, avci::SplitRaster::kSimdPolicy) ||
      SetPolicy<CBaseDCTOutputFormatterYUV_FLOAT_10BitIn>(f, avci::FloatRaster::kSimdPolicy) ||
      SetPolicy<CBaseDCTOutputFormatterYUV_V210_10BitIn>(f, avci::V210Raster::kSimdPolicy);
  // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
  ASSERT_TRUE(set);
}

// The rasters whose SIMD output differs from the plain output at the ends of the 10-bit range. For
// float and v210 the same expected buffer serves both classes.
bool SimdClamps(Raster r) { return r == k214 || r == kSplit; }

// The whole expected buffer (canaries where nothing is written).
std::vector<uint8_t> Expected(const Picture& p, const Layout& l, bool clamp) {
  const uint32_t w = p.width, h = p.height, P = Pitch(l, w);
  // Bytes that no line covers keep the canary, so comparing the whole buffer also proves that gaps
  // and padding stayed untouched.
  std::vector<uint8_t> b(RasterBytes(l, w, h), GuardedOutput::kCanary);
  const bool sep = SeparateFields(l.fieldOrder);
  Layout rl = l;
  // The split class averages 4:2:0 chroma before its clamp (the encoding
  // clamps); the 2.14 class clamps both rows first.
  rl.inClamp = clamp && l.raster != kSplit;
  // The sink gets each line's offset as if the raster were packed with pitch P. That is the final
  // place for every raster except the split one, which has to turn the offset back into an area
  // and a row.
  ReferenceLines(p, rl, P, [&](int64_t off, const std::vector<int32_t>& s) {
    if (l.raster == kSplit) {
      // Each field area (or the frame) an LSB plane of rows (k * P) / 4,
      // then the MSB plane; the second area M + M / 4 + the offset on.
      // The offset in both planes, LSB row k at (k * P) / 4.
      const int64_t half = int64_t(h / 2) * P;
      // Comparing with half finds the second area only when the height is even, since an odd
      // height would give the first field one line more than h / 2.
      const uint32_t area = sep && off >= half ? 1 : 0;
      // With h = 32, P = 128 and a field offset of 4096, half is 2048 and the second field's first
      // line arrives at 6144, giving area 1 and row 0. Its block then starts at 2048 + 512 + 4096
      // = 6656.
      const int64_t row = (off - area * (half + l.secondFieldOffset)) / P;
      const int64_t block = area * (half + half / 4 + l.secondFieldOffset);
      // The product is taken before the division, so a pitch that is not a multiple of 4 rounds
      // per row: with P = 130, rows 1 and 2 start at 32 and 65. The MSB plane follows the LSB rows
      // of its own area, which number h / 2 for separate fields and h for a frame.
      const int64_t lsb = block + row * P / 4, msb = block + int64_t(sep ? h / 2 : h) * P / 4 + row * P;
      avcitest::EncodeRasterLine(kSplit, l.order, clamp, s, b.data() + msb, b.data() + lsb);
      return;
    }
    // With an explicit pitch the v210 row is zeroed up to that pitch before encoding, because the
    // formatter clears the row padding. With a derived pitch nothing is cleared and the canaries
    // after the last group stay.
    if (l.raster == kV210 && l.pitch) std::fill(b.begin() + off, b.begin() + off + l.pitch, 0);
    avcitest::EncodeRasterLine(l.raster, l.order, clamp, s, b.data() + off, nullptr);
  });
  return b;
}

// ---- Golden values.

std::vector<uint8_t> OnePair(Raster r, bool simd, uint32_t order, uint16_t y0, uint16_t y1,
                             uint16_t cb, uint16_t cr) {
  // Formats a single 2x1 picture into 16 marked bytes, so the result shows both the encoded pair
  // and how far the write reached.
  auto f = Make(r, simd);
  Picture p = PairPicture(y0, y1, cb, cr);
  Layout l;
  l.raster = r;
  l.order = order;
  FormatterInfo_t info = InfoFor(l, p);
  EXPECT_EQ(f->Initialize(&info), 0);
  std::vector<uint8_t> out(16, 0xEE);
  OutputPlacement pl;
  pl.auxOutput1 = out.data();      // LSB plane
  pl.auxOutput2 = out.data() + 4;  // MSB plane
  // The split raster gets the MSB plane as its main output, matching auxOutput2; the packed
  // rasters start at byte 0.
  EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data() + 4 * (r == kSplit), 0, 1, &pl), 0);
  return out;
}

TEST(YuvRasters10, Golden214) {
  using V = std::vector<uint8_t>;
  // Words are little-endian in the order Y0 Cb Y1 Cr: 940 becomes 16384, stored as 0, 0x40, and
  // 960 as chroma becomes 8192, stored as 0, 0x20. Order 2 below swaps each luma with its chroma.
  EXPECT_EQ(OnePair(k214, false, 1, 64, 940, 512, 960), (V{0, 0, 0, 0, 0, 0x40, 0, 0x20, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(OnePair(k214, true, 2, 64, 940, 512, 960), (V{0, 0, 0, 0, 0, 0x20, 0, 0x40, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  struct G { uint16_t x; int16_t luma, chroma, simdLuma, simdChroma; };
  // Luma is (x - 64) * 16384 / 876 and chroma (x - 512) * 16384 / 896, rounded. In the SIMD class
  // 0 and 1023 give the results of 4 and 1019. The last entry, 1024 + 64, reads as 64 in both
  // classes, so the upper bits have to be dropped before the clamp; clamping first would turn it
  // into 1019.
  const G table[] = {{0, -1197, -9362, -1122, -9289}, {4, -1122, -9289, -1122, -9289}, {64, 0, -8192, 0, -8192},
                     {512, 8379, 0, 8379, 0}, {940, 16384, 7826, 16384, 7826}, {960, 16758, 8192, 16758, 8192},
                     {1019, 17862, 9271, 17862, 9271}, {1023, 17936, 9344, 17862, 9271}, {1024 + 64, 0, -8192, 0, -8192}};
  for (const G& g : table) {
    for (bool simd : {false, true}) {
      const V o = OnePair(k214, simd, 1, g.x, g.x, g.x, g.x);
      // The two bytes are joined low byte first and cast to int16_t to recover the sign: 0x00,
      // 0xE0 is -8192.
      EXPECT_EQ(int16_t(o[0] | o[1] << 8), simd ? g.simdLuma : g.luma) << g.x;
      EXPECT_EQ(int16_t(o[2] | o[3] << 8), simd ? g.simdChroma : g.chroma) << g.x;
    }
  }
}

TEST(YuvRasters10, GoldenSplitPlanes) {
  using V = std::vector<uint8_t>;
  const uint8_t E = 0xEE;
  // LSB byte first, then the four MSB bytes.
  EXPECT_EQ(OnePair(kSplit, false, 1, 0x101, 0x303, 0x202, 0x0FE), (V{185, E, E, E, 64, 128, 192, 63, E, E, E, E, E, E, E, E}));
  // The first component takes the lowest two bits of the LSB byte. In order 2 the low bits are Cb
  // 2, Y0 1, Cr 2, Y1 3, which pack to binary 11100110, or 230.
  EXPECT_EQ(OnePair(kSplit, false, 2, 0x101, 0x303, 0x202, 0x0FE), (V{230, E, E, E, 128, 64, 63, 192, E, E, E, E, E, E, E, E}));
  EXPECT_EQ(OnePair(kSplit, true, 1, 513, 515, 514, 512), (V{0x39, E, E, E, 0x80, 0x80, 0x80, 0x80, E, E, E, E, E, E, E, E}));
  EXPECT_EQ(OnePair(kSplit, true, 2, 513, 515, 514, 512), (V{0xC6, E, E, E, 0x80, 0x80, 0x80, 0x80, E, E, E, E, E, E, E, E}));
  struct G { uint16_t x; uint8_t msb, low, simdMsb, simdLow; };
  // The SIMD class limits samples to 4..1019 before splitting them: 1023 and 1020 become 1019, so
  // MSB 0xFE and low bits 3, while 0 and 3 become 4, so MSB 1 and low bits 0.
  for (const G& g : {G{1023, 255, 3, 0xFE, 3}, G{1020, 255, 0, 0xFE, 3}, G{512, 128, 0, 128, 0}, G{3, 0, 3, 1, 0}, G{0, 0, 0, 1, 0}}) {
    for (bool simd : {false, true}) {
      const V o = OnePair(kSplit, simd, 1, g.x, g.x, g.x, g.x);
      const uint8_t low = simd ? g.simdLow : g.low;
      EXPECT_EQ(o[4], simd ? g.simdMsb : g.msb) << g.x;
      // All four samples are equal, and multiplying by 0x55 repeats the two low bits in every
      // position: 3 gives 0xFF.
      EXPECT_EQ(o[0], uint8_t(low * 0x55)) << g.x;
    }
  }
}

TEST(YuvRasters10, GoldenFloats) {
  struct G { uint16_t x; float luma, chroma; };
  // Neither class clamps here, so 0 and 1023 go past the nominal range. Luma 940 comes out just
  // below 1.0 because of the rounded single-precision multiplier.
  const G table[] = {{64, 0.0f, -0.5f}, {940, 0.99999994f, 0.47767857f}, {0, -0.07305936f, -0.5714286f},
                     {1023, 1.0947489f, 0.5703125f}, {512, 0.51141554f, 0.0f}, {960, 1.0228311f, 0.5f},
                     {1024 + 960, 1.0228311f, 0.5f}};
  for (const G& g : table) {
    for (bool simd : {false, true}) {
      const std::vector<uint8_t> o = OnePair(kFloat, simd, 2, g.x, g.x, g.x, g.x);
      float cb, y0;
      // Order 2 puts Cb first, so bytes 0 to 3 hold chroma and bytes 4 to 7 luma.
      std::memcpy(&cb, o.data(), 4);
      std::memcpy(&y0, o.data() + 4, 4);
      EXPECT_FLOAT_EQ(y0, g.luma) << g.x;
      EXPECT_FLOAT_EQ(cb, g.chroma) << g.x;
      EXPECT_EQ(y0, avci::LumaFloat(g.x & 1023)) << g.x;  // the exact multipliers in both classes
    }
  }
  uint32_t bits;
  const float one = avci::LumaFloat(940);
  std::memcpy(&bits, &one, 4);
  EXPECT_EQ(bits, 0x3F7FFFFFu);  // the largest single below 1.0
  EXPECT_EQ(avci::ChromaFloat(64), -0.5f);
  EXPECT_EQ(avci::ChromaFloat(960), 0.5f);
}

// v210 words of whole and partial groups, and row padding.
TEST(YuvRasters10, GoldenV210GroupsAndPadding) {
  // The field written is the number of bytes the pixel groups fill; from there on the row must be
  // zero up to an explicit pitch and canary after it.
  struct C { uint32_t width, pitch; std::vector<uint32_t> words; uint32_t written; };
  const std::vector<uint32_t> black = {0x20010200, 0x04080040, 0x20010200, 0x04080040};
  // Each word holds three 10-bit samples from the low bits up. Black starts with Cb 512, Y 64, Cr
  // 512, or 512 + (64 << 10) + (512 << 20) = 0x20010200. A partial group ends after its last
  // needed word and leaves the unused fields zero, so 2 pixels take two words and 4 pixels take
  // three.
  const C cases[] = {{6, 0, black, 16}, {2, 0, {0x20010200, 0x00000040}, 8}, {4, 0, {0x20010200, 0x04080040, 0x00010200}, 12},
                     {6, 128, black, 16}};
  for (const C& c : cases) {
    for (bool simd : {false, true}) {
      Picture p;
      p.width = c.width;
      p.height = 1;
      p.y.assign(c.width, 64);
      p.cb.assign(c.width / 2, 512);
      p.cr.assign(c.width / 2, 512);
      Layout l;
      l.raster = kV210;
      l.pitch = c.pitch;
      auto f = Make(kV210, simd);
      FormatterInfo_t info = InfoFor(l, p);
      ASSERT_EQ(f->Initialize(&info), 0);
      GuardedOutput out(128);
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 1, nullptr), 0);
      const std::vector<uint8_t> r = out.raster();
      for (size_t i = 0; i < c.words.size(); ++i) {
        uint32_t v;
        std::memcpy(&v, r.data() + 4 * i, 4);
        EXPECT_EQ(v, c.words[i]) << c.width << " word " << i;
      }
      // With pitch 0 the comparison i < c.pitch is never true, so every byte after the words must
      // still be the canary.
      for (size_t i = c.written; i < 128; ++i)
        ASSERT_EQ(r[i], i < c.pitch ? 0 : GuardedOutput::kCanary) << c.width << " byte " << i;
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
  EXPECT_EQ(avci::YuvRowBytes(1024, 1280), 3456);  // 213 groups, a 2-pixel group, 40 bytes of padding
}

// ---- Whole pictures.

struct PictureCase { uint32_t w, h; bool is420, progressive; };

// Whole pictures in shuffled bands against the rules: every byte of the
// buffer, guards and padding included; 4:2:0 planes unchanged.
TEST(YuvRasters10, PicturesInBandsEqualTheRules) {
  // The 4:2:0 heights give 20 and 18 field rows, so bands of 8 end with a short band of 4 or 2
  // rows. Widths 64 and 40 end in a partial v210 group, 48 and 30 in a whole one.
  const PictureCase pics[] = {{64, 32, false, true}, {48, 40, true, true}, {40, 36, true, false}, {30, 20, false, true}};
  uint32_t seed = 40;
  for (const PictureCase& pc : pics) {
    for (Raster r : kRasters) {
      for (uint32_t fo : {1u, 4u, 8u, 64u}) {
        for (bool convert : {false, true}) {
          for (bool simd : {false, true}) {
            // The seed picks the samples and also the component order, pitch, colour space and
            // band order, so adding or reordering loop cases changes what later cases test.
            ++seed;
            Picture p = RandomPicture(pc.w, pc.h, pc.is420, seed);
            Layout l;
            l.raster = r;
            l.order = 1 + seed % 2;
            l.fieldOrder = fo;
            const uint32_t line = LineBytes(l, pc.w);
            // Split planes also at pitches of 2 (mod 4).
            l.pitch = seed % 3 == 0 ? 0 : line + 4 * (seed % 5) + (r == kSplit && seed % 2 ? 2 : 0);
            // The offset counts only when fields are stored apart, and the buffer size, the
            // expected lines and the band pointers all have to include it in the same way.
            l.secondFieldOffset = SeparateFields(fo) ? (r == kSplit ? 4096 : 8) : 0;
            l.colorSpace = seed % 4 == 0 ? 8 : 4;
            l.convert = convert;
            l.progressive = pc.progressive;
            SCOPED_TRACE(testing::Message() << pc.w << "x" << pc.h << (pc.is420 ? " 420" : " 422")
                                            << " raster " << r << " fo " << fo << " conv " << convert
                                            << " simd " << simd << " pitch " << l.pitch);
            auto f = Make(r, simd);
            FormatterInfo_t info = InfoFor(l, p);
            ASSERT_EQ(f->Initialize(&info), 0);
            const std::vector<uint8_t> want = Expected(p, l, simd && SimdClamps(r));
            GuardedOutput one(want.size()), bands(want.size());
            // Each run gets its own copy because 4:2:2 input with conversion is not required to
            // stay unchanged, as the condition on the last check shows.
            Picture p1 = p, p2 = p;
            // A band of 1 << 15 rows covers the picture in one call, or one per field for 4:2:0,
            // and seed 0 keeps the calls in order.
            ASSERT_EQ(FormatInBands(*f, p1, l, one.data(), 1 << 15, 0), 0);
            // Here the calls run shuffled in bands of 8 rows, so a formatter that relied on state
            // from the band before would produce a different raster.
            ASSERT_EQ(FormatInBands(*f, p2, l, bands.data(), 8, seed), 0);
            EXPECT_EQ(one.raster(), want);
            EXPECT_EQ(bands.raster(), want);
            EXPECT_TRUE(one.GuardsIntact() && bands.GuardsIntact());
            if (pc.is420 || !convert) { EXPECT_EQ(p2.cb, p.cb); }
          }
        }
      }
    }
  }
}

// SIMD classes equal the plain classes run with the SIMD policy, per call,
// over widths 16..1920 (odd multiples, unaligned pitches), every placement.
TEST(YuvRasters10, SimdEqualsPlainWithTheSimdPolicy) {
  // The fixed seed makes each run repeat the same cases. Adding or removing a draw changes every
  // case after it.
  std::mt19937 rng(2026);
  const uint32_t widths[] = {16, 18, 22, 30, 48, 50, 96, 144, 200, 720, 962, 1280, 1440, 1920};
  for (uint32_t w : widths) {
    for (Raster r : kRasters) {
      for (bool is420 : {false, true}) {
        for (int trial = 0; trial < 6; ++trial) {
          const uint32_t rows = 8 + 2 * (rng() % 5);
          // The 4:2:0 picture is taller than the band, since chroma averaging may read rows beside
          // it. With 8 rows it has height 24 and 12 chroma rows, and the calls start at row 2 of
          // both.
          Picture p = RandomPicture(w, is420 ? 2 * rows + 8 : rows, is420, rng());
          Layout l;
          l.raster = r;
          l.order = 1 + rng() % 3;  // 3: any other code writes the order-1 layout
          const uint32_t fos[] = {1, 2, 4, 8, 16, 64, 128, 256};
          l.fieldOrder = fos[rng() % 8];
          // Up to 2 extra bytes on top of the multiples of 4 give odd pitches, so the SIMD stores
          // cannot count on aligned lines.
          l.pitch = (rng() % 2) ? 0 : LineBytes(l, w) + 4 * uint32_t(rng() % 5) + rng() % 3;
          l.secondFieldOffset = uint32_t(rng() % 3) * 5;
          l.colorSpace = (rng() % 2) ? 4 : 8;
          l.convert = rng() % 2;
          auto plain = Make(r, false);
          auto simd = Make(r, true);
          UseSimdPolicy(*plain);
          FormatterInfo_t info = InfoFor(l, p);
          // The formatter is told of a picture twice as tall as the band, so the call covers only
          // part of it.
          info.height = uint16_t(rows * 2);
          ASSERT_EQ(plain->Initialize(&info), 0);
          ASSERT_EQ(simd->Initialize(&info), 0);
          // Room for three times the lines of the call, so that the split planes, placed at 0 and
          // at a third of the buffer, do not run into each other.
          const size_t bytes = size_t(Pitch(l, w)) * (2 * rows + 2) * 3 + l.secondFieldOffset + 64;
          GuardedOutput a(bytes), b(bytes);
          OutputPlacement pl;
          pl.fieldIndex = rng() % 2;
          pl.progressive = rng() % 2;
          // Separate fields take their rows one line apart (two would leave the field's area).
          pl.lineStep = uint8_t(SeparateFields(l.fieldOrder) ? 1 : 1 + rng() % 2);
          pl.firstBand = rng() % 2;
          pl.lastBand = rng() % 2;
          // Skips two rows of luma and of chroma, leaving valid rows above the band.
          const size_t y0 = is420 ? 2 * size_t(w) : 0, c0 = is420 ? 2 * size_t(w / 2) : 0;
          Picture pa = p, pb = p;
          OutputPlacement pla = pl, plb = pl;
          pla.auxOutput1 = a.data();
          pla.auxOutput2 = a.data() + bytes / 3;
          plb.auxOutput1 = b.data();
          plb.auxOutput2 = b.data() + bytes / 3;
          ASSERT_EQ(plain->FormatPlanes(pa.y.data() + y0, pa.cb.data() + c0, pa.cr.data() + c0, a.data(), 0, rows, &pla), 0);
          ASSERT_EQ(simd->FormatPlanes(pb.y.data() + y0, pb.cb.data() + c0, pb.cr.data() + c0, b.data(), 0, rows, &plb), 0);
          // Compares the guards as well, so a stray write by just one of the two classes fails.
          ASSERT_EQ(a.buf, b.buf) << "w " << w << " raster " << r << " 420 " << is420 << " fo " << l.fieldOrder
                                  << " pitch " << l.pitch << " conv " << l.convert << " order " << l.order;
          // Conversion may work in place on the input, so the planes left behind have to agree
          // too.
          ASSERT_EQ(pa.y, pb.y);
          ASSERT_EQ(pa.cb, pb.cb);
        }
      }
    }
  }
}

// Every SIMD level of each kernel against the plain kernel, over random
// lines and the extremes, with both policies.
TEST(YuvRasters10, KernelLevelsAgree) {
  std::mt19937 rng(99);
  std::vector<avci::Isa> levels = {avci::Isa::kSse2};
  // The SSE4.1 kernels run only where the processor reports the feature; elsewhere they would
  // fault on an unknown instruction.
  if (GetProcessorFeatures().sse41) levels.push_back(avci::Isa::kSse41);
  // Counts just below, at and above multiples of 8, together with multiples of the three pairs in
  // a v210 group, exercise both the vector loops and their leftover pairs.
  for (uint32_t pairs : {1u, 2u, 3u, 7u, 8u, 9u, 11u, 12u, 16u, 33u, 960u}) {
    std::vector<uint16_t> y(2 * pairs), cb(pairs), cr(pairs);
    for (auto* v : {&y, &cb, &cr})
      for (auto& x : *v) {
        // One draw picks the kind and the value: one sample in eight is any 16-bit number,
        // including bits above the tenth, and the rest split evenly between the extremes 0 and
        // 1023 and ordinary 10-bit values. For example, q = 25 gives 1023.
        const uint32_t q = rng();
        x = uint16_t((q & 7) == 0 ? (q >> 3) & 0xFFFF : (q & 8) ? ((q >> 4) & 1 ? 1023 : 0) : (q >> 5) % 1024);
      }
    for (const avci::PackPolicy& pol : {avci::PackPolicy{0, 0xFFFF, 0}, avci::kClamp4To1019}) {
      for (uint32_t order : {1u, 2u, 5u}) {
        for (avci::Isa isa : levels) {
          for (const auto* set : {&avci::Fixed214Raster::kKernels, &avci::FloatRaster::kKernels, &avci::V210Raster::kKernels}) {
            // 16 bytes per pair fit the largest output, four floats; the other rasters leave more
            // of the 0x5A fill, which has to match as well.
            std::vector<uint8_t> a(16 * pairs + 16, 0x5A), b(a);
            set->For(avci::Isa::kPlain).pack(y.data(), cb.data(), cr.data(), pairs, a.data(), order, pol);
            set->For(isa).pack(y.data(), cb.data(), cr.data(), pairs, b.data(), order, pol);
            ASSERT_EQ(a, b) << pairs << " order " << order << " lo " << pol.inLo;
          }
          // One LSB byte and four MSB bytes per pair. The LSB plane starts at 0 and the MSB plane
          // at pairs + 8, leaving 8 marked bytes after each plane to show an overrun.
          std::vector<uint8_t> a(5 * pairs + 16, 0x5A), b(a);
          avci::SplitRaster::kKernels.For(avci::Isa::kPlain).pack(y.data(), cb.data(), cr.data(), pairs, {a.data() + pairs + 8, a.data()}, order, pol);
          avci::SplitRaster::kKernels.For(isa).pack(y.data(), cb.data(), cr.data(), pairs, {b.data() + pairs + 8, b.data()}, order, pol);
          ASSERT_EQ(a, b) << pairs << " order " << order;
        }
      }
    }
  }
}

// A one-row call is placed as a frame line for that call only; no pitch
// places lines one line apart and a pitch below the line is refused with -7
// before anything is written; a component order other than 1 and 2 writes
// the order-1 layout in both classes (not a stale raster with success).
TEST(YuvRasters10, OneRowCallsShortPitchesAndOtherOrders) {
  for (Raster r : kRasters) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "raster " << r << " simd " << simd);
      Picture p = RandomPicture(48, 16, false, 77);
      Layout l;
      l.raster = r;
      l.fieldOrder = 4;
      auto f = Make(r, simd);
      FormatterInfo_t info = InfoFor(l, p);
      ASSERT_EQ(f->Initialize(&info), 0);
      GuardedOutput one(RasterBytes(l, 48, 16));
      OutputPlacement pl;
      pl.auxOutput1 = one.data();
      // The split raster takes 5/4 of its MSB bytes in total, so a fifth of the buffer is exactly
      // the LSB plane.
      pl.auxOutput2 = one.data() + RasterBytes(l, 48, 16) / 5;
      ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), one.data(), 0, 1, &pl), 0);
      // The one-row call must not leave its frame placement behind in the formatter; the banded
      // run below reuses the same object and would put the fields in the wrong place.
      EXPECT_EQ(f->fieldOrder, 4u);
      const std::vector<uint8_t> want = Expected(p, l, simd && SimdClamps(r));
      GuardedOutput bands(want.size());
      Picture q = p;
      ASSERT_EQ(FormatInBands(*f, q, l, bands.data(), 8, 3), 0);
      EXPECT_EQ(bands.raster(), want);
      for (uint32_t order : {3u, 0u}) {
        for (uint32_t pitch : {0u, 8u}) {
          // Layout a configures the formatter with the odd order and the given pitch, while b,
          // with order 1 and the derived pitch, places the bands and states the expected raster.
          Layout a = l, b = l;
          a.fieldOrder = b.fieldOrder = 1;
          a.order = order;
          a.pitch = pitch;
          b.order = 1;
          auto fa = Make(r, simd);
          FormatterInfo_t ia = InfoFor(a, p);
          ASSERT_EQ(fa->Initialize(&ia), 0);
          GuardedOutput got(want.size());
          Picture c = p;
          // A stride below the line is refused, except by the split
          // planes, whose pitch is then the line.
          if (pitch != 0 && r != kSplit) {
            // FormatInBands stops at the first nonzero status, so the untouched buffer shows that
            // the first band wrote nothing.
            ASSERT_EQ(FormatInBands(*fa, c, b, got.data(), 8, 0), kFmtBadGeometry);
            EXPECT_TRUE(got.Untouched()) << "order " << order;
            continue;
          }
          ASSERT_EQ(FormatInBands(*fa, c, b, got.data(), 8, 0), 0);
          EXPECT_EQ(got.raster(), Expected(p, b, simd && SimdClamps(r))) << "order " << order << " pitch " << pitch;
        }
      }
    }
  }
}

// Statuses: nothing written on a refusal.
TEST(YuvRasters10, Refusals) {
  for (Raster r : kRasters) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << "raster " << r << " simd " << simd);
      auto f = Make(r, simd);
      ASSERT_NE(f, nullptr);
      Picture p = RandomPicture(32, 8, false, 5);
      std::vector<uint8_t> out(4096, 0xEE);
      OutputPlacement pl;
      pl.auxOutput1 = out.data();
      pl.auxOutput2 = out.data() + 1024;
      auto call = [&](uint32_t rows, const OutputPlacement* q) {
        return f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, rows, q);
      };
      // Valid pointers do not help before Initialize has run.
      EXPECT_EQ(call(2, &pl), kFmtNotReady);
      Layout l;
      l.raster = r;
      FormatterInfo_t info = InfoFor(l, p);
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(f->FormatPlanes(p.y.data(), nullptr, p.cr.data(), out.data(), 0, 2, &pl), kFmtNullPointer);
      EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), nullptr, 0, 2, &pl), kFmtNullPointer);
      if (r == kSplit) {
        EXPECT_EQ(call(2, nullptr), kFmtNullPointer);  // the planes come from the placement
        // A placement whose plane pointers keep their defaults is refused just like a missing one.
        OutputPlacement none;
        EXPECT_EQ(call(2, &none), kFmtNullPointer);
      }
      info.fieldOrder = 3;
      // Initialize accepts the unsupported field order, and the refusal comes from the format
      // call. The same holds for the odd width below.
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(call(2, &pl), kFmtBadFieldOrder);
      EXPECT_EQ(out, std::vector<uint8_t>(4096, 0xEE));
      // Each bad setting is put back before the next is tried, so each status has a single cause.
      info.fieldOrder = 1;
      info.width = 31;
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(call(2, &pl), kFmtOddWidth);
      info.width = 32;
      // 256 is the 4:2:0 code, and these pictures need a placement for every raster, not just the
      // split one.
      info.chromaSubSampling = 256;
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(call(2, nullptr), kFmtNullPointer);
      // A subsampling code that is neither 4:2:2 nor 4:2:0 returns 0 and writes nothing, which the
      // final comparison of the buffer confirms.
      info.chromaSubSampling = 3;
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(call(2, &pl), 0);
      EXPECT_EQ(out, std::vector<uint8_t>(4096, 0xEE));
    }
  }
}

}  // namespace
