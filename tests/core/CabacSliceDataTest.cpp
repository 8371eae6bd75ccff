// CABAC slice data: synthetic pictures written by the test-side CABAC writer
// are parsed back into the records the reconstruction reads (modes, pattern,
// QP, levels, coded masks), and the slice fails with -1 where its data
// leaves the decoded subset or its own bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "tests/support/CabacEncoder.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacEngine.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacOffered.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacSliceData.h"
#include "tests/support/CabacWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/CoreTables.h"
#include "H264IFrameDecoder/H264CoreCodec/Reconstruct.h"
#include "tests/support/CavlcWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264IFrameDecoder/H264CoreCodec/MbAddress.h"
#include "H264IFrameDecoder/H264CoreCodec/NeighbourTables.h"
#include "H264IFrameDecoder/H264CoreCodec/Slice.h"
#include "H264IFrameDecoder/H264CoreCodec/SliceData.h"

namespace {

using avcitest::CabacSliceFaults;
using avcitest::SyntheticMb;
using avcitest::SyntheticPicture;

// What the reconstruction slot sees of one macroblock.
struct Seen {
  uint32_t addr;
  MbInfo mb;
  int16_t levels[34][16];
};
std::vector<Seen>* g_seen = nullptr;

int32_t CaptureMb(H264CoreContext*, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE*, const SliceDescriptor*) {
  Seen s;
  s.addr = state->CurrMbAddr;
  s.mb = *state->CurrMbInfo;
  std::memcpy(s.levels, state->CoeffLevel, sizeof s.levels);
  g_seen->push_back(s);
  return 1;
}

// A lane decoding slices through the header reader and the CABAC slice data,
// with the reconstruction slot replaced by CaptureMb.
struct Lane {
  H264CoreContext ctx{};
  CoreOutputFormat_t fmt{};
  std::vector<uint8_t> mbInfo;
  std::vector<Seen> seen;
  CabacSliceDataFn form = nullptr;  // the slice decoder's form; null: the one the decoder chose

