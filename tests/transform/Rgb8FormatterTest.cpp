// The RGB classes' 8-bit-source operations: the factory rows, the statuses
// (nothing written on a refusal), which luma and chroma rows feed each output
// row and where it goes (the 4:2:2 field pass, the four 4:2:0 paths with their
// band flags, the plain classes' whole fields and consecutive rows), and
// guarded buffers for narrow widths and short counts.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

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
  uint32_t width = 32, code = 1, order = 8, pitch = 0, matrixIndex = 1, rgbMatrix = 0;
};

void Init(CDCTOutputFormatter& f, const Layout8& s) {
  FormatterInfo_t i;
  i.chromaSubSampling = s.code;
  i.fieldOrder = 1;
  i.componentOrder = s.order;
  i.resolution = 1;
  i.lineBytes = s.pitch;
  i.height = 64;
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

bool Offered(RgbRaster r, bool simd) { return simd || r == RgbRaster::kUchar || r == RgbRaster::kUshort214; }

TEST(Rgb8Formatter, FactoryBuildsTheEightBitClasses) {
  CTransformFactory factory;
  for (uint32_t useBase : {0u, 1u}) {
    factory.SetUseBase(useBase);
    auto is = [&](uint32_t type, auto* plain, auto* simd) {
      std::unique_ptr<CDCTOutputFormatter> f(factory.CreateOutputFormatter(type, 1, 0, 2));
      ASSERT_NE(f, nullptr) << type;
      if (useBase) {
        EXPECT_NE(dynamic_cast<decltype(plain)>(f.get()), nullptr) << type;
      } else {
        EXPECT_NE(dynamic_cast<decltype(simd)>(f.get()), nullptr) << type;
      }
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
      {"not ready", {}, 0, 1, false, {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, {{-1, -1}, {N, N}, {N, N}, {-1, -1}}},
      {"null luma", {}, 1, 1, true, {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}}, {{-2, -2}, {N, N}, {N, N}, {-2, -2}}},
      {"null destination", {}, 2, 1, true, {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}}, {{-2, -2}, {N, N}, {N, N}, {-2, -2}}},
      // The plain planes contract reads no placement.
      {"null placement", {}, 3, 1, true, {{-2, -2}, {-2, -2}, {-2, -2}, {-2, -2}}, {{0, -2}, {N, N}, {N, N}, {0, -2}}},
      // The SIMD line operation works on whole 16-pixel steps.
      {"odd width", {33, 1, 8, 0, 1}, 0, 1, true, {{-5, 0}, {-5, 0}, {-5, 0}, {-5, 0}}, {{-5, -5}, {N, N}, {N, N}, {-5, -5}}},
      {"pitch below the row", {32, 1, 8, 100, 1}, 0, 1, true, {{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}}, {{-7, -7}, {N, N}, {N, N}, {-7, -7}}},
      {"order 2", {32, 1, 2, 0, 1}, 0, 1, true, {{0, 0}, {N, 0}, {N, 0}, {N, 0}}, {{0, 0}, {N, N}, {N, N}, {0, 0}}},
      {"chroma code 4", {32, 4, 8, 0, 1}, 0, 1, true, {{0, 0}, {12, 12}, {12, 12}, {12, 12}}, {{12, 12}, {N, N}, {N, N}, {12, 12}}},
      {"matrix row 9", {32, 1, 8, 0, 9}, 0, 1, true, {{0, N}, {0, N}, {0, N}, {0, N}}, {{0, N}, {N, N}, {N, N}, {0, N}}},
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
          if (st != kFmtOk) {
            for (uint8_t b : dst) ASSERT_EQ(b, 0xA5) << c.what << " wrote on a refusal";
          } else if (c.nullArg == 0) {
            EXPECT_NE(dst[0], 0xA5) << c.what;
          }
        }
      }
    }
  }
  EXPECT_TRUE(Offered(RgbRaster::kShort, true));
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
  // chroma rows of w bytes of (Cb, Cr) pairs. Four chroma rows lie before the pointer.
  const int rowsMax = 24, margin = 4;
  const size_t cw = c.op == kPlanes ? w / 2 : w;
  std::vector<uint8_t> luma(size_t(rowsMax) * w), cb(size_t(rowsMax + margin) * cw), cr(cb.size());
  for (int q = 0; q < rowsMax; ++q)
    for (uint32_t x = 0; x < w; ++x) luma[q * w + x] = LumaOf(q);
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
// places; only each row's own pixels change.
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
              const uint32_t n = op == kLines && simd ? w & ~15u : w;  // pixels a row writes
              const size_t lumaRow = op == kPlanes ? w : n, chromaRow = op == kPlanes ? w / 2 : n;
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
              if (!simd && op == kPlanes && m.code != 1) {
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

}  // namespace
