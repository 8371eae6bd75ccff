// Placeholder until the CABAC slice data lands.
#include "SliceData.h"

int32_t CabacDecodeSliceData(H264CoreContext*, H264DecoderState*, int32_t, MB_DATA_CACHE_STRUCTURE*,
                             const SliceDescriptor*) {
  return -13;
}
