// Macroblock addressing and neighbours: the neighbour tables against literal
// entries and against a sample-geometry model, the walk through frame and
// MBAFF slices against an address-order model of availability, and the nC,
// predicted-mode and availability derivations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/CoreTables.h"
#include "H264IFrameDecoder/H264CoreCodec/H264CoreTypes.h"
#include "H264IFrameDecoder/H264CoreCodec/MbAddress.h"
#include "H264IFrameDecoder/H264CoreCodec/NeighbourTables.h"

namespace {

// ---------------------------------------------------------------------------
// Tables: literal entries
// ---------------------------------------------------------------------------

struct LiteralCase {
  const char* what;
  const NbEntry* table;
  uint32_t index;
  uint8_t expect[9];
};

TEST(NeighbourTables, LiteralEntries) {
  const NbTableSet& f = FrameNbTables();
  const NbTableSet& topFieldA = MbaffNbTables(kMbaffFrameTop, 1);
  const NbTableSet& topFrameA = MbaffNbTables(kMbaffFrameTop, 0);
  const NbTableSet& fieldTopAllFrame = MbaffNbTables(kMbaffFieldTop, 0);
  const LiteralCase cases[] = {
      {"frame block 0", f.block420, 0, {0, 1, 5, 2, 10, 2, 11, 4, 15}},
      {"frame block 5", f.block420, 5, {5, 0, 4, 2, 15, 3, 10, 2, 14}},
      {"frame block 7", f.block420, 7, {7, 0, 6, 0, 5, 5, 0, 0, 4}},
      {"frame Cb block 18", f.block420, 18, {18, 1, 19, 2, 20, 2, 21, 4, 21}},
      {"frame block 0 (4:2:2)", f.block422, 0, {0, 1, 5, 2, 10, 2, 11, 4, 15}},
      {"frame block 7 (4:2:2)", f.block422, 7, {7, 0, 6, 0, 5, 5, 0, 0, 4}},
      {"frame Cb block 18 (4:2:2)", f.block422, 18, {18, 1, 19, 2, 24, 2, 25, 4, 25}},
      {"frame Cr block 26 (4:2:2)", f.block422, 26, {26, 1, 27, 2, 32, 2, 33, 4, 33}},
      {"frame Cr block 33 (4:2:2)", f.block422, 33, {33, 0, 32, 0, 31, 5, 0, 0, 30}},
      {"frame Cb DC", f.block420, 16, {16, 1, 16, 2, 16, 3, 16, 4, 16}},
      {"frame macroblock", f.mb, 0, {0, 1, 5, 2, 10, 3, 10, 4, 15}},
      {"frame 8x8 block 0", f.block8x8, 0, {0, 1, 5, 2, 10, 2, 14, 4, 15}},
      {"frame 8x8 block 1", f.block8x8, 1, {4, 0, 1, 2, 14, 3, 10, 2, 11}},
      {"frame 8x8 block 2", f.block8x8, 2, {8, 1, 13, 0, 2, 0, 6, 1, 7}},
      {"frame 8x8 block 3", f.block8x8, 3, {12, 0, 9, 0, 6, 5, 0, 0, 3}},
      {"frame-pair top, field pair A, block 2", topFieldA.block420, 2, {2, 7, 5, 6, 0, 6, 1, 13, 5}},
      {"frame-pair top, frame pair A, block 2", topFrameA.block420, 2, {2, 7, 7, 6, 0, 6, 1, 7, 5}},
      {"field-pair top, all frame pairs, block 8", fieldTopAllFrame.block420, 8, {8, 13, 5, 6, 2, 6, 3, 7, 15}},
  };
  for (const LiteralCase& c : cases) {
    const NbEntry& e = c.table[c.index];
    const uint8_t got[9] = {e.block, e.aSel, e.aBlk, e.bSel, e.bBlk, e.cSel, e.cBlk, e.dSel, e.dBlk};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], c.expect[i]) << c.what << ", byte " << i;
  }
  // Left-pair cases of a frame-coded top macroblock: block 8's A.
  EXPECT_EQ(topFieldA.block420[8].aSel, kNbTopA);
  EXPECT_EQ(topFieldA.block420[8].aBlk, 7);
  EXPECT_EQ(topFrameA.block420[8].aSel, kNbTopA);
  EXPECT_EQ(topFrameA.block420[8].aBlk, 13);
}

// ---------------------------------------------------------------------------
// Tables: a sample-geometry model
//
// The model places the current pair (or macroblock) at the origin of a small
// picture and finds every neighbouring sample by position: a frame
// macroblock's sample row y lies at picture row y (+ the pair's first half
// for a bottom macroblock), a field macroblock's at 2y (+ 1 for the bottom
// field); the neighbouring pair's coding then says which of its macroblocks
// holds that picture row. A field macroblock's row above is the row above of
// its own field. The one place where the standard departs from the geometry
// is the above-left sample of a frame-coded bottom macroblock beside a
// field-coded pair: it is taken from the top field macroblock (frame row
// 2 * ((maxH - 1) >> 1) of the pair), not from the row just above.
// ---------------------------------------------------------------------------

struct ModelCase {
  bool mbaff, currFrame, currTop, fieldA, fieldB, fieldC, fieldD;
};

struct Found {
  bool available;
  int sel;
  int x, y;
  bool inCurrent;
};

Found ModelLocate(const ModelCase& c, int xN, int yN, int mw, int mh) {
  const Found none{false, 0, 0, 0, false};
  if (!c.mbaff) {
    const int mx = xN < 0 ? -1 : (xN >= mw ? 1 : 0);
    const int my = yN < 0 ? -1 : (yN >= mh ? 1 : 0);
    if (my == 1 || (my == 0 && mx == 1)) return none;
    static const int kSel[2][3] = {{kNbD, kNbB, kNbC}, {kNbA, kNbCurr, -1}};
    return Found{true, kSel[my + 1][mx + 1], xN - mx * mw, yN - my * mh, my == 0 && mx == 0};
  }
  int Y = c.currFrame ? (c.currTop ? 0 : mh) + yN : 2 * yN + (c.currTop ? 0 : 1);
  if (c.currFrame && !c.currTop && c.fieldA && xN < 0 && yN < 0) Y = 2 * ((mh - 1) >> 1);
  const int px = xN < 0 ? -1 : (xN >= mw ? 1 : 0);
  const int py = Y < 0 ? -1 : (Y >= 2 * mh ? 1 : 0);
  if (py == 1 || (py == 0 && px == 1)) return none;
  bool field;
  if (py == 0) {
    field = px == 0 ? !c.currFrame : c.fieldA;
  } else {
    field = px == -1 ? c.fieldD : (px == 0 ? c.fieldB : c.fieldC);
  }
  const int ly = Y - py * 2 * mh;
  const bool top = field ? (ly % 2 == 0) : (ly < mh);
  const int row = field ? ly / 2 : ly % mh;
  const int x = xN - px * mw;
  if (py == 0 && px == 0) {
    if (top == c.currTop) return Found{true, top ? int(kNbPairTop) : int(kNbPairBottom), x, row, true};
    if (top) return Found{true, kNbPairTop, x, row, false};  // the decoded top of the current pair
    return none;                                             // the bottom, not decoded yet
  }
  int sel;
  if (py == 0) {
    sel = kNbTopA;
  } else {
    sel = px == -1 ? kNbTopD : (px == 0 ? kNbTopB : kNbTopC);
  }
  return Found{true, top ? sel : sel + 6, x, row, false};
}

