// The module as a host drives it through the stand-in host: where the second
// field block lands with the host's field offset, what a thread count
// outside the pool's range answers, and the log of a null out-pointer
// through each of the component's faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/Guids.h"
#include "host/HostDecoder.h"
#include "tests/support/StreamUtil.h"
#include "tests/support/TestPaths.h"

using namespace avcihost;

namespace {

const char* kModule = AVCI_MODULE_PATH;
constexpr uint8_t kGuard = 0xA5;

std::vector<uint8_t> FirstFrame(uint32_t id) {
  return avcitest::FirstCodedFrame(
      avcitest::ReadFileOrFail(avcitest::StreamPath(std::to_string(id) + "_testsrc", ".264")));
}

// Decodes one frame through the host into a buffer filled with kGuard; the
// whole buffer afterwards. The host's guard areas around the buffer stay
// as they were.
std::vector<uint8_t> DecodeGuarded(uint32_t id, const OutputChoice& choice, const std::vector<uint8_t>& frame,
                                   uint32_t* rowBytes = nullptr, uint32_t* lines = nullptr) {
  HostDecoder decoder;
  std::string error;
  EXPECT_TRUE(decoder.Open(kModule, id, choice, 2, &error)) << error;
  if (!error.empty()) return {};
  const size_t bytes = decoder.Geometry().Bytes();
  if (rowBytes) *rowBytes = decoder.Geometry().rowBytes;
  if (lines) *lines = decoder.Geometry().lines;
  std::memset(const_cast<uint8_t*>(decoder.Picture()), kGuard, bytes);
  EXPECT_EQ(decoder.Decode(frame.data(), frame.size()), 0u);
  EXPECT_TRUE(decoder.GuardsIntact()) << "written outside the buffer";
  std::vector<uint8_t> picture(decoder.Picture(), decoder.Picture() + bytes);
  EXPECT_TRUE(decoder.Close());
  return picture;
}

struct PlacementCase {
  uint32_t id;
  uint32_t componentType;  // YCbCr 1, 4, 8, 0x20, 0x40 (split planes), 0x400; RGB 1, 4, 8, 16
  uint32_t colorSpace;     // 8 with class 100 and 8-bit: the core writes the output itself; 2 RGB
  uint32_t fieldOrder;     // 4 or 128 first field first, 8 or 256 second field first
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.id << " type " << c.componentType << " colour space " << c.colorSpace << " order " << c.fieldOrder;
}

std::vector<PlacementCase> PlacementCases() {
  // Interlaced rasters take 4 and 8, progressive ones 128 and 256; ids
  // 3400-3409 are class 50 (4:2:0 planes), 3410-3419 class 100 (4:2:2).
  struct Row {
    uint32_t id, firstFirst, secondFirst;
  } const rows[] = {{3405, 4, 8}, {3406, 4, 8}, {3415, 4, 8}, {3416, 4, 8},
                    {3400, 128, 256}, {3407, 128, 256}, {3410, 128, 256}, {3417, 128, 256}};
  // Every output family with field areas: the YCbCr types (8-bit also in
  // colour space 4) and the RGB types.
  struct Family {
    uint32_t type, colorSpace;
  } const families[] = {{1, 8}, {1, 4}, {4, 8}, {8, 8}, {0x20, 8}, {0x40, 8}, {0x400, 8},
                        {1, 2}, {4, 2}, {8, 2}, {16, 2}};
  std::vector<PlacementCase> cases;
  for (const Row& r : rows)
    for (uint32_t order : {r.firstFirst, r.secondFirst})
      for (const Family& f : families) {
        // The first three families on every raster, the others on one
        // interlaced and one progressive raster of each class.
        const bool everyRaster = f.colorSpace != 2 && f.type <= 4;
        const bool oneRaster = r.id == 3405 || r.id == 3415 || r.id == 3400 || r.id == 3410;
        if (everyRaster || oneRaster) cases.push_back({r.id, f.type, f.colorSpace, order});
      }
  return cases;
}

class FieldOffsetPlacement : public ::testing::TestWithParam<PlacementCase> {};

// The second field block starts at its field area + offset (the area: pitch
// x (H / 2); for the split planes, whose blocks each hold an LSB plane and
// then the MSB plane, M + M / 4 with M = pitch x (H / 2)); the bytes of the
// gap stay as the host left them, nothing is written outside the buffer,
// and both blocks hold what they hold without an offset. The offset reaches
// the formatters on every road, for the split planes in both planes.
TEST_P(FieldOffsetPlacement, SecondFieldBlockStartsAfterTheOffset) {
  const PlacementCase c = GetParam();
  const std::vector<uint8_t> frame = FirstFrame(c.id);
  ASSERT_FALSE(frame.empty());
  OutputChoice choice;
  choice.componentType = c.componentType;
  choice.colorSpace = c.colorSpace;
  choice.fieldOrder = c.fieldOrder;
  if (c.colorSpace == 2) choice.componentOrder = 8;  // B G R A
  uint32_t pitch = 0, lines = 0;
  const std::vector<uint8_t> plain = DecodeGuarded(c.id, choice, frame, &pitch, &lines);
  constexpr uint32_t kOffset = 4096;
  choice.fieldOffset = kOffset;
  const std::vector<uint8_t> shifted = DecodeGuarded(c.id, choice, frame);
  ASSERT_EQ(shifted.size(), plain.size() + kOffset);
  const size_t m = size_t(pitch) * (lines / 2);
  const size_t half = c.componentType == 0x40 ? m + m / 4 : m;
  ASSERT_EQ(2 * half, plain.size());
  EXPECT_EQ(std::count(plain.begin(), plain.end(), kGuard) < std::ptrdiff_t(plain.size() / 4), true)
      << "the frame was not written";
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + half, shifted.begin())) << "first block";
  const auto gap = shifted.begin() + half;
  EXPECT_EQ(std::count(gap, gap + kOffset, kGuard), std::ptrdiff_t(kOffset)) << "written into the gap";
  EXPECT_TRUE(std::equal(plain.begin() + half, plain.end(), gap + kOffset)) << "second block";
}

