// The YUV_UCHAR and YUV_USHORT_10_6 formatters from 10-bit planes: golden
// values, SIMD against plain, whole pictures against the rules, bands
// against one call, guarded buffers, refusals.
#include <gtest/gtest.h>

#include <memory>

#include "transform/ProcessorTest.h"
#include "transform/TransformFactory.h"
#include "YuvTestSupport.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using namespace yuvtest;

namespace {

// Checks the two 10-bit-input formatter pairs at three levels: hand-computed bytes for one pixel
// pair, whole pictures against Reference, and SIMD output against plain output down to the single
// kernels. Make builds one of the four classes, and a Layout passed through InfoFor gives the
// description that Initialize must accept before any rows are formatted. The plain and SIMD
// classes limit extreme values differently, so a test either tells Reference which limits apply
// through simdClamp or gives the plain class the SIMD limits with UseSimdPolicy. 4:2:2 conversion
// overwrites its source planes, so runs that are compared get their own Picture copies.
std::unique_ptr<CDCTOutputFormatter> Make(Raster r, bool simd) {
  if (r == kUchar)
    return std::unique_ptr<CDCTOutputFormatter>(simd ? avci::MakeOptYuvUchar10BitIn()
                                                     : avci::MakeBaseYuvUchar10BitIn());
  return std::unique_ptr<CDCTOutputFormatter>(simd ? avci::MakeOptYuvUshort10610BitIn()
                                                   : avci::MakeBaseYuvUshort10610BitIn());
}

// Sets the plain class's clamps to the SIMD class's (the documented difference).
void UseSimdPolicy(CDCTOutputFormatter& f) {
  // A dynamic_cast to the other raster's class gives null, so the same helper serves both rasters
  // and sets just the policy that the object has.
  if (auto* u = dynamic_cast<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn*>(&f))
    u->policy = COptDCTOutputFormatter_YUV_UCHAR_10BitIn::DefaultPolicy();
  if (auto* w = dynamic_cast<CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn*>(&f))
    w->policy = COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn::DefaultPolicy();
}

// One pixel pair through a 2-pixel 4:2:2 picture.
std::vector<uint8_t> OnePair(Raster r, bool simd, uint32_t order, uint16_t y0, uint16_t y1,
                             uint16_t cb, uint16_t cr, uint32_t cs = 8, bool convert = false) {
  auto f = Make(r, simd);
  Picture p = PairPicture(y0, y1, cb, cr);
  Layout l;
  l.raster = r;
  l.order = order;
  l.colorSpace = cs;
  l.convert = convert;
  FormatterInfo_t info = InfoFor(l, p);
  EXPECT_EQ(f->Initialize(&info), 0);
  // A pair takes four bytes as YUV_UCHAR and eight as 16-bit words.
  std::vector<uint8_t> out(r == kUchar ? 4 : 8);
  EXPECT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 1, nullptr), 0);
  return out;
}

