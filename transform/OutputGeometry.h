// Output geometry: the one statement of how many bytes a line of an output
// raster takes, by component type, colour space, component order and width.
// The buffer-descriptor converter (the host's default row bytes), the engine
// (its line pitch and band offsets), the formatters (their default pitch) and
// the core's direct writers all ask here.
//
// Header only and free of dependencies, so that the core can use it without
// linking the library.
#pragma once
#include <cstdint>

namespace avci {

// Components stored per pixel: colour space 2 (RGB) 3 for the orders 0x80
// and 0x40, otherwise 4 (0x1000, 0x800, 8, 4 and the rest); colour spaces 4 and
// 8 (YCbCr) 4 for 0x200 and 0x100, 3 for 0x10 and 0x20, otherwise 2 (4:2:2:
// one luma and half a chroma pair per pixel); colour space 1 one. 0: the
// combination has no raster.
constexpr uint32_t ComponentsPerPixel(uint32_t colorSpace, uint32_t componentOrder) {
  if (colorSpace == 2) {
    return (componentOrder == 0x80 || componentOrder == 0x40) ? 3 : 4;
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

// The packed YCbCr 4:2:2 line of a component type (orders 1 and 2): what a
// formatter writes when the row stride gives no other pitch.
constexpr int64_t YuvRowBytes(uint32_t componentType, uint32_t width) {
  return OutputRowBytes(componentType, 8, 1, width);
}

// Bytes of an output buffer of `lines` lines at `pitch`: the 10-bit split
// planes (type 64) hold an LSB plane of a quarter pitch besides the lines.
constexpr uint64_t OutputBufferBytes(uint32_t componentType, uint64_t pitch, uint64_t lines) {
  return componentType == 0x40 ? pitch * lines + pitch * lines / 4 : pitch * lines;
}

}  // namespace avci
