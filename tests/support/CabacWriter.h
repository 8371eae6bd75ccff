// A CABAC writer for synthetic fixtures: coefficient lists as
// residual_block_cabac, and whole 4:2:0 intra pictures of Intra 8x8
// macroblocks (the SyntheticPicture of CavlcWriter.h) as CABAC slices, the
// way an encoder writes them: contexts are chosen by the standard's ctxIdx
// arithmetic (ctxIdxOffset + ctxBlockCatOffset + ctxIdxInc) over the
// macroblocks' neighbours in the same slice.
#pragma once

#include <cstdint>
#include <vector>

#include "CabacEncoder.h"
#include "CavlcWriter.h"

namespace avcitest {

// The standard's context variables, indexed by ctxIdx (0..1023), initialised
// for an I slice with the given SliceQPY.
struct CabacContextsByIdx {
  CabacContext ctx[1024];
  explicit CabacContextsByIdx(int32_t sliceQp);
};

// residual_block_cabac after coded_block_flag: coeff[0..maxNumCoeff-1] in
// scan (parse) order, at least one nonzero. ctxBlockCat 3, 4 or 5; field
// selects the field-coded significance contexts.
void WriteCabacResidual(CabacEncoder& enc, CabacContextsByIdx& c, uint32_t ctxBlockCat, bool field,
                        const int32_t* coeff, uint32_t maxNumCoeff);

// Makes a picture decodable by the CABAC road: 4:2:0, no I_PCM (turned into
// Intra 8x8), every coded luma 8x8 block with a nonzero level, and no
// mb_qp_delta where coded_block_pattern is 0.
void NormalizeForCabac(SyntheticPicture& pic);

struct CabacSliceFaults {
  bool neverEnd = false;      // end_of_slice_flag always 0
  int32_t qpDeltaOverride = 0x7FFFFFFF;  // mb_qp_delta of every coded macroblock (may be out of range)
  uint32_t mbTypeAt = ~0u;    // this macroblock is written with mb_type mbTypeValue
  uint32_t mbTypeValue = 0;
  uint32_t noTransformAt = ~0u;  // this macroblock has transform_size_8x8_flag 0
};

// The PPS (CABAC) and the slices, with start codes. The SPS is
// WriteSyntheticSps (pic.chromaFormat must be 1).
std::vector<uint8_t> WriteCabacPps(const SyntheticPicture& pic);
std::vector<std::vector<uint8_t>> WriteCabacSlices(const SyntheticPicture& pic,
                                                   const CabacSliceFaults& faults = CabacSliceFaults());

}  // namespace avcitest