TEST(YuvFormatter, GoldenNarrowingWordsOrdersAndConversion) {
  using V = std::vector<uint8_t>;
  // Narrowing: plain min(255, (x + 2) >> 2), SIMD limited to 1..254.
  struct N { uint16_t x; uint8_t plain, simd; };
  // Traced: 1 gives 3 >> 2 = 0, which SIMD raises to 1; 1017 gives 1019 >> 2 = 254, the last value
  // on which both agree at the top; 1018 gives 255, which SIMD lowers to 254; 1023 gives 256,
  // which plain limits to 255.
  for (const N& n : {N{0, 0, 1}, N{1, 0, 1}, N{2, 1, 1}, N{512, 128, 128}, N{1013, 253, 253},
                     N{1017, 254, 254}, N{1018, 255, 254}, N{1023, 255, 254}}) {
    EXPECT_EQ(OnePair(kUchar, false, 1, n.x, n.x, n.x, n.x), V(4, n.plain)) << n.x;
    EXPECT_EQ(OnePair(kUchar, true, 1, n.x, n.x, n.x, n.x), V(4, n.simd)) << n.x;
  }
  // Orders: 1 Y0 Cb Y1 Cr, 2 Cb Y0 Cr Y1.
  EXPECT_EQ(OnePair(kUchar, true, 1, 400, 600, 200, 800), (V{100, 50, 150, 200}));
  // The samples 400, 600, 200, 800 narrow to 100, 150, 50, 200. All four differ, so any swapped
  // component shows.
  EXPECT_EQ(OnePair(kUchar, false, 2, 400, 600, 200, 800), (V{50, 100, 200, 150}));
  // Words: plain x << 6, SIMD clamped to 0x0100..0xFEFF.
  EXPECT_EQ(OnePair(kWord106, false, 1, 0, 1023, 512, 3), (V{0x00, 0x00, 0x00, 0x80, 0xC0, 0xFF, 0xC0, 0x00}));
  // Words are stored low byte first. 1023 << 6 = 0xFFC0 is cut to 0xFEFF, written FF FE, and 3 <<
  // 6 = 0x00C0 is raised to 0x0100, written 00 01.
  EXPECT_EQ(OnePair(kWord106, true, 1, 0, 1023, 512, 3), (V{0x00, 0x01, 0x00, 0x80, 0xFF, 0xFE, 0x00, 0x01}));
  // Values on each side of the limits: 1019 gives 0xFEC0 and passes, 1020 gives 0xFF00 and is cut
  // to 0xFEFF, and 4 gives exactly 0x0100, the lowest word allowed.
  EXPECT_EQ(OnePair(kWord106, true, 2, 1019, 1020, 4, 100),
            (V{0x00, 0x01, 0xC0, 0xFE, 0x00, 0x19, 0xFF, 0xFE}));
  // Colour space 4: (500, 520, 600, 400) -> (487, 507, 612, 395) before packing.
  EXPECT_EQ(OnePair(kUchar, false, 1, 500, 520, 600, 400, 4, true), (V{122, 153, 127, 99}));
  // 487, 507, 612 and 395 narrow to 122, 127, 153 and 99, away from both limits, so only the order
  // differs from the plain case above.
  EXPECT_EQ(OnePair(kUchar, true, 2, 500, 520, 600, 400, 4, true), (V{153, 122, 99, 127}));
  // These stay inside the SIMD limits (612 << 6 = 39168), so the expected words are the bare
  // shifts.
  const uint16_t w487 = 487 << 6, w612 = 612 << 6, w507 = 507 << 6, w395 = 395 << 6;
  EXPECT_EQ(OnePair(kWord106, true, 1, 500, 520, 600, 400, 4, true),
            (V{uint8_t(w487), uint8_t(w487 >> 8), uint8_t(w612), uint8_t(w612 >> 8),
               uint8_t(w507), uint8_t(w507 >> 8), uint8_t(w395), uint8_t(w395 >> 8)}));
}

