// Test support of the DCT tests: the orthonormal 8x8 DCT in double
// precision, block makers, the input table every SIMD kernel is compared
// over, and canary-guarded buffers.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "transform/dct/DctTables.h"

namespace dcttest {

using Block = std::vector<int16_t>;  // 64 values

// F(u, v) = C(u) C(v) / 4 sum f(y, x) cos((2y+1) u pi / 16) cos((2x+1) v pi / 16).
inline void ExactForward(const double* f, double* out) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          s += f[8 * y + x] * std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
      out[8 * u + v] = s * (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) / 4;
    }
}

inline void ExactInverse(const double* c, double* out) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
          s += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * c[8 * u + v] *
               std::cos((2 * y + 1) * u * M_PI / 16) * std::cos((2 * x + 1) * v * M_PI / 16);
      out[8 * y + x] = s / 4;
    }
}

inline Block Zero() { return Block(64, 0); }
inline Block Single(int at, int16_t v) {
  Block b = Zero();
  b[at] = v;
  return b;
}
inline Block Random(std::mt19937& rng, int lo, int hi) {
  Block b(64);
  std::uniform_int_distribution<int> d(lo, hi);
  for (auto& x : b) x = int16_t(d(rng));
  return b;
}
// Natural order to butterfly order and to zig-zag order.
inline Block ToButterfly(const Block& nat) {
  Block b(64);
  for (int j = 0; j < 64; ++j) b[j] = nat[dct::kOrder.bitrev6[j]];
  return b;
}
inline Block ToZigzag(const Block& nat) {
  Block z(64);
  for (int n = 0; n < 64; ++n) z[dct::kOrder.zigzagOf[n]] = nat[n];
  return z;
}

// The input table of the kernel comparisons: random blocks in range
// [-range, range - 1], the 64 single-coefficient blocks at +-amp, DC
// extremes and the transform of a full-amplitude checkerboard.
inline std::vector<Block> KernelInputs(int range, int amp, const std::vector<int>& dcs,
                                       const Block& checkerboard, uint32_t seed) {
  std::vector<Block> v;
  std::mt19937 rng(seed);
  for (int i = 0; i < 300; ++i) v.push_back(Random(rng, -range, range - 1));
  for (int i = 0; i < 100; ++i) v.push_back(Random(rng, -range / 16, range / 16));
  for (int at = 0; at < 64; ++at) v.push_back(Single(at, int16_t(amp))), v.push_back(Single(at, int16_t(-amp)));
  for (int dc : dcs) v.push_back(Single(0, int16_t(dc)));
  v.push_back(checkerboard);
  Block neg = checkerboard;
  for (auto& x : neg) x = int16_t(-x);
  v.push_back(neg);
  return v;
}

// Natural-order coefficients of a checkerboard of lo/hi samples (level
// shifted by `shift`), from the exact transform.
inline Block CheckerboardCoefficients(int lo, int hi, int shift) {
  double f[64], c[64];
  for (int n = 0; n < 64; ++n) f[n] = (((n >> 3) + n) & 1 ? hi : lo) - shift;
  ExactForward(f, c);
  Block b(64);
  for (int n = 0; n < 64; ++n) b[n] = int16_t(std::lround(c[n]));
  return b;
}

// A buffer with canaries around and inside: every byte starts as `fill`;
// Changed() lists the offsets that differ.
struct Guarded {
  explicit Guarded(size_t n, uint8_t fill = 0xA5) : bytes(n + 64, fill), fill(fill) {}
  uint8_t* data() { return bytes.data() + 32; }
  size_t size() const { return bytes.size() - 64; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < 32; ++i)
      if (bytes[i] != fill || bytes[bytes.size() - 1 - i] != fill) return false;
    return true;
  }
  std::vector<uint8_t> bytes;
  uint8_t fill;
};

}  // namespace dcttest
