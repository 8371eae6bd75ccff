// The networks of the half- and quarter-resolution inverse DCTs that run in
// 16-bit lanes, written once over S16 (scalar) and V16 (SSE2, eight lanes):
// the 10-bit pair's (both classes compute alike) and the SIMD 8-bit class's.
// Sums, differences and left shifts wrap at 16 bits; H is the high half of
// the signed product. Pass 1 takes the rows R0..R7 of the block in
// butterfly order (lane j = vertical frequency bitrev3(j)) and gives four
// column vectors; pass 2 takes the eight vertical values of one column
// (lanes = the four columns) and gives the eight line values.
#pragma once
#include <cstdint>

#include "transform/dct/DctArith.h"

namespace dct {

template <class T> inline T H(T v, int32_t k) { return MulHi(v, k); }

// ---- 10-bit ----

// Chroma pass 1: K1/K2 are the prescale vectors (16384/23168 and
// 23168/32764 by lane).
template <class T>
AVCI_DCT_INLINE void Idct10ChromaPass1(const T r[8], T k1, T k2, T c[4]) {
  T a[8];
  a[0] = MulHi(r[0], k1), a[1] = MulHi(r[1], k1);
  for (int k = 2; k < 8; ++k) a[k] = MulHi(r[k], k2);
  const T t1 = H((a[5] + a[6]) << 1, 23170), t2 = H((a[3] + a[2]) << 1, 23170);
  const T t3 = H((a[7] + a[5] + a[6] + a[4]) << 1, 23170);
  const T e = a[0] + a[1], f = a[0] - a[1];
  const T u1 = H((a[2] + t2) << 1, 17734), u2 = H((a[2] - t2) << 1, 21407) << 1;
  const T o0 = a[4] + t1, o1 = a[4] - t1;
  const T u3 = H(a[4] + a[6] + t3, 17734) << 1, u4 = H((a[4] + a[6] - t3) << 1, 21407) << 1;
  const T h0 = H(o0 + u3, 8352), h3 = H((o0 - u3) << 2, 20995);
  const T h1 = H(o1 + u4, 9852), h2 = H((o1 - u4) << 1, 14745);
  c[0] = e + u1 + (h0 << 2);
  c[1] = f - u2 + (h2 << 1);
  c[2] = e - u1 - (h3 << 1);
  c[3] = f + u2 - (h1 << 2);
}

// Chroma pass 2 with the bias L (8200 unsigned, 8 signed).
template <class T>
AVCI_DCT_INLINE void Idct10ChromaPass2(const T b[8], int32_t bias, T y[8]) {
  const T t1 = H((b[5] + b[6]) << 1, 23170), m = H((b[3] + b[2]) << 1, 23170);
  const T t3 = H(b[7] + b[5] + b[6] + b[4], 23170) << 1;
  const T bb = b[0] + bias;
  const T s0 = bb + b[1], s1 = bb - b[1];
  const T u1 = H(b[2] + m, 17734) << 1, u2 = H((b[2] - m) << 1, 21407) << 1;
  const T g0 = s0 + u1, g3 = s0 - u1, g1 = s1 + u2, g2 = s1 - u2;
  const T o0 = b[4] + t1, o1 = b[4] - t1, z = b[6] + b[4];
  const T u3 = H(z + t3, 17734) << 1, u4 = H((z - t3) << 1, 21407) << 1;
  const T h0 = H(o0 + u3, 8352) << 2, h3 = H((o0 - u3) << 1, 20995) << 2;
  const T h1 = H(o1 + u4, 9852) << 2, h2 = H(o1 - u4, 14745) << 2;
  y[0] = g0 + h0, y[1] = g1 + h1, y[2] = g2 + h2, y[3] = g3 + h3;
  y[4] = g3 - h3, y[5] = g2 - h2, y[6] = g1 - h1, y[7] = g0 - h0;
}

// Luma pass 1 over R0, R2, R4, R6 with the prescale vectors Ka, Kb, Kc.
template <class T>
AVCI_DCT_INLINE void Idct10LumaPass1(const T r[8], T ka, T kb, T kc, T c[4]) {
  const T p0 = MulHi(r[0], ka), p2 = MulHi(r[2], kb);
  const T p1 = MulHi(r[4], kc) << 1, p3 = MulHi(r[6], kc);
  const T e = (p0 << 1) + (p2 << 1), f = (p0 << 1) - (p2 << 1);
  const T t = H((p3 << 1) + p1, 23170) << 1;
  const T w1 = H(p1 + t, 17734) << 1, w2 = H(p1 - t, 21407) << 2;
  c[0] = e + w1, c[1] = f + w2, c[2] = f - w2, c[3] = e - w1;
}

template <class T>
AVCI_DCT_INLINE void Idct10LumaPass2(const T b[8], T y[8]) {
  const T t1 = H(b[5] + b[6], 23170) << 1, m = H(b[3] + b[2], 23170) << 1;
  const T t3 = H(b[7] + b[5] + b[6] + b[4], 23170) << 1;
  const T s0 = b[0] + b[1], s1 = b[0] - b[1];
  const T u1 = H(m + b[2], 17734) << 1, u2 = H(b[2] - m, 21407) << 2;
  const T e0 = s0 + u1, e1 = s0 - u1, e2 = s1 + u2, e3 = s1 - u2;
  const T z = b[6] + b[4], o0 = b[4] + t1, o1 = b[4] - t1;
  const T u3 = H(t3 + z, 17734) << 1, u4 = H(z - t3, 21407) << 2;
  const T q0 = o0 + u3, q1 = o0 - u3, q2 = o1 + u4, q3 = o1 - u4;
  const T h0 = H(q0, 8352) << 2, h1 = H(q1, 20995) << 3, h2 = H(q2, 9852) << 2, h3 = H(q3, 14745) << 2;
  y[0] = e0 + h0, y[1] = e2 + h2, y[2] = e3 + h3, y[3] = e1 + h1;
  y[4] = e1 - h1, y[5] = e3 - h3, y[6] = e2 - h2, y[7] = e0 - h0;
}

// Prescale factors by lane j (vertical index) and row kind: lanes 0 and 1
// take the first value.
struct Reduced10Prescale {
  static int32_t K1(uint32_t j) { return j < 2 ? 16384 : 23168; }
  static int32_t K2(uint32_t j) { return j < 2 ? 23168 : 32764; }
  static int32_t Ka(uint32_t j) { return j < 2 ? 4096 : 5792; }
  static int32_t Kb(uint32_t j) { return j < 2 ? 4095 : 5791; }
  static int32_t Kc(uint32_t j) { return j < 2 ? 5792 : 8191; }
};

// ---- 8-bit (the SIMD class) ----

// Chroma pass 1 over prescaled rows Y0..Y7.
template <class T>
AVCI_DCT_INLINE void Idct8ChromaPass1(const T y[8], T p[4]) {
  const T a0 = (y[0] << 1) + (y[1] << 1), a1 = (y[0] << 1) - (y[1] << 1);
  const T t = H((y[2] << 2) + (y[3] << 2), 23170);
  const T b0 = H((y[2] << 2) + (t << 1), 17734), b1 = H((y[2] << 2) - (t << 1), 21407) << 1;
  const T g0 = a0 + b0, g1 = a1 + b1, g2 = a1 - b1, g3 = a0 - b0;
  const T h = H((y[5] << 2) + (y[6] << 2), 23170);
  const T s = H((y[4] << 1) + (y[5] << 1) + (y[6] << 1) + (y[7] << 1), 23170) << 1;
  const T d0 = H((y[4] << 1) + (y[6] << 1) + s, 17734) << 1;
  const T d1 = H((y[4] << 2) + (y[6] << 2) - (s << 1), 21407) << 1;
  const T y4 = y[4] << 1;
  const T e0 = y4 + h + d0, e1 = y4 - h + d1, e2 = y4 - h - d1, e3 = y4 + h - d0;
  p[0] = g0 + (H(e0, 8352) << 2);
  p[1] = g2 + (H(e2 << 1, 14745) << 1);
  p[2] = g3 - (H(e3 << 2, 20995) << 1);
  p[3] = g1 - (H(e1, 9852) << 2);
}

// Luma pass 1 over prescaled rows Z0, Z2, Z4, Z6 (z[0], z[2], z[4], z[6]).
template <class T>
AVCI_DCT_INLINE void Idct8LumaPass1(const T z[8], T p[4]) {
  const T m = H((z[4] << 1) + (z[6] << 1), 23170);
  const T b0 = H(z[4] + m, 17734), b1 = H((z[4] << 1) - (m << 1), 21407);
  p[0] = z[0] + z[2] + (b0 << 1);
  p[1] = z[0] - z[2] + (b1 << 1);
  p[2] = z[0] - z[2] - (b1 << 1);
  p[3] = z[0] + z[2] - (b0 << 1);
}

template <class T>
AVCI_DCT_INLINE void Idct8ReducedPass2(const T q[8], bool luma, T v[8]) {
  const T a0 = q[0] + q[1], a1 = q[0] - q[1];
  T b0, b1;
  if (luma) {
    const T t = H(q[2] + q[3], 23170);
    b0 = H(q[2] + (t << 1), 17734) << 1, b1 = H((q[2] << 1) - (t << 2), 21407) << 1;
  } else {
    const T t = H((q[2] << 1) + (q[3] << 1), 23170);
    b0 = H(q[2] + t, 17734) << 1, b1 = H((q[2] << 1) - (t << 1), 21407) << 1;
  }
  const T g0 = a0 + b0, g1 = a1 + b1, g2 = a1 - b1, g3 = a0 - b0;
  const T h = H((q[5] << 1) + (q[6] << 1), 23170);
  const T s = H(q[4] + q[5] + q[6] + q[7], 23170);
  const T d0 = H(q[4] + q[6] + (s << 1), 17734) << 1;
  const T d1 = H((q[4] << 1) + (q[6] << 1) - (s << 2), 21407) << 1;
  const T e0 = q[4] + h + d0, e1 = q[4] - h + d1, e2 = q[4] - h - d1, e3 = q[4] + h - d0;
  const T o0 = H(e0, 8352) << 2, o1 = H(e1, 9852) << 2, o2 = H(e2, 14745) << 2;
  const T o3 = H(e3 << 1, 20995) << 2;
  v[0] = g0 + o0, v[1] = g1 + o1, v[2] = g2 + o2, v[3] = g3 + o3;
  v[4] = g3 - o3, v[5] = g2 - o2, v[6] = g1 - o1, v[7] = g0 - o0;
}

// Prescale factors of the SIMD 8-bit class for element 8r + c.
inline int32_t Reduced8ChromaK(uint32_t r, uint32_t c) {
  const int n = (r < 2) + (c < 2);
  return n == 2 ? 16384 : n == 1 ? 23168 : 32764;
}
inline int32_t Reduced8LumaK(uint32_t r, uint32_t c) {
  switch (r) {
    case 0: return c < 2 ? 4096 : 5792;
    case 2: return c < 2 ? 4095 : 5791;
    default: return c < 2 ? 5792 : 8191;
  }
}

}  // namespace dct