// luma4x4BlkIdx of each 4x4 position in raster order (4 per row).
const int kRasterToLuma4x4[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

int LumaBlockAt(int x, int y) { return kRasterToLuma4x4[4 * (y / 4) + x / 4]; }

enum class Kind { Luma4x4, Luma8x8, Mb, Part16x8, Sub8x4, Chroma4x4, ChromaDc };

struct Block {
  Kind kind;
  int index;           // the entry's own index byte
  int x, y, w, h;      // rectangle in the plane's macroblock
  int mw, mh;          // the plane's macroblock size
  int order;           // decoding order among blocks of its kind
  int chromaBase;      // table index of the component's first chroma block, or the DC block
};

int OrderAt(const Block& b, int x, int y) {
  switch (b.kind) {
    case Kind::Luma4x4: return LumaBlockAt(x, y);
    case Kind::Luma8x8: return 2 * (y / 8) + x / 8;
    case Kind::Part16x8: return y / 8;
    case Kind::Sub8x4: return 2 * (2 * (y / 8) + x / 8) + (y % 8) / 4;
    case Kind::Chroma4x4: return 2 * (y / 4) + x / 4;
    default: return -1;
  }
}

void Expected(const ModelCase& c, const Block& b, int xN, int yN, int* sel, int* blk) {
  const int na = c.mbaff ? kNbUnavailable : kNbLater;
  const Found f = ModelLocate(c, xN, yN, b.mw, b.mh);
  if (!f.available || (f.inCurrent && OrderAt(b, f.x, f.y) > b.order)) {
    *sel = na;
    *blk = 0;
    return;
  }
  *sel = f.sel;
  if (b.kind == Kind::ChromaDc) {
    *blk = b.chromaBase;
  } else if (b.kind == Kind::Chroma4x4) {
    *blk = b.chromaBase + 2 * (f.y / 4) + f.x / 4;
  } else {
    *blk = LumaBlockAt(f.x, f.y);
  }
}

void CheckEntry(const ModelCase& c, const Block& b, const NbEntry& e, const std::string& where) {
  int sel = 0, blk = 0;
  EXPECT_EQ(e.block, b.index) << where;
  Expected(c, b, b.x - 1, b.y, &sel, &blk);
  EXPECT_EQ(e.aSel, sel) << where << " A";
  EXPECT_EQ(e.aBlk, blk) << where << " A";
  Expected(c, b, b.x, b.y - 1, &sel, &blk);
  EXPECT_EQ(e.bSel, sel) << where << " B";
  EXPECT_EQ(e.bBlk, blk) << where << " B";
  Expected(c, b, b.x + b.w, b.y - 1, &sel, &blk);
  EXPECT_EQ(e.cSel, sel) << where << " C";
  EXPECT_EQ(e.cBlk, blk) << where << " C";
  Expected(c, b, b.x - 1, b.y - 1, &sel, &blk);
  EXPECT_EQ(e.dSel, sel) << where << " D";
  EXPECT_EQ(e.dBlk, blk) << where << " D";
}

void CheckSet(const ModelCase& c, const NbTableSet& s, const std::string& name) {
  for (int i = 0; i < 16; ++i) {
    int r = 0;
    while (kRasterToLuma4x4[r] != i) ++r;
    const Block b{Kind::Luma4x4, i, 4 * (r % 4), 4 * (r / 4), 4, 4, 16, 16, i, 0};
    CheckEntry(c, b, s.block420[i], name + " luma " + std::to_string(i));
    CheckEntry(c, b, s.block422[i], name + " luma (4:2:2) " + std::to_string(i));
  }
  for (int fmt = 0; fmt < 2; ++fmt) {
    const int mh = fmt ? 16 : 8;
    const NbEntry* t = fmt ? s.block422 : s.block420;
    const int perComp = mh / 2;
    for (int comp = 0; comp < 2; ++comp) {
      const std::string tag = name + (fmt ? " 4:2:2" : " 4:2:0") + (comp ? " Cr" : " Cb");
      CheckEntry(c, Block{Kind::ChromaDc, 16 + comp, 0, 0, 8, mh, 8, mh, 0, 16 + comp}, t[16 + comp], tag + " DC");
      const int base = 18 + comp * perComp;
      for (int k = 0; k < perComp; ++k) {
        CheckEntry(c, Block{Kind::Chroma4x4, base + k, 4 * (k % 2), 4 * (k / 2), 4, 4, 8, mh, k, base}, t[base + k],
                   tag + " " + std::to_string(k));
      }
    }
  }
  CheckEntry(c, Block{Kind::Mb, 0, 0, 0, 16, 16, 16, 16, 0, 0}, s.mb[0], name + " macroblock");
  for (int b8 = 0; b8 < 4; ++b8) {
    CheckEntry(c, Block{Kind::Luma8x8, 4 * b8, 8 * (b8 % 2), 8 * (b8 / 2), 8, 8, 16, 16, b8, 0}, s.block8x8[b8],
               name + " 8x8 " + std::to_string(b8));
  }
  for (int p = 0; p < 2; ++p) {
    CheckEntry(c, Block{Kind::Part16x8, p, 0, 8 * p, 16, 8, 16, 16, p, 0}, s.partition[p],
               name + " 16x8 " + std::to_string(p));
  }
  for (int p = 0; p < 8; ++p) {
    const int sub = p / 2;
    CheckEntry(c, Block{Kind::Sub8x4, p, 8 * (sub % 2), 8 * (sub / 2) + 4 * (p % 2), 8, 4, 16, 16, p, 0},
               s.subPartition[p], name + " 8x4 " + std::to_string(p));
  }
}

TEST(NeighbourTables, EverySetMatchesTheSampleGeometry) {
  CheckSet(ModelCase{false, true, true, false, false, false, false}, FrameNbTables(), "frame");
  for (uint32_t a = 0; a < 2; ++a) {
    const bool fa = a != 0;
    CheckSet(ModelCase{true, true, true, fa, false, false, false}, MbaffNbTables(kMbaffFrameTop, a),
             "frame top a=" + std::to_string(a));
    CheckSet(ModelCase{true, true, false, fa, false, false, false}, MbaffNbTables(kMbaffFrameBottom, a),
             "frame bottom a=" + std::to_string(a));
    CheckSet(ModelCase{true, false, false, fa, false, false, false}, MbaffNbTables(kMbaffFieldBottom, a),
             "field bottom a=" + std::to_string(a));
  }
  for (uint32_t i = 0; i < 16; ++i) {
    CheckSet(ModelCase{true, false, true, (i & 8) != 0, (i & 4) != 0, (i & 2) != 0, (i & 1) != 0},
             MbaffNbTables(kMbaffFieldTop, i), "field top index " + std::to_string(i));
  }
}

TEST(NeighbourTables, BlockTableFormFollowsChromaFormat) {
  auto state = std::make_unique<H264DecoderState>();
  InstallNbTables(state.get(), FrameNbTables(), 1);
  EXPECT_EQ(state->BlockNbTable, FrameNbTables().block420);
  EXPECT_EQ(state->MbNbTable, FrameNbTables().mb);
  EXPECT_EQ(state->Block8x8NbTable, FrameNbTables().block8x8);
  EXPECT_EQ(state->PartitionNbTable, FrameNbTables().partition);
  EXPECT_EQ(state->SubPartitionNbTable, FrameNbTables().subPartition);
  InstallNbTables(state.get(), FrameNbTables(), 2);
  EXPECT_EQ(state->BlockNbTable, FrameNbTables().block422);
}

// ---------------------------------------------------------------------------
// The walk: a small picture of records and parser rows
// ---------------------------------------------------------------------------

struct Picture {
  uint32_t W, H;
  bool mbaff;
  std::vector<MbInfo> mbs;
  std::vector<MbNeighbourCtx> rows;
  std::unique_ptr<H264DecoderState> state;
  H264CoreContext decoder{};
  // Parser record each macroblock (by raster index) was set up in, and
  // whether it has been set up in the current slice.
  std::vector<MbNeighbourCtx*> ctxOf;

  Picture(uint32_t w, uint32_t h, bool mbaffFrame = false, uint32_t chroma = 1)
      : W(w), H(h), mbaff(mbaffFrame), mbs(w * h), rows(4 * w), state(new H264DecoderState()), ctxOf(w * h) {
    H264DecoderState& s = *state;
    s.PicWidthInMbs = W;
    s.FrameHeightInMbs = H;
    s.PicSizeInMbs = W * H;
    s.MbsPerSlice = W * H / 10;
    s.MbInfoArray = mbs.data();
    for (int i = 0; i < 4; ++i) s.parserMemory.rows[i] = rows.data() + i * W;
    s.FrameLumaStride = 16 * W + 64;
    s.FrameChromaStride = 8 * W + 32;
    s.FieldLumaStride = 2 * s.FrameLumaStride;
    s.FieldChromaStride = 2 * s.FrameChromaStride;
    s.chroma_format_idc = chroma;
    s.MbaffFrameFlag = mbaff ? 1 : 0;
    s.slice_type = 2;
  }
  MbInfo* At(uint32_t x, uint32_t y) { return &mbs[W * y + x]; }
  // The lane's neighbours of the macroblock last set up.
  MbNeighbourSet& Set() { return state->CurrNeighbours; }

  // Runs a slice the way the slice-data loops do. For MBAFF, fieldOfPair
  // gives mb_field_decoding_flag of each pair (by pair address). visit sees
  // each macroblock right after its set-up.
  void Slice(uint32_t firstMb, uint32_t count, uint32_t sliceNumber,
             const std::function<void(uint32_t p, MbInfo&, MbNeighbourCtx&)>& visit,
             const std::function<bool(uint32_t pair)>& fieldOfPair = nullptr) {
    H264DecoderState& s = *state;
    s.CurrMbAddr = firstMb * (mbaff ? 2 : 1);
    s.FirstMbOfSlice = 1;
    s.MbsDecodedInSlice = 0;
    s.SliceNumber = sliceNumber;
    s.SliceQPY = 27;
    ASSERT_EQ(InitSliceMbAddress(&decoder, &s), 1);
    for (uint32_t p = 0; p < count; ++p) {
      MbInfo* mb = s.CurrMbInfo;
      ASSERT_NE(mb, nullptr);
      if (mbaff) {
        mb->mb_field_decoding_flag = fieldOfPair && fieldOfPair(s.CurrMbAddr / 2) ? 1 : 0;
      }
      InitMacroblockCavlc(&decoder, &s);
      ctxOf[W * mb->MbY + mb->MbX] = s.CurrNbCtx;
      visit(p, *mb, *s.CurrNbCtx);
      s.MbsDecodedInSlice += 1;
      if (p + 1 < count) {
        ASSERT_EQ(NextMbAddress(&decoder, &s), 1) << p;
      }
    }
  }
};

// Marks every record as if a previous picture had left it with the given
// slice number, so that only the distance rule can keep it out, and leaves
// the lane's neighbours pointing at a record.
void StaleRecords(Picture& pic, uint32_t sliceNumber) {
  for (MbInfo& m : pic.mbs) m.SliceNumber = sliceNumber;
  for (MbInfo*& n : pic.Set().NeighbourMb) n = &pic.mbs[0];
  for (MbNeighbourCtx*& n : pic.Set().NeighbourCtx) n = &pic.rows[0];
}

// A mark the walks leave in a parser record, as the parser leaves its
// counts for later neighbours: a word over the record's first four counts.
void SetMark(MbNeighbourCtx& nb, uint32_t mark) { std::memcpy(nb.TotalCoeff, &mark, sizeof(mark)); }
uint32_t MarkOf(const MbNeighbourCtx* nb) {
  uint32_t mark = 0;
  std::memcpy(&mark, nb->TotalCoeff, sizeof(mark));
  return mark;
}

TEST(MacroblockWalk, FirstMacroblockOfASliceHasNoNeighbourEvenMidRow) {
  Picture pic(6, 4);
  StaleRecords(pic, 3);
  pic.Slice(15, 1, 3, [&](uint32_t, MbInfo& mb, MbNeighbourCtx& nb) {
    EXPECT_EQ(mb.MbX, 3u);
    EXPECT_EQ(mb.MbY, 2u);
    EXPECT_EQ(pic.Set().NeighbourMb[kNbCurr], &mb);
    EXPECT_EQ(pic.Set().NeighbourCtx[kNbCurr], &nb);
    for (uint32_t s = kNbA; s <= kNbLater; ++s) {
      EXPECT_EQ(pic.Set().NeighbourMb[s], nullptr) << s;
      EXPECT_EQ(pic.Set().NeighbourCtx[s], nullptr) << s;
    }
    EXPECT_EQ(pic.Set().LeftMbAvailable, 0u);
    EXPECT_EQ(pic.Set().TopMbAvailable, 0u);
  });
  EXPECT_EQ(pic.state->FirstMbOfSlice, 0u);
}

TEST(MacroblockWalk, SliceStartingMidRowTakesCBeforeB) {
  const uint32_t W = 7, c = 3;
  Picture pic(W, 4);
  StaleRecords(pic, 1);
  MbInfo* first = pic.At(c, 1);
  pic.Slice(W + c, 2 * W, 1, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx&) {
    if (p == W - 1) {  // row 2, column c - 1
      EXPECT_EQ(mb.MbX, c - 1);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbC], first);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbB], nullptr);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbD], nullptr);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbA], pic.At(c - 2, 2));
      EXPECT_EQ(pic.Set().TopMbAvailable, 0u);
    }
    if (p == W) {  // row 2, column c
      EXPECT_EQ(pic.Set().NeighbourMb[kNbB], first);
      EXPECT_EQ(pic.Set().TopMbAvailable, 1u);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbD], nullptr);  // the macroblock before the slice
      EXPECT_EQ(pic.Set().NeighbourMb[kNbC], pic.At(c + 1, 1));
    }
    if (p == W + 1) {
      EXPECT_EQ(pic.Set().NeighbourMb[kNbD], first);
    }
  });
}

