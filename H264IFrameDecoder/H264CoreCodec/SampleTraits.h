// What varies between the 16-bit and the 8-bit sample forms of the
// reconstruction kernels: the sample type, its largest value and the
// prediction's substitute for a neighbour that is not available.
#pragma once

#include <cstdint>

template <typename Pixel>
struct SampleTraits;

// 10-bit samples in 16-bit words: the core reconstructs in the 10-bit range
// whatever bit depth the stream declares.
template <>
struct SampleTraits<uint16_t> {
  static constexpr int32_t kMax = 1023;
  static constexpr int32_t kDefault = 512;
};

template <>
struct SampleTraits<uint8_t> {
  static constexpr int32_t kMax = 255;
  static constexpr int32_t kDefault = 128;
};

template <typename Pixel>
inline Pixel ClipSample(int32_t v) {
  return static_cast<Pixel>(v < 0 ? 0 : (v > SampleTraits<Pixel>::kMax ? SampleTraits<Pixel>::kMax : v));
}
