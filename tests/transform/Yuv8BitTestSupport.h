// Shared by the 8-bit-source formatter tests: geometry, plane sets with
// rows above the pointers, and the differential run of a SIMD class against
// its plain class with the SIMD policy.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "YuvTestSupport.h"
#include "transform/OutputGeometry.h"
#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/yuv/Yuv8BitSource.h"

namespace yuv8test {

using yuvtest::GuardedOutput;


struct Geometry {
  uint32_t width = 32, chroma = 1, order = 1, d = 1, pitch = 0, colorSpace = 8;
  bool convert = false;
};

inline FormatterInfo_t Info(const Geometry& g) {
  FormatterInfo_t i;
  i.chromaSubSampling = g.chroma;
  i.fieldOrder = 1;
  i.componentOrder = g.order;
  i.resolution = g.d;
  i.lineBytes = g.pitch;
  i.width = uint16_t(g.width);
  i.height = 64;
  i.convertMatrix = g.convert ? 1 : 0;
  i.colourSpace = g.colorSpace;
  return i;
}

template <class F>
std::unique_ptr<F> Made(const Geometry& g) {
  std::unique_ptr<F> f(new F);
  const FormatterInfo_t i = Info(g);
  EXPECT_EQ(f->Initialize(&i), 0);
  return f;
}

// Planes of `rows` rows (plus two rows above the pointers for the 4:2:0
// rows before the band) and an interleaved chroma plane of the same rows.
struct Planes8 {
  uint32_t w, rows;
  std::vector<uint8_t> y, cb, cr, cbcr;
  static constexpr uint32_t kAbove = 2;
  Planes8(uint32_t width, uint32_t r, uint32_t seed) : w(width), rows(r) {
    std::mt19937 rng(seed);
    auto fill = [&](std::vector<uint8_t>& v, size_t n) {
      v.resize(n);
      for (auto& x : v) {
        const uint32_t q = rng();
        x = uint8_t((q & 15) == 0 ? ((q >> 4) & 1 ? 255 : 0) : q >> 8);
      }
    };
    fill(y, size_t(w) * (rows + kAbove));
    fill(cb, size_t(w / 2) * (rows + kAbove));
    fill(cr, size_t(w / 2) * (rows + kAbove));
    fill(cbcr, size_t(w) * (rows + kAbove));
  }
  const uint8_t* Y() const { return y.data() + size_t(w) * kAbove; }
  const uint8_t* Cb() const { return cb.data() + size_t(w / 2) * kAbove; }
  const uint8_t* Cr() const { return cr.data() + size_t(w / 2) * kAbove; }
  const uint8_t* CbCr() const { return cbcr.data() + size_t(w) * kAbove; }
};

inline size_t OutBytes(const Geometry& g, uint32_t componentType, uint32_t lines) {
  // The divisor applies to 4:2:0 planes only.
  const size_t line = size_t(avci::YuvRowBytes(componentType, g.width / (g.chroma == 256 ? g.d : 1)));
  return std::max<size_t>(g.pitch, line) * 2 * lines;  // room for line step 2
}

// A class pair of one raster: the SIMD class, the plain class, the SIMD
// policies and the plain kernels.
struct Family8 {
  uint32_t type;
  bool reduced;
  CDCTOutputFormatter* (*makeSimd)();
  CDCTOutputFormatter* (*makePlain)();
  const avci::Planes8Policy* planesSimd;
  const avci::Lines8Policy* linesSimd;
  avci::Row8Kernels plainKernels;
};

// The SIMD class equals the plain class run with the SIMD policy over
// widths, chroma codes, divisors, orders, conversion, pitches, layouts, band
// flags and line steps; guarded rasters.
inline void CheckSimdEqualsPlain(const Family8& fam, uint32_t seed) {
  for (uint32_t w : {2u, 6u, 30u, 32u, 34u, 48u, 100u, 1920u}) {
    for (uint32_t chroma : {1u, 256u}) {
      for (uint32_t d : {1u, 2u, 4u}) {
        if (d != 1 && (!fam.reduced || w % (2 * d))) continue;
        for (int variant = 0; variant < 6; ++variant) {
          Geometry g;
          g.width = w;
          g.chroma = chroma;
          g.d = d;
          g.order = 1 + (variant & 1);
          g.convert = variant >= 2;
          g.colorSpace = variant >= 4 ? 4 : 8;
          g.pitch = (variant == 3) ? w * 8 + 32 : 0;
          const FormatterInfo_t info = Info(g);
          std::unique_ptr<CDCTOutputFormatter> simd(fam.makeSimd()), base(fam.makePlain());
          ASSERT_EQ(simd->Initialize(&info), 0);
          ASSERT_EQ(base->Initialize(&info), 0);
          const uint32_t rows = 6;
          const Planes8 p(w, 2 * rows + 2, seed++);
          for (int layout = 0; layout < 8; ++layout) {
            OutputPlacement pl;
            pl.progressive = layout & 1;
            pl.fieldIndex = (layout >> 1) & 1;
            pl.firstBand = pl.lastBand = (layout >> 2) & 1;
            pl.lineStep = uint8_t(1 + (layout == 6));
            const uint32_t firstLine = layout == 5 ? 1 : 0;
            const size_t bytes = OutBytes(g, fam.type, rows);
            SCOPED_TRACE(testing::Message() << "type " << fam.type << " w " << w << " chroma " << chroma
                                            << " d " << d << " variant " << variant << " layout " << layout);
            GuardedOutput a(bytes), b(bytes);
            const int32_t sa = simd->FormatPlanes(p.Y(), p.Cb(), p.Cr(), a.data(), firstLine, rows, &pl);
            const int32_t sb = avci::FormatPlanes8(*base, *fam.planesSimd, fam.plainKernels, fam.type, p.Y(),
                                                   p.Cb(), p.Cr(), b.data(), firstLine, rows, &pl);
            ASSERT_EQ(sa, sb);
            ASSERT_TRUE(a.GuardsIntact());
            ASSERT_EQ(a.raster(), b.raster()) << "planes";
            GuardedOutput c(bytes), e(bytes);
            const int32_t sc = simd->FormatLumaChromaLines(p.Y(), p.CbCr(), c.data(), 0, rows, &pl);
            const int32_t se = avci::FormatLumaChromaLines8(*base, *fam.linesSimd, fam.plainKernels, fam.type,
                                                            p.Y(), p.CbCr(), e.data(), rows, &pl);
            ASSERT_EQ(sc, se);
            ASSERT_TRUE(c.GuardsIntact());
            ASSERT_EQ(c.raster(), e.raster()) << "lines";
          }
        }
      }
    }
  }
}

}  // namespace yuv8test
