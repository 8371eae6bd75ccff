// Intra prediction, dequantisation and inverse transforms, the per-macroblock
// reconstruction drivers and the picture stores: the functions the function
// table is filled with.
//
// The drivers build one macroblock in the lane's work area
// (MB_DATA_CACHE_STRUCTURE): Intra 8x8 prediction and residual per 8x8 luma
// block, the luma store, the chroma prediction (Cb, then Cr), the chroma
// residual and the chroma store, then the direct-output slot when it is set.
// Every variant is reached through the lane's DecoderFunctionTable, which
// FillReconstructionFunctions and SetChromaFormatFunctions fill. On a
// processor with AVX2 the driver slot takes the AVX2 drivers, which inline
// those kernels and write the chroma straight to the planes.
//
// Work area layout (laid out by the drivers; the block table is rebuilt only
// when the chroma format changes, which gives the same table as rebuilding it
// for every macroblock): luma 16x16 samples, 16 a row; Cb and Cr 8 wide, 8 a
// row, 8 rows (4:2:0) or 16 (4:2:2); pitches 16, 8, 8; 8-bit areas luma8
// (16x16) and cb8, cr8 (8x8); blocks[b] = the 4x4 block of luma4x4BlkIdx b in
// every area, its chroma pointers naming chroma 4x4 block i (raster over the
// two-wide grid) in row 4i for 4:2:0 and row 2i for 4:2:2 (null elsewhere;
// the 8-bit chroma pointers only for i < 4), flags 1, 1 and 1 for blocks 2,
// 6, 8, 9, 10, 12, 14, else 0.
#pragma once

#include "H264CoreTypes.h"
#include "IntraPred.h"
#include "Transform.h"

// ---------------------------------------------------------------------------
// Drivers (the ReconstructMb slot)
// ---------------------------------------------------------------------------

