// Input-formatter target: a row of the factory's input table (plain and
// SIMD class), configured with a description of the input's, then one
// FillBlocks or ExtractPlanes call with the input's macroblock count or
// line range and call flags, from a raster of exactly the picture the
// description covers, as InputFormatter.h, RgbInput.h and OutputGeometry.h
// state it (asked there, not worked out again): the pitch the input line
// bytes, none the raster's packed line (a converting RGB class's pixel is
// four elements whatever the order, so width x 4 elements; the RGB block
// classes' orders 64 and 128 three); height lines, not the cut lines nor
// twice the height for field walks; for separate fields the second block
// where SecondFieldAreaBytes puts it (the host's offset included) and the
// second field's lines after it; the split raster's LSB plane before the
// MSB plane of each block. Into blocks of the count's macroblocks or planes
// of the size the description gives (PlaneBufferBytes). A read or write
// outside a buffer is a finding; geometry the class cannot place must be
// refused with a result code.
//
//   byte 0    row of the input table
//   byte 1    operation: bit 0 FillBlocks (0) or ExtractPlanes (1); bits 2..3
//             the colour space among those the row takes
//   then      the description (TransformCaller.h), the call (count, first
//             and end line, flags), then the raster's bytes
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TransformCaller.h"
#include "formats/DataFormats.h"
#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"
#include "transform/formatters/input/InputFormatter.h"

namespace {

struct Call {
  bool extract;
  uint32_t count, firstLine, endLine;
  InputCallFlags flags;
};

void Run(InputFormatterMaker make, const FormatterInfo_t& info, uint32_t componentType, bool rgbBlocks,
         const Call& call, const std::vector<uint8_t>& bytes) {
  if (!make) return;
  std::unique_ptr<CDCTInputFormatter> f(make());
  if (!f || f->Configure(&info) != kFmtOk) return;
  const uint32_t w = info.width, h = info.height;
  // A pixel of the RGB converting classes is four elements whatever the
  // order; the RGB block classes take three for orders 0x40 and 0x80.
  const bool rgb = info.colourSpace == 2;
  const uint32_t order = rgb && !rgbBlocks ? 8 : info.componentOrder;
  const int64_t rasterLine = rgb ? avci::RgbClassRowBytes(componentType, order, w)
                                : avci::OutputRowBytes(componentType, info.colourSpace, order, w);
  const int64_t line = std::max(rasterLine, avci::YuvRowBytes(componentType, w));
  const uint64_t pitch = info.inputLineBytes ? info.inputLineBytes : uint64_t(line);
  // The raster the description covers (InputFormatter.h): height lines of
  // the pitch and the second-field offset, whatever the walk or the cut
  // lines; a call that would read more must be refused.
  const avcifuzz::RasterGeometry g =
      avcifuzz::RasterFor(componentType, info.fieldOrder, h, pitch, info.secondFieldOffset);
  const uint64_t rasterBytes = g.bytes;
  const uint64_t out = call.extract ? avci::PlaneBufferBytes(*f) : uint64_t(call.count) * 768 * 2;
  if (rasterBytes > (64u << 20) || out > (64u << 20)) return;
  if (std::getenv("AVCI_FUZZ_TRACE"))
    std::fprintf(stderr, "extract %u ct %u w %u h %u chroma %u order %u fo %u cs %u depth %u pitch %u sfo %u cut %u "
                 "frame %u size %u one %u count %u lines %u..%u last %u tall %u phase %u -> raster %llu out %llu\n",
                 call.extract, componentType, w, h, info.chromaSubSampling, info.componentOrder, info.fieldOrder,
                 info.colourSpace, info.bitDepth, info.inputLineBytes, info.secondFieldOffset, info.cutLines,
                 info.frameBlocks, info.sampleSizeCode, info.oneField, call.count, call.firstLine, call.endLine,
                 call.flags.lastBand, call.flags.tallMacroblock, call.flags.startPhase,
                 (unsigned long long)rasterBytes, (unsigned long long)out);
  avcifuzz::CallerBuffer raster(rasterBytes), dst(out);
  for (size_t i = 0; i < raster.size() && i < bytes.size(); ++i) raster.data()[i] = bytes[i];
  // The split raster: the LSB plane (a quarter of the pitch) first, the MSB
  // plane behind it, per field block for separate fields.
  InputCallFlags flags = call.flags;
  flags.lsbPlane = raster.data();
  flags.msbPlane = raster.data() + g.msbStart;
  // A lone v210 macroblock at a phase starts inside its group: the pointer
  // is at its pixel pair, the group four bytes a pair before it.
  const uint32_t phase = flags.startPhase == 10 ? 1 : flags.startPhase == 20 ? 2 : 0;
  const uint8_t* at = componentType == 0x400 && call.count == 1 ? raster.data() + 4 * phase : raster.data();
  const int32_t st = call.extract ? f->ExtractPlanes(at, dst.data(), call.firstLine, call.endLine, &flags)
                                   : f->FillBlocks(at, dst.as<int16_t>(), 0, call.count, &flags);
  if (std::getenv("AVCI_FUZZ_TRACE")) std::fprintf(stderr, "status %d\n", st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const InputFormatterRow& row = kInputFormatterRows[in.Byte() % kInputFormatterRowCount];
  const uint8_t op = in.Byte();
  static const uint32_t kYuv[] = {4, 8};
  const uint32_t cs = row.colorSpace == CsMatch::kRgb ? 2 : kYuv[(op >> 2) & 1];
  FormatterInfo_t info = avcifuzz::ReadDescription(in, cs);
  Call call;
  call.extract = (op & 1) != 0;
  call.count = in.Byte() % 72;
  call.firstLine = in.Byte() % 130;
  call.endLine = in.Byte() % 130;
  const uint8_t fl = in.Byte();
  call.flags.lastBand = fl & 1;
  call.flags.rawSamples = (fl >> 1) & 3;
  call.flags.tallMacroblock = (fl >> 3) & 1;
  static const uint32_t kPhase[] = {0, 10, 20, 0};
  call.flags.startPhase = kPhase[(fl >> 4) & 3];
  const std::vector<uint8_t> bytes = in.Rest();
  Run(row.makeBase, info, row.componentType, row.rgbSource, call, bytes);
  Run(row.makeOpt, info, row.componentType, row.rgbSource, call, bytes);
  return 0;
}