// One formatter goes through a chain of descriptions. Each step puts the previous bad field back
// before it breaks the next, so a status can only come from the field under test; keep that order
// when adding a case.
TEST(YuvFormatter, RefusalsAndNothingToDo) {
  for (Raster r : {kUchar, kWord106}) {
    for (bool simd : {false, true}) {
      auto f = Make(r, simd);
      std::vector<uint16_t> y(64, 512), c(32, 512);
      std::vector<uint8_t> out(1024, 0xEE);
      // The pointers are valid here, so the refusal comes from the missing Initialize alone.
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), kFmtNotReady);
      Picture p = RandomPicture(32, 2, false, 1);
      Layout l;
      l.raster = r;
      FormatterInfo_t info = InfoFor(l, p);
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(f->FormatPlanes(nullptr, c.data(), c.data(), out.data(), 0, 2, nullptr), kFmtNullPointer);
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), nullptr, 0, 2, nullptr), kFmtNullPointer);
      // Initialize accepts the unknown field order; the refusal comes only when rows are
      // formatted.
      info.fieldOrder = 3;
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), kFmtBadFieldOrder);
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr), 0);  // one row: a frame line
      info.fieldOrder = 1;
      info.width = 31;
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), kFmtOddWidth);
      info.width = 32;
      info.chromaSubSampling = 256;
      ASSERT_EQ(f->Initialize(&info), 0);
      // The three planes and the destination are valid; the one null argument is the placement.
      // The same null is accepted for 4:2:2, but not for 4:2:0.
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), kFmtNullPointer);
      // The accepted one-row call above has written to the buffer, so it is refilled before the
      // calls that must leave it alone.
      std::fill(out.begin(), out.end(), 0xEE);
      info.chromaSubSampling = 3;
      ASSERT_EQ(f->Initialize(&info), 0);
      // An unknown chroma code depends on the class: the SIMD word class answers 12, the other
      // three answer 0.
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr),
                (r == kWord106 && simd) ? 12 : 0);
      info.chromaSubSampling = 1;
      info.resolution = 3;
      ASSERT_EQ(f->Initialize(&info), 0);
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), 0);
      // The buffer was not refilled in between, so this covers both the unknown chroma code and
      // resolution 3: success is reported with nothing written.
      if (r == kUchar) {
        EXPECT_EQ(out, std::vector<uint8_t>(1024, 0xEE));
      }
    }
  }
}

// The mended one-row rule: a one-row call is placed as a frame line, and the
// next band still uses the field layout.
TEST(YuvFormatter, OneRowCallDoesNotChangeLaterBands) {
  for (bool simd : {false, true}) {
    auto f = Make(kUchar, simd);
    Picture p = RandomPicture(32, 32, false, 3);
    Layout l;
    l.fieldOrder = 4;
    l.simdClamp = simd;
    FormatterInfo_t info = InfoFor(l, p);
    ASSERT_EQ(f->Initialize(&info), 0);
    GuardedOutput one(64), ref(RasterBytes(l, 32, 32)), got(RasterBytes(l, 32, 32));
    // The single row goes to its own 64-byte buffer, exactly one line of 32 pixels at two bytes
    // each, so it cannot disturb the banded raster compared below.
    ASSERT_EQ(f->FormatPlanes(p.y.data(), p.cb.data(), p.cr.data(), one.data(), 0, 1, nullptr), 0);
    ASSERT_EQ(FormatInBands(*f, p, l, got.data(), 16, 0), 0);
    Reference(p, l, ref.data());
    EXPECT_EQ(got.raster(), ref.raster());
    // The stored field order must survive the one-row call; if it were replaced by a frame layout,
    // the bands would land on the wrong lines.
    EXPECT_EQ(f->fieldOrder, 4u);
    EXPECT_TRUE(one.GuardsIntact());
  }
}

struct PictureCase {
  uint32_t w, h;
  bool is420, progressive;
};

