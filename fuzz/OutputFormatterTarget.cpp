// Output-formatter target: a row of the factory's output table (plain and
// SIMD class), initialised with a description of the input's, then one
// FormatPlanes, FormatLumaChromaLines or FormatBlocks call with the input's
// band and placement into a picture buffer of exactly the size the
// description gives, as Formatter.h and OutputGeometry.h state it (asked
// there, not worked out again): a nonzero row stride is the pitch (one
// shorter than a line must be refused, so the buffer holds the stride's
// rows), none the packed line; the split planes' pitch is SplitPitch;
// height lines; for separate fields the second area where
// SecondFieldAreaBytes puts it (the host's offset included) and the second
// field's lines after it; the split planes' LSB plane before the MSB plane
// of each area. The call's destination is at its first line. A description
// of height 0 bounds no plane or line call, the call's rows do: its buffer
// holds the smallest picture the same call fits with a height given. Sources
// are the band's rows with room for the neighbour rows the 4:2:0 schedule
// reads; the rows of a line call hold a pitch (the plain RGB classes space
// their source rows by it), at reduced resolution d the plain YUV_UCHAR
// lines' S d / 2 bytes. A write or read outside a buffer is a finding;
// geometry the class cannot place must be refused with a result code.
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

// The pitch a description gives (Formatter.h, OutputGeometry.h): a nonzero
// row stride as it is (a stride shorter than a line must be refused, so the
// buffer holds the stride's rows, not the line's), none the packed line; the
// split planes the larger of the stride and the MSB line (SplitPitch).
uint64_t PitchOf(const FormatterInfo_t& info, uint32_t componentType) {
  const uint32_t w = info.width;
  if (componentType == 0x40) return uint64_t(avci::SplitPitch(info.lineBytes, w));
  if (info.lineBytes) return info.lineBytes;
  const int64_t raster = info.colourSpace == 2 ? avci::RgbClassRowBytes(componentType, info.componentOrder, w)
                                               : avci::OutputRowBytes(componentType, info.colourSpace, info.componentOrder, w);
  return uint64_t(std::max(raster, avci::YuvRowBytes(componentType, w)));
}

constexpr int32_t kTooLarge = INT32_MIN;  // buffers past the run's limit: no call made

// The bytes a line call's source rows lie apart: the pitch (the plain RGB
// classes space their rows by it), at reduced resolution d the plain
// YUV_UCHAR lines' S d / 2 (Yuv8BitSource.h), S the pitch.
size_t LineSourceRowBytes(const FormatterInfo_t& info, uint64_t pitch) {
  const uint64_t d = info.resolution == 4 ? 4 : info.resolution == 2 ? 2 : 1;
  return size_t(std::max<uint64_t>(pitch, pitch * d / 2));
}

// The buffers of one call into a picture of `h` lines: the raster of
// exactly the description's geometry and the source planes (the picture's
// rows, with four rows before the pointers and after the picture for the
// 4:2:0 schedule's neighbour rows), filled from the samples unless `fill`
// is false (a probe only asks for the status), and the macroblocks' blocks.
struct CallBuffers {
  CallBuffers(const FormatterInfo_t& info, uint32_t componentType, const Call& call, uint32_t h)
      : pitch(PitchOf(info, componentType)),
        g(avcifuzz::RasterFor(componentType, info.fieldOrder, h, pitch, info.secondFieldOffset)),
        rowsIn(call.op == 2 ? 0 : h + 8),
        rowBytes(std::max<size_t>(size_t(2) * info.width, call.op == 1 ? LineSourceRowBytes(info, pitch) : 0)) {
    bytes = g.bytes;
    if (componentType != 0x40 && call.placement.splitPlanes) bytes += avci::SplitLsbPlaneBytes(h, pitch);
    tooLarge = bytes > (64u << 20) || uint64_t(rowBytes) * rowsIn > (32u << 20);
  }
  void Make(const Call& call, const std::vector<uint8_t>& samples, bool tenBit, bool fill) {
    out.reset(new avcifuzz::CallerBuffer(bytes));
    for (auto& pl : planes) pl.reset(new avcifuzz::CallerBuffer(rowBytes * rowsIn));
    blocks.reset(new avcifuzz::CallerBuffer(call.op == 2 ? size_t(call.mbCount) * 768 * 2 : 0));
    if (!fill) return;
    size_t k = 0;
    for (auto& pl : planes) {
      if (tenBit) {
        uint16_t* s = pl->as<uint16_t>();
        for (size_t i = 0; i < pl->size() / 2; ++i, k += 2)
          s[i] = k + 1 < samples.size() ? uint16_t((samples[k] << 8 | samples[k + 1]) & 1023) : 512;
      } else {
        for (size_t i = 0; i < pl->size(); ++i, ++k) pl->data()[i] = k < samples.size() ? samples[k] : 128;
      }
    }
    int16_t* b = blocks->as<int16_t>();
    for (size_t i = 0; i < blocks->size() / 2; ++i, k += 2)
      b[i] = k + 1 < samples.size() ? int16_t(samples[k] << 8 | samples[k + 1]) : 0;
  }
  uint64_t pitch;
  avcifuzz::RasterGeometry g;
  uint32_t rowsIn;
  size_t rowBytes;
  uint64_t bytes = 0;
  bool tooLarge = false;
  std::unique_ptr<avcifuzz::CallerBuffer> out, planes[3], blocks;
};

