// Scalar arithmetic of the DCT networks: the word widths the classes keep
// (wrapping 16- and 32-bit values, saturation) as small value types whose
// operators behave like one lane of the SSE2 kernels. A network written once
// as a template over the value type runs as the scalar model (these types)
// and as the SSE2 kernel (DctSimd.h), so the two can be compared bit for bit.
#pragma once
#include <cstdint>

// The networks are written as small functions over value types; their
// SSE2 forms only perform when every step is inlined into the kernel.
#define AVCI_DCT_INLINE inline __attribute__((always_inline))

namespace dct {

// x reduced to a 16-bit two's-complement value.
inline int32_t W16(int64_t x) { return int16_t(uint16_t(uint64_t(x))); }
// x reduced to a 32-bit two's-complement value.
inline int32_t W32(int64_t x) { return int32_t(uint32_t(uint64_t(x))); }
inline int32_t Sat16(int64_t x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : int32_t(x); }
inline int32_t Clamp(int64_t x, int32_t lo, int32_t hi) {
  return x < lo ? lo : x > hi ? hi : int32_t(x);
}
// Arithmetic shift right (towards minus infinity) of a 64-bit value.
inline int64_t Sra(int64_t x, int n) { return x >= 0 ? x >> n : ~((~x) >> n); }

// One 32-bit lane: sums, differences and products wrap modulo 2^32, shifts
// right are arithmetic.
struct S32 {
  int32_t v;
};
inline S32 operator+(S32 a, S32 b) { return {W32(int64_t(a.v) + b.v)}; }
inline S32 operator-(S32 a, S32 b) { return {W32(int64_t(a.v) - b.v)}; }
inline S32 operator+(S32 a, int32_t k) { return {W32(int64_t(a.v) + k)}; }
inline S32 operator*(S32 a, int32_t k) { return {W32(int64_t(a.v) * k)}; }
inline S32 operator*(S32 a, S32 k) { return {W32(int64_t(a.v) * k.v)}; }
inline S32 operator>>(S32 a, int n) { return {int32_t(Sra(a.v, n))}; }
inline S32 operator<<(S32 a, int n) { return {W32(int64_t(uint64_t(uint32_t(a.v)) << n))}; }
inline S32 Sat16(S32 a) { return {Sat16(a.v)}; }
inline S32 Min(S32 a, S32 b) { return {a.v < b.v ? a.v : b.v}; }
inline S32 Max(S32 a, S32 b) { return {a.v > b.v ? a.v : b.v}; }
// Lane-wise choice: mask all ones takes a, zero takes b.
inline S32 Select(bool m, S32 a, S32 b) { return m ? a : b; }

// One 16-bit lane: sums, differences and left shifts wrap modulo 2^16.
struct S16 {
  int32_t v;  // always in -32768..32767
};
inline S16 operator+(S16 a, S16 b) { return {W16(int64_t(a.v) + b.v)}; }
inline S16 operator-(S16 a, S16 b) { return {W16(int64_t(a.v) - b.v)}; }
inline S16 operator+(S16 a, int32_t k) { return {W16(int64_t(a.v) + k)}; }
inline S16 operator<<(S16 a, int n) { return {W16(int64_t(a.v) * (int64_t(1) << n))}; }
inline S16 operator>>(S16 a, int n) { return {int32_t(Sra(a.v, n))}; }
// High half of the signed product, floor(a x k / 65536).
inline S16 MulHi(S16 a, int32_t k) { return {int32_t(Sra(int64_t(a.v) * k, 16))}; }
inline S16 MulHi(S16 a, S16 k) { return MulHi(a, k.v); }
// floor((a x k + round) >> shift) saturated to 16 bits (the multiply-add of
// (value, 1) with (constant, round) pairs, shift and saturating pack).
inline S16 MulRoundSat(S16 a, int32_t k, int32_t round, int shift) {
  return {Sat16(Sra(int64_t(a.v) * k + round, shift))};
}
inline S16 Min(S16 a, S16 b) { return {a.v < b.v ? a.v : b.v}; }
inline S16 Max(S16 a, S16 b) { return {a.v > b.v ? a.v : b.v}; }
// floor((a + b + 1) / 2) of unsigned lanes.
inline S16 AvgU(S16 a, S16 b) {
  return {W16((uint32_t(uint16_t(a.v)) + uint16_t(b.v) + 1) >> 1)};
}

}  // namespace dct
