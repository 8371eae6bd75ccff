// The reconstruction drivers and the picture stores: the SIMD function table
// against the plain one over whole pictures, the stores' placements (frame,
// MBAFF field and frame pairs, field pictures), I_PCM, the chroma quantiser
// and the cases where the chroma or a luma block keeps its prediction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/CoreTables.h"
#include "tests/support/ReconFixture.h"
#include "H264IFrameDecoder/H264CoreCodec/Reconstruct.h"
#include "H264IFrameDecoder/H264CoreCodec/SliceData.h"

namespace {

using avcitest::KernelRng;
using avcitest::LevelKind;
using avcitest::ReconPicture;

// --- function table ---------------------------------------------------------

TEST(ReconstructionTable, PlainAndSimdFillsCoverTheSameSlots) {
  DecoderFunctionTable plain{}, simd{};
  FillReconstructionFunctions(&plain, false);
  FillReconstructionFunctions(&simd, true);
  SetChromaFormatFunctions(&plain, 2);
  SetChromaFormatFunctions(&simd, 2);
  EXPECT_EQ(plain.InverseTransform8x8, InverseTransform8x8AddRef);
  EXPECT_EQ(simd.InverseTransform8x8, ProcessorHasAvx2() ? InverseTransform8x8AddAvx2 : InverseTransform8x8Add);
  EXPECT_EQ(simd.InverseTransform4x4, InverseTransform4x4Add);
  EXPECT_EQ(simd.PredictLuma8x8, PredictIntra8x8Sse2);
  EXPECT_EQ(plain.PredictLuma8x8, PredictIntra8x8);
  EXPECT_EQ(simd.ReconstructMb, ProcessorHasAvx2() ? ReconstructMb422Avx2 : ReconstructMb422);
  EXPECT_EQ(plain.ReconstructMb, ReconstructMb422);
  EXPECT_EQ(simd.ChromaDc422, ProcessorHasAvx2() ? InverseChromaDc422Avx2 : InverseChromaDc422);
  EXPECT_EQ(plain.ChromaDc422, InverseChromaDc422);
  EXPECT_EQ(simd.ChromaDc420, ProcessorHasAvx2() ? InverseChromaDc420Avx2 : InverseChromaDc420);
  EXPECT_EQ(simd.DirectOutput, nullptr);
  EXPECT_EQ(plain.DecodeCabacSlice, CabacDecodeSliceDataPlain);
#if defined(AVCI_HAS_CABAC_BMI2_FORM)
  EXPECT_EQ(simd.DecodeCabacSlice, ProcessorHasBmi2() ? CabacDecodeSliceDataBmi2 : CabacDecodeSliceDataPlain);
#endif
  // Every slot the fill covers is set in both.
  const void* const* p = reinterpret_cast<const void* const*>(&plain);
  const void* const* s = reinterpret_cast<const void* const*>(&simd);
  for (size_t i = 0; i < sizeof(DecoderFunctionTable) / sizeof(void*); ++i) {
    if (i == 17) continue;  // DirectOutput
    EXPECT_NE(p[i], nullptr) << "slot " << i + 1;
    EXPECT_NE(s[i], nullptr) << "slot " << i + 1;
  }
  DecoderFunctionTable keep = simd;
  SetChromaFormatFunctions(&simd, 3);
  EXPECT_EQ(0, std::memcmp(&keep, &simd, sizeof(keep)));
}

// --- whole pictures: SIMD table against plain table -------------------------

struct PictureCase {
  const char* name;
  uint32_t cfi;
  bool mbaff;
  LevelKind levels;
  bool qpRuns = false;  // QPY and the chroma offsets mostly as for the macroblock before
};

// Reconstructs a whole picture of random macroblocks (I_PCM among them) in
// decoding order. With qpRuns, most macroblocks keep the quantisers of the
// one before, and the others change one of QPY, its bit-depth offsets or a
// chroma offset, so that the drivers' kept figures are taken and dropped.
void DecodeRandomPicture(ReconPicture& pic, const PictureCase& c, uint64_t seed) {
  KernelRng rng(seed);
  int8_t qpy = 30;
  uint8_t bd = 12;
  int32_t offsets[2] = {0, 0};
  const uint32_t w = 4, h = 4;
  for (uint16_t& s : pic.Y()) s = 0xBEEF;  // stale content: must all be overwritten
  for (uint32_t pair = 0; pair < (c.mbaff ? h / 2 : h); ++pair)
    for (uint32_t x = 0; x < w; ++x) {
      const bool field = c.mbaff && rng.Chance(50);
      for (uint32_t half = 0; half < (c.mbaff ? 2u : 1u); ++half) {
        const uint32_t y = c.mbaff ? 2 * pair + half : pair;
        MbInfo& mb = c.mbaff ? pic.PlaceMbaffMb(x, y, field) : pic.PlaceFrameMb(x, y);
        pic.RandomiseMb(rng, mb, c.levels);
        if (rng.Chance(8)) {
          mb.mb_type = kMbTypeIPCM;
          for (int b = 0; b < 34; ++b)
            for (int i = 0; i < 16; ++i) pic.State()->CoeffLevel[b][i] = static_cast<int16_t>(rng.Range(-50, 1100));
        }
        if (c.qpRuns) {
          switch (rng.Chance(70) ? 4 : rng.Range(0, 3)) {
            case 0: qpy = static_cast<int8_t>(rng.Range(-12, 51)); break;
            case 1: bd = static_cast<uint8_t>(6 * rng.Range(0, 6)); break;
            case 2: offsets[0] = rng.Range(-12, 12); break;
            case 3: offsets[1] = rng.Range(-12, 12); break;
            default: break;
          }
          mb.QPY = qpy;
          mb.QpBdOffsetY = mb.QpBdOffsetC = bd;
          pic.State()->chroma_qp_index_offset = offsets[0];
          pic.State()->second_chroma_qp_index_offset = offsets[1];
        } else {
          pic.State()->chroma_qp_index_offset = rng.Range(-12, 12);
          pic.State()->second_chroma_qp_index_offset = rng.Range(-12, 12);
        }
        ASSERT_EQ(pic.Reconstruct(mb), 1);
      }
    }
}

TEST(ReconstructionDifferential, SimdTableEqualsPlainTableOnWholePictures) {
  const PictureCase cases[] = {
      {"4:2:0 frame", 1, false, LevelKind::kMedium}, {"4:2:2 frame", 2, false, LevelKind::kMedium},
      {"4:2:0 MBAFF", 1, true, LevelKind::kSparse},  {"4:2:2 MBAFF", 2, true, LevelKind::kSparse},
      {"4:2:0 extreme levels", 1, false, LevelKind::kExtreme},
      {"4:2:2 extreme levels", 2, true, LevelKind::kFull},
      {"4:2:0 quantiser runs", 1, false, LevelKind::kMedium, true},
      {"4:2:2 quantiser runs", 2, true, LevelKind::kMedium, true},
  };
  for (const PictureCase& c : cases)
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      ReconPicture plain(4, 4, c.cfi, false), simd(4, 4, c.cfi, true);
      DecodeRandomPicture(plain, c, seed);
      DecodeRandomPicture(simd, c, seed);
      ASSERT_EQ(plain.Y(), simd.Y()) << c.name << " seed " << seed;
      ASSERT_EQ(plain.Cb(), simd.Cb()) << c.name << " seed " << seed;
      ASSERT_EQ(plain.Cr(), simd.Cr()) << c.name << " seed " << seed;
      for (uint16_t s : simd.Y()) ASSERT_LE(s, 1023) << c.name << ": a sample out of range or not stored";
      for (uint16_t s : simd.Cr()) ASSERT_LE(s, 1023) << c.name;
    }
}

