// The RGB classes' 8-bit-source operations: the factory rows, the statuses
// (nothing written on a refusal), which luma and chroma rows feed each output
// row and where it goes (the 4:2:2 field pass, the four 4:2:0 paths with their
// band flags, the plain classes' whole fields and consecutive rows), and
// guarded buffers for narrow widths and short counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "FactoryTestSupport.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/rgb/RgbFormatters.h"

using namespace avci;

namespace {

constexpr RgbRaster kRasters[] = {RgbRaster::kUchar, RgbRaster::kShort, RgbRaster::kUshort106,
                                  RgbRaster::kUshort214};

std::unique_ptr<CDCTOutputFormatter> Make8(RgbRaster r, bool simd) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  return std::unique_ptr<CDCTOutputFormatter>(factory.CreateOutputFormatter(RgbComponentType(r), 1, 0, 2));
}

struct Layout8 {
  uint32_t width = 32, code = 1, order = 8, pitch = 0, matrixIndex = 1, rgbMatrix = 0, height = 64;
};

void Init(CDCTOutputFormatter& f, const Layout8& s) {
  FormatterInfo_t i;
  i.chromaSubSampling = s.code;
  i.fieldOrder = 1;
  i.componentOrder = s.order;
  i.resolution = 1;
  i.lineBytes = s.pitch;
  i.height = uint16_t(s.height);
  i.width = uint16_t(s.width);
  i.colourSpace = 2;
  i.sizeClass = uint16_t(s.matrixIndex);
  i.rgbMatrix = s.rgbMatrix;
  ASSERT_EQ(f.Initialize(&i), kFmtOk);
}

enum Op { kPlanes, kLines };

int32_t Call(CDCTOutputFormatter& f, Op op, const uint8_t* y, const uint8_t* c, uint8_t* dst,
             uint32_t firstRow, uint32_t rows, const OutputPlacement* pl) {
  if (op == kPlanes) return f.FormatPlanes(y, c, c, dst, firstRow, rows, pl);
  return f.FormatLumaChromaLines(y, c, dst, 0, rows, pl);
}

// The classes with 8-bit-source operations: every SIMD class, the plain
// RGB_UCHAR and RGB_USHORT_2_14 classes (the Statuses table pins the others' 3).
bool Offered(RgbRaster r, bool simd) { return simd || r == RgbRaster::kUchar || r == RgbRaster::kUshort214; }

TEST(Rgb8Formatter, FactoryBuildsTheEightBitClasses) {
  CTransformFactory factory;
  for (uint32_t useBase : {0u, 1u}) {
    factory.SetUseBase(useBase);
    auto is = [&](uint32_t type, auto* plain, auto* simd) {
      std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(type, 1, 0, 2));
      ASSERT_NE(f, nullptr) << type;
      factorytest::ExpectMadeClass(*f, useBase != 0, type, plain, simd);
    };
    is(1, (CBaseDCTOutputFormatter_RGB_UCHAR*)nullptr, (COptDCTOutputFormatter_RGB_UCHAR*)nullptr);
    is(16, (CBaseDCTOutputFormatter_RGB_SHORT*)nullptr, (COptDCTOutputFormatter_RGB_SHORT*)nullptr);
    is(4, (CBaseDCTOutputFormatter_RGB_USHORT_10_6*)nullptr, (COptDCTOutputFormatter_RGB_USHORT_10_6*)nullptr);
    is(8, (BaseOutputFormatter_RGB_USHORT_2_14*)nullptr, (OptOutputFormatter_RGB_USHORT_2_14*)nullptr);
  }
}

