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
#include "OracleCompare.h"
#include "TestPaths.h"

namespace {

using avci_tool::NalUnit;

std::vector<uint8_t> Planes(const avci_tool::FrameDecoder& d) {
  std::vector<uint8_t> out;
  d.AppendVisible(out);
  return out;
}

// Damage kinds aimed at the arithmetic decoder as well as at the framing:
// bit flips, truncation, inserted and deleted bytes, a zeroed tail (the
// engine then reads zeros, end_of_slice_flag never comes) and a run of 0xFF
// (long unary and Exp-Golomb prefixes).
void Damage(std::vector<uint8_t>& nal, int kind, std::mt19937& rng) {
  const size_t payload = 8;  // start code, header byte and the first header bits stay
  if (nal.size() <= payload + 2) return;
  const size_t span = nal.size() - payload;
  switch (kind) {
    case 0:
      for (uint32_t k = 0, n = 1 + rng() % 8; k < n; ++k)
        nal[payload + rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
      break;
    case 1:
      nal.resize(payload + rng() % span);
      break;
    case 2:
      nal.insert(nal.begin() + static_cast<long>(payload + rng() % span), 1 + rng() % 16, static_cast<uint8_t>(rng()));
      break;
    case 3: {
      const size_t at = payload + rng() % span;
      const size_t n = std::min<size_t>(1 + rng() % 16, nal.size() - at);
      nal.erase(nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n));
      break;
    }
    case 4:
      std::fill(nal.begin() + static_cast<long>(payload + rng() % span), nal.end(), 0);
      break;
    default: {
      const size_t at = payload + rng() % span;
      const size_t n = std::min<size_t>(4 + rng() % 400, nal.size() - at);
      std::fill(nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n), 0xFF);
    }
  }
}

void RunMutations(const std::string& stem, int rounds) {
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
  ASSERT_FALSE(stream.empty());
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_FALSE(aus.empty());
  const std::vector<NalUnit>& au = aus[0];
  std::vector<size_t> slices;
  for (size_t i = 0; i < au.size(); ++i)
    if (avci_tool::IsSlice(au[i])) slices.push_back(i);
  ASSERT_FALSE(slices.empty());

  avci_tool::FrameDecoder decoder;
  ASSERT_EQ(decoder.DecodeAccessUnit(au), 1);
  const std::vector<uint8_t> reference = Planes(decoder);

  std::mt19937 rng(20250107);
  int failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    const size_t victim = slices[rng() % slices.size()];
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < au.size(); ++i) {
      std::vector<uint8_t> nal(au[i].data, au[i].data + au[i].size);
      if (i == victim) Damage(nal, round % 6, rng);
      bytes.insert(bytes.end(), nal.begin(), nal.end());
    }
    const auto damaged = avci_tool::SplitNalUnits(bytes.data(), bytes.size());
    const int32_t rc = decoder.DecodeAccessUnit(damaged);
    EXPECT_TRUE(rc == 1 || rc < 0) << "round " << round << " returned " << rc;
    ASSERT_TRUE(decoder.GuardsIntact()) << "round " << round << " wrote outside its memory";
    if (rc != 1) ++failed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(failed, rounds / 2) << "most damage is detected";
  EXPECT_LT(seconds, 60.0) << "damaged slices are refused in bounded time";

  ASSERT_EQ(decoder.DecodeAccessUnit(au), 1);
  EXPECT_TRUE(Planes(decoder) == reference) << "the undamaged frame decodes as before";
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
