// Constant tables of the CABAC decoder: the arithmetic engine's range and
// state tables, the initial (m, n) values of the context store and the 8x8
// significance and last context increments.
#pragma once

#include <cstdint>

#include "H264CoreTypes.h"

// The tables are reached straight, not through the symbol table of a
// shared object: the arithmetic decoder reads them for every bin.
#pragma GCC visibility push(hidden)

// rangeTabLPS[pStateIdx][qCodIRangeIdx], qCodIRangeIdx = (codIRange >> 6) & 3.
extern const uint8_t kCabacRangeLps[64][4];
// Next pStateIdx after a least and a most probable symbol.
extern const uint8_t kCabacTransIdxLps[64];
extern const uint8_t kCabacTransIdxMps[64];
// The decision's tables: one 64-byte row per (valMPS, pStateIdx), at row
// valMPS * 64 + pStateIdx, found from a context word (the row's byte offset,
// CabacWordOf) by one addition. A row holds the context words that follow
// a most probable (next[0]) and a least probable (next[1]) symbol, and by
// codIRange >> 5 for a range of 128..511 (kCabacRowFirstQ..15) rangeTabLPS
// (lps), the renormalisation shift of that range (shift) and the range
// after it (shifted = lps << shift). The entry of codIRange >> 5 = q sits
// at byte 4 * q of its row.
struct CabacLpsEntry {
  uint8_t lps;
  uint8_t shift;
  uint16_t shifted;
};
enum : uint32_t { kCabacRowFirstQ = 4 };
struct CabacStateRow {
  uint16_t next[2];
  uint8_t unused[4 * kCabacRowFirstQ - 4];
  CabacLpsEntry lps[16 - kCabacRowFirstQ];
};
static_assert(sizeof(CabacStateRow) == 64, "a row is 64 bytes, an entry at 4 * (codIRange >> 5)");
struct CabacEngineTables {
  CabacStateRow rows[128];
};
extern const CabacEngineTables kCabacTables;
// Left shifts that bring a range v (0..511) to 256 or more; 0 for v = 0 and
// for v >= 256.
extern const uint8_t kCabacRenormShift[512];

// Rows of initial (m, n) pairs, one per context-store slot; row 0 is the
// I-slice row (the only one: every slice of this decoder is an I slice).
enum : uint32_t { kCabacInitRows = 1 };
extern const int32_t kCabacInitMn[kCabacInitRows][kCabacContextCount][2];
// The standard's ctxIdx whose initial values each slot takes (-1: none, the
// slot takes (0, 64)).
extern const int16_t kCabacSlotCtxIdx[kCabacContextCount];

// 8x8 blocks: slot of the significance set (frame- and field-coded blocks)
// and of the last set for coefficient index 0..62 (entry 63 unused).
extern const uint8_t kCabacSigInc8x8Frame[64];
extern const uint8_t kCabacSigInc8x8Field[64];
extern const uint8_t kCabacLastInc8x8[64];
// The 8x8 maps as steps between context slots, by coefficient index i
// (0..62) of frame- (0) and field-coded (1) blocks: from the significance
// slot of i to that of i + 1 (next; from index 62 to index 0's, a valid slot
// read ahead and never decoded), from the significance slot of i to the
// last slot of i (last) and from the significance slot of i + 1 to the last
// slot of i (lastFromNext, next's slot plus lastFromNext is last's). Each
// map starts a 256-byte block, so that the low byte of the address of
// next[i] is i: the map's loop walks one pointer and reads its position
// from it.
struct alignas(256) CabacSteps8x8 {
  int8_t next[64];
  int8_t last[64];
  int8_t lastFromNext[64];
  uint8_t unused[64];
};
static_assert(sizeof(CabacSteps8x8) == 256, "a map's steps are one 256-byte block");
extern const CabacSteps8x8 kCabacSteps8x8[2];

#pragma GCC visibility pop

// A context variable (pStateIdx, valMPS) as its context word: the byte
// offset of its row in kCabacTables.
constexpr uint16_t CabacWordOf(uint32_t pStateIdx, uint32_t valMPS) {
  return static_cast<uint16_t>((valMPS * 64 + pStateIdx) * sizeof(CabacStateRow));
}
constexpr CabacContext CabacContextOf(uint32_t pStateIdx, uint32_t valMPS) {
  return CabacContext{CabacWordOf(pStateIdx, valMPS)};
}
constexpr uint32_t CabacStateOf(CabacContext c) { return (c.word / sizeof(CabacStateRow)) & 63; }
constexpr uint32_t CabacMpsOf(CabacContext c) { return c.word / (64 * sizeof(CabacStateRow)); }

// Layout of the context store.
enum : uint32_t {
  kCtxMbTypeBin0 = 0,        // 3 slots, ctxIdx 3..5
  kCtxMbTypeBins = 4,        // 5 slots, ctxIdx 6..10 (bins 2..6 of I-slice mb_type)
  kCtxMbQpDelta = 62,        // 4 slots, ctxIdx 60..63
  kCtxMbFieldFlag = 66,      // 3 slots, ctxIdx 70..72
  kCtxTransform8x8 = 70,     // 3 slots, ctxIdx 399..401
  kCtxResidual = 73,         // eight residual groups of 74 slots
  kCtxPrevIntraMode = 665,   // ctxIdx 68
  kCtxRemIntraMode = 666,    // ctxIdx 69
  kCtxChromaPredMode = 667,  // 4 slots, ctxIdx 64..67
  kCtxCodedBlockPattern = 671,  // 12 slots, ctxIdx 73..84
};
// Sets inside a residual group.
enum : uint32_t {
  kResGroupSize = 74,
  kResSigFrame = 0,
  kResLastFrame = 15,
  kResSigField = 30,
  kResLastField = 45,
  kResCodedBlockFlag = 60,
  kResLevelFirst = 64,
  kResLevelLater = 69,
};
