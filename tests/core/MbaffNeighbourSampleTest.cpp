// Intra prediction of MBAFF macroblocks reads its neighbour samples where
// the standard's neighbouring-location table for MBAFF frames (clause
// 6.4.12.2, Table 6-4) puts them. The table is written out here on its own
// (macroblock of the pair, yM) and turned into picture positions; each
// prediction of a macroblock in an MBAFF picture, for every field/frame
// coding of the current and the neighbouring pairs, equals the prediction
// of a frame macroblock of a progressive picture whose neighbours are the
// samples the table names.
//
// (The left column of a frame macroblock beside a field pair alternates
// between the pair's two field macroblocks row by row, yN % 2, so it is the
// picture column beside the macroblock; the corner of a bottom frame
// macroblock there is the bottom field macroblock's row (yN + maxH) >> 1.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "H264IFrameDecoder/H264CoreCodec/IntraPred.h"
#include "tests/support/ReconFixture.h"

namespace {

using avcitest::KernelRng;
using avcitest::ReconPicture;

enum Pair { kA, kB, kC, kD, kCurr, kNone };

// One entry of the table: the pair, which of its macroblocks (1: the bottom
// one) and yM.
struct Location {
  Pair pair;
  int bottom;
  int yM;
};

// pairField[p]: whether pair p (A, B, C, D) is field coded.
Location Table64(bool currFrame, bool isTop, int xN, int yN, int maxW, int maxH, const bool* pairField) {
  const bool left = xN < 0, above = yN < 0, right = xN > maxW - 1;
  if (!left && !above && !right) return {kCurr, isTop ? 0 : 1, yN};
  if (currFrame) {
    if (isTop) {
      if (left && above) return {kD, 1, yN};
      if (left) {
        if (!pairField[kA]) return {kA, 0, yN};
        return {kA, yN % 2, yN >> 1};
      }
      if (above && !right) return {kB, 1, yN};
      if (above && right) return {kC, 1, yN};
      return {kNone, 0, 0};
    }
    if (left && above) {
      if (!pairField[kA]) return {kA, 0, yN};
      return {kA, 1, (yN + maxH) >> 1};
    }
    if (left) {
      if (!pairField[kA]) return {kA, 1, yN};
      return {kA, yN % 2, (yN + maxH) >> 1};
    }
    if (above && !right) return {kCurr, 0, yN};
    return {kNone, 0, 0};
  }
  if (isTop) {
    if (left && above) return pairField[kD] ? Location{kD, 0, yN} : Location{kD, 1, 2 * yN};
    if (left) {
      if (pairField[kA]) return {kA, 0, yN};
      return yN < maxH / 2 ? Location{kA, 0, yN << 1} : Location{kA, 1, (yN << 1) - maxH};
    }
    if (above && !right) return pairField[kB] ? Location{kB, 0, yN} : Location{kB, 1, 2 * yN};
    if (above && right) return pairField[kC] ? Location{kC, 0, yN} : Location{kC, 1, 2 * yN};
    return {kNone, 0, 0};
  }
  if (left && above) return {kD, 1, yN};
  if (left) {
    if (pairField[kA]) return {kA, 1, yN};
    return yN < maxH / 2 ? Location{kA, 0, (yN << 1) + 1} : Location{kA, 1, (yN << 1) + 1 - maxH};
  }
  if (above && !right) return {kB, 1, yN};
  if (above && right) return {kC, 1, yN};
  return {kNone, 0, 0};
}

// The picture position (row, column) of sample (xN, yN) of the current
// macroblock of pair (pairX, pairRow), or false when the table has none.
bool PicturePosition(bool currFrame, bool isTop, int xN, int yN, int maxW, int maxH, const bool* pairField,
                     int pairX, int pairRow, int* row, int* col) {
  const Location l = Table64(currFrame, isTop, xN, yN, maxW, maxH, pairField);
  if (l.pair == kNone) return false;
  static const int kDx[] = {-1, 0, 1, -1, 0}, kDy[] = {0, -1, -1, -1, 0};
  const bool field = l.pair == kCurr ? !currFrame : pairField[l.pair];
  const int yW = (l.yM + maxH) % maxH, xW = (xN + maxW) % maxW;
  const int inPair = field ? 2 * yW + l.bottom : maxH * l.bottom + yW;
  *row = 2 * maxH * (pairRow + kDy[l.pair]) + inPair;
  *col = maxW * (pairX + kDx[l.pair]) + xW;
  return true;
}

using Intra8x8Form = void (*)(H264CoreContext*, uint32_t, uint32_t, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*,
                              MbInfo*, const SliceDescriptor*);
using ChromaForm = void (*)(H264CoreContext*, H264DecoderState*, MbInfo*, uint16_t*, uint32_t, uint32_t,
                            const SliceDescriptor*);

TEST(MbaffNeighbourSamples, PredictionReadsTheTablesLocations) {
  KernelRng rng(64);
  int compared = 0;
  for (uint32_t cfi : {1u, 2u}) {
    const int chromaH = cfi == 1 ? 8 : 16;
    for (uint32_t codings = 0; codings < 16; ++codings) {
      const bool pairField[4] = {(codings & 1) != 0, (codings & 2) != 0, (codings & 4) != 0, (codings & 8) != 0};
      for (bool currField : {false, true}) {
        for (int bottom = 0; bottom < 2; ++bottom) {
          // Pairs: D (0, 0), B (1, 0), C (2, 0); A (0, 1) and the current (1, 1).
          ReconPicture pic(3, 4, cfi, true);
          pic.PlaceMbaffMb(0, 0, pairField[kD]);
          pic.PlaceMbaffMb(1, 0, pairField[kB]);
          pic.PlaceMbaffMb(2, 0, pairField[kC]);
          pic.PlaceMbaffMb(0, 2, pairField[kA]);
          pic.PlaceMbaffMb(0, 3, pairField[kA]);
          if (bottom) pic.PlaceMbaffMb(1, 2, currField);
          MbInfo& mb = pic.PlaceMbaffMb(1, 2 + bottom, currField);
          H264DecoderState* st = pic.State();
          st->CurLumaStride = currField ? st->FieldLumaStride : st->FrameLumaStride;
          st->CurChromaStride = currField ? st->FieldChromaStride : st->FrameChromaStride;
          avcitest::FillSamples(rng, 0, pic.Y().data(), static_cast<int>(pic.Y().size()), 1023);
          avcitest::FillSamples(rng, 0, pic.Cb().data(), static_cast<int>(pic.Cb().size()), 1023);

          // The same macroblock as a frame macroblock of a progressive
          // picture, its neighbours copied from the table's locations.
          ReconPicture flat(3, 3, cfi, true);
          MbInfo& fmb = flat.PlaceFrameMb(1, 1);
          fmb.LeftAvailMask = mb.LeftAvailMask;
          fmb.TopAvailMask = mb.TopAvailMask;
          fmb.TopRightAvailMask = mb.TopRightAvailMask;
          fmb.TopLeftAvailMask = mb.TopLeftAvailMask;
          auto copy = [&](std::vector<uint16_t>& from, std::vector<uint16_t>& to, int maxW, int maxH, int xN, int yN) {
            int row, col;
            if (!PicturePosition(!currField, bottom == 0, xN, yN, maxW, maxH, pairField, 1, 1, &row, &col)) return;
            const int width = 3 * maxW;
            to[static_cast<size_t>((maxH + yN) * width + maxW + xN)] = from[static_cast<size_t>(row * width + col)];
          };
          for (int x = -1; x < 24; ++x) copy(pic.Y(), flat.Y(), 16, 16, x, -1);
          for (int y = 0; y < 16; ++y) copy(pic.Y(), flat.Y(), 16, 16, -1, y);
          for (int x = -1; x < 8; ++x) copy(pic.Cb(), flat.Cb(), 8, chromaH, x, -1);
          for (int y = 0; y < chromaH; ++y) copy(pic.Cb(), flat.Cb(), 8, chromaH, -1, y);

          const std::string name = std::string(currField ? "field" : "frame") + (bottom ? " bottom" : " top") +
                                   " cfi " + std::to_string(cfi) + " A B C D field " +
                                   std::to_string(pairField[0]) + std::to_string(pairField[1]) +
                                   std::to_string(pairField[2]) + std::to_string(pairField[3]);
          MB_DATA_CACHE_STRUCTURE work{};
          avcitest::FillSamples(rng, 0, work.luma, 256, 1023);
          for (Intra8x8Form form : {PredictIntra8x8, PredictIntra8x8Sse2}) {
            for (uint32_t k = 0; k < 16; k += 4) {
              for (uint32_t mode = 0; mode < 9; ++mode) {
                MB_DATA_CACHE_STRUCTURE got = work, want = work;
                form(pic.Context(), k, mode, st, &got, &mb, pic.Slice());
                form(flat.Context(), k, mode, flat.State(), &want, &fmb, flat.Slice());
                ASSERT_EQ(0, std::memcmp(got.luma, want.luma, sizeof(got.luma)))
                    << name << " block " << k / 4 << " mode " << mode;
                ++compared;
              }
            }
          }
          const ChromaForm chroma = cfi == 1 ? PredictIntraChroma420 : PredictIntraChroma422;
          for (uint8_t mode = 0; mode < 4; ++mode) {
            mb.intra_chroma_pred_mode = fmb.intra_chroma_pred_mode = mode;
            uint16_t got[128], want[128];
            chroma(pic.Context(), st, &mb, got, 8, 0, pic.Slice());
            chroma(flat.Context(), flat.State(), &fmb, want, 8, 0, flat.Slice());
            ASSERT_EQ(0, std::memcmp(got, want, sizeof(uint16_t) * 8 * chromaH)) << name << " chroma mode " << int(mode);
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 2 * 16 * 4 * (2 * 4 * 9 + 4));
}

}  // namespace
