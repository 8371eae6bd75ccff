// Calls on every YCbCr output class the factory builds, 8-bit and 10-bit
// sources, plain and SIMD: null pointers and row strides shorter than a
// line refused before anything is written; then the documented rows of the
// v210 operations (every 4:2:0 row from 10-bit planes; the 8-bit classes'
// pitch, row rest, stored fields and height), the 4:2:2 conversion flag, the
// plain YUV_UCHAR line rows at the caller's stride and the component-order
// fallbacks of the line operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "YuvTestSupport.h"
#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using yuvtest::GuardedOutput;

namespace {

constexpr uint32_t kW = 32, kH = 16;

// The YCbCr classes of the factory: 8-bit sources (tenBit false) and
// 10-bit planes.
struct YuvClass {
  std::string name;
  OutputFormatterMaker make;
  uint32_t componentType;
  bool tenBit;
};

std::vector<YuvClass> YuvClasses() {
  std::vector<YuvClass> out;
  for (uint32_t i = 0; i < kOutputFormatterRowCount; ++i) {
    const OutputFormatterRow& r = kOutputFormatterRows[i];
    if (r.colorSpace != CsMatch::kYuv) continue;
    if (r.table != OutputTable::kEightBitIn && r.table != OutputTable::kTenBitIn) continue;
    const bool tenBit = r.table == OutputTable::kTenBitIn;
    out.push_back({r.baseName, r.makeBase, r.componentType, tenBit});
    out.push_back({r.optName, r.makeOpt, r.componentType, tenBit});
  }
  return out;
}

// The 8-bit classes that offer no FormatPlanes (3).
bool PlanesNotOffered(const std::string& n) {
  return n == "CBaseDCTOutputFormatterYUV_FLOAT" || n == "COptDCTOutputFormatter_YUV_FLOAT" ||
         n == "CBaseDCTOutputFormatterYUV_USHORT_10_6";
}

FormatterInfo_t Info(uint32_t chroma, uint32_t pitch) {
  FormatterInfo_t i;
  i.width = kW, i.height = kH, i.mbColumns = kW / 16, i.mbRows = kH / 16;
  i.chromaSubSampling = chroma, i.componentOrder = 1, i.colourSpace = 8;
  i.fieldOrder = 1, i.resolution = 1, i.bitDepth = 10;
  i.lumaMax = i.chromaMax = 1023;
  i.lineBytes = pitch;
  return i;
}

// Source planes (16-bit samples, read as bytes by the 8-bit classes) with
// rows before and after the pointers, the destination and the split planes.
struct Buffers {
  std::vector<uint16_t> y = std::vector<uint16_t>(kW * (kH + 8) * 2, 0x80);
  std::vector<uint16_t> c = std::vector<uint16_t>(kW * (kH + 8) * 2, 0x80);
  std::vector<int16_t> blocks = std::vector<int16_t>(768 * 2, 0x800);
  GuardedOutput dst{kW * 8 * kH * 2}, lsb{kW * kH}, msb{kW * 2 * kH * 2};
  const uint16_t* Y() const { return y.data() + 4 * kW; }
  const uint16_t* C() const { return c.data() + 4 * kW; }
  OutputPlacement Placement() {
    OutputPlacement pl;
    pl.lineStep = 1, pl.firstBand = pl.lastBand = 1;
    pl.auxOutput1 = lsb.data(), pl.auxOutput2 = msb.data();
    return pl;
  }
  bool Untouched() const { return dst.Untouched() && lsb.Untouched() && msb.Untouched(); }
};

// Null pointers are refused with -2 before any write (never dereferenced):
// also the destination of the split SIMD 4:2:0 rows, and the line
// operations' pointers.
TEST(YuvOutputCalls, NullPointersAreRefusedBeforeAnyWrite) {
  for (const YuvClass& k : YuvClasses()) {
    for (uint32_t chroma : {1u, 256u}) {
      for (int missing = 0; missing < 4; ++missing) {  // y, cb, cr, dst
        SCOPED_TRACE(testing::Message() << k.name << " chroma " << chroma << " null " << missing);
        std::unique_ptr<CDCTOutputFormatter> f(k.make());
        const FormatterInfo_t info = Info(chroma, 0);
        ASSERT_EQ(f->Initialize(&info), 0);
        Buffers b;
        OutputPlacement pl = b.Placement();
        const void* src[3] = {b.Y(), b.C(), b.C()};
        if (missing < 3) src[missing] = nullptr;
        uint8_t* dst = missing == 3 ? nullptr : b.dst.data();
        const int32_t st = f->FormatPlanes(src[0], src[1], src[2], dst, 0, 2, &pl);
        // The 8-bit split class writes its 4:2:2 rows to the placement's
        // planes only: it does not read dst there.
        const bool split8 = k.componentType == 64 && !k.tenBit;
        const bool splitPlanesPath = split8 && (chroma == 1 || k.name.rfind("CBase", 0) == 0);
        if (!k.tenBit && PlanesNotOffered(k.name)) {
          EXPECT_EQ(st, kFmtNotOffered);
        } else if (missing == 3 && splitPlanesPath) {
          EXPECT_EQ(st, kFmtOk);
          continue;
        } else {
          EXPECT_EQ(st, kFmtNullPointer);
        }
        EXPECT_TRUE(b.Untouched());
        if (missing == 2) continue;  // the line operation has one chroma pointer
        const uint8_t* luma = missing == 0 ? nullptr : reinterpret_cast<const uint8_t*>(b.Y());
        const uint8_t* cbcr = missing == 1 ? nullptr : reinterpret_cast<const uint8_t*>(b.C());
        EXPECT_EQ(f->FormatLumaChromaLines(luma, cbcr, dst, 0, 2, &pl), kFmtNullPointer);
        EXPECT_TRUE(b.Untouched());
      }
    }
  }
}

// A row stride of 7 bytes is shorter than the line of every raster at width
// 32 (64 bytes and more): -7 from every operation, nothing written, since
// rows that close would overlap and the last would lie past the picture
// the stride describes (the plain 8-bit v210 operations too, though they
// place rows a line apart); with the stride 0 the same calls write. The
// split planes from 10-bit planes and from blocks take the larger of the
// stride and the line instead (their pitch rule).
TEST(YuvOutputCalls, StrideShorterThanALineIsRefused) {
  enum Op { kPlanes422, kPlanes420, kLines, kBlocks };
  for (const YuvClass& k : YuvClasses()) {
    for (Op op : {kPlanes422, kPlanes420, kLines, kBlocks}) {
      for (uint32_t pitch : {7u, 0u}) {
        SCOPED_TRACE(testing::Message() << k.name << " op " << op << " pitch " << pitch);
        std::unique_ptr<CDCTOutputFormatter> f(k.make());
        const FormatterInfo_t info = Info(op == kPlanes420 ? 256 : 1, pitch);
        ASSERT_EQ(f->Initialize(&info), 0);
        Buffers b;
        OutputPlacement pl = b.Placement();
        int32_t st = 0;
        switch (op) {
          case kPlanes422:
          case kPlanes420:
            st = f->FormatPlanes(b.Y(), b.C(), b.C(), b.dst.data(), 0, 2, &pl);
            break;
          case kLines:
            st = f->FormatLumaChromaLines(reinterpret_cast<const uint8_t*>(b.Y()),
                                          reinterpret_cast<const uint8_t*>(b.C()), b.dst.data(), 0, 2, &pl);
            break;
          case kBlocks:
            st = f->FormatBlocks(b.blocks.data(), b.dst.data(), 0, 1, &pl);
            break;
        }
        const bool planes = op == kPlanes422 || op == kPlanes420;
        if (planes && !k.tenBit && PlanesNotOffered(k.name)) {
          EXPECT_EQ(st, kFmtNotOffered);
          continue;
        }
        const bool splitPitch = k.componentType == 64 && ((planes && k.tenBit) || op == kBlocks);
        if (pitch == 0 || splitPitch) {
          EXPECT_EQ(st, kFmtOk);
          EXPECT_FALSE(b.Untouched());
        } else {
          EXPECT_EQ(st, kFmtBadGeometry);
          EXPECT_TRUE(b.Untouched());
        }
      }
    }
  }
}

// The plain or the SIMD class of a pair, initialised.
template <class Plain, class Simd>
std::unique_ptr<CDCTOutputFormatter> Initialised(bool simd, const FormatterInfo_t& info) {
  std::unique_ptr<CDCTOutputFormatter> f(simd ? static_cast<CDCTOutputFormatter*>(new Simd) : new Plain);
  EXPECT_EQ(f->Initialize(&info), 0);
  return f;
}

uint32_t WordAt(const std::vector<uint8_t>& r, size_t byte) {
  uint32_t v;
  std::memcpy(&v, r.data() + byte, 4);
  return v;
}
constexpr uint32_t V210Word(uint32_t a, uint32_t b, uint32_t c) { return a | b << 10 | c << 20; }

// v210 from 10-bit 4:2:0 planes, interlaced first field at width 6 (one
// group, pitch 128, every second raster row): an odd row count writes its
// last row too, from the field's chroma row c(m) of its pair; one row is
// written as row 0.
TEST(YuvOutputCalls, V210From10BitPlanesWritesEveryRowOf420) {
  const uint32_t w = 6;
  std::vector<uint16_t> y(w * 16), cb(w / 2 * 16), cr(w / 2 * 16);
  for (uint32_t r = 0; r < 16; ++r) {
    for (uint32_t i = 0; i < w; ++i) y[r * w + i] = uint16_t(64 + r);
    for (uint32_t i = 0; i < w / 2; ++i) {
      cb[r * w / 2 + i] = uint16_t(200 + 8 * r);  // field chroma row c(m) is plane row 2m
      cr[r * w / 2 + i] = uint16_t(600 + 8 * r);
    }
  }
  struct Row { uint32_t rows, row, cb, luma, cr; };
  // c(m) = 200 + 16 m; odd rows avg(c(m), c(m + 1)); luma plane row 2r.
  const Row cases[] = {{5, 0, 200, 64, 600}, {5, 1, 208, 66, 608}, {5, 3, 224, 70, 624},
                       {5, 4, 232, 72, 632}, {1, 0, 200, 64, 600}, {3, 2, 216, 68, 616}};
  for (bool simd : {false, true}) {
    for (const Row& c : cases) {
      SCOPED_TRACE(testing::Message() << "simd " << simd << " rows " << c.rows << " row " << c.row);
      FormatterInfo_t info = Info(256, 0);
      info.width = w;
      auto f = Initialised<CBaseDCTOutputFormatterYUV_V210_10BitIn, COptDCTOutputFormatterYUV_V210_10BitIn>(simd, info);
      OutputPlacement pl;
      pl.firstBand = pl.lastBand = 1;
      GuardedOutput out(16 * 128);
      ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, c.rows, &pl), 0);
      const std::vector<uint8_t> r = out.raster();
      EXPECT_EQ(WordAt(r, 2 * c.row * 128), V210Word(c.cb, c.luma, c.cr));
      // The other field's rows and the rows past the call stay untouched.
      EXPECT_EQ(r[(2 * c.row + 1) * 128], GuardedOutput::kCanary);
      EXPECT_EQ(r[2 * c.rows * 128], GuardedOutput::kCanary);
    }
  }
}