  int32_t Init(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
    mbInfo.assign(H264MbInfoBytes(64 * 64), 0);
    int32_t rc = H264DecodeInit(&ctx, sps.data(), static_cast<uint32_t>(sps.size()), 0,
                                reinterpret_cast<MbInfo*>(mbInfo.data()), &fmt);
    if (rc != 1) return rc;
    return H264DecodeNalUnit(&ctx, pps.data(), static_cast<uint32_t>(pps.size()), 0, nullptr);
  }
  H264DecoderState& State() { return *ctx.decoderStructure->decoder_state; }
  // Reads one slice NAL unit's header and starts its engine, with the
  // reconstruction slot replaced; 1, or the header's code. endMbAddr 0
  // means the picture's end. tweak, when given, changes the state between
  // the header and the slice data.
  int32_t Begin(const std::vector<uint8_t>& nal, uint32_t sliceNumber, uint32_t endMbAddr = 0,
                const std::function<void(H264DecoderState&)>& tweak = nullptr) {
    H264_DECODER_STRUCTURE* s = ctx.decoderStructure;
    H264DecoderState& st = State();
    if (convertEBSPtoRBSP(&ctx, nal.data(), static_cast<uint32_t>(nal.size()), s) != 1) return -12;
    InitBitReader(&ctx, s, s->nalu_packet_data, s->nalu_length);
    uint32_t ref = 0, type = 0;
    ReadNalHeader(s, &ref, &type);
    const int32_t rc = DecodeSliceHeader(&ctx, type, ref, &st, s);
    if (rc != 1) return rc;
    st.PicSizeInMbs = st.PicWidthInMbs * st.FrameHeightInMbs;
    st.SliceNumber = sliceNumber;
    st.EndMbAddr = endMbAddr ? endMbAddr : st.PicSizeInMbs;
    SetChromaFormatFunctions(&ctx.functions, st.chroma_format_idc);
    ctx.functions.ReconstructMb = CaptureMb;
    if (form) ctx.functions.DecodeCabacSlice = form;
    if (tweak) tweak(st);
    CabacInitEngine(&ctx, &st.cabac, s);
    return 1;
  }
  // Decodes one slice NAL unit through the slice loop (Begin's arguments).
  int32_t Slice(const std::vector<uint8_t>& nal, uint32_t sliceNumber, uint32_t endMbAddr = 0,
                const std::function<void(H264DecoderState&)>& tweak = nullptr) {
    const int32_t rc = Begin(nal, sliceNumber, endMbAddr, tweak);
    if (rc != 1) return rc;
    H264_DECODER_STRUCTURE* s = ctx.decoderStructure;
    H264DecoderState& st = State();
    g_seen = &seen;
    const int32_t r = CabacDecodeSliceData(&ctx, &st, static_cast<int32_t>(sliceNumber),
                                           s->mb_data_cache, nullptr);
    g_seen = nullptr;
    if (r == 1) CabacHandBack(&ctx, &st.cabac, s);
    return r;
  }
  ~Lane() {
    if (ctx.decoderStructure) {
      H264MemFree(&ctx, ctx.decoderStructure->mb_data_cache);
      H264DecodeDeinit(&ctx, ctx.decoderStructure);
    }
  }
};

SyntheticPicture RandomPicture(uint32_t w, uint32_t h, uint32_t seed, std::vector<uint32_t> firsts) {
  SyntheticPicture pic;
  pic.widthMbs = w;
  pic.heightMbs = h;
  pic.chromaFormat = 1;
  pic.sliceFirstMb = firsts;
  pic.sliceQpDelta.assign(firsts.size(), 0);
  for (size_t i = 0; i < firsts.size(); ++i) pic.sliceQpDelta[i] = static_cast<int32_t>((seed + i) % 9) - 4;
  avcitest::FillRandomPicture(pic, seed, 0.0, true);
  avcitest::NormalizeForCabac(pic);
  // Now and then a block with a level in every position, large levels and
  // coefficient 63 set.
  std::mt19937 rng(seed * 31 + 7);
  for (SyntheticMb& mb : pic.mbs) {
    if (rng() % 6 == 0 && (mb.cbp & 1)) {
      for (uint32_t i = 0; i < 64; ++i) mb.luma[0][i] = static_cast<int32_t>(rng() % 41) - 20;
      mb.luma[0][63] = (rng() % 2) ? 5000 : -70000;  // stored as its low 16 bits
    }
    if (rng() % 5 == 0 && mb.cbp >= 32) {
      for (uint32_t i = 1; i < 16; ++i) mb.chromaAc[1][3][i] = static_cast<int32_t>(rng() % 31) - 15;
      mb.chromaDc[0][3] = 300;
    }
  }
  return pic;
}

// Compares what the slice data stored with what the writer wrote.
void ExpectPictureMatches(const SyntheticPicture& pic, const std::vector<Seen>& seen, int32_t picInitQp) {
  ASSERT_EQ(seen.size(), pic.mbs.size());
  int32_t qp = 0;
  uint32_t slice = 0;
  for (uint32_t a = 0; a < pic.mbs.size(); ++a) {
    const SyntheticMb& want = pic.mbs[a];
    const Seen& got = seen[a];
    ASSERT_EQ(got.addr, a);
    if (slice < pic.sliceFirstMb.size() && pic.sliceFirstMb[slice] == a) {
      qp = picInitQp + pic.sliceQpDelta[slice];
      ++slice;
    }
    if (want.cbp != 0) qp = (qp + want.qpDelta + 52 + 24) % 64 - 12;
    SCOPED_TRACE("macroblock " + std::to_string(a));
    EXPECT_EQ(got.mb.mb_type, kMbTypeINxN);
    EXPECT_EQ(got.mb.MbClass, kMbClassINxN);
    EXPECT_EQ(got.mb.transform_size_8x8_flag, 1u);
    EXPECT_EQ(got.mb.QPY, qp);
    EXPECT_EQ(got.mb.QpBdOffsetY, 12);
    EXPECT_EQ(got.mb.coded_block_pattern, want.cbp);
    EXPECT_EQ(got.mb.intra_chroma_pred_mode, want.chromaMode);
    for (uint32_t b8 = 0; b8 < 4; ++b8)
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(got.mb.Intra8x8PredMode[4 * b8 + k], want.lumaMode[b8]);
    uint32_t mask = 0;
    for (uint32_t b8 = 0; b8 < 4; ++b8) {
      if (!(want.cbp & (1u << b8))) continue;
      mask |= 15u << (4 * b8);
      const int16_t* levels = got.levels[4 * b8];
      for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(levels[kFrameScan8x8[i]], static_cast<int16_t>(want.luma[b8][i])) << "8x8 block " << b8 << " index " << i;
    }
    if (want.cbp >= 16) {
      for (uint32_t c = 0; c < 2; ++c) {
        bool any = false;
        for (uint32_t k = 0; k < 4; ++k) {
          EXPECT_EQ(got.levels[16 + c][k], want.chromaDc[c][k]);
          any |= want.chromaDc[c][k] != 0;
        }
        if (any) mask |= 1u << (16 + c);
      }
    }
    if (want.cbp >= 32) {
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t blk = 0; blk < 4; ++blk) {
          bool any = false;
          const int16_t* levels = got.levels[18 + 4 * c + blk];
          EXPECT_EQ(levels[0], 0);
          for (uint32_t i = 1; i < 16; ++i) {
            EXPECT_EQ(levels[kFrameScan4x4[i]], want.chromaAc[c][blk][i]) << "chroma " << c << " block " << blk;
            any |= want.chromaAc[c][blk][i] != 0;
          }
          if (any) mask |= 1u << (18 + 4 * c + blk);
        }
    }
    EXPECT_EQ(got.mb.CodedCoeffMask[0], mask);
  }
}

