// CABAC slices from real encoders: damaged class-50 slices fail cleanly, and
// 4:2:0 CABAC streams outside the AVC-Intra subset (Intra 4x4, Intra 16x16,
// CAVLC) are refused with an error code.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/SliceMutation.h"
#include "tests/support/TestPaths.h"

namespace {

using avci_tool::NalUnit;

// Damage kinds aimed at the arithmetic decoder as well as at the framing:
// bit flips, truncation, inserted and deleted bytes, a zeroed tail (the
// engine then reads zeros, end_of_slice_flag never comes) and a run of 0xFF
// (long unary and Exp-Golomb prefixes). Start code, header byte and the
// first header bits stay.
void RunMutations(const std::string& stem, int rounds) {
  avcitest::RunSliceMutations({stem, rounds, 6, 8, 20250107, 60.0});
}

TEST(CabacMutation, DamagedClass50SlicesFailCleanly) { RunMutations("3400_noise", 180); }

// An MBAFF frame: field and frame macroblock pairs take the other context
// and neighbour paths.
TEST(CabacMutation, DamagedMbaffSlicesFailCleanly) { RunMutations("3405_testsrc", 60); }

struct PlainStream {
  const char* name;
  const char* x264Options;
  bool reachesSliceData;  // refused by the CABAC slice data itself (-1), not earlier
};

TEST(CabacStreams, RefusesIntraStreamsOutsideTheSubset) {
  // High 10 intra streams in 4:2:0 without the AVC-Intra settings: Intra
  // 4x4 and 16x16 macroblocks (with and without the 8x8 transform besides),
  // CAVLC, and an interlaced one whose slices reach the CABAC slice data.
  const PlainStream streams[] = {
      {"no8x8", "--no-8x8dct", false},
      {"mixed", "", false},
      {"cavlc", "--no-cabac", false},
      {"mbaff", "--tff --no-8x8dct", true},
      {"mbaff mixed", "--tff", true},
  };
  for (const PlainStream& s : streams) {
    SCOPED_TRACE(s.name);
    const std::string path = avcitest::ScratchPath(std::string("cabac_plain_") + std::to_string(&s - streams) + ".264");
    std::string err;
    ASSERT_EQ(avcitest::RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 2 "
                                   "-pix_fmt yuv420p10le -strict -1 -f yuv4mpegpipe - | x264 --quiet "
                                   "--output-depth 10 --output-csp i420 --keyint 1 " +
                                       std::string(s.x264Options) + " --demuxer y4m -o " + path + " -",
                                   &err),
              0)
        << err;
    ASSERT_EQ(avcitest::RunCommand("ffmpeg -nostdin -v error -i " + path + " -f null -", &err), 0) << err;
    const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(path);
    const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
    ASSERT_EQ(aus.size(), 2u);
    avci_tool::FrameDecoder decoder;
    for (const auto& au : aus) {
      const int32_t rc = decoder.DecodeAccessUnit(au);
      EXPECT_LT(rc, 0);
      if (s.reachesSliceData) {
        EXPECT_EQ(rc, -1);
      }
    }
    EXPECT_TRUE(decoder.GuardsIntact());
    std::remove(path.c_str());
  }
}

}  // namespace
