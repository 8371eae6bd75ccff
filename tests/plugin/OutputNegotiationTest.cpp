// The component offers what its capability rows list and the engine's
// formatter handler builds: a negotiation succeeds exactly for those
// outputs, and a refusal says why in the log before any lane is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "H264IFrameDecoder/H264OutputFormatter.h"
#include "host/HostDecoder.h"
#include "plugin/FormatTables.h"
#include "tests/support/StreamUtil.h"
#include "tests/support/TestPaths.h"
#include "transform/TransformFactory.h"

using namespace avcihost;

namespace {

// The first coded frame of a test stream.
std::vector<uint8_t> FirstFrame(uint32_t id) {
  return avcitest::FirstCodedFrame(
      avcitest::ReadFileOrFail(avcitest::StreamPath(std::to_string(id) + "_testsrc", ".264")));
}

// What the component offers, as the capability rows and the formatter
// families give it: at full resolution the YCbCr types 1 (8-bit), 4, 8,
// 0x20 (float), 0x40 (split planes) and 0x400 (v210) in colour spaces 4 and
// 8 and the RGB types 1, 4, 8 and 16 in colour space 2; at half and quarter
// resolution the 8-bit packed output in colour spaces 4 and 8 alone.
bool Offered(uint32_t type, uint32_t cs, uint32_t res) {
  const bool yuv = cs == 4 || cs == 8;
  if (res == 2 || res == 4) return yuv && type == 1;
  if (res != 1) return false;
  if (yuv) return type == 1 || type == 4 || type == 8 || type == 0x20 || type == 0x40 || type == 0x400;
  return cs == 2 && (type == 1 || type == 4 || type == 8 || type == 16);
}

// The log line a refusal gives.
std::string RefusalText(uint32_t type, uint32_t cs, uint32_t res) {
  if (res != 1 && res != 2 && res != 4)
    return "H264IFrameDecoder: Output resolution " + std::to_string(res) + " not offered: 1 full, 2 half or 4 quarter\n";
  if (res != 1)
    return "H264IFrameDecoder: Output at resolution " + std::to_string(res) +
           " is 8-bit packed 4:2:2 YCbCr only: component type " + std::to_string(type) + ", colour space " +
           std::to_string(cs) + " not offered\n";
  if (cs != 2 && cs != 4 && cs != 8)
    return "H264IFrameDecoder: Output colour space " + std::to_string(cs) + " not offered: 2 RGB, 4 or 8 YCbCr\n";
  return "H264IFrameDecoder: Output format not produced by this build\n";
}

// One frame through the stand-in host into a buffer filled with kFill: the
// codec's opening result, and on success the decode's result and the
// buffer. refusal: the log lines of a refused negotiation.
constexpr uint8_t kFill = 0xA5;
struct Outcome {
  bool opened = false;
  std::string error;
  std::vector<std::string> log;
  uint32_t decoded = ~0u;
  bool guards = false;
  OutputGeometry geometry;
  std::vector<uint8_t> picture;
};
Outcome DecodeThroughHost(uint32_t id, const OutputChoice& choice, const std::vector<uint8_t>& frame) {
  Outcome o;
  HostDecoder decoder;
  o.opened = decoder.Open(AVCI_MODULE_PATH, id, choice, 2, &o.error);
  o.log = decoder.TakeLogLines();
  if (o.opened) {
    o.geometry = decoder.Geometry();
    const size_t bytes = o.geometry.Bytes();
    uint8_t* picture = const_cast<uint8_t*>(decoder.Picture());
    std::memset(picture, kFill, bytes);
    o.decoded = decoder.Decode(frame.data(), frame.size());
    o.guards = decoder.GuardsIntact();
    o.picture.assign(picture, picture + bytes);
  }
  decoder.Close();
  return o;
}

// Every output type in every colour space at every resolution and one no
// capability row lists, on a format of each class, raster and scan: the
// component negotiates exactly what it offers and refuses the rest at
// negotiation (23) with one log line that says why, before any lane is
// built. What it negotiates decodes (0, nothing written outside the buffer,
// the buffer written); at half and quarter resolution the lines equal the
// full-resolution 8-bit output of the same colour space at the lines and
// samples they keep: the luma of both samples of a pair in colour space 8
// (no conversion, so a sample's luma needs no chroma), and in 4:2:2 (class
// 100) the luma of a pair's first sample and its chroma in both colour
// spaces. (The conversion to colour space 4 takes a sample's luma with the
// chroma it is given, and reduced 4:2:0 lines take other chroma rows than
// full-resolution ones.)
TEST(OutputNegotiation, EveryTypeResolutionAndColourSpaceNegotiatesAndDecodesOrIsRefused) {
  const uint32_t types[] = {1, 2, 4, 8, 16, 0x20, 0x40, 0x400};
  const uint32_t spaces[] = {2, 4, 8, 1};
  const uint32_t resolutions[] = {1, 2, 4, 3};
  int accepted = 0, refused = 0;
  for (uint32_t id : {3410u, 3415u, 3400u, 3405u, 3407u}) {
    const std::vector<uint8_t> frame = FirstFrame(id);
    ASSERT_FALSE(frame.empty()) << id;
    const bool is422 = id >= 3410;
    for (uint32_t cs : spaces) {
      // The known-good output: full resolution, 8-bit, interleaved lines.
      OutputChoice full;
      full.colorSpace = cs;
      const Outcome reference = Offered(1, cs, 1) ? DecodeThroughHost(id, full, frame) : Outcome();
      for (uint32_t type : types) {
        for (uint32_t res : resolutions) {
          SCOPED_TRACE(testing::Message() << id << " type " << type << " colour space " << cs << " resolution " << res);
          OutputChoice choice;
          choice.componentType = type;
          choice.colorSpace = cs;
          choice.resolution = res;
          if (cs == 2) choice.componentOrder = 8;  // B G R A
          const Outcome o = DecodeThroughHost(id, choice, frame);
          if (!Offered(type, cs, res)) {
            ++refused;
            EXPECT_FALSE(o.opened);
            EXPECT_NE(o.error.find("refused the formats: 23"), std::string::npos) << o.error;
            EXPECT_EQ(std::count(o.log.begin(), o.log.end(), "log: " + RefusalText(type, cs, res)), 1)
                << (o.log.empty() ? std::string("no log") : o.log.front());
            continue;
          }
          ++accepted;
          ASSERT_TRUE(o.opened) << o.error;
          EXPECT_EQ(o.decoded, 0u);
          EXPECT_TRUE(o.guards) << "written outside the buffer";
          EXPECT_LT(std::count(o.picture.begin(), o.picture.end(), kFill), std::ptrdiff_t(o.picture.size() / 4))
              << "the frame was not written";
          if (res == 1) continue;
          ASSERT_TRUE(reference.opened && reference.decoded == 0) << reference.error;
          const OutputGeometry& g = o.geometry;
          const OutputGeometry& r = reference.geometry;
          ASSERT_EQ(g.width, r.width / res);
          ASSERT_EQ(g.lines, r.lines / res);
          ASSERT_EQ(g.rowBytes, 2 * g.width);
          int differing = 0;
          for (uint32_t t = 0; t < g.lines; ++t) {
            // Cb Y0 Cr Y1 of pair m; the full raster's pair j holds samples 2j and 2j + 1.
            const uint8_t* line = o.picture.data() + size_t(t) * g.rowBytes;
            const uint8_t* known = reference.picture.data() + size_t(res * t) * r.rowBytes;
            for (uint32_t m = 0; m < g.width / 2; ++m) {
              const uint8_t* pair = line + 4 * m;
              const uint8_t* first = known + 4 * (res * m);
              const uint8_t* second = known + 4 * (res * m + res / 2);
              bool same = true;
              if (cs == 8) same &= pair[1] == first[1] && pair[3] == second[1];
              if (is422) same &= pair[0] == first[0] && pair[1] == first[1] && pair[2] == first[2];
              differing += same ? 0 : 1;
            }
          }
          EXPECT_EQ(differing, 0);
        }
      }
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// The capability rows the component publishes and the formatter handler
// agree: every colour space, component type and resolution a row admits
// (its fields hold unions of single-bit codes) is built, so negotiation
// accepts it; at half and quarter resolution the handler builds the 8-bit
// packed output for both YCbCr colour spaces and nothing else, as the rows
// list. At full resolution the handler builds three component types no row
// lists: 16 (RGB_SHORT) for RGB and 32 (float) and 1024 (v210) for YCbCr,
// and negotiation accepts them.
TEST(OutputNegotiation, CapabilityRowsAndTheFactoryAgree) {
  using Combination = std::tuple<uint32_t, uint32_t, uint32_t>;  // colour space, type, resolution
  const uint32_t spaces[] = {2, 4, 8};
  std::set<Combination> listed;
  for (const UncompInfo_t& row : UncompInfoTable) {
    for (uint32_t cs : spaces) {
      if (!(row.colorSpace & cs)) continue;
      for (uint32_t type = 1; type <= 1024; type <<= 1) {
        if (!(row.componentType & type)) continue;
        listed.insert(Combination{cs, type, row.resolution});
        EXPECT_TRUE(H264OutputFormatter::Builds(type, row.resolution, cs))
            << "colour space " << cs << " type " << type << " resolution " << row.resolution;
      }
    }
  }
  std::set<Combination> beyond;
  for (uint32_t cs : spaces)
    for (uint32_t type = 1; type <= 1024; type <<= 1)
      if (H264OutputFormatter::Builds(type, 1, cs) && !listed.count(Combination{cs, type, 1}))
        beyond.insert(Combination{cs, type, 1});
  const std::set<Combination> expected = {{2, 16, 1}, {4, 32, 1}, {8, 32, 1}, {4, 1024, 1}, {8, 1024, 1}};
  EXPECT_EQ(beyond, expected);
  for (uint32_t res : {2u, 4u})
    for (uint32_t cs : spaces)
      for (uint32_t type = 1; type <= 1024; type <<= 1) {
        const bool rowListed = listed.count(Combination{cs, type, res}) != 0;
        EXPECT_EQ(H264OutputFormatter::Builds(type, res, cs), rowListed)
            << "colour space " << cs << " type " << type << " resolution " << res;
        EXPECT_EQ(rowListed, cs != 2 && type == 1);
      }
  // The handler asks the factory for the 8-bit packed class from 10-bit
  // samples at half and quarter resolution, and for nothing at a
  // resolution no row lists.
  EXPECT_EQ(H264OutputFormatter::FactoryComponentType(1, 2), 2u);
  EXPECT_EQ(H264OutputFormatter::FactoryComponentType(1, 4), 2u);
  EXPECT_EQ(H264OutputFormatter::FactoryComponentType(4, 2), 0u);
  EXPECT_EQ(H264OutputFormatter::FactoryComponentType(1, 3), 0u);
  EXPECT_EQ(H264OutputFormatter::FactoryComponentType(0x400, 1), 0x400u);
}

}  // namespace
