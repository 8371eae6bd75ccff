// Set-up shared by the formatter benchmarks: one frame's formatter info and
// random sample planes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "transform/TransformFactory.h"

namespace benchsupport {

// A whole progressive frame at full resolution: 4:2:2, or 4:2:0 in the
// formatter's chroma code; the caller sets what else its formatter needs.
inline FormatterInfo_t FrameInfo(uint32_t w, uint32_t h, bool is420, uint32_t componentOrder,
                                 uint32_t colourSpace) {
  FormatterInfo_t info;
  info.chromaSubSampling = is420 ? 256 : 1;
  info.fieldOrder = 1;
  info.componentOrder = componentOrder;
  info.resolution = 1;
  info.width = uint16_t(w);
  info.height = uint16_t(h);
  info.colourSpace = colourSpace;
  return info;
}

// Fills the planes, in turn from one generator, with 10-bit video-range
// samples (64..940).
inline void FillVideo10(std::initializer_list<std::vector<uint16_t>*> planes, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto* v : planes)
    for (auto& x : *v) x = uint16_t(64 + rng() % 877);
}

}  // namespace benchsupport
