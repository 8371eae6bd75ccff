// The CABAC slice-data decoder (CabacSliceDataForm.h) compiled for
// processors with BMI2: its shifts by the window's bit count no longer
// need the count in CL, and its decisions compare the offset, shifted down,
// with the range (kDecideByOffset), which resolves each decision's branch
// one step sooner. The headers are included
// before the target switch, so that only the form's own functions are
// compiled for BMI2; the header functions inlined into them follow their
// caller.
#include "CabacSliceData.h"

#include <emmintrin.h>

#include <cstring>

#include "CabacEngine.h"
#include "CabacTables.h"
#include "MbAddress.h"
#include "SliceData.h"

#if defined(__GNUC__) && defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("bmi,bmi2")

namespace {
namespace bmi2_form {
constexpr bool kDecideByOffset = true;
#include "CabacSliceDataForm.h"
}  // namespace bmi2_form
}  // namespace

int32_t CabacDecodeSliceDataBmi2(H264CoreContext* decoder, H264DecoderState* state, int32_t,
                                 MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  return bmi2_form::DecodeSliceData(decoder, state, work, slice);
}

void CabacDecodeLuma8x8CoefficientsBmi2(CabacReader& reader, CabacContext* group, uint32_t field, const uint8_t* scan,
                                        int16_t* levels, uint32_t* damaged) {
  bmi2_form::DecodeLuma8x8Block(reader, group, field, scan, levels, damaged);
}

#pragma GCC pop_options
#endif