TEST(MacroblockWalk, SliceFromColumnZero) {
  const uint32_t W = 5;
  Picture pic(W, 3);
  pic.Slice(0, 3 * W, 0, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx&) {
    if (p == W) {
      EXPECT_EQ(pic.Set().NeighbourMb[kNbB], pic.At(0, 0));
    }
    if (p == W - 1 || p == 2 * W - 1 || p == 3 * W - 1) {
      EXPECT_EQ(mb.MbX, W - 1);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbC], nullptr) << p;
    }
  });
}

TEST(MacroblockWalk, EightyByFortyFiveInTenSlices) {
  Picture pic(80, 45);
  for (uint32_t slice = 0; slice < 2; ++slice) {
    pic.Slice(360 * slice, 360, slice, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx&) {
      if (slice != 1) return;
      if (p == 79) {
        EXPECT_EQ(mb.MbY, 5u);
        EXPECT_EQ(mb.MbX, 39u);
        EXPECT_EQ(pic.Set().NeighbourMb[kNbC], pic.At(40, 4));
        EXPECT_EQ(pic.Set().NeighbourMb[kNbB], nullptr);
      }
      if (p == 80) {
        EXPECT_EQ(mb.MbX, 40u);
        EXPECT_EQ(pic.Set().NeighbourMb[kNbB], pic.At(40, 4));
      }
    });
  }
}

