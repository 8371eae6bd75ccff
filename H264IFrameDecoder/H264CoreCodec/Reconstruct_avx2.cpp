// The macroblock drivers of a processor with AVX2: ReconstructMbFormat and
// ReconstructSteps of Reconstruct.cpp with the kernels of the slots that
// FillReconstructionFunctions fills on such a processor inlined (the AVX2
// transforms, the SSE2 predictions and stores): no call per block, the
// plane views formed once per macroblock, and the chroma written to the
// planes by its last step (the prediction when the macroblock has no chroma
// residual, else the AC blocks), so that it is not stored and copied again.
// The work area holds the whole macroblock only when a direct-output slot is
// set (it reads the work area); I_PCM macroblocks take the slots' path.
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

// Where a macroblock's rows lie in its 32-row band (MbEdgeColumn): the
// first luma and chroma rows, the step between rows (2 for a field
// macroblock), the luma rows as bits, and the key of its own column.
// fits: every row lies inside the band (always, for the positions the
// parser gives).
struct EdgePlace {
  uint32_t first, firstChroma, step, rows;
  uintptr_t key;
  bool fits;
};

template <uint32_t kCfi>
inline EdgePlace PlaceInBand(const H264DecoderState* state, const MbInfo* mb, const SliceDescriptor* slice) {
  EdgePlace e;
  const bool field = state->CurLumaStride != state->FrameLumaStride;
  const uint32_t bottom = mb->FieldPosition == 2 ? 1 : 0;
  e.step = field ? 2 : 1;
  const uint32_t row = mb->MbTopRow * e.step + bottom;
  e.first = row & 31;
  e.firstChroma = ((kCfi == 1 ? mb->MbTopRow / 2 : mb->MbTopRow) * e.step + bottom) & 31;
  e.rows = (field ? 0x55555555u : 0xFFFFu) << e.first;
  e.key = reinterpret_cast<uintptr_t>(slice->planeY + 16 * mb->MbX + 15) +
          sizeof(int16_t) * (uint64_t{row & ~31u} * state->FrameLumaStride);
  e.fits = e.first + 15 * e.step <= 31 && e.firstChroma + (ChromaRows(kCfi) - 1) * e.step <= 31;
  return e;
}

// The left column the work area kept for the macroblock, or null where the
// planes must serve: its left neighbours were not the last ones this work
// area reconstructed at that parity (another lane's, an I_PCM macroblock's).
inline const MbEdgeColumn* KeptLeftColumn(const MB_DATA_CACHE_STRUCTURE* work, const MbInfo* mb,
                                          const EdgePlace& e) {
  if (mb->MbX == 0 || !e.fits) return nullptr;
  const MbEdgeColumn& left = work->edges[(mb->MbX - 1) & 1];
  if (left.key != e.key - 16 * sizeof(int16_t) || (left.rows & e.rows) != e.rows) return nullptr;
  return &left;
}

// Points a plane view's left column (and, where kept, its corner) at the
// kept samples.
inline void TakeLeftColumn(PlaneAt<uint16_t>* view, const uint16_t* column, uint32_t first, uint32_t step,
                           uint32_t keptRows) {
  view->left = column + 1 + first;
  view->leftStride = step;
  if (first >= step && ((keptRows >> (first - step)) & 1)) view->corner = column + 1 + first - step;
}

// Luma: each 8x8 block predicted and its residual added before the next
// one is predicted, then the macroblock to the plane and its right column
// to the work area's edge.
inline void ReconstructLuma(H264CoreContext* decoder, H264DecoderState* state, const MbInfo* mb, uint16_t* luma,
                            const SliceDescriptor* slice, const MbEdgeColumn* kept, const EdgePlace& e,
                            MbEdgeColumn* own) {
  const int32_t qp = LumaQp(mb);
  const uint16_t* scale = state->LevelScale8x8[0][qp % 6];
  PlaneAt<uint16_t> plane = LumaPlaneAt<uint16_t>(state, mb, slice);
  if (kept != nullptr) TakeLeftColumn(&plane, kept->luma, e.first, e.step, kept->rows);
  for (uint32_t k = 0; k < 16; k += 4) {
    PredictLumaBlock(k, mb->Intra8x8PredMode[k], mb, plane, luma);
    if (CoeffBit(mb, k))
      InverseTransform8x8AddAvx2T<uint16_t, InverseTransform8x8Add>(decoder, state->CoeffLevel[k],
                                                                    luma + LumaBlockOffset(k, 16), 16, scale, qp / 6);
  }
  CopyRows<16>(Plane(slice->planeY) + mb->LumaOffset, state->CurLumaStride, luma, 16);
  for (uint32_t y = 0; y < 16; ++y) own->luma[1 + e.first + y * e.step] = luma[16 * y + 15];
}

