// The row pipeline of the 8-bit-source operations: FormatPlanes of the
// classes that take planes of 8-bit samples and FormatLumaChromaLines (a
// luma row and a row of interleaved Cb, Cr bytes). Its stages, each chosen
// by the class's policy record:
//
//   rows        the operation's contract: consecutive rows (the plain
//               classes) or one field's rows of a frame (the SIMD classes:
//               every second source row, output rows lineStep pitches
//               apart, 4:2:0 chroma rows by Chroma8For420)
//   conversion  Rec.601/709 on the 8-bit samples (the ConvertLine8 kernels):
//               on the raw rows (4:2:2 planes) or after the chroma mean
//   clamp       the class's 8-bit clamp, before the mean, before or after
//               the conversion, over the whole row or its whole 32-pixel
//               groups only
//   mean        (a + b + 1) >> 1, or exact (the half step kept)
//   decimation  luma sample d*i, chroma sample d*m at divisor d
//   pack        the raster's 10-bit line kernel: an 8-bit value v is the
//               10-bit sample 4v (an exact mean of a and b is 2(a + b)), so
//               the raster's own arithmetic writes v << 8 words, v bytes,
//               and so on, exactly.
//
// Rows are processed in chunks on the stack: no scratch, no width limit.
#pragma once
#include <cstdint>

#include "transform/ColorConversion.h"
#include "transform/Formatter.h"
#include "transform/formatters/BandPlan.h"
#include "transform/formatters/LineKernels.h"

namespace avci {

// Where a class clamps its 8-bit samples.
enum class Clamp8At : uint8_t { kNone, kBeforeMean, kBeforeConvert, kAfterConvert };
// Where a class converts the matrix.
enum class Convert8At : uint8_t { kNone, kRaw, kAfterMean };

struct Row8Stages {
  uint8_t lo = 0, hi = 255;
  Clamp8At clampAt = Clamp8At::kNone;
  uint32_t clampGroup = 0;  // nonzero: only the row's whole groups of this many pixels are clamped,
  bool exactMean = false;
  Convert8At convertAt = Convert8At::kNone;
  uint8_t tailLo = 0, tailHi = 255;  // the rest of the row to these bounds
};

using Pack10Fn = void (*)(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                          uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy policy);
using Convert8Fn = void (*)(const MatrixCoefs& k, uint32_t n, const uint8_t* y, const uint8_t* cb,
                            const uint8_t* cr, uint8_t* yo, uint8_t* cbo, uint8_t* cro);

// The kernels one class runs: the raster's pack (with a policy that adds no
// clamp of its own) and the conversion of its level.
struct Row8Kernels {
  Pack10Fn pack;
  PackPolicy packPolicy;
  uint32_t pairsPerGroup;  // pixel pairs of one kernel group (v210: 3)
  uint32_t bytesPerGroup;
  Convert8Fn convert;
};

// The sources of one output row. With interleaved chroma cbA and cbB point
// at (Cb, Cr) pairs and crA, crB are not read; cbB null: no mean.
struct Row8 {
  const uint8_t* y;
  const uint8_t* cbA;
  const uint8_t* crA;
  const uint8_t* cbB;
  const uint8_t* crB;
  bool interleaved;
};

// Writes `pairs` pixel pairs of the row at out.
void EmitRow8(const Row8& r, const Row8Stages& s, const MatrixCoefs& coefs, uint32_t d,
              uint32_t pairs, const Row8Kernels& k, uint8_t* out, uint32_t order);

// The 4:2:0 chroma rows of output line j for the 8-bit-source operations:
// the 10-bit schedule (ChromaFor420) except at half resolution interlaced
// (first field: even lines row j, odd lines row j + 1, the band's last line
// row j - 1; second field: odd lines row j - 1, even lines row j) and at
// quarter resolution interlaced second field (the mean of rows 2j - 2 and
// 2j, line 0 row 0); on the first band of a progressive second field line
// 0 takes row 0 (row -1 lies before the plane).
ChromaRows Chroma8For420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                         bool secondField, bool firstBand, bool lastBand);

// The same for luma / interleaved chroma lines: at half resolution a
// progressive second field takes row j (the band's last line row j - 1), at
// quarter resolution an interlaced second field the mean of rows 2j - 4
// (even j) or 2j - 2 (odd j) and 2j, line 0 the mean of rows -2 and 0 (row
// 0 alone on the first band).
ChromaRows ChromaLines8For420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                              bool secondField, bool firstBand, bool lastBand);

