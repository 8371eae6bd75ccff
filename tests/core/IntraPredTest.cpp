// Intra prediction against hand-computed values of clauses 8.3.2.2 and
// 8.3.4, the substitution of neighbours that are not available, and the
// guarantee that such a neighbour is never read: poisoning every plane
// sample outside the available neighbours leaves every prediction unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/IntraPred.h"
#include "tests/support/ReconFixture.h"

namespace {

using avcitest::KernelRng;
using avcitest::ReconPicture;

using Intra8x8Form = void (*)(H264CoreContext*, uint32_t, uint32_t, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*,
                              MbInfo*, const SliceDescriptor*);
// The tests below loop over this table, so the hand-computed values and the neighbour rules bind
// the plain and the SSE2 form alike.
const Intra8x8Form kIntra8x8Forms[] = {PredictIntra8x8, PredictIntra8x8Sse2};

// Row and column are relative to the macroblock's top left sample, so At(pic, mb, -1, 0) is the
// sample straight above it. The sum is done in int64_t so that a negative row steps back instead
// of wrapping. Rows are CurLumaStride apart, so a test that changes the stride has to do it before
// calling this.
uint16_t& At(ReconPicture& pic, const MbInfo& mb, int row, int col) {
  return pic.Y()[static_cast<size_t>(static_cast<int64_t>(mb.LumaOffset) +
                                     static_cast<int64_t>(row) * pic.State()->CurLumaStride + col)];
}

TEST(Intra8x8, FirstMacroblockOfThePictureIsDc512) {
  for (Intra8x8Form form : kIntra8x8Forms) {
    ReconPicture pic(2, 2, 1, true);
    MbInfo& mb = pic.PlaceFrameMb(0, 0);
    // The plane holds 77 so that reading any of it would pull the DC away from 512, the middle of
    // the 10-bit range.
    for (uint16_t& s : pic.Y()) s = 77;
    MB_DATA_CACHE_STRUCTURE work{};
    // Blocks are numbered in steps of four (0, 4, 8, 12 for the four 8x8 blocks); mode 2 is DC.
    form(pic.Context(), 0, 2, pic.State(), &work, &mb, pic.Slice());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(work.luma[16 * y + x], 512);
  }
}

TEST(Intra8x8, VerticalUsesTheFilteredTopRow) {
  // Top row 200, 100, 100, ...; corner and left 100:
  // p'[0,-1] = (100 + 400 + 100 + 2) >> 2 = 150, p'[1,-1] = (200 + 200 + 100 + 2) >> 2 = 125.
  // Horizontal: p'[-1,0] = (100 + 200 + 100 + 2) >> 2 = 100 and the rest 100.
  for (Intra8x8Form form : kIntra8x8Forms) {
    ReconPicture pic(3, 3, 1, true);
    MbInfo& mb = pic.PlaceFrameMb(1, 1);
    for (uint16_t& s : pic.Y()) s = 100;
    At(pic, mb, -1, 0) = 200;
    MB_DATA_CACHE_STRUCTURE work{};
    form(pic.Context(), 0, 0, pic.State(), &work, &mb, pic.Slice());
    // Only the first two columns differ from 100, because the 3-tap filter spreads the single 200
    // to its direct neighbours: column 2 already sees (100 + 200 + 100 + 2) >> 2 = 100.
    const uint16_t expected[8] = {150, 125, 100, 100, 100, 100, 100, 100};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(work.luma[16 * y + x], expected[x]);
    // DC: (sum of p'[x,-1] + sum of p'[-1,y] + 8) >> 4 = (875 + 800 + 8) >> 4 = 105.
    form(pic.Context(), 0, 2, pic.State(), &work, &mb, pic.Slice());
    EXPECT_EQ(work.luma[0], 105);
  }
}

TEST(Intra8x8, HorizontalUpOverALeftRamp) {
  // Only the left available (top row of the picture): p[-1,y] = 64y.
  // Filtered: p'[-1,0] = (3 * 0 + 64 + 2) >> 2 = 16, p'[-1,1..6] = 64y,
  // p'[-1,7] = (384 + 3 * 448 + 2) >> 2 = 432. Then pred[0,0] = (16 + 64 + 1) >> 1
  // = 40, pred[1,0] = (16 + 128 + 128 + 2) >> 2 = 68, pred[5,4] (zHU = 13) =
  // (384 + 3 * 432 + 2) >> 2 = 420, pred[7,7] = 432.
  for (Intra8x8Form form : kIntra8x8Forms) {
    ReconPicture pic(3, 3, 1, true);
    // The first argument is the column: column 1 of row 0 has a left neighbour but nothing above
    // it.
    MbInfo& mb = pic.PlaceFrameMb(1, 0);
    for (int y = 0; y < 8; ++y) At(pic, mb, y, -1) = static_cast<uint16_t>(64 * y);
    MB_DATA_CACHE_STRUCTURE work{};
    form(pic.Context(), 0, 8, pic.State(), &work, &mb, pic.Slice());
    EXPECT_EQ(work.luma[0], 40);
    EXPECT_EQ(work.luma[1], 68);
    // The work area has 16 samples per row, so this is row 4, column 5, where zHU = x + 2y = 5 + 8
    // = 13, the last position that still mixes two left samples. Beyond it, as at [7,7] with zHU =
    // 21, the prediction is p'[-1,7] itself.
    EXPECT_EQ(work.luma[16 * 4 + 5], 420);
    EXPECT_EQ(work.luma[16 * 7 + 7], 432);
  }
}

TEST(Intra8x8, MissingTopRightRepeatsTheLastTopSample) {
  // Block 1 of a macroblock in the last column: p[8..15,-1] take p[7,-1]
  // (plane column 15), whatever lies further right.
  for (Intra8x8Form form : kIntra8x8Forms) {
    ReconPicture pic(2, 2, 1, true);
    KernelRng rng(5);
    avcitest::FillSamples(rng, 0, pic.Y().data(), static_cast<int>(pic.Y().size()), 1023);
    MbInfo& mb = pic.PlaceFrameMb(1, 1);
    // Bit 0x10 is 1 << 4, the bit of block 4. This checks the precondition: with a top right
    // neighbour present the comparison below would not exercise the substitution.
    ASSERT_EQ(mb.TopRightAvailMask & 0x10, 0);
    MB_DATA_CACHE_STRUCTURE missing{}, repeated{};
    // Mode 3, diagonal down left, runs from the top row into the top right samples, so a wrong
    // substitute shows up in the output.
    form(pic.Context(), 4, 3, pic.State(), &missing, &mb, pic.Slice());
    // The same block with a top right that holds p[7,-1] eight times.
    ReconPicture wide(3, 2, 1, true);
    MbInfo& mb2 = wide.PlaceFrameMb(1, 1);
    // Copies the macroblock with its left column, top row and corner. The two pictures differ in
    // width, so the copy goes through At, which applies each picture's own offset and stride.
    for (int y = -1; y < 16; ++y)
      for (int x = -1; x < 16; ++x) At(wide, mb2, y, x) = At(pic, mb, y, x);
    for (int x = 16; x < 24; ++x) At(wide, mb2, -1, x) = At(pic, mb, -1, 15);
    form(wide.Context(), 4, 3, wide.State(), &repeated, &mb2, wide.Slice());
    // Block 4 occupies columns 8 to 15 of the first eight work area rows.
    for (int y = 0; y < 8; ++y)
      for (int x = 8; x < 16; ++x) ASSERT_EQ(missing.luma[16 * y + x], repeated.luma[16 * y + x]);
  }
}

TEST(Intra8x8, InnerBlocksTakeTheirNeighboursFromTheWorkArea) {
  // Block 3: top, left and corner from the reconstructed blocks 1 and 2 in
  // the work area, never the plane. Vertical predicts block 1's filtered
  // last row.
  for (Intra8x8Form form : kIntra8x8Forms) {
    ReconPicture pic(3, 3, 1, true);
    MbInfo& mb = pic.PlaceFrameMb(1, 1);
    // The plane holds 999 and the work area 300, so a single neighbour fetched from the plane
    // would lift the result above 300. Filtering leaves a flat 300 unchanged: (300 + 600 + 300 +
    // 2) >> 2 = 300.
    for (uint16_t& s : pic.Y()) s = 999;
    MB_DATA_CACHE_STRUCTURE work{};
    for (int i = 0; i < 256; ++i) work.luma[i] = 300;
    form(pic.Context(), 12, 0, pic.State(), &work, &mb, pic.Slice());
    for (int y = 8; y < 16; ++y)
      for (int x = 8; x < 16; ++x) ASSERT_EQ(work.luma[16 * y + x], 300);
  }
}

// --- the MBAFF corner -------------------------------------------------------

TEST(Intra8x8, BottomFrameMacroblockTakesTheCornerAboveLeftInThePlane) {
  // Whatever the coding of the left pair, the corner of a bottom frame
  // macroblock is the plane sample one row up and one column left.
  for (bool leftField : {false, true})
    for (Intra8x8Form form : kIntra8x8Forms) {
      ReconPicture pic(2, 4, 1, true);
      pic.PlaceMbaffMb(0, 2, leftField);
      MbInfo& mb = pic.PlaceMbaffMb(1, 3, false);  // bottom frame macroblock of pair row 1
      // Frame macroblocks step through the plane by the frame stride. At uses the same field, so
      // the samples changed below lie in the rows the prediction steps through.
      pic.State()->CurLumaStride = pic.State()->FrameLumaStride;
      KernelRng rng(9);
      avcitest::FillSamples(rng, 0, pic.Y().data(), static_cast<int>(pic.Y().size()), 1023);
      auto predict = [&](MB_DATA_CACHE_STRUCTURE* w) {
        form(pic.Context(), 0, 4, pic.State(), w, &mb, pic.Slice());  // diagonal down right uses the corner
      };
      MB_DATA_CACHE_STRUCTURE base{}, changed{};
      predict(&base);
      // Flipping these bits changes any sample by at least 256 - 64 - 16 - 4 - 1 = 171 and keeps a
      // 10-bit value within 1023. This change stays in place for the second check, which is
      // harmless once the first has shown that the row is not read.
      At(pic, mb, -2, -1) ^= 0x155;
      predict(&changed);
      EXPECT_EQ(0, std::memcmp(base.luma, changed.luma, sizeof(base.luma))) << "read two rows up";
      At(pic, mb, -1, -1) ^= 0x155;
      predict(&changed);
      // The corner counts twice in its own 3-tap filter, so a change of 171 moves the filtered
      // corner by about 85, which survives the second filter along the main diagonal.
      EXPECT_NE(0, std::memcmp(base.luma, changed.luma, sizeof(base.luma))) << "ignored the corner";
    }
}

// --- chroma -----------------------------------------------------------------

using ChromaForm = void (*)(H264CoreContext*, H264DecoderState*, MbInfo*, uint16_t*, uint32_t, uint32_t,
                            const SliceDescriptor*);

// Any value other than 1 selects the 4:2:2 form, so callers pass only 1 or 2.
ChromaForm ChromaFormOf(uint32_t cfi) { return cfi == 1 ? PredictIntraChroma420 : PredictIntraChroma422; }

// The chroma counterpart of At, for the Cb plane only. The predictions checked against it pass 0
// as their plane argument. Rows are CurChromaStride apart.
uint16_t& ChromaAt(ReconPicture& pic, const MbInfo& mb, int row, int col) {
  const uint32_t offset = ChromaOffset(pic.State(), &mb, pic.ChromaFormat());
  return pic.Cb()[static_cast<size_t>(static_cast<int64_t>(offset) +
                                      static_cast<int64_t>(row) * pic.State()->CurChromaStride + col)];
}

TEST(IntraChroma, DcOfTheFirstMacroblockIs512) {
  for (uint32_t cfi : {1u, 2u}) {
    ReconPicture pic(2, 2, cfi, true);
    MbInfo& mb = pic.PlaceFrameMb(0, 0);
    for (uint16_t& s : pic.Cb()) s = 3;
    uint16_t dst[8 * 16];
    ChromaFormOf(cfi)(pic.Context(), pic.State(), &mb, dst, 8, 0, pic.Slice());
    // The destination is packed at a pitch of 8, so 4:2:0 fills 64 samples and 4:2:2 all 128.
    for (uint32_t i = 0; i < 8 * (cfi == 1 ? 8 : 16); ++i) ASSERT_EQ(dst[i], 512) << "cfi " << cfi;
  }
}

TEST(IntraChroma, DcRulesPerBlock) {
  // Top row: 100 over columns 0..3, 200 over 4..7; left column: 40 in rows
  // 0..3, 80 in 4..7, 120 and 160 below for 4:2:2.
  for (uint32_t cfi : {1u, 2u}) {
    ReconPicture pic(3, 3, cfi, true);
    MbInfo& mb = pic.PlaceFrameMb(1, 1);
    for (int x = 0; x < 8; ++x) ChromaAt(pic, mb, -1, x) = x < 4 ? 100 : 200;
    const uint16_t leftValues[4] = {40, 80, 120, 160};
    const int rows = cfi == 1 ? 8 : 16;
    for (int y = 0; y < rows; ++y) ChromaAt(pic, mb, y, -1) = leftValues[y / 4];
    uint16_t dst[8 * 16];
    ChromaFormOf(cfi)(pic.Context(), pic.State(), &mb, dst, 8, 0, pic.Slice());
    // (0,0): both -> (400 + 160 + 4) >> 3 = 70; (4,0): the top -> 200; (0,4): the
    // left -> 80; (4,4): both -> (800 + 320 + 4) >> 3 = 140; 4:2:2 further: (0,8) 120,
    // (4,8) (800 + 480 + 4) >> 3 = 160, (0,12) 160, (4,12) (800 + 640 + 4) >> 3 = 180.
    const uint16_t expected[8] = {70, 200, 80, 140, 120, 160, 160, 180};
    // Checks the first sample of each 4x4 block, numbered left to right and then down. Four rows
    // at pitch 8 make 32, so b = 3 gives 32 + 4 = 36, which is row 4, column 4. There are rows / 2
    // blocks: 4 for 4:2:0 and 8 for 4:2:2.
    for (int b = 0; b < rows / 2; ++b) EXPECT_EQ(dst[(b / 2) * 32 + (b % 2) * 4], expected[b]) << "cfi " << cfi << " block " << b;
    // Without the left, the left-column blocks take the top of their own columns.
    mb.LeftAvailMask = 0;
    ChromaFormOf(cfi)(pic.Context(), pic.State(), &mb, dst, 8, 0, pic.Slice());
    // Block (0,0) averages the top columns 0 to 3. Block (0,4), which took the left before, falls
    // back to the same columns, while block (4,4) keeps only its top share of 200.
    EXPECT_EQ(dst[0], 100);
    EXPECT_EQ(dst[4 * 8], 100);
    EXPECT_EQ(dst[4 * 8 + 4], 200);
  }
}

TEST(IntraChroma, PlaneOfALinearRampIsTheRamp) {
  // p[x,y] = 100 + 8x + 4y (4:2:0): H = 480, V = 240, b = 255, c = 128, a = 4352;
  // pred[0,0] = 3219 >> 5 = 100 and pred[7,7] = 5900 >> 5 = 184.
  ReconPicture pic(3, 3, 1, true);
  MbInfo& mb = pic.PlaceFrameMb(1, 1);
  mb.intra_chroma_pred_mode = 3;
  // This is the ramp at y = -1, hence the -4; it includes the corner, 88. H weights the
  // differences across the centre, 16, 32, 48 and 64, by 1 to 4: 16 + 64 + 144 + 256 = 480.
  for (int x = -1; x < 8; ++x) ChromaAt(pic, mb, -1, x) = static_cast<uint16_t>(100 + 8 * x - 4);
  // The ramp at x = -1, hence the -8. It starts at 92, one vertical step of 4 below the corner's
  // 88, so the border belongs to a single plane and the prediction can reproduce it.
  for (int y = 0; y < 8; ++y) ChromaAt(pic, mb, y, -1) = static_cast<uint16_t>(100 - 8 + 4 * y);
  uint16_t dst[64];
  PredictIntraChroma420(pic.Context(), pic.State(), &mb, dst, 8, 0, pic.Slice());
  EXPECT_EQ(dst[0], 100);
  EXPECT_EQ(dst[63], 184);
}

TEST(IntraChroma, PlaneClipsSteepRampsAt1023AndAt0) {
  for (int sign : {1, -1}) {
    ReconPicture pic(3, 3, 2, true);
    MbInfo& mb = pic.PlaceFrameMb(1, 1);
    mb.intra_chroma_pred_mode = 3;
    // The inputs stay inside the 10-bit range, from 92 to 932 here and from 62 to 962 on the left,
    // so only the extrapolated prediction can leave it and the casts never wrap.
    for (int x = -1; x < 8; ++x) ChromaAt(pic, mb, -1, x) = static_cast<uint16_t>(512 + sign * 60 * x);
    // The loop starts at row 0, so the corner keeps 512 - 60s from the top ramp instead of 512 -
    // 30s. That adds 8 * 30s to the 12240s of an even left ramp and gives V = 12480s.
    for (int y = 0; y < 16; ++y) ChromaAt(pic, mb, y, -1) = static_cast<uint16_t>(512 + sign * 30 * y);
    uint16_t dst[128];
    PredictIntraChroma422(pic.Context(), pic.State(), &mb, dst, 8, 0, pic.Slice());
    // The far corner [7,15] is (a + 4b + 8c + 16) >> 5: 45772 >> 5 = 1430 for the rising ramp and
    // -12968 >> 5 = -406 for the falling one, so both limits are needed.
    EXPECT_EQ(dst[127], sign > 0 ? 1023 : 0);
    // H = 3600s, V = 12480s (the corner sits on the top ramp), b = 1913 or -1912,
    // c = 975 or -975, a = 16 (1024 + 870s): pred[0,0] = 17756 >> 5 or 15041 >> 5.
    EXPECT_EQ(dst[0], sign > 0 ? 554 : 470) << "near the corner the ramp is not clipped";
  }
}

TEST(IntraChroma, ModesWithAMissingNeighbourPredictFrom512) {
  for (uint32_t cfi : {1u, 2u})
    for (uint8_t mode : {1, 2, 3}) {
      ReconPicture pic(2, 2, cfi, true);
      MbInfo& mb = pic.PlaceFrameMb(0, 0);  // nothing available
      mb.intra_chroma_pred_mode = mode;
      for (uint16_t& s : pic.Cb()) s = 1000;
      uint16_t dst[128];
      ChromaFormOf(cfi)(pic.Context(), pic.State(), &mb, dst, 8, 0, pic.Slice());
      // Plane mode also ends at 512 over a flat 512 border: H and V are 0, and (16 * 1024 + 16) >>
      // 5 = 512.
      for (int i = 0; i < (cfi == 1 ? 64 : 128); ++i) ASSERT_EQ(dst[i], 512) << "mode " << int(mode);
    }
}

// --- never reading what is not available ------------------------------------

// Plane positions (row, column relative to the macroblock, current-stride
// rows) that the available neighbours of a luma block cover.
std::vector<std::pair<int, int>> LumaAllowed(uint32_t k, const MbInfo& mb, int cornerRows) {
  std::vector<std::pair<int, int>> v;
  // Both helpers take half-open ranges: row(-1, 0, 8) covers columns 0 to 7.
  auto row = [&](int r, int c0, int c1) {
    for (int c = c0; c < c1; ++c) v.push_back({r, c});
  };
  auto col = [&](int c, int r0, int r1) {
    for (int r = r0; r < r1; ++r) v.push_back({r, c});
  };
  const uint32_t bit = 1u << k;
  if (k == 0) {
    if (mb.LeftAvailMask & bit) col(-1, 0, 8);
    if (mb.TopAvailMask & bit) row(-1, 0, 8);
    // Top right samples count only when the top is available too. The mask combinations include a
    // top right bit without the top bit, and then these samples must not influence the result.
    if ((mb.TopAvailMask & bit) && (mb.TopRightAvailMask & bit)) row(-1, 8, 16);
    if (mb.TopLeftAvailMask & bit) v.push_back({-cornerRows, -1});
  } else if (k == 4) {
    // Starts at column 7 because that sample is the corner of block 4. The left neighbours of this
    // block lie inside the macroblock and come from the work area, so no plane column is listed.
    if (mb.TopAvailMask & bit) row(-1, 7, 16);
    if ((mb.TopAvailMask & bit) && (mb.TopRightAvailMask & bit)) row(-1, 16, 24);
  } else if (k == 8) {
    // Row 7 is the corner of block 8, in the left macroblock; its top comes from the work area.
    if (mb.LeftAvailMask & bit) col(-1, 7, 16);
  }
  // For block 12 the list is empty, so the whole plane gets poisoned.
  return v;
}

std::vector<std::pair<int, int>> ChromaAllowed(const MbInfo& mb, int rows, int cornerRows) {
  std::vector<std::pair<int, int>> v;
  if (mb.TopAvailMask & 1)
    for (int c = 0; c < 8; ++c) v.push_back({-1, c});
  // The left column is split in halves with a bit each: for 4:2:2, rows 0 to 7 depend on 0x1 and
  // rows 8 to 15 on 0x100.
  for (int r = 0; r < rows; ++r)
    if (mb.LeftAvailMask & (r < rows / 2 ? 1 : 0x100)) v.push_back({r, -1});
  if (mb.TopLeftAvailMask & 1) v.push_back({-cornerRows, -1});
  return v;
}

// Overwrites every sample of plane except those at the allowed positions.
void Poison(std::vector<uint16_t>& plane, uint32_t origin, uint32_t stride,
            const std::vector<std::pair<int, int>>& allowed, uint16_t value) {
  // The copy has to be taken before the fill, since the allowed samples are put back from it.
  std::vector<uint16_t> keep(plane);
  for (uint16_t& s : plane) s = value;
  for (const auto& p : allowed) {
    const size_t i = static_cast<size_t>(static_cast<int64_t>(origin) + static_cast<int64_t>(p.first) * stride + p.second);
    plane[i] = keep[i];
  }
}

TEST(IntraNeighbours, UnavailableSamplesAreNeverRead) {
  struct Geometry {
    const char* name;
    bool mbaff, field, leftField;
    uint32_t mbY;
  };
  const Geometry geometries[] = {{"frame", false, false, false, 1},
                                 {"MBAFF bottom frame, left field", true, false, true, 3},
                                 {"MBAFF bottom field", true, true, false, 3}};
  KernelRng rng(77);
  for (const Geometry& g : geometries)
    for (uint32_t cfi : {1u, 2u})
      for (uint32_t masks = 0; masks < 64; ++masks) {
        ReconPicture pic(3, 4, cfi, true);
        if (g.mbaff) pic.PlaceMbaffMb(0, g.mbY & ~1u, g.leftField);
        MbInfo& mb = g.mbaff ? pic.PlaceMbaffMb(1, g.mbY, g.field) : pic.PlaceFrameMb(1, g.mbY);
        // The external bits: left of blocks 0 and 2, top and top right of
        // blocks 0 and 1 (top shared), corner of block 0.
        mb.LeftAvailMask = static_cast<uint16_t>(0x1010 | (masks & 1 ? 0x1 : 0) | (masks & 2 ? 0x100 : 0));
        mb.TopAvailMask = static_cast<uint16_t>(0x1100 | (masks & 4 ? 0x11 : 0));
        // Block 8 finds its top right in block 4, hence the fixed 0x0100. Bit 0x1000 is never set,
        // since what lies right of block 4 and above right of block 12 belongs to a later
        // macroblock.
        mb.TopRightAvailMask = static_cast<uint16_t>(0x0100 | (masks & 8 ? 0x1 : 0) | (masks & 16 ? 0x10 : 0));
        // The corner bits of blocks 4 and 8 follow the top and the lower left bit, because
        // LumaAllowed releases those corners together with the top row and the left column. Only
        // the corner of block 0 varies on its own.
        mb.TopLeftAvailMask = static_cast<uint16_t>(0x1000 | (masks & 32 ? 0x1 : 0) | (masks & 4 ? 0x10 : 0) |
                                                    (masks & 2 ? 0x100 : 0));
        H264DecoderState* st = pic.State();
        st->CurLumaStride = g.field ? st->FieldLumaStride : st->FrameLumaStride;
        st->CurChromaStride = g.field ? st->FieldChromaStride : st->FrameChromaStride;
        // In all three geometries the corner is one row up, counted in the current stride, which
        // for a field macroblock is the previous line of the same field.
        const int cornerRows = 1;
        avcitest::FillSamples(rng, 0, pic.Y().data(), static_cast<int>(pic.Y().size()), 1023);
        avcitest::FillSamples(rng, 0, pic.Cb().data(), static_cast<int>(pic.Cb().size()), 1023);
        // Poison destroys the planes, so each clean run starts by restoring them from these
        // copies.
        const std::vector<uint16_t> y0 = pic.Y(), cb0 = pic.Cb();
        MB_DATA_CACHE_STRUCTURE work{};
        // Inner neighbours are read from the work area, so it holds random samples, and both runs
        // start from the same copy of it.
        avcitest::FillSamples(rng, 0, work.luma, 256, 1023);
        for (uint32_t k = 0; k < 16; k += 4)
          for (uint32_t mode = 0; mode < 9; ++mode)
            for (Intra8x8Form form : kIntra8x8Forms) {
              MB_DATA_CACHE_STRUCTURE clean = work, poisoned = work;
              pic.Y() = y0;
              form(pic.Context(), k, mode, st, &clean, &mb, pic.Slice());
              Poison(pic.Y(), mb.LumaOffset, st->CurLumaStride, LumaAllowed(k, mb, cornerRows),
                     static_cast<uint16_t>(rng.Range(0, 1023)));
              form(pic.Context(), k, mode, st, &poisoned, &mb, pic.Slice());
              // Comparing the whole work area also catches a difference written outside the
              // predicted block.
              ASSERT_EQ(0, std::memcmp(clean.luma, poisoned.luma, sizeof(clean.luma)))
                  << g.name << " masks " << masks << " block " << k / 4 << " mode " << mode;
            }
        const int rows = cfi == 1 ? 8 : 16;
        const uint32_t origin = ChromaOffset(st, &mb, cfi);
        for (uint8_t mode = 0; mode < 4; ++mode) {
          mb.intra_chroma_pred_mode = mode;
          uint16_t clean[128], poisoned[128];
          pic.Cb() = cb0;
          ChromaFormOf(cfi)(pic.Context(), st, &mb, clean, 8, 0, pic.Slice());
          Poison(pic.Cb(), origin, st->CurChromaStride, ChromaAllowed(mb, rows, cornerRows),
                 static_cast<uint16_t>(rng.Range(0, 1023)));
          ChromaFormOf(cfi)(pic.Context(), st, &mb, poisoned, 8, 0, pic.Slice());
          // Only 8 * rows samples are compared, because for 4:2:0 the second half of both buffers
          // is never written.
          ASSERT_EQ(0, std::memcmp(clean, poisoned, sizeof(uint16_t) * 8 * rows))
              << g.name << " cfi " << cfi << " masks " << masks << " chroma mode " << int(mode);
        }
      }
}

}  // namespace

