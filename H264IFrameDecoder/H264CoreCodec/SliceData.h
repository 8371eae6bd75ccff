// The two slice-data loops: they walk the slice's macroblocks, parse each
// into its records and call the reconstruction slot. 1 at the end of the
// slice, or a negative code.
#pragma once

#include "H264CoreTypes.h"

// Runs the form the DecodeCabacSlice slot holds (the plain one when it is
// empty).
int32_t CabacDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// The two forms of the CABAC slice loop; they decode the same. The BMI2
// form is built on x86-64 only and runs only on processors with BMI2
// (ProcessorHasBmi2).
int32_t CabacDecodeSliceDataPlain(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                                  MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
#if defined(__GNUC__) && defined(__x86_64__)
#define AVCI_HAS_CABAC_BMI2_FORM 1
int32_t CabacDecodeSliceDataBmi2(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                                 MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
#endif
int32_t CavlcDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* reader, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice);