// One refusal or acceptance per row; a refusal writes nothing.
TEST(Rgb8Formatter, Statuses) {
  struct Case {
    const char* what;
    Layout8 s;
    int nullArg;  // 0 none, 1 luma, 2 destination, 3 placement
    uint8_t lineStep;
    bool ready;
    // Expected per (raster, op) for the SIMD class; plain classes in plain[].
    int32_t simd[4][2];
    int32_t plain[4][2];  // UCHAR, SHORT, 10_6, 2.14 x planes, lines
  };
  const int32_t N = kFmtNotOffered;
  const Case cases[] = {
      {"accepted", {}, 0, 1, true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {N, N}, {N, N}, {0, 0}}},
      // Every operation tests readiness and its pointers before any write
      // (no crash on an unloaded object); the plain RGB_SHORT / 10_6 8-bit
      // slots, which these classes do not offer, answer 3.
      {"not ready", {}, 0, 1, false, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, {{-1, -1}, {N, N}, {N, N}, {-1, -1}}},
      {"null luma", {}, 1, 1, true, {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}}, {{-2, -2}, {N, N}, {N, N}, {-2, -2}}},
      {"null destination", {}, 2, 1, true, {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}}, {{-2, -2}, {N, N}, {N, N}, {-2, -2}}},
      // The plain planes contract reads no placement; every other
      // operation needs one.
      {"null placement", {}, 3, 1, true, {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}}, {{0, -2}, {N, N}, {N, N}, {0, -2}}},
      // Every operation reads pixel pairs whole and writes every pixel of
      // the width: an odd width is refused.
      {"odd width", {33, 1, 8, 0, 1}, 0, 1, true, {{-5, -5}, {-5, -5}, {-5, -5}, {-5, -5}}, {{-5, -5}, {N, N}, {N, N}, {-5, -5}}},
      // A nonzero stride below a row: the rows would overlap, so -7.
      {"pitch below the row", {32, 1, 8, 100, 1}, 0, 1, true, {{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}}, {{-7, -7}, {N, N}, {N, N}, {-7, -7}}},
      // The word rasters' SIMD planes refuse an order they do not write (3).
      {"order 2", {32, 1, 2, 0, 1}, 0, 1, true, {{0, 0}, {N, 0}, {N, 0}, {N, 0}}, {{0, 0}, {N, N}, {N, N}, {0, 0}}},
      // The plain RGB_UCHAR planes do not read the chroma code (4:2:2 rows);
      // the others refuse it with 12 rather than read planes or lines of
      // another layout.
      {"chroma code 4", {32, 4, 8, 0, 1}, 0, 1, true, {{0, 0}, {12, 12}, {12, 12}, {12, 12}}, {{0, 12}, {N, N}, {N, N}, {12, 12}}},
      // The line operations' matrix table has nine rows: row 9 is refused (3).
      {"matrix row 9", {32, 1, 8, 0, 9}, 0, 1, true, {{0, N}, {0, N}, {0, N}, {0, N}}, {{0, N}, {N, N}, {N, N}, {0, N}}},
      // A line step other than 1 and 2 would stack or scatter the rows: -3.
      {"line step 3", {}, 0, 3, true, {{-3, -3}, {-3, -3}, {-3, -3}, {-3, -3}}, {{0, -3}, {N, N}, {N, N}, {0, -3}}},
  };
  for (const Case& c : cases) {
    for (int ri = 0; ri < 4; ++ri) {
      const RgbRaster r = kRasters[ri];
      for (bool simd : {false, true}) {
        for (Op op : {kPlanes, kLines}) {
          std::unique_ptr<CDCTOutputFormatter> f = Make8(r, simd);
          if (c.ready) Init(*f, c.s);
          std::vector<uint8_t> y(64 * 8, 100), ch(64 * 8, 128), dst(4 * 64 * 8, 0xA5);
          OutputPlacement pl;
          pl.lineStep = c.lineStep;
          const int32_t st = Call(*f, op, c.nullArg == 1 ? nullptr : y.data(), ch.data(),
                                  c.nullArg == 2 ? nullptr : dst.data(), 0, 2, c.nullArg == 3 ? nullptr : &pl);
          const int32_t want = (simd ? c.simd : c.plain)[ri][op];
          EXPECT_EQ(st, want) << c.what << " raster " << ri << " simd " << simd << " op " << op;
          // The helper that the other tests skip classes by agrees with the
          // classes' answers to an accepted call.
          if (&c == &cases[0]) {
            EXPECT_EQ(st != kFmtNotOffered, Offered(r, simd)) << ri << " simd " << simd;
          }
          if (st != kFmtOk) {
            for (uint8_t b : dst) ASSERT_EQ(b, 0xA5) << c.what << " wrote on a refusal";
          } else if (c.nullArg == 0) {
            EXPECT_NE(dst[0], 0xA5) << c.what;
          }
        }
      }
    }
  }
}

// The rows of one call: output row j takes luma plane row luma and the
// chroma plane row a, or the mean of rows a and b (b != INT_MIN).
struct Src {
  int luma, a, b;
};
struct RowCase {
  const char* what;
  Op op;
  bool simd;        // the SIMD classes' contract, else the plain classes'
  uint32_t code, progressive, field, firstBand, lastBand, firstRow, rows;
  std::vector<Src> want;  // rows written, in order; every other row untouched
};

constexpr int X = INT_MIN;
inline uint8_t LumaOf(int q) { return uint8_t(20 + 7 * q); }
inline uint8_t CbOf(int q) { return uint8_t(60 + 11 * (q + 4)); }
inline uint8_t CrOf(int q) { return uint8_t(230 - 9 * (q + 4)); }

