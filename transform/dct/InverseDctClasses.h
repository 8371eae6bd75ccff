// The eight inverse-DCT classes. Each is the shared frame (InverseDctFrame.h)
// with its own stages: the plain classes run their scalar arithmetic, the
// SIMD classes the kernels of a kernel table (DctKernels.h; by default the
// active one, the scalar models when a caller passes DctModelKernels()).
//
// Rules every class keeps: a block of kind 0 is not coded (nothing computed
// or written); a `dequantize` other than 1 uses the coefficients as they
// are (the plain 8-bit reduced class: other than 0 and 1 transforms an
// all-zero block); dequantisation products saturate to 16 bits; `rasterOutput` other
// than 1 is block mode; raster mode places block i at destination i % 8 and
// refuses a macroblock that leaves the raster; the coefficients are only
// read; no buffer needs any alignment. The reduced-resolution classes write
// their block-mode output into the destination slots, treat every
// `resolution` but 2 as quarter resolution (the SIMD ones then write no
// luma block of a field macroblock) and an unknown `fieldOrder` as the even
// lines of unsigned output (a luma block of signed output then writes no
// line), and refuse signed output of a frame macroblock in raster mode
// (their rasters hold unsigned samples).
#pragma once
#include "transform/dct/DctInterfaces.h"
#include "transform/dct/DctKernels.h"
#include "transform/dct/InverseDctFrame.h"

class CStagedInverseDCT : public CInverseDCT {
 public:
  int32_t Transform(const int16_t* coefficients, uint8_t* destination, uint16_t count,
                    const uint8_t* blockKinds, const MacroblockPlacement_t* placement) final {
    return dct::RunInverseDct(*this, *stages_, kernels_, coefficients, destination, count,
                              blockKinds, placement);
  }

 protected:
  CStagedInverseDCT(const dct::IdctStages& s, const dct::DctKernels& k) : stages_(&s), kernels_(&k) {}

 private:
  const dct::IdctStages* stages_;
  const dct::DctKernels* kernels_;
};

namespace dct {
extern const IdctStages kIdct10FullBase, kIdct10FullOpt, kIdct8FullBase, kIdct8FullOpt;
extern const IdctStages kIdct10ReducedBase, kIdct10ReducedOpt, kIdct8ReducedBase, kIdct8ReducedOpt;
}  // namespace dct

#define AVCI_IDCT_CLASS(Name, stages)                                                   \
  class Name final : public CStagedInverseDCT {                                         \
   public:                                                                              \
    explicit Name(const dct::DctKernels& k = dct::DctActiveKernels())                   \
        : CStagedInverseDCT(stages, k) {}                                               \
  };

AVCI_IDCT_CLASS(CBaseIDCT_10Bit_FullRes_IEEE, dct::kIdct10FullBase)
AVCI_IDCT_CLASS(COptIDCT_10Bit_FullRes_IEEE, dct::kIdct10FullOpt)
AVCI_IDCT_CLASS(CBaseIDCT_8Bit_FullRes_IEEE, dct::kIdct8FullBase)
AVCI_IDCT_CLASS(COptIDCT_8Bit_FullRes_IEEE, dct::kIdct8FullOpt)
AVCI_IDCT_CLASS(CBaseIDCT_10Bit_Half_QuartRes_IEEE, dct::kIdct10ReducedBase)
AVCI_IDCT_CLASS(COptIDCT_10Bit_Half_QuartRes_IEEE, dct::kIdct10ReducedOpt)
AVCI_IDCT_CLASS(CBaseIDCT_8Bit_Half_QuartRes_IEEE, dct::kIdct8ReducedBase)
AVCI_IDCT_CLASS(COptIDCT_8Bit_Half_QuartRes_IEEE, dct::kIdct8ReducedOpt)
#undef AVCI_IDCT_CLASS
