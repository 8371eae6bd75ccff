// Intra prediction, dequantisation and inverse transforms, the per-macroblock
// reconstruction drivers and the picture stores: the functions the function
// table is filled with.
#pragma once

#include "H264CoreTypes.h"

// Luma Intra 8x8 prediction of block k (0, 4, 8, 12) into the work area.
void PredictIntra8x8(H264CoreContext* decoder, uint32_t k, uint32_t mode, H264DecoderState* state,
                     MB_DATA_CACHE_STRUCTURE* work, MbInfo* mb, const SliceDescriptor* slice);
void PredictIntraChroma420(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                           uint16_t* dst, uint32_t pitch, uint32_t component,
                           const SliceDescriptor* slice);
void PredictIntraChroma422(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                           uint16_t* dst, uint32_t pitch, uint32_t component,
                           const SliceDescriptor* slice);

int32_t ReconstructMb420(H264CoreContext* decoder, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
int32_t ReconstructMb422(H264CoreContext* decoder, H264DecoderState* state,
                         MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void ReconstructChroma420(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work);
void ReconstructChroma422(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work);

// Fills every slot of the table but the per-chroma-format ones and the
// direct-output slot: the plain forms, then the SIMD forms the processor has.
void FillReconstructionFunctions(DecoderFunctionTable* table);
// The per-chroma-format slots (1: 4:2:0, 2: 4:2:2; other values change nothing).
void SetChromaFormatFunctions(DecoderFunctionTable* table, uint32_t chroma_format_idc);
