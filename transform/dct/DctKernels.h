// The block kernels of the SIMD DCT classes, as one table: filled with the
// scalar models first, then, after the processor test, with the SSE2
// kernels over the slots they cover. The plain classes use their own
// scalar code; tests and benchmarks run both tables.
#pragma once
#include <cstdint>

namespace dct {

struct DctKernels {
  // A block from natural to butterfly order (the permutation is its own
  // inverse): out[j] = in[bitrev6(j)].
  void (*reorder)(const int16_t* in, int16_t* out);
  // Full-resolution inverse DCTs. `in`: 64 prepared values in butterfly
  // order (DctTables.h); `out`: 64 row-major results.
  // 10-bit: in holds the dequantised coefficients; out the samples 0..1023,
  // or the signed values saturated to 16 bits.
  void (*idct10)(const int16_t* in, bool signedOut, int16_t* out);
  // 8-bit: in holds the coefficients scaled by 16 (8 for signed output);
  // out the samples 0..255 or the signed values.
  void (*idct8)(const int16_t* in, bool signedOut, int16_t* out);
  // Reduced-resolution inverse DCTs: the line values y(m, n) of one block
  // (out[4m + n], lines m = 0..7, columns n = 0..3) from its working block in
  // butterfly order. 10-bit: chroma values carry the level shift of unsigned
  // output unless signedOut; 8-bit: signedOut is not read.
  void (*idct10Reduced)(const int16_t* in, bool luma, bool signedOut, int16_t* out);
  void (*idct8Reduced)(const int16_t* in, bool luma, bool signedOut, int16_t* out);
  // Forward DCTs: a row-major sample block to 64 coefficients in natural
  // order (scaled kernel, cosine kernel, 10-bit kernel).
  void (*fdctScaled)(const int16_t* in, int16_t* out);
  void (*fdctCosine)(const int16_t* in, int16_t* out);
  void (*fdct10)(const int16_t* in, int16_t* out);
  // The dividing order: 64 zig-zag coefficients divided by their divisors
  // in single precision, rounded to nearest (ties to even) and saturated to
  // 16 bits; a quotient that is not a number or leaves the 32-bit range
  // gives -32768.
  void (*divide)(const int16_t* zigzag, const float* divisors, int16_t* out);
};

// Every slot holds the scalar model.
const DctKernels& DctModelKernels();
// The kernels the SIMD classes use: the SSE2 kernels when the processor
// test passes, the scalar models otherwise.
const DctKernels& DctActiveKernels();

// Fills the slots that have an SSE2 kernel (DctKernelsSse2.cpp).
void FillSse2Kernels(DctKernels& k);

}  // namespace dct
