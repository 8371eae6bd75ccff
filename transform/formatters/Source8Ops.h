// Declares the two 8-bit-source operations in a formatter class: FormatPlanes
// from 8-bit planes and FormatLumaChromaLines. Their bodies come from
// AVCI_8BIT_SOURCE_BODIES (transform/formatters/yuv/Yuv8BitSource.h); the
// slot table of every such class is in transform/formatters/yuv/Yuv8BitSource.cpp.
#pragma once
#include <cstdint>

#define AVCI_8BIT_SOURCE_OPS                                                                  \
  int32_t FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,           \
                       uint32_t firstLine, uint32_t rows, const OutputPlacement* placement)  \
      override;                                                                               \
  int32_t FormatLumaChromaLines(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst,     \
                                uint64_t unused, uint32_t rows,                               \
                                const OutputPlacement* placement) override;
