// The framework of the YCbCr output formatters that read the decoder's
// 16-bit planes of 10-bit samples and write packed 4:2:2:
//
//  - raster traits: bytes per pixel, default pitch, which resolutions apply;
//  - the band planner: which output line each row of a call goes to, for
//    every buffer field order (a one-row call is placed as a frame, for
//    that call only);
//  - the 4:2:0 chroma schedule: which chroma row, or which two rows to
//    average, feeds each output line, for progressive and interlaced
//    pictures, both fields, and the first/last band flags;
//  - the row pipeline: fetch, optional matrix conversion, chroma average,
//    decimation, clamp and pack;
//  - a kernel table per raster and instruction set, chosen once.
//
// The plain and SIMD classes of a family run the same code with their own
// kernel table and clamp policy.
#pragma once
#include <cstdint>

#include "AlignedMemory.h"
#include "Formatter.h"

namespace avci {

enum class YuvRaster : uint8_t {
  kUchar,      // 2 bytes per pixel: Y0 Cb Y1 Cr (order 2: Cb Y0 Cr Y1)
  kUshort106,  // 4 16-bit words per pixel pair, value << 6, same orders
};

// Output clamp of a form, in the raster's sample domain: bytes after
// min(255, (x + 2) >> 2), or words after (x << 6) mod 65536.
struct PackPolicy {
  uint16_t lo;
  uint16_t hi;
  int32_t unknownChromaResult;  // status for a chroma code other than 1 and 256
};

// pack: pairs pixel pairs of luma y[2m], y[2m+1] with chroma cb[m], cr[m].
// average: out[i] = (a[i] + b[i] + 1) >> 1.
struct YuvKernels {
  void (*pack)(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
               uint8_t* out, uint32_t componentOrder, PackPolicy policy);
  void (*average)(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n);
};

const YuvKernels& PlainKernels(YuvRaster r);
// The SSE2 kernels, with the SSE4.1 unsigned word clamp when sse41 is set.
const YuvKernels& SimdKernels(YuvRaster r, bool sse41);
// The SIMD set for this processor (the processor test's SSE4.1 flag).
const YuvKernels& ProcessorKernels(YuvRaster r);

// Plain kernels, exposed for the SIMD files' tails.
void PackUcharPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    uint8_t* out, uint32_t order, PackPolicy p);
void PackUshort106Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p);
void PackUshort106Sse41(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p);

// One chroma source of an output line: plane rows relative to the call's
// chroma pointers; b < a's sentinel means no average. b is the later row.
struct ChromaRows {
  int32_t a;
  int32_t b;
  bool averaged;
};

// The 4:2:0 chroma schedule for output line j of a call of `lines` lines at
// divisor d (1, 2, 4).
ChromaRows ChromaFor420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                        bool secondField, bool firstBand, bool lastBand);
// Output lines of a 4:2:0 call of `rows` field rows at divisor d, and the
// luma plane row of output line j.
uint32_t Lines420(uint32_t rows, uint32_t d);
uint32_t LumaRow420(uint32_t j, uint32_t d);

// The band planner of full-resolution 4:2:2 calls: byte offset from dst of
// source row r. Returns false for a field order it does not place.
struct BandPlan {
  enum Kind { kFrame, kTopFirst, kBottomFirst } kind;
  int64_t pitch;        // S
  int64_t base0;        // offset of the first line of a pair's block
  int64_t base1;        // offset of the second
  int64_t Offset(uint32_t r) const {
    if (kind == kFrame) return base0 + int64_t(r) * pitch;
    return ((r & 1) ? base1 : base0) + int64_t(r / 2) * pitch;
  }
};
bool PlanFullResolution422(uint32_t fieldOrder, uint32_t rows, uint32_t firstLine,
                           int64_t pitch, uint32_t height, uint32_t secondFieldOffset,
                           BandPlan& plan);

// A formatter's conversion member as the pipeline sees it: 0, or 1 when
// the conversion reported failure.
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

struct Planes10Context {
  const Formatter* f;  // description fields
  YuvRaster raster;
  const YuvKernels* kernels;
  PackPolicy policy;
  const void* member;
  LineConvertFn convert;
  const Planes10Scratch* scratch;
};

// The FormatPlanes body of the _10BitIn classes (ready and scratch checked
// by the caller). Statuses: 0, -2, -3, -5, -7, -8, or the policy's result
// for an unknown chroma code.
int32_t FormatPlanes10(const Planes10Context& c, const uint16_t* y, const uint16_t* cb,
                       const uint16_t* cr, uint8_t* dst, uint32_t firstLine, uint32_t rows,
                       const OutputPlacement* placement);

}  // namespace avci