// A direct-output slot reads the work area: every table leaves the whole
// macroblock there (the AVX2 drivers otherwise write the chroma straight to
// the planes).
std::vector<uint16_t>* g_workSeen = nullptr;
void CaptureWorkArea(H264CoreContext*, MbInfo*, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                     const SliceDescriptor*) {
  const size_t chroma = state->chroma_format_idc == 2 ? 128 : 64;
  g_workSeen->insert(g_workSeen->end(), work->luma, work->luma + 256);
  g_workSeen->insert(g_workSeen->end(), work->cb, work->cb + chroma);
  g_workSeen->insert(g_workSeen->end(), work->cr, work->cr + chroma);
}

TEST(ReconstructionDifferential, DirectOutputSeesTheSameWorkAreaInEveryTable) {
  const PictureCase cases[] = {{"4:2:0 frame", 1, false, LevelKind::kMedium},
                               {"4:2:2 MBAFF", 2, true, LevelKind::kSparse}};
  for (const PictureCase& c : cases)
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      ReconPicture plain(4, 4, c.cfi, false), simd(4, 4, c.cfi, true);
      std::vector<uint16_t> seenPlain, seenSimd;
      plain.Context()->functions.DirectOutput = CaptureWorkArea;
      simd.Context()->functions.DirectOutput = CaptureWorkArea;
      g_workSeen = &seenPlain;
      DecodeRandomPicture(plain, c, seed);
      g_workSeen = &seenSimd;
      DecodeRandomPicture(simd, c, seed);
      g_workSeen = nullptr;
      ASSERT_EQ(seenPlain.size(), size_t{16} * (256 + 2 * (c.cfi == 2 ? 128 : 64))) << c.name;
      ASSERT_EQ(seenPlain, seenSimd) << c.name << " seed " << seed;
      ASSERT_EQ(plain.Y(), simd.Y()) << c.name << " seed " << seed;
      ASSERT_EQ(plain.Cb(), simd.Cb()) << c.name << " seed " << seed;
      ASSERT_EQ(plain.Cr(), simd.Cr()) << c.name << " seed " << seed;
    }
}

