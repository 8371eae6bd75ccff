/*
 * Lists the line kernels in one table so that a caller can run each of them at a chosen
 * instruction-set level without knowing its raster. An entry pairs a name with a function giving
 * the output bytes for a number of chroma pairs and a function that unpacks a KernelLine into the
 * kernel's own arguments.
 */
#include "transform/formatters/KernelRegistry.h"

#include "transform/formatters/yuv/YuvPacked.h"
#include "transform/formatters/yuv/YuvRasters10.h"

namespace avci {
namespace {

// Taking the kernel set as a template argument gives each raster a plain function of the same
// signature, which the table can hold.
template <const KernelSet<PackedKernels>* Set>
void RunPacked(Isa isa, const KernelLine& l, uint8_t* out) {
  Set->For(isa).pack(l.y, l.cb, l.cr, l.pairs, out, l.order, l.policy);
}

// Split planes: the MSB line at out, the LSB line behind it.
void RunSplit(Isa isa, const KernelLine& l, uint8_t* out) {
  // Ten pairs put 40 MSB bytes first and the LSB line at byte 40, 50 in all, matching Bytes<5>.
  SplitRaster::kKernels.For(isa).pack(l.y, l.cb, l.cr, l.pairs, {out, out + 4 * size_t(l.pairs)},
                                      l.order, l.policy);
}

// The raster-independent kernels on the chroma lines: average of Cb and Cr,
// clamp of Cb to the policy's input range.
void RunAverage(Isa isa, const KernelLine& l, uint8_t* out) {
  UcharRaster::kKernels.For(isa).average(l.cb, l.cr, reinterpret_cast<uint16_t*>(out), l.pairs);
}
void RunClamp(Isa isa, const KernelLine& l, uint8_t* out) {
  UcharRaster::kKernels.For(isa).clamp(l.cb, reinterpret_cast<uint16_t*>(out), l.pairs,
                                       l.policy.inLo, l.policy.inHi);
}

template <size_t PerPair>
size_t Bytes(uint32_t pairs) { return PerPair * pairs; }
// Rounds up to whole 16-byte groups of three pairs: 6 pairs need 32 bytes, 7 need 48.
size_t V210Bytes(uint32_t pairs) { return (pairs + 2) / 3 * 16; }

// The size function must agree with what its runner writes, since it is the entry's only statement
// of the output length.
const KernelEntry kEntries[] = {
    {"YUV_UCHAR pack", Bytes<4>, RunPacked<&UcharRaster::kKernels>},
    {"YUV_USHORT_10_6 pack", Bytes<8>, RunPacked<&Ushort106Raster::kKernels>},
    {"YUV_USHORT_2_14 pack", Bytes<8>, RunPacked<&Fixed214Raster::kKernels>},
    {"YUV_10Bit_2_8 pack", Bytes<5>, RunSplit},
    {"YUV_FLOAT pack", Bytes<16>, RunPacked<&FloatRaster::kKernels>},
    {"YUV_V210 pack", V210Bytes, RunPacked<&V210Raster::kKernels>},
    {"chroma average", Bytes<2>, RunAverage},
    {"input clamp", Bytes<2>, RunClamp},
};

}  // namespace

const KernelEntry* KernelRegistry(size_t* count) {
  *count = sizeof(kEntries) / sizeof(kEntries[0]);
  // The table is static, so the pointer stays valid and is not the caller's to free.
  return kEntries;
}

}  // namespace avci
