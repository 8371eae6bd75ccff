// The CABAC arithmetic decoder (H.264 clause 9.3.1.2, 9.3.3.2) and the
// initialisation of its context variables (clause 9.3.1.1). The operations
// here work on the engine record; the slice-data parser runs the same steps
// on a register copy of it (CabacReader.h).
#include "CabacEngine.h"

#include "BitstrmReader.h"
#include "CabacReader.h"
#include "CabacTables.h"

void CabacInitEngine(H264CoreContext*, CabacEngine* engine, H264_DECODER_STRUCTURE* reader) {
  // The slice data starts at the byte boundary after the slice header; the
  // cabac_alignment_one_bit bits in between are not looked at.
  const uint64_t position = BitPosition(reader);
  const uint64_t byte = (position + 7) >> 3;
  const uint64_t length = reader->data_length;
  const uint64_t start = byte < length ? byte : length;
  engine->base = reader->data_start + start;
  uint64_t limit = 8 * (length - start);
  if (limit > 0xFFFFFFF8u) limit = 0xFFFFFFF8u;
  engine->bitLimit = static_cast<uint32_t>(limit);
  engine->codIRange = 510;
  const uint32_t limitBytes = engine->bitLimit >> 3;
  const uint32_t b0 = limitBytes > 0 ? engine->base[0] : 0u;
  const uint32_t b1 = limitBytes > 1 ? engine->base[1] : 0u;
  engine->codIOffset = (b0 << 1) | (b1 >> 7);
  engine->bitPosition = 9;
  // An offset of 510 or 511 cannot start a valid slice; past it the
  // arithmetic would leave its range.
  engine->overrun = (byte >= length || engine->bitLimit < 9 || engine->codIOffset >= 510) ? 1 : 0;
  if (engine->codIOffset >= 510) engine->codIOffset = 509;
}

void CabacHandBack(H264CoreContext*, CabacEngine* engine, H264_DECODER_STRUCTURE* reader) {
  const uint64_t length = reader->data_length;
  uint64_t position = 8 * static_cast<uint64_t>(engine->base - reader->data_start) + engine->bitPosition;
  if (position > 8 * length) {
    position = 8 * length;
    reader->read_overrun = 1;
  }
  BitReaderSeek(reader->bits, position);
}

int32_t CabacInitContext(H264CoreContext*, int32_t qp, CabacContext* ctx, const int32_t* mn) {
  const int32_t q = qp < 0 ? 0 : (qp > 51 ? 51 : qp);
  // >> of a negative product rounds towards minus infinity, as the standard's does.
  int32_t pre = ((mn[0] * q) >> 4) + mn[1];
  pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
  *ctx = pre <= 63 ? CabacContextOf(static_cast<uint32_t>(63 - pre), 0)
                    : CabacContextOf(static_cast<uint32_t>(pre - 64), 1);
  return 1;
}

void CabacInitContexts(H264CoreContext* decoder, H264DecoderState* state) {
  const uint32_t row = state->cabacInitRow < kCabacInitRows ? state->cabacInitRow : 0;
  const int32_t (*mn)[2] = kCabacInitMn[row];
  CabacContext* ctx = state->cabacContexts.ctx;
  const int32_t qp = state->SliceQPY;
  for (uint32_t i = 0; i < kCabacContextCount; ++i) CabacInitContext(decoder, qp, &ctx[i], mn[i]);
  state->PrevMbQpDelta = 0;
}

uint32_t CabacDecodeDecision(H264CoreContext*, CabacEngine* engine, CabacContext* ctx) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  const uint32_t bin = CabacDecide(r, ctx);
  CabacReaderStore(r, *engine);
  return bin;
}

uint32_t CabacDecodeTerminate(H264CoreContext*, CabacEngine* engine) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  const uint32_t bin = CabacTerminate(r);
  CabacReaderStore(r, *engine);
  return bin;
}

uint32_t CabacDecodeBypass(H264CoreContext*, CabacEngine* engine) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  const uint32_t bin = CabacBypass(r);
  CabacReaderStore(r, *engine);
  return bin;
}

uint32_t CabacDecodeBypassExpGolomb(H264CoreContext*, CabacEngine* engine, uint32_t k) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  uint32_t damaged = 0;
  const uint32_t value = k < 31 ? CabacBypassExpGolomb(r, k, &damaged) : (damaged = 1, 0u);
  CabacReaderStore(r, *engine);
  if (damaged) engine->overrun = 1;
  return value;
}

uint32_t CabacDecodeTruncUnary2(H264CoreContext*, CabacEngine* engine, CabacContext* ctx) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  uint32_t value = CabacDecide(r, ctx);
  if (value) value += CabacDecide(r, ctx);
  CabacReaderStore(r, *engine);
  return value;
}

uint32_t CabacDecodeUnaryTail(H264CoreContext*, CabacEngine* engine, CabacContext* ctx2,
                              uint32_t maxBins) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  uint32_t value = 0;
  if (CabacDecide(r, &ctx2[0])) {
    value = 1;
    while (value <= maxBins && CabacDecide(r, &ctx2[1])) ++value;
  }
  CabacReaderStore(r, *engine);
  return value;
}

uint32_t CabacDecodeUnaryExpGolomb3(H264CoreContext*, CabacEngine* engine, CabacContext* ctx4) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  uint32_t value = 0;
  while (value < 8 && CabacDecide(r, &ctx4[value < 3 ? value : 3])) ++value;
  uint32_t damaged = 0;
  if (value == 8) value += CabacBypassExpGolomb(r, 3, &damaged);
  CabacReaderStore(r, *engine);
  if (damaged) engine->overrun = 1;
  return value;
}
