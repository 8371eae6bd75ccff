// Constant code tables of the CAVLC parser: coeff_token, total_zeros,
// run_before and the coded_block_pattern mapping, each as the plain
// (length, code) table and, for the hot path, as lookup tables derived from
// it at compile time (kCavlcLookup).
//
// Bit strings are read most significant bit first; a "window" is the next
// 16 bits of the stream (bits beyond the data read as zero).
#pragma once

#include <cstdint>

// One entry of a searched code list: code length, code value and the
// decoded value (chroma DC coeff_token: (TrailingOnes << 4) | TotalCoeff).
struct CavlcCode {
  uint8_t length;
  uint16_t code;
  uint8_t value;
};

// coeff_token for the nC classes 0 <= nC < 2, 2 <= nC < 4, 4 <= nC < 8,
// indexed [class][TrailingOnes][TotalCoeff]; length 0: no such code.
// (nC >= 8 is a 6-bit fixed-length code and has no table.)
extern const uint32_t kCoeffTokenLength[3][4][17];
extern const uint32_t kCoeffTokenCode[3][4][17];

// Chroma DC coeff_token, nC = -2 (4:2:2, eight DC levels) and nC = -1
// (4:2:0, four), in the order (TotalCoeff, TrailingOnes) = (0,0), (1,0),
// (1,1), (2,0), (2,1), (2,2), then TrailingOnes 0..3 for each TotalCoeff from 3.
extern const CavlcCode kChromaDc422CoeffToken[30];
extern const CavlcCode kChromaDc420CoeffToken[14];

// total_zeros, indexed [TotalCoeff - 1][total_zeros]: 4x4 blocks (15 rows of
// 16), chroma DC 4:2:2 (7 rows of 8) and 4:2:0 (3 rows of 4).
extern const uint32_t kTotalZeros4x4Length[15][16];
extern const uint32_t kTotalZeros4x4Code[15][16];
extern const uint32_t kTotalZerosDc422Length[7][8];
extern const uint32_t kTotalZerosDc422Code[7][8];
extern const uint32_t kTotalZerosDc420Length[3][4];
extern const uint32_t kTotalZerosDc420Code[3][4];

// run_before, indexed [min(zerosLeft, 7) - 1][run_before].
extern const uint32_t kRunBeforeLength[7][16];
extern const uint32_t kRunBeforeCode[7][16];

// coded_block_pattern from codeNum: [0] chroma_format_idc 0 (codeNum 0..15),
// [1] chroma_format_idc 1 and 2 (codeNum 0..47); rows past the last codeNum
// hold 0. Each row {Intra, Inter}; only the intra value is used.
extern const uint32_t kCodedBlockPatternMap[2][64][2];

// suffixLength after a level of magnitude m read with suffixLength n:
// kSuffixLengthNext[n] + (m > kSuffixLengthRaise[n]) (0 becomes 1 first,
// then grows like 1; 6 stays).
constexpr uint8_t kSuffixLengthNext[7] = {1, 1, 2, 3, 4, 5, 6};
constexpr int32_t kSuffixLengthRaise[7] = {3, 3, 6, 12, 24, 48, 0x7FFFFFFF};

// Lookup forms of the tables above. Entries marked "token" hold
// length | (TotalCoeff << 8) | (TrailingOnes << 13); "value" entries hold
// (length << 4) | value. 0 always means "no code begins with these bits".
struct CavlcLookupTables {
  // coeff_token by the next 8 bits, (TrailingOnes << 24) | (TotalCoeff << 16)
  // | length for every code of at most 8 bits; 0 where the next 8 bits begin
  // a longer code (or none).
  uint32_t coeffTokenFast[3][256];
  // coeff_token of the classes 0..3 in one lookup: token entries; index
  // w >> 8 for a window w whose top five bits are not all zero (every code
  // there has at most 8 bits), 256 + w for the others (the codes longer than
  // 8 bits all begin with five zero bits). Class 3 is the 6-bit code.
  // Class c's entries begin at kCoeffTokenRow * c.
  uint16_t coeffToken[4 * 2304];
  // Chroma DC 4:2:2 tokens: codes of at most 8 bits by the next 8 bits; the
  // longer ones begin with six zero bits, indexed by the window's low 10 bits.
  uint16_t dc422Fast[256];
  uint16_t dc422Long[1024];
  // Chroma DC 4:2:0 tokens (every code has at most 8 bits).
  uint16_t dc420Fast[256];
  // total_zeros value entries by the next 9 (4x4), 5 (4:2:2 DC) or 3 (4:2:0
  // DC) bits, one row per TotalCoeff - 1.
  uint8_t totalZeros4x4[15][512];
  uint8_t totalZerosDc422[7][32];
  uint8_t totalZerosDc420[3][8];
  // run_before value entries, row zerosLeft (0..15; the rows from 7 on
  // share one code table) by the next 8 bits; row 0 reads nothing (run 0,
  // entry 0); 0xFF where no code of at most 8 bits begins (zerosLeft > 6
  // and eight zero bits: run_before 12..14, a one after 8..10 zeros, or no
  // code) and where the code's run is longer than zerosLeft.
  uint8_t runBefore[16][256];
  // Levels other than trailing ones whose code (level_prefix, its one and
  // level_suffix) has at most 8 bits, by the next 8 bits: rows 0..6 for
  // suffixLength 0..6, rows 7 and 8 for suffixLength 0 and 1 with levelCode
  // + 2 (the first level after fewer than three trailing ones). Entries
  // length | next suffixLength << 4 | (level & 0xFF) << 8, 0 for a longer code.
  uint16_t level[9][256];
};
constexpr uint32_t kCoeffTokenRow = 2304;
extern const CavlcLookupTables kCavlcLookup;
