// Intra prediction: the Intra 8x8 luma prediction of each 8x8 block with its
// reference filter (clause 8.3.2.2) and the chroma prediction of 4:2:0 and
// 4:2:2 macroblocks (clause 8.3.4), into the macroblock work area.
//
// Samples are 10-bit values in 16-bit words (0..1023) whatever bit depth the
// stream declares; the substitute for a neighbour that is not available is
// 512. Neighbours outside the macroblock come from the picture planes of the
// slice descriptor, addressed by the macroblock's LumaOffset, MbX, MbTopRow
// and FieldPosition with the state's current strides (the rows so reached are
// those of the macroblock's own field); neighbours inside it from the work
// area. Availability comes from the MbInfo masks (bits 0, 4, 8, 12 = 8x8
// block 0..3). A neighbour that is not available (outside the picture or in
// another slice, which another lane may be writing) is never read: its
// samples are 512 wherever a formula needs them, also in the modes a
// conforming stream only sends with that neighbour present.
//
// In MBAFF frames every neighbour is the plane sample so addressed, the
// corner of a bottom frame macroblock beside a field-coded pair included
// (the sample physically above and left, as the reference decoder of the
// test streams takes it).
//
#pragma once

#include <cstddef>

#include "H264CoreTypes.h"

// ---------------------------------------------------------------------------
// Intra 8x8 luma
// ---------------------------------------------------------------------------

// Writes the 8x8 prediction of block k / 4 (k in 0, 4, 8, 12) with mode 0..8
// (the standard's numbering; other values predict as DC) into the luma work
// area (16 samples a row). Blocks before k must be complete in the work area.
// Neighbour samples: 0..1023. Output: 0..1023.
void PredictIntra8x8(H264CoreContext* decoder, uint32_t k, uint32_t mode, H264DecoderState* state,
                     MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice);  // plain
void PredictIntra8x8Sse2(H264CoreContext* decoder, uint32_t k, uint32_t mode, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice);  // SSE2
// The 8-bit form: 8-bit luma work area (work->luma8), neighbours from the
// planes read as bytes at the byte offset of the sample offset with rows
// 2 x stride bytes apart (the geometry of the 8-bit stores); substitute 128.
void PredictIntra8x8_8Bit(H264CoreContext* decoder, uint32_t k, uint32_t mode, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice);

// The reference filter of clause 8.3.2.2.1 over refs[25] = p[-1,-1],
// p[0..15,-1], p[-1,0..7] (values 0..65535), in place. Parts not available
// keep their values (the callers hold the substitute there); the corner with
// neither top nor left available is not filtered.
void FilterIntra8x8References(int32_t* refs, bool cornerAvailable, bool topAvailable, bool leftAvailable);

// ---------------------------------------------------------------------------
// Chroma
// ---------------------------------------------------------------------------

// Writes the prediction of one chroma component (0 Cb, 1 Cr) with the
// macroblock's intra_chroma_pred_mode (0 DC, 1 horizontal, 2 vertical,
// 3 plane; other values predict as DC) to dst: 8 samples wide, 8 rows
// (4:2:0) or 16 rows (4:2:2), rows pitch samples apart. All neighbours come
// from the component's plane. Top available: TopAvailMask bit 0; left rows of
// the upper half: LeftAvailMask bit 0, of the lower half: bit 8; corner:
// TopLeftAvailMask bit 0. Output 0..1023 (plane prediction clipped).
void PredictIntraChroma420(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                           uint32_t pitch, uint32_t component, const SliceDescriptor* slice);
void PredictIntraChroma422(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                           uint32_t pitch, uint32_t component, const SliceDescriptor* slice);
// SSE2 forms of the two (the plane rows eight samples at a time).
void PredictIntraChroma420Sse2(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                               uint32_t pitch, uint32_t component, const SliceDescriptor* slice);
void PredictIntraChroma422Sse2(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                               uint32_t pitch, uint32_t component, const SliceDescriptor* slice);
// The 8-bit 4:2:0 form (planes read as bytes like PredictIntra8x8_8Bit;
// substitute 128, plane prediction clipped to 0..255).
void PredictIntraChroma420_8Bit(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                                uint8_t* dst, uint32_t pitch, uint32_t component,
                                const SliceDescriptor* slice);

// ---------------------------------------------------------------------------
// Shared by the plain and the SIMD forms: where a block's neighbours are.
// ---------------------------------------------------------------------------

// A view of one plane at the macroblock's first sample.
template <typename Pixel>
struct PlaneAt {
  const Pixel* origin;  // the macroblock's first sample
  ptrdiff_t stride;     // between successive rows of the macroblock
  bool hasLeft;         // the picture has a column left of the macroblock
  bool hasRowAbove;
};

template <typename Pixel>
struct Intra8x8Sources {
  const Pixel* top;     // p[0,-1]; p[8..15,-1] follow when topRight
  const Pixel* left;    // p[-1,0]
  ptrdiff_t leftStride; // between p[-1,y] and p[-1,y+1]
  const Pixel* corner;  // p[-1,-1]
  bool topAvailable, topRightAvailable, leftAvailable, cornerAvailable;
};

