// DCT target: a forward or inverse DCT of the factory (8-bit or 10-bit,
// full or reduced resolution; the plain and the SIMD class), its public
// fields from the input, then one Transform call with the input's count,
// block kinds, placement and dequantisation tables, over buffers of exactly
// the sizes the call's geometry gives: count blocks of coefficients, count
// 128-byte slots in block mode, the planar raster of the object's width and
// height in raster mode (its reduced planes for the reduced classes), the
// kinds of one macroblock (or of the coded-test period), 64 weights and 64
// divisors a table. A read or write outside a buffer is a finding; a
// placement outside the raster must be refused with a result code.
//
//   byte 0    bit 0 inverse, bit 1 10-bit, bits 2..3 resolution (1, 2, 4, 3;
//             3, which the factory does not offer, on an object made for 4)
//   then      the object's fields, the count, the kinds, the placement, the
//             tables' words, then the coefficients or samples
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TransformCaller.h"
#include "transform/TransformFactory.h"

namespace {

// The planar raster of a raster-mode call, as the classes lay it out: 16-bit
// Y, Cb and Cr planes at full resolution; at reduced resolution planes of
// half or a quarter of the width, and of the height (the 8-bit classes keep
// twice the lines when they keep both fields).
int64_t RasterBytes(const CInverseDCT& o, bool tenBit) {
  const int64_t w = o.width, h = o.height;
  if (w <= 0 || h <= 0) return 0;
  if (o.resolution == 0 || o.resolution == 1) return 2 * w * h + 4 * (w >> 1) * h;
  const bool half = o.resolution == 2;
  const int64_t luma = half ? w >> 1 : w >> 2, chroma = half ? w >> 2 : w >> 3;
  const bool f = o.fieldOnly != 0;
  const int64_t lines = tenBit ? (half ? h >> 1 : h >> 2) : half ? (f ? h >> 1 : h) : (f ? h >> 2 : h >> 1);
  return (luma + 2 * chroma) * lines;
}

void RunInverse(CInverseDCT* o, avcifuzz::FuzzInput& in, bool tenBit, int32_t resolution) {
  if (!o) return;
  std::unique_ptr<CInverseDCT> owner(o);
  static const uint32_t kFieldOrder[] = {16, 512, 32, 1024, 1, 4};
  o->fieldOrder = avcifuzz::PickOrAny(in, kFieldOrder);
  o->resolution = uint32_t(resolution);
  const uint8_t flags = in.Byte();
  o->rasterOutput = flags & 1 ? 1 : (flags & 2);
  o->fieldOnly = (flags >> 2) & 1;
  o->dequantize = (flags >> 3) & 1;
  o->mismatchControl = (flags >> 4) & 1;
  o->zigzagInput = (flags >> 5) & 1;
  o->clampInput = (flags >> 6) & 1;
  o->signedOutput = (flags >> 7) & 1;
  const uint8_t more = in.Byte();
  o->naturalOrder = more & 1;
  o->kindPeriod = (more >> 1) & 15;
  o->ready = (more & 0x20) ? 0 : 1;
  o->width = int32_t(in.Word() % 2100) - ((more & 0x40) ? 64 : 0);
  o->height = int32_t(in.Byte() % 140);
  const uint16_t count = uint16_t(in.Byte() % 40);
  MacroblockPlacement_t p;
  p.stripLayout = in.Byte() & 1;
  p.fieldLayout = in.Byte() & 1;
  p.lumaOffset = int32_t(uint32_t(in.Word()) << (in.Byte() & 7)) - ((more & 0x80) ? 4096 : 0);
  const uint32_t period = o->kindPeriod ? o->kindPeriod : 8;
  avcifuzz::CallerBuffer kinds(period > 8 ? period : 8);
  for (size_t i = 0; i < kinds.size(); ++i) kinds.data()[i] = in.Byte() % 4;
  avcifuzz::CallerBuffer luma(128), chroma(128);
  luma.FillFrom(in);
  chroma.FillFrom(in);
  o->lumaMatrix = luma.as<uint16_t>();
  o->chromaMatrix = chroma.as<uint16_t>();
  avcifuzz::CallerBuffer coefficients(size_t(count) * 128);
  coefficients.FillFrom(in);
  const int64_t raster = o->rasterOutput == 1 ? RasterBytes(*o, tenBit) : int64_t(count) * 128;
  if (raster > (64 << 20)) return;
  avcifuzz::CallerBuffer dst{size_t(raster)};
  if (std::getenv("AVCI_FUZZ_TRACE"))
    std::fprintf(stderr, "inverse ten %d res %d fo %u raster %u w %d h %d field %u strip %u fieldLayout %u offset %d "
                 "count %u period %u signed %u -> %lld bytes\n", tenBit, resolution, o->fieldOrder, o->rasterOutput,
                 o->width, o->height, o->fieldOnly, p.stripLayout, p.fieldLayout, p.lumaOffset, count, period,
                 o->signedOutput, (long long)raster);
  o->Transform(coefficients.as<int16_t>(), dst.data(), count, kinds.data(), &p);
}

void RunForward(CForwardDCT* o, avcifuzz::FuzzInput& in) {
  if (!o) return;
  std::unique_ptr<CForwardDCT> owner(o);
  const uint8_t flags = in.Byte();
  o->SelectKernel(flags & 1);
  o->zigzagOutput = uint16_t(in.Word());
  o->blocksPerUnit = int32_t(in.Byte() % 14) - 1;
  o->ready = (flags & 2) ? 0 : 1;
  const uint16_t units = uint16_t(in.Byte() % 24);
  const size_t blocks = size_t(units) * size_t(o->blocksPerUnit > 0 ? o->blocksPerUnit : 0);
  avcifuzz::CallerBuffer kinds(o->blocksPerUnit > 0 ? size_t(o->blocksPerUnit) : 0);
  for (size_t i = 0; i < kinds.size(); ++i) kinds.data()[i] = in.Byte() % 4;
  avcifuzz::CallerBuffer lumaDiv(256), chromaDiv(256);
  for (avcifuzz::CallerBuffer* d : {&lumaDiv, &chromaDiv}) {
    float* v = d->as<float>();
    for (int i = 0; i < 64; ++i) v[i] = float(int(in.Byte()) - 8) * 0.5f;
  }
  const FdctQuantTables tables{lumaDiv.as<float>(), chromaDiv.as<float>()};
  avcifuzz::CallerBuffer samples(blocks * 128), coefficients(blocks * 128);
  samples.FillFrom(in);
  // In place as often as apart.
  int16_t* out = (flags & 4) ? samples.as<int16_t>() : coefficients.as<int16_t>();
  o->Transform(samples.as<int16_t>(), out, units, kinds.data(), &tables);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const uint8_t what = in.Byte();
  const bool inverse = what & 1, tenBit = (what & 2) != 0;
  static const int32_t kResolution[] = {1, 2, 4, 3};
  const int32_t resolution = kResolution[(what >> 2) & 3];
  const std::vector<uint8_t> rest = in.Rest();
  CTransformFactory factory;
  for (uint32_t useBase : {1u, 0u}) {
    factory.SetUseBase(useBase);
    avcifuzz::FuzzInput call(rest.data(), rest.size());
    const int32_t made = resolution == 3 ? 4 : resolution;
    if (inverse)
      RunInverse(tenBit ? factory.CreateInverseDCT10Bit(made) : factory.CreateInverseDCT8Bit(made), call, tenBit,
                 resolution);
    else
      RunForward(tenBit ? factory.CreateForwardDCT10Bit() : factory.CreateForwardDCT8Bit(), call);
  }
  return 0;
}