// --- stores ------------------------------------------------------------------

TEST(StoreDifferential, Sse2StoresEqualThePlainStores) {
  using Store = void (*)(H264CoreContext*, MbInfo*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*, const SliceDescriptor*);
  struct Row {
    const char* name;
    Store plain, simd;
  };
  const Row table[] = {{"luma", StoreMbLumaRef, StoreMbLuma}, {"chroma", StoreMbChromaRef, StoreMbChroma}};
  KernelRng rng(31);
  for (const Row& r : table)
    for (uint32_t cfi : {1u, 2u})
      for (int placement = 0; placement < 4; ++placement)
        for (bool pcm : {false, true}) {
          ReconPicture a(3, 4, cfi, false), b(3, 4, cfi, true);
          MbInfo* ma = placement == 0 ? &a.PlaceFrameMb(1, 1) : &a.PlaceMbaffMb(1, 2 + placement % 2, placement >= 2);
          MbInfo* mbb = placement == 0 ? &b.PlaceFrameMb(1, 1) : &b.PlaceMbaffMb(1, 2 + placement % 2, placement >= 2);
          for (ReconPicture* p : {&a, &b}) {
            H264DecoderState* st = p->State();
            const bool field = placement >= 2;
            st->CurLumaStride = field ? st->FieldLumaStride : st->FrameLumaStride;
            st->CurChromaStride = field ? st->FieldChromaStride : st->FrameChromaStride;
          }
          ma->mb_type = mbb->mb_type = pcm ? kMbTypeIPCM : kMbTypeINxN;
          MB_DATA_CACHE_STRUCTURE work{};
          avcitest::FillSamples(rng, 0, work.luma, 256, 1023);
          avcitest::FillSamples(rng, 0, work.cb, 128, 1023);
          avcitest::FillSamples(rng, 0, work.cr, 128, 1023);
          for (int blk = 0; blk < 34; ++blk)
            for (int i = 0; i < 16; ++i) {
              const int16_t v = static_cast<int16_t>(i % 5 == 0 ? (rng.Chance(50) ? -32768 : 32767) : rng.Range(-100, 1200));
              a.State()->CoeffLevel[blk][i] = b.State()->CoeffLevel[blk][i] = v;
            }
          r.plain(a.Context(), ma, a.State(), &work, a.Slice());
          r.simd(b.Context(), mbb, b.State(), &work, b.Slice());
          ASSERT_EQ(a.Y(), b.Y()) << r.name << " cfi " << cfi << " placement " << placement << " pcm " << pcm;
          ASSERT_EQ(a.Cb(), b.Cb()) << r.name << " cfi " << cfi << " placement " << placement << " pcm " << pcm;
          ASSERT_EQ(a.Cr(), b.Cr()) << r.name << " cfi " << cfi << " placement " << placement << " pcm " << pcm;
        }
}