struct Layout {
  uint32_t w, h;
  std::vector<uint32_t> firsts;
};

TEST(CabacSliceData, RandomPicturesParseBackExactly) {
  // Slices longer than a tenth of the picture, starting mid-row, one
  // macroblock long, and a single slice over a whole picture.
  const Layout layouts[] = {
      {4, 3, {0}}, {4, 3, {0, 5}}, {5, 4, {0, 3, 4, 11, 19}}, {1, 1, {0}}, {7, 5, {0, 13, 20}}, {3, 6, {0}},
  };
  uint32_t seed = 1;
  for (const Layout& l : layouts) {
    for (uint32_t rep = 0; rep < 6; ++rep, ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      SyntheticPicture pic = RandomPicture(l.w, l.h, seed, l.firsts);
      Lane lane;
      ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
      const auto slices = avcitest::WriteCabacSlices(pic);
      for (uint32_t s = 0; s < slices.size(); ++s) {
        ASSERT_EQ(lane.Slice(slices[s], s), 1) << "slice " << s;
        // The engine hands back the position after its stop bit: only
        // zero bits remain.
        H264_DECODER_STRUCTURE* r = lane.ctx.decoderStructure;
        EXPECT_LE(BitPosition(r), 8ull * r->data_length);
      }
      ExpectPictureMatches(pic, lane.seen, pic.picInitQp);
    }
  }
}

TEST(CabacSliceData, QpDeltaRangeAndWrap) {
  // 10-bit: QpBdOffsetY 12, mb_qp_delta in -32..31; QPY wraps in -12..51.
  struct Case {
    int32_t sliceQpDelta, delta;
    int32_t rc;
    int32_t qp;
  };
  const Case cases[] = {
      {0, 1, 1, 27},   {0, -1, 1, 25},  {0, 2, 1, 28},   {0, 0, 1, 26},
      {0, 31, 1, -7}, {0, -32, 1, -6},  {0, 32, -1, 0},  {0, -33, -1, 0},
      {25, 25, 1, 12},  // 51 + 25 wraps: (76 + 52 + 24) % 64 - 12
      {-38, -1, 1, 51}, // -12 - 1 wraps to 51
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("delta " + std::to_string(c.delta));
    SyntheticPicture pic;
    pic.widthMbs = 1;
    pic.heightMbs = 1;
    pic.chromaFormat = 1;
    pic.sliceQpDelta = {c.sliceQpDelta};
    pic.mbs.assign(1, SyntheticMb());
    pic.mbs[0].cbp = 1;
    pic.mbs[0].luma[0][0] = 1;
    pic.mbs[0].qpDelta = c.delta;
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
    EXPECT_EQ(lane.Slice(avcitest::WriteCabacSlices(pic)[0], 0), c.rc);
    if (c.rc == 1) {
      ASSERT_EQ(lane.seen.size(), 1u);
      EXPECT_EQ(lane.seen[0].mb.QPY, c.qp);
    } else {
      EXPECT_TRUE(lane.seen.empty());
    }
  }
}

