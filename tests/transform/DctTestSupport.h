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

// The orthonormal 8x8 DCT in double precision, separable, over a table of
// its basis B(k, n) = C(k) / 2 cos((2n + 1) k pi / 16), C(0) = 1/sqrt(2):
// F(u, v) = sum B(u, y) B(v, x) f(y, x) and back.
struct SeparableDct {
  double basis[8][8];  // [frequency][position]
  SeparableDct() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n) basis[k][n] = (k ? 0.5 : 0.5 * M_SQRT1_2) * std::cos((2 * n + 1) * k * M_PI / 16);
  }
  // inverse false: f(y, x) -> F(u, v); true: F(u, v) -> f(y, x).
  void Run(const double* in, double* out, bool inverse) const {
    double t[64];
    for (int a = 0; a < 8; ++a)
      for (int j = 0; j < 8; ++j) {
        double s = 0;
        for (int i = 0; i < 8; ++i) s += in[8 * a + i] * (inverse ? basis[i][j] : basis[j][i]);
        t[8 * a + j] = s;
      }
    for (int j = 0; j < 8; ++j)
      for (int b = 0; b < 8; ++b) {
        double s = 0;
        for (int i = 0; i < 8; ++i) s += t[8 * i + b] * (inverse ? basis[i][j] : basis[j][i]);
        out[8 * j + b] = s;
      }
  }
};

inline const SeparableDct& ExactDct() {
  static const SeparableDct d;
  return d;
}
inline void ExactForward(const double* f, double* out) { ExactDct().Run(f, out, false); }
inline void ExactInverse(const double* c, double* out) { ExactDct().Run(c, out, true); }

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