// 4:2:2 planes, pair Y 100, 100, Cb 128, Cr 228, colour space 8: converted
// Y 79, Cb 139, Cr 231 (v210 words 316, 556, 924). The v210 SIMD class
// converts for any nonzero flag; YUV_UCHAR and YUV_10Bit_2_8 for 1 only.
TEST(YuvOutputCalls, ConversionFlagOf422Planes) {
  enum Kind { kV210, kUchar, kSplit };
  struct Case { Kind kind; uint32_t flag; bool converted; };
  const Case cases[] = {{kV210, 0, false}, {kV210, 1, true}, {kV210, 2, true}, {kV210, 0x100, true},
                        {kUchar, 1, true}, {kUchar, 2, false}, {kSplit, 1, true}, {kSplit, 2, false}};
  std::vector<uint8_t> y(32 * 2, 100), cb(16 * 2, 128), cr(16 * 2, 228);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag);
    std::unique_ptr<CDCTOutputFormatter> f(
        c.kind == kV210    ? static_cast<CDCTOutputFormatter*>(new COptDCTOutputFormatterYUV_V210)
        : c.kind == kUchar ? static_cast<CDCTOutputFormatter*>(new COptDCTOutputFormatter_YUV_UCHAR)
                           : new COptOutputFormatter_YUV_10Bit_2_8);
    FormatterInfo_t info = Info(1, 0);
    info.convertMatrix = c.flag;
    ASSERT_EQ(f->Initialize(&info), 0);
    GuardedOutput out(256), lsb(64), msb(256);
    OutputPlacement pl;
    pl.lineStep = 1;
    pl.auxOutput1 = lsb.data(), pl.auxOutput2 = msb.data();
    ASSERT_EQ(f->FormatPlanes(y.data(), cb.data(), cr.data(), out.data(), 0, 1, &pl), 0);
    if (c.kind == kV210) {
      EXPECT_EQ(WordAt(out.raster(), 0), c.converted ? V210Word(556, 316, 924) : V210Word(512, 400, 912));
      continue;
    }
    const std::vector<uint8_t> r = c.kind == kUchar ? out.raster() : msb.raster();
    const std::vector<uint8_t> want = c.converted ? std::vector<uint8_t>{79, 139, 79, 231}
                                                  : std::vector<uint8_t>{100, 128, 100, 228};
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4), want);
  }
}

