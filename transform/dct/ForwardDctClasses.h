// The four forward-DCT classes over one frame: checks, the unit and block
// loop, a block kernel, the order writer and the division stage.
#pragma once
#include "transform/dct/DctInterfaces.h"
#include "transform/dct/DctKernels.h"

// What a block's 64 natural-order coefficients become.
enum class FdctOrder : uint8_t {
  kNatural,
  kZigzag,
  kTransposed,     // element 8v + b holds natural element 8u + v, b = bitrev3(u)
  kZigzagDivided,  // zig-zag order divided by the block's divisor table
  kNaturalTimes8,
};

namespace dct {
using FdctBlock = void (*)(const int16_t* in, int16_t* out);
using FdctDivide = void (*)(const int16_t* zigzag, const float* divisors, int16_t* out);
// One Transform call with a block kernel and an order (`divide` is used by
// the dividing order only).
int32_t RunForwardDct(const CForwardDCT& o, FdctBlock block, FdctOrder order, FdctDivide divide,
                      const int16_t* samples, int16_t* coefficients, uint16_t unitCount,
                      const uint8_t* blockKinds, const FdctQuantTables* quantTables);
// The scalar block kernels (the plain classes' arithmetic and the models).
void FdctScaledBlock(const int16_t* in, int16_t* out);
void FdctCosineBlock(const int16_t* in, int16_t* out);
void Fdct10Block(const int16_t* in, int16_t* out);
void DivideZigzag(const int16_t* zigzag, const float* divisors, int16_t* out);
}  // namespace dct

// The two 8-bit classes: `kernel` is the kernel Transform runs.
class CForwardDCT8Bit : public CForwardDCT {
 public:
  using Kernel = int32_t (*)(const CForwardDCT8Bit& o, const int16_t* samples, int16_t* coefficients,
                             uint16_t unitCount, const uint8_t* blockKinds,
                             const FdctQuantTables* quantTables);
  int32_t Transform(const int16_t* samples, int16_t* coefficients, uint16_t unitCount,
                    const uint8_t* blockKinds, const FdctQuantTables* quantTables) final {
    return kernel(*this, samples, coefficients, unitCount, blockKinds, quantTables);
  }
  Kernel kernel;
  const dct::DctKernels* kernels;  // the SIMD kernels' block kernels

 protected:
  CForwardDCT8Bit(Kernel k, const dct::DctKernels& t) : kernel(k), kernels(&t) {}
};

int32_t FDCT8KernelScaled(const CForwardDCT8Bit& o, const int16_t* samples, int16_t* coefficients,
                          uint16_t unitCount, const uint8_t* blockKinds, const FdctQuantTables* quantTables);
int32_t FDCT8KernelCosine(const CForwardDCT8Bit& o, const int16_t* samples, int16_t* coefficients,
                          uint16_t unitCount, const uint8_t* blockKinds, const FdctQuantTables* quantTables);
int32_t FDCT8KernelScaledSSE2(const CForwardDCT8Bit& o, const int16_t* samples, int16_t* coefficients,
                              uint16_t unitCount, const uint8_t* blockKinds,
                              const FdctQuantTables* quantTables);
int32_t FDCT8KernelCosineSSE2(const CForwardDCT8Bit& o, const int16_t* samples, int16_t* coefficients,
                              uint16_t unitCount, const uint8_t* blockKinds,
                              const FdctQuantTables* quantTables);

// An 8-bit class: its scaled (default) and cosine kernels.
template <CForwardDCT8Bit::Kernel kScaled, CForwardDCT8Bit::Kernel kCosine>
class CForwardDCT8BitPair : public CForwardDCT8Bit {
 public:
  explicit CForwardDCT8BitPair(const dct::DctKernels& k) : CForwardDCT8Bit(kScaled, k) {}
  int32_t SelectKernel(int32_t mode) final {
    kernel = mode == 1 ? kCosine : kScaled;
    return 0;
  }
};

class CBaseFDCT_8Bit_FullRes_IEEE final : public CForwardDCT8BitPair<FDCT8KernelScaled, FDCT8KernelCosine> {
 public:
  explicit CBaseFDCT_8Bit_FullRes_IEEE(const dct::DctKernels& k = dct::DctActiveKernels()) : CForwardDCT8BitPair(k) {}
};

class COptFDCT_8Bit_FullRes_IEEE final
    : public CForwardDCT8BitPair<FDCT8KernelScaledSSE2, FDCT8KernelCosineSSE2> {
 public:
  explicit COptFDCT_8Bit_FullRes_IEEE(const dct::DctKernels& k = dct::DctActiveKernels()) : CForwardDCT8BitPair(k) {}
};

// The two 10-bit classes: one fixed kernel; they differ in their orders.
class CForwardDCT10Bit : public CForwardDCT {
 public:
  int32_t SelectKernel(int32_t) final { return 0; }

 protected:
  explicit CForwardDCT10Bit(const dct::DctKernels& k) : kernels_(&k) {}
  const dct::DctKernels* kernels_;
};

class CBaseFDCT_10Bit_FullRes_IEEE final : public CForwardDCT10Bit {
 public:
  explicit CBaseFDCT_10Bit_FullRes_IEEE(const dct::DctKernels& k = dct::DctActiveKernels())
      : CForwardDCT10Bit(k) {}
  int32_t Transform(const int16_t* samples, int16_t* coefficients, uint16_t unitCount,
                    const uint8_t* blockKinds, const FdctQuantTables* quantTables) override;
};

class COptFDCT_10Bit_FullRes_IEEE final : public CForwardDCT10Bit {
 public:
  explicit COptFDCT_10Bit_FullRes_IEEE(const dct::DctKernels& k = dct::DctActiveKernels())
      : CForwardDCT10Bit(k) {}
  int32_t Transform(const int16_t* samples, int16_t* coefficients, uint16_t unitCount,
                    const uint8_t* blockKinds, const FdctQuantTables* quantTables) override;
};
