// Sequence and picture parameter sets, the VUI, scaling lists and the
// dequantisation tables derived from them.
#pragma once

#include "H264CoreTypes.h"

// Each reader parses into a temporary after the NAL unit header and stores
// the set only when it is accepted; a refused set leaves the stored one as
// it was. Results: 1, or a negative code (-37, -36, -41, -38, -17, -1).
int32_t ParseSeqParameterSet(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* reader);
int32_t ParsePicParameterSet(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* reader);
// The readers into caller records (no acceptance rules beyond the syntax's
// own bounds). 1, or -1 when a count is out of range.
int32_t ParseSeqParameterSetInto(H264CoreContext* decoder, SEQ_PARAMETER_SET_STRUCTURE* sps,
                                 VUI_PARAMETERS_STRUCTURE* vui, H264_DECODER_STRUCTURE* reader);
int32_t ParseVuiParameters(H264CoreContext* decoder, VUI_PARAMETERS_STRUCTURE* vui,
                           H264_DECODER_STRUCTURE* reader);
int32_t ParseHrdParameters(H264CoreContext* decoder, HRD_PARAMETERS_STRUCTURE* hrd,
                           H264_DECODER_STRUCTURE* reader);
// scaling_list() into a raster-order list of size 16 or 64.
int32_t ReadScalingList(H264CoreContext* decoder, uint16_t* list, int32_t size, uint32_t* useDefault,
                        H264_DECODER_STRUCTURE* reader);
// dec_ref_pic_marking() of an IDR picture: two flags.
int32_t ParseDecRefPicMarking(H264CoreContext* decoder, uint32_t nal_unit_type, uint32_t marking[2],
                              H264_DECODER_STRUCTURE* reader);
// Picks the effective scaling lists and builds LevelScale4x4 / LevelScale8x8.
void SelectScalingMatrices(H264CoreContext* decoder, H264DecoderState* state,
                           const SEQ_PARAMETER_SET_STRUCTURE* sps,
                           const PIC_PARAMETER_SET_STRUCTURE* pps);
void BuildLevelScale4x4(H264CoreContext* decoder, H264DecoderState* state, const uint16_t* const lists[3]);
void BuildLevelScale8x8(H264CoreContext* decoder, H264DecoderState* state, const uint16_t* const lists[2]);
void DeriveDpbSize(H264CoreContext* decoder, SEQ_PARAMETER_SET_STRUCTURE* sps,
                   const VUI_PARAMETERS_STRUCTURE* vui);