TEST(CabacSliceData, PrevMbQpDeltaSelectsTheFirstBinContext) {
  // Three macroblocks: delta +3, then cbp 0 (resets), then delta -2; and
  // one where the first bin follows a nonzero delta. A wrong context would
  // desynchronise the arithmetic decoder and garble what follows.
  SyntheticPicture pic;
  pic.widthMbs = 4;
  pic.heightMbs = 1;
  pic.chromaFormat = 1;
  pic.sliceQpDelta = {0};
  pic.mbs.assign(4, SyntheticMb());
  const int32_t deltas[4] = {3, 0, -2, 5};
  const uint32_t cbps[4] = {1, 0, 33, 2};
  for (uint32_t i = 0; i < 4; ++i) {
    pic.mbs[i].cbp = cbps[i];
    pic.mbs[i].qpDelta = deltas[i];
    if (cbps[i] & 15) pic.mbs[i].luma[__builtin_ctz(cbps[i] & 15)][3] = 7;
    if (cbps[i] >= 32) pic.mbs[i].chromaAc[0][2][5] = -4;
  }
  Lane lane;
  ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
  ASSERT_EQ(lane.Slice(avcitest::WriteCabacSlices(pic)[0], 0), 1);
  ExpectPictureMatches(pic, lane.seen, 26);
}

struct FaultCase {
  const char* name;
  CabacSliceFaults faults;
  uint32_t endMbAddr;
  size_t reconstructed;  // macroblocks reconstructed before the failure
};

TEST(CabacSliceData, SliceOutsideTheSubsetOrItsBoundsFails) {
  auto faults = [](auto f) {
    CabacSliceFaults x;
    f(x);
    return x;
  };
  const FaultCase cases[] = {
      {"I_16x16", faults([](CabacSliceFaults& f) { f.mbTypeAt = 2; f.mbTypeValue = 7; }), 0, 2},
      {"I_16x16 last type", faults([](CabacSliceFaults& f) { f.mbTypeAt = 0; f.mbTypeValue = 24; }), 0, 0},
      {"I_PCM", faults([](CabacSliceFaults& f) { f.mbTypeAt = 3; f.mbTypeValue = 25; }), 0, 3},
      {"Intra 4x4", faults([](CabacSliceFaults& f) { f.noTransformAt = 4; }), 0, 4},
      {"no end_of_slice_flag", faults([](CabacSliceFaults& f) { f.neverEnd = true; }), 0, 12},
      {"past EndMbAddr", CabacSliceFaults(), 7, 7},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    SyntheticPicture pic = RandomPicture(4, 3, 77, {0});
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
    EXPECT_EQ(lane.Slice(avcitest::WriteCabacSlices(pic, c.faults)[0], 0, c.endMbAddr), -1);
    EXPECT_EQ(lane.seen.size(), c.reconstructed);
  }
}

TEST(CabacSliceData, RefusesPictureParametersOutsideTheSubset) {
  SyntheticPicture pic = RandomPicture(2, 2, 5, {0});
  {
    SyntheticPicture p4x4 = pic;
    p4x4.transform8x8Mode = false;
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(p4x4), avcitest::WriteCabacPps(p4x4)), 1);
    EXPECT_EQ(lane.Slice(avcitest::WriteCabacSlices(pic)[0], 0), -1);
    EXPECT_TRUE(lane.seen.empty());
  }
  {
    // The header reader refuses CABAC with 4:2:2 already; the slice data
    // refuses it on its own as well.
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
    EXPECT_EQ(lane.Slice(avcitest::WriteCabacSlices(pic)[0], 0, 0,
                         [](H264DecoderState& st) { st.chroma_format_idc = 2; }),
              -1);
    EXPECT_TRUE(lane.seen.empty());
  }
  {
    // A slice QP outside -QpBdOffsetY..51.
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
    EXPECT_EQ(lane.Slice(avcitest::WriteCabacSlices(pic)[0], 0, 0, [](H264DecoderState& st) { st.SliceQPY = -13; }),
              -1);
    EXPECT_TRUE(lane.seen.empty());
  }
}

