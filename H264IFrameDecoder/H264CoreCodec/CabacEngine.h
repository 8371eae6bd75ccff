// The CABAC arithmetic decoder and its context variables.
#pragma once

#include "H264CoreTypes.h"

// Starts the engine at the byte boundary after the bit reader's position;
// its reads are bounded by the end of the reader's RBSP (zeros past it).
// engine->overrun is set once the engine consumed bits past that end, or
// met data no valid slice holds (an offset of 510 or more at the start, an
// Exp-Golomb prefix too long to represent); the slice then fails.
void CabacInitEngine(H264CoreContext* decoder, CabacEngine* engine, H264_DECODER_STRUCTURE* reader);
// Puts the bit reader at the engine's bit position.
void CabacHandBack(H264CoreContext* decoder, CabacEngine* engine, H264_DECODER_STRUCTURE* reader);
// Initialises every context from the state's SliceQPY.
void CabacInitContexts(H264CoreContext* decoder, H264DecoderState* state);
int32_t CabacInitContext(H264CoreContext* decoder, int32_t qp, CabacContext* ctx, const int32_t* mn);
// Decision, terminate and bypass bins (clause 9.3.3.2); Exp-Golomb suffix of
// order k in bypass bins; up to two bins on one context (0, 1 or 2); a unary
// prefix of at most 8 bins on four contexts with a 3rd-order suffix.
uint32_t CabacDecodeDecision(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx);
uint32_t CabacDecodeTerminate(H264CoreContext* decoder, CabacEngine* engine);
uint32_t CabacDecodeBypass(H264CoreContext* decoder, CabacEngine* engine);
uint32_t CabacDecodeBypassExpGolomb(H264CoreContext* decoder, CabacEngine* engine, uint32_t k);
uint32_t CabacDecodeTruncUnary2(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx);
// 0 when the bin on ctx2[0] is 0; otherwise 1 plus the number of 1 bins
// that follow on ctx2[1], reading at most maxBins of them (a result of
// maxBins + 1 means the code did not end within them).
uint32_t CabacDecodeUnaryTail(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx2,
                              uint32_t maxBins);
uint32_t CabacDecodeUnaryExpGolomb3(H264CoreContext* decoder, CabacEngine* engine, CabacContext* ctx4);