void CheckRows(RgbRaster r, const RowCase& c, bool packed) {
  const uint32_t w = 32, bpp = RgbBytesPerPixel(r), P = packed ? w * bpp : w * bpp + 24;
  const uint8_t L = 2;
  std::unique_ptr<CDCTOutputFormatter> f = Make8(r, c.simd);
  Layout8 s;
  s.code = c.code;
  s.pitch = packed ? 0 : P;  // 0: the packed line
  Init(*f, s);
  // Planes: luma rows of w bytes, chroma rows of w / 2 (two planes); lines:
  // chroma rows of w bytes of (Cb, Cr) pairs; the plain lines' source rows
  // hold a pitch's pixels (P / 4 bytes of RGB_UCHAR, P / 8 of the 2.14
  // raster: luma and field chroma rows P >> 2 apart there). Four chroma rows
  // lie before the pointer.
  const int rowsMax = 24, margin = 4;
  const size_t lw = c.op == kLines && !c.simd ? P / bpp : w;
  const size_t cw = c.op == kPlanes ? w / 2 : lw;
  std::vector<uint8_t> luma(size_t(rowsMax) * lw), cb(size_t(rowsMax + margin) * cw), cr(cb.size());
  for (int q = 0; q < rowsMax; ++q)
    for (size_t x = 0; x < lw; ++x) luma[q * lw + x] = LumaOf(q);
  for (int q = -margin; q < rowsMax; ++q)
    for (size_t x = 0; x < cw; ++x) {
      const size_t at = size_t(q + margin) * cw + x;
      if (c.op == kPlanes) {
        cb[at] = CbOf(q), cr[at] = CrOf(q);
      } else {
        cb[at] = x & 1 ? CrOf(q) : CbOf(q);
      }
    }
  std::vector<uint8_t> dst(size_t(2 * rowsMax) * P, 0xA5), want(dst.size(), 0xA5);
  OutputPlacement pl;
  pl.lineStep = L;
  pl.progressive = c.progressive;
  pl.fieldIndex = c.field;
  pl.firstBand = c.firstBand;
  pl.lastBand = c.lastBand;
  const uint8_t* c0 = cb.data() + margin * cw;
  const int32_t st = c.op == kPlanes
                         ? f->FormatPlanes(luma.data(), c0, cr.data() + margin * cw, dst.data(), c.firstRow, c.rows, &pl)
                         : f->FormatLumaChromaLines(luma.data(), c0, dst.data(), 0, c.rows, &pl);
  ASSERT_EQ(st, kFmtOk) << c.what;
  // The expected rows: a uniform row through the class's own arithmetic.
  bool streams = false;
  const Rgb8RowFn k = c.op == kPlanes ? Rgb8PlanesKernel(r, c.simd, Isa::kPlain)
                                      : Rgb8LinesKernel(r, c.simd, Isa::kPlain, &streams);
  const uint16_t alpha = c.simd ? (r == RgbRaster::kUchar ? 255 : r == RgbRaster::kUshort214 ? 16384 : 65535) : 0;
  Rgb8Params p{c.op == kPlanes ? &kRec709Rgb : &Rgb8LineMatrix(1), Rgb8PlainMatrix(1), 8, alpha};
  const bool roundUp = c.simd;
  const bool consecutive = c.op == kPlanes && !c.simd;
  for (size_t j = 0; j < c.want.size(); ++j) {
    const Src& e = c.want[j];
    auto mean = [&](uint8_t (*of)(int)) {
      return e.b == X ? of(e.a) : uint8_t((of(e.a) + of(e.b) + (roundUp ? 1 : 0)) >> 1);
    };
    const uint8_t vb = mean(CbOf), vr = mean(CrOf);
    std::vector<uint8_t> yl(w, LumaOf(e.luma)), pb(cw), pr(cw);
    for (size_t x = 0; x < cw; ++x) {
      pb[x] = c.op == kPlanes ? vb : (x & 1 ? vr : vb);
      pr[x] = vr;
    }
    k({yl.data(), pb.data(), c.op == kPlanes ? pr.data() : nullptr, nullptr, nullptr},
      want.data() + j * (consecutive ? 1 : L) * P, w, p);
  }
  for (size_t i = 0; i < dst.size(); ++i)
    ASSERT_EQ(dst[i], want[i]) << c.what << " raster " << int(r) << " byte " << i << " (row "
                               << i / P << ") packed " << packed;
}

TEST(Rgb8Formatter, RowsAndTheirChroma) {
  const RowCase cases[] = {
      // SIMD FormatPlanes: the 4:2:2 field pass starts at plane row 2 firstRow.
      {"planes 4:2:2", kPlanes, true, 1, 0, 0, 0, 0, 3, 2, {{6, 6, X}, {8, 8, X}}},
      {"planes progressive first pass", kPlanes, true, 256, 1, 0, 0, 0, 0, 3, {{0, 0, X}, {2, 1, X}, {4, 2, X}}},
      {"planes progressive second pass, last band", kPlanes, true, 256, 1, 1, 0, 1, 0, 3,
       {{0, -1, 0}, {2, 0, 1}, {4, 1, X}}},
      {"planes progressive second pass", kPlanes, true, 256, 1, 1, 0, 0, 0, 3, {{0, -1, 0}, {2, 0, 1}, {4, 1, 2}}},
      {"planes first field, last band", kPlanes, true, 256, 0, 0, 0, 1, 0, 4,
       {{0, 0, X}, {2, 0, 2}, {4, 2, X}, {6, 2, X}}},
      {"planes first field", kPlanes, true, 256, 0, 0, 0, 0, 0, 5, {{0, 0, X}, {2, 0, 2}, {4, 2, X}, {6, 2, 4}}},
      {"planes second field, first band", kPlanes, true, 256, 2, 1, 1, 0, 0, 4,
       {{0, 0, X}, {2, 0, X}, {4, 0, 2}, {6, 2, X}}},
      {"planes second field", kPlanes, true, 256, 0, 1, 0, 1, 0, 4, {{0, -2, 0}, {2, 0, X}, {4, 0, 2}, {6, 2, X}}},
      {"planes one interlaced row", kPlanes, true, 256, 0, 0, 1, 1, 0, 1, {}},
      {"planes progressive one row, last band", kPlanes, true, 256, 1, 1, 0, 1, 0, 1, {{0, -1, X}}},
      // Plain FormatPlanes: consecutive 4:2:2 rows, firstRow and the placement not read.
      {"plain planes", kPlanes, false, 1, 0, 0, 0, 0, 5, 3, {{0, 0, X}, {1, 1, X}, {2, 2, X}}},
      // SIMD FormatLumaChromaLines: the same schedule over rows of pairs.
      {"lines 4:2:2", kLines, true, 1, 0, 0, 0, 0, 0, 3, {{0, 0, X}, {2, 2, X}, {4, 4, X}}},
      {"lines progressive second pass, last band", kLines, true, 256, 1, 1, 0, 1, 0, 2, {{0, -1, 0}, {2, 0, X}}},
      // One row of a second progressive pass on the last band: nothing written.
      {"lines progressive second pass, last band, one row", kLines, true, 256, 1, 1, 0, 1, 0, 1, {}},
      {"lines progressive second pass, one row", kLines, true, 256, 1, 1, 0, 0, 0, 1, {{0, -1, 0}}},
      {"lines progressive first pass", kLines, true, 256, 1, 0, 1, 1, 0, 2, {{0, 0, X}, {2, 1, X}}},
      {"lines first field", kLines, true, 256, 0, 0, 1, 0, 0, 4, {{0, 0, X}, {2, 0, 2}, {4, 2, X}, {6, 2, 4}}},
      {"lines first field, last band", kLines, true, 256, 0, 0, 0, 1, 0, 2, {{0, 0, X}, {2, 0, X}}},
      {"lines second field", kLines, true, 256, 0, 1, 0, 1, 0, 4, {{0, -2, 0}, {2, 0, X}, {4, 0, 2}, {6, 2, X}}},
      {"lines second field, first band", kLines, true, 256, 0, 1, 1, 0, 0, 2, {{0, 0, X}, {2, 0, X}}},
      // Plain FormatLumaChromaLines: every call a whole field, means rounded down.
      {"plain lines first field", kLines, false, 256, 0, 0, 0, 0, 0, 7,
       {{0, 0, X}, {2, 0, 2}, {4, 2, X}, {6, 2, 4}, {8, 4, X}, {10, 4, X}}},
      {"plain lines second field", kLines, false, 256, 0, 1, 0, 0, 0, 8,
       {{0, 0, X}, {2, 0, X}, {4, 0, 2}, {6, 2, X}, {8, 2, 4}, {10, 4, X}, {12, 4, 6}, {14, 6, X}}},
      {"plain lines progressive second pass", kLines, false, 256, 1, 1, 0, 0, 0, 4,
       {{0, -1, 0}, {2, 0, 1}, {4, 1, 2}, {6, 2, X}}},
      {"plain lines 4:2:2", kLines, false, 1, 0, 0, 0, 0, 0, 3, {{0, 0, X}, {2, 2, X}, {4, 4, X}}},
  };
  for (RgbRaster r : kRasters)
    for (const RowCase& c : cases)
      if (Offered(r, c.simd))
        for (bool packed : {false, true}) CheckRows(r, c, packed);
}