TEST(CabacSliceData, TruncatedOrDamagedSliceDataFailsWithoutReadingPastIt) {
  SyntheticPicture pic = RandomPicture(6, 4, 91, {0});
  const std::vector<uint8_t> slice = avcitest::WriteCabacSlices(pic)[0];
  // Cut the slice at many places: each cut either decodes to the end (cut
  // inside trailing data) or fails with -1.
  for (size_t cut = 8; cut < slice.size(); cut += 1 + slice.size() / 40) {
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
    std::vector<uint8_t> part(slice.begin(), slice.begin() + cut);
    EXPECT_EQ(lane.Slice(part, 0), -1) << "cut " << cut;
  }
  // Random bytes after a valid header: any result but a crash or success
  // past the data.
  std::mt19937 rng(3);
  for (int rep = 0; rep < 60; ++rep) {
    std::vector<uint8_t> bad(slice.begin(), slice.begin() + 14);
    const size_t extra = 4 + rng() % 300;
    for (size_t i = 0; i < extra; ++i) bad.push_back(static_cast<uint8_t>(rng()));
    Lane lane;
    ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(pic), avcitest::WriteCabacPps(pic)), 1);
    const int32_t rc = lane.Slice(bad, 0);
    EXPECT_TRUE(rc == 1 || rc == -1) << rc;
    if (rc == 1) {
      H264_DECODER_STRUCTURE* r = lane.ctx.decoderStructure;
      EXPECT_LE(BitPosition(r), 8ull * r->data_length);
    }
  }
}

// The plain and BMI2 forms of the slice decoder: the same result, records,
// levels and end position on valid pictures, on cut slices and on random
// bytes after a valid header.
TEST(CabacSliceData, BothFormsDecodeTheSame) {
#if defined(AVCI_HAS_CABAC_BMI2_FORM)
  if (!ProcessorHasBmi2()) GTEST_SKIP() << "no BMI2";
  const CabacSliceDataFn forms[2] = {CabacDecodeSliceDataPlain, CabacDecodeSliceDataBmi2};
  struct Input {
    SyntheticPicture pic;
    std::vector<uint8_t> slice;
    bool valid;
  };
  std::vector<Input> inputs;
  const Layout layouts[] = {{6, 4, {0}}, {5, 4, {0, 3, 4, 11, 19}}, {1, 1, {0}}, {9, 3, {0, 13}}};
  uint32_t seed = 500;
  for (const Layout& l : layouts) {
    for (uint32_t rep = 0; rep < 4; ++rep, ++seed) {
      SyntheticPicture pic = RandomPicture(l.w, l.h, seed, l.firsts);
      for (const std::vector<uint8_t>& slice : avcitest::WriteCabacSlices(pic)) inputs.push_back({pic, slice, true});
    }
  }
  SyntheticPicture pic = RandomPicture(6, 4, 91, {0});
  const std::vector<uint8_t> whole = avcitest::WriteCabacSlices(pic)[0];
  for (size_t cut = 8; cut < whole.size(); cut += 1 + whole.size() / 25)
    inputs.push_back({pic, std::vector<uint8_t>(whole.begin(), whole.begin() + cut), false});
  std::mt19937 rng(17);
  for (int rep = 0; rep < 40; ++rep) {
    std::vector<uint8_t> bad(whole.begin(), whole.begin() + 14);
    const size_t extra = 4 + rng() % 400;
    for (size_t i = 0; i < extra; ++i) bad.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng()));
    inputs.push_back({pic, bad, false});
  }
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("input " + std::to_string(i));
    int32_t rc[2];
    uint64_t end[2];
    std::vector<Seen> seen[2];
    for (int f = 0; f < 2; ++f) {
      Lane lane;
      lane.form = forms[f];
      ASSERT_EQ(lane.Init(avcitest::WriteSyntheticSps(inputs[i].pic), avcitest::WriteCabacPps(inputs[i].pic)), 1);
      const uint32_t first = inputs[i].pic.sliceFirstMb.size() > 1 ? 1u : 0u;
      rc[f] = lane.Slice(inputs[i].slice, first);
      end[f] = BitPosition(lane.ctx.decoderStructure);
      seen[f] = lane.seen;
    }
    EXPECT_EQ(rc[0], rc[1]);
    if (inputs[i].valid) {
      EXPECT_EQ(rc[0], 1);
    }
    if (rc[0] == 1) {
      EXPECT_EQ(end[0], end[1]);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t m = 0; m < seen[0].size(); ++m)
      ASSERT_EQ(0, std::memcmp(&seen[0][m], &seen[1][m], sizeof(Seen))) << "macroblock " << m;
  }
#else
  GTEST_SKIP() << "the BMI2 form is built on x86-64 only";
#endif
}

