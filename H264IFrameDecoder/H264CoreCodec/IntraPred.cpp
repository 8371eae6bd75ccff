// Plain forms of intra prediction: the formulas of clauses 8.3.2.2 (Intra 8x8
// luma) and 8.3.4 (chroma) sample for sample. One template per prediction
// serves the 16-bit and the 8-bit sample forms (and both chroma formats).
#include "IntraPred.h"

#include "IntraPredChroma.h"

#include "SampleTraits.h"

// ---------------------------------------------------------------------------
// Intra 8x8 luma
// ---------------------------------------------------------------------------

void FilterIntra8x8References(int32_t* p, bool cornerAvailable, bool topAvailable, bool leftAvailable) {
  // p[0] = p[-1,-1]; p[1 + x] = p[x,-1]; p[17 + y] = p[-1,y].
  int32_t q[25];
  // Every output must come from unfiltered neighbours, so results go to the copy q and p stays
  // untouched until the end; entries no branch writes pass through unchanged.
  for (int i = 0; i < 25; ++i) q[i] = p[i];
  if (topAvailable) {
    // Without the corner, p[1] takes over its weight. With p[1] = 200 and p[2] = 100, a corner of
    // 100 gives 602 >> 2 = 150, and no corner gives 702 >> 2 = 175.
    q[1] = cornerAvailable ? (p[0] + 2 * p[1] + p[2] + 2) >> 2 : (3 * p[1] + p[2] + 2) >> 2;
    for (int x = 1; x < 15; ++x) q[1 + x] = (p[x] + 2 * p[1 + x] + p[2 + x] + 2) >> 2;
    // p[15,-1] has no right neighbour, so it counts three times.
    q[16] = (p[15] + 3 * p[16] + 2) >> 2;
  }
  if (cornerAvailable) {
    // Reads the raw p[1] and p[17], not the q values already filtered above. With neither side
    // available the corner keeps its value.
    if (topAvailable && leftAvailable)
      q[0] = (p[1] + 2 * p[0] + p[17] + 2) >> 2;
    else if (topAvailable)
      q[0] = (3 * p[0] + p[1] + 2) >> 2;
    else if (leftAvailable)
      q[0] = (3 * p[0] + p[17] + 2) >> 2;
  }
  if (leftAvailable) {
    q[17] = cornerAvailable ? (p[0] + 2 * p[17] + p[18] + 2) >> 2 : (3 * p[17] + p[18] + 2) >> 2;
    // At y = 1 the upper neighbour is p[17], the first left sample, so the corner affects only
    // q[17].
    for (int y = 1; y < 7; ++y) q[17 + y] = (p[16 + y] + 2 * p[17 + y] + p[18 + y] + 2) >> 2;
    q[24] = (p[23] + 3 * p[24] + 2) >> 2;
  }
  for (int i = 0; i < 25; ++i) p[i] = q[i];
}