// A chroma code and the placement of a call (line step 2).
struct Mode {
  uint32_t code, progressive, field, firstBand, lastBand;
};
OutputPlacement PlacementFor(const Mode& m) {
  OutputPlacement pl;
  pl.lineStep = 2;
  pl.progressive = m.progressive;
  pl.fieldIndex = m.field;
  pl.firstBand = m.firstBand;
  pl.lastBand = m.lastBand;
  return pl;
}

// The SIMD classes against their operations run with the model kernels:
// random planes over widths (rows below 32 pixels included), pitches (0 and
// unaligned), chroma codes, band flags and matrix rows.
TEST(Rgb8Formatter, SimdClassesEqualTheirModels) {
  std::mt19937 rng(8);
  const Mode modes[] = {{1, 0, 0, 0, 0}, {256, 1, 0, 1, 1}, {256, 1, 1, 0, 0}, {256, 1, 1, 0, 1},
                        {256, 0, 0, 0, 0}, {256, 0, 0, 1, 1}, {256, 2, 1, 0, 0}, {256, 0, 1, 1, 0}};
  for (RgbRaster r : kRasters) {
    const uint32_t bpp = RgbBytesPerPixel(r);
    for (Op op : {kPlanes, kLines}) {
      for (uint32_t w : {16u, 30u, 48u, 64u, 100u, 1922u}) {
        for (uint32_t pitchKind = 0; pitchKind < 2; ++pitchKind) {
          for (uint32_t mi = 0; mi < 8; ++mi) {
            const Mode& m = modes[mi];
            const uint32_t rows = 6, matrix = op == kLines ? (w + mi) % kRgb8MatrixRows : 0;
            std::unique_ptr<CDCTOutputFormatter> f = Make8(r, true);
            Layout8 s{w, m.code, mi & 1 ? 4u : 8u, pitchKind ? w * bpp + 3 : 0, matrix, mi & 2};
            Init(*f, s);
            const size_t row = op == kPlanes ? w : w, crow = op == kPlanes ? w / 2 : w;
            std::vector<uint8_t> y(row * 2 * rows), cb(crow * (2 * rows + 4)), cr(cb.size());
            for (auto* v : {&y, &cb, &cr})
              for (auto& x : *v) x = uint8_t(rng() >> 7);
            const size_t P = pitchKind ? w * bpp + 3 : w * bpp;
            std::vector<uint8_t> got(P * 2 * rows + 16, 0x5A), want(got.size(), 0x5A);
            const OutputPlacement pl = PlacementFor(m);
            const uint8_t* c0 = cb.data() + 2 * crow;
            const uint8_t* c1 = cr.data() + 2 * crow;
            int32_t a, b;
            if (op == kPlanes) {
              a = f->FormatPlanes(y.data(), c0, c1, got.data() + 1, 1, rows - 2, &pl);
              b = FormatPlanesRgb8(*f, r, Rgb8PlanesPolicyFor(r, true), Rgb8PlanesKernel(r, true, Isa::kPlain),
                                   y.data(), c0, c1, want.data() + 1, 1, rows - 2, &pl);
            } else {
              bool streams = false;
              a = f->FormatLumaChromaLines(y.data(), c0, got.data() + 1, 0, rows, &pl);
              b = FormatLinesRgb8(*f, r, Rgb8LinesPolicyFor(r, true), Rgb8LinesKernel(r, true, Isa::kPlain, &streams),
                                  streams, y.data(), c0, want.data() + 1, rows, &pl);
            }
            ASSERT_EQ(a, kFmtOk);
            ASSERT_EQ(b, kFmtOk);
            ASSERT_EQ(got, want) << "raster " << int(r) << " op " << op << " w " << w << " pitch " << pitchKind
                                 << " mode " << mi;
          }
        }
      }
    }
  }
}