// The plain YUV_UCHAR line operation at width 32 with a stride S of 96
// (longer than the 64-byte line): source rows are S apart (half a stride
// for 4:2:0 progressive chroma, twice S at half resolution), output rows S
// apart; order 1 writes Y0 Cb Y1 Cr.
TEST(YuvOutputCalls, PlainUcharLinesTakeRowsAtTheStride) {
  const uint32_t S = 96;
  std::vector<uint8_t> luma(S * 16), chroma(S * 18);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t((i * 7) % 251);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t((i * 11 + 3) % 251);
  const uint8_t* C = chroma.data() + 2 * S;  // rows before the pointer for the second field
  struct Case {
    uint32_t chroma, d, single, progressive, field, rows, row;
    int32_t lumaAt, chromaA, chromaB;  // offsets from the pointers; chromaB -1: no mean
    uint32_t firstBand = 0;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 0, 2, 1, 96, 96, -1},          // 4:2:2: row r at Y + r S, C + r S
      {1, 2, 0, 0, 0, 2, 1, 192, 192, -1},        // half resolution: A = 2 S
      {1, 2, 1, 0, 0, 2, 1, 96, 96, -1},          // half resolution, single source step: A = S
      {256, 1, 0, 0, 0, 4, 1, 96, 0, 96},         // interlaced first field: avg(C, C + S)
      {256, 1, 0, 0, 0, 4, 2, 192, 96, -1},       //   row 2k: Y + 2k S, C + k S
      {256, 1, 0, 0, 0, 4, 3, 288, 96, -1},       //   row 2h - 1: C + (h - 1) S
      {256, 1, 0, 1, 0, 2, 1, 96, 48, -1},        // progressive first field: C + r S / 2
      {256, 1, 0, 1, 1, 3, 1, 96, 0, 48},         // progressive second field: avg(C + (r - 1) S / 2, C + r S / 2)
      // Row 0 of a progressive second field: the mean with the row before C
      // on a later band; C alone on the first band, where that row would lie
      // before the plane.
      {256, 1, 0, 1, 1, 3, 0, 0, -48, 0},
      {256, 1, 0, 1, 1, 3, 0, 0, 0, -1, 1},
      {256, 1, 0, 1, 1, 3, 2, 192, 48, -1},       //   row n - 1: C + (n - 2) S / 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chroma " << c.chroma << " d " << c.d << " single " << c.single
                                    << " progressive " << c.progressive << " field " << c.field << " row " << c.row
                                    << " first band " << c.firstBand);
    FormatterInfo_t info = Info(c.chroma, S);
    info.resolution = c.d;
    info.formatterOption4 = c.single;
    info.height = 64;
    CBaseDCTOutputFormatter_YUV_UCHAR f;
    ASSERT_EQ(f.Initialize(&info), 0);
    OutputPlacement pl;
    pl.lineStep = 1, pl.progressive = c.progressive, pl.fieldIndex = c.field, pl.firstBand = c.firstBand;
    GuardedOutput out(S * 4);
    ASSERT_EQ(f.FormatLumaChromaLines(luma.data(), C, out.data(), 0, c.rows, &pl), 0);
    const std::vector<uint8_t> r = out.raster();
    const uint8_t* line = r.data() + c.row * S;
    auto chromaByte = [&](int k) {
      const int a = C[c.chromaA + k];
      return c.chromaB < 0 ? a : (a + C[c.chromaB + k] + 1) >> 1;
    };
    EXPECT_EQ(line[0], luma[c.lumaAt]);
    EXPECT_EQ(line[1], chromaByte(0));
    EXPECT_EQ(line[2], luma[c.lumaAt + c.d]);
    EXPECT_EQ(line[3], chromaByte(1));
    // pair 1: luma 2d, chroma 2d (Cb) and 2d + 1 (Cr)
    EXPECT_EQ(line[4], luma[c.lumaAt + 2 * c.d]);
    EXPECT_EQ(line[5], chromaByte(2 * int(c.d)));
  }
}