// Frame walk against the address-order model: a neighbour at address n is
// available exactly when first <= n < current (and it lies in the picture
// in the right direction). The neighbours' parser records are those they
// were set up in, and what they hold there survives until it is read.
struct WalkCase {
  uint32_t W, H, first, count;
};

TEST(MacroblockWalk, FrameNeighboursFollowAddressOrder) {
  const WalkCase cases[] = {
      {80, 45, 0, 3600},   // one slice far longer than PicSizeInMbs / 10
      {80, 45, 360, 360},  // one of ten slices
      {3, 2, 0, 6},        // fewer than ten macroblocks
      {3, 3, 4, 5},        // starting mid-row in a tiny picture
      {1, 5, 1, 4},        // one column
      {9, 1, 2, 7},        // one row
      {7, 5, 10, 20},
  };
  for (const WalkCase& wc : cases) {
    Picture pic(wc.W, wc.H);
    StaleRecords(pic, 5);
    const uint32_t W = wc.W;
    pic.Slice(wc.first, wc.count, 5, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx& nb) {
      const uint32_t a = wc.first + p;
      ASSERT_EQ(mb.MbX, a % W);
      ASSERT_EQ(mb.MbY, a / W);
      const int32_t x = a % W, y = a / W;
      struct Nb { uint32_t sel; int32_t dx, dy; } nbs[] = {{kNbA, -1, 0}, {kNbB, 0, -1}, {kNbC, 1, -1}, {kNbD, -1, -1}};
      for (const Nb& n : nbs) {
        const int32_t nx = x + n.dx, ny = y + n.dy;
        const bool inPicture = nx >= 0 && nx < int32_t(W) && ny >= 0;
        const bool inSlice = inPicture && uint32_t(W * ny + nx) >= wc.first;
        MbInfo* want = inSlice ? pic.At(nx, ny) : nullptr;
        ASSERT_EQ(pic.Set().NeighbourMb[n.sel], want) << "W " << W << " a " << a << " sel " << n.sel;
        if (want) {
          ASSERT_EQ(pic.Set().NeighbourCtx[n.sel], pic.ctxOf[W * ny + nx]) << a << " sel " << n.sel;
          ASSERT_EQ(MarkOf(pic.Set().NeighbourCtx[n.sel]), W * ny + nx + 1000) << a << " sel " << n.sel;
        } else {
          ASSERT_EQ(pic.Set().NeighbourCtx[n.sel], nullptr) << a << " sel " << n.sel;
        }
      }
      EXPECT_EQ(pic.Set().LeftMbAvailable, pic.Set().NeighbourMb[kNbA] ? 1u : 0u);
      EXPECT_EQ(pic.Set().TopMbAvailable, pic.Set().NeighbourMb[kNbB] ? 1u : 0u);
      EXPECT_EQ(pic.Set().NeighbourMb[kNbLater], nullptr);
      SetMark(nb, W * y + x + 1000);
    });
  }
}

TEST(MacroblockWalk, NextMbAddressStopsAtThePictureEnd) {
  Picture pic(3, 2);
  pic.Slice(0, 6, 0, [](uint32_t, MbInfo&, MbNeighbourCtx&) {});
  MbInfo* last = pic.state->CurrMbInfo;
  EXPECT_EQ(last, &pic.mbs[5]);
  EXPECT_EQ(NextMbAddress(&pic.decoder, pic.state.get()), -1);
  EXPECT_EQ(pic.state->CurrMbInfo, last);
}

TEST(MacroblockWalk, FrameParserRowsAlternate) {
  Picture pic(4, 3);
  pic.Slice(0, 12, 0, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx& nb) {
    const uint32_t r = mb.MbY;
    EXPECT_EQ(&nb, pic.state->parserMemory.rows[(r & 1) ^ 1] + mb.MbX) << p;
    EXPECT_EQ(pic.state->AboveNbCtx, pic.state->parserMemory.rows[r & 1] + mb.MbX) << p;
  });
}

TEST(MacroblockWalk, StartOutsideThePictureIsRefused) {
  Picture pic(3, 2);
  H264DecoderState& s = *pic.state;
  s.CurrMbAddr = 6;
  s.CurrMbInfo = nullptr;
  EXPECT_EQ(InitSliceMbAddress(&pic.decoder, &s), -1);
  EXPECT_EQ(s.CurrMbInfo, nullptr);
  Picture odd(2, 3, true);  // an MBAFF frame whose last pair has no bottom row
  odd.state->CurrMbAddr = 4;
  EXPECT_EQ(InitSliceMbAddress(&odd.decoder, odd.state.get()), -1);
  odd.state->CurrMbAddr = 2;
  EXPECT_EQ(InitSliceMbAddress(&odd.decoder, odd.state.get()), 1);
  EXPECT_EQ(NextMbAddress(&odd.decoder, odd.state.get()), 1);
  EXPECT_EQ(NextMbAddress(&odd.decoder, odd.state.get()), -1);
  s.PicWidthInMbs = 0;  // no picture: no division, no record
  s.CurrMbAddr = 0;
  EXPECT_EQ(InitSliceMbAddress(&pic.decoder, &s), -1);
  EXPECT_EQ(NextMbAddress(&pic.decoder, &s), -1);
}