// Neighbours of 8x8 block K (0, 4, 8, 12): outside the macroblock from the
// plane, inside from the work area (its luma, pitch samples a row). The
// block is a compile-time figure, so that a caller that knows it keeps only
// that block's case: the SIMD forms, which take every field in registers
// (given one structure from a switch over the blocks, GCC stored all of its
// fields in every mode's path and read none of them back).
template <uint32_t K, typename Pixel>
inline __attribute__((always_inline)) Intra8x8Sources<Pixel> LocateIntra8x8At(const MbInfo* mb,
                                                                              const PlaneAt<Pixel>& plane,
                                                                              const Pixel* work, ptrdiff_t pitch) {
  static_assert(K == 0 || K == 4 || K == 8 || K == 12, "an 8x8 block starts at 4x4 block 0, 4, 8 or 12");
  constexpr uint32_t kBit = 1u << K;
  const ptrdiff_t s = plane.stride;
  Intra8x8Sources<Pixel> src;
  if constexpr (K == 0 || K == 4) {
    src.top = plane.origin - s + (K == 4 ? 8 : 0);
    src.topAvailable = (mb->TopAvailMask & kBit) && plane.hasRowAbove;
    src.topRightAvailable = src.topAvailable && (mb->TopRightAvailMask & kBit);
  } else {
    src.top = work + 7 * pitch + (K == 12 ? 8 : 0);
    src.topAvailable = true;
    src.topRightAvailable = K == 8;
  }
  if constexpr (K == 0 || K == 8) {
    src.left = plane.origin + (K == 8 ? 8 * s : 0) - 1;
    src.leftStride = s;
    src.leftAvailable = (mb->LeftAvailMask & kBit) && plane.hasLeft;
  } else {
    src.left = work + (K == 12 ? 8 * pitch : 0) + 7;
    src.leftStride = pitch;
    src.leftAvailable = true;
  }
  if constexpr (K == 0) {
    src.corner = plane.origin - s - 1;
    src.cornerAvailable = (mb->TopLeftAvailMask & kBit) && plane.hasLeft && plane.hasRowAbove;
  } else if constexpr (K == 4) {
    src.corner = plane.origin - s + 7;
    src.cornerAvailable = src.topAvailable;
  } else if constexpr (K == 8) {
    src.corner = plane.origin + 7 * s - 1;
    src.cornerAvailable = src.leftAvailable;
  } else {
    src.corner = work + 7 * pitch + 7;
    src.cornerAvailable = true;
  }
  return src;
}

// The same for block k known at run time (12 for any k not 0, 4 or 8).
template <typename Pixel>
inline Intra8x8Sources<Pixel> LocateIntra8x8(uint32_t k, const MbInfo* mb, const PlaneAt<Pixel>& plane,
                                             const Pixel* work, ptrdiff_t pitch) {
  switch (k) {
    case 0: return LocateIntra8x8At<0>(mb, plane, work, pitch);
    case 4: return LocateIntra8x8At<4>(mb, plane, work, pitch);
    case 8: return LocateIntra8x8At<8>(mb, plane, work, pitch);
    default: return LocateIntra8x8At<12>(mb, plane, work, pitch);
  }
}

// A plane view at sample offset `offset`: the 16-bit forms address samples;
// the 8-bit forms address the planes' bytes at the same offsets, rows two
// bytes per sample of stride apart.
template <typename Pixel>
inline PlaneAt<Pixel> MakePlaneAt(const int16_t* plane, uint32_t offset, uint32_t stride, uint32_t mbX) {
  const ptrdiff_t s = static_cast<ptrdiff_t>(stride) * static_cast<ptrdiff_t>(sizeof(uint16_t) / sizeof(Pixel));
  PlaneAt<Pixel> view;
  view.origin = reinterpret_cast<const Pixel*>(plane) + offset;
  view.stride = s;
  view.hasLeft = mbX > 0;
  view.hasRowAbove = static_cast<ptrdiff_t>(offset) >= s;
  return view;
}

// The luma plane of the slice at the macroblock (16-bit samples, or the
// plane's bytes for the 8-bit forms).
template <typename Pixel>
inline PlaneAt<Pixel> LumaPlaneAt(const H264DecoderState* state, const MbInfo* mb, const SliceDescriptor* slice) {
  return MakePlaneAt<Pixel>(slice->planeY, mb->LumaOffset, state->CurLumaStride, mb->MbX);
}
// A chroma plane (component 0 Cb, 1 Cr) at the macroblock.
template <typename Pixel>
inline PlaneAt<Pixel> ChromaPlaneAt(const H264DecoderState* state, const MbInfo* mb, const SliceDescriptor* slice,
                                    uint32_t component, uint32_t chroma_format_idc) {
  const uint32_t row = chroma_format_idc == 1 ? mb->MbTopRow / 2 : mb->MbTopRow;
  const uint32_t offset = mb->MbX * 8 + row * state->CurChromaStride +
                          (mb->FieldPosition == 2 ? state->FrameChromaStride : 0);
  return MakePlaneAt<Pixel>(component == 0 ? slice->planeCb : slice->planeCr, offset, state->CurChromaStride,
                            mb->MbX);
}

// Offset of the first sample of 8x8 block k (0, 4, 8, 12) from the
// macroblock's first sample, rows pitch samples apart.
inline ptrdiff_t LumaBlockOffset(uint32_t k, ptrdiff_t pitch) { return (k & 4 ? 8 : 0) + (k & 8 ? 8 * pitch : 0); }
