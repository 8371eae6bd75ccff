// The CABAC arithmetic decoder and its context variables.
#pragma once

#include "H264CoreTypes.h"

// Starts the engine at the byte boundary after the bit reader's position;
// its reads are bounded by the end of the reader's RBSP (zeros past it,
// with engine->overrun set).
void CabacInitEngine(H264CoreContext* decoder, CabacEngine* engine, H264_DECODER_STRUCTURE* reader);
// Puts the bit reader at the engine's bit position.
void CabacHandBack(H264CoreContext* decoder, CabacEngine* engine, H264_DECODER_STRUCTURE* reader);
// Initialises every context from the state's SliceQPY.
void CabacInitContexts(H264CoreContext* decoder, H264DecoderState* state);
int32_t CabacInitContext(H264CoreContext* decoder, int32_t qp, CabacContext* ctx, const int32_t* mn);
uint32_t CabacDecodeDecision(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx);
uint32_t CabacDecodeTerminate(H264CoreContext* decoder, CabacEngine* engine);
uint32_t CabacDecodeBypass(H264CoreContext* decoder, CabacEngine* engine);
uint32_t CabacDecodeBypassExpGolomb(H264CoreContext* decoder, CabacEngine* engine, uint32_t k);
uint32_t CabacDecodeTruncUnary2(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx);
uint32_t CabacDecodeUnaryTail(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx2,
                              uint32_t maxBins);
uint32_t CabacDecodeUnaryExpGolomb3(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx4);