// Chroma: the prediction of both components, then, with a chroma residual,
// the DC transform and the AC blocks; the last step writes to out (the
// planes, or the work area for a direct-output slot).
template <uint32_t kCfi>
inline void ReconstructChroma(H264DecoderState* state, const MbInfo* mb, MB_DATA_CACHE_STRUCTURE* work,
                              const SliceDescriptor* slice, uint16_t* const out[2], uint32_t outPitch,
                              const MbEdgeColumn* kept, const EdgePlace& e) {
  constexpr int kRows = static_cast<int>(ChromaRows(kCfi));
  constexpr uint32_t kBlocks = kCfi == 2 ? 8 : 4;
  uint16_t* const area[2] = {work->cb, work->cr};
  const bool residual = mb->coded_block_pattern >= 16;
  for (uint32_t c = 0; c < 2; ++c) {
    PlaneAt<uint16_t> plane = ChromaPlaneAt<uint16_t>(state, mb, slice, c, kCfi);
    if (kept != nullptr) {  // (the corner stays the plane's: only the plane mode reads it)
      plane.left = (c == 0 ? kept->cb : kept->cr) + 1 + e.firstChroma;
      plane.leftStride = e.step;
    }
    PredictChromaSse2<kRows>(mb, plane, residual ? area[c] : out[c], residual ? 8 : outPitch);
  }
  if (!residual) return;
  int32_t qpc[2];
  DeriveChromaQp(mb, state, qpc);
  int32_t* dc = work->chromaDc;
  if constexpr (kCfi == 2) {
    const int32_t qpDc[2] = {qpc[0] + 3, qpc[1] + 3};
    ChromaDc422OneAvx2(state->CoeffLevel[16], dc, state->LevelScale4x4[1][qpDc[0] % 6][0], qpDc[0] / 6);
    ChromaDc422OneAvx2(state->CoeffLevel[17], dc + 8, state->LevelScale4x4[2][qpDc[1] % 6][0], qpDc[1] / 6);
  } else {
    ChromaDc420Avx2(state->CoeffLevel, dc, state->LevelScale4x4[1][qpc[0] % 6][0],
                    state->LevelScale4x4[2][qpc[1] % 6][0], qpc[0] / 6, qpc[1] / 6);
  }
  for (uint32_t c = 0; c < 2; ++c)
    ChromaAcComponentAvx2(state->CoeffLevel + 18 + c * kBlocks, area[c], 8, out[c], outPitch,
                          state->LevelScale4x4[1 + c][qpc[c] % 6], qpc[c] / 6, dc + c * kBlocks,
                          ChromaCodedBits(mb, c, kBlocks), kBlocks);
}

template <uint32_t kCfi>
int32_t ReconstructMbAvx2T(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                           const SliceDescriptor* slice) {
  MbInfo* mb = state->CurrMbInfo;
  if (mb == nullptr || slice == nullptr || state->chroma_format_idc != kCfi) {
    work->edges[0].key = work->edges[1].key = 0;
    return kH264ErrBitstream;
  }
  LayoutWorkArea(work, kCfi);
  SelectStrides(state, mb);
  MbEdgeColumn* own = &work->edges[mb->MbX & 1];
  const EdgePlace e = PlaceInBand<kCfi>(state, mb, slice);
  if (mb->mb_type == kMbTypeIPCM || !e.fits || !MbFitsPlanes(state, mb, kCfi)) {
    own->key = 0;  // the next macroblock reads its left column from the planes
    if (mb->mb_type == kMbTypeIPCM) return ReconstructMbSteps(decoder, state, mb, work, slice);
    return kH264ErrBitstream;
  }
  const MbEdgeColumn* kept = KeptLeftColumn(work, mb, e);
  if (own->key != e.key) {
    own->key = e.key;
    own->rows = 0;
  }
  own->rows |= e.rows;

  ReconstructLuma(decoder, state, mb, work->luma, slice, kept, e, own);

  const uint32_t offset = ChromaOffset(state, mb, kCfi);
  uint16_t* const planes[2] = {Plane(slice->planeCb) + offset, Plane(slice->planeCr) + offset};
  const DirectOutputFn direct = decoder->functions.DirectOutput;
  uint16_t* const area[2] = {work->cb, work->cr};
  uint16_t* const* out = direct == nullptr ? planes : area;
  const uint32_t outPitch = direct == nullptr ? state->CurChromaStride : 8;
  ReconstructChroma<kCfi>(state, mb, work, slice, out, outPitch, kept, e);
  for (uint32_t y = 0; y < ChromaRows(kCfi); ++y) {
    own->cb[1 + e.firstChroma + y * e.step] = out[0][y * outPitch + 7];
    own->cr[1 + e.firstChroma + y * e.step] = out[1][y * outPitch + 7];
  }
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