// I_PCM samples with a pattern per component (base 0..511 keeps them in
// range): the planes show where every row went.
void FillPcm(H264DecoderState* st, uint32_t cfi, int base) {
  int16_t* luma = st->CoeffLevel[0];
  for (int i = 0; i < 256; ++i) luma[i] = static_cast<int16_t>(base + i);
  int16_t* chroma = st->CoeffLevel[18];
  const int rows = cfi == 1 ? 8 : 16;
  for (int i = 0; i < 8 * rows; ++i) {
    chroma[i] = static_cast<int16_t>(base + 256 + i);             // Cb
    chroma[8 * rows + i] = static_cast<int16_t>(base + 384 + i);  // Cr
  }
}

int g_directCalls = 0;
void CountDirectOutput(H264CoreContext*, MbInfo*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*, const SliceDescriptor*) {
  ++g_directCalls;
}

TEST(ReconstructPcm, SamplesReachThePlanesUnchangedAndDirectOutputRuns) {
  for (uint32_t cfi : {1u, 2u})
    for (bool simd : {false, true}) {
      ReconPicture pic(2, 2, cfi, simd);
      pic.Context()->functions.DirectOutput = CountDirectOutput;
      g_directCalls = 0;
      MbInfo& mb = pic.PlaceFrameMb(1, 1);
      mb.mb_type = kMbTypeIPCM;
      FillPcm(pic.State(), cfi, 100);
      ASSERT_EQ(pic.Reconstruct(mb), 1);
      EXPECT_EQ(g_directCalls, 1);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(pic.Y()[(16 + y) * 32 + 16 + x], 100 + 16 * y + x);
      const int rows = cfi == 1 ? 8 : 16;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(pic.Cb()[(rows + y) * 16 + 8 + x], 100 + 256 + 8 * y + x);
          ASSERT_EQ(pic.Cr()[(rows + y) * 16 + 8 + x], 100 + 384 + 8 * y + x);
        }
    }
}

TEST(ReconstructPcm, OutOfRangeSamplesAreClippedToTenBits) {
  ReconPicture pic(1, 1, 1, true);
  MbInfo& mb = pic.PlaceFrameMb(0, 0);
  mb.mb_type = kMbTypeIPCM;
  FillPcm(pic.State(), 1, 0);
  pic.State()->CoeffLevel[0][0] = 4095;
  pic.State()->CoeffLevel[0][1] = -5;
  ASSERT_EQ(pic.Reconstruct(mb), 1);
  EXPECT_EQ(pic.Y()[0], 1023);
  EXPECT_EQ(pic.Y()[1], 0);
  EXPECT_EQ(pic.Y()[2], 2);
}

TEST(ReconstructPlacement, FieldPairsInterleaveAndFramePairsStack) {
  for (uint32_t cfi : {1u, 2u})
    for (bool field : {false, true}) {
      ReconPicture pic(1, 2, cfi, true);
      for (uint32_t y = 0; y < 2; ++y) {
        MbInfo& mb = pic.PlaceMbaffMb(0, y, field);
        mb.mb_type = kMbTypeIPCM;
        FillPcm(pic.State(), cfi, y == 0 ? 0 : 500);
        ASSERT_EQ(pic.Reconstruct(mb), 1);
      }
      const int topBase = 0, botBase = 500;
      for (int row = 0; row < 32; ++row) {
        const bool fromBottom = field ? (row & 1) : row >= 16;
        const int mbRow = field ? row / 2 : row % 16;
        ASSERT_EQ(pic.Y()[row * 16], (fromBottom ? botBase : topBase) + 16 * mbRow) << "row " << row;
      }
      const int rows = cfi == 1 ? 8 : 16;  // chroma rows of one macroblock
      for (int row = 0; row < 2 * rows; ++row) {
        const bool fromBottom = field ? (row & 1) : row >= rows;
        const int mbRow = field ? row / 2 : row % rows;
        ASSERT_EQ(pic.Cb()[row * 8], (fromBottom ? botBase : topBase) + 256 + 8 * mbRow) << "cfi " << cfi << " row " << row;
      }
    }
}

