// CABAC slice data: the macroblock loop of a CABAC slice, the I_NxN
// macroblock layer with the 8x8 transform (Intra 8x8) and the 4:2:0 residual
// (H.264 clauses 7.3.4, 7.3.5 and 9.3).
//
// The decoder's body is CabacSliceDataForm.h. This file compiles its plain
// form, offers the residual block decoders and the macroblock layer on their
// own, and runs a slice through the form the DecodeCabacSlice slot chose
// (CabacSliceData_bmi2.cpp compiles the other).
#include "CabacSliceData.h"

#include <emmintrin.h>

#include <cstring>

#include "CabacEngine.h"
#include "CabacOffered.h"
#include "CabacTables.h"
#include "MbAddress.h"
#include "SliceData.h"

const uint8_t kCabacLevelGroup[8] = {0, 1, 2, 3, 3, 4, 5, 6};
const uint8_t kCabacBlockCoeffs[8] = {16, 15, 64, 32, 32, 16, 4, 15};

namespace {
namespace plain_form {
constexpr bool kDecideByOffset = false;
#include "CabacSliceDataForm.h"
}  // namespace plain_form

using namespace plain_form;

void DecodeBlockOfType(CabacReader& r, CabacContext* groups, uint32_t field, uint32_t t, const uint8_t* scan,
                       int16_t* levels, uint32_t* damaged) {
  CabacContext* sigGroup = groups + kResGroupSize * t;
  CabacContext* levelGroup = groups + kResGroupSize * kCabacLevelGroup[t & 7];
  switch (t) {
    case 0: DecodeBlock<16, 0, 4>(r, sigGroup, levelGroup, field, scan, levels, damaged); break;
    case 1: DecodeBlock<15, 1, 4>(r, sigGroup, levelGroup, field, scan, levels, damaged); break;
    case 2: DecodeLuma8x8Coefficients(r, sigGroup, field, scan, levels, damaged); break;
    case 5: DecodeBlock<16, 0, 4>(r, sigGroup, levelGroup, field, scan, levels, damaged); break;
    case 6: DecodeBlock<4, 0, 3>(r, sigGroup, levelGroup, field, scan, levels, damaged); break;
    case 7: DecodeBlock<15, 1, 4>(r, sigGroup, levelGroup, field, scan, levels, damaged); break;
    default: break;  // types 3 and 4 have no contexts
  }
}

}  // namespace

void CabacDecodeLuma8x8Coefficients(CabacReader& reader, CabacContext* group, uint32_t field, const uint8_t* scan,
                                    int16_t* levels, uint32_t* damaged) {
  DecodeLuma8x8Coefficients(reader, group, field, scan, levels, damaged);
}

void CabacDecodeResidualBlock(H264CoreContext*, CabacEngine* engine, CabacContext* residualGroups, uint32_t field,
                              uint32_t blockType, int16_t* levels, const uint8_t* scan) {
  CabacReader r;
  CabacReaderLoad(r, *engine);
  uint32_t damaged = 0;
  DecodeBlockOfType(r, residualGroups, field, blockType, scan, levels, &damaged);
  CabacReaderStore(r, *engine);
  if (damaged) engine->overrun = 1;
}

int32_t CabacDecodeSliceDataPlain(H264CoreContext* decoder, H264DecoderState* state, int32_t,
                                  MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  return DecodeSliceData(decoder, state, work, slice);
}

int32_t CabacDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  const CabacSliceDataFn form = decoder->functions.DecodeCabacSlice;
  return (form != nullptr ? form : CabacDecodeSliceDataPlain)(decoder, state, sliceIndex, work, slice);
}

// Offered for callers of the library (CabacOffered.h); the slice loop keeps
// its parser in registers and does not call it.
int32_t CabacDecodeMbTypeAndLayer(H264CoreContext* decoder, H264DecoderState* state) {
  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  MbInfo* mb = state->CurrMbInfo;
  if (sps == nullptr || mb == nullptr || state->CurrNbCtx == nullptr) return kH264ErrBitstream;
  CabacSliceParser p;
  StartParser(p, state, sps);
  p.PrevMbQpDelta = state->PrevMbQpDelta;  // the previous macroblock's, not the slice start's
  CabacReaderLoad(p.reader, state->cabac);
  mb->mb_type = static_cast<uint8_t>(CabacDecodeMbType(decoder, state, mb, p));
  mb->transform_size_8x8_flag = CabacDecodeTransform8x8Flag(decoder, state, mb, p);
  int32_t rc = 1;
  if (mb->transform_size_8x8_flag != 0) rc = CabacDecodeMacroblock(decoder, mb, state->CurrNbCtx, state, p);
  CabacReaderStore(p.reader, state->cabac);
  state->PrevMbQpDelta = p.PrevMbQpDelta;
  if (p.damaged) state->cabac.overrun = 1;
  return rc;
}
