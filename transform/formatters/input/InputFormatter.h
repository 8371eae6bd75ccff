// The YCbCr input formatters: host rasters read back into level-shifted 8x8
// blocks for a forward DCT (FillBlocks) or into Y, Cb, Cr planes
// (ExtractPlanes), for the six 4:2:2 rasters of the library:
//
//   component type  raster                                   wide code
//   1               packed 8-bit, Y0 Cb Y1 Cr (order 2: Cb Y0 Cr Y1)   8 bits
//   4               the same in 16-bit words, value << 6             10 bits
//   8               signed 2.14 words, luma 0..1 = 0..16384          16 bits
//   64              MSB plane (one byte per sample) + LSB plane
//                   (2 bits per sample, one byte per pixel pair)     10 bits
//                   (its LSB rows, field areas and combined buffer
//                   as OutputGeometry.h states them)
//   32              32-bit floats, luma 0..1, chroma -0.5..0.5       16 bits
//   1024            v210: 6 pixels in four little-endian words       10 bits
//
// Every operation is the same pipeline: the line-pair walk (which raster
// line feeds each block row or plane line, by buffer field order and the
// frame-macroblock flag), the raster's unpacker (pixel pairs to wide codes,
// Y, Cb and Cr apart), then one reduce / clamp / level-shift step to the
// description's bit depth. The plain and SIMD classes of a raster are one
// template over a policy record; the SIMD classes take the SSE2 kernels.
//
// What every input class (these and the RGB classes of RgbInput.h) reads
// and refuses:
// - A description of `height` lines covers `height` raster lines of the
//   pitch from the raster pointer: with interleaved fields both fields'
//   lines (field macroblocks and field lines take every second one, so a
//   row of 16 field lines needs a picture of 32); with separate fields two
//   field blocks as OutputGeometry.h states them: the first field (frame
//   rows 0, 2, ..) of height - height / 2 lines, the second of height / 2,
//   at the pointer the block of the field the order stores first (4, 128:
//   the first; 8, 256: the second), the other block second-field-offset
//   bytes after its lines (the split raster: the same lines in its MSB plane
//   and in its LSB plane, whose lines are a quarter of the pitch; in the
//   combined buffer each block an LSB plane, then its MSB plane). No call
//   reads a line outside them: not the cut lines below the picture
//   (ExtractPlanes' planes keep room for them, but a range that would read
//   them is refused with -7; no pad line is made up) and not a line past a
//   field's height.
// - Every check comes before the first write: a refused call (any code but
//   0) leaves the blocks and planes as they were. That includes -7 for a
//   run past the pitch or the picture in last-row mode (the cut row's
//   pre-fill comes after the checks) and -5 for an odd count into 8-bit
//   planes (nothing written, not the whole groups first).
#pragma once
#include <cstdint>
#include <new>

#include "transform/Formatter.h"

namespace avci {

// Results of the input side beyond FormatterStatus.
constexpr int32_t kInOddLines = -5;       // odd first line, or odd count into 8-bit planes (nothing written)
constexpr int32_t kInBadSampleSize = -6;  // plane sample-size code other than 1 and 2

enum class InRaster : uint8_t { kUchar, kUshort106, kShort214, kSplit28, kFloat, kV210 };

// Where one raster line lies: the line's bytes (the MSB plane for the split
// raster) and, for the split raster, its LSB plane line.
struct LineRef {
  const uint8_t* p;
  const uint8_t* lsb;
};

// Unpacks `pairs` pixel pairs starting at pair `pair0` of a line into wide
// codes: y[2i], y[2i + 1], cb[i], cr[i]. mode: float rounding (0 truncate,
// 1 round to nearest even); ignored by the other rasters.
using UnpackFn = void (*)(LineRef line, uint32_t pair0, uint32_t pairs, uint32_t order,
                          uint32_t mode, uint16_t* y, uint16_t* cb, uint16_t* cr);

// One sample rule: v = up ? x << up : (x + add) >> down; v = v > hi ? hi :
// max(v, lo); out = v - shift (wrapping to 16 bits).
struct SampleRule {
  uint8_t up = 0;
  uint8_t down = 0;
  uint16_t add = 0;
  uint16_t lo = 0;
  uint16_t hi = 0xFFFF;
  uint16_t shift = 0;
};
using ConvertFn = void (*)(const uint16_t* x, int16_t* out, uint32_t n, SampleRule r);

struct InputKernels {
  UnpackFn unpack;
  ConvertFn convert;
};

// Plain kernels of a raster; the SSE2 set (unpackers where the raster has
// one, the convert step always).
const InputKernels& PlainInputKernels(InRaster r);
const InputKernels& SimdInputKernels(InRaster r);
void ConvertPlain(const uint16_t* x, int16_t* out, uint32_t n, SampleRule r);

// Where a class's arithmetic differs from the plain statement (every
// field false: the plain statement; a class sets the fields it differs in).
struct InputPolicy {
  bool depth10Or8 = false;      // SIMD: a bit depth other than 10 is taken as 8
  bool floatRoundEven = false;  // float: integer by rounding to even, 10-bit code by truncation
  bool cbAtUpper = false;       // 4:2:0 / 4:1:1 Cb block at the Cb-upper entry (else 64 samples before)
  bool stride512 = false;       // every macroblock strides 512 samples, whatever its structure
  bool only422Blocks = false;   // FillBlocks takes chroma code 1 only
  bool code256Is420 = false;    // FillBlocks also takes 256 for 4:2:0 blocks
  bool splitFirstLayouts = false;  // split plain ExtractPlanes: layouts 1, 4, 8 and the combined buffer
};

// The data every body reads: the description, the raster and its kernels.
struct InputContext {
  const Formatter* f;
  InRaster raster;
  const InputKernels* k;
  InputPolicy policy;
};

int32_t FillBlocksBody(const InputContext& c, const uint8_t* raster, int16_t* blocks,
                       uint32_t count, const InputCallFlags* flags);
int32_t ExtractPlanesBody(const InputContext& c, const uint8_t* raster, uint8_t* planes,
                          uint32_t firstLine, uint32_t endLine, const InputCallFlags* flags);

// Samples per macroblock that FillBlocks writes for the description (the
// block buffer a caller provides per macroblock), 0 for a chroma code the
// class does not take.
uint32_t MacroblockArea(const Formatter& f, const InputPolicy& p);

// Whether a buffer field order is one the input classes place (interleaved,
// top field first, bottom field first).
bool PlacedFieldOrder(uint32_t fieldOrder);

// ExtractPlanes' line step: the pitch (the caller's stride, or the raster's
// packed line), doubled when the frame-macroblock flag is 0.
uint32_t InputLineStep(const Formatter& f, InRaster r);

// Bytes a plane buffer needs for the description (ExtractPlanes' geometry).
uint64_t PlaneBufferBytes(const Formatter& f);

template <InRaster R, bool Simd>
class InputFormatter : public CDCTInputFormatter {
 public:
  static constexpr InputPolicy DefaultPolicy() {
    InputPolicy p{};
    p.depth10Or8 = Simd;
    p.floatRoundEven = Simd && R == InRaster::kFloat;
    p.cbAtUpper = R == InRaster::kUshort106;
    p.stride512 = Simd && R == InRaster::kUchar;
    p.only422Blocks = R == InRaster::kFloat;
    p.code256Is420 = R == InRaster::kUshort106;
    p.splitFirstLayouts = !Simd && R == InRaster::kSplit28;
    return p;
  }
  InputFormatter()
      : kernels(Simd ? &SimdInputKernels(R) : &PlainInputKernels(R)), policy(DefaultPolicy()) {}

