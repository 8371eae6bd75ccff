// Placeholder until the CABAC engine lands.
#include "CabacEngine.h"

void CabacInitEngine(H264CoreContext*, CabacEngine* e, H264_DECODER_STRUCTURE*) { *e = CabacEngine{}; }
void CabacHandBack(H264CoreContext*, CabacEngine*, H264_DECODER_STRUCTURE*) {}
void CabacInitContexts(H264CoreContext*, H264DecoderState*) {}
int32_t CabacInitContext(H264CoreContext*, int32_t, CabacContext*, const int32_t*) { return 1; }
uint32_t CabacDecodeDecision(H264CoreContext*, CabacEngine*, CabacContext*) { return 0; }
uint32_t CabacDecodeTerminate(H264CoreContext*, CabacEngine*) { return 1; }
uint32_t CabacDecodeBypass(H264CoreContext*, CabacEngine*) { return 0; }
uint32_t CabacDecodeBypassExpGolomb(H264CoreContext*, CabacEngine*, uint32_t) { return 0; }
uint32_t CabacDecodeTruncUnary2(H264CoreContext*, CabacEngine*, CabacContext*) { return 0; }
uint32_t CabacDecodeUnaryTail(H264CoreContext*, CabacEngine*, CabacContext*, uint32_t) { return 0; }
uint32_t CabacDecodeUnaryExpGolomb3(H264CoreContext*, CabacEngine*, CabacContext*) { return 0; }
