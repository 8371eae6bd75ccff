// CABAC steps offered for callers of the library (CabacOffered.h). The
// macroblock step lives beside the layer decoders it uses, in
// CabacSliceData.cpp.
#include "CabacOffered.h"

#include "CabacEngine.h"

uint32_t CabacDecodeEndOfSliceFlag(H264CoreContext* decoder, H264DecoderState* state, uint32_t condition) {
  if (condition == 0) return 0;
  return CabacDecodeTerminate(decoder, &state->cabac) != 0 ? 1u : 0u;
}