TEST(ReconstructPlacement, BottomFieldPictureFillsTheOddRows) {
  ReconPicture pic(1, 2, 1, true);
  H264DecoderState* st = pic.State();
  st->PictureStructure = 1;  // bottom field
  MbInfo& mb = pic.Mb(0, 0);
  std::memset(&mb, 0, sizeof(mb));
  mb.mb_type = kMbTypeIPCM;
  mb.FieldPosition = 2;
  mb.LumaOffset = st->FrameLumaStride;
  FillPcm(st, 1, 0);
  ASSERT_EQ(pic.Reconstruct(mb), 1);
  for (int row = 0; row < 32; ++row) ASSERT_EQ(pic.Y()[row * 16], (row & 1) ? 16 * (row / 2) : 0) << row;
  for (int row = 0; row < 16; ++row) ASSERT_EQ(pic.Cb()[row * 8], (row & 1) ? 256 + 8 * (row / 2) : 0) << row;
}

// --- chroma quantiser and residual ---------------------------------------------

TEST(ChromaQp, ClippingAndTable815WithUnequalOffsets) {
  struct Case {
    int8_t qpy;
    int32_t cbOffset, crOffset;
    uint16_t bdOffsetC;
    int32_t cb, cr;
  };
  const Case cases[] = {
      {29, 0, 0, 0, 29, 29},      // below 30: qPI itself
      {30, 0, 0, 0, 29, 29},      // Table 8-15 from 30 on
      {51, 12, -12, 12, 51, 47},  // clip at 51 -> QPc 39; 39 -> 35
      {-12, -12, 5, 12, 0, 5},    // clip at -QpBdOffsetC -> QP'c 0; -7 -> 5
      {20, 3, -2, 12, 35, 30},
      {40, 2, 7, 12, 49, 50},     // 42 -> 37, 47 -> 38
      {0, -12, -12, 0, 0, 0},     // 8-bit: qPI clipped at 0
  };
  for (const Case& c : cases) {
    H264DecoderState st{};
    MbInfo mb{};
    mb.QPY = c.qpy;
    mb.QpBdOffsetC = c.bdOffsetC;
    st.chroma_qp_index_offset = c.cbOffset;
    st.second_chroma_qp_index_offset = c.crOffset;
    int32_t qpc[2];
    DeriveChromaQp(&mb, &st, qpc);
    EXPECT_EQ(qpc[0], c.cb) << "QPY " << int(c.qpy) << " offset " << c.cbOffset;
    EXPECT_EQ(qpc[1], c.cr) << "QPY " << int(c.qpy) << " offset " << c.crOffset;
  }
}

// The kept quantiser figures against LumaQp and DeriveChromaQp, from a
// zeroed work area (whose QPY 0 and offsets 0 must still be derived), over a
// walk that changes one input at a time, returns to earlier values and also
// takes the out-of-range ones the drivers clip.
TEST(ChromaQp, KeptFiguresFollowEveryChangeOfTheirInputs) {
  KernelRng rng(0x9F16u);
  H264DecoderState st{};
  MbInfo mb{};
  MbQpFigures kept{};
  for (int step = 0; step < 4000; ++step) {
    switch (step == 0 ? 5 : rng.Range(0, 5)) {
      case 0: mb.QPY = static_cast<int8_t>(rng.Chance(90) ? rng.Range(-36, 51) : rng.Range(-128, 127)); break;
      case 1: mb.QpBdOffsetY = static_cast<uint8_t>(rng.Chance(90) ? 6 * rng.Range(0, 6) : rng.Range(0, 255)); break;
      case 2: mb.QpBdOffsetC = static_cast<uint8_t>(rng.Chance(90) ? 6 * rng.Range(0, 6) : rng.Range(0, 255)); break;
      case 3: st.chroma_qp_index_offset = rng.Chance(90) ? rng.Range(-12, 12) : static_cast<int32_t>(rng.Next()); break;
      case 4: st.second_chroma_qp_index_offset = rng.Chance(90) ? rng.Range(-12, 12) : static_cast<int32_t>(rng.Next()); break;
      default: break;  // the first step: all zero
    }
    const MbQpFigures& f = QpFiguresOf(&mb, &st, &kept);
    const int32_t qp = LumaQp(&mb);
    int32_t qpc[2];
    DeriveChromaQp(&mb, &st, qpc);
    ASSERT_EQ(f.lumaRow, qp % 6) << "step " << step;
    ASSERT_EQ(f.lumaDiv6, qp / 6) << "step " << step;
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(f.chromaRow[c], qpc[c] % 6) << "step " << step << " component " << c;
      ASSERT_EQ(f.chromaDiv6[c], qpc[c] / 6) << "step " << step << " component " << c;
      ASSERT_EQ(f.dc422Row[c], (qpc[c] + 3) % 6) << "step " << step << " component " << c;
      ASSERT_EQ(f.dc422Div6[c], (qpc[c] + 3) / 6) << "step " << step << " component " << c;
    }
  }
}

