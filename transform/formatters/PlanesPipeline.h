// The row pipeline of FormatPlanes from the decoder's 16-bit planes of
// 10-bit samples, one body for every raster. Its stages, each chosen by data:
//
//   placement   BandPlan (4:2:2 rows to areas and lines; 4:2:0 field rows
//               at the placement's line step; reduced resolution one raster)
//   chroma      4:2:2 as is, or the 4:2:0 schedule (ChromaFor420)
//   conversion  none, or the Rec.601/709 matrix of the class's member: in
//               place for 4:2:2 (the planes hold converted rows afterwards),
//               into scratch lines for 4:2:0 (both rows of an average are
//               converted, then averaged)
//   clamp       the policy's input clamp, applied before averaging (or by the
//               pack, after it, where the policy says so)
//   decimation  luma sample d*i, chroma sample d*m at divisor d
//   pack        the raster's line kernel with the class's policy
//
// A raster is a traits class R with:
//   static constexpr RasterDesc kDesc;          what the raster is
//   using Dest = ...;                           where a kernel writes a line
//   static const KernelSet<LineKernels<Dest>> kKernels;
//   static constexpr PackPolicy kPlainPolicy, kSimdPolicy;
//   static bool HasTarget(uint8_t* dst, const OutputPlacement* p);  -2 when false
//   static Dest Target(const RasterFrame& f, RowPos pos);
//   static RowPos Field420(const RasterFrame& f, uint32_t fieldOrder, bool secondField,
//                          int64_t offset);  where a 4:2:0 field row at offset lies
//   static void Clear(const RasterFrame& f, RowPos pos, uint32_t bytes);  (kDesc.clearsRow)
// PackedTarget gives the target hooks of a raster in one plane at the call's
// destination; SplitTarget (YuvRasters10.h) those of two planes at the
// placement's pointers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "transform/AlignedMemory.h"
#include "transform/Formatter.h"
#include "transform/OutputGeometry.h"
#include "transform/formatters/BandPlan.h"
#include "transform/formatters/LineKernels.h"

namespace avci {

// The 4:2:0 line step: the placement's, or 2 for the interleaved frame
// codes (1, 2, 64) and 1 for the others.
enum class LineStep420 : uint8_t { kPlacement, kLayoutCode };

struct RasterDesc {
  const char* name = "";
  uint32_t componentType = 0;   // DF_ComponentType_t: the default pitch and the field areas (OutputGeometry)
  uint32_t pixelsPerGroup = 2;  // pixels one kernel group covers
  uint32_t bytesPerGroup = 0;   // bytes of that group in the first plane
  bool reducedResolution = false;  // divisors 2 and 4 apply (else every call is full size)
  LineStep420 lineStep420 = LineStep420::kPlacement;
  bool clearsRow = false;    // a nonzero row stride's bytes are zeroed before a line is packed
  bool everyRow420 = false;  // 4:2:0 at full size writes every row (else whole pairs of rows)
  // lineElements holds the line until the layout code is accepted, then the
  // pitch (else the pitch from the start, so also after a -3).
  bool strideAfterLayout = false;
};

// One call's raster: the destination, the placement, the pitch S and the
// second area's distance.
struct RasterFrame {
  uint8_t* dst;
  const OutputPlacement* placement;
  int64_t pitch;
  int64_t secondArea;
};

// The packed rasters: one plane at the call's destination.
struct PackedTarget {
  using Dest = uint8_t*;
  static bool HasTarget(uint8_t* dst, const OutputPlacement*) { return dst != nullptr; }
  static Dest Target(const RasterFrame& f, RowPos p) {
    return f.dst + (p.area ? f.secondArea : 0) + p.offset;
  }
  // The engine points the call's destination at the field's first line.
  static RowPos Field420(const RasterFrame&, uint32_t, bool, int64_t offset) {
    return {0, offset};
  }
  static void Clear(const RasterFrame& f, RowPos p, uint32_t bytes);
};

// A formatter's conversion member as the pipeline sees it: 0, or 1 when the
// conversion reported failure.
using LineConvertFn = int32_t (*)(const void* member, const uint16_t* y, const uint16_t* cb,
                                  const uint16_t* cr, uint16_t* yo, uint16_t* cbo,
                                  uint16_t* cro);

// Work lines of one formatter, sized from the width at Initialize.
class Planes10Scratch {
 public:
  // false when the memory cannot be obtained (the old lines are kept).
  bool Allocate(uint32_t width);
  uint32_t width() const { return width_; }
  uint16_t* Line(int i) const { return lines_[i]; }
  enum { kConvY, kConvCbA, kConvCrA, kConvCbB, kConvCrB, kSpareY, kAvgCb, kAvgCr, kDecY,
         kDecCb, kDecCr, kCount };