namespace {

// The filtered references with the standard's coordinates.
struct Intra8x8Refs {
  int32_t p[25];
  // The corner sits just before the top row, so x = -1 reaches it without a special case.
  int32_t Top(int x) const { return p[1 + x]; }   // p'[x,-1], x = -1..15
  int32_t Left(int y) const { return p[17 + y]; } // p'[-1,y], y = 0..7
  int32_t Corner() const { return p[0]; }
  // The left column does not follow the corner in p: index 17 - 1 would be p[15,-1], the last top
  // sample, hence the test for y = -1.
  int32_t LeftOrCorner(int y) const { return y < 0 ? p[0] : p[17 + y]; }  // y = -1..7
};

// Gathers the 25 references, filters them, predicts in 32 bits and then narrows to Pixel. Each
// prediction is a rounded average with weights summing to 1, so it stays within the range of its
// references and needs no clipping.
template <typename Pixel>
void PredictIntra8x8T(uint32_t mode, const Intra8x8Sources<Pixel>& src, Pixel* dst, ptrdiff_t pitch) {
  constexpr int32_t kDefault = SampleTraits<Pixel>::kDefault;
  Intra8x8Refs r;
  // Gather, with the substitute for what is not available.
  r.p[0] = src.cornerAvailable ? *src.corner : kDefault;
  // Must run before the next loop, which repeats r.p[8] (p[7,-1]) when the samples above and to
  // the right are not available.
  for (int x = 0; x < 8; ++x) r.p[1 + x] = src.topAvailable ? src.top[x] : kDefault;
  for (int x = 8; x < 16; ++x) r.p[1 + x] = src.topRightAvailable ? src.top[x] : r.p[8];
  for (int y = 0; y < 8; ++y) r.p[17 + y] = src.leftAvailable ? src.left[y * src.leftStride] : kDefault;
  FilterIntra8x8References(r.p, src.cornerAvailable, src.topAvailable, src.leftAvailable);

  int32_t pred[8][8];  // [y][x]
  switch (mode) {
    case 0:  // Vertical
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pred[y][x] = r.Top(x);
      break;
    case 1:  // Horizontal
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pred[y][x] = r.Left(y);
      break;
    case 3:  // Diagonal down left
      // The last sample (7, 7) would need Top(16), which does not exist, so Top(15) takes that
      // weight as well.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          pred[y][x] = (x == 7 && y == 7) ? (r.Top(14) + 3 * r.Top(15) + 2) >> 2
                                          : (r.Top(x + y) + 2 * r.Top(x + y + 1) + r.Top(x + y + 2) + 2) >> 2;
      break;
    case 4:  // Diagonal down right
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // The distance from the main diagonal picks the references. At x - y = 1 they are the
          // corner, Top(0) and Top(1); at y - x = 1 the corner, Left(0) and Left(1).
          if (x > y)
            pred[y][x] = (r.Top(x - y - 2) + 2 * r.Top(x - y - 1) + r.Top(x - y) + 2) >> 2;
          else if (x < y)
            pred[y][x] = (r.LeftOrCorner(y - x - 2) + 2 * r.LeftOrCorner(y - x - 1) + r.Left(y - x) + 2) >> 2;
          else
            pred[y][x] = (r.Top(0) + 2 * r.Corner() + r.Left(0) + 2) >> 2;
        }
      break;
    case 5:  // Vertical right
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // z tells which edge the direction meets: 0 or more the top row (even averages two
          // samples, odd filters three), -1 the corner, less the left column. For x = 1, y = 2, z
          // is 0 and the result averages the corner and Top(0); for x = 0, y = 7, z is -7 and
          // Left(6), Left(5) and Left(4) are used.
          const int z = 2 * x - y;
          if (z >= 0 && (z & 1) == 0)
            pred[y][x] = (r.Top(x - (y >> 1) - 1) + r.Top(x - (y >> 1)) + 1) >> 1;
          else if (z >= 0)
            pred[y][x] = (r.Top(x - (y >> 1) - 2) + 2 * r.Top(x - (y >> 1) - 1) + r.Top(x - (y >> 1)) + 2) >> 2;
          else if (z == -1)
            pred[y][x] = (r.Left(0) + 2 * r.Corner() + r.Top(0) + 2) >> 2;
          else
            pred[y][x] = (r.LeftOrCorner(y - 2 * x - 1) + 2 * r.LeftOrCorner(y - 2 * x - 2) +
                          r.LeftOrCorner(y - 2 * x - 3) + 2) >> 2;
        }
      break;
    case 6:  // Horizontal down
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // Mode 5 with the roles of x and y, and of top and left, exchanged. For x = 7, y = 0, z
          // is -7 and Top(6), Top(5) and Top(4) are used.
          const int z = 2 * y - x;
          if (z >= 0 && (z & 1) == 0)
            pred[y][x] = (r.LeftOrCorner(y - (x >> 1) - 1) + r.Left(y - (x >> 1)) + 1) >> 1;
          else if (z >= 0)
            pred[y][x] = (r.LeftOrCorner(y - (x >> 1) - 2) + 2 * r.LeftOrCorner(y - (x >> 1) - 1) +
                          r.Left(y - (x >> 1)) + 2) >> 2;
          else if (z == -1)
            pred[y][x] = (r.Left(0) + 2 * r.Corner() + r.Top(0) + 2) >> 2;
          else
            pred[y][x] = (r.Top(x - 2 * y - 1) + 2 * r.Top(x - 2 * y - 2) + r.Top(x - 2 * y - 3) + 2) >> 2;
        }
      break;
    case 7:  // Vertical left
      // The furthest reference is Top(12), at x = 7, y = 7 (7 + 3 + 2).
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          pred[y][x] = (y & 1) == 0
                           ? (r.Top(x + (y >> 1)) + r.Top(x + (y >> 1) + 1) + 1) >> 1
                           : (r.Top(x + (y >> 1)) + 2 * r.Top(x + (y >> 1) + 1) + r.Top(x + (y >> 1) + 2) + 2) >> 2;
      break;
    case 8:  // Horizontal up
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // The references run down the left column and end at Left(7). z = 12 still averages
          // Left(6) and Left(7); z = 13 would need Left(8), so Left(7) counts three times; beyond
          // that Left(7) is repeated.
          const int z = x + 2 * y;
          if (z > 13)
            pred[y][x] = r.Left(7);
          else if (z == 13)
            pred[y][x] = (r.Left(6) + 3 * r.Left(7) + 2) >> 2;
          else if ((z & 1) == 0)
            pred[y][x] = (r.Left(y + (x >> 1)) + r.Left(y + (x >> 1) + 1) + 1) >> 1;
          else
            pred[y][x] = (r.Left(y + (x >> 1)) + 2 * r.Left(y + (x >> 1) + 1) + r.Left(y + (x >> 1) + 2) + 2) >> 2;
        }
      break;
    default: {  // 2, DC (and any value a parser should not have let through)
      int32_t sumTop = 0, sumLeft = 0;
      // Both sums can be formed unconditionally, since unavailable sides hold the substitute; the
      // choice below ignores them.
      for (int i = 0; i < 8; ++i) {
        sumTop += r.Top(i);
        sumLeft += r.Left(i);
      }
      int32_t dc = kDefault;
      // An unavailable side is left out, not averaged in as the substitute. Sums of 800 and 400
      // give 1208 >> 4 = 75; the top alone gives 804 >> 3 = 100.
      if (src.topAvailable && src.leftAvailable)
        dc = (sumTop + sumLeft + 8) >> 4;
      else if (src.topAvailable)
        dc = (sumTop + 4) >> 3;
      else if (src.leftAvailable)
        dc = (sumLeft + 4) >> 3;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pred[y][x] = dc;
      break;
    }
  }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) dst[y * pitch + x] = static_cast<Pixel>(pred[y][x]);
}

}  // namespace