// Narrow widths and short counts: sources sized to the rows a call may read
// (a chroma row before and after the band), the destination to the rows it
// places; only each row's own pixels change, every pixel of the width and
// nothing past it.
TEST(Rgb8Formatter, GuardedNarrowRowsAndShortCounts) {
  const Mode modes[] = {{1, 0, 0, 0, 0}, {256, 1, 0, 0, 0}, {256, 1, 1, 0, 0}, {256, 1, 1, 0, 1},
                        {256, 0, 0, 0, 0}, {256, 0, 0, 0, 1}, {256, 0, 1, 0, 0}, {256, 0, 1, 1, 0}};
  for (RgbRaster r : kRasters) {
    const uint32_t bpp = RgbBytesPerPixel(r);
    for (bool simd : {false, true}) {
      if (!Offered(r, simd)) continue;
      for (Op op : {kPlanes, kLines}) {
        for (uint32_t w : {2u, 16u, 18u, 30u, 32u, 34u, 48u}) {
          for (const Mode& m : modes) {
            for (uint32_t rows : {0u, 1u, 2u, 3u}) {
              std::unique_ptr<CDCTOutputFormatter> f = Make8(r, simd);
              Layout8 s;
              s.width = w;
              s.code = m.code;
              Init(*f, s);
              const uint32_t n = w;  // pixels a row writes
              const size_t lumaRow = w, chromaRow = op == kPlanes ? w / 2 : w;
              // Luma rows 0 .. 2 rows - 1; chroma rows -2 .. 2 rows.
              const size_t lumaRows = rows ? 2 * rows - 1 : 0;
              std::vector<uint8_t> y(lumaRows * lumaRow + 1), cb((2 * rows + 3) * chromaRow + 1),
                  cr(cb.size());
              const size_t P = size_t(w) * bpp;
              std::vector<uint8_t> dst((rows ? (rows - 1) * 2 * P + size_t(n) * bpp : 0) + 1, 0xA5);
              const OutputPlacement pl = PlacementFor(m);
              const uint8_t* c0 = cb.data() + 2 * chromaRow;
              const int32_t st = op == kPlanes
                                     ? f->FormatPlanes(y.data(), c0, cr.data() + 2 * chromaRow, dst.data(), 0, rows, &pl)
                                     : f->FormatLumaChromaLines(y.data(), c0, dst.data(), 0, rows, &pl);
              if (!simd && op == kPlanes && m.code != 1 && r == RgbRaster::kUshort214) {
                EXPECT_EQ(st, kFmtLayoutNotHandled);
                continue;
              }
              ASSERT_EQ(st, kFmtOk) << int(r) << " simd " << simd << " op " << op << " code " << m.code << " w " << w << " rows " << rows;
              const size_t pitch = !simd && op == kPlanes ? P : 2 * P;
              for (size_t i = 0; i < dst.size(); ++i) {
                if (i % pitch >= size_t(n) * bpp) {
                  ASSERT_EQ(dst[i], 0xA5) << "w " << w << " byte " << i;
                }
              }
            }
          }
        }
      }
    }
  }
}

