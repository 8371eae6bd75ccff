// The CABAC steps offered for callers of the library: one macroblock stepped
// through by hand parses back what the writer wrote, and end_of_slice_flag
// then ends the slice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BitstrmReader.h"
#include "CabacEngine.h"
#include "CabacOffered.h"
#include "CabacWriter.h"
#include "CavlcWriter.h"
#include "CoreTables.h"
#include "H264Decoder.h"
#include "MbAddress.h"
#include "Reconstruct.h"
#include "Slice.h"
#include "SliceData.h"

namespace {

TEST(CabacOffered, OneMacroblockSteppedByHandThenTheSliceEnds) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    avcitest::SyntheticPicture pic;
    pic.widthMbs = 1;
    pic.heightMbs = 1;
    pic.chromaFormat = 1;
    pic.sliceFirstMb = {0};
    pic.sliceQpDelta = {int32_t(seed) - 2};
    avcitest::FillRandomPicture(pic, seed, 0.0, true);
    avcitest::NormalizeForCabac(pic);
    const avcitest::SyntheticMb& want = pic.mbs[0];

    H264CoreContext ctx{};
    CoreOutputFormat_t fmt{};
    std::vector<uint8_t> records(H264MbInfoBytes(1), 0);
    const std::vector<uint8_t> sps = avcitest::WriteSyntheticSps(pic), pps = avcitest::WriteCabacPps(pic);
    ASSERT_EQ(H264DecodeInit(&ctx, sps.data(), uint32_t(sps.size()), 0, reinterpret_cast<MbInfo*>(records.data()), &fmt), 1);
    ASSERT_EQ(H264DecodeNalUnit(&ctx, pps.data(), uint32_t(pps.size()), 0, nullptr), 1);
    const std::vector<uint8_t> nal = avcitest::WriteCabacSlices(pic)[0];
    H264_DECODER_STRUCTURE* s = ctx.decoderStructure;
    H264DecoderState& st = *s->decoder_state;
    ASSERT_EQ(convertEBSPtoRBSP(&ctx, nal.data(), uint32_t(nal.size()), s), 1);
    InitBitReader(&ctx, s, s->nalu_packet_data, s->nalu_length);
    uint32_t ref = 0, type = 0;
    ReadNalHeader(s, &ref, &type);
    ASSERT_EQ(DecodeSliceHeader(&ctx, type, ref, &st, s), 1);
    st.PicSizeInMbs = 1;
    st.EndMbAddr = 1;
    CabacInitEngine(&ctx, &st.cabac, s);
    CabacInitContexts(&ctx, &st);
    st.FirstMbOfSlice = 1;
    st.CurrMbAddr = 0;
    ASSERT_EQ(InitSliceMbAddress(&ctx, &st), 1);
    st.CurrMbInfo->mb_field_decoding_flag = 0;
    InitMacroblockCabac(&ctx, &st);
    const int32_t sliceQp = st.SliceQPY;

    ASSERT_EQ(CabacDecodeMbTypeAndLayer(&ctx, &st), 1);
    const MbInfo& mb = *st.CurrMbInfo;
    EXPECT_EQ(mb.mb_type, kMbTypeINxN);
    EXPECT_EQ(mb.transform_size_8x8_flag, 1u);
    EXPECT_EQ(mb.coded_block_pattern, want.cbp);
    EXPECT_EQ(mb.intra_chroma_pred_mode, want.chromaMode);
    EXPECT_EQ(mb.QPY, (sliceQp + want.qpDelta + 52 + 24) % 64 - 12);
    for (uint32_t b8 = 0; b8 < 4; ++b8) {
      EXPECT_EQ(mb.Intra8x8PredMode[4 * b8], want.lumaMode[b8]);
      if (!(want.cbp & (1u << b8))) continue;
      const int16_t* levels = st.CoeffLevel[4 * b8];  // an 8x8 block spans four rows
      for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(levels[kFrameScan8x8[i]], int16_t(want.luma[b8][i])) << "block " << b8 << " index " << i;
    }
    EXPECT_EQ(CabacDecodeEndOfSliceFlag(&ctx, &st, 0), 0u);  // no bin read
    EXPECT_EQ(CabacDecodeEndOfSliceFlag(&ctx, &st, 1), 1u);