// The chroma residual decoder takes the coded_block_flag conditions of
// neighbours inside the macroblock from the flags it has just decoded:
// within each 4:2:0 component, A of the right column is the block before
// and B of the bottom row the block two before. Every other neighbour must
// lie outside the macroblock. Checked on every table set.
TEST(CabacSliceData, ChromaAcNeighboursInsideTheMacroblockAreTheBlocksBefore) {
  struct SetCase {
    const char* what;
    const NbTableSet* set;
    uint32_t self;  // the macroblock's own selector
  };
  std::vector<SetCase> sets = {{"frame", &FrameNbTables(), kNbCurr}};
  for (uint32_t i = 0; i < 2; ++i) {
    sets.push_back({"MBAFF frame top", &MbaffNbTables(kMbaffFrameTop, i), kNbPairTop});
    sets.push_back({"MBAFF frame bottom", &MbaffNbTables(kMbaffFrameBottom, i), kNbPairBottom});
    sets.push_back({"MBAFF field bottom", &MbaffNbTables(kMbaffFieldBottom, i), kNbPairBottom});
  }
  for (uint32_t i = 0; i < 16; ++i) sets.push_back({"MBAFF field top", &MbaffNbTables(kMbaffFieldTop, i), kNbPairTop});
  for (size_t k = 0; k < sets.size(); ++k) {
    for (uint32_t j = 0; j < 8; ++j) {
      const uint32_t blk = 18 + j;
      const NbEntry& e = sets[k].set->block420[blk];
      const bool insideA = (j & 1) != 0, insideB = (j & 2) != 0;
      EXPECT_EQ(insideA, e.aSel == sets[k].self) << sets[k].what << " set " << k << ", block " << blk;
      EXPECT_EQ(insideB, e.bSel == sets[k].self) << sets[k].what << " set " << k << ", block " << blk;
      if (insideA) {
        EXPECT_EQ(blk - 1, e.aBlk) << sets[k].what << " set " << k << ", block " << blk;
      }
      if (insideB) {
        EXPECT_EQ(blk - 2, e.bBlk) << sets[k].what << " set " << k << ", block " << blk;
      }
    }
    for (uint32_t blk = 16; blk < 18; ++blk) {
      const NbEntry& e = sets[k].set->block420[blk];
      EXPECT_NE(sets[k].self, e.aSel) << sets[k].what << " set " << k << ", DC " << blk;
      EXPECT_NE(sets[k].self, e.bSel) << sets[k].what << " set " << k << ", DC " << blk;
    }
  }
}