// The plain YUV_USHORT_10_6 line operation at width 32 with a stride of
// 192: luma lines 192 / 4 bytes apart, a field's row k from line 2k; each
// byte the top byte of its word (order 1: Y0 Cb Y1 Cr).
TEST(YuvOutputCalls, PlainUshort106LinesTakeRowsAtAQuarterStride) {
  const uint32_t S = 192;
  std::vector<uint8_t> luma(S * 4), chroma(S * 4);
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t((i * 7) % 251);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t((i * 11 + 3) % 251);
  FormatterInfo_t info = Info(1, S);
  CBaseDCTOutputFormatterYUV_USHORT_10_6 f;
  ASSERT_EQ(f.Initialize(&info), 0);
  OutputPlacement pl;
  pl.lineStep = 1;
  GuardedOutput out(S * 2);
  ASSERT_EQ(f.FormatLumaChromaLines(luma.data(), chroma.data(), out.data(), 0, 2, &pl), 0);
  const std::vector<uint8_t> r = out.raster();
  auto word = [&](size_t at) { return uint32_t(r[at] | r[at + 1] << 8); };
  for (uint32_t row = 0; row < 2; ++row) {
    const size_t src = 2 * row * (S / 4);
    EXPECT_EQ(word(row * S + 0), uint32_t(luma[src]) << 8) << row;
    EXPECT_EQ(word(row * S + 2), uint32_t(chroma[src]) << 8) << row;
    EXPECT_EQ(word(row * S + 4), uint32_t(luma[src + 1]) << 8) << row;
    EXPECT_EQ(word(row * S + 6), uint32_t(chroma[src + 1]) << 8) << row;
  }
}

// Component orders other than 1 and 2 in FormatLumaChromaLines: the SIMD
// classes write the order of code 2 (Cb Y0 Cr Y1), the plain classes that
// of code 1; the _10BitIn classes inherit the operation.
TEST(YuvOutputCalls, LineOrderFallbacks) {
  struct Case { const char* cls; uint32_t fallback; };
  const Case cases[] = {
      {"CBaseDCTOutputFormatter_YUV_UCHAR", 1},       {"COptDCTOutputFormatter_YUV_UCHAR", 2},
      {"CBaseDCTOutputFormatterYUV_USHORT_10_6", 1},  {"COptDCTOutputFormatterYUV_USHORT_10_6", 2},
      {"CBaseDCTOutputFormatterYUV_USHORT_2_14", 1},  {"COptDCTOutputFormatterYUV_USHORT_2_14", 2},
      {"CBaseDCTOutputFormatterYUV_FLOAT", 1},        {"COptDCTOutputFormatter_YUV_FLOAT", 2},
      {"COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn", 2}, {"COptDCTOutputFormatter_YUV_FLOAT_10BitIn", 2},
  };
  for (const Case& c : cases) {
    OutputFormatterMaker make = nullptr;
    for (const YuvClass& k : YuvClasses())
      if (k.name == c.cls) make = k.make;
    ASSERT_NE(make, nullptr) << c.cls;
    for (uint32_t chroma : {1u, 256u}) {
      auto run = [&](uint32_t order) {
        std::unique_ptr<CDCTOutputFormatter> f(make());
        FormatterInfo_t info = Info(chroma, 0);
        info.componentOrder = order;
        EXPECT_EQ(f->Initialize(&info), 0);
        Buffers b;
        for (size_t i = 0; i < b.y.size(); ++i) b.y[i] = uint16_t(0x4020 + 0x0301 * (i % 29));
        for (size_t i = 0; i < b.c.size(); ++i) b.c[i] = uint16_t(0x9060 + 0x0503 * (i % 31));
        OutputPlacement pl = b.Placement();
        EXPECT_EQ(f->FormatLumaChromaLines(reinterpret_cast<const uint8_t*>(b.Y()),
                                           reinterpret_cast<const uint8_t*>(b.C()), b.dst.data(), 0, 2, &pl),
                  0);
        return b.dst.raster();
      };
      SCOPED_TRACE(testing::Message() << c.cls << " chroma " << chroma);
      const std::vector<uint8_t> one = run(1), two = run(2);
      ASSERT_NE(one, two);
      for (uint32_t other : {0u, 3u, 4u, 8u}) EXPECT_EQ(run(other), c.fallback == 1 ? one : two) << other;
    }
  }
}