// Reconstructs and stores the state's CurrMbInfo macroblock. Reads: its
// MbInfo (mb_type 50 = I_PCM, anything else is I_NxN with the 8x8 transform;
// QPY, QpBdOffsetY/C, the modes, coded_block_pattern, CodedCoeffMask, the
// masks, the position fields), CoeffLevel, the LevelScale tables, the chroma
// QP offsets and the strides of the state; writes CurLumaStride and
// CurChromaStride (field strides for a field macroblock or a field picture),
// the work area and the macroblock's samples in the slice's planes.
// Returns 1, or -1 (nothing written) when there is no current macroblock,
// the state's chroma_format_idc is not the driver's, or the macroblock does
// not lie inside the planes (LumaWidth x LumaHeight, ChromaWidth x
// ChromaHeight of the state).
int32_t ReconstructMb420(H264CoreContext* decoder, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
int32_t ReconstructMb422(H264CoreContext* decoder, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// The driver without the work-area layout: stride choice, then
// ReconstructMbSteps (nothing calls it).
int32_t ReconstructMbStrided(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// The driver without layout and stride choice: I_PCM store, or luma, luma
// store, chroma (when chroma_format_idc is not 0), chroma store, direct
// output (nothing calls it).
int32_t ReconstructMbSteps(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                           MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// Lays out the work area's pitches and block table for a chroma format.
void LayoutWorkArea(MB_DATA_CACHE_STRUCTURE* work, uint32_t chroma_format_idc);

// The drivers that call no slot but DirectOutput, every kernel inlined
// (Reconstruct_avx2.cpp): the same checks and samples as ReconstructMb420
// and ReconstructMb422 with the AVX2 transforms and the SSE2 predictions.
// The chroma goes from its prediction straight to the planes (through the
// work area only when a direct-output slot reads it). For the ReconstructMb
// slot only, on a processor with AVX2.
int32_t ReconstructMb420Avx2(H264CoreContext* decoder, H264DecoderState* state,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
int32_t ReconstructMb422Avx2(H264CoreContext* decoder, H264DecoderState* state,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);

// ---------------------------------------------------------------------------
// Shared by the drivers
// ---------------------------------------------------------------------------

constexpr int32_t kMaxQpBdOffset = 36;  // bit depth 14
constexpr int32_t kMaxQp = 51 + kMaxQpBdOffset;

inline bool CoeffBit(const MbInfo* mb, uint32_t b) { return (mb->CodedCoeffMask[b >> 5] >> (b & 31)) & 1u; }

constexpr uint32_t ChromaRows(uint32_t chroma_format_idc) { return chroma_format_idc == 2 ? 16 : 8; }

// The strides of the macroblock's rows: field strides for a field
// macroblock or a field picture.
inline void SelectStrides(H264DecoderState* state, const MbInfo* mb) {
  const bool field = mb->mb_field_decoding_flag != 0 || state->PictureStructure != 0;
  state->CurLumaStride = field ? state->FieldLumaStride : state->FrameLumaStride;
  state->CurChromaStride = field ? state->FieldChromaStride : state->FrameChromaStride;
}

// The macroblock's samples lie inside the planes the state describes.
inline bool MbFitsPlanes(const H264DecoderState* state, const MbInfo* mb, uint32_t chroma_format_idc) {
  if (mb->MbX >= state->PicWidthInMbs) return false;
  const uint64_t lumaLast = uint64_t{mb->LumaOffset} + uint64_t{15} * state->CurLumaStride + 15;
  if (lumaLast >= uint64_t{state->LumaWidth} * state->LumaHeight) return false;
  if (chroma_format_idc == 0) return true;
  const uint64_t rowOffset = uint64_t{mb->MbTopRow >> (chroma_format_idc == 1 ? 1 : 0)} * state->CurChromaStride;
  const uint64_t chromaFirst =
      uint64_t{mb->MbX} * 8 + rowOffset + (mb->FieldPosition == 2 ? state->FrameChromaStride : 0);
  const uint64_t chromaLast = chromaFirst + uint64_t{ChromaRows(chroma_format_idc) - 1} * state->CurChromaStride + 7;
  return chromaLast < uint64_t{state->ChromaWidth} * state->ChromaHeight;
}

// QP'Y, kept in 0..kMaxQp whatever the record holds.
inline int32_t LumaQp(const MbInfo* mb) {
  const int32_t qp = mb->QPY + (mb->QpBdOffsetY < kMaxQpBdOffset ? mb->QpBdOffsetY : kMaxQpBdOffset);
  return qp < 0 ? 0 : (qp > kMaxQp ? kMaxQp : qp);
}

// The coded bits of the chroma AC blocks of component c (blocks 18 +
// blocksPerComponent c ..), bit i for block i.
inline uint32_t ChromaCodedBits(const MbInfo* mb, uint32_t c, uint32_t blocksPerComponent) {
  const uint64_t bits = (uint64_t{mb->CodedCoeffMask[0]} | uint64_t{mb->CodedCoeffMask[1]} << 32) >> 18;
  return static_cast<uint32_t>(bits >> (c * blocksPerComponent)) & ((1u << blocksPerComponent) - 1);
}

// ---------------------------------------------------------------------------
// Chroma residual (the ReconstructChroma slot)
// ---------------------------------------------------------------------------

// QP'c of Cb (chroma_qp_index_offset) and Cr (second_chroma_qp_index_offset):
// qPI = Clip3(-QpBdOffsetC, 51, QPY + offset); QPc = qPI below 0, else Table
// 8-15 of qPI; QP'c = QPc + QpBdOffsetC. QpBdOffsetC is taken up to 36 (bit
// depth 14), so QP'c lies in 0..75.
void DeriveChromaQp(const MbInfo* mb, const H264DecoderState* state, int32_t qpPrimeC[2]);
// The quantiser figures of mb under the state's chroma QP offsets (LumaQp,
// DeriveChromaQp), from figures when they were derived from the same
// values, else derived into it.
void DeriveQpFigures(const MbInfo* mb, const H264DecoderState* state, MbQpFigures* figures);
inline uint32_t QpFiguresKey(const MbInfo* mb) {
  return uint32_t{static_cast<uint8_t>(mb->QPY)} | uint32_t{mb->QpBdOffsetY} << 8 | uint32_t{mb->QpBdOffsetC} << 16 |
         1u << 24;
}
inline const MbQpFigures& QpFiguresOf(const MbInfo* mb, const H264DecoderState* state, MbQpFigures* figures) {
  if (figures->key != QpFiguresKey(mb) || figures->chromaOffsets[0] != state->chroma_qp_index_offset ||
      figures->chromaOffsets[1] != state->second_chroma_qp_index_offset)
    DeriveQpFigures(mb, state, figures);
  return *figures;
}
// Adds the chroma residual to the predictions in work->cb and work->cr;
// nothing when coded_block_pattern < 16 (the chroma keeps its prediction).
// 4:2:0: the 2x2 DC transform at QP'c, then per block the 4x4 transform when
// its CodedCoeffMask bit (18 + 4c + i) is set, else the DC-only path.
// 4:2:2: the 2x4 DC transform at qP,DC = QP'c + 3, then per block (bit
// 18 + 8c + i) the same choice at QP'c: a block the parser did not decode
// (its bit clear) holds stale levels and must not be transformed. The AC
// blocks of each component go through the ChromaAc slot in one call.
void ReconstructChroma420(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work);
void ReconstructChroma422(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work);

// ---------------------------------------------------------------------------
// Picture store (the StoreLuma / StoreChroma slots)
// ---------------------------------------------------------------------------
// Sources: the work area, or for an I_PCM macroblock the PCM samples in
// CoeffLevel (luma: 256 in raster order from block 0; Cb from block 18, 8 a
// row, Cr right after it), clipped to 0..1023 so that the planes only ever
// hold 10-bit samples. Placement: luma 16 rows of 16 from LumaOffset, rows
// CurLumaStride apart; chroma 8 (4:2:0) or 16 (4:2:2, by the state's
// chroma_format_idc) rows of 8 at column MbX x 8, row MbTopRow >> (2 -
// chroma_format_idc) in CurChromaStride rows, plus FrameChromaStride for a
// bottom field macroblock, rows CurChromaStride apart. A field macroblock
// thus fills every other row of its pair.

void StoreMbLuma(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                 const SliceDescriptor* slice);  // SSE2
void StoreMbLumaRef(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                    MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);  // plain
void StoreMbChroma(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                   MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);  // SSE2
void StoreMbChromaRef(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                      MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);  // plain
// 8-bit forms (nothing calls them): bytes of the 8-bit work areas to the
// planes' bytes at the byte offset of the sample offset; rows 2 x stride bytes
// apart, or stride bytes for the ...Ref forms. Chroma: the 4:2:0 position.
void StoreMbLuma_8Bit(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                      MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void StoreMbLuma_8BitRef(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void StoreMbChroma420_8Bit(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                           MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void StoreMbChroma420_8BitRef(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                              MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);

// Offset of a macroblock's first chroma sample in its chroma planes.
inline uint32_t ChromaOffset(const H264DecoderState* state, const MbInfo* mb, uint32_t chroma_format_idc) {
  return mb->MbX * 8 + (mb->MbTopRow >> (chroma_format_idc == 1 ? 1 : 0)) * state->CurChromaStride +
         (mb->FieldPosition == 2 ? state->FrameChromaStride : 0);
}

// ---------------------------------------------------------------------------
// Function table
// ---------------------------------------------------------------------------

// True when the processor runs the SSE2 forms (always on x86-64).
bool ProcessorHasSse2();
// True when the processor and the system run AVX2 code.
bool ProcessorHasAvx2();
// True when the processor runs BMI2 code (the CABAC slice decoder's form).
bool ProcessorHasBmi2();
// Fills every slot but the per-chroma-format ones and the direct-output slot:
// the plain forms, then, when useSimd is set, the SSE2 forms over the slots
// they cover and, on a processor with AVX2, the AVX2 forms over theirs. The
// one-argument form asks the processor.
void FillReconstructionFunctions(DecoderFunctionTable* table, bool useSimd);
void FillReconstructionFunctions(DecoderFunctionTable* table);
// The per-chroma-format slots (1: 4:2:0, 2: 4:2:2 and, when the fill left it
// empty, the 4:2:2 chroma DC; other values change nothing). The chroma prediction slot and the
// driver slot take the forms FillReconstructionFunctions chose (slots PredictChroma420/422,
// ReconstructMb420Form/422Form).
void SetChromaFormatFunctions(DecoderFunctionTable* table, uint32_t chroma_format_idc);