// The 8x8 block decoder of both forms (the BMI2 form's significance map is
// its own kernel) from random engine states and context stores: engines
// with and without a renormalisation owed, at every bit alignment, on
// random, short and all-ones data (zeros past the end), and context stores
// that make maps sparse, random, significant to the very end, or long and
// costly: contexts that never end the map early, and on all-ones data from
// an offset at its top, decisions that all take the least probable symbol
// (about 6 bits each, two decisions as many bits as a step may take). Those
// need more bits than the block's first top-up gives, so the map refills in
// its middle, at every distance from the refill threshold. Levels, damage,
// engine and contexts must all match.
TEST(CabacSliceData, BothFormsDecodeLuma8x8BlocksTheSame) {
#if defined(AVCI_HAS_CABAC_BMI2_FORM)
  if (!ProcessorHasBmi2()) GTEST_SKIP() << "no BMI2";
  std::mt19937 rng(29);
  const uint32_t group = kCtxResidual + kResGroupSize * kCabacBlockLuma8x8;
  uint32_t tails = 0, longBlocks = 0;
  for (int rep = 0; rep < 9000; ++rep) {
    SCOPED_TRACE("rep " + std::to_string(rep));
    // 0 random, 1 sparse, 2 dense and never last, 3 random, all-ones data,
    // 4 long and never last, 5 every map bin the least probable symbol
    const uint32_t mode = rep % 6;
    const bool ones = mode == 3 || mode == 5;
    std::vector<uint8_t> data(rng() % 160);
    for (uint8_t& b : data) b = static_cast<uint8_t>(ones ? 0xFF : rng());
    // An engine with 0..53 bits of the data already in its window.
    const size_t length = data.size();
    CabacReader start;
    start.base = data.data();
    start.end = data.data() + length;
    start.next = data.data() + (length ? rng() % length : 0);
    start.pastEnd = 0;
    start.range = 256 + rng() % 255;
    start.bits = static_cast<int32_t>(rng() % 54);
    const uint64_t below = ((static_cast<uint64_t>(rng()) << 32) | rng()) & ((uint64_t{1} << start.bits) - 1);
    start.window = (static_cast<uint64_t>(rng() % start.range) << start.bits) | below;
    if (mode == 5) start.window = (static_cast<uint64_t>(start.range) << start.bits) - 1;
    if (rep % 5 == 0 && (start.range & 1) == 0 && start.bits < 53) {
      start.range >>= 1;  // the same engine with its renormalisation owed
      start.bits += 1;
    }
    std::vector<CabacContext> ctx(kCabacContextCount);
    for (uint32_t k = 0; k < kCabacContextCount; ++k) {
      uint32_t state = rng() % 63, mps = rng() % 2;
      const uint32_t slot = k - group;  // wraps below the group
      const bool map = slot < kResCodedBlockFlag;
      const bool sig = slot < kResLastFrame || (slot >= kResSigField && slot < kResLastField);
      if (mode == 1 && map) mps = sig ? 0 : 1;
      if (mode == 2 && map) {
        state = 62 - rng() % 4;
        mps = sig ? 1 : 0;
      }
      if (mode == 4 && map) {
        state = sig ? rng() % 63 : 62;
        mps = sig ? mps : 0;
      }
      if (mode == 5 && map) {
        state = 58 + rng() % 5;
        mps = sig ? 0 : 1;
      }
      ctx[k] = CabacContextOf(state, mps);
    }
    const uint32_t field = (rep / 6) & 1;
    const uint8_t* scan = rep % 7 == 0 ? nullptr : field ? kFieldScan8x8 : kFrameScan8x8;
    CabacReader r[2] = {start, start};
    std::vector<CabacContext> c[2] = {ctx, ctx};
    int16_t levels[2][64] = {};
    uint32_t damaged[2] = {0, 0};
    CabacDecodeLuma8x8Coefficients(r[0], &c[0][group], field, scan, levels[0], &damaged[0]);
    CabacDecodeLuma8x8CoefficientsBmi2(r[1], &c[1][group], field, scan, levels[1], &damaged[1]);
    ASSERT_EQ(0, std::memcmp(levels[0], levels[1], sizeof levels[0]));
    ASSERT_EQ(damaged[0], damaged[1]);
    ASSERT_EQ(r[0].window, r[1].window);
    ASSERT_EQ(r[0].bits, r[1].bits);
    ASSERT_EQ(r[0].range, r[1].range);
    ASSERT_EQ(r[0].next, r[1].next);
    ASSERT_EQ(r[0].pastEnd, r[1].pastEnd);
    ASSERT_EQ(0, std::memcmp(c[0].data(), c[1].data(), kCabacContextCount * sizeof(CabacContext)));
    const uint32_t last = scan ? scan[63] : 63;
    tails += levels[0][last] != 0;
    longBlocks += CabacConsumed(r[0]) - CabacConsumed(start) > 53;
  }
  EXPECT_GT(tails, 300u) << tails;  // maps that run to index 63
  EXPECT_GT(longBlocks, 1000u) << longBlocks;  // blocks that refilled after their first top-up
#else
  GTEST_SKIP() << "the BMI2 form is built on x86-64 only";
#endif
}