  int32_t FillBlocks(const uint8_t* raster, int16_t* blocks, uint64_t, uint32_t count,
                     const InputCallFlags* flags) override {
    if (!ready) return kFmtNotReady;
    // The 2.14 and float classes record two elements per pixel once the
    // pointers and the field order pass.
    if ((R == InRaster::kShort214 || R == InRaster::kFloat) && raster && blocks && PlacedFieldOrder(fieldOrder))
      elementsPerPixel = 2;
    InputPolicy p = policy;
    if (R == InRaster::kV210) p.depth10Or8 = false;  // one block reader in both v210 classes
    return FillBlocksBody(InputContext{this, R, kernels, p}, raster, blocks, count, flags);
  }
  int32_t ExtractPlanes(const uint8_t* raster, uint8_t* planes, uint32_t firstLine,
                        uint32_t endLine, const InputCallFlags* flags) override {
    if (!ready) return kFmtNotReady;
    // The 2.14, float and v210 classes record the line step they read with
    // (the pitch, twice it for field lines) once the pointers pass, whatever
    // the call then answers.
    if ((R == InRaster::kShort214 || R == InRaster::kFloat || R == InRaster::kV210) && raster && planes)
      lineElements = InputLineStep(*this, R);
    return ExtractPlanesBody(InputContext{this, R, kernels, policy}, raster, planes, firstLine,
                             endLine, flags);
  }

  const InputKernels* kernels;  // chosen at construction
  InputPolicy policy;           // tests may run a plain class with the SIMD policy
};

// The factory's maker of an input class: rows point at &MakeInput<T>.
template <class T>
CDCTInputFormatter* MakeInput() {
  return new (std::nothrow) T;
}

}  // namespace avci

// The classes under their own names.
class CBaseDCTInputFormatter_YUV_UCHAR final
    : public avci::InputFormatter<avci::InRaster::kUchar, false> {};
class COptDCTInputFormatter_YUV_UCHAR final
    : public avci::InputFormatter<avci::InRaster::kUchar, true> {};
class CBaseDCTInputFormatter_YUV_USHORT_10_6 final
    : public avci::InputFormatter<avci::InRaster::kUshort106, false> {};
class COptDCTInputFormatter_YUV_USHORT_10_6 final
    : public avci::InputFormatter<avci::InRaster::kUshort106, true> {};
class CBaseInputFormatterYUV_Short_2_14 final
    : public avci::InputFormatter<avci::InRaster::kShort214, false> {};
class COptInputFormatter_YUV_USHORT_2_14 final
    : public avci::InputFormatter<avci::InRaster::kShort214, true> {};
class CBaseInputFormatterYUV_10_2_8 final
    : public avci::InputFormatter<avci::InRaster::kSplit28, false> {};
class COptInputFormatter_YUV_10Bit_2_8 final
    : public avci::InputFormatter<avci::InRaster::kSplit28, true> {};
class CBaseDCTInputFormatter_YUV_FLOAT final
    : public avci::InputFormatter<avci::InRaster::kFloat, false> {};
class COptDCTInputFormatter_YUV_FLOAT final
    : public avci::InputFormatter<avci::InRaster::kFloat, true> {};
class CBaseInputFormatterYUV_V210 final
    : public avci::InputFormatter<avci::InRaster::kV210, false> {};
class COptDCTInputFormatter_YUV_V210 final
    : public avci::InputFormatter<avci::InRaster::kV210, true> {};
