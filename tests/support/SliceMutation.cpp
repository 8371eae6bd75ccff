/*
 * Decodes the first access unit of a stream once for reference planes, then feeds the same decoder
 * copies of that unit with one slice changed by DamageSlice. A single seeded generator picks the
 * slice, the place and the damage, so adding or moving a draw changes the rounds after it. The
 * last step decodes the intact unit on that used decoder and compares it with the reference.
 */
#include "SliceMutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "../../tools/AvciStreamDecoder.h"
#include "TestPaths.h"

namespace avcitest {

// Works in place and may change the length. A unit of at most keep + 2 bytes is left as it is, so
// span is at least 3 and rng() % span has a valid divisor.
void DamageSlice(std::vector<uint8_t>& nal, int kind, size_t keep, std::mt19937& rng) {
  if (nal.size() <= keep + 2) return;
  const size_t span = nal.size() - keep;
  switch (kind) {
    case 0:
      for (uint32_t k = 0, n = 1 + rng() % 8; k < n; ++k)
        nal[keep + rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
      break;
    case 1:
      nal.resize(keep + rng() % span);
      break;
    case 2:
      nal.insert(nal.begin() + static_cast<long>(keep + rng() % span), 1 + rng() % 16, static_cast<uint8_t>(rng()));
      break;
    case 3: {
      const size_t at = keep + rng() % span;
      const size_t n = std::min<size_t>(1 + rng() % 16, nal.size() - at);
      nal.erase(nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n));
      break;
    }
    case 4:
      std::fill(nal.begin() + static_cast<long>(keep + rng() % span), nal.end(), 0);
      break;
    default: {
      const size_t at = keep + rng() % span;
      // Capped at the end: with 10 bytes left from at, a drawn length of 300 becomes 10.
      const size_t n = std::min<size_t>(4 + rng() % 400, nal.size() - at);
      std::fill(nal.begin() + static_cast<long>(at), nal.begin() + static_cast<long>(at + n), 0xFF);
    }
  }
}

namespace {
std::vector<uint8_t> Planes(const avci_tool::FrameDecoder& d) {
  std::vector<uint8_t> out;
  d.AppendVisible(out);
  return out;
}
}  // namespace

void RunSliceMutations(const SliceMutationRun& run) {
  const std::vector<uint8_t> stream = ReadFileOrFail(StreamPath(run.stem, ".264"));
  ASSERT_FALSE(stream.empty());
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_FALSE(aus.empty());
  const std::vector<avci_tool::NalUnit>& au = aus[0];
  std::vector<size_t> slices;
  for (size_t i = 0; i < au.size(); ++i)
    if (avci_tool::IsSlice(au[i])) slices.push_back(i);
  ASSERT_FALSE(slices.empty());

  avci_tool::FrameDecoder decoder;
  ASSERT_EQ(decoder.DecodeAccessUnit(au), 1);
  const std::vector<uint8_t> reference = Planes(decoder);

  std::mt19937 rng(run.seed);
  int failed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < run.rounds; ++round) {
    // The access unit's bytes with one slice damaged (parameter sets untouched).
    const size_t victim = slices[rng() % slices.size()];
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < au.size(); ++i) {
      std::vector<uint8_t> nal(au[i].data, au[i].data + au[i].size);
      if (i == victim) DamageSlice(nal, round % run.kinds, run.keepBytes, rng);
      bytes.insert(bytes.end(), nal.begin(), nal.end());
    }
    // Splitting the joined bytes again lets a start code made by the damage change the unit list
    // too.
    const auto damaged = avci_tool::SplitNalUnits(bytes.data(), bytes.size());
    const int32_t rc = decoder.DecodeAccessUnit(damaged);
    EXPECT_TRUE(rc == 1 || rc < 0) << "round " << round << " returned " << rc;
    // Fatal, unlike the return code check, since later rounds would run on memory already
    // overwritten.
    ASSERT_TRUE(decoder.GuardsIntact()) << "round " << round << " wrote outside its memory";
    if (rc != 1) ++failed;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Damage that still decodes with 1 counts as undetected; with 101 rounds at least 51 must fail.
  EXPECT_GT(failed, run.rounds / 2) << "most damage is detected";
  EXPECT_LT(seconds, run.maxSeconds) << "damaged slices are refused in bounded time";

  ASSERT_EQ(decoder.DecodeAccessUnit(au), 1);
  EXPECT_TRUE(Planes(decoder) == reference) << "the undamaged frame decodes as before";
}

}  // namespace avcitest