INSTANTIATE_TEST_SUITE_P(Interlaced, FieldOffsetPlacement, ::testing::ValuesIn(PlacementCases()),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) {
                           const PlacementCase& c = info.param;
                           return std::to_string(c.id) + "_type" + std::to_string(c.componentType) + "_cs" +
                                  std::to_string(c.colorSpace) + "_order" + std::to_string(c.fieldOrder);
                         });

// The host's buffer for the split planes in separate fields holds both
// fields' LSB and MSB planes and the field offset: 1920 x 1080 at pitch
// 3840 gives two areas of 5/4 x 540 x 3840 = 2,592,000 bytes, 5,188,096
// with an offset of 4096. That size decodes; one byte less is refused (45)
// with nothing written, on both classes (the host's buffer is outside
// input: a short one must not be written past its end).
TEST(HostBufferCheck, SplitPlanesNeedBothFieldAreasAndTheOffset) {
  constexpr uint32_t kOffset = 4096, kNeeded = 2 * 2592000 + kOffset;
  for (uint32_t id : {3405u, 3415u}) {
    SCOPED_TRACE(id);
    const std::vector<uint8_t> frame = FirstFrame(id);
    ASSERT_FALSE(frame.empty());
    OutputChoice choice;
    choice.componentType = 0x40;
    choice.fieldOrder = 4;
    choice.fieldOffset = kOffset;
    HostDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(kModule, id, choice, 2, &error)) << error;
    EXPECT_EQ(decoder.Geometry().Bytes(), size_t(kNeeded));
    void* store = nullptr;
    ASSERT_EQ(posix_memalign(&store, 16, kNeeded), 0);
    uint8_t* picture = static_cast<uint8_t*>(store);
    auto* in = new HostBuffer();
    auto* out = new HostBuffer();
    in->Describe(const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()), 0, 0);
    for (uint32_t size : {kNeeded - 1, kNeeded}) {
      std::memset(picture, kGuard, kNeeded);
      out->Describe(picture, size, 3840, kOffset);
      const bool fits = size == kNeeded;
      EXPECT_EQ(decoder.Codec()->ProcessFrame(in, out), fits ? 0u : 45u) << size;
      const std::ptrdiff_t untouched = std::count(picture, picture + kNeeded, kGuard);
      if (fits) {
        EXPECT_LT(untouched, std::ptrdiff_t(kNeeded / 4)) << "the frame was not written";
      } else {
        EXPECT_EQ(untouched, std::ptrdiff_t(kNeeded)) << "a refused frame wrote";
      }
    }
    in->Release();
    out->Release();
    std::free(store);
    EXPECT_TRUE(decoder.Close());
  }
}

