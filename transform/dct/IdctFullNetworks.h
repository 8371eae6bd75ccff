// The butterfly networks of the full-resolution inverse DCTs, written once
// over a value type: S32/S16 (DctArith.h) give the scalar forms, V32/V16
// (DctSimd.h) the SSE2 kernels, eight columns at a time.
//
// Both networks take the eight frequencies of one line in butterfly order
// (0, 4, 2, 6, 1, 5, 3, 7) and give the eight positions 0..7 of that line.
#pragma once
#include <cstdint>

#include "transform/dct/DctArith.h"

namespace dct {

template <class T> inline T M15(T v, int32_t k) { return (v * k + 16384) >> 15; }
template <class T> inline T M14(T v, int32_t k) { return (v * k + 8192) >> 14; }
template <class T> inline T M13(T v, int32_t k) { return (v * k + 4096) >> 13; }

// 10-bit, first (horizontal) pass over prescaled inputs s: the outputs are
// halved with rounding.
template <class T>
AVCI_DCT_INLINE void Idct10Pass1(const T s[8], T y[8]) {
  const T ta = M15(s[5] + s[6], 23170), tb = M15(s[2] + s[3], 23170);
  const T tc = M15(s[4] + s[5] + s[6] + s[7], 23170);
  const T e0 = s[0] + s[1], e1 = s[0] - s[1];
  const T u1 = M15(s[2] + tb, 17734), u2 = M14(s[2] - tb, 21407);
  const T g0 = e0 + u1, g1 = e1 + u2, g2 = e1 - u2, g3 = e0 - u1;
  const T o0 = s[4] + ta, o1 = s[4] - ta;
  const T u3 = M15(s[4] + s[6] + tc, 17734), u4 = M14(s[4] + s[6] - tc, 21407);
  const T h0 = M15(o0 + u3, 16705), h1 = M15(o1 + u4, 19705);
  const T h2 = M15(o1 - u4, 29490), h3 = M13(o0 - u3, 20995);
  y[0] = (g0 + h0 + 1) >> 1, y[7] = (g0 - h0 + 1) >> 1;
  y[1] = (g1 + h1 + 1) >> 1, y[6] = (g1 - h1 + 1) >> 1;
  y[2] = (g2 + h2 + 1) >> 1, y[5] = (g2 - h2 + 1) >> 1;
  y[3] = (g3 + h3 + 1) >> 1, y[4] = (g3 - h3 + 1) >> 1;
}

// 10-bit, second (vertical) pass: no prescale, no halving, three products
// of a halved operand; gives the line values q of lines 0..7.
template <class T>
AVCI_DCT_INLINE void Idct10Pass2(const T z[8], T q[8]) {
  const T t1 = M15(z[5] + z[6], 23170), t2 = M15(z[2] + z[3], 23170);
  const T t3 = M15(z[4] + z[5] + z[6] + z[7], 23170);
  const T e0 = z[0] + z[1], e1 = z[0] - z[1];
  const T u1 = M14((z[2] + t2) >> 1, 17734), u2 = M14(z[2] - t2, 21407);
  const T g0 = e0 + u1, g1 = e1 + u2, g2 = e1 - u2, g3 = e0 - u1;
  const T o0 = z[4] + t1, o1 = z[4] - t1;
  const T u3 = M14((z[4] + z[6] + t3) >> 1, 17734), u4 = M14(z[4] + z[6] - t3, 21407);
  const T h0 = M14((o0 + u3) >> 1, 16705), h1 = M14((o1 + u4) >> 1, 19705);
  const T h2 = M15(o1 - u4, 29490), h3 = M13(o0 - u3, 20995);
  q[0] = g0 + h0, q[1] = g1 + h1, q[2] = g2 + h2, q[3] = g3 + h3;
  q[4] = g3 - h3, q[5] = g2 - h2, q[6] = g1 - h1, q[7] = g0 - h0;
}

// 10-bit prescale factors P(a, b) in units of 2^-15: 1/2, 1/sqrt(2) or 1 by
// how many of the two indices are below 2.
inline int32_t Idct10Prescale(uint32_t a, uint32_t b) {
  const int n = (a < 2) + (b < 2);
  return n == 2 ? 16384 : n == 1 ? 23168 : 32767;
}

// Word-width policies of the 8-bit network. Sum/Dif: the values the
// network keeps; OpSum/OpDif: the operands of the rounded products; Prod:
// a rounded product; OutSum/OutDif: the eight outputs.
//
// The SIMD policy (also the scalar model with S16): every sum wraps at 16
// bits, every product saturates.
template <class T>
struct WrapSat16 {
  static T Sum(T a, T b) { return a + b; }
  static T Dif(T a, T b) { return a - b; }
  static T OpSum(T a, T b) { return a + b; }
  static T OpDif(T a, T b) { return a - b; }
  static T Prod(T x, int32_t k, int32_t round, int shift) { return MulRoundSat(x, k, round, shift); }
  static T OutSum(T a, T b) { return a + b; }
  static T OutDif(T a, T b) { return a - b; }
};

// The plain class: kept values wrap at 16 bits, but a product's operand is
// the exact sum of its two 16-bit operands, the product is exact before its
// result wraps, and the outputs are exact sums.
struct Plain8Policy {
  using T = int32_t;
  static T Sum(T a, T b) { return W16(int64_t(a) + b); }
  static T Dif(T a, T b) { return W16(int64_t(a) - b); }
  static T OpSum(T a, T b) { return a + b; }
  static T OpDif(T a, T b) { return a - b; }
  static T Prod(T x, int32_t k, int32_t round, int shift) {
    return W16(Sra(int64_t(x) * k + round, shift));
  }
  static T OutSum(T a, T b) { return a + b; }
  static T OutDif(T a, T b) { return a - b; }
};

// The 8-bit network (inputs X0..X7 = frequencies 0, 4, 2, 6, 1, 5, 3, 7).
template <class P, class T>
AVCI_DCT_INLINE void Idct8Butterfly(const T x[8], T y[8]) {
  const T a = P::Sum(x[0], x[1]), b = P::Dif(x[0], x[1]);
  const T m1 = P::Prod(P::OpSum(x[2], x[3]), 23170, 16384, 15);
  const T f = P::Prod(P::OpSum(x[2], m1), 17734, 16384, 15);
  const T g = P::Prod(P::OpDif(x[2], m1), 21407, 8192, 14);
  const T e0 = P::Sum(a, f), e3 = P::Dif(a, f), e1 = P::Sum(b, g), e2 = P::Dif(b, g);
  const T h = P::Prod(P::OpSum(x[5], x[6]), 23170, 16384, 15);
  const T p = P::Sum(x[4], h), q = P::Dif(x[4], h), r = P::Sum(x[6], x[4]), s = P::Sum(x[7], x[5]);
  const T m2 = P::Prod(P::OpSum(s, r), 23170, 16384, 15);
  const T n1 = P::Prod(P::OpSum(r, m2), 17734, 16384, 15);
  const T n2 = P::Prod(P::OpDif(r, m2), 21407, 8192, 14);
  const T o0 = P::Prod(P::OpSum(p, n1), 16705, 16384, 15);
  const T o1 = P::Prod(P::OpSum(q, n2), 19705, 16384, 15);
  const T o2 = P::Prod(P::OpDif(q, n2), 29490, 16384, 15);
  const T o3 = P::Prod(P::OpDif(p, n1), 20995, 4096, 13);
  y[0] = P::OutSum(e0, o0), y[1] = P::OutSum(e1, o1), y[2] = P::OutSum(e2, o2);
  y[3] = P::OutSum(e3, o3), y[4] = P::OutDif(e3, o3), y[5] = P::OutDif(e2, o2);
  y[6] = P::OutDif(e1, o1), y[7] = P::OutDif(e0, o0);
}

}  // namespace dct
