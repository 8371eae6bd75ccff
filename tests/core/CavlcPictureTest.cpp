// Whole CAVLC pictures written by the test writer (SPS, PPS and slices of
// Intra 8x8 and I_PCM macroblocks), decoded by the core and by ffmpeg, and
// the pictures outside the decoded subset, which the core refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/CavlcWriter.h"
#include "tests/support/OracleCompare.h"

namespace {

using avcitest::SyntheticMb;
using avcitest::SyntheticPicture;

// One generated picture for the comparison with ffmpeg. Build turns the row into a
// SyntheticPicture, and the seed makes the random fill repeatable, so a failing row can be rerun
// by name.
struct PictureRow {
  const char* name;
  uint32_t widthMbs, heightMbs, chromaFormat;
  // Address of the first macroblock of each slice; a slice runs up to the next entry or the
  // picture's end. {0, 7, 16} in a 5x4 picture gives slices of 7, 9 and 4 macroblocks.
  std::vector<uint32_t> sliceFirstMb;
  double pcmShare;
  bool randomModes;
  uint32_t seed;
  int32_t picInitQp;
  void (*tweak)(SyntheticPicture&);  // changes after the random fill, or null
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of a dump of its bytes.
void PrintTo(const PictureRow& r, std::ostream* os) { *os << r.name; }

SyntheticPicture Build(const PictureRow& row) {
  SyntheticPicture pic;
  pic.widthMbs = row.widthMbs;
  pic.heightMbs = row.heightMbs;
  pic.chromaFormat = row.chromaFormat;
  pic.sliceFirstMb = row.sliceFirstMb;
  pic.picInitQp = row.picInitQp;
  avcitest::FillRandomPicture(pic, row.seed, row.pcmShare, row.randomModes);
  // Runs after the fill, which would otherwise overwrite the fields that the tweak sets.
  if (row.tweak) row.tweak(pic);
  return pic;
}

// Decodes one access unit with the core; the planes in ffmpeg's layout.
int32_t DecodeWithCore(const std::vector<uint8_t>& stream, std::vector<uint8_t>* planes, bool* guardsIntact) {
  // One decoder serves all access units of the stream, so its state carries over from one to the
  // next.
  avci_tool::FrameDecoder decoder;
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  int32_t rc = 1;
  for (const auto& au : aus) {
    const int32_t r = decoder.DecodeAccessUnit(au);
    // Keeps the first result other than 1. Later access units are still decoded, but their success
    // can't hide an earlier failure.
    if (r != 1 && rc == 1) rc = r;
    if (planes) decoder.AppendVisible(*planes);
  }
  if (guardsIntact) *guardsIntact = decoder.GuardsIntact();
  return rc;
}

void QpWrapsAtBothEnds(SyntheticPicture& pic) {
  // From 51, +1 wraps to -12 (10-bit); then the extremes of mb_qp_delta.
  const int32_t deltas[] = {1, -32, 31, 31, -32, 25, -7};
  uint32_t k = 0;
  for (auto& mb : pic.mbs) {
    // I_PCM macroblocks carry no mb_qp_delta. They don't advance k either, so the deltas follow
    // one another without a gap: 51, -12, 20, 51, 18, 50, 11, 4.
    if (mb.pcm) continue;
    // An Intra 8x8 macroblock sends mb_qp_delta only with a nonzero coded_block_pattern. Without
    // this the delta would never reach the stream and the QP sequence would break.
    if (mb.cbp == 0) mb.cbp = 1, mb.luma[0][0] = 3;
    mb.qpDelta = deltas[k % 7];
    ++k;
  }
}

void EveryCbpAndChromaMode(SyntheticPicture& pic) {
  // coded_block_pattern runs through all 48 values; chroma AC-only and DC-only.
  for (uint32_t i = 0; i < pic.mbs.size(); ++i) {
    auto& mb = pic.mbs[i];
    mb.pcm = false;
    // The low four bits select the luma 8x8 blocks, the next two the chroma state 0 to 2.
    // Macroblock 17 gets 0x11 and macroblock 47 gets 0x2F, so the 48 macroblocks of the 8x6 row
    // take each value once.
    mb.cbp = (i % 16) | ((i / 16 % 3) << 4);
    // With no coded data there is no mb_qp_delta in the stream, so the picture must not hold one
    // either.
    if (mb.cbp == 0) mb.qpDelta = 0;
  }
}

const PictureRow kPictures[] = {
    {"PcmAmongIntra8x8ThreeUnevenSlices", 5, 4, 2, {0, 7, 16}, 0.25, false, 1, 28, nullptr},
    {"RandomModesSlicesMidRow", 6, 5, 2, {0, 3, 17, 18}, 0.15, true, 2, 30, nullptr},
    {"SlicesLongerThanATenthOfThePicture", 10, 6, 2, {0, 25}, 0.1, true, 3, 26, nullptr},
    {"OneRowPicture", 7, 1, 2, {0}, 0.3, true, 4, 24, nullptr},
    {"OneSliceAllIntra8x8", 8, 6, 2, {0}, 0.0, true, 5, 20, nullptr},
    {"AllPcm", 3, 2, 2, {0, 4}, 1.0, false, 6, 26, nullptr},
    {"QpWrapsAtBothEnds", 6, 3, 2, {0}, 0.1, true, 7, 51, QpWrapsAtBothEnds},
    {"EveryCodedBlockPattern", 8, 6, 2, {0, 20}, 0.0, true, 8, 32, EveryCbpAndChromaMode},
};

class CavlcPicture : public ::testing::TestWithParam<PictureRow> {};

TEST_P(CavlcPicture, DecodesLikeTheReferenceDecoder) {
  const PictureRow& row = GetParam();
  const SyntheticPicture pic = Build(row);
  const std::vector<uint8_t> stream = avcitest::WriteSyntheticStream(pic);
  std::string log;
  const std::vector<uint8_t> reference = avcitest::FfmpegDecode(stream, pic.chromaFormat, &log);
  // An empty reference means that ffmpeg produced no picture; stop here with its log, since there
  // is nothing to compare against.
  ASSERT_FALSE(reference.empty()) << log;
  std::vector<uint8_t> ours;
  bool guards = false;
  EXPECT_EQ(DecodeWithCore(stream, &ours, &guards), 1);
  EXPECT_TRUE(guards);
  const std::string diff =
      avcitest::FirstPlaneDifference(ours, reference, 16 * pic.widthMbs, 16 * pic.heightMbs, pic.chromaFormat);
  EXPECT_EQ(diff, "") << row.name;
}

// The row name becomes part of the test name, so it must be unique within the table and made of
// letters, digits or underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Fixtures, CavlcPicture, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureRow>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Refusals: the slice fails with -1, never decodes as something else.
// ---------------------------------------------------------------------------

struct RefusalRow {
  const char* name;
  void (*tweak)(SyntheticPicture&);
  size_t cutLastSliceBytes;  // bytes removed from the end of the stream
  // Rows that must be refused leave this out; the rows that must decode set it to 1.
  int32_t expected = -1;
};
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

// Turns macroblock i into an intra-coded one before a tweak changes it, because an I_PCM
// macroblock has no prediction modes, coded_block_pattern or mb_qp_delta to spoil.
SyntheticMb& Intra(SyntheticPicture& pic, uint32_t i) {
  pic.mbs[i].pcm = false;
  return pic.mbs[i];
}

const RefusalRow kRefusals[] = {
    {"ControlDecodes", nullptr, 0, 1},
    {"QpDeltaAtTheRangeEnds", [](SyntheticPicture& p) { Intra(p, 6).qpDelta = 31; Intra(p, 7).qpDelta = -32; }, 0, 1},
    {"Intra4x4Macroblock", [](SyntheticPicture& p) { Intra(p, 3).intra4x4 = true; }, 0},
    {"PpsWithout8x8Transform", [](SyntheticPicture& p) { p.transform8x8Mode = false; }, 0},
    {"Intra16x16MbType", [](SyntheticPicture& p) { Intra(p, 2).mbTypeCode = 1; }, 0},
    {"MbTypeBeyondIntra", [](SyntheticPicture& p) { Intra(p, 5).mbTypeCode = 26; }, 0},
    {"CodedBlockPatternCodeNum48", [](SyntheticPicture& p) { Intra(p, 4).cbpCodeNum = 48; }, 0},
    {"ChromaPredMode4", [](SyntheticPicture& p) { Intra(p, 1).chromaMode = 4; }, 0},
    {"QpDeltaAboveRange", [](SyntheticPicture& p) { auto& m = Intra(p, 6); m.cbp = 1; m.qpDelta = 32; }, 0},
    {"QpDeltaBelowRange", [](SyntheticPicture& p) { auto& m = Intra(p, 6); m.cbp = 1; m.qpDelta = -33; }, 0},
    {"DataPastTheLastMacroblock", [](SyntheticPicture& p) { p.extraMbs = 1; }, 0},
    {"SliceCutShort", nullptr, 40},
};

class CavlcRefusal : public ::testing::TestWithParam<RefusalRow> {};

TEST_P(CavlcRefusal, FailsTheSlice) {
  const RefusalRow& row = GetParam();
  SyntheticPicture pic;
  pic.widthMbs = 4;
  pic.heightMbs = 3;
  avcitest::FillRandomPicture(pic, 11, 0.0, false);
  // Keeps the luma bits, forces the first luma block on and sets chroma to 2: 0x0C becomes 0x2D.
  // The pattern is then never zero, so mb_qp_delta is present in all macroblocks.
  for (auto& mb : pic.mbs) mb.cbp = (mb.cbp & 15u) | 0x21;  // every macroblock carries data
  if (row.tweak) row.tweak(pic);
  std::vector<uint8_t> stream = avcitest::WriteSyntheticStream(pic);
  stream.resize(stream.size() - row.cutLastSliceBytes);
  bool guards = false;
  EXPECT_EQ(DecodeWithCore(stream, nullptr, &guards), row.expected) << row.name;
  EXPECT_TRUE(guards);
}

INSTANTIATE_TEST_SUITE_P(Streams, CavlcRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalRow>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A slice stops with -1 before the bound its descriptor names (the first
// macroblock of the next slice, as the engine gives it); 0 means the picture's end.
TEST(CavlcSliceBound, StopsBeforeTheDescriptorsBound) {
  SyntheticPicture pic;
  pic.widthMbs = 4;
  pic.heightMbs = 3;
  // Slice 0 holds macroblocks 0 to 4 and slice 1 holds 5 to 11. Bound 5 therefore just fits slice
  // 0 while 4 cuts off its last macroblock; a bound past the slice's end, such as 12, changes
  // nothing.
  pic.sliceFirstMb = {0, 5};
  avcitest::FillRandomPicture(pic, 21, 0.2, true);
  const std::vector<uint8_t> sps = avcitest::WriteSyntheticSps(pic), pps = avcitest::WriteSyntheticPps(pic);
  const auto slices = avcitest::WriteSyntheticSlices(pic);
  struct Case {
    uint32_t slice, endMbAddr;
    int32_t expected;
  } cases[] = {
      {0, 0, 1}, {0, 5, 1}, {0, 4, -1}, {0, 12, 1}, {1, 0, 1}, {1, 12, 1}, {1, 11, -1}, {1, 6, -1},
  };
  // Each case starts from a new context, so a refused slice can't influence the next case.
  for (const Case& c : cases) {
    H264CoreContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    CoreOutputFormat_t format;
    std::memset(&format, 0, sizeof(format));
    ASSERT_EQ(H264DecodeInit(&ctx, sps.data(), static_cast<uint32_t>(sps.size()), 0, nullptr, &format), 1);
    // The PPS must go in before the slice that refers to it; the SPS was already given to
    // H264DecodeInit.
    ASSERT_EQ(H264DecodeNalUnit(&ctx, pps.data(), static_cast<uint32_t>(pps.size()), 0, nullptr), 1);
    std::vector<MbInfo> records(12 + 1);
    // 4x3 macroblocks make 64x48 luma samples; the chroma planes have half the width and the full
    // height, as in 4:2:2.
    std::vector<int16_t> y(64 * 48), cb(32 * 48), cr(32 * 48);
    ASSERT_EQ(H264SetFrameBuffer(&ctx, records.data()), 1);
    SliceDescriptor d;
    std::memset(&d, 0, sizeof(d));
    d.nal = slices[c.slice].data();
    d.nalBytes = static_cast<uint32_t>(slices[c.slice].size());
    d.planeY = y.data();
    d.planeCb = cb.data();
    d.planeCr = cr.data();
    d.sliceIndex = static_cast<int32_t>(c.slice);
    d.endMbAddr = c.endMbAddr;
    EXPECT_EQ(H264DecodeNalUnit(&ctx, d.nal, d.nalBytes, d.sliceIndex, &d), c.expected)
        << "slice " << c.slice << " bound " << c.endMbAddr;
    H264MemFree(&ctx, ctx.decoderStructure->mb_data_cache);
    // Cleared after the free so that H264DecodeDeinit isn't handed a structure with a dangling
    // pointer.
    ctx.decoderStructure->mb_data_cache = nullptr;
    H264DecodeDeinit(&ctx, ctx.decoderStructure);
  }
}

}  // namespace

namespace {

// MBAFF frames of I_PCM macroblocks in frame and field pairs: decoded like
// the reference decoder; a slice that ends after the top macroblock of a
// pair is refused.
TEST(CavlcMbaff, PcmPairsAndAnIncompletePair) {
  SyntheticPicture pic;
  pic.widthMbs = 3;
  pic.heightMbs = 4;
  pic.mbaff = true;
  pic.sliceFirstMb = {0, 2};
  // One flag for each macroblock pair: 3 pairs across and 2 pair rows, since a pair is two
  // macroblocks high.
  pic.fieldPairs = {true, false, true, true, false, true};
  avcitest::FillRandomPicture(pic, 31, 1.0, false);
  const std::vector<uint8_t> stream = avcitest::WriteSyntheticStream(pic);
  std::string log;
  const std::vector<uint8_t> reference = avcitest::FfmpegDecode(stream, 2, &log);
  ASSERT_FALSE(reference.empty()) << log;
  std::vector<uint8_t> ours;
  bool guards = false;
  EXPECT_EQ(DecodeWithCore(stream, &ours, &guards), 1);
  EXPECT_TRUE(guards);
  EXPECT_EQ(avcitest::FirstPlaneDifference(ours, reference, 48, 64, 2), "");

  // The rest of the picture stays as it was when it decoded above, so the refusal comes from the
  // incomplete pair alone.
  pic.dropLastBottom = true;
  EXPECT_EQ(DecodeWithCore(avcitest::WriteSyntheticStream(pic), nullptr, &guards), -1);
  EXPECT_TRUE(guards);
}

}  // namespace
