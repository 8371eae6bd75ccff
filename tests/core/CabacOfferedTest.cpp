// The CABAC steps offered for callers of the library: one macroblock stepped
// through by hand parses back what the writer wrote, and end_of_slice_flag
// then ends the slice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacEngine.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacOffered.h"
#include "tests/support/CabacWriter.h"
#include "tests/support/CavlcWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/CoreTables.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264IFrameDecoder/H264CoreCodec/MbAddress.h"
#include "H264IFrameDecoder/H264CoreCodec/Slice.h"

namespace {

// Steps through what a slice loop would do for a random one-macroblock picture and compares the
// result with the picture the writer was given. The SPS and PPS go in first, then the slice NAL
// unit is unescaped and its headers read, and only then do the CABAC engine, contexts and
// macroblock address start. All steps share the state behind ctx.decoderStructure, so each relies
// on what the earlier ones left there.
TEST(CabacOffered, OneMacroblockSteppedByHandThenTheSliceEnds) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    avcitest::SyntheticPicture pic;
    pic.widthMbs = 1;
    pic.heightMbs = 1;
    pic.chromaFormat = 1;
    pic.sliceFirstMb = {0};
    // Seeds 1 to 4 give slice QP deltas of -1, 0, 1 and 2.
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
    // The engine takes over at the reader's position, so the slice header must be fully read by
    // now; the contexts depend on the slice QP it set.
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
    // QP wraps within -12..51: 51 + 1 gives (52 + 76) % 64 - 12 = -12.
    EXPECT_EQ(mb.QPY, (sliceQp + want.qpDelta + 52 + 24) % 64 - 12);
    for (uint32_t b8 = 0; b8 < 4; ++b8) {
      EXPECT_EQ(mb.Intra8x8PredMode[4 * b8], want.lumaMode[b8]);
      // A clear pattern bit means no levels were coded for that 8x8 block; pattern 5 checks blocks
      // 0 and 2 only.
      if (!(want.cbp & (1u << b8))) continue;
      const int16_t* levels = st.CoeffLevel[4 * b8];  // an 8x8 block spans four rows
      for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(levels[kFrameScan8x8[i]], int16_t(want.luma[b8][i])) << "block " << b8 << " index " << i;
    }
    // Passing 0 must leave the engine untouched, or the next call would miss the real flag.
    EXPECT_EQ(CabacDecodeEndOfSliceFlag(&ctx, &st, 0), 0u);  // no bin read
    EXPECT_EQ(CabacDecodeEndOfSliceFlag(&ctx, &st, 1), 1u);

    H264MemFree(&ctx, s->mb_data_cache);
    H264DecodeDeinit(&ctx, s);
  }
}

}  // namespace
