#include "transform/formatters/rgb/RgbShortBlocks.h"

#include <algorithm>
#include <cstring>

#include "transform/formatters/blocks/BlockWalk.h"

namespace avci {

namespace {

inline uint16_t Sample10(int16_t s) { return uint16_t(std::max<int32_t>(0, s) >> 4); }

struct RgbShortSink {
  const CDCTOutputFormatter& f;
  bool roundUpChroma = false;
  void Prepare(int16_t*) const {}
  void Line(uint8_t* row, const BlockLine& l) const {
    uint16_t* out = reinterpret_cast<uint16_t*>(row);
    const uint32_t half = l.pairs / 2;
    for (uint32_t i = 0; i < l.pairs; ++i, out += 8) {
      const int16_t* y = i < half ? l.left[0] + 2 * i : l.right[0] + 2 * (i - half);
      YuvToRgbPixelPair(out, f.pairPositions, y, l.left[1] + i, l.left[2] + i,
                        i + 1 == l.pairs ? 0 : 1, f.rgbMatrix);
    }
  }
};

}  // namespace

void YuvToRgbPixelPair(uint16_t* dst, const uint16_t* positions, const int16_t* y,
                       const int16_t* cb, const int16_t* cr, uint8_t next, uint32_t rgbMatrix) {
  const RgbCoefficients& k = RgbCoefficientsFor(rgbMatrix);
  const int32_t u = Sample10(cb[0]), v = Sample10(cr[0]);
  const int32_t un = Sample10(cb[next]), vn = Sample10(cr[next]);
  const int32_t chroma[2][2] = {{u, v}, {(u + un + 1) >> 1, (v + vn + 1) >> 1}};
  for (int px = 0; px < 2; ++px) {
    int32_t rgb[3];
    RgbPixel10(Sample10(y[px]), chroma[px][0], chroma[px][1], k, rgb);
    uint16_t* p = dst + 4 * px;
    p[positions[0]] = 0;
    for (int c = 0; c < 3; ++c) p[positions[1 + c]] = uint16_t(rgb[c] << 6);
  }
}

int32_t FormatRgbShortBlocks(CDCTOutputFormatter& f, const int16_t* blocks, uint8_t* dst,
                             uint32_t count, OutputPlacement* placement) {
  constexpr BlockWalkSpec kSpec{2, 4, false, true};
  const int32_t st = PrepareBlockWalk(f, blocks, dst, placement, kSpec);
  if (st != kFmtOk) return st;
  static const uint16_t kArgb[4] = {0, 1, 2, 3}, kBgra[4] = {3, 2, 1, 0};
  std::memcpy(f.pairPositions, f.componentOrder == 4 ? kArgb : kBgra, sizeof(kArgb));
  RgbShortSink sink{f};
  RunBlockWalk(f, blocks, dst, count, *placement, kSpec, sink);
  return kFmtOk;
}

}  // namespace avci