TEST(MacroblockWalk, SetUpResetsTheRecords) {
  Picture pic(4, 3);
  for (MbNeighbourCtx& c : pic.rows) {
    c.CodedBlockFlags = ~0u;
    for (CoeffCount& n : c.TotalCoeff) n = CoeffCount{9};
  }
  for (MbInfo& m : pic.mbs) {
    m.mb_type = 13;
    m.coded_block_pattern = 47;
    m.CodedCoeffMask[0] = m.CodedCoeffMask[1] = ~0u;
    m.transform_size_8x8_flag = 1;
    m.intra_chroma_pred_mode = 3;
  }
  pic.Slice(5, 1, 2, [&](uint32_t, MbInfo& mb, MbNeighbourCtx& nb) {
    H264DecoderState& s = *pic.state;
    EXPECT_EQ(mb.SliceNumber, 2u);
    EXPECT_EQ(mb.QPY, 27);
    EXPECT_EQ(mb.mb_type, 0);
    EXPECT_EQ(mb.coded_block_pattern, 0u);
    EXPECT_EQ(mb.CodedCoeffMask[0] | mb.CodedCoeffMask[1], 0u);
    EXPECT_EQ(mb.transform_size_8x8_flag, 0u);
    EXPECT_EQ(mb.intra_chroma_pred_mode, 0);
    EXPECT_EQ(mb.FieldPosition, 0);
    EXPECT_EQ(mb.LumaOffset, 16 * 1 * s.FrameLumaStride + 16 * 1);
    EXPECT_EQ(mb.MbTopRow, 16u);
    EXPECT_EQ(s.CurLumaStride, s.FrameLumaStride);
    EXPECT_EQ(s.CurChromaStride, s.FrameChromaStride);
    EXPECT_EQ(s.Scan4x4, kFrameScan4x4);
    EXPECT_EQ(s.Scan8x8, kFrameScan8x8);
    EXPECT_EQ(nb.inUse, 1u);
    for (CoeffCount n : nb.TotalCoeff) EXPECT_EQ(static_cast<uint32_t>(n), 0u);
    EXPECT_EQ(nb.CodedBlockFlags, ~0u);  // the CAVLC set-up leaves the CABAC flags
    EXPECT_EQ(s.BlockNbTable, FrameNbTables().block420);
  });
  // The CABAC set-up clears the flags and leaves the counts.
  H264DecoderState& s = *pic.state;
  for (CoeffCount& n : s.CurrNbCtx->TotalCoeff) n = CoeffCount{9};
  s.FirstMbOfSlice = 1;
  InitMacroblockCabac(&pic.decoder, &s);
  EXPECT_EQ(s.CurrNbCtx->CodedBlockFlags, 0u);
  for (CoeffCount n : s.CurrNbCtx->TotalCoeff) EXPECT_EQ(static_cast<uint32_t>(n), 9u);
}

TEST(MacroblockWalk, FieldPictureSetUp) {
  struct Case {
    uint32_t structure;
    uint8_t position;
    bool bottom;
  } cases[] = {{1, 2, true}, {2, 1, false}};
  for (const Case& c : cases) {
    Picture pic(4, 3);
    pic.state->PictureStructure = c.structure;
    pic.Slice(6, 1, 0, [&](uint32_t, MbInfo& mb, MbNeighbourCtx&) {
      H264DecoderState& s = *pic.state;
      EXPECT_EQ(mb.FieldPosition, c.position);
      EXPECT_EQ(mb.LumaOffset, 16 * 2 + 16 * 1 * s.FieldLumaStride + (c.bottom ? s.FrameLumaStride : 0));
      EXPECT_EQ(mb.MbTopRow, 16u);
      EXPECT_EQ(s.CurLumaStride, s.FieldLumaStride);
      EXPECT_EQ(s.Scan8x8, kFieldScan8x8);
    });
  }
}

// The slice start sets the tables, strides and scans of frame and field
// pictures for all the slice's macroblocks, whatever an earlier slice (of
// an MBAFF frame, or of the other picture kind) left in the state.
TEST(MacroblockWalk, SliceStartSetsThePictureKind) {
  for (const uint32_t structure : {0u, 1u, 2u}) {
    Picture pic(5, 4);
    H264DecoderState& s = *pic.state;
    InstallNbTables(&s, MbaffNbTables(kMbaffFieldTop, 5), 2);
    s.CurLumaStride = s.CurChromaStride = 7;
    s.Scan4x4 = s.Scan8x8 = nullptr;
    s.PictureStructure = structure;
    const bool field = structure != 0;
    pic.Slice(3, 14, 1, [&](uint32_t p, MbInfo&, MbNeighbourCtx&) {
      EXPECT_EQ(s.BlockNbTable, FrameNbTables().block420) << p;
      EXPECT_EQ(s.Block8x8NbTable, FrameNbTables().block8x8) << p;
      EXPECT_EQ(s.MbNbTable, FrameNbTables().mb) << p;
      EXPECT_EQ(s.CurLumaStride, field ? s.FieldLumaStride : s.FrameLumaStride) << p;
      EXPECT_EQ(s.CurChromaStride, field ? s.FieldChromaStride : s.FrameChromaStride) << p;
      EXPECT_EQ(s.Scan4x4, field ? kFieldScan4x4 : kFrameScan4x4) << p;
      EXPECT_EQ(s.Scan8x8, field ? kFieldScan8x8 : kFrameScan8x8) << p;
    });
  }
}

// ---------------------------------------------------------------------------
// MBAFF
// ---------------------------------------------------------------------------

TEST(MbaffWalk, PositionsRowsAndPlacement) {
  const uint32_t W = 3;
  Picture pic(W, 4, true);
  auto field = [](uint32_t pair) { return pair % 2 == 1; };
  pic.Slice(0, 12, 0, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx& nb) {
    H264DecoderState& s = *pic.state;
    const uint32_t a = p;
    const uint32_t k = a / (2 * W);
    ASSERT_EQ(mb.MbX, (a % (2 * W)) / 2);
    ASSERT_EQ(mb.MbY, 2 * k + (a & 1));
    const uint32_t r = mb.MbY;
    EXPECT_EQ(&nb, s.parserMemory.rows[(r & 3) ^ 2] + mb.MbX) << a;
    EXPECT_EQ(s.AboveNbCtx, s.parserMemory.rows[(2 * k) & 2] + mb.MbX) << a;
    const bool isField = field(a / 2);
    const bool bottom = a & 1;
    if (isField) {
      EXPECT_EQ(mb.FieldPosition, bottom ? 2 : 1);
      EXPECT_EQ(mb.LumaOffset, (16 * mb.MbY - (bottom ? 15 : 0)) * s.FrameLumaStride + 16 * mb.MbX);
      EXPECT_EQ(mb.MbTopRow, bottom ? 8 * mb.MbY - 8 : 8 * mb.MbY);
      EXPECT_EQ(s.CurLumaStride, s.FieldLumaStride);
      EXPECT_EQ(s.CurChromaStride, s.FieldChromaStride);
      EXPECT_EQ(s.Scan4x4, kFieldScan4x4);
    } else {
      EXPECT_EQ(mb.FieldPosition, 0);
      EXPECT_EQ(mb.LumaOffset, 16 * mb.MbY * s.FrameLumaStride + 16 * mb.MbX);
      EXPECT_EQ(mb.MbTopRow, 16 * mb.MbY);
      EXPECT_EQ(s.CurLumaStride, s.FrameLumaStride);
      EXPECT_EQ(s.Scan4x4, kFrameScan4x4);
    }
  }, field);
}

