// Output geometry: the one statement of how many bytes a line of an output
// raster takes, by component type, colour space, component order and width.
// The buffer-descriptor converter (the host's default row bytes), the engine
// (its line pitch and band offsets), the formatters (their default pitch) and
// the core's direct writers all ask here.
//
// Header only, over the data-format vocabulary alone, so that the core can
// use it without linking the library.
#pragma once
#include <cstdint>

#include "formats/DataFormats.h"

namespace avci {

// Components stored per pixel of the host's raster: colour space 2 (RGB) 4
// for the orders 0x1000, 0x800, 8 and 4, 3 for 0x80 and 0x40, none for any
// other order; colour spaces 4 and 8 (YCbCr) 4 for 0x200 and 0x100, 3 for
// 0x10 and 0x20, otherwise 2 (4:2:2: one luma and half a chroma pair per
// pixel); colour space 1 one. 0: the combination has no raster.
constexpr uint32_t ComponentsPerPixel(uint32_t colorSpace, uint32_t componentOrder) {
  if (colorSpace == 2) {
    if (componentOrder == 0x80 || componentOrder == 0x40) return 3;
    const bool four = componentOrder == 0x1000 || componentOrder == 0x800 || componentOrder == 8 ||
                      componentOrder == 4;
    return four ? 4 : 0;
  }
  if (colorSpace == 4 || colorSpace == 8) {
    if (componentOrder == 0x200 || componentOrder == 0x100) return 4;
    if (componentOrder == 0x10 || componentOrder == 0x20) return 3;
    return 2;
  }
  return colorSpace == 1 ? 1 : 0;
}

// Bytes of one line of `width` pixels, 0 when the component type has no
// raster or the length does not fit 31 bits.
//   1 (UCHAR), 64 (10-bit split planes, the MSB plane): 1 byte a component;
//   2, 4 (10_6), 8 (2.14), 16 (SHORT): 2 bytes; 32 (FLOAT): 4 bytes;
//   1024 (v210): 128 bytes per started group of 48 pixels at two components.
constexpr int64_t OutputRowBytes(uint32_t componentType, uint32_t colorSpace,
                                 uint32_t componentOrder, uint32_t width) {
  const int64_t c = ComponentsPerPixel(colorSpace, componentOrder);
  const int64_t w = width;
  int64_t bytes = 0;
  switch (componentType) {
    case 1: case 0x40: bytes = w * c; break;
    case 2: case 4: case 8: case 0x10: bytes = 2 * w * c; break;
    case 0x20: bytes = 4 * w * c; break;
    case 0x400: bytes = (w + 47) / 48 * 64 * c; break;
    default: break;
  }
  return bytes > 0x7FFFFFFF ? 0 : bytes;
}

// The line of the library's RGB classes (output formatters, block input
// classes, the engine) when no pitch is given. They take four components a
// pixel whatever the order (8: B G R A, every other A R G B), so the line
// of four, also for an order the host's raster table has no line for; for
// the three-component orders 0x40 and 0x80 the raster's line of three,
// which the output classes (four components a pixel) refuse. The
// converting input classes read four-element pixels whatever the order.
constexpr int64_t RgbClassRowBytes(uint32_t componentType, uint32_t componentOrder, uint32_t width) {
  const bool three = ComponentsPerPixel(2, componentOrder) == 3;
  return OutputRowBytes(componentType, 2, three ? componentOrder : 8, width);
}

// The packed YCbCr 4:2:2 line of a component type (orders 1 and 2): what a
// formatter writes when the row stride gives no other pitch.
constexpr int64_t YuvRowBytes(uint32_t componentType, uint32_t width) {
  return OutputRowBytes(componentType, 8, 1, width);
}

// The line resampler's pitch when its caller gives none (it writes the
// lines itself, not through a description's row bytes): width x 2 (colour
// spaces 8 and 4) or x 4 (the others) x the component bytes (1 for types 1
// and 64, 4 for 32, else 2); v210 (1024) width x 8 / 3, or with
// `v210ByPixel` width x (2 or 4) x 4 / 3.
constexpr int64_t ResamplerRowBytes(uint32_t componentType, uint32_t colorSpace, uint32_t width,
                                    bool v210ByPixel) {
  const int64_t perPixel = (colorSpace == 8 || colorSpace == 4) ? 2 : 4;
  const int64_t w = width;
  if (componentType == 1024) return v210ByPixel ? w * perPixel * 4 / 3 : w * 8 / 3;
  const int64_t comp = (componentType == 1 || componentType == 64) ? 1 : componentType == 32 ? 4 : 2;
  return w * perPixel * comp;
}

// The 10-bit split planes (type 64): an MSB plane of lines `pitch` bytes
// apart and an LSB plane of one byte a pixel pair. These are the raster's
// only rules; the writers (planes, blocks, 8-bit planes), the reader, the
// engine's band placement and the buffer checks all take them from here.
//
// The pitch: the row stride, never less than the MSB line (2 bytes a pixel),
// so that a small stride means rows back to back.
constexpr int64_t SplitPitch(uint32_t rowStride, uint32_t width) {
  return rowStride > 2 * int64_t(width) ? int64_t(rowStride) : 2 * int64_t(width);
}
// The LSB byte of the pixel pair whose four MSB bytes start at byte o of the
// MSB plane (o counted from the start of the plane's field area) lies at
// byte o / 4 of the LSB plane: LSB row k starts at (k * pitch) / 4. For a
// pitch of at least 2W the rows never overlap (W / 2 bytes a row), whatever
// the pitch is modulo 4, and a pitch that is a multiple of 4 gives rows
// pitch / 4 apart.
constexpr int64_t SplitLsbOffset(int64_t msbOffset) { return msbOffset / 4; }
// Bytes of the LSB plane of `lines` rows: in a combined buffer (each field
// area an LSB plane followed by its MSB plane) where the MSB plane begins.
constexpr uint64_t SplitLsbPlaneBytes(uint64_t lines, uint64_t pitch) { return lines * pitch / 4; }

// Separate fields (buffer field orders 4 and 128 store the first field's
// block first, 8 and 256 the second field's): the first field (frame rows
// 0, 2, ..) holds height - height / 2 lines, the second (rows 1, 3, ..)
// height / 2. For an odd height the first field has the extra line.
constexpr uint32_t FieldLines(uint32_t height, bool secondField) {
  return secondField ? height / 2 : height - height / 2;
}
// Lines of the block at the raster's start: with separate fields those of
// the field the order stores first, otherwise the whole raster's.
constexpr uint32_t FirstAreaLines(uint32_t height, uint32_t fieldOrder) {
  return DfSecondFieldFirst(fieldOrder) ? FieldLines(height, true)
         : DfFirstFieldFirst(fieldOrder) ? FieldLines(height, false)
                                         : height;
}

// The split planes' LSB plane of one field area (each area an LSB plane,
// then its MSB plane): with separate fields room for the lines of the
// larger field, the first (height - height / 2), in either area, so that
// the MSB plane lies the same distance after the start of both; the whole
// raster's lines otherwise.
constexpr uint64_t SplitAreaLsbBytes(uint32_t height, uint32_t fieldOrder, uint64_t pitch) {
  return SplitLsbPlaneBytes(DfSeparateFields(fieldOrder) ? FieldLines(height, false) : height, pitch);
}

// Bytes from the start of the first field area of a separate-field raster
// of `height` lines at `pitch` to the second: the lines of the first block
// (FirstAreaLines), for the split planes also its LSB plane
// (SplitAreaLsbBytes: the two planes of a field lie together), then the
// host's field offset. The same distance in both split planes. So the
// blocks never overlap, and the raster ends at height * pitch (the split
// planes: plus two area LSB planes, OutputBufferBytes) plus the offset.
// (An order without separate fields has no second area; it answers the
// distance of two areas of height / 2 lines.)
constexpr int64_t SecondFieldAreaBytes(uint32_t componentType, uint32_t height, uint32_t fieldOrder,
                                       int64_t pitch, uint32_t fieldOffset) {
  const bool separate = DfSeparateFields(fieldOrder);
  const int64_t m = int64_t(separate ? FirstAreaLines(height, fieldOrder) : height / 2) * pitch;
  const int64_t lsb = componentType != 0x40 ? 0
                      : separate            ? int64_t(SplitAreaLsbBytes(height, fieldOrder, uint64_t(pitch)))
                                            : m / 4;
  return m + lsb + fieldOffset;
}

// Bytes of an output buffer of `lines` lines at `pitch` in buffer field
// order `fieldOrder`, the host's field offset aside: the 10-bit split planes
// (type 64) hold an LSB plane besides the lines, one for each field area
// of separate fields (SplitAreaLsbBytes).
constexpr uint64_t OutputBufferBytes(uint32_t componentType, uint64_t pitch, uint64_t lines,
                                     uint32_t fieldOrder) {
  if (componentType != 0x40) return pitch * lines;
  const uint64_t areas = DfSeparateFields(fieldOrder) ? 2 : 1;
  return pitch * lines + areas * SplitAreaLsbBytes(uint32_t(lines), fieldOrder, pitch);
}

}  // namespace avci
