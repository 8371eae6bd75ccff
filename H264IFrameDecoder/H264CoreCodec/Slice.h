// Slice header and slice decoding.
#pragma once

#include "H264CoreTypes.h"

// Decodes one coded slice NAL unit whose header byte the reader has just
// read: the slice header, parameter-set activation, the new-picture test,
// the per-chroma-format slots, the dequantisation tables, then the slice data.
// 1, -1, -13, -37, -38, or a code of the slice data.
int32_t DecodeSlice(H264CoreContext* decoder, uint32_t nal_unit_type, uint32_t nal_ref_idc,
                    H264DecoderState* state, H264_DECODER_STRUCTURE* reader,
                    MB_DATA_CACHE_STRUCTURE* work, int32_t sliceIndex, const SliceDescriptor* slice);
// The header reading alone (same fields, checks and codes).
int32_t DecodeSliceHeader(H264CoreContext* decoder, uint32_t nal_unit_type, uint32_t nal_ref_idc,
                          H264DecoderState* state, H264_DECODER_STRUCTURE* reader);
// The new-picture comparison of a slice's fields against the previous slice's.
uint32_t IsNewPicture(H264CoreContext* decoder, const H264DecoderState* state,
                      const SliceHeaderFields* current, int32_t sliceIndex);