// Where a call's source rows start, from each contract's own spacing: two
// output rows (line step 1) whose luma and (co-sited) chroma rows sit at the
// byte offsets given, so a class spacing them by the width gets other rows.
TEST(Rgb8Formatter, SourceRowsFollowEachContractsSpacing) {
  struct Case {
    const char* what;
    RgbRaster r;
    bool simd;
    Op op;
    uint32_t width, code, progressive, pitch, firstRow;
    size_t luma[2], chroma[2];  // byte offsets of rows 0 and 1 from the pointers
  };
  const RgbRaster U = RgbRaster::kUchar, S = RgbRaster::kShort, W = RgbRaster::kUshort106,
                  F = RgbRaster::kUshort214;
  const Case cases[] = {
      // SIMD planes, 4:2:2: RGB_UCHAR rows of the width (first row 3: luma and
      // chroma plane row 6; width 64, whole steps); the word rasters luma rows
      // 2 * W16 apart, chroma W16 (W16 = 32).
      {"uchar planes 4:2:2", U, true, kPlanes, 64, 1, 0, 0, 3, {384, 512}, {192, 256}},
      {"short planes 4:2:2", S, true, kPlanes, 40, 1, 0, 0, 3, {192, 256}, {96, 128}},
      {"10_6 planes 4:2:2", W, true, kPlanes, 40, 1, 0, 0, 0, {0, 64}, {0, 32}},
      {"2.14 planes 4:2:2, first row 2", F, true, kPlanes, 40, 1, 0, 0, 2, {128, 192}, {64, 96}},
      // SIMD planes, progressive 4:2:0 first pass: luma 2 * W16; chroma rows
      // 16 * (w / 32) bytes (RGB_SHORT), w / 2 (the others).
      {"short planes progressive", S, true, kPlanes, 40, 256, 1, 0, 0, {0, 64}, {0, 16}},
      {"10_6 planes progressive", W, true, kPlanes, 40, 256, 1, 0, 0, {0, 64}, {0, 20}},
      {"2.14 planes progressive", F, true, kPlanes, 40, 256, 1, 0, 0, {0, 64}, {0, 20}},
      {"uchar planes progressive", U, true, kPlanes, 40, 256, 1, 0, 0, {0, 80}, {0, 20}},
      // SIMD lines: rows of the width (40 bytes a row), luma and 4:2:2
      // chroma 80 apart, progressive 4:2:0 chroma 40.
      {"10_6 lines width 40", W, true, kLines, 40, 1, 0, 0, 0, {0, 80}, {0, 80}},
      {"10_6 lines width 100", W, true, kLines, 100, 1, 0, 0, 0, {0, 200}, {0, 200}},
      {"short lines progressive", S, true, kLines, 40, 256, 1, 0, 0, {0, 80}, {0, 40}},
      {"uchar lines width 40", U, true, kLines, 40, 1, 0, 0, 0, {0, 80}, {0, 80}},
      // Plain lines: the caller's pitch. RGB_UCHAR rows of P / 4 bytes (P 200:
      // 50), an output row taking row 2n; 2.14 luma and 4:2:2 chroma P >> 2
      // apart (P 400: 100), progressive chroma P >> 3 (50); width pixels a
      // row (not the pitch's: a padded stride has no more picture).
      {"uchar plain lines 4:2:2", U, false, kLines, 32, 1, 0, 200, 0, {0, 100}, {0, 100}},
      {"uchar plain lines progressive", U, false, kLines, 32, 256, 1, 200, 0, {0, 100}, {0, 50}},
      {"2.14 plain lines 4:2:2", F, false, kLines, 32, 1, 0, 400, 0, {0, 100}, {0, 100}},
      {"2.14 plain lines progressive", F, false, kLines, 32, 256, 1, 400, 0, {0, 100}, {0, 50}},
      // Plain planes: consecutive rows of the width, first row not read.
      {"uchar plain planes", U, false, kPlanes, 40, 1, 0, 0, 5, {0, 40}, {0, 20}},
  };
  std::mt19937 rng(22);
  for (const Case& c : cases) {
    std::unique_ptr<CDCTOutputFormatter> f = Make8(c.r, c.simd);
    Layout8 s;
    s.width = c.width;
    s.code = c.code;
    s.pitch = c.pitch;
    Init(*f, s);
    std::vector<uint8_t> y(1024), cb(1024), cr(1024);
    for (auto* v : {&y, &cb, &cr})
      for (auto& b : *v) b = uint8_t(rng() >> 5);
    const uint32_t bpp = RgbBytesPerPixel(c.r);
    const size_t P = c.pitch ? c.pitch : size_t(c.width) * bpp;
    std::vector<uint8_t> got(2 * P, 0xA5), want(got.size(), 0xA5);
    OutputPlacement pl;
    pl.lineStep = 1;
    pl.progressive = c.progressive;
    ASSERT_EQ(Call(*f, c.op, y.data(), cb.data(), got.data(), c.firstRow, 2, &pl), kFmtOk) << c.what;
    bool streams = false;
    const Rgb8RowFn k = c.op == kPlanes ? Rgb8PlanesKernel(c.r, c.simd, Isa::kPlain)
                                        : Rgb8LinesKernel(c.r, c.simd, Isa::kPlain, &streams);
    const uint16_t alpha = c.simd ? (c.r == U ? 255 : c.r == F ? 16384 : 65535) : 0;
    const Rgb8Params p{c.op == kPlanes ? &kRec709Rgb : &Rgb8LineMatrix(1), Rgb8PlainMatrix(1), 8, alpha};
    const uint32_t n = c.width;
    for (int j = 0; j < 2; ++j)
      k({y.data() + c.luma[j], cb.data() + c.chroma[j], c.op == kPlanes ? cb.data() + c.chroma[j] : nullptr,
         nullptr, nullptr},
        want.data() + j * P, n, p);
    EXPECT_EQ(got, want) << c.what;
  }
}

// The description's height: 0 gives no picture bound (the call's own rows
// and pitch bound it); a height the rows reach past is refused with -7,
// nothing written.
TEST(Rgb8Formatter, HeightZeroIsNoPictureBound) {
  for (RgbRaster r : kRasters) {
    for (bool simd : {false, true}) {
      if (!Offered(r, simd)) continue;
      for (Op op : {kPlanes, kLines}) {
        for (uint32_t code : {1u, 256u}) {
          for (uint32_t height : {0u, 4u, 5u}) {
            std::unique_ptr<CDCTOutputFormatter> f = Make8(r, simd);
            Layout8 s;
            s.code = code;
            s.height = height;
            Init(*f, s);
            std::vector<uint8_t> y(32 * 12, 90), ch(32 * 12, 140), dst(8 * 32 * 12, 0xA5);
            OutputPlacement pl;
            pl.lineStep = 2;
            pl.firstBand = pl.lastBand = 1;
            // Three rows: source rows 0, 2, 4 (4:2:2, and the plain rows 0..2),
            // output lines 0, 2, 4. Interlaced 4:2:0 writes two of them.
            const bool consecutive = op == kPlanes && !simd;
            const bool fits = height != 4 || consecutive || code == 256;
            const int32_t want = consecutive && code != 1 && r == RgbRaster::kUshort214 ? kFmtLayoutNotHandled
                                 : fits ? kFmtOk : kFmtBadGeometry;
            const int32_t st = Call(*f, op, y.data(), ch.data(), dst.data(), 0, 3, &pl);
            EXPECT_EQ(st, want)
                << int(r) << " simd " << simd << " op " << op << " code " << code << " height " << height;
            if (st == kFmtOk) {
              EXPECT_NE(dst[0], 0xA5);
            } else {
              for (uint8_t b : dst) ASSERT_EQ(b, 0xA5);
            }
          }
        }
      }
    }
  }
}

