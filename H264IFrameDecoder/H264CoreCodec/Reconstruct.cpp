// Placeholder until the reconstruction lands.
#include "Reconstruct.h"

void PredictIntra8x8(H264CoreContext*, uint32_t, uint32_t, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*,
                     MbInfo*, const SliceDescriptor*) {}
void PredictIntraChroma420(H264CoreContext*, H264DecoderState*, MbInfo*, uint16_t*, uint32_t, uint32_t,
                           const SliceDescriptor*) {}
void PredictIntraChroma422(H264CoreContext*, H264DecoderState*, MbInfo*, uint16_t*, uint32_t, uint32_t,
                           const SliceDescriptor*) {}
int32_t ReconstructMb420(H264CoreContext*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*,
                         const SliceDescriptor*) { return 1; }
int32_t ReconstructMb422(H264CoreContext*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*,
                         const SliceDescriptor*) { return 1; }
void ReconstructChroma420(H264CoreContext*, MbInfo*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*) {}
void ReconstructChroma422(H264CoreContext*, MbInfo*, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*) {}
void FillReconstructionFunctions(DecoderFunctionTable*) {}
void SetChromaFormatFunctions(DecoderFunctionTable* t, uint32_t chroma_format_idc) {
  if (chroma_format_idc == 1) {
    t->ReconstructMb = ReconstructMb420;
    t->PredictChroma = PredictIntraChroma420;
    t->ReconstructChroma = ReconstructChroma420;
  } else if (chroma_format_idc == 2) {
    t->ReconstructMb = ReconstructMb422;
    t->PredictChroma = PredictIntraChroma422;
    t->ReconstructChroma = ReconstructChroma422;
  }
}