TEST(MbaffWalk, FrameTopBesideFieldOrFramePair) {
  for (int leftField = 0; leftField < 2; ++leftField) {
    Picture pic(2, 2, true);
    pic.Slice(0, 4, 0, [&](uint32_t p, MbInfo&, MbNeighbourCtx&) {
      if (p != 2) return;
      const H264DecoderState& s = *pic.state;
      EXPECT_EQ(pic.Set().NeighbourMb[kNbTopA], pic.At(0, 0));
      EXPECT_EQ(pic.Set().NeighbourMb[kNbBotA], pic.At(0, 1));
      EXPECT_EQ(pic.Set().LeftMbAvailable, 1u);
      EXPECT_EQ(pic.Set().TopMbAvailable, 0u);
      const NbEntry& b2 = s.BlockNbTable[2];
      const NbEntry& b8 = s.BlockNbTable[8];
      if (leftField) {
        EXPECT_EQ(s.BlockNbTable, MbaffNbTables(kMbaffFrameTop, 1).block420);
        EXPECT_EQ(pic.Set().NeighbourMb[b2.aSel], pic.At(0, 0));
        EXPECT_EQ(b2.aBlk, 5);
        EXPECT_EQ(pic.Set().NeighbourMb[b8.aSel], pic.At(0, 0));
        EXPECT_EQ(b8.aBlk, 7);
      } else {
        EXPECT_EQ(s.BlockNbTable, MbaffNbTables(kMbaffFrameTop, 0).block420);
        EXPECT_EQ(pic.Set().NeighbourMb[b8.aSel], pic.At(0, 0));
        EXPECT_EQ(b8.aBlk, 13);
      }
    }, [&](uint32_t pair) { return pair == 0 && leftField; });
  }
}

// MBAFF walk against the pair-order model: pair n is available exactly when
// the slice's first pair <= n < the current pair; the bottom macroblock
// sees what its top saw plus the top itself; the table set follows the
// coding of the pairs found.
struct MbaffCase {
  uint32_t W, pairRows, firstPair, pairs;
  uint32_t fieldPattern;  // bit (pair % 32) set: pair is field-coded
};

TEST(MbaffWalk, PairNeighboursFollowAddressOrder) {
  const MbaffCase cases[] = {
      {4, 3, 0, 12, 0x00000000u},
      {4, 3, 0, 12, 0xffffffffu},
      {4, 3, 0, 12, 0x5a5a5a5au},
      {5, 4, 3, 17, 0x3c0f1e2du},  // starting mid pair row
      {1, 3, 0, 3, 0x5u},          // one column
      {120, 34, 0, 4080, 0x9e3779b9u},  // 120 x 68 macroblocks, one slice
  };
  for (const MbaffCase& mc : cases) {
    Picture pic(mc.W, 2 * mc.pairRows, true);
    StaleRecords(pic, 4);
    const uint32_t W = mc.W;
    auto isField = [&](uint32_t pair) { return ((mc.fieldPattern >> (pair % 32)) & 1) != 0; };
    pic.Slice(mc.firstPair, 2 * mc.pairs, 4, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx& nb) {
      const H264DecoderState& s = *pic.state;
      const uint32_t a = 2 * mc.firstPair + p;
      const uint32_t pair = a / 2;
      const bool bottom = a & 1;
      const int32_t px = pair % W, py = pair / W;
      struct Nb { uint32_t sel; int32_t dx, dy; } nbs[] = {
          {kNbTopA, -1, 0}, {kNbTopB, 0, -1}, {kNbTopC, 1, -1}, {kNbTopD, -1, -1}};
      uint32_t flags[4] = {};
      for (int i = 0; i < 4; ++i) {
        const Nb& n = nbs[i];
        const int32_t nx = px + n.dx, ny = py + n.dy;
        const bool inPicture = nx >= 0 && nx < int32_t(W) && ny >= 0;
        const bool inSlice = inPicture && uint32_t(W * ny + nx) >= mc.firstPair;
        MbInfo* top = inSlice ? pic.At(nx, 2 * ny) : nullptr;
        MbInfo* bot = inSlice ? pic.At(nx, 2 * ny + 1) : nullptr;
        ASSERT_EQ(pic.Set().NeighbourMb[n.sel], top) << "a " << a << " sel " << n.sel;
        ASSERT_EQ(pic.Set().NeighbourMb[n.sel + 6], bot) << "a " << a << " sel " << n.sel + 6;
        if (top) {
          ASSERT_EQ(pic.Set().NeighbourCtx[n.sel], pic.ctxOf[W * 2 * ny + nx]) << a;
          ASSERT_EQ(pic.Set().NeighbourCtx[n.sel + 6], pic.ctxOf[W * (2 * ny + 1) + nx]) << a;
          ASSERT_EQ(MarkOf(pic.Set().NeighbourCtx[n.sel + 6]), W * (2 * ny + 1) + nx + 1000) << a;
          flags[i] = isField(W * ny + nx);
        } else {
          ASSERT_EQ(pic.Set().NeighbourCtx[n.sel], nullptr) << a;
          ASSERT_EQ(pic.Set().NeighbourCtx[n.sel + 6], nullptr) << a;
        }
      }
      ASSERT_EQ(pic.Set().NeighbourMb[kNbUnavailable], nullptr);
      ASSERT_EQ(pic.Set().NeighbourCtx[kNbUnavailable], nullptr);
      MbInfo* pairTop = pic.At(px, 2 * py);
      ASSERT_EQ(pic.Set().NeighbourMb[kNbPairTop], pairTop) << a;
      ASSERT_EQ(pic.Set().NeighbourMb[kNbPairBottom], bottom ? &mb : nullptr) << a;
      EXPECT_EQ(pic.Set().LeftMbAvailable, pic.Set().NeighbourMb[kNbTopA] ? 1u : 0u);
      EXPECT_EQ(pic.Set().TopMbAvailable, pic.Set().NeighbourMb[kNbTopB] ? 1u : 0u);
      const bool field = isField(pair);
      const NbTableSet* want;
      if (!bottom && field) {
        want = &MbaffNbTables(kMbaffFieldTop, 8 * flags[0] + 4 * flags[1] + 2 * flags[2] + flags[3]);
      } else {
        const uint32_t c = field ? kMbaffFieldBottom : (bottom ? kMbaffFrameBottom : kMbaffFrameTop);
        want = &MbaffNbTables(c, flags[0]);
      }
      ASSERT_EQ(s.BlockNbTable, want->block420) << a;
      ASSERT_EQ(s.Block8x8NbTable, want->block8x8) << a;
      ASSERT_EQ(s.MbNbTable, want->mb) << a;
      SetMark(nb, W * mb.MbY + mb.MbX + 1000);
    }, isField);
  }
}

