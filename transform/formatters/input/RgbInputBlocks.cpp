// The RGB block classes without colour conversion: each 16x16 macroblock
// into twelve blocks (R, G, B, each upper left, upper right, lower left,
// lower right) at the starts blockOffsets[8..19] name. The plain classes
// scale to the bit depth, clamp to the luma limits and level-shift by
// 2^(b-1); the SIMD classes always give 10-bit samples minus 512.
#include <cstring>

#include "transform/formatters/input/RgbInputShared.h"

namespace avci {

uint32_t RgbBlockElements(uint32_t order) {
  return order == kRgbOrderRgb || order == kRgbOrderBgr ? 3 : order == kRgbOrderArgb || order == kRgbOrderBgra ? 4 : 0;
}

namespace {

// Orders other than 64, 128 and 4 fall into the default, which suits B G R A; the caller has to
// refuse the rest beforehand, as RgbBlockElements gives them 0 bytes per pixel.
RgbIndex BlockIndex(uint32_t order) {
  switch (order) {
    case kRgbOrderRgb: return {0, 1, 2};
    case kRgbOrderBgr: return {2, 1, 0};
    case kRgbOrderArgb: return {1, 2, 3};
    default: return {2, 1, 0};
  }
}

// Turns one raw element, zero-extended from its 8 or 16 bits, into a level-shifted sample. The
// limits lo and hi matter only when simd is false.
struct BlockRule {
  RgbIn t;
  bool simd;
  uint32_t b;
  uint16_t lo, hi;
  int32_t Sample(uint32_t x) const {
    if (simd) {
      switch (t) {
        case RgbIn::kUchar: return int32_t(4 * x) - 512;
        // Full scale 65535 gives 1020, so 508 after the shift, the same as 255 in the 8-bit case.
        case RgbIn::kShort: return int32_t(std::min<uint32_t>(1023, (x * 255 + 8192) >> 14)) - 512;
        case RgbIn::kUshort214: return int32_t(Word214(int16_t(x)) >> 6) - 512;
        // The limit is needed because rounding can carry: 65535 + 32 shifted by 6 is 1024.
        case RgbIn::kUshort106: return int32_t(std::min<uint32_t>(1023, (x + 32) >> 6)) - 512;
      }
    }
    uint32_t v = 0;
    switch (t) {
      case RgbIn::kUchar: v = ((x + (b > 8 ? 1u << (b - 9) : 0)) << (b - 8)) & 0xFFFF; break;
      case RgbIn::kShort: v = (x * 255 + 8192) >> 14; break;
      case RgbIn::kUshort214: x = Word214(int16_t(x)); [[fallthrough]];
      // Depth 16 takes the word unchanged, since 15 - b would wrap to an invalid shift count.
      case RgbIn::kUshort106: v = b >= 16 ? x : ((x + (1u << (15 - b))) >> (16 - b)) & 0xFFFF; break;
    }
    // The upper limit is tested first, so with crossed limits a value above hi gives hi and any
    // other at least lo.
    const uint32_t c = v > hi ? hi : std::max<uint32_t>(v, lo);
    return int32_t(c) - int32_t(1u << (b - 1));
  }
};

// The twelve blocks lie apart inside the 768-sample macroblock.
bool TableUsable(const Formatter& f) {
  // Offsets count units of 8 samples, so a block spans 8 units and may start at 88 at the latest.
  // Twelve starts at least 8 apart then have to be 0, 8, .. 88 in some order, which leaves no
  // sample of the macroblock unwritten.
  for (int i = 8; i < 20; ++i) {
    if (8u * f.blockOffsets[i] + 64 > 768) return false;
    for (int j = 8; j < i; ++j)
      if (std::abs(int32_t(f.blockOffsets[i]) - int32_t(f.blockOffsets[j])) < 8) return false;
  }
  return true;
}

}  // namespace

int32_t RgbBlocksBody(const Formatter& f, RgbIn t, bool simd, const uint8_t* src, int16_t* blocks,
                      uint32_t count, const InputCallFlags* flags) {
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  if (!Placed(f.fieldOrder)) return kFmtBadFieldOrder;
  if (!simd) {
    // This comes before the shifts by b - 1 and b - 8 further down, which need b in 8..16.
    if (f.bitDepth < 8 || f.bitDepth > 16) return kFmtBadGeometry;
    if (f.chromaSubsampling != kRgbInThreeElements && f.chromaSubsampling != kRgbInFourElements)
      return t == RgbIn::kUshort214 ? kFmtNotOffered : kFmtConvertFailed;
  }
  if (!TableUsable(f)) return kFmtNotOffered;
  if (count == 0) return kFmtOk;
  uint32_t rows = SingleRows(f, fl);
  if (!simd) {
    uint32_t U, D;
    PairRows(f, fl, U, D);
    rows = 2 * (U + D);
  }
  const uint32_t eb = ElementBytes(t), epp = RgbBlockElements(f.componentOrder), pb = epp * eb;
  const RgbIndex ix = BlockIndex(f.componentOrder);
  const uint32_t at[3] = {ix.r, ix.g, ix.b};
  const BlockRule rule{t, simd, f.bitDepth, f.lumaMin, f.lumaMax};
  const int16_t fill = simd ? int16_t(f.bitDepth == 10 ? 511 : 127) : int16_t((1u << (f.bitDepth - 1)) - 1);
  // Has to succeed before the loop below stores its first sample; its code is returned as it is.
  const int32_t started = StartBlockRun(RgbRun(LinesOf(f, src, f.blockMode == 1, eb, epp), rows, count, 16, 16, pb),
                                        f.height, blocks, size_t(count) * 768, fl.lastBand && f.cutLines, fill);
  if (started != kFmtOk) return started;
  for (uint32_t mb = 0; mb < count; ++mb) {
    const RasterLines lines = LinesOf(f, src + uint64_t(mb) * 16 * pb, f.blockMode == 1, eb, epp);
    int16_t* out = blocks + size_t(mb) * 768;
    for (uint32_t n = 0; n < rows; ++n) {
      const uint8_t* line = lines.Line(n).p;
      const uint32_t half = n >= 8, row = n & 7;
      for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < 16; ++i) {
          uint16_t x = line[i * pb + at[c]];
          // Two-byte elements replace the byte just read; memcpy allows an odd address.
          if (eb == 2) std::memcpy(&x, line + i * pb + 2 * at[c], 2);
          // Example: G (c = 1), row 9, pixel 10 reads entry 8 + 4 + 2 + 1 = 15; if that holds 56,
          // the sample goes to 448 + 8 + 2 = 458.
          const uint32_t e = f.blockOffsets[8 + 4 * c + 2 * half + (i >> 3)];
          out[8 * e + 8 * row + (i & 7)] = int16_t(rule.Sample(x));
        }
    }
  }
  return kFmtOk;
}

}  // namespace avci
