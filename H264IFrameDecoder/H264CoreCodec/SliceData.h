// The two slice-data loops: they walk the slice's macroblocks, parse each
// into its records and call the reconstruction slot. 1 at the end of the
// slice, or a negative code.
#pragma once

#include <emmintrin.h>

#include "H264CoreTypes.h"

// Zeroes count coefficient blocks of 16 levels (16-byte aligned) with plain
// stores: for these few lines a memset call (or rep stos), which the
// compiler would turn the loop into, costs more in start-up than the stores.
inline void ClearLevelBlocks(int16_t* blocks, uint32_t count) {
  const __m128i zero = _mm_setzero_si128();
  __m128i* p = reinterpret_cast<__m128i*>(blocks);
  for (uint32_t i = 0; i < count; ++i) {
    _mm_store_si128(p, zero);
    _mm_store_si128(p + 1, zero);
    p += 2;
    __asm__("" : "+r"(p));  // hides the pointer from the loop analysis
  }
}

// Runs the form the DecodeCabacSlice slot holds (the plain one when it is
// empty).
int32_t CabacDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
// The two forms of the CABAC slice loop; they decode the same. The BMI2
// form is built on x86-64 only and runs only on processors with BMI2
// (ProcessorHasBmi2).
int32_t CabacDecodeSliceDataPlain(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                                  MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
#if defined(__GNUC__) && defined(__x86_64__)
#define AVCI_HAS_CABAC_BMI2_FORM 1
int32_t CabacDecodeSliceDataBmi2(H264CoreContext* decoder, H264DecoderState* state, int32_t sliceIndex,
                                 MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
#endif
int32_t CavlcDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* reader, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice);
