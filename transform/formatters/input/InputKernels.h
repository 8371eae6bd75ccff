// Sample arithmetic shared by the plain and SSE2 unpackers (not part of the
// library's interface).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "transform/formatters/input/InputFormatter.h"

namespace avci {

// A signed 2.14 sample as a 16-bit video code: luma (219 s + 262176) >> 6,
// chroma (7 s + 65537) >> 1, both clamped to 0..65535 (arithmetic shifts).
inline uint16_t Code214(int16_t s, bool luma) {
  const int32_t v = luma ? (219 * int32_t(s) + 262176) >> 6 : (7 * int32_t(s) + 65537) >> 1;
  return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// A float sample as a 16-bit video code: luma y * 56064 + 4096.5, chroma
// c * 57344 + 32768.5 in single precision, made an integer by truncation (or
// rounding to nearest even) and clamped to 0..65535; NaN gives 0.
inline uint16_t CodeFloat(float s, bool luma, bool roundEven) {
  const float v = luma ? s * 56064.0f + 4096.5f : s * 57344.0f + 32768.5f;
  const float c = std::min(65535.0f, std::max(0.0f, v));  // max(0, NaN) is 0
  return uint16_t(int32_t(roundEven ? std::nearbyint(c) : c));
}

extern const UnpackFn kPlainUnpack[6];

}  // namespace avci
