// Test support of the RGB input formatter tests: rasters of the four RGB
// pixel types written element by element, descriptions, and the classes
// through the factory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "transform/TransformFactory.h"
#include "transform/formatters/input/InputFormatter.h"
#include "transform/formatters/input/RgbInput.h"
#include "InputTestSupport.h"

namespace rgbin {

using avci::RgbIn;
constexpr RgbIn kTypes[] = {RgbIn::kUchar, RgbIn::kShort, RgbIn::kUshort214, RgbIn::kUshort106};
inline uint32_t ComponentType(RgbIn t) {
  constexpr uint32_t ct[] = {1, 16, 8, 4};
  return ct[int(t)];
}
inline const char* Name(RgbIn t) {
  static const char* n[] = {"uchar", "short", "2.14", "10_6"};
  return n[int(t)];
}
inline uint32_t ElementBytes(RgbIn t) { return t == RgbIn::kUchar ? 1 : 2; }

// Through the factory (colour space 2); rgbBlocks: the classes without
// colour conversion.
inline std::unique_ptr<CDCTInputFormatter> Make(RgbIn t, bool simd, bool rgbBlocks = false) {
  CTransformFactory factory;
  factory.SetUseBase(simd ? 0 : 1);
  factory.SetRGBSource(rgbBlocks ? 1 : 0);
  return std::unique_ptr<CDCTInputFormatter>(factory.CreateInputFormatter(ComponentType(t), 2));
}

// The YCbCr input tests' description with the RGB fields: chroma filter
// and matrix; B G R A pixels 16 wide by default.
struct Desc : intest::Desc {
  Desc() {
    order = 8;
    width = 16;
  }
  uint32_t filter = 0, rec601 = 0;
};

inline FormatterInfo_t InfoOf(const Desc& d) {
  FormatterInfo_t i = intest::InfoOf(d);
  i.formatterOption3 = d.filter;
  i.rgbMatrix = d.rec601;
  i.colourSpace = 2;
  return i;
}

inline std::unique_ptr<CDCTInputFormatter> Configured(RgbIn t, bool simd, const Desc& d,
                                                      bool rgbBlocks = false) {
  auto f = Make(t, simd, rgbBlocks);
  const FormatterInfo_t info = InfoOf(d);
  EXPECT_EQ(f->Configure(&info), 0);
  return f;
}

// A raster of width x lines pixels of `elements` elements, 16-byte aligned
// (64 spare bytes behind it), every element 0.
struct Raster {
  Raster(RgbIn t, uint32_t elements, uint32_t width, uint32_t lines, uint32_t pitch = 0)
      : t(t), epp(elements), w(width), pitch(pitch ? pitch : width * elements * ElementBytes(t)),
        store(size_t(this->pitch) * lines + 80, 0) {}
  uint8_t* data() {
    uint8_t* p = store.data();
    return p + ((16 - reinterpret_cast<uintptr_t>(p) % 16) % 16);
  }
  // Element e of pixel x of line y.
  void Set(uint32_t x, uint32_t y, uint32_t e, uint32_t v) {
    uint8_t* p = data() + size_t(y) * pitch + (size_t(x) * epp + e) * ElementBytes(t);
    if (ElementBytes(t) == 1) {
      *p = uint8_t(v);
    } else {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }
  }
  // R, G, B of a pixel at the element positions of order (8: B G R A, 4: A R G B,
  // 64: R G B, 128: B G R); alpha gets `alpha`.
  void Pixel(uint32_t x, uint32_t y, uint32_t order, uint32_t r, uint32_t g, uint32_t b,
             uint32_t alpha = 0) {
    uint32_t at[4];  // R, G, B, alpha
    switch (order) {
      case 4: at[0] = 1, at[1] = 2, at[2] = 3, at[3] = 0; break;
      case 64: at[0] = 0, at[1] = 1, at[2] = 2, at[3] = 9; break;
      case 128: at[0] = 2, at[1] = 1, at[2] = 0, at[3] = 9; break;
      default: at[0] = 2, at[1] = 1, at[2] = 0, at[3] = 3; break;
    }
    Set(x, y, at[0], r);
    Set(x, y, at[1], g);
    Set(x, y, at[2], b);
    if (at[3] < epp) Set(x, y, at[3], alpha);
  }
  void Fill(uint32_t order, uint32_t r, uint32_t g, uint32_t b, uint32_t lines) {
    for (uint32_t y = 0; y < lines; ++y)
      for (uint32_t x = 0; x < w; ++x) Pixel(x, y, order, r, g, b);
  }
  void Random(std::mt19937& rng, uint32_t lines) {
    for (uint32_t y = 0; y < lines; ++y)
      for (uint32_t x = 0; x < w * epp; ++x) Set(x / epp, y, x % epp, rng() & (ElementBytes(t) == 1 ? 0xFF : 0xFFFF));
  }
  RgbIn t;
  uint32_t epp, w, pitch;
  std::vector<uint8_t> store;
};

// A block or plane buffer with 32 canary bytes on either side.
struct Guarded {
  explicit Guarded(size_t bytes, uint8_t fill = 0xA5) : store(bytes + 64 + 16, fill), fill(fill), n(bytes) {}
  uint8_t* data() {
    uint8_t* p = store.data() + 32;
    return p + ((16 - reinterpret_cast<uintptr_t>(p) % 16) % 16);
  }
  int16_t* samples() { return reinterpret_cast<int16_t*>(data()); }
  bool Intact() {
    const size_t off = size_t(data() - store.data());
    for (size_t i = 0; i < store.size(); ++i)
      if ((i < off || i >= off + n) && store[i] != fill) return false;
    return true;
  }
  std::vector<uint8_t> store;
  uint8_t fill;
  size_t n;
};

}  // namespace rgbin
