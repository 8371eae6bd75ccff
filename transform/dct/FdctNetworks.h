// The passes of the forward DCT kernels, written once over a value type
// (S32 for the scalar forms, V32 for the SSE2 kernels on eight rows or
// columns at once). Exact integer arithmetic for samples in range; shifts
// are arithmetic. The first pass takes the eight samples of one row and
// gives its eight horizontal frequencies; the second takes one horizontal
// frequency of the eight rows and gives the eight vertical frequencies.
#pragma once
#include <cstdint>

#include "transform/dct/DctArith.h"

namespace dct {

// The scaled kernel (Lee's factorisation, odd inputs scaled by
// 1/(2 cos((2k+1)pi/16))), first pass.
template <class T>
AVCI_DCT_INLINE void FdctScaledPass1(const T x[8], T r[8]) {
  const T s07 = (x[0] + x[7]) << 5, s16 = (x[1] + x[6]) << 5;
  const T s25 = (x[2] + x[5]) << 5, s34 = (x[3] + x[4]) << 5;
  const T o0 = ((x[0] - x[7]) * 16705 + 512) >> 10, o1 = ((x[1] - x[6]) * 19705 + 512) >> 10;
  const T o2 = ((x[2] - x[5]) * 29490 + 512) >> 10, o3 = ((x[3] - x[4]) * 20995 + 128) >> 8;
  r[0] = (s07 + s34) + (s16 + s25);
  r[4] = (s07 + s34) - (s16 + s25);
  const T e0 = ((s07 - s34) * 17734 + 16384) >> 15, e1 = ((s16 - s25) * 21407 + 8192) >> 14;
  r[6] = ((e0 - e1) * 23170 + 16384) >> 15;
  r[2] = e0 + e1 + r[6];
  const T m0 = o0 + o3, m1 = o1 + o2;
  const T p0 = ((o0 - o3) * 17734 + 16384) >> 15, p1 = ((o1 - o2) * 21407 + 8192) >> 14;
  r[7] = ((p0 - p1) * 23170 + 16384) >> 15;
  const T h = (((m0 - m1) >> 1) * 23170 + 8192) >> 14;
  r[1] = (m0 + m1) + (p0 + p1 + r[7]);
  r[3] = (p0 + p1 + r[7]) + h;
  r[5] = h + r[7];
}

// Scaled kernel, second pass. wLow/wHigh: the output weights for the
// vertical frequencies 0 and 4 and for the others (they depend on the
// horizontal frequency, a lane of the SSE2 form).
template <class T>
AVCI_DCT_INLINE void FdctScaledPass2(const T y[8], T wLow, T wHigh, T f[8]) {
  const T a0 = (y[0] + y[7] + 1) >> 1, a1 = (y[1] + y[6] + 1) >> 1;
  const T a2 = (y[2] + y[5] + 1) >> 1, a3 = (y[3] + y[4] + 1) >> 1;
  const T b0 = ((y[0] - y[7]) * 8352 + 16384) >> 15, b1 = ((y[1] - y[6]) * 9852 + 16384) >> 15;
  const T b2 = ((y[2] - y[5]) * 14745 + 16384) >> 15, b3 = ((y[3] - y[4]) * 20995 + 8192) >> 14;
  const T f0 = ((a0 - a3) * 8867 + 8192) >> 14, f1 = ((a1 - a2) * 21407 + 8192) >> 14;
  const T k0 = ((b0 - b3) * 8867 + 8192) >> 14, k1 = ((b1 - b2) * 21407 + 8192) >> 14;
  T z[8];
  z[0] = (a0 + a3) + (a1 + a2);
  z[4] = (a0 + a3) - (a1 + a2);
  z[6] = ((f0 - f1) * 11585 + 8192) >> 14;
  z[2] = f0 + f1 + z[6];
  z[7] = ((k0 - k1) * 11585 + 8192) >> 14;
  const T q = (((b0 + b3) - (b1 + b2)) * 11585 + 8192) >> 14;
  z[1] = ((b0 + b3) + (b1 + b2)) + (k0 + k1 + z[7]);
  z[3] = (k0 + k1 + z[7]) + q;
  z[5] = q + z[7];
  for (int u = 0; u < 8; ++u)
    f[u] = (z[u] * ((u & 3) == 0 ? wLow : wHigh) + ((u & 1) ? 524287 : 524288)) >> 20;
}

// The cosine kernel (Loeffler, Ligtenberg and Moschytz, Q15 cosines), first
// pass; also the first pass of the 10-bit kernel.
template <class T>
AVCI_DCT_INLINE void FdctCosinePass1(const T x[8], T r[8]) {
  const T s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
  const T d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
  r[0] = ((s07 + s34) + (s16 + s25)) << 15;
  r[4] = ((s07 + s34) - (s16 + s25)) << 15;
  const T e0 = s07 - s34, e1 = s16 - s25;
  r[2] = e1 * 12540 + e0 * 30274;
  r[6] = e0 * 12540 - e1 * 30274;
  const T a = d34 * 27246 + d07 * 18205, b = d07 * 27246 - d34 * 18205;
  const T c = d25 * 32138 + d16 * 6393, d = d16 * 32138 - d25 * 6393;
  r[1] = (c + b) + (a + d);
  r[7] = (c + b) - (a + d);
  r[3] = b - c;
  r[5] = a - d;
}

// Output weights of the cosine second passes, by horizontal frequency v:
// "even" is v in {0, 1, 4, 7}.
struct CosineWeights {
  static bool Even(uint32_t v) { return v == 0 || v == 1 || v == 4 || v == 7; }
  static int32_t Wa(uint32_t v) { return Even(v) ? 16383 : 23170; }
  static int32_t Wb(uint32_t v) { return Even(v) ? 23170 : 32767; }
};

// Cosine kernel, second pass (8-bit). M is the lane mask type of Select.
template <class T, class M>
AVCI_DCT_INLINE void FdctCosinePass2(const T c[8], T wa, T wb, M even, T f[8]) {
  auto r13 = [](T x) { return (x + 4096) >> 13; };
  auto q15 = [](T x) { return (x + 16384) >> 15; };
  auto out = [](T x) { return (x + 262144) >> 19; };
  const T s07 = c[0] + c[7], s16 = c[1] + c[6], s25 = c[2] + c[5], s34 = c[3] + c[4];
  const T d07 = r13(c[0] - c[7]), d16 = r13(c[1] - c[6]), d25 = r13(c[2] - c[5]), d34 = r13(c[3] - c[4]);
  const T e0 = r13(s07 - s34), e1 = r13(s16 - s25);
  const T a = d34 * 27246 + d07 * 18205, b = d07 * 27246 - d34 * 18205;
  const T cc = d25 * 32138 + d16 * 6393, d = d16 * 32138 - d25 * 6393;
  f[0] = out(r13((s07 + s34) + (s16 + s25)) * wa);
  f[4] = out(r13((s07 + s34) - (s16 + s25)) * wa);
  f[2] = out(q15(e1 * 12540 + e0 * 30274) * wb);
  f[6] = out(q15(e0 * 12540 - e1 * 30274) * wb);
  f[3] = out(q15(b - cc) * wb);
  f[5] = Select(even, out(q15(a - d) * 23170), out(a - d));
  const T g = Select(even, (a + d) >> 1, ((((a + d) >> 1) + 8192) >> 14) * 23170);
  const T k = Select(even, (cc + b) >> 1, ((((cc + b) >> 1) + 8192) >> 14) * 23170);
  f[1] = out(g + k);
  f[7] = out(k - g);
}

// 10-bit kernel, second pass (scaled for the larger 10-bit values).
template <class T, class M>
AVCI_DCT_INLINE void Fdct10Pass2(const T c[8], T wa, T wb, M even, T f[8]) {
  auto r14 = [](T x) { return (x + 8192) >> 14; };
  auto out = [](T x) { return (x + 65536) >> 17; };
  auto sc = [&](T t, auto w) { return out((t * w) >> 2); };
  const T a0 = (c[0] + c[7] + 1) >> 1, a1 = (c[1] + c[6] + 1) >> 1;
  const T a2 = (c[2] + c[5] + 1) >> 1, a3 = (c[3] + c[4] + 1) >> 1;
  const T d07 = r14(c[0] - c[7]), d16 = r14(c[1] - c[6]), d25 = r14(c[2] - c[5]), d34 = r14(c[3] - c[4]);
  const T c0 = (a0 + a3 + 1) >> 1, c1 = (a1 + a2 + 1) >> 1;
  const T e0 = r14(a0 - a3), e1 = r14(a1 - a2);
  const T a = (d34 * 27246 + d07 * 18205 + 1) >> 1, b = (d07 * 27246 - d34 * 18205 + 1) >> 1;
  const T cc = (d25 * 32138 + d16 * 6393 + 1) >> 1, d = (d16 * 32138 - d25 * 6393 + 1) >> 1;
  f[0] = sc((c0 + c1 + 1024) >> 11, wa);
  f[4] = sc((c0 - c1 + 1024) >> 11, wa);
  f[2] = sc((e1 * 12540 + e0 * 30274 + 4096) >> 13, wb);
  f[6] = sc((e0 * 12540 - e1 * 30274 + 4096) >> 13, wb);
  f[3] = sc((b - cc + 4096) >> 13, wb);
  f[5] = Select(even, sc((a - d + 4096) >> 13, 23170), out(a - d));
  const T g = Select(even, (a + d) >> 1, (((((a + d) >> 1) + 4096) >> 13) * 23170) >> 1);
  const T k = Select(even, (cc + b) >> 1, (((((cc + b) >> 1) + 4096) >> 13) * 23170) >> 1);
  f[1] = out(g + k);
  f[7] = out(k - g);
}

}  // namespace dct
