// Decoded frames of class-100 (4:2:2) and class-50 (4:2:0) streams, as the
// independent decoder writes them, formatted in the engine's bands by the
// plain and SIMD classes, against the bytes the rules give.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/TestPaths.h"
#include "YuvTestSupport.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using namespace yuvtest;

namespace {

// Formats the first picture of each of five decoded files with six output settings, plain and
// SIMD. LoadFirstFrame turns the file's bytes into a Picture of 16-bit samples. For each setting a
// Layout describes the output, InfoFor derives from it what Initialize takes, and Reference and
// FormatInBands fill two guarded buffers of equal size that must match byte for byte. Reference
// reads the source picture itself and the formatter a copy, so every setting starts from the
// decoded samples.
struct Stream { const char* id; uint32_t w, h; bool is420, progressive; };

// Reads raw planes with no header, in the order Y, Cb, Cr, two bytes a sample. With 1080 chroma
// rows, a 1920x1080 frame needs 2 * (2073600 + 2 * 1036800) = 8294400 bytes; a shorter file gives
// false, and bytes past the first frame are ignored.
bool LoadFirstFrame(const Stream& s, Picture& p) {
  const std::vector<uint8_t> file = avcitest::ReadFileOrFail(avcitest::StreamPath(std::string(s.id) + "_testsrc", ".yuv"));
  p.width = s.w;
  p.height = s.h;
  p.is420 = s.is420;
  const size_t luma = size_t(s.w) * s.h, chroma = size_t(s.w / 2) * p.chromaRows();
  if (file.size() < 2 * (luma + 2 * chroma)) return false;
  auto take = [&](size_t offset, size_t n, std::vector<uint16_t>& v) {
    v.resize(n);
    // The low byte comes first: 0x34, 0x02 becomes 0x0234 = 564.
    for (size_t i = 0; i < n; ++i) v[i] = uint16_t(file[2 * (offset + i)] | (file[2 * (offset + i) + 1] << 8));
  };
  take(0, luma, p.y);
  take(luma, chroma, p.cb);
  take(luma + chroma, chroma, p.cr);
  return true;
}

TEST(YuvDecodedFrames, StreamsFormattedInBandsEqualTheRules) {
  const Stream streams[] = {{"3417", 1920, 1080, false, true}, {"3415", 1920, 1080, false, false},
                            {"3400", 960, 720, true, true}, {"3407", 1440, 1080, true, true},
                            {"3405", 1440, 1080, true, false}};
  struct Out { Raster r; uint32_t d, fo, order; bool convert; };
  const Out outs[] = {{kUchar, 1, 1, 2, false}, {kUchar, 1, 4, 1, true}, {kUchar, 2, 1, 2, false},
                      {kUchar, 4, 1, 1, true}, {kWord106, 1, 8, 2, false}, {kWord106, 1, 2, 1, true}};
  for (const Stream& s : streams) {
    Picture src;
    ASSERT_TRUE(LoadFirstFrame(s, src)) << s.id;
    for (const Out& o : outs) {
      for (bool simd : {false, true}) {
        SCOPED_TRACE(testing::Message() << s.id << " raster " << o.r << " d " << o.d << " fo " << o.fo
                                        << " conv " << o.convert << " simd " << simd);
        Layout l;
        l.raster = o.r;
        l.order = o.order;
        l.d = o.d;
        l.fieldOrder = o.fo;
        l.colorSpace = o.convert ? 4 : 8;
        l.convert = o.convert;
        l.progressive = s.progressive;
        l.simdClamp = simd;
        std::unique_ptr<CDCTOutputFormatter> f(
            o.r == kUchar ? (simd ? avci::MakeOptYuvUchar10BitIn() : avci::MakeBaseYuvUchar10BitIn())
                          : (simd ? avci::MakeOptYuvUshort10610BitIn() : avci::MakeBaseYuvUshort10610BitIn()));
        FormatterInfo_t info = InfoFor(l, src);
        ASSERT_EQ(f->Initialize(&info), 0);
        const size_t bytes = RasterBytes(l, s.w, s.h);
        GuardedOutput ref(bytes), got(bytes);
        Reference(src, l, ref.data());
        Picture p = src;  // 4:2:2 conversion works in place
        ASSERT_EQ(FormatInBands(*f, p, l, got.data(), 16, 0), 0);
        const std::vector<uint8_t> a = got.raster(), b = ref.raster();
        size_t at = 0;
        while (at < a.size() && a[at] == b[at]) ++at;
        ASSERT_EQ(at, a.size()) << "first difference at line " << at / Pitch(l, s.w) << " byte "
                                << at % Pitch(l, s.w);
        EXPECT_TRUE(got.GuardsIntact());
      }
    }
  }
}

}  // namespace
