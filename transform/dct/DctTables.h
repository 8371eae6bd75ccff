// Coefficient orders of the 8x8 DCTs and the index maps between them.
//
// natural   element 8u + v holds vertical frequency u, horizontal frequency v
// zig-zag   element k holds position k of the standard 8x8 zig-zag scan
// butterfly element j holds the natural element kBitrev6[j] (its own inverse):
//           element 8r + c holds vertical frequency kBitrev3[c] and
//           horizontal frequency kBitrev3[r]
#pragma once
#include <cstdint>

namespace dct {

inline constexpr uint8_t kBitrev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline constexpr uint8_t Bitrev6(uint32_t j) {
  return uint8_t(kBitrev3[j & 7] * 8 + kBitrev3[(j >> 3) & 7]);
}

struct OrderTables {
  uint8_t bitrev6[64];       // butterfly <-> natural
  uint8_t zigzagOf[64];      // natural element -> its zig-zag index (ZZ)
  uint8_t naturalOf[64];     // zig-zag index -> natural element
};

inline constexpr OrderTables MakeOrderTables() {
  OrderTables t{};
  constexpr uint8_t zz[64] = {0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                              3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                              10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                              21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};
  for (uint32_t i = 0; i < 64; ++i) {
    t.bitrev6[i] = Bitrev6(i);
    t.zigzagOf[i] = zz[i];
    t.naturalOf[zz[i]] = uint8_t(i);
  }
  return t;
}

inline constexpr OrderTables kOrder = MakeOrderTables();

}  // namespace dct
