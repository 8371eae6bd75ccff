// CAVLC code tables (H.264 Tables 9-4, 9-5, 9-7 to 9-10) and the lookup
// tables derived from them at compile time.
#include "CavlcTables.h"

#include <cstddef>

// ---------------------------------------------------------------------------
// Plain tables
// ---------------------------------------------------------------------------

constexpr uint32_t kCoeffTokenLength[3][4][17] = {
  {  // 0<=nC<2
    {1, 6, 8, 9, 10, 11, 13, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16},
    {0, 2, 6, 8, 9, 10, 11, 13, 13, 14, 14, 15, 15, 15, 16, 16, 16},
    {0, 0, 3, 7, 8, 9, 10, 11, 13, 13, 14, 14, 15, 15, 16, 16, 16},
    {0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 13, 14, 14, 15, 15, 16, 16},
  },
  {  // 2<=nC<4
    {2, 6, 6, 7, 8, 8, 9, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14},
    {0, 2, 5, 6, 6, 7, 8, 9, 11, 11, 12, 12, 13, 13, 14, 14, 14},
    {0, 0, 3, 6, 6, 7, 8, 9, 11, 11, 12, 12, 13, 13, 13, 14, 14},
    {0, 0, 0, 4, 4, 5, 6, 6, 7, 9, 11, 11, 12, 13, 13, 13, 14},
  },
  {  // 4<=nC<8
    {4, 6, 6, 6, 7, 7, 7, 7, 8, 8, 9, 9, 9, 10, 10, 10, 10},
    {0, 4, 5, 5, 5, 5, 6, 6, 7, 8, 8, 9, 9, 9, 10, 10, 10},
    {0, 0, 4, 5, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10},
    {0, 0, 0, 4, 4, 4, 4, 4, 5, 6, 7, 8, 8, 9, 10, 10, 10},
  },
};

// Parallel to kCoeffTokenLength and right-aligned: the code is the low `length` bits, leading
// zeros included. For class 0, no trailing ones and TotalCoeff 1, length 6 and code 5 stand for
// the bits 000101. The 0 entries with more trailing ones than coefficients are placeholders,
// marked by their length of 0.
constexpr uint32_t kCoeffTokenCode[3][4][17] = {
  {  // 0<=nC<2
    {1, 5, 7, 7, 7, 7, 15, 11, 8, 15, 11, 15, 11, 15, 11, 7, 4},
    {0, 1, 4, 6, 6, 6, 6, 14, 10, 14, 10, 14, 10, 1, 14, 10, 6},
    {0, 0, 1, 5, 5, 5, 5, 5, 13, 9, 13, 9, 13, 9, 13, 9, 5},
    {0, 0, 0, 3, 3, 4, 4, 4, 4, 4, 12, 12, 8, 12, 8, 12, 8},
  },
  {  // 2<=nC<4
    {3, 11, 7, 7, 7, 4, 7, 15, 11, 15, 11, 8, 15, 11, 7, 9, 7},
    {0, 2, 7, 10, 6, 6, 6, 6, 14, 10, 14, 10, 14, 10, 11, 8, 6},
    {0, 0, 3, 9, 5, 5, 5, 5, 13, 9, 13, 9, 13, 9, 6, 10, 5},
    {0, 0, 0, 5, 4, 6, 8, 4, 4, 4, 12, 8, 12, 12, 8, 1, 4},
  },
  {  // 4<=nC<8
    {15, 15, 11, 8, 15, 11, 9, 8, 15, 11, 15, 11, 8, 13, 9, 5, 1},
    {0, 14, 15, 12, 10, 8, 14, 10, 14, 14, 10, 14, 10, 7, 12, 8, 4},
    {0, 0, 13, 14, 11, 9, 13, 9, 13, 10, 13, 9, 13, 9, 11, 7, 3},
    {0, 0, 0, 12, 11, 10, 9, 8, 13, 12, 12, 12, 8, 12, 10, 6, 2},
  },
};

