// Synthetic MBAFF pictures on the CAVLC road: pairs of random field/frame
// coding holding I_PCM macroblocks (random samples) and Intra 8x8 DC
// macroblocks without residual (which predict from the pairs around them),
// in one or more slices, decoded by the core and by ffmpeg.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "BitWriter.h"
#include "MbaffReport.h"
#include "OracleCompare.h"
#include "ParamSetWriter.h"

namespace {

// One synthetic picture, widthMbs macroblocks wide and pairRows macroblock pairs high. pcmShare is
// the chance that a macroblock is I_PCM. slicePairs has to start at 0 and rise, since a slice runs
// up to the next one's first pair and pairs before the first entry would not be written.
struct PcmRow {
  const char* name;
  uint32_t widthMbs, pairRows;
  double pcmShare;
  std::vector<uint32_t> slicePairs;  // first pair of each slice
  uint32_t seed;
};

std::vector<uint8_t> WriteStream(const PcmRow& row) {
  avcitest::SpsSpec s;
  s.chroma_format_idc = 2;
  s.width_mbs = row.widthMbs;
  // With frame_mbs_only false a map unit spans two macroblock rows, so 3 pair rows make a frame of
  // 6 macroblock rows.
  s.height_map_units = row.pairRows;
  s.frame_mbs_only = false;
  s.mbaff = true;
  avcitest::PpsSpec p;
  std::vector<uint8_t> out = avcitest::SpsNal(s);
  const std::vector<uint8_t> pps = avcitest::PpsNal(p);
  out.insert(out.end(), pps.begin(), pps.end());

  std::mt19937 rng(row.seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const uint32_t pairs = row.widthMbs * row.pairRows;
  for (size_t k = 0; k < row.slicePairs.size(); ++k) {
    // The last slice runs to the picture's end: {0, 7} in 5 x 3 pairs gives pairs 0 to 6 and 7 to
    // 14.
    const uint32_t first = row.slicePairs[k], end = k + 1 < row.slicePairs.size() ? row.slicePairs[k + 1] : pairs;
    avcitest::BitWriter w;
    avcitest::SliceSpec h;
    // In an MBAFF frame the slice header counts pairs, not macroblocks, so the pair index goes in
    // undoubled.
    h.first_mb = first;
    avcitest::WriteSliceHeader(w, h, s, p);
    for (uint32_t pair = first; pair < end; ++pair) {
      for (int bottom = 0; bottom < 2; ++bottom) {
        if (!bottom) w.Flag(rng() & 1);  // mb_field_decoding_flag
        if (share(rng) < row.pcmShare) {
          w.Ue(25);  // I_PCM
          // The samples must start on a byte boundary; 512 of them at 10 bits fill 640 whole
          // bytes, so the next macroblock starts on one too.
          w.AlignZeros();
          for (int i = 0; i < 256 + 2 * 128; ++i) w.U(10, rng() % 1024);
        } else {
          w.Ue(0);                                 // I_NxN
          w.Flag(true);                            // transform_size_8x8_flag
          // Neighbours that are absent, I_PCM or DC all give a predicted mode of 2, so the flag
          // alone is enough and no remaining mode follows.
          for (int b = 0; b < 4; ++b) w.Flag(true);  // prev_intra8x8_pred_mode_flag: DC, as predicted
          w.Ue(0);                                 // intra_chroma_pred_mode: DC
          // Without coded blocks neither mb_qp_delta nor residual follows, so the macroblock ends
          // here.
          w.Ue(3);                                 // coded_block_pattern 0
        }
      }
    }
    w.TrailingBits();
    const std::vector<uint8_t> nal = avcitest::MakeNal(3, 5, w.Data());
    out.insert(out.end(), nal.begin(), nal.end());
  }
  return out;
}

const PcmRow kRows[] = {
    {"AllPcm", 4, 3, 1.0, {0}, 1},
    {"HalfPcmTwoSlices", 5, 3, 0.5, {0, 7}, 2},
    {"MostlyPredicted", 6, 2, 0.2, {0}, 3},
    {"PredictedThreeSlices", 4, 4, 0.3, {0, 3, 9}, 4},
};

class MbaffPcmPicture : public ::testing::TestWithParam<PcmRow> {};

TEST_P(MbaffPcmPicture, DecodesLikeTheReferenceDecoder) {
  const PcmRow& row = GetParam();
  const std::vector<uint8_t> stream = WriteStream(row);
  std::string log;
  const std::vector<uint8_t> reference = avcitest::FfmpegDecode(stream, 2, &log);
  ASSERT_FALSE(reference.empty()) << log;
  avci_tool::FrameDecoder decoder;
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_EQ(aus.size(), 1u);
  ASSERT_EQ(decoder.DecodeAccessUnit(aus[0]), 1);
  EXPECT_TRUE(decoder.GuardsIntact());
  std::vector<uint8_t> ours;
  decoder.AppendVisible(ours);
  ASSERT_EQ(ours.size(), reference.size());
  EXPECT_EQ(avcitest::FirstFrameDifference(decoder, reference.data(), reference.size()), "") << row.name;
  const avcitest::PairCensus c = avcitest::CountPairs(decoder);
  // A seed that gave only one coding would leave the mixed neighbour cases untested.
  EXPECT_GT(c.field, 0u);
  EXPECT_GT(c.frame, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pictures, MbaffPcmPicture, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PcmRow>& i) { return std::string(i.param.name); });

}  // namespace