// Whole pictures, banded in any order, against the rules; guards and line
// padding untouched; 4:2:0 planes unchanged, 4:2:2 planes converted in place.
TEST(YuvFormatter, PicturesInBandsEqualTheRules) {
  const PictureCase pics[] = {{64, 64, false, true}, {48, 40, true, true}, {64, 72, true, false},
                              {34, 36, false, true}, {80, 48, true, false}};
  // The seed grows by one per combination and also picks order, pitch and colour space. The first
  // case has seed 11: order 2, a line plus 4 * 1 + 2 = 6 bytes of padding, colour space 4. Adding
  // a picture or a loop value therefore shifts the settings of all later cases.
  uint32_t seed = 10;
  for (const PictureCase& pc : pics) {
    for (Raster r : {kUchar, kWord106}) {
      for (uint32_t d : {1u, 2u, 4u}) {
        if (r == kWord106 && d != 1) continue;
        // Quarter size is run only for widths divisible by 8: 34 leaves 2 and is skipped, while
        // 48, 64 and 80 run.
        if (d == 4 && pc.w % 8) continue;
        for (uint32_t fo : {1u, 4u, 8u, 16u}) {
          for (bool convert : {false, true}) {
            for (bool simd : {false, true}) {
              ++seed;
              Picture p = RandomPicture(pc.w, pc.h, pc.is420, seed);
              Layout l;
              l.raster = r;
              l.order = 1 + seed % 2;
              l.d = d;
              l.fieldOrder = fo;
              l.pitch = (seed % 3 == 0) ? 0 : LineBytes(l, pc.w) + 4 * (seed % 5) + 2;
              l.secondFieldOffset = (fo == 4 || fo == 8) ? 6 : 0;
              l.colorSpace = seed % 4 == 0 ? 8 : 4;
              l.convert = convert;
              l.progressive = pc.progressive;
              l.simdClamp = simd;
              SCOPED_TRACE(testing::Message() << pc.w << "x" << pc.h << (pc.is420 ? " 420" : " 422")
                                              << (pc.progressive ? "p" : "i") << " raster " << r << " d " << d
                                              << " fo " << fo << " conv " << convert << " simd " << simd
                                              << " pitch " << l.pitch);
              auto f = Make(r, simd);
              FormatterInfo_t info = InfoFor(l, p);
              ASSERT_EQ(f->Initialize(&info), 0);
              const size_t bytes = RasterBytes(l, pc.w, pc.h);
              GuardedOutput ref(bytes), one(bytes), bands(bytes);
              Reference(p, l, ref.data());
              const Picture original = p;
              // Each run gets a fresh copy, since planes already converted in place would be
              // converted a second time.
              Picture p1 = p;
              // A band size of 32768 is far above the tallest picture here, 72 rows. This is the
              // undivided result, which the run with a band size of 8 must also reach.
              ASSERT_EQ(FormatInBands(*f, p1, l, one.data(), 1 << 15, 0), 0);
              Picture p2 = p;
              ASSERT_EQ(FormatInBands(*f, p2, l, bands.data(), 8, seed), 0);
              ASSERT_EQ(one.raster(), ref.raster());
              ASSERT_EQ(bands.raster(), ref.raster());
              EXPECT_TRUE(one.GuardsIntact() && bands.GuardsIntact());
              EXPECT_TRUE(PaddingIntact(l, pc.w, pc.h, bands.raster()));
              // Source planes may change only for 4:2:2 with conversion. In that case they are
              // checked at full size only; at half and quarter size nothing is asserted about
              // them.
              if (pc.is420 || !convert) {
                EXPECT_EQ(p2.y, original.y);
                EXPECT_EQ(p2.cb, original.cb);
              } else if (d == 1) {
                EXPECT_EQ(p1.y, p2.y);  // converted once per band, in place
                EXPECT_NE(p2.cb, original.cb);
              }
            }
          }
        }
      }
    }
  }
}

