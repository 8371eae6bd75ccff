// Calls whose geometry reaches past the picture the description gives:
// bands, lines and macroblock rows below the picture, runs past the line,
// 4:2:0 lines outside their field area, and derived pitches too short for
// the pixels a class reads or writes. Each is refused with -7 and touches
// nothing of a buffer exactly as large as the description says; the same
// call that fits is carried out inside that buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/input/InputFormatter.h"

namespace {

// A buffer of `bytes` with canary bytes behind it.
struct Guarded {
  static constexpr uint8_t kCanary = 0xC3;
  // The usable bytes get the canary value too, not just the 64 behind them. Untouched can
  // therefore test the whole vector after a refused call, while GuardIntact looks only at the tail
  // after an accepted one.
  explicit Guarded(size_t bytes) : b(bytes + 64, kCanary), n(bytes) {}
  uint8_t* data() { return b.data(); }
  bool Untouched() const {
    for (uint8_t v : b)
      if (v != kCanary) return false;
    return true;
  }
  bool GuardIntact() const {
    for (size_t i = n; i < b.size(); ++i)
      if (b[i] != kCanary) return false;
    return true;
  }
  std::vector<uint8_t> b;
  size_t n;
};

// Looks a class up by name in a factory table and returns the maker of its plain or its SIMD
// column. A column's name may be null and is then skipped. An unknown name gives nullptr, which
// the tests assert against, so a misspelt class fails instead of being passed over. Maker appears
// only in the return type, so callers have to name both template arguments.
template <class Row, class Maker>
Maker MakerOf(const Row* rows, uint32_t count, const std::string& name) {
  for (uint32_t i = 0; i < count; ++i) {
    if (rows[i].baseName && name == rows[i].baseName) return rows[i].makeBase;
    if (rows[i].optName && name == rows[i].optName) return rows[i].makeOpt;
  }
  return nullptr;
}

// Macroblock counts round up: 32 by 8 gives two columns and one row, though that row has 16 lines
// and the picture only 8. Several cases rest on that gap. The cases then change single fields of
// this base description.
FormatterInfo_t Picture(uint16_t w, uint16_t h, uint32_t chroma, uint32_t order, uint32_t cs) {
  FormatterInfo_t i;
  i.width = w, i.height = h, i.mbColumns = uint16_t((w + 15) / 16), i.mbRows = uint16_t((h + 15) / 16);
  i.chromaSubSampling = chroma, i.componentOrder = order, i.colourSpace = cs;
  i.fieldOrder = 1, i.resolution = 1, i.bitDepth = 8;
  i.lumaMax = i.chromaMax = 1023;
  i.blockLayout = 3;
  return i;
}

// Planes of 16-bit (or 8-bit) samples with room for eight rows before and
// after the pointers (the 4:2:0 schedule reads neighbour rows).
struct Planes {
  // Both planes have the full width w, which is more than subsampled chroma needs, and one chroma
  // plane serves as Cb and Cr. The source is thus larger than what the cases ask for, and only the
  // output buffer is tight.
  explicit Planes(uint32_t w, uint32_t rows) : y(size_t(w) * (rows + 16), 0x80), c(size_t(w) * (rows + 16), 0x80), w(w) {}
  const uint16_t* Y() const { return y.data() + 8 * w; }
  const uint16_t* C() const { return c.data() + 8 * w; }
  std::vector<uint16_t> y, c;
  uint32_t w;
};

struct OutputCase {
  const char* what;
  const char* cls;
  FormatterInfo_t info;
  uint32_t componentType;
  // Makes the call in its fitting or its overreaching form. The two forms should differ in one
  // argument only, so that the refusal can be pinned on it.
  std::function<int32_t(CDCTOutputFormatter& f, uint8_t* out, bool fits)> call;
  std::function<void(FormatterInfo_t& i, bool fits)> vary = nullptr;  // the description of each call
};

// Gives the exact size of the output for a description: the longer of the RGB and YCbCr line
// lengths, or the explicit lineBytes if that is larger, extended over the height for the given
// field order. No slack may be added, since any write beyond the picture has to land in the
// canary.
size_t OutputBytes(const FormatterInfo_t& i, uint32_t componentType) {
  const int64_t line = std::max(avci::OutputRowBytes(componentType, i.colourSpace, i.componentOrder, i.width),
                                avci::YuvRowBytes(componentType, i.width));
  const uint64_t pitch = std::max<uint64_t>(i.lineBytes, uint64_t(line));
  return size_t(avci::OutputBufferBytes(componentType, pitch, i.height, i.fieldOrder));
}

TEST(CallerGeometry, OutputCallsStayInsideThePicture) {
  const Planes p(64, 32);
  // Room for four macroblocks of 768 samples, the longest run any case requests, even though YCbCr
  // macroblocks use only 512 samples each.
  const std::vector<int16_t> blocks(4 * 768, 0x1000);
  auto planes = [&](CDCTOutputFormatter& f, uint8_t* out, uint32_t first, uint32_t rows, OutputPlacement* pl) {
    return f.FormatPlanes(p.Y(), p.C(), p.C(), out, first, rows, pl);
  };
  // The planes are passed as bytes here. On the 8-line pictures below, a row count of 4 fits and 8
  // is refused.
  auto lines = [&](CDCTOutputFormatter& f, uint8_t* out, uint32_t rows) {
    OutputPlacement pl;
    return f.FormatLumaChromaLines(reinterpret_cast<const uint8_t*>(p.Y()), reinterpret_cast<const uint8_t*>(p.C()),
                                   out, 0, rows, &pl);
  };
  // Field order 4 stores the fields separately, so each field of this 16-line picture has an area
  // of 8 lines.
  FormatterInfo_t split420 = Picture(32, 16, 256, 1, 8);
  split420.fieldOrder = 4;
  // Separate fields of 15 lines: the first field 8 lines, the second 7; a
  // 16-line macroblock row puts 8 lines in each field's block, one past the
  // field with 7 unless the last row is cut by one.
  FormatterInfo_t odd4 = Picture(32, 15, 1, 1, 8), odd8 = odd4;
  odd4.fieldOrder = 4, odd8.fieldOrder = 8;
  auto oddFields = [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) {
    OutputPlacement pl;
    // cutLines is 1 in both forms and counts only in the last macroblock row: with the flag set,
    // 16 - 1 = 15 lines are written, 8 and 7 for the two fields.
    pl.lastBlockRow = fits ? 1 : 0;
    f.cutLines = 1;
    return f.FormatBlocks(blocks.data(), out, 0, 2, &pl);
  };
  // With component order 8 a pixel has four bytes, so a derived line is 32 * 4 = 128 bytes. Under
  // order 0x40 it shrinks to 96 while the classes still write 128.
  const FormatterInfo_t rgb = Picture(32, 8, 1, 8, 2);
  // Order 0x40 (R G B) has three components a pixel; these classes write four.
  auto order = [](FormatterInfo_t& i, bool fits) { i.componentOrder = fits ? 8 : 0x40; };
  // Each case overreaches in one way. A band of 8 rows starting at row 4 ends at row 12 of an
  // 8-line picture, for instance, and the fitting form starts at row 0 instead. The component type
  // is used only to size the buffer and has to agree with the class named beside it.
  const OutputCase cases[] = {
      {"10-bit band past the picture", "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", Picture(32, 8, 1, 1, 8), 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) { return planes(f, out, fits ? 0 : 4, 8, nullptr); }},
      {"4:2:0 split-plane lines outside their field area", "CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn", split420, 0x40,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) {
         OutputPlacement pl;
         // Only lineStep differs between the two forms: with step 1 the eight rows stay within the
         // field's 8 lines, with step 2 they reach twice as far down.
         pl.fieldIndex = 1, pl.firstBand = pl.lastBand = 1, pl.lineStep = fits ? 1 : 2;
         // The low bits of 64 elements take 64 / 4 = 16 bytes a line, so 8 lines fill 128 bytes
         // and the upper bytes start right behind them.
         pl.auxOutput1 = out, pl.auxOutput2 = out + 8 * 64 / 4;  // LSB, then MSB of each field block
         return planes(f, out, 0, 8, &pl);
       }},
      {"8-bit planes past the picture", "CBaseDCTOutputFormatter_YUV_UCHAR", Picture(32, 8, 1, 1, 8), 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) { return planes(f, out, 0, fits ? 8 : 12, nullptr); }},
      {"8-bit lines past the picture", "CBaseDCTOutputFormatterYUV_USHORT_10_6", Picture(32, 8, 1, 1, 8), 4,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) { return lines(f, out, fits ? 4 : 8); }},
      {"RGB lines past the picture", "CBaseDCTOutputFormatter_RGB_UCHAR", rgb, 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) { return lines(f, out, fits ? 4 : 8); }},
      {"RGB band past the picture", "CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn", rgb, 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) { return planes(f, out, fits ? 0 : 4, 8, nullptr); }},
      {"four RGB components on a derived line of three", "CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn", rgb, 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool) { return planes(f, out, 0, 8, nullptr); }, order},
      {"8-bit RGB planes, four components on a derived line of three", "CBaseDCTOutputFormatter_RGB_UCHAR", rgb, 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool) { return planes(f, out, 0, 8, nullptr); }, order},
      {"RGB blocks, four components on a derived line of three", "CBaseDCTOutputFormatter_RGB_UCHAR",
       Picture(32, 16, 1, 8, 2), 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool) {
         OutputPlacement pl;
         return f.FormatBlocks(blocks.data(), out, 0, 2, &pl);
       }, order},
      {"macroblock row below the picture", "CBaseDCTOutputFormatter_YUV_UCHAR", Picture(32, 8, 1, 1, 8), 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) {
         OutputPlacement pl;
         pl.lastBlockRow = fits ? 1 : 0;
         // The picture has 8 lines and a macroblock row 16. The fitting call drops the lower 8
         // through lastBlockRow; without that flag the cut is not applied and the row runs below
         // the picture.
         f.cutLines = 8;
         return f.FormatBlocks(blocks.data(), out, 0, 2, &pl);
       }},
      {"macroblock run past the line", "CBaseDCTOutputFormatter_YUV_UCHAR", Picture(32, 16, 1, 1, 8), 1,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) {
         OutputPlacement pl;
         // Two macroblocks are the full 32 pixels of the line; a third would continue into the
         // next line, and on the last line past the buffer.
         return f.FormatBlocks(blocks.data(), out, 0, fits ? 2 : 3, &pl);
       }},
      {"macroblock row past the second field of an odd height", "CBaseDCTOutputFormatter_YUV_UCHAR", odd4, 1,
       oddFields},
      {"macroblock row past the stored-first field of an odd height", "COptDCTOutputFormatter_YUV_UCHAR", odd8, 1,
       oddFields},
      {"v210 macroblock run past the pitch", "CBaseDCTOutputFormatterYUV_V210", Picture(48, 16, 1, 1, 8), 0x400,
       [&](CDCTOutputFormatter& f, uint8_t* out, bool fits) {
         OutputPlacement pl;
         // v210 packs six pixels into 16 bytes, so 48 pixels fill a 128-byte line exactly and
         // leave no padding in which a fourth macroblock could hide.
         return f.FormatBlocks(blocks.data(), out, 0, fits ? 3 : 4, &pl);
       }},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    const OutputFormatterMaker make = MakerOf<OutputFormatterRow, OutputFormatterMaker>(
        kOutputFormatterRows, kOutputFormatterRowCount, c.cls);
    ASSERT_NE(make, nullptr) << c.cls;
    // The overreaching form runs first. Each form gets its own formatter and buffer, so a cutLines
    // value set by one call cannot carry over into the other.
    for (bool fits : {false, true}) {
      FormatterInfo_t info = c.info;
      // Has to come before Initialize and before the buffer is sized, because both depend on the
      // changed description.
      if (c.vary) c.vary(info, fits);
      std::unique_ptr<CDCTOutputFormatter> f(make());
      // Initialize must succeed for the overreaching form as well; the geometry is judged when the
      // formatting call arrives with its rows or macroblocks.
      ASSERT_EQ(f->Initialize(&info), kFmtOk);
      Guarded out(OutputBytes(info, c.componentType));
      const int32_t st = c.call(*f, out.data(), fits);
      if (fits) {
        EXPECT_EQ(st, kFmtOk);
        // Guards against a call that reports success without doing anything, which would pass the
        // canary check just as well.
        EXPECT_FALSE(out.Untouched());
        EXPECT_TRUE(out.GuardIntact());
      } else {
        EXPECT_EQ(st, kFmtBadGeometry);
        EXPECT_TRUE(out.Untouched());
      }
    }
  }
}

