// The packed 4:2:2 rasters written from 10-bit planes:
//   YUV_UCHAR (type 1): 2 bytes per pixel, Y0 Cb Y1 Cr (order 2: Cb Y0 Cr Y1);
//     plain min(255, (x + 2) >> 2), SIMD the same limited to 1..254; the
//     only raster at half and quarter resolution;
//   YUV_USHORT_10_6 (type 4): a 16-bit word per sample, x << 6, same orders;
//     SIMD words clamped to 0x0100..0xFEFF.
#pragma once
#include "transform/formatters/PlanesPipeline.h"

namespace avci {

enum class YuvRaster : uint8_t { kUchar, kUshort106 };

using YuvKernels = LineKernels<uint8_t*>;

const YuvKernels& PlainKernels(YuvRaster r);
// The SSE2 kernels, with the SSE4.1 unsigned word clamp when sse41 is set.
const YuvKernels& SimdKernels(YuvRaster r, bool sse41);
// The SIMD set for this processor (the best level the processor test found).
const YuvKernels& ProcessorKernels(YuvRaster r);

void PackUcharPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    uint8_t* out, uint32_t order, PackPolicy p);
void PackUshort106Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p);
void PackUcharSse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p);
void PackUshort106Sse2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                       uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p);
void PackUshort106Sse41(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p);
void PackUcharAvx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                   uint8_t* out, uint32_t order, PackPolicy p);
void PackUshort106Avx2(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                       uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p);

struct UcharRaster : PackedTarget {
  static constexpr RasterDesc kDesc = With<RasterDesc>([](auto& d) {
    d.name = "YUV_UCHAR", d.componentType = 1, d.bytesPerGroup = 4;
    d.reducedResolution = true;
    d.strideAfterLayout = true;
  });
  static const KernelSet<YuvKernels> kKernels;
  static constexpr PackPolicy kPlainPolicy = With<PackPolicy>([](auto& p) { p.hi = 255; });
  // The SIMD class clamps to 1..254, checks the layout code of 4:2:2 calls
  // only, writes rows / 4 lines at quarter resolution and, at reduced
  // resolution, the order of code 2 for a component order other than 1 and 2.
  static constexpr PackPolicy kSimdPolicy = With<PackPolicy>([](auto& p) {
    p.lo = 1, p.hi = 254;
    p.layoutCheck420 = false;
    p.quarterRowsByFour = true;
    p.reducedOtherOrder = 2;
  });
};

struct Ushort106Raster : PackedTarget {
  static constexpr RasterDesc kDesc = With<RasterDesc>([](auto& d) {
    d.name = "YUV_USHORT_10_6", d.componentType = 4, d.bytesPerGroup = 8;
  });
  static const KernelSet<YuvKernels> kKernels;
  static constexpr PackPolicy kPlainPolicy{};
  // The SIMD class writes words 0x0100..0xFEFF and answers 12 for another chroma code.
  static constexpr PackPolicy kSimdPolicy = With<PackPolicy>([](auto& p) {
    p.lo = 0x0100, p.hi = 0xFEFF;
    p.unknownChromaResult = kFmtLayoutNotHandled;
  });
};

}  // namespace avci
