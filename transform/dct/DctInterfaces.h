// The abstract forward and inverse 8x8 DCT interfaces. The DCT classes
// themselves are not part of this library build; the factory answers null.
#pragma once
#include <cstdint>

class CForwardDCT {
 public:
  virtual ~CForwardDCT() = default;
  virtual int32_t Transform() { return 0; }
  virtual int32_t SelectKernel(uint32_t mode) = 0;
};

class CInverseDCT {
 public:
  virtual ~CInverseDCT() = default;
  virtual int32_t Transform() { return 1; }
};