TEST(ReconstructChroma, UnequalOffsetsGiveEachComponentItsOwnScale) {
  // QPY 20, QpBdOffsetC 12: Cb offset -3 -> QP'c 29 (29 % 6 = 5, / 6 = 4),
  // Cr offset 3 -> 35 (5, 5); flat scale 16 * 18 = 288. A lone c0 = 1:
  // Cb dcC = (288 << 4) >> 5 = 144 -> (144 + 32) >> 6 = 2; Cr 288 -> 5.
  // The first macroblock predicts 512 everywhere.
  for (bool simd : {false, true}) {
    ReconPicture pic(1, 1, 1, simd);
    H264DecoderState* st = pic.State();
    MbInfo& mb = pic.PlaceFrameMb(0, 0);
    mb.QPY = 20;
    mb.coded_block_pattern = 16;  // chroma DC only
    st->chroma_qp_index_offset = -3;
    st->second_chroma_qp_index_offset = 3;
    std::memset(st->CoeffLevel, 0, sizeof(st->CoeffLevel));
    st->CoeffLevel[16][0] = 1;
    st->CoeffLevel[17][0] = 1;
    ASSERT_EQ(pic.Reconstruct(mb), 1);
    for (uint16_t s : pic.Y()) ASSERT_EQ(s, 512);
    for (uint16_t s : pic.Cb()) ASSERT_EQ(s, 514);
    for (uint16_t s : pic.Cr()) ASSERT_EQ(s, 517);
  }
}

TEST(ReconstructChroma, CodedBlockPatternWithoutChromaKeepsThePrediction) {
  for (uint32_t cfi : {1u, 2u})
    for (uint32_t cbp : {0u, 15u}) {
      ReconPicture pic(1, 1, cfi, true);
      MbInfo& mb = pic.PlaceFrameMb(0, 0);
      KernelRng rng(cbp);
      for (int b = 0; b < 34; ++b) avcitest::FillLevels(rng, LevelKind::kMedium, pic.State()->CoeffLevel[b], 16);
      mb.coded_block_pattern = cbp;
      mb.CodedCoeffMask[0] = 0xFFFF0000u;  // stale bits and levels must not matter
      mb.CodedCoeffMask[1] = 3;
      ASSERT_EQ(pic.Reconstruct(mb), 1);
      for (uint16_t s : pic.Cb()) ASSERT_EQ(s, 512) << "cfi " << cfi;
      for (uint16_t s : pic.Cr()) ASSERT_EQ(s, 512) << "cfi " << cfi;
    }
}

