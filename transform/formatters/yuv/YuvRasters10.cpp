/*
 * Packs 10-bit planes into the 2.14, split 2_8, float and V210 rasters with plain code, and builds
 * the kernel tables that pair these packers with their SIMD counterparts. Every packer reads its
 * input through Sample, so masking and clamping happen before any format arithmetic. The three
 * packers with a selectable component order share InOrder, while V210 has one fixed order.
 */
#include "transform/formatters/yuv/YuvRasters10.h"

#include <cstring>

namespace avci {
namespace {

// The mask comes before the clamp: with a range of 4 to 1019, a word of 1025 becomes 1 and then 4,
// not 1019.
inline uint32_t Sample(uint16_t s, const PackPolicy& p) {
  const uint32_t x = s & 1023u;
  return x < p.inLo ? p.inLo : x > p.inHi ? p.inHi : x;
}

// Byte stores fix the little-endian layout on any host and need no alignment.
inline void Put32(uint8_t* o, uint32_t v) {
  o[0] = uint8_t(v);
  o[1] = uint8_t(v >> 8);
  o[2] = uint8_t(v >> 16);
  o[3] = uint8_t(v >> 24);
}

// The four samples of a pair in raster order: order 2 Cb Y0 Cr Y1, any other
// code Y0 Cb Y1 Cr.
template <class T>
inline void InOrder(uint32_t order, T y0, T u, T y1, T v, T* s) {
  if (order == 2) {
    s[0] = u; s[1] = y0; s[2] = v; s[3] = y1;
  } else {
    s[0] = y0; s[1] = u; s[2] = y1; s[3] = v;
  }
}

}  // namespace

// Black 64 gives 4096 - 4096 = 0, and 940 gives 56064 / 56064, about 1.0. For ten-bit x the mask
// changes nothing, as 1023 * 64 is 65472.
float LumaFloat(uint32_t x) {
  return float(int32_t((x * 64u) & 0xFFFFu) - 4096) * FloatFromBits(kLumaScaleBits);
}
// The neutral value 512 gives 0; 64 and 960 give about -0.5 and 0.5.
float ChromaFloat(uint32_t x) {
  return float(int32_t((x * 64u) & 0xFFFFu) - 32768) * FloatFromBits(kChromaScaleBits);
}

// One sample type per raster: the four samples of each pair converted by
// luma and chroma, stored little-endian in raster order.
template <class T, class Luma, class Chroma>
inline void PackConverted(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                          uint8_t* out, uint32_t order, const PackPolicy& p, Luma luma, Chroma chroma) {
  // The step follows the sample type: 8 bytes a pair for 16-bit samples and 16 for floats.
  for (uint32_t m = 0; m < pairs; ++m, out += 4 * sizeof(T)) {
    T s[4];
    InOrder<T>(order, luma(Sample(y[2 * m], p)), chroma(Sample(cb[m], p)), luma(Sample(y[2 * m + 1], p)),
               chroma(Sample(cr[m], p)), s);
    std::memcpy(out, s, sizeof s);  // little-endian
  }
}

// In 2.14 terms 16384 is 1.0: luma 940 gives 67110777 >> 12 = 16384, and chroma 960 gives 8192, or
// 0.5.
void Pack214Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                  uint8_t* out, uint32_t order, PackPolicy p) {
  PackConverted<int16_t>(y, cb, cr, pairs, out, order, p, Luma214, Chroma214);
}

void PackFloatPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    uint8_t* out, uint32_t order, PackPolicy p) {
  PackConverted<float>(y, cb, cr, pairs, out, order, p, LumaFloat, ChromaFloat);  // IEEE singles
}

void PackSplitPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    SplitRow out, uint32_t order, PackPolicy p) {
  for (uint32_t m = 0; m < pairs; ++m) {
    uint32_t s[4];
    InOrder<uint32_t>(order, Sample(y[2 * m], p), Sample(cb[m], p), Sample(y[2 * m + 1], p),
                      Sample(cr[m], p), s);
    // Collects the low two bits of the four samples, first sample lowest. Samples 513, 514, 515,
    // 512 store 128 four times in the MSB plane and 1 + 8 + 48 = 57 in the LSB plane.
    uint32_t low = 0;
    for (int i = 0; i < 4; ++i) {
      out.msb[4 * m + i] = uint8_t(s[i] >> 2);
      low |= (s[i] & 3u) << (2 * i);
    }
    out.lsb[m] = uint8_t(low);
  }
}

// Groups of six pixels; a last group of 2 or 4 pixels writes the words its
// samples reach (2: words 0 and 1, 4: words 0 to 2), unused fields 0.
void PackV210Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t, PackPolicy p) {
  uint32_t s[12];
  for (uint32_t m = 0; m < pairs; m += 3) {
    const uint32_t n = pairs - m < 3 ? pairs - m : 3;  // pairs in this group
    for (uint32_t k = 0; k < 3; ++k) {
      const bool in = k < n;
      // Absent samples skip the clamp, so they stay 0 even when the policy's lower bound is
      // higher.
      s[4 * k] = in ? Sample(cb[m + k], p) : 0;
      s[4 * k + 1] = in ? Sample(y[2 * (m + k)], p) : 0;
      s[4 * k + 2] = in ? Sample(cr[m + k], p) : 0;
      s[4 * k + 3] = in ? Sample(y[2 * (m + k) + 1], p) : 0;
    }
    // A group holds 4 samples per pair and 3 per word, so one pair needs 2 words and two pairs
    // need 3. Four pairs thus write 4 + 2 words, 24 bytes.
    const uint32_t words = n == 3 ? 4 : n == 2 ? 3 : 2;
    for (uint32_t w = 0; w < words; ++w, out += 4)
      Put32(out, s[3 * w] | s[3 * w + 1] << 10 | s[3 * w + 2] << 20);
  }
}

namespace {
const PackedKernels k214Plain = {Pack214Plain, AveragePlain, ClampPlain};
const PackedKernels k214Sse2 = {Pack214Sse2, AverageSse2, ClampSse2};
const SplitKernels kSplitPlain = {PackSplitPlain, AveragePlain, ClampPlain};
const SplitKernels kSplitSse2 = {PackSplitSse2, AverageSse2, ClampSse2};
const PackedKernels kFloatPlain = {PackFloatPlain, AveragePlain, ClampPlain};
const PackedKernels kFloatSse2 = {PackFloatSse2, AverageSse2, ClampSse2};
const PackedKernels kV210Plain = {PackV210Plain, AveragePlain, ClampPlain};
// Packs with the plain code; only averaging and clamping use SSE2 here.
const PackedKernels kV210Sse2 = {PackV210Plain, AverageSse2, ClampSse2};
const PackedKernels kV210Sse41 = {PackV210Sse41, AverageSse2, ClampSse41};
}  // namespace

// Entries run plain, SSE2, SSE4.1; null marks a raster with no SSE4.1 table of its own.
const KernelSet<PackedKernels> Fixed214Raster::kKernels{{&k214Plain, &k214Sse2, nullptr}};
const KernelSet<SplitKernels> SplitRaster::kKernels{{&kSplitPlain, &kSplitSse2, nullptr}};
const KernelSet<PackedKernels> FloatRaster::kKernels{{&kFloatPlain, &kFloatSse2, nullptr}};
const KernelSet<PackedKernels> V210Raster::kKernels{{&kV210Plain, &kV210Sse2, &kV210Sse41}};

}  // namespace avci