// The residual decoders against the writer's binarization, block by block,
// field-coded significance contexts included.
TEST(CabacSliceData, ResidualBlocksMatchTheWriter) {
  std::mt19937 rng(11);
  for (int rep = 0; rep < 300; ++rep) {
    const uint32_t kind = rep % 3;  // 0: luma 8x8, 1: chroma DC, 2: chroma AC
    const bool field = (rep / 3) % 2 == 0;
    const uint32_t n = kind == 0 ? 64 : kind == 1 ? 4 : 15;
    int32_t coeff[64] = {};
    const uint32_t density = 1 + rng() % 8;
    for (uint32_t i = 0; i < n; ++i)
      if (rng() % density == 0) coeff[i] = static_cast<int32_t>(rng() % (rep % 7 == 0 ? 3000 : 9)) - (rep % 7 == 0 ? 1500 : 4);
    if (rep % 11 == 0) coeff[n - 1] = 1;  // the last coefficient, significant without a flag
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) any |= coeff[i] != 0;
    if (!any) coeff[rng() % n] = -1;
    const int32_t qp = static_cast<int32_t>(rng() % 52);

    avcitest::CabacContextsByIdx wctx(qp);
    avcitest::CabacEncoder enc;
    avcitest::WriteCabacResidual(enc, wctx, kind == 0 ? 5 : kind == 1 ? 3 : 4, field, coeff, n);
    enc.Terminate(1);

    std::vector<uint8_t> rbsp = enc.Bytes();
    const uint32_t length = static_cast<uint32_t>(rbsp.size());
    rbsp.resize(length + 4, 0);
    H264_DECODER_STRUCTURE reader{};
    InitBitReader(nullptr, &reader, rbsp.data(), length);
    CabacEngine engine{};
    CabacInitEngine(nullptr, &engine, &reader);
    H264DecoderState* st = new H264DecoderState();
    st->SliceQPY = qp;
    st->cabacInitRow = 0;
    CabacInitContexts(nullptr, st);
    int16_t levels[64] = {};
    const uint8_t* scan = kind == 0 ? (field ? kFieldScan8x8 : kFrameScan8x8)
                                    : kind == 1 ? nullptr : (field ? kFieldScan4x4 : kFrameScan4x4) + 1;
    const uint32_t type = kind == 0 ? kCabacBlockLuma8x8 : kind == 1 ? kCabacBlockChromaDc : kCabacBlockChromaAc;
    CabacDecodeResidualBlock(nullptr, &engine, &st->cabacContexts.ctx[kCtxResidual], field ? 1 : 0, type, levels,
                             scan);
    EXPECT_EQ(CabacDecodeTerminate(nullptr, &engine), 1u) << rep;
    EXPECT_EQ(engine.bitPosition, enc.BitCount()) << rep;
    EXPECT_EQ(engine.overrun, 0u);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t p = scan ? scan[i] : i;
      ASSERT_EQ(levels[p], static_cast<int16_t>(coeff[i])) << "rep " << rep << " index " << i;
    }
    delete st;
  }
}

// A caller stepping a slice macroblock by macroblock with the offered step
// (CabacOffered.h) decodes what the slice loop decodes: the mb_qp_delta of
// a macroblock after one with a nonzero delta (or after one without
// residual) takes the right context, so QP, modes, levels and
// end_of_slice_flag agree with the loop's.
TEST(CabacSliceData, SteppedSliceMatchesTheSliceLoop) {
  struct Case { std::vector<int32_t> deltas; std::vector<uint32_t> cbps; };
  const Case cases[] = {
      {{3, 0}, {15, 15}},         // delta 3, then the next macroblock's 0
      {{3, -2, 1}, {31, 47, 1}},  // nonzero deltas in a row
      {{-4, 0, 2}, {15, 0, 15}},  // no residual in between resets the delta
  };
  for (const Case& k : cases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("macroblocks " + std::to_string(k.deltas.size()) + " seed " + std::to_string(seed));
      SyntheticPicture pic;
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
      const std::vector<uint8_t> sps = avcitest::WriteSyntheticSps(pic), pps = avcitest::WriteCabacPps(pic);
      const std::vector<uint8_t> nal = avcitest::WriteCabacSlices(pic)[0];

      Lane loop;
      ASSERT_EQ(loop.Init(sps, pps), 1);
      ASSERT_EQ(loop.Slice(nal, 0), 1);
      ASSERT_EQ(loop.seen.size(), k.deltas.size());

      Lane stepped;
      ASSERT_EQ(stepped.Init(sps, pps), 1);
      ASSERT_EQ(stepped.Begin(nal, 0), 1);
      H264DecoderState& st = stepped.State();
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
        const Seen& want = loop.seen[i];
        EXPECT_EQ(st.PrevMbQpDelta, pic.mbs[i].cbp != 0 ? k.deltas[i] : 0) << i;
        if (pic.mbs[i].cbp != 0) qp = (qp + k.deltas[i] + 52 + 24) % 64 - 12;
        EXPECT_EQ(mb.QPY, want.mb.QPY) << i;
        EXPECT_EQ(int32_t(mb.QPY), qp) << i;
        EXPECT_EQ(mb.coded_block_pattern, want.mb.coded_block_pattern) << i;
        EXPECT_EQ(mb.intra_chroma_pred_mode, want.mb.intra_chroma_pred_mode) << i;
        for (uint32_t b8 = 0; b8 < 4; ++b8) EXPECT_EQ(mb.Intra8x8PredMode[4 * b8], want.mb.Intra8x8PredMode[4 * b8]);
        if (mb.coded_block_pattern != 0) {
          EXPECT_EQ(std::memcmp(st.CoeffLevel, want.levels, sizeof want.levels), 0) << i;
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
