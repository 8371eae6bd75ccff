// What the transform targets share: a caller's buffer of exactly the size
// the caller's own geometry gives (its own heap block, so that AddressSanitizer
// reports a byte written or read past either end), and an output description
// read from the input.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzInput.h"
#include "transform/OutputGeometry.h"
#include "transform/Resampler.h"
#include "transform/TransformRecords.h"

namespace avcifuzz {

// A raster of `height` lines at `pitch` as OutputGeometry.h states it,
// asked there rather than worked out again here: the field areas (the
// first area's lines, where the second area starts, the host's offset) and
// the split planes' LSB plane before the MSB plane of each area.
struct RasterGeometry {
  uint64_t bytes = 0;     // the whole raster
  uint64_t msbStart = 0;  // split planes: the first area's MSB plane, after its LSB plane
};
inline RasterGeometry RasterFor(uint32_t componentType, uint32_t fieldOrder, uint32_t height, uint64_t pitch,
                                uint32_t fieldOffset) {
  RasterGeometry g;
  g.bytes = avci::OutputBufferBytes(componentType, pitch, height, fieldOrder) +
            (DfSeparateFields(fieldOrder) ? fieldOffset : 0);
  g.msbStart = avci::SplitAreaLsbBytes(height, fieldOrder, pitch);
  return g;
}

// A buffer of exactly n bytes (n capped by the caller), filled from a byte.
class CallerBuffer {
 public:
  explicit CallerBuffer(size_t n, uint8_t fill = 0x5A) : n_(n), p_(new uint8_t[n ? n : 1]) {
    std::memset(p_.get(), fill, n);
  }
  // An empty buffer is a pointer to a heap block of no usable byte.
  uint8_t* data() { return p_.get(); }
  template <class T>
  T* as() { return reinterpret_cast<T*>(p_.get()); }
  size_t size() const { return n_; }
  // The bytes from the input, the rest left as filled.
  void FillFrom(FuzzInput& in) {
    for (size_t i = 0; i < n_ && in.Left(); ++i) p_[i] = in.Byte();
  }
  // 16-bit samples below 2^bits from the input (the rest 0x5A5A).
  void FillSamples(FuzzInput& in, uint32_t bits) {
    uint16_t* s = as<uint16_t>();
    for (size_t i = 0; i < n_ / 2 && in.Left(); ++i) s[i] = uint16_t(in.Word() & ((1u << bits) - 1));
  }

 private:
  size_t n_;
  std::unique_ptr<uint8_t[]> p_;
};

// A value of the table most of the time, any byte's value otherwise.
template <class T, size_t N>
uint32_t PickOrAny(FuzzInput& in, const T (&table)[N]) {
  const uint8_t b = in.Byte();
  return b < 240 ? uint32_t(table[b % N]) : uint32_t(in.Byte()) << (b & 7);
}

// The description every formatter is initialised with, from the input:
// width and height (bounded, so that a run stays quick), the chroma code,
// component order, field order, divisor, bit depth, pitches, second-field
// offset, block layout and the matrix flags.
//
//   bytes 0-1 width % 1100   byte 2 height % 100   then one byte (or two) each of
//   chroma, order, field order, divisor, bit depth, colour space, layout, flags,
//   pitch mode and pitch, second-field offset, cut lines
inline FormatterInfo_t ReadDescription(FuzzInput& in, uint32_t colourSpace) {
  static const uint32_t kChroma[] = {1, 256, 8, 32, 1, 256};
  static const uint32_t kOrder[] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x800, 0x1000};
  static const uint32_t kFieldOrder[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
  static const uint32_t kDivisor[] = {1, 1, 2, 4};
  static const uint32_t kDepth[] = {8, 10, 10, 12, 16};
  FormatterInfo_t i;
  i.width = uint16_t(in.Word() % 1100);
  i.height = uint16_t(in.Byte() % 100);
  i.mbColumns = uint16_t((i.width + 15) / 16);
  i.mbRows = uint16_t((i.height + 15) / 16);
  i.chromaSubSampling = PickOrAny(in, kChroma);
  i.componentOrder = PickOrAny(in, kOrder);
  i.fieldOrder = PickOrAny(in, kFieldOrder);
  i.resolution = PickOrAny(in, kDivisor);
  i.bitDepth = uint8_t(PickOrAny(in, kDepth));
  i.lumaMax = i.chromaMax = uint16_t((1u << (i.bitDepth > 16 ? 16 : i.bitDepth)) - 1);
  i.colourSpace = colourSpace;
  i.blockLayout = in.Byte() % 10;
  const uint8_t flags = in.Byte();
  i.convertMatrix = flags & 1;
  i.rgbMatrix = (flags >> 1) & 1;
  i.frameBlocks = (flags >> 2) & 1 ? 0 : 1;
  i.oneField = (flags >> 3) & 1;
  i.sampleSizeCode = (flags >> 4) & 3;
  i.sizeClass = (flags & 0x40) ? 8 : 1;
  // Pitch: derived (0), or any value up to 64 K.
  i.lineBytes = in.Byte() < 128 ? 0 : in.Word();
  i.inputLineBytes = in.Byte() < 128 ? 0 : in.Word();
  i.secondFieldOffset = in.Byte() < 192 ? 0 : in.Byte() * 4u;
  i.cutLines = in.Byte() % 17;
  return i;
}

// A polyphase filter descriptor from the input: phases, step and pad, the
// tap start, coefficient start and tap count of each of 11 phases (a byte
// each), then 64 coefficients (16-bit big-endian).
inline ResampleDescriptor ReadDescriptor(FuzzInput& in) {
  ResampleDescriptor d;
  std::memset(&d, 0, sizeof(d));
  d.phases = static_cast<int8_t>(in.Byte());
  d.step = static_cast<int8_t>(in.Byte());
  d.pad = static_cast<int8_t>(in.Byte());
  for (int i = 0; i < 11; ++i) {
    d.tapStart[i] = static_cast<int8_t>(in.Byte());
    d.coefStart[i] = static_cast<int8_t>(in.Byte());
    d.tapCount[i] = static_cast<int8_t>(in.Byte());
  }
  for (int i = 0; i < 64; ++i) d.coef[i] = static_cast<int16_t>(in.Word());
  return d;
}

// The library's descriptors, by index 0..7.
inline const ResampleDescriptor* LibraryDescriptor(uint32_t i) {
  static const ResampleDescriptor* const kLibrary[] = {
      &ResampleFilter3To4,     &ResampleFilter4To3,      &ResampleFilter2To3Luma, &ResampleFilter2To3Chroma,
      &ResampleFilter3To2Luma, &ResampleFilter3To2Chroma, &ResampleFilter1To4,     &ResampleFilter4To1};
  return kLibrary[i & 7];
}

}  // namespace avcifuzz