void PredictIntra8x8(H264CoreContext*, uint32_t k, uint32_t mode, H264DecoderState* state,
                     MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice) {
  // Rounds any 4x4 block index down to the first of its 8x8 block, so 7 becomes 4, and keeps the
  // result to 0, 4, 8 or 12.
  k &= 12;
  const Intra8x8Sources<uint16_t> src = LocateIntra8x8(k, mb, LumaPlaneAt<uint16_t>(state, mb, slice),
                                                       work->luma, 16);
  // For k = 12 the block starts 8 + 8 * 16 = 136 samples into the work area.
  PredictIntra8x8T(mode, src, work->luma + LumaBlockOffset(k, 16), 16);
}

void PredictIntra8x8_8Bit(H264CoreContext*, uint32_t k, uint32_t mode, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice) {
  k &= 12;
  const Intra8x8Sources<uint8_t> src = LocateIntra8x8(k, mb, LumaPlaneAt<uint8_t>(state, mb, slice),
                                                      work->luma8, 16);
  PredictIntra8x8T(mode, src, work->luma8 + LumaBlockOffset(k, 16), 16);
}

// ---------------------------------------------------------------------------
// Chroma
// ---------------------------------------------------------------------------


void PredictIntraChroma420(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint16_t* dst, uint32_t pitch,
                           uint32_t component, const SliceDescriptor* slice) {
  // The row count 8 and the format argument 1 belong together: format 1 halves MbTopRow, so luma
  // row 32 is chroma row 16.
  PredictChromaT<uint16_t, 8>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, component, 1), dst, pitch,
                              PlanePredictionRows<uint16_t, 8>);
}

void PredictIntraChroma422(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint16_t* dst, uint32_t pitch,
                           uint32_t component, const SliceDescriptor* slice) {
  // Format 2 keeps MbTopRow as the chroma row, in step with the 16 rows predicted.
  PredictChromaT<uint16_t, 16>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, component, 2), dst, pitch,
                               PlanePredictionRows<uint16_t, 16>);
}

void PredictIntraChroma420_8Bit(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint8_t* dst,
                                uint32_t pitch, uint32_t component, const SliceDescriptor* slice) {
  // With uint8_t the plane view doubles the stride, so a CurChromaStride of 960 puts rows 1920
  // bytes apart, while pitch still counts samples of dst.
  PredictChromaT<uint8_t, 8>(mb, ChromaPlaneAt<uint8_t>(state, mb, slice, component, 1), dst, pitch,
                             PlanePredictionRows<uint8_t, 8>);
}