// SIMD classes equal the plain classes run with the SIMD policy, per call,
// over widths 16..1920 (odd multiples, unaligned pitches), every placement.
TEST(YuvFormatter, SimdEqualsPlainWithTheSimdPolicy) {
  // The fixed seed makes the draws repeat from run to run. Their order is part of the case, so
  // adding or removing a draw changes every later trial.
  std::mt19937 rng(2024);
  const uint32_t widths[] = {16, 18, 22, 30, 48, 50, 96, 144, 200, 720, 962, 1280, 1440, 1920};
  for (uint32_t w : widths) {
    for (Raster r : {kUchar, kWord106}) {
      for (bool is420 : {false, true}) {
        for (int trial = 0; trial < 12; ++trial) {
          // Even row counts from 8 to 16.
          const uint32_t rows = 8 + 2 * (rng() % 5);
          // The taller 4:2:0 picture leaves rows both above and below the ones the call starts
          // from: 16 rows give a height of 40, of which the first two are skipped.
          Picture p = RandomPicture(w, is420 ? 2 * rows + 8 : rows, is420, rng());
          Layout l;
          l.raster = r;
          l.order = 1 + rng() % 2;
          l.d = r == kUchar ? (1u << (rng() % 3)) : 1u;
          if (w / l.d < 2) l.d = 1;
          const uint32_t fos[] = {1, 2, 4, 8, 16, 128, 256};
          l.fieldOrder = fos[rng() % 7];
          // Up to 18 extra bytes, odd counts included, so lines start at unaligned addresses.
          l.pitch = (rng() % 2) ? 0 : LineBytes(l, w) + uint32_t(rng() % 19);
          l.secondFieldOffset = uint32_t(rng() % 3) * 5;
          l.colorSpace = (rng() % 2) ? 4 : 8;
          l.convert = rng() % 2;
          OutputPlacement pl;
          pl.fieldIndex = rng() % 2;
          pl.progressive = rng() % 2;
          // Separate fields take their rows one line apart (two would leave the field's area).
          pl.lineStep = uint8_t(l.d == 1 && !SeparateFields(l.fieldOrder) ? 1 + rng() % 2 : 1);
          pl.firstBand = rng() % 2;
          pl.lastBand = rng() % 2;
          auto plain = Make(r, false);
          auto simd = Make(r, true);
          // Without this, a sample of 1023 would pack to 255 in the plain class and 254 in the
          // SIMD class, and the comparison would fail on the documented difference.
          UseSimdPolicy(*plain);
          FormatterInfo_t info = InfoFor(l, p);
          // Rows placed two lines apart span twice their number, so the description gets that
          // height; a 4:2:2 picture itself holds only the rows passed.
          info.height = uint16_t(rows * 2);
          ASSERT_EQ(plain->Initialize(&info), 0);
          ASSERT_EQ(simd->Initialize(&info), 0);
          // Leaves room for 2 * rows + 2 lines, taken twice, plus the second field's offset, so
          // every drawn placement fits.
          const size_t bytes = size_t(Pitch(l, w)) * (2 * rows + 2) * 2 + l.secondFieldOffset + 64;
          GuardedOutput a(bytes), b(bytes);
          // 4:2:0 calls start one field row in, so the rows above exist.
          const size_t y0 = is420 ? 2 * size_t(w) : 0, c0 = is420 ? 2 * size_t(w / 2) : 0;
          // Both classes may convert in place, so each works on its own planes; these are compared
          // after the call as well as the output.
          Picture pa = p, pb = p;
          const int32_t sa = plain->FormatPlanes(pa.y.data() + y0, pa.cb.data() + c0, pa.cr.data() + c0,
                                                 a.data(), 0, rows, &pl);
          const int32_t sb = simd->FormatPlanes(pb.y.data() + y0, pb.cb.data() + c0, pb.cr.data() + c0,
                                                b.data(), 0, rows, &pl);
          ASSERT_EQ(sa, 0);
          ASSERT_EQ(sb, 0);
 size_t firstDiff = 0;
          while (firstDiff < a.buf.size() && a.buf[firstDiff] == b.buf[firstDiff]) ++firstDiff;
          ASSERT_EQ(a.buf, b.buf) << "at " << firstDiff << " w " << w << " raster " << r << " 420 " << is420 << " d " << l.d
                                  << " fo " << l.fieldOrder << " pitch " << l.pitch << " conv " << l.convert;
          ASSERT_EQ(pa.y, pb.y);
          ASSERT_EQ(pa.cb, pb.cb);
        }
      }
    }
  }
}

