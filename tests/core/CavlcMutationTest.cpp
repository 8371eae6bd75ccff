// Damaged CAVLC slices: a seeded, bounded run of bit flips, truncations and
// inserted or deleted bytes over the slices of a class-100 frame (progressive
// and interlaced, MBAFF). Every
// decode returns 1 or a negative code, writes nothing outside the planes and
// the MbInfo records (guard bytes around them), and the undamaged frame
// decodes as before afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "TestPaths.h"

namespace {

using avci_tool::NalUnit;

std::vector<uint8_t> Planes(const avci_tool::FrameDecoder& d) {
  std::vector<uint8_t> out;
  d.AppendVisible(out);
  return out;
}

void RunMutations(const char* stem) {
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

  std::mt19937 rng(20240601);
  const int kRounds = 100;
  int failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    // The access unit's bytes with one slice damaged (parameter sets untouched).
    const size_t victim = slices[rng() % slices.size()];
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < au.size(); ++i) {
      std::vector<uint8_t> nal(au[i].data, au[i].data + au[i].size);
      if (i == victim) {
        const size_t payload = 5;  // start code and header byte stay
        const size_t span = nal.size() - payload;
        switch (round % 4) {
          case 0:  // bit flips
            for (uint32_t k = 0, n = 1 + rng() % 8; k < n; ++k)
              nal[payload + rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
          case 1:  // truncation
            nal.resize(payload + rng() % span);
            break;
          case 2:  // inserted bytes
            nal.insert(nal.begin() + static_cast<long>(payload + rng() % span), 1 + rng() % 16,
                       static_cast<uint8_t>(rng()));
            break;
          default:  // deleted bytes
          {
            const size_t at = payload + rng() % span;
            const size_t n = std::min<size_t>(1 + rng() % 16, nal.size() - at);
            nal.erase(nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n));
          }
        }
      }
      bytes.insert(bytes.end(), nal.begin(), nal.end());
    }
    const auto damaged = avci_tool::SplitNalUnits(bytes.data(), bytes.size());
    const int32_t rc = decoder.DecodeAccessUnit(damaged);
    EXPECT_TRUE(rc == 1 || rc < 0) << "round " << round << " returned " << rc;
    ASSERT_TRUE(decoder.GuardsIntact()) << "round " << round << " wrote outside its memory";
    if (rc != 1) ++failed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(failed, kRounds / 2) << "most damage is detected";
  EXPECT_LT(seconds, 30.0) << "damaged slices are refused in bounded time";

  ASSERT_EQ(decoder.DecodeAccessUnit(au), 1);
  EXPECT_TRUE(Planes(decoder) == reference) << "the undamaged frame decodes as before";
}

TEST(CavlcMutation, DamagedSlicesFailCleanly) { RunMutations("3410_noise"); }
TEST(CavlcMutation, DamagedMbaffSlicesFailCleanly) { RunMutations("3415_noise"); }

}  // namespace