// The 9 to 13 bit codes here have values of at most 7 and start with six or more zero bits. That
// is what lets BuildDcToken keep them in 1024 entries, so an edited code has to keep that prefix.
constexpr CavlcCode kChromaDc422CoeffToken[30] = {
    {1, 1, 0x00}, {7, 15, 0x01}, {2, 1, 0x11}, {7, 14, 0x02}, {7, 13, 0x12}, {3, 1, 0x22},
    {9, 7, 0x03}, {7, 12, 0x13}, {7, 11, 0x23}, {5, 1, 0x33}, {9, 6, 0x04}, {9, 5, 0x14},
    {7, 10, 0x24}, {6, 1, 0x34}, {10, 7, 0x05}, {10, 6, 0x15}, {9, 4, 0x25}, {7, 9, 0x35},
    {11, 7, 0x06}, {11, 6, 0x16}, {10, 5, 0x26}, {7, 8, 0x36}, {12, 7, 0x07}, {12, 6, 0x17},
    {11, 5, 0x27}, {10, 4, 0x37}, {13, 7, 0x08}, {12, 5, 0x18}, {12, 4, 0x28}, {11, 4, 0x38},
};

// The last entry is a real code of seven zero bits. A code value of 0 therefore says nothing about
// whether a code exists; only the length does. No code is longer than 8 bits, so one 256-entry
// table covers the list.
constexpr CavlcCode kChromaDc420CoeffToken[14] = {
    {2, 1, 0x00}, {6, 7, 0x01}, {1, 1, 0x11}, {6, 4, 0x02}, {6, 6, 0x12}, {3, 1, 0x22},
    {6, 3, 0x03}, {7, 3, 0x13}, {7, 2, 0x23}, {6, 5, 0x33}, {6, 2, 0x04}, {8, 3, 0x14},
    {8, 2, 0x24}, {7, 0, 0x34},
};