// The plain 8-bit v210 operations: pitch C = ceil(w / 48) * 128 whatever the
// row stride; FormatPlanes stores C as the row bytes (also when it refuses
// an odd width) and leaves the rest of each row as it was; the line
// operation clears a row ending in a partial group to C and leaves the rest
// of a row of whole groups.
TEST(YuvOutputCalls, PlainV210From8BitRowsAndStoredFields) {
  struct Case { bool lines; uint32_t width, stride, written, cleared; };
  const Case cases[] = {
      {false, 1280, 0, 3416, 0},     // 213 groups and a 2-pixel group; 3416..3455 kept
      {false, 1280, 5000, 3416, 0},  // the stride is not read
      {false, 10, 0, 28, 0},         // a group and a 4-pixel group, rows 128 apart
      {true, 1280, 0, 3416, 3456},   // 10 words of 0 after the partial group
      {true, 1280, 4096, 3416, 3456},
      {true, 54, 0, 144, 0},         // nine groups; the other 28 words of the row kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lines " << c.lines << " width " << c.width << " stride " << c.stride);
    const uint32_t C = (c.width + 47) / 48 * 128;
    FormatterInfo_t info = Info(1, c.stride);
    info.width = uint16_t(c.width);
    info.height = 8;
    CBaseDCTOutputFormatterYUV_V210 f;
    ASSERT_EQ(f.Initialize(&info), 0);
    std::vector<uint8_t> y(c.width * 4, 100), ch(c.width * 4, 128);
    OutputPlacement pl;
    pl.lineStep = 1;
    GuardedOutput out(size_t(C) * 2 + 64);
    const int32_t st = c.lines ? f.FormatLumaChromaLines(y.data(), ch.data(), out.data(), 0, 2, &pl)
                               : f.FormatPlanes(y.data(), ch.data(), ch.data(), out.data(), 0, 2, &pl);
    ASSERT_EQ(st, 0);
    if (!c.lines) {
      EXPECT_EQ(f.lineElements, C);
    }
    const std::vector<uint8_t> r = out.raster();
    for (uint32_t row = 0; row < 2; ++row) {
      const uint8_t* line = r.data() + size_t(row) * C;
      EXPECT_EQ(WordAt(r, size_t(row) * C), V210Word(512, 400, 512)) << row;
      EXPECT_NE(line[c.written - 1], GuardedOutput::kCanary) << row;
      for (uint32_t i = c.written; i < C; ++i)
        ASSERT_EQ(line[i], i < c.cleared ? 0 : GuardedOutput::kCanary) << row << " byte " << i;
    }
    EXPECT_EQ(r[2 * C], GuardedOutput::kCanary);
  }
  // Width 721: -5, the row bytes 2048, nothing written; 0 rows: nothing.
  FormatterInfo_t odd = Info(1, 0);
  odd.width = 721;
  CBaseDCTOutputFormatterYUV_V210 f;
  ASSERT_EQ(f.Initialize(&odd), 0);
  std::vector<uint8_t> y(1442, 100), ch(1442, 128);
  GuardedOutput out(4096);
  EXPECT_EQ(f.FormatPlanes(y.data(), ch.data(), ch.data(), out.data(), 0, 1, nullptr), kFmtOddWidth);
  EXPECT_EQ(f.lineElements, 2048u);
  EXPECT_TRUE(out.Untouched());
}

// The SIMD 8-bit v210 FormatPlanes: a row stride of 0 becomes C and stays
// (w 1920: 5120); with line step 2 the rows land 10240 bytes apart from
// plane rows 0 and 2, the row between untouched.
TEST(YuvOutputCalls, SimdV210From8BitKeepsTheDerivedPitch) {
  FormatterInfo_t info = Info(1, 0);
  info.width = 1920;
  info.height = 8;
  COptDCTOutputFormatterYUV_V210 f;
  ASSERT_EQ(f.Initialize(&info), 0);
  std::vector<uint8_t> y(1920 * 4, 100), ch(960 * 4, 128);
  std::fill(y.begin() + 2 * 1920, y.begin() + 3 * 1920, 235);
  OutputPlacement pl;
  pl.lineStep = 2;
  GuardedOutput out(5120 * 3);
  ASSERT_EQ(f.FormatPlanes(y.data(), ch.data(), ch.data(), out.data(), 0, 2, &pl), 0);
  EXPECT_EQ(f.rowStride, 5120u);
  const std::vector<uint8_t> r = out.raster();
  EXPECT_EQ(WordAt(r, 0), V210Word(512, 400, 512));
  EXPECT_EQ(WordAt(r, 10240), V210Word(512, 940, 512));
  for (size_t i = 5120; i < 10240; ++i) ASSERT_EQ(r[i], GuardedOutput::kCanary) << i;
}