TEST(ReconstructChroma, FourTwoTwoBlocksWithoutCodedLevelsTakeTheDcPath) {
  // Chroma DC only (cbp 16): the AC blocks were not parsed and hold stale
  // levels; with their mask bits clear they must not be transformed.
  for (bool simd : {false, true}) {
    ReconPicture stale(1, 1, 2, simd), clean(1, 1, 2, simd);
    for (ReconPicture* p : {&stale, &clean}) {
      MbInfo& mb = p->PlaceFrameMb(0, 0);
      mb.QPY = 30;
      mb.coded_block_pattern = 16;
      std::memset(p->State()->CoeffLevel, 0, sizeof(p->State()->CoeffLevel));
      p->State()->CoeffLevel[16][0] = 7;
      p->State()->CoeffLevel[17][3] = -5;
    }
    KernelRng rng(3);
    for (int b = 18; b < 34; ++b) avcitest::FillLevels(rng, LevelKind::kMedium, stale.State()->CoeffLevel[b], 16);
    ASSERT_EQ(stale.Reconstruct(stale.Mb(0, 0)), 1);
    ASSERT_EQ(clean.Reconstruct(clean.Mb(0, 0)), 1);
    EXPECT_EQ(stale.Cb(), clean.Cb());
    EXPECT_EQ(stale.Cr(), clean.Cr());
    EXPECT_NE(clean.Cb()[0], 512) << "the DC reached the samples";
  }
}

// Every chroma mode value with a chroma residual, the values past 3 (which
// predict as DC) among them, in frame and MBAFF pictures (whose left halves
// may differ), each pair of AC blocks coded in every pattern: the SIMD table
// gives the plain table's samples, also with a direct-output slot, where the
// AVX2 driver leaves the chroma in the work area instead of the planes. Some
// cases take away one half of the left neighbours (availability bit 0 or 8)
// of every macroblock, so that the DC values of the two halves differ.
TEST(ReconstructChroma, EveryModeWithAResidualEqualsThePlainTable) {
  struct ModeCase {
    uint8_t mode;
    uint32_t cfi;
    bool mbaff;
    bool direct;
    uint16_t leftTaken = 0;  // LeftAvailMask bits cleared
  };
  const ModeCase cases[] = {
      {0, 2, false, false}, {0, 2, true, false}, {0, 1, false, false}, {0, 1, true, true},
      {4, 2, true, false},  {255, 1, false, false}, {9, 2, false, true}, {1, 2, true, false},
      {2, 1, false, false}, {3, 2, true, true},    {3, 1, true, false},
      {0, 1, false, false, 0x100}, {0, 1, true, false, 0x1}, {0, 2, false, false, 0x1},
      {5, 2, true, false, 0x100}, {0, 1, false, true, 0x100}, {1, 1, false, false, 0x1},
  };
  auto noOutput = [](H264CoreContext*, MbInfo*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*, const SliceDescriptor*) {};
  for (const ModeCase& c : cases)
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      ReconPicture plain(3, 4, c.cfi, false), simd(3, 4, c.cfi, true);
      for (ReconPicture* pic : {&plain, &simd}) {
        if (c.direct) pic->Context()->functions.DirectOutput = noOutput;
        KernelRng rng(seed * 131 + c.mode);
        for (uint32_t y = 0; y < 4; ++y)
          for (uint32_t x = 0; x < 3; ++x) {
            const bool field = c.mbaff && ((x + y / 2 + seed) & 1);
            MbInfo& mb = c.mbaff ? pic->PlaceMbaffMb(x, y, field) : pic->PlaceFrameMb(x, y);
            pic->RandomiseMb(rng, mb, LevelKind::kMedium);
            mb.LeftAvailMask = static_cast<uint16_t>(mb.LeftAvailMask & ~c.leftTaken);
            mb.intra_chroma_pred_mode = c.mode;
            mb.coded_block_pattern = static_cast<uint8_t>(16 * rng.Range(1, 2) + rng.Range(0, 15));
            // each pair of chroma AC blocks takes every coded pattern
            uint32_t coded = 0;
            for (uint32_t pair = 0; pair < 8; ++pair) coded |= ((y * 3 + x + pair + seed) & 3) << (2 * pair);
            mb.CodedCoeffMask[0] = (mb.CodedCoeffMask[0] & 0x3FFFFu) | (coded << 18);
            mb.CodedCoeffMask[1] = (coded >> 14) & 3;
            ASSERT_EQ(pic->Reconstruct(mb), 1);
          }
      }
      const std::string where = "mode " + std::to_string(c.mode) + " cfi " + std::to_string(c.cfi) +
                                (c.mbaff ? " MBAFF" : " frame") + (c.direct ? " direct" : "") + " left taken " +
                                std::to_string(c.leftTaken) + " seed " + std::to_string(seed);
      ASSERT_EQ(plain.Cb(), simd.Cb()) << where;
      ASSERT_EQ(plain.Cr(), simd.Cr()) << where;
      ASSERT_EQ(plain.Y(), simd.Y()) << where;
    }
}