// Row r has 16 - r used entries, because TotalCoeff r + 1 leaves at most 15 - r zeros in a block
// of 16. The longest code has 9 bits, which sets the 512-entry width of the derived rows.
constexpr uint32_t kTotalZeros4x4Length[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9},
    {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6, 0},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6, 0, 0},
    {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5, 0, 0, 0},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5, 0, 0, 0, 0},
    {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6, 0, 0, 0, 0, 0},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6, 0, 0, 0, 0, 0, 0},
    {6, 4, 5, 3, 2, 2, 3, 3, 6, 0, 0, 0, 0, 0, 0, 0},
    {6, 6, 4, 2, 2, 3, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 5, 3, 2, 2, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {4, 4, 3, 3, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {4, 4, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Zero codes occur with a nonzero length here too: in the row for TotalCoeff 9, total_zeros 1 is
// the six bits 000000. Edit this table and the length table together, since a mismatch makes two
// codes claim the same windows.
constexpr uint32_t kTotalZeros4x4Code[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1},
    {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0, 0, 0},
    {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0, 0, 0, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0, 0, 0, 0, 0},
    {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 3, 3, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 3, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// No code exceeds 5 bits, which matches the 32-entry rows built from this table.
constexpr uint32_t kTotalZerosDc422Length[7][8] = {
    {1, 3, 3, 4, 4, 4, 5, 5},
    {3, 2, 3, 3, 3, 3, 3, 0},
    {3, 3, 2, 2, 3, 3, 0, 0},
    {3, 2, 2, 2, 3, 0, 0, 0},
    {2, 2, 2, 2, 0, 0, 0, 0},
    {2, 2, 1, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0},
};

constexpr uint32_t kTotalZerosDc422Code[7][8] = {
    {1, 2, 3, 2, 3, 1, 1, 0},
    {0, 1, 1, 4, 5, 6, 7, 0},
    {0, 1, 1, 2, 6, 7, 0, 0},
    {6, 0, 1, 2, 7, 0, 0, 0},
    {0, 1, 2, 3, 0, 0, 0, 0},
    {0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0},
};

constexpr uint32_t kTotalZerosDc420Length[3][4] = {
    {1, 2, 3, 3},
    {1, 2, 2, 0},
    {1, 1, 0, 0},
};

constexpr uint32_t kTotalZerosDc420Code[3][4] = {
    {1, 1, 1, 0},
    {1, 1, 0, 0},
    {1, 0, 0, 0},
};

// Only the last row goes beyond 3 bits. From run 7 on its codes are a single one after zeros, run
// - 3 bits long: run 7 is 0001 and run 11 is 00000001, the longest that an 8-bit lookup can hold.
constexpr uint32_t kRunBeforeLength[7][16] = {
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0},
};

// The codes are not in falling order in every row. With six zeros left, runs 0 to 6 are 11, 000,
// 001, 011, 010, 101 and 100, so a value cannot be computed from its neighbour.
constexpr uint32_t kRunBeforeCode[7][16] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 2, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 0, 1, 3, 2, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
};

// The low four bits of a value are the luma pattern and the part above them is the chroma pattern.
// Intra codeNum 0 in the second map gives 47 = 2 * 16 + 15, while the first map stays at 15 or
// below because it carries no chroma part.
constexpr uint32_t kCodedBlockPatternMap[2][64][2] = {
  {  // chroma_format_idc 0 (and 3)
    {15, 0}, {0, 1}, {7, 2}, {11, 4}, {13, 8}, {14, 3}, {3, 5}, {5, 10},
    {10, 12}, {12, 15}, {1, 7}, {2, 11}, {4, 13}, {8, 14}, {6, 6}, {9, 9},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
  },
  {  // chroma_format_idc 1 and 2
    {47, 0}, {31, 16}, {15, 1}, {0, 2}, {23, 4}, {27, 8}, {29, 32}, {30, 3},
    {7, 5}, {11, 10}, {13, 12}, {14, 15}, {39, 47}, {43, 7}, {45, 11}, {46, 13},
    {16, 14}, {3, 6}, {5, 9}, {10, 31}, {12, 35}, {19, 37}, {21, 42}, {26, 44},
    {28, 33}, {35, 34}, {37, 36}, {42, 40}, {44, 39}, {1, 43}, {2, 45}, {4, 46},
    {8, 17}, {17, 18}, {18, 20}, {20, 24}, {24, 19}, {6, 21}, {9, 26}, {22, 28},
    {25, 23}, {32, 27}, {33, 29}, {34, 30}, {36, 22}, {40, 25}, {38, 38}, {41, 41},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
  },
};


// ---------------------------------------------------------------------------
// Derived lookup tables
// ---------------------------------------------------------------------------

namespace {

// A function cannot return a plain array, so the builders return this wrapper. They create it with
// {}, which zeroes every entry, and that zero is the "no code" mark wherever nothing is filled in
// later.
template <typename T, size_t N>
struct LookupTable {
  T entry[N];
};

// Stores value at every indexBits-wide window that begins with the code
// (length, code) and lies below N (a table of N entries holds the windows
// 0 .. N - 1, so a 16-bit window table of 2048 entries holds those whose
// top five bits are zero).
template <typename T, size_t N>
constexpr void FillCode(LookupTable<T, N>& t, uint32_t indexBits, uint32_t length, uint32_t code,
                        T value) {
  // Length 0 marks an unused table slot. A code longer than the index cannot be told apart by it,
  // and the subtraction below would wrap to an invalid shift, so its windows keep their 0.
  if (length == 0 || length > indexBits) return;
  // All settings of the bits after the code map to the same value. With 8 index bits, length 6 and
  // code 5, lo is 20 and hi is 24, so entries 20 to 23 are written.
  const uint32_t lo = code << (indexBits - length);
  const uint32_t hi = (code + 1) << (indexBits - length);
  for (uint32_t w = lo; w < hi && w < N; ++w) t.entry[w] = value;
}

// The length in the low bits keeps every real entry nonzero, even for TotalCoeff 0: in class 0 the
// one-bit code 1 fills entries 128 to 255 with the value 1. Only classes 0 to 2 may be passed, as
// the length table has no fourth class.
constexpr LookupTable<uint32_t, 256> BuildCoeffTokenFast(int cls) {
  LookupTable<uint32_t, 256> t{};
  for (uint32_t t1 = 0; t1 < 4; ++t1)
    for (uint32_t tc = 0; tc < 17; ++tc) {
      const uint32_t len = kCoeffTokenLength[cls][t1][tc];
      if (len != 0 && len <= 8)
        FillCode(t, 8, len, kCoeffTokenCode[cls][t1][tc], (t1 << 24) | (tc << 16) | len);
    }
  return t;
}

// The length takes the low byte, TotalCoeff (up to 16) needs the five bits 8 to 12, and
// TrailingOnes goes in bits 13 and 14. Length 5 with three coefficients, all trailing ones, gives
// 0x6305.
constexpr uint16_t TokenEntry(uint32_t length, uint32_t tc, uint32_t t1) {
  return static_cast<uint16_t>(length | (tc << 8) | (t1 << 13));
}

// The one-lookup coeff_token table of a class (0..3): entries 0..255 by the
// window's top 8 bits (used when its top five bits are not all zero: every
// code there has at most 8 bits), entries 256 + w for windows w < 0x800.
constexpr LookupTable<uint16_t, 2304> BuildCoeffToken(int cls) {
  // 2304 is 256 + 2048. Entries 0 to 7 remain 0, because windows with those top bytes are looked
  // up in the second part.
  LookupTable<uint16_t, 2304> t{};
  for (uint32_t w = 0; w < 65536; w += 256) {
    // first part: one entry per top byte with a nonzero top five bits
    if (w < 0x800) continue;
    const uint32_t idx = w >> 8;
    if (cls == 3) {
      const uint32_t v = idx >> 2;  // six bits
      // Six-bit code: the upper four bits hold TotalCoeff - 1 and the lower two hold TrailingOnes,
      // except that 000011 means no coefficients. For example 000101 gives TotalCoeff 2 and one
      // trailing one.
      const uint32_t tc = v == 3 ? 0 : (v >> 2) + 1, t1 = v == 3 ? 0 : v & 3;
      // More trailing ones than coefficients is impossible, so 000010 (TotalCoeff 1, two trailing
      // ones) becomes 0, meaning no code.
      t.entry[idx] = t1 > tc ? 0 : TokenEntry(6, tc, t1);
      continue;
    }
    for (uint32_t t1 = 0; t1 < 4; ++t1)
      for (uint32_t tc = 0; tc < 17; ++tc) {
        const uint32_t len = kCoeffTokenLength[cls][t1][tc];
        // The codes are prefix-free, so at most one pair matches an index. Indexes 20 to 23
        // shifted right by 2 give 5, which in class 0 is the 6-bit code for TotalCoeff 1, stored
        // as 0x0106.
        if (len != 0 && len <= 8 && (idx >> (8 - len)) == kCoeffTokenCode[cls][t1][tc])
          t.entry[idx] = TokenEntry(len, tc, t1);
      }
  }
  for (uint32_t w = 0; w < 0x800; ++w) {
    uint16_t e = 0;
    if (cls == 3) {
      const uint32_t v = w >> 10;  // 0 or 1: TotalCoeff 1, TrailingOnes 0 or 1
      e = TokenEntry(6, 1, v);
    } else {
      for (uint32_t t1 = 0; t1 < 4; ++t1)
        for (uint32_t tc = 0; tc < 17; ++tc) {
          const uint32_t len = kCoeffTokenLength[cls][t1][tc];
          // Here w is the entire 16-bit window, so the shift counts from 16 rather than 8. In
          // class 0 the window 4 matches the 16-bit code 4, and entry 260 becomes 0x1010: 16 bits,
          // TotalCoeff 16. Window 0 matches nothing and keeps 0.
          if (len != 0 && (w >> (16 - len)) == kCoeffTokenCode[cls][t1][tc]) e = TokenEntry(len, tc, t1);
        }
    }
    t.entry[256 + w] = e;
  }
  return t;
}

// Each call takes one half of the list: codes of at most 8 bits, or the longer ones. The long half
// is placed by full 16-bit windows and does not use indexBits; N then limits it to windows with
// leading zeros. With N = 1024, the 13-bit code 7 fills entries 56 to 63.
template <size_t N, size_t Count>
constexpr LookupTable<uint16_t, N> BuildDcToken(const CavlcCode (&codes)[Count], uint32_t indexBits,
                                                bool longCodes) {
  LookupTable<uint16_t, N> t{};
  for (size_t i = 0; i < Count; ++i) {
    const uint32_t len = codes[i].length;
    if ((len > 8) != longCodes) continue;
    const uint32_t tc = codes[i].value & 15u, t1 = codes[i].value >> 4;
    FillCode(t, longCodes ? 16 : indexBits, len, codes[i].code,
             static_cast<uint16_t>(len | (tc << 8) | (t1 << 13)));
  }
  return t;
}

// Length and value share one byte, which works because no stored length is above 9 and no value
// above 15. In the 4x4 row for TotalCoeff 1, total_zeros 1 (length 3, code 3) fills entries 192 to
// 255 with 0x31. Codes longer than indexBits are left out by FillCode.
template <size_t N, size_t Rows, size_t Cols>
constexpr LookupTable<uint8_t, N> BuildRowLookup(const uint32_t (&lengths)[Rows][Cols],
                                                 const uint32_t (&codes)[Rows][Cols], size_t row,
                                                 uint32_t indexBits) {
  LookupTable<uint8_t, N> t{};
  for (uint32_t v = 0; v < Cols; ++v)
    FillCode(t, indexBits, lengths[row][v], codes[row][v],
             static_cast<uint8_t>((lengths[row][v] << 4) | v));
  return t;
}

// The short level codes (see CavlcLookupTables::level).
constexpr LookupTable<uint16_t, 9 * 256> BuildLevels() {
  LookupTable<uint16_t, 9 * 256> t{};
  for (uint32_t row = 0; row < 9; ++row) {
    const uint32_t suffixLength = row < 7 ? row : row - 7;
    // With fewer than three trailing ones the first level cannot be 1 or -1, so the stream codes
    // it two steps lower. Adding 2 restores it: in row 7 the single bit 1 means level 2, in row 0
    // level 1.
    const int32_t add = row < 7 ? 0 : 2;
    // Window 0 is left out because it has no one bit to end the prefix search below. Its entry
    // stays 0, as for other codes that do not fit in 8 bits.
    for (uint32_t w = 1; w < 256; ++w) {
      uint32_t prefix = 0;
      while (!(w & (0x80u >> prefix))) ++prefix;
      const uint32_t length = prefix + 1 + suffixLength;
      if (length > 8) continue;
      // Example for row 1 and window 0x60 (011 and five more bits): prefix 1, length 3, suffix 1,
      // so code is 3, magnitude 2 and level -2. The next suffixLength stays 1 and the entry is
      // 0xFE13.
      const uint32_t suffix = (w >> (8 - length)) & ((1u << suffixLength) - 1u);
      // The prefix is at most 7 here, so the special rules for level_prefix 14 and above do not
      // come into play and the plain formula is enough.
      const int32_t code = static_cast<int32_t>((prefix << suffixLength) + suffix) + add;
      // Even codes are positive and odd ones negative: 0, 1, 2, 3 give 1, -1, 2, -2.
      const int32_t magnitude = (code + 2) >> 1;
      const int32_t level = (code & 1) ? -magnitude : magnitude;
      const uint32_t next =
          kSuffixLengthNext[suffixLength] + (magnitude > kSuffixLengthRaise[suffixLength] ? 1 : 0);
      // The largest magnitude is 64, reached in row 6, so the level fits a signed byte. A reader
      // has to sign-extend the top byte to get it back.
      t.entry[256 * row + w] =
          static_cast<uint16_t>(length | (next << 4) | ((static_cast<uint32_t>(level) & 0xFFu) << 8));
    }
  }
  return t;
}

}  // namespace

namespace {
constexpr auto kFast0 = BuildCoeffTokenFast(0);
constexpr auto kFast1 = BuildCoeffTokenFast(1);
constexpr auto kFast2 = BuildCoeffTokenFast(2);
constexpr auto kToken0 = BuildCoeffToken(0);
constexpr auto kToken1 = BuildCoeffToken(1);
constexpr auto kToken2 = BuildCoeffToken(2);
// Class 3 is computed from the bits of its fixed-length code, not from the length and code tables.
constexpr auto kToken3 = BuildCoeffToken(3);
constexpr auto kDc422Fast = BuildDcToken<256>(kChromaDc422CoeffToken, 8, false);
constexpr auto kDc422Long = BuildDcToken<1024>(kChromaDc422CoeffToken, 8, true);
constexpr auto kDc420Fast = BuildDcToken<256>(kChromaDc420CoeffToken, 8, false);

// N is deduced from both arguments, so a row whose size differs from its destination does not
// compile.
template <typename T, size_t N>
constexpr void CopyInto(T (&dst)[N], const LookupTable<T, N>& src) {
  for (size_t i = 0; i < N; ++i) dst[i] = src.entry[i];
}

template <size_t I>
constexpr void FillTotalZeros4x4(CavlcLookupTables& d) {
  if constexpr (I < 15) {
    CopyInto(d.totalZeros4x4[I], BuildRowLookup<512>(kTotalZeros4x4Length, kTotalZeros4x4Code, I, 9));
    // the parser relies on TotalCoeff + total_zeros <= 16
    for (const uint8_t e : d.totalZeros4x4[I]) {
      // This runs during constant evaluation, where reaching a throw makes the build fail. For I =
      // 3 (TotalCoeff 4) a total_zeros of 12 just passes, 13 would not.
      if ((e & 15u) + I + 1 > 16) throw "a total_zeros entry beyond the block";
    }
    FillTotalZeros4x4<I + 1>(d);
  }
}

constexpr CavlcLookupTables BuildDerived() {
  CavlcLookupTables d{};
  CopyInto(d.coeffTokenFast[0], kFast0);
  CopyInto(d.coeffTokenFast[1], kFast1);
  CopyInto(d.coeffTokenFast[2], kFast2);
  // The four classes lie end to end in one flat array. For class 2 and top byte 0x14 the index is
  // 2 * 2304 + 20 = 4628.
  for (size_t i = 0; i < kCoeffTokenRow; ++i) {
    d.coeffToken[i] = kToken0.entry[i];
    d.coeffToken[kCoeffTokenRow + i] = kToken1.entry[i];
    d.coeffToken[2 * kCoeffTokenRow + i] = kToken2.entry[i];
    d.coeffToken[3 * kCoeffTokenRow + i] = kToken3.entry[i];
  }
  // the parser relies on TotalCoeff <= 16
  for (const uint16_t e : d.coeffToken) {
    if (((e >> 8) & 31u) > 16) throw "a coeff_token entry of more than 16 levels";
  }
  CopyInto(d.dc422Fast, kDc422Fast);
  CopyInto(d.dc422Long, kDc422Long);
  CopyInto(d.dc420Fast, kDc420Fast);
  FillTotalZeros4x4<0>(d);
  for (size_t r = 0; r < 7; ++r)
    CopyInto(d.totalZerosDc422[r], BuildRowLookup<32>(kTotalZerosDc422Length, kTotalZerosDc422Code, r, 5));
  for (size_t r = 0; r < 3; ++r)
    CopyInto(d.totalZerosDc420[r], BuildRowLookup<8>(kTotalZerosDc420Length, kTotalZerosDc420Code, r, 3));
  // Row 0 is skipped and keeps its zeros. Rows 7 to 15 start as copies of the same code row and
  // differ only after the pass below: run 8 (00001, entry 0x58) becomes 0xFF in row 7 but stays in
  // row 8. No real entry can equal 0xFF, since the largest is 0x8B.
  for (size_t r = 1; r < 16; ++r) {
    CopyInto(d.runBefore[r], BuildRowLookup<256>(kRunBeforeLength, kRunBeforeCode, r < 7 ? r - 1 : 6, 8));
    // a run longer than the zeros left is no code of this row
    for (uint8_t& e : d.runBefore[r]) e = e != 0 && (e & 15u) <= r ? e : 0xFF;
  }
  constexpr auto levels = BuildLevels();
  for (size_t r = 0; r < 9; ++r)
    for (size_t w = 0; w < 256; ++w) d.level[r][w] = levels.entry[256 * r + w];
  return d;
}

}  // namespace

// Being constexpr, this forces all the building and both range checks to happen at compile time,
// so no start-up order matters. The extern declaration in the header gives it external linkage;
// without that a constexpr variable would be local to this source file.
constexpr CavlcLookupTables kCavlcLookup = BuildDerived();
