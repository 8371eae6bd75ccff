// Placeholder until the CAVLC slice data lands.
#include "SliceData.h"

int32_t CavlcDecodeSliceData(H264CoreContext*, H264DecoderState*, H264_DECODER_STRUCTURE*,
                             MB_DATA_CACHE_STRUCTURE*, const SliceDescriptor*) {
  return -13;
}
