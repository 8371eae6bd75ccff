// The macroblock drivers of a processor with AVX2: ReconstructMbFormat and
// ReconstructSteps of Reconstruct.cpp with the kernels of the slots that
// FillReconstructionFunctions fills on such a processor inlined (the AVX2
// transforms, the SSE2 predictions and stores): no call per block, the
// plane views formed once per macroblock, and the chroma written to the
// planes by its last step (the prediction when the macroblock has no chroma
// residual, else the AC blocks), so that it is not stored and copied again.
// A chroma DC prediction under a residual is not stored at all: the AC blocks
// take it from registers, one value per 4x4 block. The work area holds the
// whole macroblock only when a direct-output slot is set (it reads the work
// area); I_PCM macroblocks take the slots' path.
// Compiled with -mavx2; reached only through the ReconstructMb slot.
#include "IntraPredLanes.h"
#include "Reconstruct.h"
#include "TransformLanesAvx2.h"

namespace {

using namespace intra_lanes;
using namespace transform_avx2;

inline uint16_t* Plane(int16_t* p) { return reinterpret_cast<uint16_t*>(p); }

// Rows of kWidth (8 or 16) samples, a row of eight per register.
template <uint32_t kWidth>
inline void CopyRows(uint16_t* dst, size_t dstPitch, const uint16_t* src, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y, dst += dstPitch, src += kWidth)
    for (uint32_t x = 0; x < kWidth; x += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)));
}

// Luma: each 8x8 block predicted and its residual added before the next
// one is predicted, then the macroblock to the plane.
inline void ReconstructLuma(H264DecoderState* state, const MbInfo* mb, uint16_t* luma,
                            const SliceDescriptor* slice, const MbQpFigures& qp) {
  const uint16_t* scale = state->LevelScale8x8[0][qp.lumaRow];
  const int32_t qpDiv6 = qp.lumaDiv6;  // read once: the block stores may alias it
  const PlaneAt<uint16_t> plane = LumaPlaneAt<uint16_t>(state, mb, slice);
  for (uint32_t k = 0; k < 16; k += 4) {
    PredictLumaBlock(k, mb->Intra8x8PredMode[k], mb, plane, luma);
    if (CoeffBit(mb, k))
      InverseTransform8x8AddFullAvx2(state->CoeffLevel[k], luma + LumaBlockOffset(k, 16), 16, scale, qpDiv6);
  }
  CopyRows<16>(Plane(slice->planeY) + mb->LumaOffset, state->CurLumaStride, luma, 16);
}

// Chroma: the prediction of both components, then, with a chroma residual,
// the DC transform and the AC blocks; the last step writes to out (the
// planes, or the work area for a direct-output slot). A DC prediction with a
// residual stays in registers (one value per 4x4 block), the other modes go
// through the work area. Inlined into the driver (one call site), both
// components' AC blocks unrolled: out of line, and looping over the
// components, it reloaded its pointers and row offsets from the stack for each.
template <uint32_t kCfi>
INTRA_PRED_INLINE void ReconstructChroma(H264DecoderState* state, const MbInfo* mb, MB_DATA_CACHE_STRUCTURE* work,
                                         const SliceDescriptor* slice, uint16_t* const out[2], uint32_t outPitch,
                                         const MbQpFigures& qp) {
  constexpr int kRows = static_cast<int>(ChromaRows(kCfi));
  constexpr uint32_t kBlocks = kCfi == 2 ? 8 : 4;
  if (mb->coded_block_pattern < 16) {
    for (uint32_t c = 0; c < 2; ++c)
      PredictChromaSse2<kRows>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, c, kCfi), out[c], outPitch);
    return;
  }
  uint16_t* const area[2] = {work->cb, work->cr};
  const bool dcMode = ChromaModeIsDc(mb->intra_chroma_pred_mode);
  __m128i dcPrediction[2] = {};  // read only in DC mode; cleared so that no build sees a path without it
  if (dcMode)
    ChromaDcOfPlanes<kRows>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, 0, kCfi),
                            ChromaPlaneAt<uint16_t>(state, mb, slice, 1, kCfi), dcPrediction);
  else
    for (uint32_t c = 0; c < 2; ++c)  // rows 8 apart: fixed store offsets
      PredictChromaSse2<kRows>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, c, kCfi), area[c], 8);
  // The scaled DC values stay in registers: work->chromaDc is for the slot
  // forms.
  __m256i dc[2];
  if constexpr (kCfi == 2) {
    dc[0] = ChromaDc422OneLanes(state->CoeffLevel[16], state->LevelScale4x4[1][qp.dc422Row[0]][0], qp.dc422Div6[0]);
    dc[1] = ChromaDc422OneLanes(state->CoeffLevel[17], state->LevelScale4x4[2][qp.dc422Row[1]][0], qp.dc422Div6[1]);
  } else {
    __m128i dc420[2];
    ChromaDc420Lanes(state->CoeffLevel, state->LevelScale4x4[1][qp.chromaRow[0]][0],
                     state->LevelScale4x4[2][qp.chromaRow[1]][0], qp.chromaDiv6[0], qp.chromaDiv6[1], dc420);
    dc[0] = _mm256_castsi128_si256(dc420[0]);
    dc[1] = _mm256_castsi128_si256(dc420[1]);
  }
  const __m256i max = SampleMaxLanes();