// An RGB component order the host's raster table gives no row length
// (order 1): a buffer that states no row bytes gets none from the
// converter, and the frame is refused (45) with nothing written, since the
// decoder would pick a pitch the buffer's size was never measured against.
// With the host's own pitch the frame passes the check and goes to the
// decoder.
TEST(HostBufferCheck, RgbOrderWithoutARowLengthNeedsTheHostsPitch) {
  const std::vector<uint8_t> frame = FirstFrame(3410);
  ASSERT_FALSE(frame.empty());
  OutputChoice choice;
  choice.colorSpace = 2;
  choice.componentOrder = 1;
  HostDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(kModule, 3410, choice, 2, &error)) << error;
  EXPECT_EQ(decoder.Geometry().rowBytes, 0u);
  const uint32_t pitch = 4 * decoder.Geometry().width;
  const size_t bytes = size_t(pitch) * decoder.Geometry().lines;
  void* store = nullptr;
  ASSERT_EQ(posix_memalign(&store, 16, bytes), 0);
  uint8_t* picture = static_cast<uint8_t*>(store);
  auto* in = new HostBuffer();
  auto* out = new HostBuffer();
  in->Describe(const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()), 0, 0);
  std::memset(picture, kGuard, bytes);
  out->Describe(picture, uint32_t(bytes), 0, 0);
  EXPECT_EQ(decoder.Codec()->ProcessFrame(in, out), 45u);
  EXPECT_EQ(std::count(picture, picture + bytes, kGuard), std::ptrdiff_t(bytes)) << "a refused frame wrote";
  out->Describe(picture, uint32_t(bytes), pitch, 0);
  EXPECT_NE(decoder.Codec()->ProcessFrame(in, out), 45u);
  in->Release();
  out->Release();
  std::free(store);
  EXPECT_TRUE(decoder.Close());
}

// The pool holds at most 16 workers: 17 is refused (36, the translation of
// the pool's -1); a count below 1 removes every lane and answers 0, and
// frames then fail.
TEST(HostThreadCount, SixteenAcceptedSeventeenRefusedBelowOneRemovesTheLanes) {
  const std::vector<uint8_t> frame = FirstFrame(3410);
  ASSERT_FALSE(frame.empty());
  struct Case {
    uint32_t count, answer, frameResult;
  } cases[] = {{16, 0, 0}, {17, 36, 36}, {0xFFFFFFFFu, 0, 36}};
  for (const Case& c : cases) {
    HostDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(kModule, 3410, OutputChoice(), 0, &error)) << error;
    EXPECT_EQ(decoder.Codec()->SetAttribute(kAttrThreadCount, c.count), c.answer) << c.count;
    EXPECT_EQ(decoder.Decode(frame.data(), frame.size()), c.frameResult) << c.count;
    if (c.answer == 0 && c.frameResult == 0) {
      uint32_t read = 0;
      EXPECT_EQ(decoder.Codec()->GetAttribute(kAttrThreadCount, &read), 0u);
      EXPECT_EQ(read, c.count);
    }
    EXPECT_TRUE(decoder.Close());
  }
}

// QueryInterface with a null out-pointer answers 0x80000003 and logs the
// component's text, whichever face it comes through.
TEST(HostFaces, NullOutPointerIsLoggedOnEveryFace) {
  HostDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(kModule, 3410, OutputChoice(), 1, &error)) << error;
  ICodec* codec = decoder.Codec();
  IKXDebug* debug = nullptr;
  ASSERT_EQ(codec->QueryInterface(kIID_IKXDebug, reinterpret_cast<void**>(&debug)), 0u);
  IQRFUnknown* unknown = nullptr;
  ASSERT_EQ(codec->QueryInterface(kIID_IQRFUnknown, reinterpret_cast<void**>(&unknown)), 0u);
  decoder.TakeLogLines();
  const struct {
    const char* face;
    IQRFUnknown* object;
  } faces[] = {{"ICodec", codec}, {"IKXDebug", debug}, {"IQRFUnknown", unknown}};
  for (const auto& f : faces) {
    EXPECT_EQ(f.object->QueryInterface(kIID_ICodec, nullptr), 0x80000003u) << f.face;
    const std::vector<std::string> lines = decoder.TakeLogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "log: H264IFrameDecoder: Ivalid pointer\n"), 1) << f.face;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "debug: H264IFrameDecoder: Ivalid pointer\n"), 1) << f.face;
  }
  debug->Release();
  unknown->Release();
  EXPECT_TRUE(decoder.Close());
}

}  // namespace
