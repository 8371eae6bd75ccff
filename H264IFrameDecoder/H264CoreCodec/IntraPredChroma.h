// The chroma prediction of clause 8.3.4, shared by the plain and the SSE2
// forms (IntraPred.cpp, IntraPred_sse2.cpp): they differ only in how the rows
// of the plane prediction are written.
#pragma once

#include <cstddef>

#include "IntraPred.h"
#include "SampleTraits.h"

// The plane prediction's rows: pred[x,y] = Clip((a + b (x - 3) + c (y - 3 -
// yCF) + 16) >> 5), yCF = 4 for 16 rows (4:2:2). |a|, |b|, |c| come from
// samples of 0..1023 and keep every sum inside int32.
template <typename Pixel, int kRows>
inline void PlanePredictionRows(Pixel* dst, ptrdiff_t pitch, int32_t a, int32_t b, int32_t c) {
  constexpr int kYcf = kRows == 16 ? 4 : 0;
  for (int y = 0; y < kRows; ++y) {
    const int32_t base = a - 3 * b + c * (y - 3 - kYcf) + 16;
    for (int x = 0; x < 8; ++x) dst[y * pitch + x] = ClipSample<Pixel>((base + b * x) >> 5);
  }
}

// Chroma prediction of one component: kRows 8 (4:2:0) or 16 (4:2:2). Each
// mode reads only the neighbours its formula uses.
template <typename Pixel, int kRows, typename PlaneRows>
inline void PredictChromaT(const MbInfo* mb, const PlaneAt<Pixel>& plane, Pixel* dst,
                           ptrdiff_t pitch, PlaneRows planeRows) {
  constexpr int32_t kDefault = SampleTraits<Pixel>::kDefault;
  constexpr int kHalf = kRows / 2;
  const bool top = (mb->TopAvailMask & 1) && plane.hasRowAbove;
  const bool leftHalf[2] = {(mb->LeftAvailMask & 1) && plane.hasLeft, (mb->LeftAvailMask & 0x100) && plane.hasLeft};
  const ptrdiff_t s = plane.stride;
  const Pixel* above = plane.origin - s;
  auto Top = [&](int x) -> int32_t { return top ? above[x] : kDefault; };
  auto Left = [&](int y) -> int32_t { return leftHalf[y >= kHalf] ? plane.origin[y * s - 1] : kDefault; };
  auto Fill = [&](int x0, int y0, int w, int h, int32_t v) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) dst[y * pitch + x] = static_cast<Pixel>(v);
  };

  switch (mb->intra_chroma_pred_mode) {
    case 1:  // Horizontal
      for (int y = 0; y < kRows; ++y) Fill(0, y, 8, 1, Left(y));
      return;
    case 2: {  // Vertical
      Pixel row[8];
      for (int x = 0; x < 8; ++x) row[x] = static_cast<Pixel>(Top(x));
      for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < 8; ++x) dst[y * pitch + x] = row[x];
      return;
    }
    case 3: {  // Plane (xCF = 0; yCF = 4 for 4:2:2)
      const bool corner = (mb->TopLeftAvailMask & 1) && plane.hasLeft && plane.hasRowAbove;
      const int32_t pc = corner ? above[-1] : kDefault;  // p[-1,-1]
      auto TopC = [&](int x) { return x < 0 ? pc : Top(x); };
      auto LeftC = [&](int y) { return y < 0 ? pc : Left(y); };
      const int32_t a = 16 * (Left(kRows - 1) + Top(7));
      int32_t h = 0, v = 0;
      for (int i = 0; i < 4; ++i) h += (i + 1) * (TopC(4 + i) - TopC(2 - i));
      for (int i = 0; i < kHalf; ++i) v += (i + 1) * (LeftC(kHalf + i) - LeftC(kHalf - 2 - i));
      const int32_t b = (34 * h + 32) >> 6;
      const int32_t c = kRows == 16 ? (5 * v + 32) >> 6 : (34 * v + 32) >> 6;
      planeRows(dst, pitch, a, b, c);
      return;
    }
    default: {  // DC, per 4x4 block (and any value a parser should not have let through)
      int32_t sumTop[2] = {0, 0};
      for (int x = 0; x < 8; ++x) sumTop[x >> 2] += Top(x);
      for (int yO = 0; yO < kRows; yO += 4) {
        const bool left = leftHalf[yO >= kHalf];
        int32_t sumLeft = 0;
        if (left)
          for (int i = 0; i < 4; ++i) sumLeft += Left(yO + i);
        for (int xO = 0; xO < 8; xO += 4) {
          const int32_t st = sumTop[xO >> 2];
          int32_t dc = kDefault;
          if ((xO == 0 && yO == 0) || (xO > 0 && yO > 0)) {
            if (top && left)
              dc = (st + sumLeft + 4) >> 3;
            else if (left)
              dc = (sumLeft + 2) >> 2;
            else if (top)
              dc = (st + 2) >> 2;
          } else if (xO > 0) {  // top row, right block: the top first
            if (top)
              dc = (st + 2) >> 2;
            else if (left)
              dc = (sumLeft + 2) >> 2;
          } else {  // left column below the first block: the left first
            if (left)
              dc = (sumLeft + 2) >> 2;
            else if (top)
              dc = (st + 2) >> 2;
          }
          Fill(xO, yO, 4, 4, dc);
        }
      }
      return;
    }
  }
}