    H264MemFree(&ctx, s->mb_data_cache);
    H264DecodeDeinit(&ctx, s);
  }
}

// What the slice loop's reconstruction slot saw of each macroblock.
struct SeenMb {
  MbInfo mb;
  int16_t levels[34][16];
};
std::vector<SeenMb>* g_seen = nullptr;
int32_t CaptureMb(H264CoreContext*, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE*, const SliceDescriptor*) {
  SeenMb s;
  s.mb = *state->CurrMbInfo;
  std::memcpy(s.levels, state->CoeffLevel, sizeof s.levels);
  g_seen->push_back(s);
  return 1;
}

// A one-slice picture of a row of macroblocks, parsed to the slice data.
struct SteppedSlice {
  H264CoreContext ctx{};
  CoreOutputFormat_t fmt{};
  std::vector<uint8_t> records;
  H264_DECODER_STRUCTURE* s = nullptr;

  void Start(const avcitest::SyntheticPicture& pic) {
    records.assign(H264MbInfoBytes(pic.widthMbs), 0);
    const std::vector<uint8_t> sps = avcitest::WriteSyntheticSps(pic), pps = avcitest::WriteCabacPps(pic);
    ASSERT_EQ(H264DecodeInit(&ctx, sps.data(), uint32_t(sps.size()), 0, reinterpret_cast<MbInfo*>(records.data()), &fmt), 1);
    ASSERT_EQ(H264DecodeNalUnit(&ctx, pps.data(), uint32_t(pps.size()), 0, nullptr), 1);
    const std::vector<uint8_t> nal = avcitest::WriteCabacSlices(pic)[0];
    s = ctx.decoderStructure;
    H264DecoderState& st = *s->decoder_state;
    ASSERT_EQ(convertEBSPtoRBSP(&ctx, nal.data(), uint32_t(nal.size()), s), 1);
    InitBitReader(&ctx, s, s->nalu_packet_data, s->nalu_length);
    uint32_t ref = 0, type = 0;
    ReadNalHeader(s, &ref, &type);
    ASSERT_EQ(DecodeSliceHeader(&ctx, type, ref, &st, s), 1);
    st.PicSizeInMbs = pic.widthMbs;
    st.EndMbAddr = pic.widthMbs;
    st.SliceNumber = 0;
    SetChromaFormatFunctions(&ctx.functions, st.chroma_format_idc);
    CabacInitEngine(&ctx, &st.cabac, s);
  }
  ~SteppedSlice() {
    if (s) {
      H264MemFree(&ctx, s->mb_data_cache);
      H264DecodeDeinit(&ctx, s);
    }
  }
};

