// CABAC steps offered for callers of the library that drive a slice one
// macroblock at a time. Nothing in the decoder calls them: its slice loop
// (CabacDecodeSliceData) does the same steps with the engine in registers.
#pragma once

#include <cstdint>

#include "H264CoreTypes.h"

// The per-macroblock step of the slice loop for the macroblock the set-up
// (InitMacroblockCabac) made current: mb_type and transform_size_8x8_flag,
// both stored in the macroblock's record, then, when that flag is 1, the
// I_NxN layer (prediction modes, coded_block_pattern, mb_qp_delta, residual
// into CoeffLevel). The engine (state->cabac) and the contexts must be
// initialised (CabacInitContexts, which also sets the state's PrevMbQpDelta
// to 0). The mb_qp_delta context takes the previous macroblock's delta from
// the state's PrevMbQpDelta, and the call leaves this macroblock's there (0
// when it has no residual), so that a caller stepping a slice macroblock by
// macroblock decodes what the slice loop decodes. Returns the layer's
// result (1, or -1 for an mb_qp_delta out of range), 1 when the flag is 0,
// -1 without a set-up.
int32_t CabacDecodeMbTypeAndLayer(H264CoreContext* decoder, H264DecoderState* state);

// end_of_slice_flag: 1 when condition is non-zero and a terminate bin
// decodes as 1, else 0. No bin is read when condition is 0.
uint32_t CabacDecodeEndOfSliceFlag(H264CoreContext* decoder, H264DecoderState* state, uint32_t condition);