#pragma GCC unroll 2
  for (uint32_t c = 0; c < 2; ++c) {
    const int16_t(*levels)[16] = state->CoeffLevel + 18 + c * kBlocks;
    const uint16_t* scale = state->LevelScale4x4[1 + c][qp.chromaRow[c]];
    const uint32_t coded = ChromaCodedBits(mb, c, kBlocks);
    const __m256i dcc = RoundedDc(dc[c]);
    if (dcMode)
      ChromaAcComponentAvx2(levels, PredictionDc(dcPrediction[c]), out[c], outPitch, scale, qp.chromaDiv6[c], dcc,
                            coded, kBlocks, max);
    else
      ChromaAcComponentAvx2(levels, PredictionRows{area[c], 8}, out[c], outPitch, scale, qp.chromaDiv6[c], dcc,
                            coded, kBlocks, max);
  }
}

template <uint32_t kCfi>
int32_t ReconstructMbAvx2T(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                           const SliceDescriptor* slice) {
  MbInfo* mb = state->CurrMbInfo;
  if (mb == nullptr || slice == nullptr || state->chroma_format_idc != kCfi) return kH264ErrBitstream;
  LayoutWorkArea(work, kCfi);
  SelectStrides(state, mb);
  if (mb->mb_type == kMbTypeIPCM) return ReconstructMbSteps(decoder, state, mb, work, slice);
  if (!MbFitsPlanes(state, mb, kCfi)) return kH264ErrBitstream;

  const MbQpFigures& qp = QpFiguresOf(mb, state, &work->qp);
  ReconstructLuma(state, mb, work->luma, slice, qp);

  const uint32_t offset = ChromaOffset(state, mb, kCfi);
  uint16_t* const planes[2] = {Plane(slice->planeCb) + offset, Plane(slice->planeCr) + offset};
  const DirectOutputFn direct = decoder->functions.DirectOutput;
  uint16_t* const area[2] = {work->cb, work->cr};
  ReconstructChroma<kCfi>(state, mb, work, slice, direct == nullptr ? planes : area,
                          direct == nullptr ? state->CurChromaStride : 8, qp);
  if (direct == nullptr) return 1;
  for (uint32_t c = 0; c < 2; ++c) CopyRows<8>(planes[c], state->CurChromaStride, area[c], ChromaRows(kCfi));
  direct(decoder, mb, state, work, slice);
  return 1;
}

}  // namespace

int32_t ReconstructMb420Avx2(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice) {
  return ReconstructMbAvx2T<1>(decoder, state, work, slice);
}

int32_t ReconstructMb422Avx2(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice) {
  return ReconstructMbAvx2T<2>(decoder, state, work, slice);
}