// Every operation on 8-bit samples (the 8-bit FormatPlanes at 4:2:2 and
// 4:2:0 and the line operations) takes a height of 0 as no picture bound,
// since its rows do not depend on the height: the call's rows bound it; a
// nonzero height the call passes (1, for two rows) is refused with nothing
// written, one that holds the call (16) is not. The v210 classes' first
// word is pinned too.
TEST(YuvOutputCalls, EightBitOperationsTakeHeightZeroAsNoBound) {
  enum Op { kPlanes422, kPlanes420, kLines };
  uint32_t checked = 0;
  for (const YuvClass& k : YuvClasses()) {
    if (k.tenBit) continue;
    for (Op op : {kPlanes422, kPlanes420, kLines}) {
      if (op != kLines && PlanesNotOffered(k.name)) continue;
      for (uint16_t height : {0, 1, 16}) {
        SCOPED_TRACE(testing::Message() << k.name << " op " << op << " height " << height);
        std::unique_ptr<CDCTOutputFormatter> f(k.make());
        FormatterInfo_t info = Info(op == kPlanes420 ? 256 : 1, 0);
        info.height = height;
        ASSERT_EQ(f->Initialize(&info), 0);
        std::vector<uint8_t> y(kW * 8, 100), ch(kW * 8, 128);
        Buffers b;
        OutputPlacement pl = b.Placement();
        pl.progressive = 1;
        const int32_t st = op == kLines ? f->FormatLumaChromaLines(y.data(), ch.data(), b.dst.data(), 0, 2, &pl)
                                        : f->FormatPlanes(y.data(), ch.data(), ch.data(), b.dst.data(), 0, 2, &pl);
        if (height == 1) {
          EXPECT_EQ(st, kFmtBadGeometry);
          EXPECT_TRUE(b.Untouched());
          continue;
        }
        EXPECT_EQ(st, kFmtOk);
        EXPECT_FALSE(b.Untouched());
        EXPECT_TRUE(b.dst.GuardsIntact() && b.lsb.GuardsIntact() && b.msb.GuardsIntact());
        if (k.componentType == 1024) {
          EXPECT_EQ(WordAt(b.dst.raster(), 0), V210Word(512, 400, 512));
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2u * (12 * 3 - 2 * 3));  // twelve classes, three of them without 8-bit planes
}

// The plain 8-bit v210 operations (FormatPlanes, and the line operation of
// both plain v210 classes) place rows one line C apart (width 230: C = 640
// bytes): a nonzero row stride below C is refused with -7 and nothing
// written (rows that close would lie past the picture the stride
// describes); a stride of C or more, or 0, keeps the rows C apart.
TEST(YuvOutputCalls, PlainV210From8BitRefusesAStrideBelowTheLine) {
  const uint32_t W = 230, C = 640;
  struct Op { bool tenBitClass, lines; };
  for (Op op : {Op{false, false}, Op{false, true}, Op{true, true}}) {
    for (uint32_t stride : {8u, 639u, 0u, 640u, 1000u}) {
      SCOPED_TRACE(testing::Message() << "10-bit class " << op.tenBitClass << " lines " << op.lines << " stride "
                                      << stride);
      FormatterInfo_t info = Info(1, stride);
      info.width = uint16_t(W);
      info.height = 4;
      std::unique_ptr<CDCTOutputFormatter> f;
      if (op.tenBitClass)
        f = std::make_unique<CBaseDCTOutputFormatterYUV_V210_10BitIn>();
      else
        f = std::make_unique<CBaseDCTOutputFormatterYUV_V210>();
      ASSERT_EQ(f->Initialize(&info), 0);
      std::vector<uint8_t> y(W * 4, 100), ch(W * 4, 128);
      std::fill(y.begin() + W, y.begin() + 2 * W, 200);  // plane row 1
      std::fill(y.begin() + 2 * W, y.begin() + 3 * W, 200);  // line row 2 (a field's second row)
      OutputPlacement pl;
      pl.lineStep = 1;
      GuardedOutput out(size_t(C) * 2 + 64);
      const int32_t st = op.lines ? f->FormatLumaChromaLines(y.data(), ch.data(), out.data(), 0, 2, &pl)
                                  : f->FormatPlanes(y.data(), ch.data(), ch.data(), out.data(), 0, 2, &pl);
      if (stride && stride < C) {
        EXPECT_EQ(st, kFmtBadGeometry);
        EXPECT_TRUE(out.Untouched());
        continue;
      }
      ASSERT_EQ(st, kFmtOk);
      const std::vector<uint8_t> r = out.raster();
      EXPECT_EQ(WordAt(r, 0), V210Word(512, 400, 512));
      EXPECT_EQ(WordAt(r, C), V210Word(512, 800, 512));
      EXPECT_EQ(r[2 * C], GuardedOutput::kCanary);
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

// A progressive second field's 4:2:0 line 0 takes the mean of the chroma
// row before the call's pointer and row 0 on every band but the first; on
// the first band that row would lie before the plane, so line 0 takes row 0
// alone. Chroma Cb 10 before the pointer, 30 from it on: line 0 comes out
// as the class writes Cb 20 on a later band and Cb 30 on the first band,
// for the plain and SIMD line operations of every 8-bit class (the plain
// ones otherwise treat a call as a whole field) and every SIMD 8-bit
// FormatPlanes (the plain planes take 4:2:2 rows only).
TEST(YuvOutputCalls, ProgressiveSecondFieldTakesTheRowBeforeOffTheFirstBand) {
  const uint32_t stride = 512;  // room for every raster's line at width 32
  const size_t half = 4096;     // source bytes before and after the pointers
  uint32_t checked = 0;
  for (const YuvClass& k : YuvClasses()) {
    if (k.tenBit) continue;
    const bool simd = k.name.rfind("COpt", 0) == 0;
    for (bool lines : {true, false}) {
      if (!lines && (!simd || PlanesNotOffered(k.name))) continue;
      // Line 0 of a two-row call; before: the Cb bytes before the pointer,
      // after: those from it on (Cr 128, luma 100).
      auto line0 = [&](uint8_t before, uint8_t after, uint32_t firstBand) {
        std::unique_ptr<CDCTOutputFormatter> f(k.make());
        const FormatterInfo_t info = Info(256, stride);
        EXPECT_EQ(f->Initialize(&info), 0);
        std::vector<uint8_t> y(2 * half, 100), cb(2 * half), cr(2 * half, 128), cbcr(2 * half);
        for (size_t i = 0; i < 2 * half; ++i) {
          const uint8_t v = i < half ? before : after;
          cb[i] = v;
          cbcr[i] = i & 1 ? 128 : v;
        }
        OutputPlacement pl;
        pl.lineStep = 1, pl.progressive = 1, pl.fieldIndex = 1, pl.firstBand = firstBand;
        GuardedOutput out(stride * 2);
        const int32_t st =
            lines ? f->FormatLumaChromaLines(y.data() + half, cbcr.data() + half, out.data(), 0, 2, &pl)
                  : f->FormatPlanes(y.data() + half, cb.data() + half, cr.data() + half, out.data(), 0, 2, &pl);
        EXPECT_EQ(st, kFmtOk);
        // (the plain v210 rows lie a line apart whatever the stride)
        const std::vector<uint8_t> r = out.raster();
        return std::vector<uint8_t>(r.begin(), r.begin() + std::min<int64_t>(stride, avci::YuvRowBytes(k.componentType, kW)));
      };
      SCOPED_TRACE(testing::Message() << k.name << (lines ? " lines" : " planes"));
      EXPECT_EQ(line0(10, 30, 0), line0(20, 20, 1)) << "a later band: the mean of 10 and 30";
      EXPECT_EQ(line0(10, 30, 1), line0(30, 30, 1)) << "the first band: row 0 alone";
      EXPECT_NE(line0(20, 20, 1), line0(30, 30, 1));
      ++checked;
    }
  }
  EXPECT_EQ(checked, 12u + 5u);  // every line operation, the five SIMD classes with 8-bit planes
}

}  // namespace

namespace {

// The row bytes a FormatPlanes call stores: from 10-bit planes the line
// until the layout code is accepted, then a nonzero stride (YUV_UCHAR,
// YUV_USHORT_2_14, YUV_V210), or the pitch from the start (YUV_FLOAT), so a
// -3 leaves the line or the pitch; from 8-bit planes 2 W for YUV_UCHAR also
// when an odd width is refused, W x 4 for the SIMD YUV_USHORT_2_14 4:2:2
// path, nothing for the plain YUV_USHORT_2_14, the split-plane and the SIMD
// v210 operations. An odd width is refused before anything is written.
TEST(YuvOutputCalls, StoredRowBytes) {
  constexpr uint32_t kUnwritten = 12345;
  struct Case { const char* cls; uint16_t width; uint32_t stride, fieldOrder; int32_t status; uint32_t stored; };
  const Case cases[] = {
      {"CBaseDCTOutputFormatterYUV_V210_10BitIn", 48, 256, 0, kFmtBadFieldOrder, 128},
      {"COptDCTOutputFormatterYUV_V210_10BitIn", 48, 256, 3, kFmtBadFieldOrder, 128},
      {"CBaseDCTOutputFormatterYUV_V210_10BitIn", 48, 256, 1, kFmtOk, 256},
      {"CBaseDCTOutputFormatterYUV_V210_10BitIn", 48, 0, 1, kFmtOk, 128},
      {"CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn", 32, 256, 0, kFmtBadFieldOrder, 128},
      {"COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn", 32, 256, 4, kFmtOk, 256},
      {"CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", 32, 128, 3, kFmtBadFieldOrder, 64},
      {"COptDCTOutputFormatter_YUV_UCHAR_10BitIn", 32, 128, 1, kFmtOk, 128},
      {"CBaseDCTOutputFormatterYUV_FLOAT_10BitIn", 32, 512, 0, kFmtBadFieldOrder, 512},
      {"COptDCTOutputFormatter_YUV_FLOAT_10BitIn", 32, 0, 0, kFmtBadFieldOrder, 256},
      {"CBaseDCTOutputFormatter_YUV_UCHAR", 35, 0, 1, kFmtOddWidth, 70},
      {"COptDCTOutputFormatter_YUV_UCHAR", 35, 0, 1, kFmtOddWidth, 70},
      {"COptDCTOutputFormatterYUV_USHORT_2_14", 32, 0, 1, kFmtOk, 128},  // the SIMD 4:2:2 path: W x 4
      // Not written: the plain 2.14, split and SIMD v210 8-bit operations.
      {"CBaseDCTOutputFormatterYUV_USHORT_2_14", 32, 0, 1, kFmtOk, kUnwritten},
      {"CBaseOutputFormatter_YUV_10Bit_2_8", 32, 0, 1, kFmtOk, kUnwritten},
      {"COptOutputFormatter_YUV_10Bit_2_8", 32, 0, 1, kFmtOk, kUnwritten},
      {"COptDCTOutputFormatterYUV_V210", 32, 0, 1, kFmtOk, kUnwritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " stride " << c.stride << " layout " << c.fieldOrder);
    OutputFormatterMaker make = nullptr;
    for (const YuvClass& k : YuvClasses())
      if (k.name == c.cls) make = k.make;
    ASSERT_NE(make, nullptr);
    std::unique_ptr<CDCTOutputFormatter> f(make());
    FormatterInfo_t info = Info(1, c.stride);
    info.width = c.width;
    info.fieldOrder = c.fieldOrder;
    ASSERT_EQ(f->Initialize(&info), 0);
    f->lineElements = kUnwritten;
    Buffers b;
    OutputPlacement pl = b.Placement();
    EXPECT_EQ(f->FormatPlanes(b.Y(), b.C(), b.C(), b.dst.data(), 0, 2, &pl), c.status);
    EXPECT_EQ(f->lineElements, c.stored);
    if (c.status != kFmtOk) {
      EXPECT_TRUE(b.Untouched());
    }
  }
}

}  // namespace

namespace {

// The slots of the 8-bit-source classes (the slot table of
// Yuv8BitSource.cpp): before Initialize -1 (FormatPlanes not offered: 3
// whatever the state); a call of 0 rows answers 0 (3) and writes nothing.
// The line operations test ready (-1, not a call on an unloaded object);
// the planes these classes do not offer answer 3, not 0 with nothing done.
TEST(YuvOutputCalls, SlotAnswersOfThe8BitSourceClasses) {
  uint32_t classes = 0;
  for (const YuvClass& k : YuvClasses()) {
    if (k.tenBit) continue;
    ++classes;
    SCOPED_TRACE(k.name);
    const int32_t planesAnswer = PlanesNotOffered(k.name) ? kFmtNotOffered : kFmtOk;
    for (bool ready : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f(k.make());
      const FormatterInfo_t info = Info(1, 0);
      if (ready) {
        ASSERT_EQ(f->Initialize(&info), 0);
      }
      Buffers b;
      OutputPlacement pl = b.Placement();
      const auto* luma = reinterpret_cast<const uint8_t*>(b.Y());
      const auto* cbcr = reinterpret_cast<const uint8_t*>(b.C());
      const uint32_t rows = ready ? 0 : 2;
      EXPECT_EQ(f->FormatPlanes(b.Y(), b.C(), b.C(), b.dst.data(), 0, rows, &pl),
                planesAnswer == kFmtOk && !ready ? kFmtNotReady : planesAnswer);
      EXPECT_EQ(f->FormatLumaChromaLines(luma, cbcr, b.dst.data(), 0, rows, &pl), ready ? kFmtOk : kFmtNotReady);
      EXPECT_TRUE(b.Untouched());
    }
  }
  EXPECT_EQ(classes, 12u);
}

}  // namespace

namespace {

// YUV_UCHAR from 10-bit planes, a component order other than 1 and 2: the
// plain class writes the order of code 1; the SIMD class the order of code
// 2 at half and quarter resolution and that of code 1 at full size (never a
// stale raster reported as success).
TEST(YuvOutputCalls, UcharFrom10BitOrderFallbacks) {
  for (bool simd : {false, true}) {
    for (uint32_t d : {1u, 2u, 4u}) {
      auto run = [&](uint32_t order) {
        FormatterInfo_t info = Info(1, 0);
        info.resolution = d;
        info.componentOrder = order;
        auto f = Initialised<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn, COptDCTOutputFormatter_YUV_UCHAR_10BitIn>(
            simd, info);
        Buffers b;
        for (size_t i = 0; i < b.y.size(); ++i) b.y[i] = uint16_t(100 + 7 * (i % 97));
        for (size_t i = 0; i < b.c.size(); ++i) b.c[i] = uint16_t(300 + 5 * (i % 89));
        OutputPlacement pl = b.Placement();
        EXPECT_EQ(f->FormatPlanes(b.Y(), b.C(), b.C(), b.dst.data(), 0, 8, &pl), 0);
        return b.dst.raster();
      };
      SCOPED_TRACE(testing::Message() << "simd " << simd << " d " << d);
      const std::vector<uint8_t> one = run(1), two = run(2);
      ASSERT_NE(one, two);
      const bool codeTwo = simd && d != 1;
      for (uint32_t other : {0u, 3u, 8u}) EXPECT_EQ(run(other), codeTwo ? two : one) << other;
    }
  }
}

}  // namespace