// A bottom macroblock keeps the neighbours in the lane's set only when its
// own top put them there: one that starts a slice, or finds another pair's
// selectors in the set, takes nothing.
TEST(MbaffWalk, BottomMacroblockWithoutItsTopTakesNothing) {
  for (const bool startsSlice : {true, false}) {
    Picture pic(3, 4, true);
    StaleRecords(pic, 0);
    H264DecoderState& s = *pic.state;
    s.CurrMbAddr = 7;  // a bottom macroblock
    s.FirstMbOfSlice = startsSlice ? 1 : 0;
    s.MbsDecodedInSlice = startsSlice ? 0 : 5;
    ASSERT_EQ(InitSliceMbAddress(&pic.decoder, &s), 1);
    InitMacroblockCabac(&pic.decoder, &s);
    MbInfo& mb = *s.CurrMbInfo;
    EXPECT_EQ(pic.Set().NeighbourMb[kNbPairTop], nullptr) << startsSlice;
    EXPECT_EQ(pic.Set().NeighbourMb[kNbPairBottom], &mb) << startsSlice;
    EXPECT_EQ(pic.Set().NeighbourCtx[kNbPairBottom], s.CurrNbCtx) << startsSlice;
    for (uint32_t sel = kNbTopA; sel < kNbSelectors; ++sel) {
      if (sel != kNbPairBottom) {
        EXPECT_EQ(pic.Set().NeighbourMb[sel], nullptr) << sel << " " << startsSlice;
        EXPECT_EQ(pic.Set().NeighbourCtx[sel], nullptr) << sel << " " << startsSlice;
      }
    }
    EXPECT_EQ(pic.Set().LeftMbAvailable | pic.Set().TopMbAvailable, 0u) << startsSlice;
    // Only the blocks inside count for intra prediction.
    mb.LeftAvailMask = mb.TopAvailMask = mb.TopRightAvailMask = mb.TopLeftAvailMask = 0;
    for (uint32_t b = 0; b < 4; ++b) SetBlockAvailability(nullptr, 4 * b, &mb, &pic.Set(), &s.Block8x8NbTable[b], 0);
    uint64_t want = 0;
    std::memcpy(&want, &mb.LeftAvailMask, sizeof(want));
    EXPECT_EQ(pic.Set().Intra8x8Avail, want) << startsSlice;
  }
}

// ---------------------------------------------------------------------------
// Derivations: nC, predicted mode, availability
// ---------------------------------------------------------------------------

struct NcCase {
  int nA, nB;  // -1: neighbour absent
  uint32_t cls;
};

TEST(Derivations, CavlcTableClass) {
  const NcCase cases[] = {
      {3, 4, 2},   // (3 + 4 + 1) >> 1 = 4
      {1, -1, 0},  {-1, -1, 0}, {-1, 2, 1},  {3, -1, 1},  {4, -1, 2},  {7, -1, 2},
      {8, -1, 3},  {15, -1, 3},  // an I_PCM neighbour
      {1, 2, 1},   // (1 + 2 + 1) >> 1 = 2
      {0, 1, 0},   // (0 + 1 + 1) >> 1 = 1
      {7, 8, 3},   {6, 8, 2},
      {16, 16, 3}, {-1, 16, 3},  // the largest counts a record holds
  };
  auto state = std::make_unique<H264DecoderState>();
  state->chroma_format_idc = 1;
  InstallNbTables(state.get(), FrameNbTables(), 1);
  for (const NcCase& c : cases) {
    MbNeighbourCtx cur{}, left{}, up{};
    // block 0's A is the left macroblock's block 5, and its B the upper one's block 10
    left.TotalCoeff[5] = static_cast<CoeffCount>(c.nA < 0 ? 99 : c.nA);
    up.TotalCoeff[10] = static_cast<CoeffCount>(c.nB < 0 ? 99 : c.nB);
    MbNeighbourCtx** sel = state->CurrNeighbours.NeighbourCtx;
    sel[kNbCurr] = &cur;
    sel[kNbA] = c.nA < 0 ? nullptr : &left;
    sel[kNbB] = c.nB < 0 ? nullptr : &up;
    EXPECT_EQ(GetCavlcTableIndex(nullptr, 0, &cur, state.get()), c.cls) << c.nA << "," << c.nB;
  }
}

TEST(Derivations, CavlcTableClassInsideAndChroma) {
  auto state = std::make_unique<H264DecoderState>();
  state->chroma_format_idc = 2;
  InstallNbTables(state.get(), FrameNbTables(), 2);
  MbNeighbourCtx cur{}, left{}, up{};
  MbNeighbourCtx** sel = state->CurrNeighbours.NeighbourCtx;
  sel[kNbCurr] = &cur;
  sel[kNbA] = &left;
  sel[kNbB] = &up;
  // Block 3: A = block 2 and B = block 1 of the macroblock itself.
  cur.TotalCoeff[2] = CoeffCount{5};
  cur.TotalCoeff[1] = CoeffCount{5};
  EXPECT_EQ(GetCavlcTableIndex(nullptr, 3, &cur, state.get()), 2u);
  // 4:2:2 Cr block 26: A = the left macroblock's Cr block 27, B = the upper one's Cr block 32.
  left.TotalCoeff[27] = CoeffCount{9};
  up.TotalCoeff[32] = CoeffCount{9};
  EXPECT_EQ(GetCavlcTableIndex(nullptr, 26, &cur, state.get()), 3u);
  // A block index beyond the installed table reads nothing.
  EXPECT_EQ(GetCavlcTableIndex(nullptr, 34, &cur, state.get()), 0u);
  state->chroma_format_idc = 1;
  InstallNbTables(state.get(), FrameNbTables(), 1);
  EXPECT_EQ(GetCavlcTableIndex(nullptr, 26, &cur, state.get()), 0u);
}

TEST(Derivations, PredictedIntra8x8Mode) {
  const NbTableSet& f = FrameNbTables();
  MbInfo mb{}, left{}, up{};
  MbNeighbourSet set{};
  set.NeighbourMb[kNbCurr] = &mb;
  set.NeighbourMb[kNbA] = &left;
  set.NeighbourMb[kNbB] = &up;
  std::memset(left.Intra8x8PredMode, 6, 16);
  std::memset(up.Intra8x8PredMode, 3, 16);
  mb.LeftAvailMask = mb.TopAvailMask = 0x1111;
  EXPECT_EQ(PredictIntraPredMode(nullptr, 0, &mb, &set, &f.block8x8[0]), 3u);
  mb.LeftAvailMask = 0x1110;
  EXPECT_EQ(PredictIntraPredMode(nullptr, 0, &mb, &set, &f.block8x8[0]), 2u);
  mb.LeftAvailMask = 0x1111;
  mb.TopAvailMask = 0x1110;
  EXPECT_EQ(PredictIntraPredMode(nullptr, 0, &mb, &set, &f.block8x8[0]), 2u);
  // Block 1 (k = 4): A is block 0 of the macroblock itself, B the upper one's block 14.
  mb.TopAvailMask = 0x1111;
  std::memset(mb.Intra8x8PredMode, 1, 4);
  up.Intra8x8PredMode[14] = 7;
  EXPECT_EQ(PredictIntraPredMode(nullptr, 4, &mb, &set, &f.block8x8[1]), 1u);
  set.NeighbourMb[kNbB] = nullptr;  // a set mask bit does not make an absent neighbour
  EXPECT_EQ(PredictIntraPredMode(nullptr, 4, &mb, &set, &f.block8x8[1]), 2u);
}

