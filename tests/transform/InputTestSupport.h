// Test support of the input-formatter tests: an independent writer of each
// raster from 10-bit samples (stated from the rasters' byte layouts, not
// from the readers), whole-picture rasters in every buffer field order, and
// a description builder.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "transform/TransformFactory.h"
#include "transform/formatters/input/InputFormatter.h"
#include "YuvTestSupport.h"

namespace intest {

using avci::InRaster;

inline const char* Name(InRaster r) {
  static const char* n[] = {"uchar", "10_6", "2.14", "split", "float", "v210"};
  return n[int(r)];
}
constexpr uint32_t kComponentTypes[] = {1, 4, 8, 64, 32, 1024};
constexpr InRaster kAllRasters[] = {InRaster::kUchar,   InRaster::kUshort106, InRaster::kShort214,
                                    InRaster::kSplit28, InRaster::kFloat,     InRaster::kV210};

// Through the factory: the raster's component type in colour space 8.
inline std::unique_ptr<CDCTInputFormatter> Make(InRaster r, bool simd) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  return std::unique_ptr<CDCTInputFormatter>(factory.CreateInputFormatter(kComponentTypes[int(r)], 8));
}

inline uint32_t DefaultPitch(InRaster r, uint32_t w) {
  switch (r) {
    case InRaster::kUchar: case InRaster::kSplit28: return 2 * w;
    case InRaster::kUshort106: case InRaster::kShort214: return 4 * w;
    case InRaster::kFloat: return 8 * w;
    case InRaster::kV210: return (w + 47) / 48 * 128;
  }
  return 0;
}

inline void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline float FloatBits(uint32_t b) { float f; std::memcpy(&f, &b, 4); return f; }

// 2.14 of a 16-bit video code v: luma (v 1197 - 4900743) >> 12, chroma
// (v 37449 - 1227067392) >> 17.
inline int16_t To214(uint32_t x10, bool luma) {
  const int64_t v = int64_t(x10) * 64;
  return int16_t(luma ? (v * 1197 - 4900743) >> 12 : (v * 37449 - 1227067392) >> 17);
}
// Float of a 10-bit code: (x 64 - 4096) / 56064, (x 64 - 32768) / 57344 by
// the single-precision reciprocals.
inline float ToFloat(uint32_t x10, bool luma) {
  const int32_t t = int32_t(x10 * 64) - (luma ? 4096 : 32768);
  return float(t) * FloatBits(luma ? 0x3795A025u : 0x37924925u);
}

// Writes one line of w pixels (samples 10-bit; 8-bit for uchar) at line
// (and lsb, the split raster's LSB line).
inline void WriteLine(InRaster r, uint32_t order, const uint16_t* y, const uint16_t* cb,
                      const uint16_t* cr, uint32_t w, uint8_t* line, uint8_t* lsb) {
  for (uint32_t j = 0; j < w / 2; ++j) {
    const uint32_t s[4] = {y[2 * j], cb[j], y[2 * j + 1], cr[j]};  // Y0 Cb Y1 Cr
    const bool isLuma[4] = {true, false, true, false};
    const int at[4] = {order == 2 ? 1 : 0, order == 2 ? 0 : 1, order == 2 ? 3 : 2, order == 2 ? 2 : 3};
    switch (r) {
      case InRaster::kUchar:
        for (int q = 0; q < 4; ++q) line[4 * j + at[q]] = uint8_t(s[q]);
        break;
      case InRaster::kUshort106:
        for (int q = 0; q < 4; ++q) Put16(line + 8 * j + 2 * at[q], s[q] << 6);
        break;
      case InRaster::kShort214:
        for (int q = 0; q < 4; ++q) Put16(line + 8 * j + 2 * at[q], uint16_t(To214(s[q], isLuma[q])));
        break;
      case InRaster::kSplit28: {
        uint8_t low = 0;
        for (int q = 0; q < 4; ++q) {
          line[4 * j + at[q]] = uint8_t(s[q] >> 2);
          low |= uint8_t((s[q] & 3) << (2 * at[q]));
        }
        lsb[j] = low;
        break;
      }
      case InRaster::kFloat:
        for (int q = 0; q < 4; ++q) {
          const float f = ToFloat(s[q], isLuma[q]);
          std::memcpy(line + 16 * j + 4 * at[q], &f, 4);
        }
        break;
      case InRaster::kV210: {
        // Stream Cb Y0 Cr Y1 per pair, three 10-bit fields to a word, low first.
        const uint32_t stream[4] = {s[1], s[0], s[3], s[2]};
        for (int q = 0; q < 4; ++q) {
          const uint32_t i = 4 * (j % 3) + q;
          uint8_t* wp = line + 16 * (j / 3) + 4 * (i / 3);
          uint32_t word;
          std::memcpy(&word, wp, 4);
          word |= stream[q] << (10 * (i % 3));
          std::memcpy(wp, &word, 4);
        }
        break;
      }
    }
  }
}