 private:
  AlignedBuffer block_;
  uint16_t* lines_[kCount] = {};
  uint32_t width_ = 0;
};

// The source lines of one output line; cbB null: no average.
struct SourceRow {
  const uint16_t* y;
  const uint16_t* cbA;
  const uint16_t* crA;
  const uint16_t* cbB;
  const uint16_t* crB;
};

struct PipelineContext {
  Formatter* f;  // description fields; lineElements is written
  PackPolicy policy;
  const void* member;
  LineConvertFn convert;
  const Planes10Scratch* scratch;
  // The raster kernel set's average and clamp.
  void (*average)(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
  void (*clamp)(const uint16_t* in, uint16_t* out, uint32_t n, uint16_t lo, uint16_t hi);
};

// The stages before packing: conversion, input clamp, average, decimation.
// On success y, cb, cr point at the lines to pack and pairs is their count.
struct PackInput {
  const uint16_t* y;
  const uint16_t* cb;
  const uint16_t* cr;
  uint32_t pairs;
};
int32_t PrepareRow(const PipelineContext& c, SourceRow r, bool convertInPlace, uint32_t d,
                   PackInput& out);

// Output lines of a reduced-resolution 4:2:2 call.
uint32_t ReducedLines422(uint32_t rows, uint32_t d, const PackPolicy& p);

// The FormatPlanes body (ready checked by the caller). Statuses: 0, -2, -3,
// -5, -7 (a row stride shorter than the line, a band reaching past the
// picture), -8, or the policy's result for an unknown chroma code.
template <class R>
int32_t FormatPlanes10(const PipelineContext& c, const LineKernels<typename R::Dest>& k,
                       const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint8_t* dst,
                       uint32_t firstLine, uint32_t rows, const OutputPlacement* placement) {
  Formatter& f = *c.f;
  if (!y || !cb || !cr || !dst) return kFmtNullPointer;
  const uint32_t w = f.width;
  const bool is422 = f.chromaSubsampling == 1;
  if (is422 || c.policy.layoutCheck420) {
    // The split planes keep the pitch they are written at (a stride below
    // the line means rows back to back).
    const uint32_t line = uint32_t(YuvRowBytes(R::kDesc.componentType, w));
    const uint32_t pitch = R::kDesc.componentType == 0x40 ? uint32_t(SplitPitch(f.rowStride, w))
                           : f.rowStride ? f.rowStride : line;
    f.lineElements = R::kDesc.strideAfterLayout ? line : pitch;
    if (rows >= 2 && !IsLayoutCode(f.fieldOrder)) return kFmtBadFieldOrder;
    f.lineElements = pitch;
  }
  if (w & 1u) return kFmtOddWidth;
  if (c.scratch->width() < w) return kFmtBadGeometry;
  const uint32_t d = R::kDesc.reducedResolution ? f.resolution : 1u;
  if (d != 1 && d != 2 && d != 4) return kFmtOk;
  if (!is422 && f.chromaSubsampling != 256) return c.policy.unknownChromaResult;
  if (!R::HasTarget(dst, placement)) return kFmtNullPointer;
  // The pitch: the row stride, or the line when it is 0. A stride shorter
  // than the line (the host's pitch is outside input) would overlap the
  // rows and run the last past the picture: refused, except by the split
  // planes, whose pitch is the larger of the two.
  const int64_t line = YuvRowBytes(R::kDesc.componentType, w / d);
  const bool splitPitch = R::kDesc.componentType == 0x40;
  if (!splitPitch && f.rowStride != 0 && int64_t(f.rowStride) < line) return kFmtBadGeometry;
  const int64_t S = splitPitch ? SplitPitch(f.rowStride, w) : f.rowStride != 0 ? int64_t(f.rowStride) : line;
  const int64_t second =
      SecondFieldAreaBytes(R::kDesc.componentType, f.height, f.fieldOrder, S, f.secondFieldOffset);
  RasterFrame frame{dst, placement, S, second};
  const size_t lumaRow = w, chromaRow = w / 2;
  auto emit = [&](SourceRow r, bool inPlace, uint32_t div, RowPos pos) {
    PackInput in;
    const int32_t st = PrepareRow(c, r, inPlace, div, in);
    if (st) return st;
    if (R::kDesc.clearsRow && f.rowStride) R::Clear(frame, pos, f.rowStride);
    const uint32_t co = f.componentOrder;
    const uint32_t order = co == 1 || co == 2 || div == 1 ? co : c.policy.reducedOtherOrder;
    k.pack(in.y, in.cb, in.cr, in.pairs, R::Target(frame, pos), order, c.policy);
    return int32_t(kFmtOk);
  };

  if (is422) {
    auto rowAt = [&](size_t r) {
      return SourceRow{y + r * lumaRow, cb + r * chromaRow, cr + r * chromaRow, nullptr, nullptr};
    };
    if (!RowsFit(d == 1 ? firstLine : 0, rows, f.height)) return kFmtBadGeometry;
    if (d == 1) {
      BandPlan plan;
      if (!PlanFullResolution422(f.fieldOrder, rows, firstLine, S, plan)) return kFmtBadFieldOrder;
      for (uint32_t r = 0; r < rows; ++r)
        if (const int32_t st = emit(rowAt(r), true, 1, plan.Row(r))) return st;
      return kFmtOk;
    }
    // Reduced resolution: one progressive raster, rows decimated by d.
    const uint32_t lines = ReducedLines422(rows, d, c.policy);
    for (uint32_t j = 0; j < lines; ++j)
      if (const int32_t st = emit(rowAt(size_t(d) * j), true, d, RowPos{0, int64_t(j) * S})) return st;
    return kFmtOk;
  }
  if (!placement) return kFmtNullPointer;
  const uint32_t fo = rows < 2 ? 1u : f.fieldOrder;
  const bool interleaved = fo == 1 || fo == 2 || fo == 64;
  const uint32_t L = d != 1 ? 1u
                     : R::kDesc.lineStep420 == LineStep420::kLayoutCode ? (interleaved ? 2u : 1u)
                                                                        : placement->lineStep;
  if (L != 1 && L != 2) return kFmtBadFieldOrder;
  const bool progressive = placement->progressive == 1;
  const bool secondField = placement->fieldIndex != 0;
  const uint32_t lines = R::kDesc.everyRow420 && d == 1 ? rows : Lines420(rows, d);
  if (lines) {
    // The last line inside its field area (the picture's lines; with
    // separate fields the field's, OutputGeometry.h) and the luma rows read
    // inside the picture.
    const bool separate = fo == 4 || fo == 8 || fo == 128 || fo == 256;
    const RowPos last = R::Field420(frame, fo, secondField, int64_t(lines - 1) * L * S);
    const int64_t areaLines = d == 1 && separate ? FieldLines(f.height, secondField) : f.height;
    const int64_t lastLine = S ? last.offset / S : 0;  // an empty line (width 0) has no pitch
    if (lastLine >= areaLines || !LinesFit(lines, d == 4 ? 4 : 2, f.height)) return kFmtBadGeometry;
  }
  for (uint32_t j = 0; j < lines; ++j) {
    const ChromaRows ch = ChromaFor420(j, lines, d, progressive, secondField,
                                       placement->firstBand != 0, placement->lastBand != 0);
    const ptrdiff_t a = ptrdiff_t(ch.a) * ptrdiff_t(chromaRow);
    const ptrdiff_t b = ptrdiff_t(ch.b) * ptrdiff_t(chromaRow);
    const SourceRow row{y + size_t(LumaRow420(j, d)) * lumaRow, cb + a, cr + a,
                        ch.averaged ? cb + b : nullptr, ch.averaged ? cr + b : nullptr};
    const RowPos pos = R::Field420(frame, fo, secondField, int64_t(j) * L * S);
    if (const int32_t st = emit(row, false, d, pos)) return st;
  }
  return kFmtOk;
}

}  // namespace avci
