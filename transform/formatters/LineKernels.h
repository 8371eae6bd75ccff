// Line kernels of the output formatters and the tables that hold them.
//
// A raster's kernel set is filled plain first, then SSE2, then SSE4.1, then
// AVX2: a level that leaves a slot empty keeps the level below. The processor test
// picks the level once (Isa); nothing else chooses between variants.
//
// Every SIMD kernel uses unaligned loads and stores and hands the part of
// the line that does not fill a whole step to the plain kernel with the same
// policy, so any width, pitch or alignment gives the plain kernel's bytes.
#pragma once
#include <cstdint>

namespace avci {

// The policy record of a formatter class: the documented differences
// between the plain and the SIMD class of one raster. The plain class run
// with the SIMD class's record gives the SIMD class's bytes.
struct PackPolicy {
  uint16_t lo = 0;              // output clamp of the integer packed rasters (bytes or words)
  uint16_t hi = 0xFFFF;
  int32_t unknownChromaResult = 0;  // status for a chroma code other than 1 and 256
  uint16_t inLo = 0;            // clamp of every 10-bit input, after conversion, before averaging
                                // (unless averageBeforeClamp)
  uint16_t inHi = 0xFFFF;
  bool layoutCheck420 = true;   // 4:2:0 calls take the layout step too (-3, lineElements)
  bool quarterRowsByFour = false;  // quarter 4:2:2: rows / 4 lines, else ceil((rows / 2) / 2)
  bool averageBeforeClamp = false; // 4:2:0: the mean of the unclamped rows, clamped by the pack
  uint32_t reducedOtherOrder = 1;  // reduced resolution: the order written for codes other than 1 and 2
  bool ClampsInput() const { return inLo != 0 || inHi < 1023; }
};

// A policy or description record written as the list of what it changes
// from the defaults: With<PackPolicy>([](auto& p) { p.inLo = 4, p.inHi = 1019; }).
template <class T, class Change>
constexpr T With(Change change) {
  T t{};
  change(t);
  return t;
}
// The same from another record: With(base, [](auto& p) { ... }).
template <class T, class Change>
constexpr T With(T base, Change change) {
  change(base);
  return base;
}

// Kernels over one line. pack: `pairs` pixel pairs of luma y[2m], y[2m+1]
// with chroma cb[m], cr[m], in component order 2 (Cb Y0 Cr Y1) or any other
// code as order 1 (Y0 Cb Y1 Cr), with the policy's clamps.
// average: out[i] = (a[i] + b[i] + 1) >> 1. clamp: out[i] = min(hi, max(lo, in[i])).
template <class Dest>
struct LineKernels {
  void (*pack)(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
               Dest out, uint32_t componentOrder, PackPolicy policy);
  void (*average)(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
  void (*clamp)(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi);
};

enum class Isa : uint8_t { kPlain, kSse2, kSse41, kAvx2 };
// The best level the processor test found (at least SSE2 where the SIMD
// classes are built).
Isa ProcessorIsa();

template <class K>
struct KernelSet {
  const K* level[4];  // plain, SSE2, SSE4.1, AVX2; null: the level below
  const K& For(Isa isa) const {
    for (int i = int(isa); i > 0; --i)
      if (level[i]) return *level[i];
    return *level[0];
  }
};

// The raster-independent kernels.
void AveragePlain(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
void AverageSse2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
void ClampPlain(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi);
void ClampSse2(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi);
void ClampSse41(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi);
void AverageAvx2(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);

}  // namespace avci