// One class through one call on the buffers. The status.
int32_t Invoke(OutputFormatterMaker make, const FormatterInfo_t& info, uint32_t componentType, const Call& call,
               CallBuffers& c) {
  std::unique_ptr<CDCTOutputFormatter> f(make());
  if (!f || f->Initialize(&info) != kFmtOk) return kFmtNotReady;
  OutputPlacement p = call.placement;
  // The split planes: the LSB plane (a quarter of the pitch) first, the MSB
  // plane behind it, per field area for separate fields.
  p.auxOutput1 = c.out->data();
  p.auxOutput2 = componentType == 0x40 ? c.out->data() + c.g.msbStart : c.out->data();
  const size_t margin = c.rowBytes * 4;
  if (call.op == 0)
    return f->FormatPlanes(c.planes[0]->data() + margin, c.planes[1]->data() + margin,
                           c.planes[2]->data() + margin, c.out->data(), call.firstLine, call.rows, &p);
  if (call.op == 1)
    return f->FormatLumaChromaLines(c.planes[0]->data() + margin, c.planes[1]->data() + margin, c.out->data(), 0,
                                    call.rows, &p);
  return f->FormatBlocks(c.blocks->as<int16_t>(), c.out->data(), 0, call.mbCount, &p);
}

// The lines a plane or line call of a height-0 description needs: height 0
// is no picture bound, the call's rows bound it, so the call must keep to
// the smallest picture that the same call fits with the height given (the
// class's own geometry check answers which: it refuses with -7 below it).
// Probed on buffers of twice the call's first line and rows, ample for
// every placement; 0 when no height up to that fits; kTooLarge when those
// buffers are past the run's limit.
int64_t LinesTheCallNeeds(OutputFormatterMaker make, FormatterInfo_t info, uint32_t componentType,
                          const Call& call) {
  const uint32_t most = 2 * (call.firstLine + call.rows) + 2;
  CallBuffers ample(info, componentType, call, most);
  if (ample.tooLarge) return kTooLarge;
  ample.Make(call, {}, false, false);
  auto statusAt = [&](uint32_t lines) {
    info.height = uint16_t(lines);
    info.mbRows = uint16_t((lines + 15) / 16);
    return Invoke(make, info, componentType, call, ample);
  };
  if (statusAt(most) == kFmtBadGeometry) return 0;
  uint32_t lo = 0, hi = most;  // hi fits; lo and fewer lines do not (0: no picture)
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    (statusAt(mid) != kFmtBadGeometry ? hi : lo) = mid;
  }
  return hi;
}

// One class through one call into a picture of the description's height,
// or for a description of height 0 of the lines the call's rows need.
// Statuses are not judged: the sanitizers and the exactly sized buffers are.
void Run(OutputFormatterMaker make, const FormatterInfo_t& info, uint32_t componentType,
         const Call& call, const std::vector<uint8_t>& samples, bool tenBit) {
  if (!make) return;
  const bool trace = std::getenv("AVCI_FUZZ_TRACE") != nullptr;
  uint32_t h = info.height;
  if (h == 0 && call.op != 2) {
    const int64_t need = LinesTheCallNeeds(make, info, componentType, call);
    if (need == kTooLarge) return;
    h = uint32_t(need);
    if (trace) std::fprintf(stderr, "height 0: the call's rows need %u lines\n", h);
  }
  CallBuffers c(info, componentType, call, h);
  if (c.tooLarge) return;
  c.Make(call, samples, tenBit, true);
  if (trace)
    std::fprintf(stderr, "op %u ct %u w %u h %u (height %u) chroma %u order %u fo %u d %u cs %u pitch %u sfo %u "
                 "first %u rows %u mbs %u step %u field %u prog %u split %u -> %llu bytes at pitch %llu\n", call.op,
                 componentType, info.width, h, info.height, info.chromaSubSampling, info.componentOrder,
                 info.fieldOrder, info.resolution, info.colourSpace, info.lineBytes, info.secondFieldOffset,
                 call.firstLine, call.rows, call.mbCount, call.placement.lineStep, call.placement.fieldIndex,
                 call.placement.progressive, call.placement.splitPlanes, (unsigned long long)c.bytes,
                 (unsigned long long)c.pitch);
  const int32_t st = Invoke(make, info, componentType, call, c);
  if (trace) std::fprintf(stderr, "status %d\n", st);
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