// The line size the 8-bit plane operations store: RGB_UCHAR plain 4 * width
// whatever the pitch, RGB_USHORT_2_14 SIMD 8 * width, RGB_SHORT SIMD
// 2 * width on 4:2:2 calls; none for the others. A refused pointer leaves it.
TEST(Rgb8Formatter, LineSizeOfThePlaneOperations) {
  struct Case {
    RgbRaster r;
    bool simd;
    uint32_t code;
    int32_t status;
    uint32_t lineSize;  // 7777: left as it was
  };
  const uint32_t kLeft = 7777;
  const Case cases[] = {
      {RgbRaster::kUchar, false, 1, 0, 4 * 64},      {RgbRaster::kUchar, false, 256, 0, 4 * 64},
      {RgbRaster::kUchar, true, 1, 0, kLeft},        {RgbRaster::kShort, true, 1, 0, 2 * 64},
      {RgbRaster::kShort, true, 4, 12, kLeft},       {RgbRaster::kShort, true, 256, 0, kLeft},
      {RgbRaster::kUshort106, true, 1, 0, kLeft},    {RgbRaster::kUshort214, true, 1, 0, 8 * 64},
      {RgbRaster::kUshort214, true, 256, 0, 8 * 64}, {RgbRaster::kUshort214, false, 1, 0, kLeft},
  };
  for (const Case& c : cases) {
    for (uint32_t rows : {0u, 2u}) {
      std::unique_ptr<CDCTOutputFormatter> f = Make8(c.r, c.simd);
      Layout8 s;
      s.width = 64;
      s.code = c.code;
      s.pitch = 1000;
      Init(*f, s);
      std::vector<uint8_t> y(64 * 8, 100), ch(64 * 8, 128), dst(1000 * 8, 0xA5);
      OutputPlacement pl;
      pl.lineStep = 1;
      f->lineElements = kLeft;
      EXPECT_EQ(f->FormatPlanes(y.data(), ch.data(), nullptr, dst.data(), 0, rows, &pl), kFmtNullPointer);
      EXPECT_EQ(f->lineElements, kLeft);
      EXPECT_EQ(f->FormatPlanes(y.data(), ch.data(), ch.data(), dst.data(), 0, rows, &pl), c.status)
          << int(c.r) << " simd " << c.simd << " code " << c.code;
      EXPECT_EQ(f->lineElements, c.lineSize) << int(c.r) << " simd " << c.simd << " code " << c.code << " rows " << rows;
    }
  }
}

// The family's slot table, every class the factory builds: Reserved answers
// 0; before Initialize the planes and line slots answer -1, the plain
// RGB_SHORT and RGB_USHORT_10_6 8-bit slots 3 (not offered); an empty
// call (no rows) after Initialize 0, those slots 3 again.
TEST(Rgb8Formatter, SlotTableOfTheFamily) {
  struct Row {
    RgbRaster r;
    bool tenBit;
    int32_t planes, lines;  // answers of the plain class (the SIMD class: -1 / 0)
  };
  const int32_t N = kFmtNotOffered;
  const Row rows[] = {
      {RgbRaster::kUchar, false, 0, 0},     {RgbRaster::kUchar, true, 0, 0},
      {RgbRaster::kShort, false, N, N},     {RgbRaster::kShort, true, 0, N},
      {RgbRaster::kUshort106, false, N, N}, {RgbRaster::kUshort106, true, 0, N},
      {RgbRaster::kUshort214, false, 0, 0}, {RgbRaster::kUshort214, true, 0, 0},
  };
  CTransformFactory factory;
  for (const Row& row : rows) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(row.r) << " 10-bit " << row.tenBit << " simd " << simd);
      factory.SetUseBase(simd ? 0 : 1);
      std::unique_ptr<CDCTOutputFormatter> f(
          factory.CreateOutputFormatter(RgbComponentType(row.r), 1, row.tenBit ? 1 : 0, 2));
      ASSERT_NE(f, nullptr);
      const int32_t planes = simd ? 0 : row.planes, lines = simd ? 0 : row.lines;
      std::vector<uint16_t> y(64 * 4, 100), c(64 * 4, 512);
      std::vector<uint8_t> dst(8 * 32 * 4, 0xA5);
      OutputPlacement pl;
      pl.lineStep = 1;
      EXPECT_EQ(f->Reserved(), 0);
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), dst.data(), 0, 2, &pl), planes == N ? N : -1);
      const uint8_t* b = reinterpret_cast<const uint8_t*>(y.data());
      EXPECT_EQ(f->FormatLumaChromaLines(b, b, dst.data(), 0, 2, &pl), lines == N ? N : -1);
      Init(*f, Layout8{});
      EXPECT_EQ(f->FormatPlanes(y.data(), c.data(), c.data(), dst.data(), 0, 0, &pl), planes);
      EXPECT_EQ(f->FormatLumaChromaLines(b, b, dst.data(), 0, 0, &pl), lines);
      EXPECT_EQ(f->Reserved(), 0);
      for (uint8_t v : dst) ASSERT_EQ(v, 0xA5);
    }
  }
}

