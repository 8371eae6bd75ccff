// CABAC slice data (H.264 clause 7.3.4 with the binarizations and context
// selection of clause 9.3): the macroblock loop, the I_NxN macroblock layer
// with the 8x8 transform and the 4:2:0 residual. The loop itself is
// CabacDecodeSliceData (SliceData.h); this header offers the residual block
// decoders on their own.
#pragma once

#include <cstdint>

#include "CabacReader.h"
#include "H264CoreTypes.h"

// Residual block types: each selects its significance and last contexts from
// residual group t of the context store and its coded_block_flag and level
// contexts from group kCabacLevelGroup[t].
enum : uint32_t {
  kCabacBlockLuma8x8 = 2,   // 64 coefficients, ctxBlockCat 5
  kCabacBlockChromaDc = 6,  // 4 coefficients, ctxBlockCat 3
  kCabacBlockChromaAc = 7,  // 15 coefficients, ctxBlockCat 4
};
extern const uint8_t kCabacLevelGroup[8];
extern const uint8_t kCabacBlockCoeffs[8];

// The significance map and levels of one coded 8x8 luma block (no
// coded_block_flag: 4:2:0 and 4:2:2 never carry one for ctxBlockCat 5).
// group: residual group 2 of the context store; field: 1 for field-coded
// blocks (field significance set and table); scan: coefficient index ->
// raster position (0..63). Writes the levels (low 16 bits) at their raster
// positions of levels[64], which must be clear; *damaged is set when a level
// has an Exp-Golomb prefix too long for any valid stream.
void CabacDecodeLuma8x8Coefficients(CabacReader& reader, CabacContext* group, uint32_t field,
                                    const uint8_t* scan, int16_t* levels, uint32_t* damaged);
#if defined(__GNUC__) && defined(__x86_64__)
// The same through the BMI2 form of the slice decoder, for processors with
// BMI2 (ProcessorHasBmi2); it decodes what the plain form decodes.
void CabacDecodeLuma8x8CoefficientsBmi2(CabacReader& reader, CabacContext* group, uint32_t field,
                                        const uint8_t* scan, int16_t* levels, uint32_t* damaged);
#endif

// residual_block_cabac after coded_block_flag for the block types 0..7
// (types 3 and 4 have no contexts and decode nothing). residualGroups: the
// first slot of the residual groups (context store slot 73). scan: null for
// parse order (coefficient i at position i), otherwise index -> position.
void CabacDecodeResidualBlock(H264CoreContext* decoder, CabacEngine* engine, CabacContext* residualGroups,
                              uint32_t field, uint32_t blockType, int16_t* levels, const uint8_t* scan);
