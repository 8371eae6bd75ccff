/*
 * Converts one line of 10-bit 4:2:2 samples into the bytes of a chosen raster. Samples are first
 * masked and optionally clamped; v210 then takes its own path and returns early, while the other
 * types share a loop over pixel pairs. Only type 64 writes to lsb.
 */
#include "RasterEncode.h"

#include <algorithm>
#include <cstring>

namespace avcitest {
namespace {

int32_t FloorDiv(int64_t v, int64_t d) { return int32_t(v >= 0 ? v / d : -((-v + d - 1) / d)); }
// Maps 64 to 0 and 940 to 16384, which is 1.0 in 2.14.
int16_t Luma214(int32_t x) { return int16_t(FloorDiv(int64_t(x) * 64 * 1197 - 4900743, 4096)); }
int16_t Chroma214(int32_t x) { return int16_t(FloorDiv(int64_t(x) * 64 * 37449 - 1227067392, 131072)); }
float LumaF(int32_t x) { return float((x * 64) - 4096) * (1.0f / 56064.0f); }
float ChromaF(int32_t x) { return float((x * 64) - 32768) * (1.0f / 57344.0f); }

void Put(uint8_t* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void EncodeRasterLine(uint32_t type, uint32_t order, bool clamp, std::vector<int32_t> s,
                      uint8_t* msb, uint8_t* lsb) {
  for (int32_t& x : s) {
    x &= 1023;
    if (clamp) x = std::min(1019, std::max(4, x));
  }
  // Samples beyond the last complete group of four are ignored.
  const size_t pairs = s.size() / 4;
  auto ordered = [&](size_t m, int q) {  // sample q of pair m in raster order
    static const int k1[4] = {0, 1, 2, 3}, k2[4] = {1, 0, 3, 2};
    return s[4 * m + (order == 2 ? k2[q] : k1[q])];
  };
  if (type == 1024) {
    // The stream Cb0 Y0 Cr0 Y1 Cb1 .. three fields a word; a partial group's
    // words end where its samples end.
    std::vector<uint32_t> stream;
    for (size_t m = 0; m < pairs; ++m)
      for (int q : {1, 0, 3, 2}) stream.push_back(uint32_t(s[4 * m + q]));
    for (size_t g = 0; 3 * g < pairs; ++g) {
      // Three pairs fill four words; two pairs need three words and one pair needs two, with
      // unused fields left zero.
      const size_t n = std::min<size_t>(3, pairs - 3 * g), words = n == 3 ? 4 : n == 2 ? 3 : 2;
      for (size_t w = 0; w < words; ++w) {
        uint32_t v = 0;
        for (int f = 0; f < 3; ++f) {
          const size_t i = 12 * g + 3 * w + f;
          if (i < 12 * g + 4 * n) v |= stream[i] << (10 * f);
        }
        Put(msb + 16 * g + 4 * w, v, 4);
      }
    }
    return;
  }
  for (size_t m = 0; m < pairs; ++m) {
    for (int q = 0; q < 4; ++q) {
      const int32_t x = ordered(m, q);
      // Luma sits at odd positions in order 2 and at even ones otherwise.
      const bool luma = (order == 2) == (q % 2 == 1);
      if (type == 8) Put(msb + 8 * m + 2 * q, uint16_t(luma ? Luma214(x) : Chroma214(x)), 2);
      if (type == 32) {
        const float f = luma ? LumaF(x) : ChromaF(x);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put(msb + 16 * m + 4 * q, bits, 4);
      }
      // 1019 splits into 254 here and low bits 3 in lsb, where the first sample takes the lowest
      // bits.
      if (type == 64) msb[4 * m + q] = uint8_t(x >> 2);
    }
    if (type == 64)
      lsb[m] = uint8_t((ordered(m, 0) & 3) | (ordered(m, 1) & 3) << 2 | (ordered(m, 2) & 3) << 4 |
                       (ordered(m, 3) & 3) << 6);
  }
}

}  // namespace avcitest