TEST(ReconstructLuma, BlockWithoutItsCoefficientBitKeepsItsPrediction) {
  ReconPicture pic(1, 1, 1, true);
  MbInfo& mb = pic.PlaceFrameMb(0, 0);
  mb.QPY = 30;
  KernelRng rng(8);
  for (int b = 0; b < 16; ++b) avcitest::FillLevels(rng, LevelKind::kMedium, pic.State()->CoeffLevel[b], 16);
  mb.CodedCoeffMask[0] = 1u << 4;  // only 8x8 block 1 coded
  ASSERT_EQ(pic.Reconstruct(mb), 1);
  // Block 0 is DC 512 with no residual; block 1 got its residual.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(pic.Y()[16 * y + x], 512);
  bool changed = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x) changed |= pic.Y()[16 * y + x] != 512;
  EXPECT_TRUE(changed);
}

// --- refusals ----------------------------------------------------------------

TEST(ReconstructRefusal, MacroblockOutsideThePlanesOrWrongFormatWritesNothing) {
  ReconPicture pic(2, 2, 1, true);
  MbInfo& mb = pic.PlaceFrameMb(1, 1);
  mb.mb_type = kMbTypeIPCM;
  FillPcm(pic.State(), 1, 1);
  const std::vector<uint16_t> y0 = pic.Y(), cb0 = pic.Cb();
  mb.LumaOffset += 16 * 32;  // one macroblock row too low
  EXPECT_EQ(pic.Reconstruct(mb), -1);
  mb.LumaOffset -= 16 * 32;
  mb.MbTopRow += 16;
  EXPECT_EQ(pic.Reconstruct(mb), -1);
  mb.MbTopRow -= 16;
  mb.MbX = 2;
  EXPECT_EQ(pic.Reconstruct(mb), -1);
  mb.MbX = 1;
  pic.State()->chroma_format_idc = 2;  // the slot holds the 4:2:0 driver
  EXPECT_EQ(pic.Reconstruct(mb), -1);
  pic.State()->chroma_format_idc = 1;
  pic.State()->CurrMbInfo = nullptr;
  EXPECT_EQ(pic.Context()->functions.ReconstructMb(pic.Context(), pic.State(), pic.Work(), pic.Slice()), -1);
  EXPECT_EQ(pic.Y(), y0);
  EXPECT_EQ(pic.Cb(), cb0);
  EXPECT_EQ(pic.Reconstruct(mb), 1);
  EXPECT_NE(pic.Y(), y0);
}

TEST(ReconstructRefusal, CorruptQuantisersStayInRange) {
  // QPY below -QpBdOffsetY and a huge QpBdOffset: clipped, no shift past the
  // lane width (the sanitizer tree checks the arithmetic).
  for (bool simd : {false, true}) {
    ReconPicture pic(1, 1, 2, simd);
    MbInfo& mb = pic.PlaceFrameMb(0, 0);
    KernelRng rng(4);
    for (int b = 0; b < 34; ++b) avcitest::FillLevels(rng, LevelKind::kExtreme, pic.State()->CoeffLevel[b], 16);
    mb.CodedCoeffMask[0] = 0xFFFFFFFFu;
    mb.CodedCoeffMask[1] = 3;
    mb.coded_block_pattern = 47;
    pic.State()->chroma_qp_index_offset = INT32_MAX;
    pic.State()->second_chroma_qp_index_offset = INT32_MIN;
    for (int8_t qpy : {int8_t{-128}, int8_t{127}})
      for (uint16_t bd : {uint16_t{0}, uint16_t{65535}}) {
        mb.QPY = qpy;
        mb.QpBdOffsetY = mb.QpBdOffsetC = bd;
        ASSERT_EQ(pic.Reconstruct(mb), 1);
        for (uint16_t s : pic.Y()) ASSERT_LE(s, 1023);
      }
  }
}

}  // namespace