// A whole 4:2:2 picture as a raster. Frame row r goes to line r (interleaved)
// or to line r / 2 of its field's block (separate fields: the first field,
// the even rows, has h - h / 2 lines, the second h / 2; the block at the
// start is the field the order stores first, the other follows its lines).
// The split raster is the combined buffer: per field area an LSB plane then
// an MSB plane.
struct RasterImage {
  std::vector<uint8_t> bytes;
  uint32_t pitch = 0;
  uint64_t msbStart = 0;  // split: the MSB plane's first line
  uint8_t* msb() { return bytes.data() + msbStart; }
  uint8_t* lsb() { return bytes.data(); }
};

inline RasterImage MakeRaster(InRaster r, const yuvtest::Picture& p, uint32_t fieldOrder,
                              uint32_t order, uint32_t pitch, uint32_t offset) {
  RasterImage img;
  const uint32_t w = p.width, h = p.height;
  img.pitch = pitch ? pitch : DefaultPitch(r, w);
  const uint64_t P = img.pitch;
  const bool sep = yuvtest::SeparateFields(fieldOrder);
  const bool split = r == InRaster::kSplit28;
  const uint64_t areaLines = !sep ? h : yuvtest::BottomFirst(fieldOrder) ? h / 2 : h - h / 2;
  // Split: LSB row k at (k * P) / 4 of its area, the area's MSB plane after
  // room for the LSB rows of the larger field (h - h / 2 of them), the
  // second area that and the first area's lines and the offset on.
  img.msbStart = split ? (sep ? h - h / 2 : h) * P / 4 : 0;
  const uint64_t field = areaLines * P + img.msbStart + offset;
  const uint64_t lastLines = sep ? h - areaLines : h;
  img.bytes.assign(size_t((sep ? field : 0) + std::max(areaLines, lastLines) * P + img.msbStart + 64), 0);
  for (uint32_t row = 0; row < h; ++row) {
    uint64_t block = 0, line = row;
    if (sep) {
      const bool first = yuvtest::BottomFirst(fieldOrder) ? (row & 1) : !(row & 1);
      block = first ? 0 : field;
      line = row / 2;
    }
    uint8_t* msbLine = img.bytes.data() + block + img.msbStart + line * P;
    uint8_t* lsbLine = split ? img.bytes.data() + block + line * P / 4 : nullptr;
    WriteLine(r, order, &p.y[size_t(row) * w], &p.cb[size_t(row) * (w / 2)],
              &p.cr[size_t(row) * (w / 2)], w, msbLine, lsbLine);
  }
  return img;
}

struct Desc {
  uint32_t chroma = 1, fieldOrder = 1, order = 1, depth = 10, pitch = 0, offset = 0;
  uint32_t width = 32, height = 16, cut = 0, frameMb = 1, layout = 0, sampleSize = 2,
           oneField = 0;
  uint16_t lumaMin = 0, lumaMax = 1023, chromaMin = 0, chromaMax = 1023;
};

inline FormatterInfo_t InfoOf(const Desc& d) {
  FormatterInfo_t i;
  i.chromaSubSampling = d.chroma;
  i.fieldOrder = d.fieldOrder;
  i.componentOrder = d.order;
  i.bitDepth = uint8_t(d.depth);
  i.inputLineBytes = d.pitch;
  i.secondFieldOffset = d.offset;
  i.width = uint16_t(d.width);
  i.height = uint16_t(d.height);
  i.cutLines = uint16_t(d.cut);
  i.frameBlocks = d.frameMb;
  i.blockLayout = d.layout;
  i.sampleSizeCode = d.sampleSize;
  i.oneField = d.oneField;
  i.lumaMin = d.lumaMin;
  i.lumaMax = d.lumaMax;
  i.chromaMin = d.chromaMin;
  i.chromaMax = d.chromaMax;
  i.colourSpace = 8;
  return i;
}

inline std::unique_ptr<CDCTInputFormatter> Configured(InRaster r, bool simd, const Desc& d) {
  auto f = Make(r, simd);
  const FormatterInfo_t info = InfoOf(d);
  EXPECT_EQ(f->Configure(&info), 0);
  return f;
}

}  // namespace intest