namespace {

// --- the 8-bit forms ----------------------------------------------------------

// The 8-bit forms read the planes' bytes at the byte offset of the sample
// offset, rows two bytes per sample of stride apart; on 8-bit data they
// predict what the 16-bit forms predict, with 128 for what is missing.
TEST(IntraEightBit, FormsMatchTheSixteenBitFormsOnEightBitSamples) {
  KernelRng rng(88);
  for (int trial = 0; trial < 10; ++trial) {
    // Two pictures of the same geometry, so an offset computed for one also holds for the other,
    // as with the chroma offset below.
    ReconPicture pic16(3, 3, 1, true), pic8(3, 3, 1, true);
    // The centre of a 3 x 3 picture has neighbours on all sides. That matters here, because the
    // substitutes differ, 512 against 128, and would make the two forms disagree.
    MbInfo& mb16 = pic16.PlaceFrameMb(1, 1);
    MbInfo& mb8 = pic8.PlaceFrameMb(1, 1);
    const uint32_t ls = pic16.LumaStride(), cs = pic16.ChromaStride();
    for (size_t i = 0; i < pic16.Y().size(); ++i) pic16.Y()[i] = static_cast<uint16_t>(rng.Range(0, 255));
    for (size_t i = 0; i < pic16.Cb().size(); ++i) pic16.Cb()[i] = static_cast<uint16_t>(rng.Range(0, 255));
    uint8_t* y8 = reinterpret_cast<uint8_t*>(pic8.Y().data());
    uint8_t* cb8 = reinterpret_cast<uint8_t*>(pic8.Cb().data());
    // Columns run to 23 so that the top right neighbour of block 4, columns 16 to 23 of row -1, is
    // copied as well.
    for (int r = -1; r < 16; ++r)
      for (int c = -1; c < 24; ++c)
        y8[mb8.LumaOffset + r * 2 * static_cast<int>(ls) + c] = static_cast<uint8_t>(At(pic16, mb16, r, c));
    const uint32_t co = ChromaOffset(pic16.State(), &mb16, 1);
    // For r = -1 the unsigned product r * cs wraps, but adding co wraps it back, so the index is
    // the sample one row up.
    for (int r = -1; r < 8; ++r)
      for (int c = -1; c < 8; ++c)
        cb8[co + r * 2 * static_cast<int>(cs) + c] = static_cast<uint8_t>(pic16.Cb()[co + r * cs + c]);
    MB_DATA_CACHE_STRUCTURE w16{}, w8{};
    for (int i = 0; i < 256; ++i) w8.luma8[i] = static_cast<uint8_t>(w16.luma[i] = static_cast<uint16_t>(rng.Range(0, 255)));
    // The blocks go in decoding order, since later ones take neighbours from the results of
    // earlier ones in the work area. The mode is drawn once per block and shared by both forms.
    for (uint32_t k = 0; k < 16; k += 4) {
      const uint32_t mode = static_cast<uint32_t>(rng.Range(0, 8));
      PredictIntra8x8(pic16.Context(), k, mode, pic16.State(), &w16, &mb16, pic16.Slice());
      PredictIntra8x8_8Bit(pic8.Context(), k, mode, pic8.State(), &w8, &mb8, pic8.Slice());
    }
    for (int i = 0; i < 256; ++i) ASSERT_EQ(w8.luma8[i], w16.luma[i]) << "trial " << trial << " sample " << i;
    for (uint8_t mode = 0; mode < 4; ++mode) {
      mb16.intra_chroma_pred_mode = mb8.intra_chroma_pred_mode = mode;
      uint16_t c16[64];
      uint8_t c8[64];
      PredictIntraChroma420(pic16.Context(), pic16.State(), &mb16, c16, 8, 0, pic16.Slice());
      PredictIntraChroma420_8Bit(pic8.Context(), pic8.State(), &mb8, c8, 8, 0, pic8.Slice());
      // Plane prediction can exceed the sample range: the 8-bit form clips at 255, the 16-bit form
      // only at 1023. A 16-bit result of 300 therefore has to match 255.
      for (int i = 0; i < 64; ++i) ASSERT_EQ(c8[i], std::min<uint16_t>(c16[i], 255)) << "chroma mode " << int(mode);
    }
  }
}

TEST(IntraEightBit, FirstMacroblockPredicts128) {
  ReconPicture pic(1, 1, 1, true);
  MbInfo& mb = pic.PlaceFrameMb(0, 0);
  MB_DATA_CACHE_STRUCTURE work{};
  PredictIntra8x8_8Bit(pic.Context(), 0, 2, pic.State(), &work, &mb, pic.Slice());
  EXPECT_EQ(work.luma8[0], 128);
  EXPECT_EQ(work.luma8[16 * 7 + 7], 128);
  uint8_t c8[64];
  // Plane mode over a flat 128 border gives (16 * 256 + 16) >> 5 = 128, the same value as DC.
  mb.intra_chroma_pred_mode = 3;
  PredictIntraChroma420_8Bit(pic.Context(), pic.State(), &mb, c8, 8, 1, pic.Slice());
  for (uint8_t v : c8) ASSERT_EQ(v, 128);
}

}  // namespace
