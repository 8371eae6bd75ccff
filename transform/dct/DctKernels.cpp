/*
 * Builds two kernel tables on first use, one of scalar models and one that may take SSE2 kernels.
 * Each is a function-local static, so it is filled once and then shared read-only.
 */
#include "transform/dct/DctKernels.h"

#include "transform/dct/ForwardDctClasses.h"
#include "transform/ProcessorTest.h"

namespace dct {

void FillModelFullRes(DctKernels& k);
void FillModelReduced(DctKernels& k);
void FillSse2FullRes(DctKernels& k);
void FillSse2Reduced(DctKernels& k);
void FillSse2Forward(DctKernels& k);

namespace {

DctKernels MakeModel() {
  DctKernels k{};
  FillModelFullRes(k);
  FillModelReduced(k);
  k.fdctScaled = FdctScaledBlock;
  k.fdctCosine = FdctCosineBlock;
  k.fdct10 = Fdct10Block;
  k.divide = DivideZigzag;
  return k;
}

DctKernels MakeActive() {
  // Starting from the models keeps a scalar kernel in any slot the SSE2 fills leave alone.
  DctKernels k = MakeModel();
  if (DetectSIMDSupport()) FillSse2Kernels(k);
  return k;
}

}  // namespace

void FillSse2Kernels(DctKernels& k) {
  FillSse2FullRes(k);
  FillSse2Reduced(k);
  FillSse2Forward(k);
}

const DctKernels& DctModelKernels() {
  static const DctKernels k = MakeModel();
  return k;
}

const DctKernels& DctActiveKernels() {
  static const DctKernels k = MakeActive();
  return k;
}

}  // namespace dct