// A caller stepping a slice macroblock by macroblock decodes what the slice
// loop decodes: the mb_qp_delta of a macroblock after one with a nonzero
// delta (or after one without residual) takes the right context, so QP,
// levels and end_of_slice_flag agree with the whole-slice decoder.
TEST(CabacOffered, SteppedSliceMatchesTheSliceLoop) {
  struct Case { std::vector<int32_t> deltas; std::vector<uint32_t> cbps; };
  const Case cases[] = {
      {{3, 0}, {15, 15}},        // delta 3, then the next macroblock's 0
      {{3, -2, 1}, {31, 47, 1}},  // nonzero deltas in a row
      {{-4, 0, 2}, {15, 0, 15}},  // no residual in between resets the delta
  };
  for (const Case& k : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("macroblocks " + std::to_string(k.deltas.size()) + " seed " + std::to_string(seed));
      avcitest::SyntheticPicture pic;
      pic.widthMbs = uint32_t(k.deltas.size());
      pic.heightMbs = 1;
      pic.chromaFormat = 1;
      pic.sliceFirstMb = {0};
      pic.sliceQpDelta = {0};
      avcitest::FillRandomPicture(pic, seed, 0.0, true);
      for (size_t i = 0; i < k.deltas.size(); ++i) {
        pic.mbs[i].cbp = k.cbps[i];
        pic.mbs[i].qpDelta = k.deltas[i];
      }
      avcitest::NormalizeForCabac(pic);
      for (size_t i = 0; i < k.deltas.size(); ++i) ASSERT_EQ(pic.mbs[i].qpDelta, k.deltas[i]);

      // The whole slice through the slice loop.
      std::vector<SeenMb> loop;
      {
        SteppedSlice whole;
        whole.Start(pic);
        H264DecoderState& st = *whole.s->decoder_state;
        whole.ctx.functions.ReconstructMb = CaptureMb;
        g_seen = &loop;
        ASSERT_EQ(CabacDecodeSliceData(&whole.ctx, &st, 0, whole.s->mb_data_cache, nullptr), 1);
        g_seen = nullptr;
      }
      ASSERT_EQ(loop.size(), k.deltas.size());

      // The same slice stepped by hand.
      SteppedSlice stepped;
      stepped.Start(pic);
      H264DecoderState& st = *stepped.s->decoder_state;
      CabacInitContexts(&stepped.ctx, &st);
      st.PrevMbQpDelta = 99;  // CabacInitContexts starts the slice's delta at 0
      CabacInitContexts(&stepped.ctx, &st);
      EXPECT_EQ(st.PrevMbQpDelta, 0);
      st.FirstMbOfSlice = 1;
      st.CurrMbAddr = 0;
      ASSERT_EQ(InitSliceMbAddress(&stepped.ctx, &st), 1);
      int32_t qp = st.SliceQPY;
      for (size_t i = 0; i < k.deltas.size(); ++i) {
        st.CurrMbInfo->mb_field_decoding_flag = 0;
        InitMacroblockCabac(&stepped.ctx, &st);
        ASSERT_EQ(CabacDecodeMbTypeAndLayer(&stepped.ctx, &st), 1);
        const MbInfo& mb = *st.CurrMbInfo;
        const SeenMb& want = loop[i];
        EXPECT_EQ(st.PrevMbQpDelta, pic.mbs[i].cbp != 0 ? k.deltas[i] : 0) << i;
        if (pic.mbs[i].cbp != 0) qp = (qp + k.deltas[i] + 52 + 24) % 64 - 12;
        EXPECT_EQ(mb.QPY, want.mb.QPY) << i;
        EXPECT_EQ(int32_t(mb.QPY), qp) << i;
        EXPECT_EQ(mb.coded_block_pattern, want.mb.coded_block_pattern) << i;
        EXPECT_EQ(mb.intra_chroma_pred_mode, want.mb.intra_chroma_pred_mode) << i;
        for (uint32_t b8 = 0; b8 < 4; ++b8) EXPECT_EQ(mb.Intra8x8PredMode[4 * b8], want.mb.Intra8x8PredMode[4 * b8]);
        if (mb.coded_block_pattern != 0) {
          for (uint32_t r = 0; r < 34; ++r) {
            for (uint32_t c = 0; c < 16; ++c) ASSERT_EQ(st.CoeffLevel[r][c], want.levels[r][c]) << i << " " << r << " " << c;
          }
        }
        ++st.MbsDecodedInSlice;
        const bool last = i + 1 == k.deltas.size();
        ASSERT_EQ(CabacDecodeEndOfSliceFlag(&stepped.ctx, &st, 1), last ? 1u : 0u) << i;
        if (!last) {
          ASSERT_EQ(NextMbAddress(&stepped.ctx, &st), 1);
        }
      }
    }
  }
}

}  // namespace