// Equal pixels give equal values wherever they lie in a row: the SIMD planes
// at 4:2:2 and 4:2:0 run one arithmetic over the whole row (no seam after
// the last whole 32-pixel step). Uniform planes, widths with and without a
// rest after the steps, both matrices; every pixel equals pixel 0 and
// nothing past the row is written. (Rec.709, Y 100, Cb 27, Cr 128: G 119,
// where a plain-formula rest gave 118; Rec.601, Y 100, Cb 128, Cr 129.)
TEST(Rgb8Formatter, SimdPlanesGiveEqualPixelsOneValue) {
  struct Value {
    uint8_t y, cb, cr;
  };
  const Value values[] = {{100, 27, 128}, {100, 128, 129}, {16, 240, 16}, {235, 90, 200}};
  for (RgbRaster r : kRasters) {
    const uint32_t bpp = RgbBytesPerPixel(r);
    for (uint32_t code : {1u, 256u}) {
      for (uint32_t w : {2u, 16u, 34u, 40u, 48u, 62u, 64u, 96u, 100u}) {
        for (uint32_t rgbMatrix : {0u, 1u}) {
          for (const Value& v : values) {
            SCOPED_TRACE(testing::Message() << "raster " << int(r) << " code " << code << " w " << w
                                            << " matrix " << rgbMatrix << " y " << int(v.y));
            std::unique_ptr<CDCTOutputFormatter> f = Make8(r, true);
            Layout8 s;
            s.width = w;
            s.code = code;
            s.rgbMatrix = rgbMatrix;
            s.pitch = w * bpp + 16;
            Init(*f, s);
            std::vector<uint8_t> y(w * 8, v.y), cb(w * 8, v.cb), cr(w * 8, v.cr), dst(2 * s.pitch, 0xA5);
            OutputPlacement pl;
            pl.lineStep = 1;
            pl.progressive = 1;
            ASSERT_EQ(f->FormatPlanes(y.data(), cb.data() + w, cr.data() + w, dst.data(), 0, 2, &pl), kFmtOk);
            for (uint32_t row = 0; row < 2; ++row) {
              const uint8_t* line = dst.data() + row * s.pitch;
              for (uint32_t x = 1; x < w; ++x)
                ASSERT_TRUE(std::equal(line, line + bpp, line + x * bpp)) << "row " << row << " pixel " << x;
              for (uint32_t i = w * bpp; i < s.pitch; ++i) ASSERT_EQ(line[i], 0xA5) << "row " << row << " byte " << i;
            }
          }
        }
      }
    }
  }
}

// The SIMD line operations write every pixel of the width, the pixels after
// the row's whole 16-pixel steps (all of a row below 16 pixels) by the same
// arithmetic as the steps, from source rows of the width, and nothing past
// the row: every class and chroma code, widths below, at and between whole
// steps, against the line kernel's model run on each row's sources; the
// bytes between the rows and after the last stay as they were. An odd width
// (its last pixel has no pair) is refused with nothing written.
TEST(Rgb8Formatter, SimdLinesWriteEveryPixelOfTheWidth) {
  std::mt19937 rng(46);
  for (RgbRaster r : kRasters) {
    const uint32_t bpp = RgbBytesPerPixel(r);
    const Rgb8Kernels& kernels = Rgb8KernelsFor(r);
    const uint16_t alpha = r == RgbRaster::kUchar ? 255 : r == RgbRaster::kUshort214 ? 16384 : 65535;
    for (uint32_t code : {1u, 256u}) {
      for (uint32_t w : {2u, 8u, 14u, 16u, 18u, 24u, 30u, 32u, 40u, 46u, 64u, 66u, 7u, 41u}) {
        for (uint32_t order : {4u, 8u}) {
          SCOPED_TRACE(testing::Message() << "raster " << int(r) << " code " << code << " w " << w << " order "
                                          << order);
          std::unique_ptr<CDCTOutputFormatter> f = Make8(r, true);
          Layout8 s;
          s.width = w;
          s.code = code;
          s.order = order;
          s.pitch = w * bpp + 24;  // a canary run after every row
          s.matrixIndex = w % kRgb8MatrixRows;
          Init(*f, s);
          const uint32_t rows = 3;
          // Luma and 4:2:2 chroma: output row j from source row 2j; the
          // progressive first pass of 4:2:0: chroma row j.
          std::vector<uint8_t> luma(size_t(w) * 2 * rows), chroma(size_t(w) * 2 * rows);
          for (auto* v : {&luma, &chroma})
            for (auto& b : *v) b = uint8_t(rng() >> 9);
          std::vector<uint8_t> dst(size_t(s.pitch) * rows + 64, 0xA5), want(dst.size(), 0xA5);
          OutputPlacement pl;
          pl.lineStep = 1;
          pl.progressive = 1;
          const int32_t st = f->FormatLumaChromaLines(luma.data(), chroma.data(), dst.data(), 0, rows, &pl);
          if (w & 1u) {
            EXPECT_EQ(st, kFmtOddWidth);
            EXPECT_EQ(dst, want);
            continue;
          }
          ASSERT_EQ(st, kFmtOk);
          const Rgb8Params p{&Rgb8LineMatrix(s.matrixIndex), nullptr, order, alpha};
          for (uint32_t j = 0; j < rows; ++j) {
            const size_t c = code == 1 ? 2 * size_t(j) * w : size_t(j) * w;
            kernels.lineModel({luma.data() + 2 * size_t(j) * w, chroma.data() + c, nullptr, nullptr, nullptr},
                              want.data() + j * size_t(s.pitch), w, p);
          }
          for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], want[i]) << "byte " << i << " (row " << i / s.pitch << ", pixel "
                                       << (i % s.pitch) / bpp << ")";
        }
      }
    }
  }
}

}  // namespace