struct AvailCase {
  uint16_t neighbourClass;
  uint32_t cip;
  bool available;
};

TEST(Derivations, BlockAvailability) {
  const AvailCase cases[] = {
      {kMbClassINxN, 0, true}, {kMbClassINxN, 1, true}, {kMbClassIPCM, 1, true},
      {0, 0, true},            {0, 1, false},  // an inter neighbour under constrained intra prediction
  };
  const NbTableSet& f = FrameNbTables();
  for (const AvailCase& c : cases) {
    MbInfo mb{}, nbr{};
    MbNeighbourSet set{};
    nbr.MbClass = c.neighbourClass;
    mb.MbClass = 0;  // the current macroblock counts whatever its class says yet
    set.NeighbourMb[kNbCurr] = &mb;
    for (uint32_t s = kNbA; s <= kNbD; ++s) set.NeighbourMb[s] = &nbr;
    for (uint32_t b = 0; b < 4; ++b) SetBlockAvailability(nullptr, 4 * b, &mb, &set, &f.block8x8[b], c.cip);
    // Block 0: all outside. Block 1: A inside, B/C/D outside. Block 2: B, C inside.
    // Block 3: A, B, D inside, C later (never available).
    const uint16_t out = c.available ? 0xffff : 0;
    EXPECT_EQ(mb.LeftAvailMask, (0x1010 | (out & 0x0101))) << c.neighbourClass << "/" << c.cip;
    EXPECT_EQ(mb.TopAvailMask, (0x1100 | (out & 0x0011))) << c.neighbourClass << "/" << c.cip;
    EXPECT_EQ(mb.TopRightAvailMask, (0x0100 | (out & 0x0011))) << c.neighbourClass << "/" << c.cip;
    EXPECT_EQ(mb.TopLeftAvailMask, (0x1000 | (out & 0x0111))) << c.neighbourClass << "/" << c.cip;
  }
  // Absent neighbours: only the blocks inside count; a bit set earlier is cleared.
  MbInfo mb{};
  MbNeighbourSet set{};
  set.NeighbourMb[kNbCurr] = &mb;
  mb.LeftAvailMask = mb.TopAvailMask = mb.TopRightAvailMask = mb.TopLeftAvailMask = 0xffff;
  for (uint32_t b = 0; b < 4; ++b) SetBlockAvailability(nullptr, 4 * b, &mb, &set, &f.block8x8[b], 0);
  EXPECT_EQ(mb.LeftAvailMask & 0x1111, 0x1010);
  EXPECT_EQ(mb.TopAvailMask & 0x1111, 0x1100);
  EXPECT_EQ(mb.TopRightAvailMask & 0x1111, 0x0100);
  EXPECT_EQ(mb.TopLeftAvailMask & 0x1111, 0x1000);
}

// The set-up's availability word of the four 8x8 blocks is what
// SetBlockAvailability gives for each of them: in frame and field pictures
// and in MBAFF frames of mixed pair coding, with and without constrained
// intra prediction, beside intra and inter neighbours.
struct Avail8x8Case {
  uint32_t W, H;
  bool mbaff;
  uint32_t pictureStructure;
  uint32_t first, count;  // macroblocks (MBAFF: pairs)
  uint32_t fieldPattern;  // MBAFF: bit (pair % 32) set: pair is field-coded
};

TEST(Derivations, SetUpFindsTheIntra8x8Availability) {
  const Avail8x8Case cases[] = {
      {7, 5, false, 3, 0, 35, 0},         {7, 5, false, 3, 10, 20, 0},   {1, 4, false, 3, 0, 4, 0},
      {6, 4, false, 1, 2, 20, 0},         {5, 8, true, 3, 0, 20, 0x3c0f1e2du}, {4, 6, true, 3, 3, 9, 0xffffffffu},
      {4, 6, true, 3, 0, 12, 0},          {9, 6, true, 3, 1, 26, 0x9e3779b9u},
  };
  for (const Avail8x8Case& c : cases) {
    for (const uint32_t cip : {0u, 1u}) {
      Picture pic(c.W, c.H, c.mbaff);
      StaleRecords(pic, 3);
      H264DecoderState& s = *pic.state;
      s.PictureStructure = c.pictureStructure;
      s.constrained_intra_pred_flag = cip;
      auto isField = [&](uint32_t pair) { return ((c.fieldPattern >> (pair % 32)) & 1) != 0; };
      std::set<uint64_t> words;
      pic.Slice(c.first, c.mbaff ? 2 * c.count : c.count, 3, [&](uint32_t p, MbInfo& mb, MbNeighbourCtx&) {
        mb.LeftAvailMask = mb.TopAvailMask = mb.TopRightAvailMask = mb.TopLeftAvailMask = 0;
        for (uint32_t b = 0; b < 4; ++b) SetBlockAvailability(nullptr, 4 * b, &mb, &pic.Set(), &s.Block8x8NbTable[b], cip);
        uint64_t want = 0;
        std::memcpy(&want, &mb.LeftAvailMask, sizeof(want));
        ASSERT_EQ(pic.Set().Intra8x8Avail, want) << "W " << c.W << " first " << c.first << " p " << p << " cip " << cip;
        words.insert(want);
        // The class the macroblock's parse leaves for later neighbours:
        // intra or inter, by a hash of its position.
        mb.MbClass = ((p * 2654435761u) >> 13) & 1 ? kMbClassINxN : 0;
      }, isField);
      // The walk met several kinds of surroundings.
      EXPECT_GE(words.size(), 2u) << "W " << c.W << " cip " << cip;
    }
  }
}

TEST(Derivations, Intra4x4AvailabilityInsideAFrameMacroblock) {
  auto state = std::make_unique<H264DecoderState>();
  state->chroma_format_idc = 1;
  state->slice_type = 2;
  InstallNbTables(state.get(), FrameNbTables(), 1);
  MbInfo mb{}, nbr{};
  nbr.MbClass = kMbClassINxN;
  MbInfo** sel = state->CurrNeighbours.NeighbourMb;
  sel[kNbCurr] = &mb;
  for (uint32_t s = kNbA; s <= kNbD; ++s) sel[s] = &nbr;
  SetIntra4x4Availability(nullptr, &mb, state.get());
  EXPECT_EQ(mb.LeftAvailMask, 0xffff);
  EXPECT_EQ(mb.TopAvailMask, 0xffff);
  // C is missing for blocks 3, 7, 11, 13, 15 (decoded later or right of the macroblock).
  EXPECT_EQ(mb.TopRightAvailMask, 0xffff & ~((1 << 3) | (1 << 7) | (1 << 11) | (1 << 13) | (1 << 15)));
  sel[kNbA] = nullptr;
  SetIntra4x4Availability(nullptr, &mb, state.get());
  EXPECT_EQ(mb.LeftAvailMask, 0xffff & ~0x0505);  // blocks 0, 2, 8, 10
}

}  // namespace
