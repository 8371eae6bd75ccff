// Synthetic MBAFF pictures on both roads, decoded by the core and by ffmpeg.
// Pairs of random field/frame coding, in one or more slices, hold Intra 8x8
// macroblocks with random prediction modes among those their neighbours
// allow, coded against the mode predicted from the MBAFF neighbour blocks;
// on the CAVLC road (4:2:2) also I_PCM macroblocks with random samples, on
// the CABAC road (4:2:0, which does not take I_PCM) random luma residual
// instead. The CABAC writer picks every context as an encoder does:
// mb_field_decoding_flag from the left and above pairs, the macroblock
// elements from the macroblocks holding the luma samples left of and above
// the macroblock, coded_block_pattern from the neighbouring 8x8 blocks, and
// the field significance contexts in field macroblocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/BitWriter.h"
#include "tests/support/CabacEncoder.h"
#include "tests/support/CabacWriter.h"
#include "tests/support/MbaffReport.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/ParamSetWriter.h"

namespace {

struct PictureRow {
  const char* name;
  uint32_t widthMbs, pairRows;
  double pcmShare;                   // CAVLC only
  std::vector<uint32_t> slicePairs;  // first pair of each slice
  uint32_t seed;
  bool cabac = false;
};
void PrintTo(const PictureRow& r, std::ostream* os) { *os << r.name; }

// One macroblock of the picture.
struct Mb {
  bool pcm = false;
  std::vector<uint32_t> samples;  // I_PCM
  uint8_t mode[4] = {2, 2, 2, 2};  // Intra 8x8 modes
  uint8_t chromaMode = 0;
  uint32_t cbp = 0;                // luma bits (CABAC only)
  int32_t levels[4][64] = {};      // in scan order
};

// The picture: per pair its coding and slice, per macroblock (index
// 2 pair + bottom) its content.
struct Content {
  uint32_t width = 0;
  std::vector<bool> field;
  std::vector<uint32_t> slice;
  std::vector<Mb> mbs;
};

// Neighbours in an MBAFF frame (H.264 Table 6-4), as macroblock indices
// (-1: not available).
struct Geometry {
  const Content& c;
  bool Available(uint32_t p, int64_t q) const { return q >= 0 && c.slice[q] == c.slice[p]; }
  int64_t LeftPair(uint32_t p) const { return p % c.width ? int64_t(p) - 1 : -1; }
  int64_t AbovePair(uint32_t p) const { return p >= c.width ? int64_t(p) - c.width : -1; }
  // The macroblock holding luma sample (-1, yN), yN in 0..15, and its row yM there.
  int64_t A(uint32_t p, uint32_t bottom, int yN, int* yM) const {
    const int64_t q = LeftPair(p);
    if (!Available(p, q)) return -1;
    const bool cur = c.field[p], left = c.field[q];
    uint32_t b;
    if (cur == left) {
      b = bottom;
      *yM = yN;
    } else if (!cur) {  // frame beside field: the rows alternate between the field macroblocks
      b = uint32_t(yN % 2);
      *yM = (yN + 16 * int(bottom)) >> 1;
    } else {  // field beside frame
      const int row = 2 * yN + int(bottom);
      b = row >= 16;
      *yM = row % 16;
    }
    return 2 * q + b;
  }
  // The macroblock holding luma sample (0, -1) (its last or next to last row).
  int64_t B(uint32_t p, uint32_t bottom) const {
    if (!c.field[p] && bottom) return 2 * int64_t(p);
    const int64_t q = AbovePair(p);
    if (!Available(p, q)) return -1;
    if (c.field[p] && !bottom && c.field[q]) return 2 * q;
    return 2 * q + 1;
  }
  // Whether the sample (-1, -1) is available (the pair above left, or for a
  // bottom frame macroblock the pair left).
  bool D(uint32_t p, uint32_t bottom) const {
    if (!c.field[p] && bottom) return Available(p, LeftPair(p));
    const int64_t q = LeftPair(p) >= 0 && AbovePair(p) >= 0 ? int64_t(p) - c.width - 1 : -1;
    return Available(p, q);
  }
  // Neighbouring 8x8 blocks A and B of block b8: (macroblock, block), the
  // macroblock -1 when not available.
  std::pair<int64_t, int> BlockA(uint32_t p, uint32_t bottom, int b8) const {
    const int64_t m = 2 * int64_t(p) + bottom;
    if (b8 & 1) return {m, b8 - 1};
    int yM = 0;
    const int64_t n = A(p, bottom, 8 * (b8 >> 1), &yM);
    return {n, 1 + 2 * (yM / 8)};
  }
  std::pair<int64_t, int> BlockB(uint32_t p, uint32_t bottom, int b8) const {
    const int64_t m = 2 * int64_t(p) + bottom;
    if (b8 & 2) return {m, b8 - 2};
    return {B(p, bottom), 2 + (b8 & 1)};
  }
  // The mode predicted for block b8 (modes of earlier blocks already set).
  uint32_t PredictedMode(uint32_t p, uint32_t bottom, int b8) const {
    const auto a = BlockA(p, bottom, b8), b = BlockB(p, bottom, b8);
    if (a.first < 0 || b.first < 0) return 2;
    const uint32_t ma = c.mbs[a.first].pcm ? 2 : c.mbs[a.first].mode[a.second];
    const uint32_t mb = c.mbs[b.first].pcm ? 2 : c.mbs[b.first].mode[b.second];
    return std::min(ma, mb);
  }
};

Content MakeContent(const PictureRow& row) {
  std::mt19937 rng(row.seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const uint32_t pairs = row.widthMbs * row.pairRows;
  const uint32_t pcmSamples = row.cabac ? 256 + 2 * 64 : 256 + 2 * 128;
  Content c;
  c.width = row.widthMbs;
  c.field.resize(pairs);
  c.slice.resize(pairs);
  c.mbs.resize(2 * pairs);
  for (uint32_t p = 0, s = 0; p < pairs; ++p) {
    while (s + 1 < row.slicePairs.size() && p >= row.slicePairs[s + 1]) ++s;
    c.slice[p] = s;
    c.field[p] = rng() & 1;
  }
  const Geometry g{c};
  for (uint32_t p = 0; p < pairs; ++p) {
    for (uint32_t bottom = 0; bottom < 2; ++bottom) {
      Mb& mb = c.mbs[2 * p + bottom];
      mb.pcm = !row.cabac && share(rng) < row.pcmShare;
      if (mb.pcm) {
        for (uint32_t i = 0; i < pcmSamples; ++i) mb.samples.push_back(rng() % 1024);
        continue;
      }
      const bool left = g.Available(p, g.LeftPair(p)), top = g.B(p, bottom) >= 0;
      const bool corner = g.D(p, bottom);
      for (int b8 = 0; b8 < 4; ++b8) {
        const bool l = (b8 & 1) || left, t = (b8 & 2) || top;
        const bool d = b8 == 3 || (b8 == 0 ? corner : b8 == 1 ? top : left);
        std::vector<uint8_t> allowed = {2};
        if (t) allowed.insert(allowed.end(), {0, 3, 7});
        if (l) allowed.insert(allowed.end(), {1, 8});
        if (l && t && d) allowed.insert(allowed.end(), {4, 5, 6});
        mb.mode[b8] = allowed[rng() % allowed.size()];
      }
      std::vector<uint8_t> chroma = {0};
      if (left) chroma.push_back(1);
      if (top) chroma.push_back(2);
      if (left && top && corner) chroma.push_back(3);
      mb.chromaMode = chroma[rng() % chroma.size()];
      if (row.cabac) {
        mb.cbp = rng() % 16;
        for (int b8 = 0; b8 < 4; ++b8) {
          if (!(mb.cbp & (1u << b8))) continue;
          for (int k = 0; k < 64; ++k)
            if (rng() % 100 < (k < 10 ? 40u : 4u)) mb.levels[b8][k] = int32_t(rng() % 61) - 30;
          if (std::all_of(mb.levels[b8], mb.levels[b8] + 64, [](int32_t v) { return v == 0; }))
            mb.levels[b8][rng() % 64] = 7;
        }
      }
    }
  }
  return c;
}

std::vector<uint8_t> WriteCavlcSlice(const Content& c, uint32_t first, uint32_t end, const avcitest::SpsSpec& s,
                                     const avcitest::PpsSpec& pps) {
  const Geometry g{c};
  avcitest::BitWriter w;
  avcitest::SliceSpec h;
  h.first_mb = first;
  avcitest::WriteSliceHeader(w, h, s, pps);
  for (uint32_t p = first; p < end; ++p) {
    for (uint32_t bottom = 0; bottom < 2; ++bottom) {
      const Mb& mb = c.mbs[2 * p + bottom];
      if (!bottom) w.Flag(c.field[p]);  // mb_field_decoding_flag
      if (mb.pcm) {
        w.Ue(25);  // I_PCM
        w.AlignZeros();
        for (uint32_t v : mb.samples) w.U(10, v);
        continue;
      }
      w.Ue(0);       // I_NxN
      w.Flag(true);  // transform_size_8x8_flag
      for (int b8 = 0; b8 < 4; ++b8) {
        const uint32_t predicted = g.PredictedMode(p, bottom, b8);
        w.Flag(mb.mode[b8] == predicted);
        if (mb.mode[b8] != predicted) w.U(3, mb.mode[b8] < predicted ? mb.mode[b8] : mb.mode[b8] - 1);
      }
      w.Ue(mb.chromaMode);
      w.Ue(3);  // coded_block_pattern 0
    }
  }
  w.TrailingBits();
  return avcitest::MakeNal(3, 5, w.Data());
}

std::vector<uint8_t> WriteCabacSlice(const Content& c, uint32_t first, uint32_t end, const avcitest::SpsSpec& s,
                                     const avcitest::PpsSpec& pps) {
  const Geometry g{c};
  avcitest::BitWriter w;
  avcitest::SliceSpec h;
  h.first_mb = first;
  avcitest::WriteSliceHeader(w, h, s, pps);
  w.AlignOnes();  // cabac_alignment_one_bit
  avcitest::CabacContextsByIdx ctx(26 + pps.pic_init_qp_minus26);
  avcitest::CabacEncoder enc;
  auto code = [&](uint32_t ctxIdx, uint32_t bin) { enc.Decision(&ctx.ctx[ctxIdx], bin); };
  for (uint32_t p = first; p < end; ++p) {
    for (uint32_t bottom = 0; bottom < 2; ++bottom) {
      const Mb& mb = c.mbs[2 * p + bottom];
      if (!bottom) {
        const int64_t l = g.LeftPair(p), a = g.AbovePair(p);
        code(70 + (g.Available(p, l) && c.field[l]) + (g.Available(p, a) && c.field[a]), c.field[p]);
      }
      int yM = 0;
      const int64_t A = g.A(p, bottom, 0, &yM), B = g.B(p, bottom);
      code(3, 0);                            // I_NxN: every neighbour is I_NxN
      code(399 + (A >= 0) + (B >= 0), 1);    // transform_size_8x8_flag, every neighbour's 1
      for (int b8 = 0; b8 < 4; ++b8) {
        const uint32_t predicted = g.PredictedMode(p, bottom, b8);
        code(68, mb.mode[b8] == predicted);
        if (mb.mode[b8] != predicted) {
          const uint32_t rem = mb.mode[b8] < predicted ? mb.mode[b8] : mb.mode[b8] - 1;
          for (int b = 0; b < 3; ++b) code(69, (rem >> b) & 1);
        }
      }
      const uint32_t cmInc = (A >= 0 && c.mbs[A].chromaMode != 0) + (B >= 0 && c.mbs[B].chromaMode != 0);
      code(64 + cmInc, mb.chromaMode != 0);
      if (mb.chromaMode != 0) {
        code(67, mb.chromaMode > 1);
        if (mb.chromaMode > 1) code(67, mb.chromaMode > 2);
      }
      for (int b8 = 0; b8 < 4; ++b8) {
        const auto a = g.BlockA(p, bottom, b8), b = g.BlockB(p, bottom, b8);
        const uint32_t condA = a.first >= 0 && ((c.mbs[a.first].cbp >> a.second) & 1) == 0;
        const uint32_t condB = b.first >= 0 && ((c.mbs[b.first].cbp >> b.second) & 1) == 0;
        code(73 + condA + 2 * condB, (mb.cbp >> b8) & 1);
      }
      code(77, 0);  // no chroma residual anywhere
      if (mb.cbp != 0) {
        code(60, 0);  // mb_qp_delta 0 (so is every earlier one)
        for (int b8 = 0; b8 < 4; ++b8)
          if (mb.cbp & (1u << b8)) avcitest::WriteCabacResidual(enc, ctx, 5, c.field[p], mb.levels[b8], 64);
      }
      if (bottom) enc.Terminate(p + 1 == end ? 1 : 0);  // end_of_slice_flag: after the pair only
    }
  }
  w.Bytes(enc.Bytes());
  return avcitest::MakeNal(3, 5, w.Data());
}

std::vector<uint8_t> WriteStream(const PictureRow& row) {
  avcitest::SpsSpec s;
  s.chroma_format_idc = row.cabac ? 1 : 2;
  s.width_mbs = row.widthMbs;
  s.height_map_units = row.pairRows;
  s.frame_mbs_only = false;
  s.mbaff = true;
  avcitest::PpsSpec p;
  p.cabac = row.cabac;
  std::vector<uint8_t> out = avcitest::SpsNal(s);
  const std::vector<uint8_t> pps = avcitest::PpsNal(p);
  out.insert(out.end(), pps.begin(), pps.end());
  const Content c = MakeContent(row);
  const uint32_t pairs = row.widthMbs * row.pairRows;
  for (size_t k = 0; k < row.slicePairs.size(); ++k) {
    const uint32_t first = row.slicePairs[k], end = k + 1 < row.slicePairs.size() ? row.slicePairs[k + 1] : pairs;
    const std::vector<uint8_t> nal = row.cabac ? WriteCabacSlice(c, first, end, s, p) : WriteCavlcSlice(c, first, end, s, p);
    out.insert(out.end(), nal.begin(), nal.end());
  }
  return out;
}

const PictureRow kRows[] = {
    {"CavlcAllPcm", 4, 3, 1.0, {0}, 1},
    {"CavlcHalfPcmTwoSlices", 5, 3, 0.5, {0, 7}, 2},
    {"CavlcMostlyPredicted", 6, 3, 0.2, {0}, 3},
    {"CavlcPredictedThreeSlices", 4, 4, 0.3, {0, 3, 9}, 4},
    {"CabacOneSlice", 6, 3, 0.0, {0}, 5, true},
    {"CabacTwoSlices", 5, 3, 0.0, {0, 7}, 6, true},
    {"CabacThreeSlices", 4, 4, 0.0, {0, 3, 9}, 7, true},
    {"CabacWide", 9, 2, 0.0, {0}, 8, true},
};

class MbaffSyntheticPicture : public ::testing::TestWithParam<PictureRow> {};

TEST_P(MbaffSyntheticPicture, DecodesLikeTheReferenceDecoder) {
  const PictureRow& row = GetParam();
  const std::vector<uint8_t> stream = WriteStream(row);
  std::string log;
  const std::vector<uint8_t> reference = avcitest::FfmpegDecode(stream, row.cabac ? 1 : 2, &log);
  ASSERT_FALSE(reference.empty()) << log;
  EXPECT_EQ(log, "") << "the reference decoder takes the stream as it is";
  avci_tool::FrameDecoder decoder;
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_EQ(aus.size(), 1u);
  ASSERT_EQ(decoder.DecodeAccessUnit(aus[0]), 1);
  EXPECT_TRUE(decoder.GuardsIntact());
  std::vector<uint8_t> ours;
  decoder.AppendVisible(ours);
  ASSERT_EQ(ours.size(), reference.size());
  EXPECT_EQ(avcitest::FirstFrameDifference(decoder, reference.data(), reference.size()), "") << row.name;
  const avcitest::PairCensus census = avcitest::CountPairs(decoder);
  EXPECT_GT(census.field, 0u);
  EXPECT_GT(census.frame, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pictures, MbaffSyntheticPicture, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PictureRow>& i) { return std::string(i.param.name); });

}  // namespace
