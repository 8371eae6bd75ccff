// SSE2 forms of intra prediction (the kernels are in IntraPredLanes.h).
#include "IntraPredLanes.h"

using namespace intra_lanes;

void PredictIntra8x8Sse2(H264CoreContext*, uint32_t k, uint32_t mode, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice) {
  // The plane is derived afresh from state, mb and slice on each call, so no pointer is carried
  // from block to block.
  const PlaneAt<uint16_t> plane = LumaPlaneAt<uint16_t>(state, mb, slice);
  PredictLumaBlock(k, mode, mb, plane, work->luma);
}

void PredictIntraChroma420Sse2(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                               uint32_t pitch, uint32_t component, const SliceDescriptor* slice) {
  // 4:2:0 halves chroma vertically, so a macroblock's 16 luma rows leave 8 chroma rows.
  PredictChromaAt<8>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, component, 1), dst, pitch);
}

void PredictIntraChroma422Sse2(H264CoreContext*, H264DecoderState* state, MbInfo* mb, uint16_t* dst,
                               uint32_t pitch, uint32_t component, const SliceDescriptor* slice) {
  // 4:2:2 keeps full vertical chroma resolution, hence 16 rows; the 8 and 1 of 4:2:0 both double.
  PredictChromaAt<16>(mb, ChromaPlaneAt<uint16_t>(state, mb, slice, component, 2), dst, pitch);
}