// The SSE2, SSE4.1 and AVX2 forms of the packers, and every kernel against
// its plain twin, over random lines, the extremes and lengths around the
// 8- and 16-pair steps.
TEST(YuvFormatter, KernelTablesAgree) {
  // Calls the kernels directly, without a formatter around them, so a mismatch here points at a
  // packer or the averaging and not at row placement.
  std::mt19937 rng(77);
  for (avci::YuvRaster r : {avci::YuvRaster::kUchar, avci::YuvRaster::kUshort106}) {
    const avci::YuvKernels& plain = avci::PlainKernels(r);
    // The set without SSE4.1 is always tested. The others join only when the processor reports the
    // feature, since running them elsewhere would stop the test with an illegal instruction.
    std::vector<const avci::YuvKernels*> sets = {&avci::SimdKernels(r, false)};
    if (GetProcessorFeatures().sse41) sets.push_back(&avci::SimdKernels(r, true));
    if (GetProcessorFeatures().avx2)
      sets.push_back(&(r == avci::YuvRaster::kUchar ? avci::UcharRaster::kKernels
                                                    : avci::Ushort106Raster::kKernels)
                          .For(avci::Isa::kAvx2));
    // Two byte policies, then two word policies, the plain limits first in each pair. The byte
    // raster skips those with an upper limit above 255; the word raster runs all four.
    const avci::PackPolicy pols[] = {{0, 255, 0}, {1, 254, 0}, {0, 0xFFFF, 0}, {0x100, 0xFEFF, 0}};
    for (const avci::YuvKernels* k : sets) {
      // One below, at and one above 8, 16 and 32 pairs, so full steps are met with no remainder
      // and with short ones; 960 pairs is a 1920-pixel line.
      for (uint32_t pairs : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 960u}) {
        std::vector<uint16_t> y(2 * pairs), cb(pairs), cr(pairs);
        for (auto* v : {&y, &cb, &cr})
          for (auto& x : *v) {
            const uint32_t q = rng();
            // One draw in eight is any 16-bit value, past the 10-bit range, so the kernels must
            // also agree on oversized samples. Half of the rest are 0 or 1023, where the limits
            // act, and half lie anywhere in 0..1023.
            x = uint16_t((q & 7) == 0 ? (q >> 3) & 0xFFFF : (q & 8) ? ((q >> 4) & 1 ? 1023 : 0) : (q >> 5) % 1024);
          }
        for (const avci::PackPolicy& pol : pols) {
          if (r == avci::YuvRaster::kUchar && pol.hi > 255) continue;
          for (uint32_t order : {1u, 2u}) {
            // Words need 8 bytes a pair and bytes only 4. The remainder keeps 0x5A in both
            // buffers, so a vector store running past the line shows up in the comparison.
            std::vector<uint8_t> a(8 * pairs + 16, 0x5A), b(8 * pairs + 16, 0x5A);
            plain.pack(y.data(), cb.data(), cr.data(), pairs, a.data(), order, pol);
            k->pack(y.data(), cb.data(), cr.data(), pairs, b.data(), order, pol);
            ASSERT_EQ(a, b) << pairs << " order " << order << " lo " << pol.lo;
          }
        }
        // Four spare elements hold 9 in both buffers and reveal an average that writes beyond its
        // count.
        std::vector<uint16_t> a(pairs + 4, 9), b(pairs + 4, 9);
        plain.average(cb.data(), cr.data(), a.data(), pairs);
        k->average(cb.data(), cr.data(), b.data(), pairs);
        ASSERT_EQ(a, b);
      }
    }
  }
}

TEST(YuvFormatter, InitializeRefusesWithoutChangingTheFormatter) {
  auto f = Make(kUchar, true);
  EXPECT_EQ(f->Initialize(nullptr), kFmtNullPointer);
  // A refused Initialize leaves the formatter not ready.
  EXPECT_EQ(f->ready, 0u);
  Picture p = RandomPicture(64, 2, false, 9);
  Layout l;
  FormatterInfo_t info = InfoFor(l, p);
  ASSERT_EQ(f->Initialize(&info), 0);
  EXPECT_EQ(f->ready, 1u);
  // A picture wider than the work lines of an earlier Initialize cannot be
  // formatted by changing the description behind the formatter's back.
  f->width = 128;
  // The buffers hold two full rows at the changed width of 128 (256 luma, 128 per chroma plane),
  // so the refusal is about the formatter's own work lines, not short input.
  std::vector<uint16_t> y(256), c(128);
  std::vector<uint8_t> out(1024);
  EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr), kFmtBadGeometry);
}

}  // namespace