struct InputCase {
  const char* what;
  const char* cls;
  FormatterInfo_t info;
  uint32_t componentType;
  bool extract;
  // Unlike in OutputCase this is required, as the loop calls it without a null check. It sets the
  // description or the macroblock count for the form being run.
  std::function<void(FormatterInfo_t& i, uint32_t& count, bool fits)> vary;
};

TEST(CallerGeometry, InputCallsStayInsideThePicture) {
  FormatterInfo_t yuv = Picture(32, 16, 1, 1, 8), rgb = Picture(32, 16, 1, 8, 2);
  FormatterInfo_t rgbBlocks = Picture(32, 16, 4, 8, 2);
  // Layout 7 marks macroblocks made of R, G, B blocks, as the classes with DCTRGB in their name
  // expect.
  rgbBlocks.blockLayout = 7;
  // Only the height changes. The macroblock count was worked out for 16 lines and stays at one
  // row, so at height 8 that row reaches below the picture.
  auto below = [](FormatterInfo_t& i, uint32_t&, bool fits) { i.height = fits ? 16 : 8; };
  auto past = [](FormatterInfo_t&, uint32_t& count, bool fits) { count = fits ? 2 : 3; };
  // The explicit pitches sit just around the need: 32 pixels of four bytes are 128, and 124 is one
  // pixel short. In the field cases the 16 lines of a macroblock are taken from every second line,
  // so they span 32 lines and a height of 16 is not enough.
  const InputCase cases[] = {
      {"YCbCr macroblock row below the picture", "CBaseDCTInputFormatter_YUV_UCHAR", yuv, 1, false, below},
      {"YCbCr macroblock run past the pitch", "COptDCTInputFormatter_YUV_UCHAR", yuv, 1, false, past},
      {"RGB macroblock row below the picture", "CBaseDCTInputFormatter_RGB_UCHAR", rgb, 1, false, below},
      {"RGB macroblock run past the pitch (SIMD)", "COptDCTInputFormatter_RGB_UCHAR", rgb, 1, false, past},
      {"RGB block row below the picture", "CBaseDCTRGBInputFormatter_RGB_UCHAR", rgbBlocks, 1, false, below},
      // Order 0x40 still reads four-element pixels (RgbInput.DerivedPitchOfFourElements).
      {"RGB plane rows past an explicit pitch", "CBaseDCTInputFormatter_RGB_UCHAR", rgb, 1, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.componentOrder = 0x40, i.inputLineBytes = fits ? 128 : 124; }},
      {"RGB plane rows past an explicit pitch (SIMD)", "COptDCTInputFormatter_RGB_UCHAR", rgb, 1, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.componentOrder = 0x40, i.inputLineBytes = fits ? 128 : 124; }},
      // A field walk stays inside the described lines (reading past them would
      // read outside the caller's memory); no cut line is read.
      {"YCbCr field macroblocks over interleaved fields of one field's height", "CBaseDCTInputFormatter_YUV_UCHAR",
       yuv, 1, false, [](FormatterInfo_t& i, uint32_t&, bool fits) { i.frameBlocks = 0, i.height = fits ? 32 : 16; }},
      {"YCbCr field macroblocks over interleaved fields (SIMD)", "COptDCTInputFormatter_YUV_V210", yuv, 0x400, false,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.frameBlocks = 0, i.height = fits ? 32 : 16; }},
      {"RGB field macroblocks over interleaved fields", "CBaseDCTInputFormatter_RGB_UCHAR", rgb, 1, false,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.frameBlocks = 0, i.height = fits ? 32 : 16; }},
      {"RGB field macroblocks over interleaved fields (SIMD)", "COptDCTInputFormatter_RGB_UCHAR", rgb, 1, false,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.frameBlocks = 0, i.height = fits ? 32 : 16; }},
      {"RGB block field macroblocks over interleaved fields", "COptDCTRGBInputFormatter_RGB_UCHAR", rgbBlocks, 1,
       false, [](FormatterInfo_t& i, uint32_t&, bool fits) { i.frameBlocks = 0, i.height = fits ? 32 : 16; }},
      {"YCbCr planes of a field walk over every line", "COptDCTInputFormatter_YUV_FLOAT", yuv, 32, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.frameBlocks = fits ? 1 : 0; }},
      {"YCbCr planes of the cut lines below the picture", "CBaseDCTInputFormatter_YUV_UCHAR", yuv, 1, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.cutLines = fits ? 0 : 4; }},
      {"RGB planes of the cut lines below the picture", "CBaseDCTInputFormatter_RGB_UCHAR", rgb, 1, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.cutLines = fits ? 0 : 4; }},
      {"RGB planes of the cut lines below the picture (SIMD)", "COptDCTInputFormatter_RGB_UCHAR", rgb, 1, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.cutLines = fits ? 0 : 4; }},
      {"YCbCr pitch below a line", "CBaseDCTInputFormatter_YUV_UCHAR", yuv, 1, true,
       [](FormatterInfo_t& i, uint32_t&, bool fits) { i.inputLineBytes = fits ? 0 : 60; }},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    const InputFormatterMaker make = MakerOf<InputFormatterRow, InputFormatterMaker>(
        kInputFormatterRows, kInputFormatterRowCount, c.cls);
    ASSERT_NE(make, nullptr) << c.cls;
    for (bool fits : {false, true}) {
      FormatterInfo_t info = c.info;
      // Two macroblocks fill the 32-pixel line; only the run-past-the-pitch cases change this, to
      // 3.
      uint32_t count = 2;
      c.vary(info, count, fits);
      std::unique_ptr<CDCTInputFormatter> f(make());
      ASSERT_EQ(f->Configure(&info), kFmtOk);
      // Uses the explicit pitch when one is given and otherwise the derived line length. With an
      // explicit pitch below a line the raster really is that short.
      const uint64_t pitch = info.inputLineBytes ? info.inputLineBytes
                                                 : uint64_t(avci::OutputRowBytes(c.componentType, info.colourSpace,
                                                                                 info.componentOrder, info.width));
      const std::vector<uint8_t> raster(size_t(pitch) * info.height, 0x40);  // exactly the picture
      // Depends on the configured formatter, so it follows Configure. For blocks it allows 768
      // samples of two bytes per macroblock, which also covers the 512 of YCbCr.
      const size_t outBytes = c.extract ? size_t(avci::PlaneBufferBytes(*f)) : size_t(count) * 768 * 2;
      Guarded out(outBytes);
      // The row count includes the cut lines, so cutLines 4 asks for 20 rows of a 16-line picture,
      // while cutLines 0 asks for exactly the picture.
      const int32_t st = c.extract ? f->ExtractPlanes(raster.data(), out.data(), 0, info.height + info.cutLines, nullptr)
                                   : f->FillBlocks(raster.data(), reinterpret_cast<int16_t*>(out.data()), 0, count, nullptr);
      if (fits) {
        EXPECT_EQ(st, kFmtOk);
        EXPECT_TRUE(out.GuardIntact());
      } else {
        EXPECT_EQ(st, kFmtBadGeometry);
        // An overread of the raster leaves no mark in a canary, so for input the evidence of a
        // refusal is the status together with an output buffer that was never written.
        EXPECT_TRUE(out.Untouched());
      }
    }
  }
}

}  // namespace
