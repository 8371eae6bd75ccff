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
// The decision's tables. lps[pStateIdx][qCodIRangeIdx]: rangeTabLPS (lps),
// the renormalisation shift of that range (shift) and the range after it
// (shifted = lps << shift). next[lps][word]: the context record, read as the
// 16-bit word pStateIdx | valMPS << 8, after a most probable (0) or least
// probable (1) symbol.
struct CabacLpsEntry {
  uint8_t lps;
  uint8_t shift;
  uint16_t shifted;
};
struct CabacEngineTables {
  CabacLpsEntry lps[64][16];
  uint16_t next[320][2];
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
// The same as pairs: significance slot, and last slot counted from the
// significance set (the last set follows it by 15 slots in both codings).
// Entry 63 is (0, 0): the decoder reads it one position ahead.
struct CabacInc8x8 {
  uint8_t sig, last;
};
extern const CabacInc8x8 kCabacInc8x8[2][64];

#pragma GCC visibility pop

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