// Output lines of a 4:2:0 call: rows / 2 at quarter resolution; the
// interlaced rules work on pairs of lines.
inline uint32_t Lines8For420(uint32_t rows, uint32_t d, bool progressive) {
  return d == 4 ? rows / 2 : progressive ? rows : rows & ~1u;
}

// How a class treats the rest of a row (the bytes past the packed pixels).
enum class RowRest : uint8_t {
  kKept,                // not written
  kClearedToPitch,      // the whole pitch cleared before the row is packed
  kClearedAfterPartial, // a row ending in a partial group cleared to the end of the line
};

// The FormatPlanes contract of a class taking 8-bit planes. Each class's
// record is written as the list of the fields it changes (With, LineKernels.h).
struct Planes8Policy {
  bool offered = true;         // false: the class answers 3
  bool fieldPass = false;      // SIMD: chroma code, field rows, placement; plain: consecutive rows
  bool oneRowAtStart = false;  // field pass: a one-row call reads row 0 and ignores the placement
  int32_t unknownChroma = 0;   // result for a chroma code other than 1 and 256
  bool reduced = false;        // the divisor applies to 4:2:0 calls
  Row8Stages rows422, rows420;
  bool lastBandRule = true;    // false: the last line of a band follows the interior rule
  RowRest rowRest = RowRest::kKept;
  bool reducedRefused = false; // 4:2:0 at a divisor other than 1 writes nothing
  // 4:2:2 rows go to the placement's split planes: the packed bytes to the
  // MSB plane (auxOutput2), zero bytes, one per pixel pair, to the LSB plane
  // (auxOutput1, a quarter of the pitch); dst is not used by them.
  bool splitPlanes422 = false;
  bool convert422AnyFlag = false;  // 4:2:2 rows convert for any nonzero flag (else for 1 only)
  bool pitchIsLine = false;        // rows one line apart whatever the (long enough) row stride
  bool storesLineElements = true;  // the 4:2:2 path stores the line's bytes (before the width test)
  bool storesDerivedPitch = false; // a row stride of 0 becomes the line, kept for later calls
  uint32_t otherOrder = 1;  // the packed 4:2:0 rows: the order written for codes other than 1 and 2
};

// The FormatLumaChromaLines contract (both chroma codes; 4:2:0 by the
// schedule over the interleaved rows).
struct Lines8Policy {
  // false: every call is a whole field (first and last band), except that a
  // progressive second field's line 0 takes the mean with the chroma row
  // before the call unless the placement marks the first band (as the
  // band-flag classes: that row lies before the plane only there)
  bool bandFlags = true;
  bool reduced = false;   // the divisor applies: 4:2:2 source rows by singleSourceStep
  Row8Stages rows422, rows420;
  bool lastBandRule = true;  // false: the last line of a band follows the interior rule
  RowRest rowRest = RowRest::kKept;
  bool reducedRefused = false;  // a divisor other than 1 writes nothing
  bool pitchIsLine = false;     // rows one line apart whatever the (long enough) row stride
  // Source rows spaced by the pitch (a luma row on by the pixels of S at
  // full size: S d / 2 bytes for 2-byte pixels), else by the width.
  bool sourceRowsAtPitch = false;
  uint32_t otherOrder = 1;      // the component order written for codes other than 1 and 2
};

// The component order packed rows are written in: orders 1 and 2 as they
// are, any other as the policy's otherOrder.
constexpr uint32_t OrderFor(uint32_t order, uint32_t otherOrder) {
  return order == 1 || order == 2 ? order : otherOrder;
}

// The bodies (the ready test is the caller's). Line geometry: a luma row
// is `width` bytes, a chroma row width / 2 (planes) or width (interleaved);
// the pitch is the row stride, or the line of the raster (componentType,
// OutputGeometry.h) at the call's width when the stride is 0 (or not read).
// Both refuse with -7, before anything is written, a nonzero row stride
// shorter than that line and a call whose rows, read or written, reach past
// the picture the description gives (its height, from the call's pointers;
// a height of 0 bounds nothing, Formatter.h).
int32_t FormatPlanes8(Formatter& f, const Planes8Policy& p, const Row8Kernels& k,
                      uint32_t componentType, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                      uint8_t* dst, uint32_t firstLine, uint32_t rows,
                      const OutputPlacement* placement);
int32_t FormatLumaChromaLines8(const Formatter& f, const Lines8Policy& p, const Row8Kernels& k,
                               uint32_t componentType, const uint8_t* luma, const uint8_t* chroma,
                               uint8_t* dst, uint32_t rows, const OutputPlacement* placement);

}  // namespace avci
