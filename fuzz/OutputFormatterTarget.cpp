// Output-formatter target: a row of the factory's output table (plain and
// SIMD class), initialised with a description of the input's, then one
// FormatPlanes, FormatLumaChromaLines or FormatBlocks call with the input's
// band and placement into a picture buffer of exactly the size the
// description gives (pitch the row stride, at least a line of the raster;
// height lines; the second-field offset; the split planes' quarter plane),
// the call's destination at its first line; a description of height 0
// bounds no plane or line call (the call's rows do: twice its first line and
// rows). Sources are the band's rows with room for the neighbour rows the
// 4:2:0 schedule reads; the rows of a line call hold a pitch (the plain RGB
// classes space their source rows by it). A write or read
// outside a buffer is a finding; geometry the class cannot place must be
// refused with a result code.
//
//   byte 0    row of the output table
//   byte 1    operation: 0 FormatPlanes, 1 FormatLumaChromaLines, 2 FormatBlocks;
//             bits 2..3 the colour space among those the row takes
//   then      the description (TransformCaller.h), the call (first line,
//             rows or macroblocks, placement), then the samples
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "TransformCaller.h"
#include "transform/OutputGeometry.h"
#include "transform/TransformFactory.h"

namespace {

uint32_t ColourSpaceFor(CsMatch m, uint8_t pick) {
  static const uint32_t kYuv[] = {4, 8};
  static const uint32_t kNotRgb[] = {4, 8, 1, 0};
  static const uint32_t kAny[] = {2, 4, 8, 1};
  switch (m) {
    case CsMatch::kRgb: return 2;
    case CsMatch::kYuv: return kYuv[pick % 2];
    case CsMatch::kNotRgb: return kNotRgb[pick % 4];
    case CsMatch::kAny: return kAny[pick % 4];
  }
  return 4;
}

struct Call {
  uint8_t op;
  uint32_t firstLine, rows, mbCount;
  OutputPlacement placement;
};

Call ReadCall(avcifuzz::FuzzInput& in, uint8_t op) {
  Call c;
  c.op = op;
  c.firstLine = in.Byte() % 130;
  c.rows = in.Byte() % 130;
  c.mbCount = in.Byte() % 72;
  const uint8_t a = in.Byte(), b = in.Byte();
  OutputPlacement& p = c.placement;
  p.lastBlockRow = a & 1;
  p.fieldCodedBlocks = (a >> 1) & 1;
  p.option411 = (a >> 2) & 1;
  p.wideMacroblock = (a >> 3) & 1;
  p.splitPlanes = (a >> 4) & 1;
  p.fieldIndex = (a >> 5) & 1;
  p.progressive = (a >> 6) & 1;
  p.lineStep = (a & 0x80) ? 2 : 1;
  p.firstBand = b & 1;
  p.lastBand = (b >> 1) & 1;
  static const uint32_t kPhase[] = {0, 10, 20, 0};
  p.startPhase = kPhase[(b >> 2) & 3];
  return c;
}

// One class through one call. Statuses are not judged: the sanitizers and
// the exactly sized buffers are.
void Run(OutputFormatterMaker make, const FormatterInfo_t& info, uint32_t componentType,
         const Call& call, const std::vector<uint8_t>& samples, bool tenBit) {
  if (!make) return;
  std::unique_ptr<CDCTOutputFormatter> f(make());
  if (!f || f->Initialize(&info) != kFmtOk) return;
  const uint32_t w = info.width;
  const uint32_t h = info.height || call.op == 2 ? info.height : 2 * (call.firstLine + call.rows) + 2;
  const int64_t raster = info.colourSpace == 2 ? avci::RgbClassRowBytes(componentType, info.componentOrder, w)
                         : avci::OutputRowBytes(componentType, info.colourSpace, info.componentOrder, w);
  const int64_t line = std::max(raster, avci::YuvRowBytes(componentType, w));
  const uint64_t pitch = std::max<uint64_t>(info.lineBytes, uint64_t(line));
  uint64_t bytes = avci::OutputBufferBytes(componentType, pitch, h, info.fieldOrder) + info.secondFieldOffset;
  if (componentType != 0x40 && call.placement.splitPlanes) bytes += pitch * h / 4;
  if (bytes > (64u << 20)) return;
  avcifuzz::CallerBuffer out(bytes);
  if (std::getenv("AVCI_FUZZ_TRACE"))
    std::fprintf(stderr, "op %u ct %u w %u h %u chroma %u order %u fo %u d %u cs %u pitch %u sfo %u first %u rows %u mbs %u "
                 "step %u field %u prog %u split %u -> %llu bytes at pitch %llu\n", call.op, componentType, w, h,
                 info.chromaSubSampling, info.componentOrder, info.fieldOrder, info.resolution, info.colourSpace,
                 info.lineBytes, info.secondFieldOffset, call.firstLine, call.rows, call.mbCount,
                 call.placement.lineStep, call.placement.fieldIndex, call.placement.progressive,
                 call.placement.splitPlanes, (unsigned long long)bytes, (unsigned long long)pitch);
  OutputPlacement p = call.placement;
  // The split planes: the LSB plane (a quarter of the pitch) first, the MSB
  // plane behind it, per field block for separate fields.
  const bool separate = info.fieldOrder == 4 || info.fieldOrder == 8 || info.fieldOrder == 128 ||
                        info.fieldOrder == 256;
  p.auxOutput1 = out.data();
  p.auxOutput2 = componentType == 0x40 ? out.data() + (separate ? h / 2 : h) * pitch / 4 : out.data();

  // Source planes: the picture's rows, with four rows before the pointers
  // and after the picture for the 4:2:0 schedule's neighbour rows.
  const uint32_t rowsIn = call.op == 2 ? 0 : h + 8;
  const size_t rowBytes = std::max<size_t>(size_t(2) * w, call.op == 1 ? size_t(pitch) : 0);
  avcifuzz::CallerBuffer planes[3] = {avcifuzz::CallerBuffer(rowBytes * rowsIn),
                                      avcifuzz::CallerBuffer(rowBytes * rowsIn),
                                      avcifuzz::CallerBuffer(rowBytes * rowsIn)};
  size_t k = 0;
  for (avcifuzz::CallerBuffer& pl : planes) {
    if (tenBit) {
      uint16_t* s = pl.as<uint16_t>();
      for (size_t i = 0; i < pl.size() / 2; ++i, k += 2)
        s[i] = k + 1 < samples.size() ? uint16_t((samples[k] << 8 | samples[k + 1]) & 1023) : 512;
    } else {
      for (size_t i = 0; i < pl.size(); ++i, ++k) pl.data()[i] = k < samples.size() ? samples[k] : 128;
    }
  }
  const size_t margin = rowBytes * 4;
  int32_t st = 0;
  if (call.op == 0) {
    st = f->FormatPlanes(planes[0].data() + margin, planes[1].data() + margin, planes[2].data() + margin,
                    out.data(), call.firstLine, call.rows, &p);
  } else if (call.op == 1) {
    st = f->FormatLumaChromaLines(planes[0].data() + margin, planes[1].data() + margin, out.data(), 0,
                             call.rows, &p);
  } else {
    avcifuzz::CallerBuffer blocks(size_t(call.mbCount) * 768 * 2);
    int16_t* b = blocks.as<int16_t>();
    for (size_t i = 0; i < blocks.size() / 2; ++i, k += 2)
      b[i] = k + 1 < samples.size() ? int16_t(samples[k] << 8 | samples[k + 1]) : 0;
    st = f->FormatBlocks(b, out.data(), 0, call.mbCount, &p);
  }
  if (std::getenv("AVCI_FUZZ_TRACE")) std::fprintf(stderr, "status %d\n", st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const OutputFormatterRow& row = kOutputFormatterRows[in.Byte() % kOutputFormatterRowCount];
  const uint8_t op = in.Byte();
  const FormatterInfo_t info = avcifuzz::ReadDescription(in, ColourSpaceFor(row.colorSpace, op >> 2));
  const Call call = ReadCall(in, op % 3);
  const std::vector<uint8_t> samples = in.Rest();
  const uint32_t ct = row.componentType == kAnyComponentType ? 1 : row.componentType;
  const bool tenBit = row.table == OutputTable::kTenBitIn || row.table == OutputTable::kReduced;
  Run(row.makeBase, info, ct, call, samples, tenBit);
  Run(row.makeOpt, info, ct, call, samples, tenBit);
  return 0;
}
