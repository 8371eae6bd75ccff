/*
 * Packs separate 10-bit luma and chroma lines into interleaved 4:2:2 one pixel pair at a time, and
 * holds the tables that choose a kernel set by raster and instruction level. The vector packers
 * hand the end of a line to these scalar loops, so rounding, clamp and sample order must change in
 * both together.
 */
#include "transform/formatters/yuv/YuvPacked.h"

#include <algorithm>

namespace avci {

void PackUcharPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    uint8_t* out, uint32_t order, PackPolicy p) {
  // The sum is 32 bits wide, so 65535 + 2 can't wrap; 1023 gives 1025 >> 2 = 256, which the cap
  // turns into 255 before the narrowing.
  auto n = [p](uint16_t x) {
    uint32_t v = (uint32_t(x) + 2u) >> 2;
    v = std::min<uint32_t>(v, 255u);
    return uint8_t(std::min<uint32_t>(std::max<uint32_t>(v, p.lo), p.hi));
  };
  for (uint32_t m = 0; m < pairs; ++m, out += 4) {
    const uint8_t y0 = n(y[2 * m]), y1 = n(y[2 * m + 1]), u = n(cb[m]), v = n(cr[m]);
    if (order == 2) {
      out[0] = u; out[1] = y0; out[2] = v; out[3] = y1;
    } else {
      out[0] = y0; out[1] = u; out[2] = y1; out[3] = v;
    }
  }
}

void PackUshort106Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  // The cast drops the bits above 16: 1023 becomes 0xFFC0, but 1024 becomes 0 and is then raised
  // to p.lo.
  auto w = [p](uint16_t x) {
    const uint16_t v = uint16_t(x << 6);
    return std::min<uint16_t>(std::max<uint16_t>(v, p.lo), p.hi);
  };
  // Writing bytes, low one first, lets out have any alignment.
  auto put = [](uint8_t* o, uint16_t v) {
    o[0] = uint8_t(v);
    o[1] = uint8_t(v >> 8);
  };
  // Zero pairs write nothing, which the vector callers need when no tail is left.
  for (uint32_t m = 0; m < pairs; ++m, out += 8) {
    const uint16_t y0 = w(y[2 * m]), y1 = w(y[2 * m + 1]), u = w(cb[m]), v = w(cr[m]);
    if (order == 2) {
      put(out, u); put(out + 2, y0); put(out + 4, v); put(out + 6, y1);
    } else {
      put(out, y0); put(out + 2, u); put(out + 4, y1); put(out + 6, v);
    }
  }
}

namespace {
const YuvKernels kUcharPlain = {PackUcharPlain, AveragePlain, ClampPlain};
const YuvKernels kUcharSse2 = {PackUcharSse2, AverageSse2, ClampSse2};
const YuvKernels k106Plain = {PackUshort106Plain, AveragePlain, ClampPlain};
const YuvKernels k106Sse2 = {PackUshort106Sse2, AverageSse2, ClampSse2};
const YuvKernels k106Sse41 = {PackUshort106Sse41, AverageSse2, ClampSse41};
// Differs from the SSE2 set only in its clamp.
const YuvKernels kUcharSse41 = {PackUcharSse2, AverageSse2, ClampSse41};
const YuvKernels kUcharAvx2 = {PackUcharAvx2, AverageAvx2, ClampSse41};
const YuvKernels k106Avx2 = {PackUshort106Avx2, AverageAvx2, ClampSse41};
}  // namespace

const KernelSet<YuvKernels> UcharRaster::kKernels{{&kUcharPlain, &kUcharSse2, &kUcharSse41, &kUcharAvx2}};
const KernelSet<YuvKernels> Ushort106Raster::kKernels{{&k106Plain, &k106Sse2, &k106Sse41, &k106Avx2}};

namespace {
// Any raster but kUchar gets the 16-bit set, including a newly added one.
const KernelSet<YuvKernels>& SetOf(YuvRaster r) {
  return r == YuvRaster::kUchar ? UcharRaster::kKernels : Ushort106Raster::kKernels;
}
}  // namespace

const YuvKernels& PlainKernels(YuvRaster r) { return SetOf(r).For(Isa::kPlain); }
// Never asks for the AVX2 level.
const YuvKernels& SimdKernels(YuvRaster r, bool sse41) {
  return SetOf(r).For(sse41 ? Isa::kSse41 : Isa::kSse2);
}
const YuvKernels& ProcessorKernels(YuvRaster r) { return SetOf(r).For(ProcessorIsa()); }

}  // namespace avci
