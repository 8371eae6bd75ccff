// Placeholder until the macroblock walk lands.
#include "MbAddress.h"

void InitSliceMbAddress(H264CoreContext*, H264DecoderState*) {}
int32_t NextMbAddress(H264CoreContext*, H264DecoderState*) { return -1; }
void InitMacroblockCabac(H264CoreContext*, H264DecoderState*) {}
void InitMacroblockCavlc(H264CoreContext*, H264DecoderState*) {}
void InitMacroblock(H264CoreContext*, H264DecoderState*) {}
void SetMbNeighbours(H264CoreContext*, MbInfo*, MbNeighbourCtx*, H264DecoderState*) {}
void SetMbaffFrameTopNeighbours(H264CoreContext*, MbInfo*, MbNeighbourCtx*, H264DecoderState*) {}
void SetMbaffFrameBottomNeighbours(H264CoreContext*, MbInfo*, MbNeighbourCtx*, H264DecoderState*) {}
void SetMbaffFieldTopNeighbours(H264CoreContext*, MbInfo*, MbNeighbourCtx*, H264DecoderState*) {}
void SetMbaffFieldBottomNeighbours(H264CoreContext*, MbInfo*, MbNeighbourCtx*, H264DecoderState*) {}
uint32_t GetCavlcTableIndex(H264CoreContext*, uint32_t, MbNeighbourCtx*, H264DecoderState*) { return 0; }
uint32_t PredictIntraPredMode(H264CoreContext*, uint32_t, MbInfo*, const NbEntry*) { return 2; }
void SetBlockAvailability(H264CoreContext*, uint32_t, MbInfo*, const NbEntry*, uint32_t) {}
void SetBlockAvailability3(H264CoreContext*, uint32_t, MbInfo*, const NbEntry*, uint32_t) {}
void SetIntra4x4Availability(H264CoreContext*, MbInfo*, H264DecoderState*) {}
void MbPosition(const H264DecoderState*, uint32_t, uint32_t* x, uint32_t* y) { *x = *y = 0; }
