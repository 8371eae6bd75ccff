// The two slice-data loops: they walk the slice's macroblocks, parse each
// into its records and call the reconstruction slot. 1 at the end of the
// slice, or a negative code.
#pragma once

#include "H264CoreTypes.h"

int32_t CabacDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
int32_t CavlcDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* reader, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice);
