// CAVLC slice data: the macroblock loop, the I_NxN (Intra 8x8) and I_PCM
// macroblock layers and the CAVLC residual.
//
// The whole slice data is read on a register copy of the structure's bit
// reader (BitstrmReader.h), stored back after the slice. The hot path is the
// residual, specialised by token table: coeff_token by one lookup, the
// trailing-one signs by one table copy, levels of up to 8 bits by one lookup
// (the first one without a branch on whether there is one; longer ones by
// counting the leading zeros of the cache, level_prefix 14 and more out of
// line),
// total_zeros and each run_before by one lookup, nC in line from the
// neighbour table, the levels of a luma 8x8 block written straight to their
// raster positions, and refills counted from the longest codes: one per two
// levels after the first, one for total_zeros and every run_before of the
// block, and one for the next block's token and first level only when too
// few bits are left (seldom: what follows total_zeros is short).
#include "CavlcSliceData.h"

#include <emmintrin.h>

#include <cstring>

#include "BitstrmReader.h"
#include "MbAddress.h"
#include "SliceData.h"

namespace {

// The residual parse is inlined whole into the macroblock layer so that the
// 64-bit reader lives in registers.
#define CAVLC_INLINE inline __attribute__((always_inline))
#define CAVLC_UNLIKELY(x) __builtin_expect(!!(x), 0)

// coeff_token tables: the nC classes 0..3, then the chroma DC tables. The
// parse is specialised by table: kTokenNc (the class's first entry in
// coeffToken, kCoeffTokenRow times a class 0..3, given at run time),
// kTokenDc422 or kTokenDc420, or kTokenAny (the kind 0..5 given at run time).
enum : uint32_t { kTokenDc422 = 4, kTokenDc420 = 5, kTokenNc = 6, kTokenAny = 7 };

template <uint32_t kTable>
CAVLC_INLINE bool IsTable(uint32_t kind, uint32_t table) {
  if (kTable == kTokenAny) return table == kTokenNc ? kind < 4 : kind == table;
  return kTable == table;
}

// The coeff_token entry (length | TotalCoeff << 8 | TrailingOnes << 13, 0
// for no code) of the next bits, 16 of them valid; kind 0..3 is the nC
// class (for kTokenNc its first entry), kTokenDc422 / kTokenDc420 the
// chroma DC tables.
template <uint32_t kTable = kTokenAny>
CAVLC_INLINE uint32_t TokenEntry(const BitReader& f, uint32_t kind) {
  const uint32_t w = BitReaderPeek(f, 16);
  const uint32_t index = w >= 0x800u ? w >> 8 : 256 + w;
  if (kTable == kTokenNc) return kCavlcLookup.coeffToken[kind + index];
  if (IsTable<kTable>(kind, kTokenNc)) return kCavlcLookup.coeffToken[kCoeffTokenRow * (kind & 3u) + index];
  if (IsTable<kTable>(kind, kTokenDc422))
    return w >= 0x400u ? kCavlcLookup.dc422Fast[w >> 8] : kCavlcLookup.dc422Long[w];
  return kCavlcLookup.dc420Fast[w >> 8];
}

// coeff_token by the lookup tables. 1 or -32.
CAVLC_INLINE int32_t DecodeToken(BitReader& f, uint32_t kind, uint32_t* t1, uint32_t* tc) {
  BitReaderRefill(f);
  const uint32_t e = TokenEntry(f, kind);
  if (CAVLC_UNLIKELY(e == 0)) return kH264ErrCoeffToken;
  BitReaderSkip(f, e & 31u);
  *tc = (e >> 8) & 31u;
  *t1 = e >> 13;
  return 1;
}

// level_prefix as the leading zeros of the cache. The bits past the valid
// ones are zero: with 32 valid, a prefix of 32 or more (above any limit) is
// all that counting in the whole cache can add.
CAVLC_INLINE uint32_t LevelPrefix(const BitReader& f) {
  return static_cast<uint32_t>(__builtin_clzll(f.cache | 1u));
}

// levelCode of a level_prefix below 14: the prefix, its 1 and a suffix of
// suffixLength bits, at most 20 bits, all among the 32 valid ones. The 1
// and the suffix read as one number, (1 << suffixLength) + suffix.
CAVLC_INLINE int32_t ShortLevelCode(BitReader& f, uint32_t prefix, uint32_t suffixLength) {
  const uint32_t length = prefix + 1 + suffixLength;
  const uint32_t oneAndSuffix = static_cast<uint32_t>(f.cache >> (64 - length));
  BitReaderSkip(f, length);
  return static_cast<int32_t>(((prefix - 1u) << suffixLength) + oneAndSuffix);
}

// levelCode of a level_prefix of 14 or 15, with 56 bits valid (the code
// takes at most 28 of them): suffixLength 0 reads a 4-bit suffix after 14,
// the others their own length; after 15 every suffixLength reads 12 bits,
// and suffixLength 0 adds 15.
CAVLC_INLINE int32_t EscapeLevelCode(BitReader& f, uint32_t prefix, uint32_t suffixLength) {
  const uint32_t bits = prefix == 15 ? 12 : (suffixLength != 0 ? suffixLength : 4);
  BitReaderSkip(f, prefix + 1);
  const int32_t code = static_cast<int32_t>((prefix << suffixLength) + BitReaderRead(f, bits));
  return prefix == 15 && suffixLength == 0 ? code + 15 : code;
}

// level_prefix (at most prefixLimit, which is at most 31) and level_suffix:
// levelCode. 1 or -33. After its refill a level takes at most 28 of the
// valid bits, or (prefix 16 and more, rare) refills again after its prefix
// and after its suffix.
CAVLC_INLINE int32_t DecodeLevelCode(BitReader& f, uint32_t suffixLength, uint32_t prefixLimit,
                                     int32_t* levelCode) {
  BitReaderRefill(f);
  const uint32_t prefix = LevelPrefix(f);
  if (prefix < 14) {
    *levelCode = ShortLevelCode(f, prefix, suffixLength);
    return 1;
  }
  if (CAVLC_UNLIKELY(prefix > prefixLimit)) return kH264ErrCoeffLevel;
  if (prefix <= 15) {
    *levelCode = EscapeLevelCode(f, prefix, suffixLength);
    return 1;
  }
  // prefix 16 or more: a suffix of prefix - 3 bits (at most 28).
  BitReaderSkip(f, prefix + 1);
  BitReaderRefill(f);
  int32_t code = (15 << suffixLength) + static_cast<int32_t>(BitReaderRead(f, prefix - 3));
  if (suffixLength == 0) code += 15;
  code += (1 << (prefix - 3)) - 4096;
  BitReaderRefill(f);
  *levelCode = code;
  return 1;
}

inline int32_t LevelFromCode(int32_t code) {
  return (code & 1) ? -((code + 1) >> 1) : ((code + 2) >> 1);
}

// total_zeros of a block with tc (1..maxNumCoeff - 1) levels. 1 or -34.
template <uint32_t kTable = kTokenAny, bool kRefill = true>
CAVLC_INLINE int32_t DecodeTotalZeros(BitReader& f, uint32_t kind, uint32_t tc, uint32_t* totalZeros) {
  if (kRefill) BitReaderRefill(f);
  uint32_t e;
  if (IsTable<kTable>(kind, kTokenNc)) {
    e = kCavlcLookup.totalZeros4x4[tc - 1][BitReaderPeek(f, 9)];
  } else if (IsTable<kTable>(kind, kTokenDc422)) {
    e = kCavlcLookup.totalZerosDc422[tc - 1][BitReaderPeek(f, 5)];
  } else {
    e = kCavlcLookup.totalZerosDc420[tc - 1][BitReaderPeek(f, 3)];
  }
  if (CAVLC_UNLIKELY(e == 0)) return kH264ErrTotalZeros;
  BitReaderSkip(f, e >> 4);
  *totalZeros = e & 15u;
  return 1;
}

// run_before from the table row of the zeros left (0..15; row 0 reads
// nothing: run 0), never more than those zeros; the row then moves down to
// the zeros left after the run. A block's run_before codes carry the row
// rather than the count: the next lookup's address is then one subtraction
// from this entry, the step that bounds the run_before loop. 1, -35 (no
// code) or -1 (a run longer than the zeros left). Without kRefill the caller
// made sure that 11 bits are valid.
using RunBeforeRow = const uint8_t*;  // kCavlcLookup.runBefore[zeros left]
static_assert(sizeof(kCavlcLookup.runBefore[0]) == 256, "a run of r moves the row down by r << 8");
template <bool kRefill = true>
CAVLC_INLINE int32_t DecodeRunBefore(BitReader& f, RunBeforeRow& row, uint32_t* run) {
  if (kRefill) BitReaderRefill(f);
  const uint32_t e = row[BitReaderPeek(f, 8)];
  if (CAVLC_UNLIKELY(e == 0xFFu)) {
    // zerosLeft > 6 past the three-bit codes (001..111: runs 0..6): the run
    // is 4 + the zeros before the one (up to ten zeros: run_before 14)
    const uint32_t zerosLeft = static_cast<uint32_t>(row - kCavlcLookup.runBefore[0]) >> 8;
    const uint32_t w = BitReaderPeek(f, 11);
    if (w == 0) return kH264ErrRunBefore;
    const uint32_t zeros = static_cast<uint32_t>(__builtin_clz(w)) - 21;
    if (zeros + 4 > zerosLeft) return kH264ErrBitstream;
    BitReaderSkip(f, zeros + 1);
    *run = zeros + 4;
    row -= *run << 8;
    return 1;
  }
  BitReaderSkip(f, e >> 4);
  const uint32_t r = e & 15u;
  row -= r << 8;
  *run = r;
  return 1;
}

// The three trailing-one levels by the next three bits (the first sign in
// bit 2), a fourth entry to copy them as one vector.
struct alignas(16) TrailingOnes {
  int32_t level[4];
};
constexpr TrailingOnes kTrailingOnes[8] = {
    {{1, 1, 1, 0}},  {{1, 1, -1, 0}},  {{1, -1, 1, 0}},  {{1, -1, -1, 0}},
    {{-1, 1, 1, 0}}, {{-1, 1, -1, 0}}, {{-1, -1, 1, 0}}, {{-1, -1, -1, 0}},
};

// The signed level and the next suffixLength of a levelCode read with
// suffixLength from row (7 + suffixLength for the first level after fewer
// than three trailing ones: levelCode + 2).
CAVLC_INLINE int32_t LevelOfCode(int32_t code, uint32_t row, uint32_t& suffixLength) {
  code += row >= 7 ? 2 : 0;
  const int32_t magnitude = (code + 2) >> 1;
  const int32_t odd = -(code & 1);
  suffixLength = kSuffixLengthNext[suffixLength] + (magnitude > kSuffixLengthRaise[suffixLength]);
  return (magnitude ^ odd) - odd;
}

// A level whose level_prefix is 16 or more (or above the limit), out of line: the macroblock
// layer's hot code stays small. The reader goes in and comes back by value.
struct LongLevel {
  BitReader f;
  int32_t result;
  int32_t level;
  uint32_t suffixLength;
};
__attribute__((noinline, cold)) LongLevel DecodeLongLevel(BitReader f, uint32_t suffixLength, uint32_t row,
                                                          uint32_t prefixLimit) {
  LongLevel out{};
  int32_t code;
  // the first level of a block may come with only its 8 looked-up bits valid
  out.result = DecodeLevelCode(f, suffixLength, prefixLimit, &code);
  out.f = f;
  if (out.result != 1) return out;
  out.level = LevelOfCode(code, row, suffixLength);
  out.suffixLength = suffixLength;
  return out;
}

// One level other than a trailing one with suffixLength (0..6) and, from row
// (suffixLength, or 7 + suffixLength for the first level after fewer than
// three trailing ones, whose levelCode is 2 more), the signed level and the
// next suffixLength. Codes of at most 8 bits by the lookup, the others from
// levelCode, refilling (level_prefix 14 and more out of line). 1 or -33. Without kRefill the caller
// made sure that the 8 bits of the lookup are valid.
template <bool kRefill>
CAVLC_INLINE int32_t DecodeLevel(BitReader& f, uint32_t& suffixLength, uint32_t row, uint32_t prefixLimit,
                                 int32_t* level) {
  if (kRefill) BitReaderRefill(f);
  const uint32_t e = kCavlcLookup.level[row][BitReaderPeek(f, 8)];
  if (__builtin_expect(e != 0, 1)) {
    BitReaderSkip(f, e & 15u);
    suffixLength = (e >> 4) & 7u;
    *level = static_cast<int8_t>(e >> 8);
    return 1;
  }
  // Codes of level_prefix up to 15 (at most 28 bits) in line: content with
  // sharp edges has many of them, and the call's round trip of the reader
  // through memory cost more than the code. A code leaves at least 28 bits
  // valid, more than the next level's lookup needs.
  BitReaderRefill(f);  // the first level of a block may come with only its 8 looked-up bits valid
  const uint32_t prefix = LevelPrefix(f);
  if (__builtin_expect(prefix < 14, 1)) {
    *level = LevelOfCode(ShortLevelCode(f, prefix, suffixLength), row, suffixLength);
    return 1;
  }
  if (prefix <= 15 && prefix <= prefixLimit) {
    *level = LevelOfCode(EscapeLevelCode(f, prefix, suffixLength), row, suffixLength);
    return 1;
  }
  const LongLevel l = DecodeLongLevel(f, suffixLength, row, prefixLimit);
  f = l.f;
  if (CAVLC_UNLIKELY(l.result != 1)) return l.result;
  *level = l.level;
  suffixLength = l.suffixLength;
  return 1;
}

// The level row of the first level other than a trailing one, by the token
// entry's TotalCoeff | TrailingOnes << 5: suffixLength 1 with more than ten
// levels and fewer than three trailing ones, else 0, and 7 more after fewer
// than three trailing ones (levelCode + 2); the suffixLength in bit 4.
struct FirstLevelRow {
  uint8_t row[128];
};
constexpr FirstLevelRow BuildFirstLevelRow() {
  FirstLevelRow t{};
  for (uint32_t tc = 0; tc < 32; ++tc) {
    for (uint32_t t1 = 0; t1 < 4; ++t1) {
      const uint32_t suffixLength = (tc > 10 && t1 < 3) ? 1 : 0;
      t.row[tc | t1 << 5] = static_cast<uint8_t>((suffixLength + (t1 < 3 ? 7 : 0)) | suffixLength << 4);
    }
  }
  return t;
}
constexpr FirstLevelRow kFirstLevelRow = BuildFirstLevelRow();

// Valid bits a block's parse needs at its start.
constexpr int32_t kBlockStartBits = 16 + 3 + 8;

// residual_block_cavlc: coeff_token, levels, total_zeros and run_before.
// Each level goes to place(position, level), position counted from the
// list's first coefficient; TotalCoeff to *totalCoeffOut as soon as known
// (a parser record's CoeffCount, or a caller's word).
template <uint32_t kTable, typename Count, typename Place>
CAVLC_INLINE int32_t ParseBlock(BitReader& f, uint32_t kind, uint32_t maxNumCoeff, uint32_t prefixLimit,
                                Count* totalCoeffOut, Place&& place) {
  // The token (at most 16 bits), three sign bits and the first level's
  // lookup (8) need 27 valid bits. The block before refilled for its
  // total_zeros and took few bits since, so the refill is seldom needed.
  BitReaderTopUp(f, kBlockStartBits);
  const uint32_t e = TokenEntry<kTable>(f, kind);
  if (CAVLC_UNLIKELY(e == 0)) return kH264ErrCoeffToken;
  const uint32_t length = e & 31u, tc = (e >> 8) & 31u, t1 = e >> 13;
  // levels, highest frequency first: the trailing ones (three sign bits
  // after the token, t1 of them taken), then the others. TrailingOnes is 0
  // with TotalCoeff 0: the token alone is taken.
  alignas(16) int32_t level[16];
  __builtin_memcpy(level, kTrailingOnes[(f.cache << length) >> 61].level, sizeof(TrailingOnes));
  BitReaderSkip(f, length + t1);
  // every token has at most 16 levels, and every total_zeros code of a
  // 4x4 block at most 16 - TotalCoeff zeros: the tests below matter only
  // for shorter lists
  if (CAVLC_UNLIKELY(maxNumCoeff < 16 && tc > maxNumCoeff)) return kH264ErrBitstream;
  *totalCoeffOut = static_cast<Count>(tc);
  if (CAVLC_UNLIKELY(tc == 0)) return 1;

  // The first level after the trailing ones is looked up whether or not
  // there is one, and taken (its bits skipped) only when t1 < tc: blocks of
  // trailing ones alone and blocks with further levels come and go with no
  // pattern, and a branch on which it is costs more than the lookup. (When
  // t1 == tc, level[t1] is past the levels and nothing reads it.) A code
  // longer than 8 bits is read in line up to level_prefix 15; only a longer
  // prefix takes the out-of-line path.
  // The token and the signs leave at least the 8 bits of the first level's
  // lookup valid; a longer level refills before it is read. One refill
  // serves each further pair of levels: a looked-up level takes at most 8
  // of the 56 valid bits, a longer one leaves at least 28 valid.
  const uint32_t first = kFirstLevelRow.row[e >> 8];
  const uint32_t firstRow = first & 15u;
  uint32_t suffixLength = first >> 4;
  const uint32_t hasLevels = t1 < tc ? ~0u : 0u;
  const uint32_t firstEntry = kCavlcLookup.level[firstRow][BitReaderPeek(f, 8)];
  if (CAVLC_UNLIKELY((hasLevels & (firstEntry == 0 ? 1u : 0u)) != 0)) {
    const int32_t r = DecodeLevel<false>(f, suffixLength, firstRow, prefixLimit, &level[t1]);
    if (CAVLC_UNLIKELY(r != 1)) return r;
  } else {
    level[t1] = static_cast<int8_t>(firstEntry >> 8);
    BitReaderSkip(f, firstEntry & 15u & hasLevels);
    suffixLength = (firstEntry >> 4) & 7u;
  }
  for (uint32_t i = t1 + 1; i < tc; ++i) {
    int32_t r = DecodeLevel<true>(f, suffixLength, suffixLength, prefixLimit, &level[i]);
    if (CAVLC_UNLIKELY(r != 1)) return r;
    if (++i == tc) break;
    r = DecodeLevel<false>(f, suffixLength, suffixLength, prefixLimit, &level[i]);
    if (CAVLC_UNLIKELY(r != 1)) return r;
  }
  BitReaderRefill(f);

  // total_zeros (at most 9 bits) and run_before without a refill: the
  // run_before codes of a block take at most 32 bits (a failing last code
  // included); the refill above leaves 56 valid bits.
  uint32_t zerosLeft = 0;
  if (tc < maxNumCoeff) {
    const int32_t r = DecodeTotalZeros<kTable, false>(f, kind, tc, &zerosLeft);
    if (CAVLC_UNLIKELY(r != 1)) return r;
    if (CAVLC_UNLIKELY(maxNumCoeff < 16 && tc + zerosLeft > maxNumCoeff)) return kH264ErrBitstream;
  }
  // run_before, placing each level as its position becomes known (once no
  // zeros are left the runs read nothing and are 0); the last level at
  // zerosLeft, the zeros left before it.
  uint32_t pos = tc + zerosLeft - 1;
  RunBeforeRow row = kCavlcLookup.runBefore[zerosLeft];
  for (uint32_t i = 0; i + 1 < tc; ++i) {
    place(pos, level[i]);
    uint32_t run;
    const int32_t r = DecodeRunBefore<false>(f, row, &run);
    if (CAVLC_UNLIKELY(r != 1)) return r;
    pos -= run + 1;
  }
  place(pos, level[tc - 1]);
  return 1;
}

inline uint32_t LumaPrefixLimit(const H264DecoderState* state) {
  return 19u + state->activeSps->bit_depth_luma_minus8;  // 11 + BitDepthY
}
inline uint32_t ChromaPrefixLimit(const H264DecoderState* state) {
  return 19u + state->activeSps->bit_depth_chroma_minus8;  // 11 + BitDepthC
}

inline void SetCoded(MbInfo* mb, uint32_t block) {
  mb->CodedCoeffMask[block >> 5] |= 1u << (block & 31u);
}

inline uint32_t ChromaDcKind(const H264DecoderState* state) {
  return state->chroma_format_idc == 1 ? kTokenDc420 : kTokenDc422;
}

// The nC class of a luma or chroma AC block, as its first coeff_token
// entry, from the TotalCoeff of its neighbours A and B (the rule
// GetCavlcTableIndex states, in line): an unavailable neighbour counts 64,
// and the class is read by the sum of the two counts (each at most 16):
// below 64 both are there and nC is their rounded mean, from 64 on one is
// (nC = sum - 64), 128 neither (nC = 0).
constexpr uint8_t kClassOfNc[17] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};
constexpr uint32_t kNoNeighbourCount = 64;
struct ClassOfSum {
  uint16_t row[256];  // the class's first coeff_token entry
};
constexpr ClassOfSum BuildClassOfSum() {
  ClassOfSum t{};
  for (uint32_t sum = 0; sum < 256; ++sum) {
    const uint32_t nC = sum < 64 ? (sum + 1) >> 1 : sum < 128 ? sum - 64 : 0;
    t.row[sum] = static_cast<uint16_t>(kCoeffTokenRow * (nC > 16 ? 3 : kClassOfNc[nC]));
  }
  return t;
}
constexpr ClassOfSum kClassOfSum = BuildClassOfSum();
CAVLC_INLINE uint32_t BlockClass(const H264DecoderState* state, uint32_t block) {
  const NbEntry& e = state->BlockNbTable[block];
  MbNeighbourCtx* const* sel = state->CurrNeighbours.NeighbourCtx;
  const MbNeighbourCtx* a = e.aSel < kNbSelectors ? sel[e.aSel] : nullptr;
  const MbNeighbourCtx* b = e.bSel < kNbSelectors ? sel[e.bSel] : nullptr;
  const uint32_t nA = a != nullptr ? static_cast<uint32_t>(a->TotalCoeff[e.aBlk]) : kNoNeighbourCount;
  const uint32_t nB = b != nullptr ? static_cast<uint32_t>(b->TotalCoeff[e.bBlk]) : kNoNeighbourCount;
  return kClassOfSum.row[(nA + nB) & 255u];
}

// The residual of one 8x8 luma block on the residual reader.
CAVLC_INLINE int32_t Luma8x8Residual(uint32_t b0, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state,
                        BitReader& f) {
  int16_t* dst = state->CoeffLevel[b0];
  ClearLevelBlocks(dst, 4);
  const uint8_t* scan = state->Scan8x8;
  const uint32_t limit = LumaPrefixLimit(state);
  uint32_t coded = 0;
  for (uint32_t i4x4 = 0; i4x4 < 4; ++i4x4) {
    const uint32_t block = b0 + i4x4;
    // coefficient k of sub-block i4x4 is coefficient 4k + i4x4 of the 8x8 block
    const uint8_t* sub = scan + i4x4;
    const int32_t r = ParseBlock<kTokenNc>(f, BlockClass(state, block), 16, limit, &nb->TotalCoeff[block],
                                 [&](uint32_t pos, int32_t level) {
                                   dst[sub[4 * pos]] = static_cast<int16_t>(level);
                                 });
    if (CAVLC_UNLIKELY(r != 1)) return r;
    coded |= static_cast<uint32_t>(nb->TotalCoeff[block]);
  }
  if (coded != 0) mb->CodedCoeffMask[0] |= 15u << b0;
  return 1;
}

// Bit k set where AC block 18 + k (k < 16) holds levels: the 16 counts
// compared with zero in one load.
inline uint32_t AcCodedBits(const CoeffCount* totalCoeff) {
  const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(totalCoeff + 18));
  const __m128i zero = _mm_cmpeq_epi8(counts, _mm_setzero_si128());
  return static_cast<uint32_t>(~_mm_movemask_epi8(zero)) & 0xFFFFu;
}

// Chroma DC and, for coded_block_pattern >= 32, AC on the residual reader.
CAVLC_INLINE int32_t ChromaResidual(uint32_t coded_block_pattern, MbInfo* mb, MbNeighbourCtx* nb,
                       H264DecoderState* state, BitReader& f) {
  // 4:2:2: eight DC levels and eight AC blocks per component; 4:2:0: four.
  const uint32_t perComponent = state->chroma_format_idc == 1 ? 4 : 8;
  const uint32_t limit = ChromaPrefixLimit(state);
  // The DC blocks always; the AC blocks only when they are parsed (a block
  // left with no level keeps its CodedCoeffMask bit clear and is not read).
  ClearLevelBlocks(state->CoeffLevel[16], coded_block_pattern < 32 ? 2 : 2 + 2 * perComponent);

  for (uint32_t c = 0; c < 2; ++c) {
    const uint32_t block = 16 + c;
    int16_t* dst = state->CoeffLevel[block];
    const auto place = [&](uint32_t pos, int32_t level) { dst[pos] = static_cast<int16_t>(level); };
    const int32_t r = perComponent == 8
                          ? ParseBlock<kTokenDc422>(f, kTokenDc422, 8, limit, &nb->TotalCoeff[block], place)
                          : ParseBlock<kTokenDc420>(f, kTokenDc420, 4, limit, &nb->TotalCoeff[block], place);
    if (CAVLC_UNLIKELY(r != 1)) return r;
    if (nb->TotalCoeff[block] != CoeffCount{0}) SetCoded(mb, block);
  }
  if (CAVLC_UNLIKELY(coded_block_pattern < 32)) return 1;

  // The AC blocks' coded bits (blocks 18..33: bits 18..31 of word 0, 0..1 of
  // word 1) from their counts once parsed, stored once: blocks 18 .. 18 +
  // parsed - 1.
  const auto storeCoded = [&](uint32_t parsed) {
    const uint64_t coded = uint64_t{AcCodedBits(nb->TotalCoeff) & ((1u << parsed) - 1)} << 18;
    mb->CodedCoeffMask[0] |= static_cast<uint32_t>(coded);
    mb->CodedCoeffMask[1] |= static_cast<uint32_t>(coded >> 32);
  };

  const uint8_t* scan = state->Scan4x4;
  for (uint32_t k = 0; k < 2 * perComponent; ++k) {
    const uint32_t block = 18 + k;
    int16_t* dst = state->CoeffLevel[block];
    // AC lists start at scan position 1
    const int32_t r = ParseBlock<kTokenNc>(f, BlockClass(state, block), 15, limit, &nb->TotalCoeff[block],
                                 [&](uint32_t pos, int32_t level) {
                                   dst[scan[pos + 1]] = static_cast<int16_t>(level);
                                 });
    if (CAVLC_UNLIKELY(r != 1)) {
      storeCoded(k);
      return r;
    }
  }
  storeCoded(2 * perComponent);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Code readers, plain forms
// ---------------------------------------------------------------------------

int32_t ReadCoeffToken(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t columns, uint32_t rows, const uint32_t* fast,
                       uint32_t* trailingOnes, uint32_t* totalCoeff) {
  const uint32_t e = fast[PeekBits(s, 8)];
  if (e != 0) {
    SkipBits(s, e & 0xFFu);
    *trailingOnes = e >> 24;
    *totalCoeff = (e >> 16) & 0xFFu;
    return 1;
  }
  return SearchVlcTable(decoder, s, lengths, codes, columns, rows, trailingOnes, totalCoeff);
}

int32_t ReadChromaDcCoeffToken(H264CoreContext*, H264_DECODER_STRUCTURE* s, const CavlcCode* codes,
                               uint32_t count, uint32_t* trailingOnes, uint32_t* totalCoeff) {
  const uint32_t window = PeekBits(s, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t l = codes[i].length;
    if (l != 0 && (window >> (16 - l)) == codes[i].code) {
      SkipBits(s, l);
      *trailingOnes = codes[i].value >> 4;
      *totalCoeff = codes[i].value & 15u;
      return 1;
    }
  }
  return kH264ErrCoeffToken;
}

int32_t ReadLevel0(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, uint32_t prefixLimit,
                   int32_t* level) {
  return ReadLevel(decoder, s, 0, prefixLimit, level);
}

int32_t ReadLevel(H264CoreContext*, H264_DECODER_STRUCTURE* s, uint32_t suffixLength,
                  uint32_t prefixLimit, int32_t* level) {
  if (suffixLength > 6 || prefixLimit > 31) return kH264ErrCoeffLevel;
  BitReader f = s->bits;
  int32_t code;
  const int32_t r = DecodeLevelCode(f, suffixLength, prefixLimit, &code);
  s->bits = f;
  if (r != 1) return r;
  *level = LevelFromCode(code);
  return 1;
}

int32_t ReadTotalZeros(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t entries, uint32_t* totalZeros) {
  uint32_t row;
  return SearchVlcTable(decoder, s, lengths, codes, entries, 1, &row, totalZeros) == 1 ? 1 : kH264ErrTotalZeros;
}

int32_t ReadRunBefore(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                      const uint32_t* codes, uint32_t* runBefore) {
  uint32_t row;
  return SearchVlcTable(decoder, s, lengths, codes, 16, 1, &row, runBefore) == 1 ? 1 : kH264ErrRunBefore;
}

// ---------------------------------------------------------------------------
// Lookup forms on the structure's reader
// ---------------------------------------------------------------------------

int32_t CavlcReadCoeffTokenFast(H264_DECODER_STRUCTURE* s, uint32_t tableKind,
                                uint32_t* trailingOnes, uint32_t* totalCoeff) {
  if (tableKind > kTokenDc420) return kH264ErrCoeffToken;
  BitReader f = s->bits;
  const int32_t r = DecodeToken(f, tableKind, trailingOnes, totalCoeff);
  s->bits = f;
  return r;
}

int32_t CavlcReadTotalZerosFast(H264_DECODER_STRUCTURE* s, uint32_t tableKind, uint32_t totalCoeff,
                                uint32_t* totalZeros) {
  const uint32_t rows = tableKind < 4 ? 15 : tableKind == kTokenDc422 ? 7 : 3;
  if (tableKind > kTokenDc420 || totalCoeff == 0 || totalCoeff > rows) return kH264ErrTotalZeros;
  BitReader f = s->bits;
  const int32_t r = DecodeTotalZeros(f, tableKind, totalCoeff, totalZeros);
  s->bits = f;
  return r;
}

int32_t CavlcReadRunBeforeFast(H264_DECODER_STRUCTURE* s, uint32_t zerosLeft, uint32_t* runBefore) {
  if (zerosLeft == 0) return kH264ErrRunBefore;
  BitReader f = s->bits;
  // the code's run whatever the zeros left: row 15 takes every run
  RunBeforeRow row = kCavlcLookup.runBefore[zerosLeft < 7 ? zerosLeft : 15];
  const int32_t r = DecodeRunBefore(f, row, runBefore);
  s->bits = f;
  return r;
}

// ---------------------------------------------------------------------------
// Residual
// ---------------------------------------------------------------------------

int32_t CavlcDecodeCoeffToken(H264CoreContext* decoder, uint32_t block, MbNeighbourCtx* nb,
                              H264_DECODER_STRUCTURE* s, uint32_t* trailingOnes,
                              uint32_t* totalCoeff, H264DecoderState* state) {
  if (block > 33) return kH264ErrCoeffToken;
  const uint32_t kind = (block == 16 || block == 17) ? ChromaDcKind(state)
                                                     : GetCavlcTableIndex(decoder, block, nb, state);
  return CavlcReadCoeffTokenFast(s, kind, trailingOnes, totalCoeff);
}

int32_t CavlcDecodeResidualList(H264_DECODER_STRUCTURE* s, uint32_t tableKind, uint32_t maxNumCoeff,
                                uint32_t prefixLimit, int32_t* levels, uint32_t* runs,
                                uint32_t* totalCoeff) {
  if (tableKind > kTokenDc420 || maxNumCoeff == 0 || maxNumCoeff > 16 || prefixLimit > 31) return kH264ErrBitstream;
  BitReader f = s->bits;
  int32_t list[16] = {};
  const int32_t r = ParseBlock<kTokenAny>(f, tableKind, maxNumCoeff, prefixLimit, totalCoeff,
                               [&](uint32_t pos, int32_t level) { list[pos] = level; });
  s->bits = f;
  if (r != 1) return r;
  uint32_t n = 0, zeros = 0;
  for (uint32_t pos = 0; pos < maxNumCoeff; ++pos) {
    if (list[pos] == 0) {
      ++zeros;
      continue;
    }
    levels[n] = list[pos];
    runs[n] = zeros;
    ++n;
    zeros = 0;
  }
  return 1;
}

int32_t CavlcDecodeResidualBlock(H264CoreContext* decoder, uint32_t block, uint32_t maxNumCoeff,
                                 MbNeighbourCtx* nb, H264_DECODER_STRUCTURE* s, int32_t* levels,
                                 uint32_t* runs, H264DecoderState* state) {
  if (block > 33) return kH264ErrBitstream;
  const bool dc = block == 16 || block == 17;
  const uint32_t kind = dc ? ChromaDcKind(state) : GetCavlcTableIndex(decoder, block, nb, state);
  const uint32_t limit = block < 16 ? LumaPrefixLimit(state) : ChromaPrefixLimit(state);
  // the record's count is kept where the list fails before its token
  uint32_t totalCoeff = static_cast<uint32_t>(nb->TotalCoeff[block]);
  const int32_t r = CavlcDecodeResidualList(s, kind, maxNumCoeff, limit, levels, runs, &totalCoeff);
  nb->TotalCoeff[block] = static_cast<CoeffCount>(totalCoeff);
  return r;
}

int32_t CavlcDecodeLuma8x8Residual(H264CoreContext*, uint32_t b0, MbInfo* mb, MbNeighbourCtx* nb,
                                   H264DecoderState* state, H264_DECODER_STRUCTURE* s) {
  if (b0 > 12 || (b0 & 3) != 0) return kH264ErrBitstream;
  BitReader f = s->bits;
  const int32_t r = Luma8x8Residual(b0, mb, nb, state, f);
  s->bits = f;
  return r;
}

int32_t CavlcDecodeChromaResidual(H264CoreContext*, uint32_t coded_block_pattern, MbInfo* mb,
                                  MbNeighbourCtx* nb, H264DecoderState* state,
                                  H264_DECODER_STRUCTURE* s) {
  BitReader f = s->bits;
  const int32_t r = ChromaResidual(coded_block_pattern, mb, nb, state, f);
  s->bits = f;
  return r;
}

// ---------------------------------------------------------------------------
// Macroblock layer
// ---------------------------------------------------------------------------

namespace {

CAVLC_INLINE int32_t IntraPredModes(H264CoreContext*, MbInfo* mb, H264DecoderState* state, BitReader& f,
                       uint32_t* overrun) {
  const NbEntry* table = state->Block8x8NbTable;
  const MbNeighbourSet& neighbours = state->CurrNeighbours;
  // The four blocks' availability, found by the set-up.
  const uint64_t masks = neighbours.Intra8x8Avail;
  StoreAvailability(mb, masks);
  BitReaderRefill(f);  // the four modes take at most 16 bits
  for (uint32_t b8 = 0; b8 < 4; ++b8) {
    const uint32_t k = 4 * b8;
    const uint32_t predicted = PredictIntra8x8Mode(neighbours, table[b8], masks, k);
    // prev_intra8x8_pred_mode_flag and, when it is 0, rem_intra8x8_pred_mode
    // from one peek of four bits, chosen without a branch: the flag is close
    // to a coin toss.
    const uint32_t bits = BitReaderPeek(f, 4);
    const uint32_t usePredicted = bits >> 3;
    const uint32_t rem = bits & 7u;
    const uint32_t coded = rem + (rem >= predicted ? 1u : 0u);
    // a mask rather than a conditional: the compiler keeps a select on the
    // flag as a branch
    const uint32_t mode = coded ^ ((coded ^ predicted) & (0u - usePredicted));
    BitReaderSkip(f, 4 - 3 * usePredicted);
    const uint8_t m = static_cast<uint8_t>(mode);
    mb->Intra8x8PredMode[k] = m;
    mb->Intra8x8PredMode[k + 1] = m;
    mb->Intra8x8PredMode[k + 2] = m;
    mb->Intra8x8PredMode[k + 3] = m;
  }
  if (state->chroma_format_idc != 0) {
    // the modes took at most 16 of the bits refilled for them
    const uint32_t chromaMode = BitReaderUeTopUp(f, overrun);
    if (chromaMode > 3) return kH264ErrBitstream;
    mb->intra_chroma_pred_mode = static_cast<uint8_t>(chromaMode);
  }
  return 1;
}

int32_t Macroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state,
                   BitReader& f, uint32_t* overrun) {
  mb->mb_type = kMbTypeINxN;
  mb->MbClass = kMbClassINxN;
  int32_t r = IntraPredModes(decoder, mb, state, f, overrun);
  if (r != 1) return r;

  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  const int32_t qpBdOffsetY = 6 * static_cast<int32_t>(sps->bit_depth_luma_minus8);
  mb->QpBdOffsetY = static_cast<uint8_t>(qpBdOffsetY);
  mb->QpBdOffsetC = static_cast<uint8_t>(6 * sps->bit_depth_chroma_minus8);

  const uint32_t codeNum = BitReaderUeTopUp(f, overrun);
  const uint32_t variant = state->chroma_format_idc != 0 ? 1 : 0;
  if (codeNum > (variant ? 47u : 15u)) return kH264ErrBitstream;
  const uint32_t cbp = kCodedBlockPatternMap[variant][codeNum][0];
  mb->coded_block_pattern = cbp;
  if (cbp == 0) return 1;

  const int32_t delta = BitReaderSe(f, overrun);
  if (delta < -(26 + qpBdOffsetY / 2) || delta > 25 + qpBdOffsetY / 2) return kH264ErrBitstream;
  const int32_t qp =
      (state->SliceQPY + delta + 52 + 2 * qpBdOffsetY) % (52 + qpBdOffsetY) - qpBdOffsetY;
  state->SliceQPY = qp;
  mb->QPY = static_cast<int8_t>(qp);

  // The residual on a copy of the reader that can live in registers.
  BitReader local = f;
  for (uint32_t b8 = 0; b8 < 4 && r == 1; ++b8) {
    if (cbp & (1u << b8)) r = Luma8x8Residual(4 * b8, mb, nb, state, local);
  }
  if (r == 1 && state->chroma_format_idc != 0 && cbp >= 16) r = ChromaResidual(cbp, mb, nb, state, local);
  f = local;
  return r;
}

void PcmSamples(H264DecoderState* state, BitReader& f) {
  BitReaderSkip(f, static_cast<uint32_t>((8 - (BitReaderPosition(f) & 7)) & 7));  // pcm_alignment_zero_bits
  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  const uint32_t depthY = 8u + sps->bit_depth_luma_minus8;
  const uint32_t depthC = 8u + sps->bit_depth_chroma_minus8;
  int16_t* luma = state->CoeffLevel[0];
  for (uint32_t i = 0; i < 256; ++i) {
    BitReaderRefill(f);
    luma[i] = static_cast<int16_t>(BitReaderRead(f, depthY));
  }
  if (state->chroma_format_idc == 0) return;
  const uint32_t count = state->chroma_format_idc == 1 ? 64 : 128;
  int16_t* cb = state->CoeffLevel[18];
  int16_t* cr = state->CoeffLevel[state->chroma_format_idc == 1 ? 22 : 26];
  for (uint32_t i = 0; i < count; ++i) {
    BitReaderRefill(f);
    cb[i] = static_cast<int16_t>(BitReaderRead(f, depthC));
  }
  for (uint32_t i = 0; i < count; ++i) {
    BitReaderRefill(f);
    cr[i] = static_cast<int16_t>(BitReaderRead(f, depthC));
  }
}

int32_t PcmMacroblock(MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state, BitReader& f) {
  for (uint32_t i = 0; i < 16; ++i) mb->Intra8x8PredMode[i] = 2;
  // 15 in every block gives a neighbouring block nC >= 8, as the 16 of the
  // standard's rule does.
  std::memset(nb->TotalCoeff, 15, sizeof(nb->TotalCoeff));
  mb->mb_type = kMbTypeIPCM;
  mb->MbClass = kMbClassIPCM;
  mb->QPY = 0;
  mb->QpBdOffsetY = static_cast<uint8_t>(6 * state->activeSps->bit_depth_luma_minus8);
  mb->QpBdOffsetC = static_cast<uint8_t>(6 * state->activeSps->bit_depth_chroma_minus8);
  mb->coded_block_pattern = 0;
  mb->CodedCoeffMask[0] = mb->CodedCoeffMask[1] = 0;
  mb->LeftAvailMask = mb->TopAvailMask = mb->TopRightAvailMask = mb->TopLeftAvailMask = 0;
  PcmSamples(state, f);
  return 1;
}

int32_t MbTypeAndLayer(H264CoreContext* decoder, H264DecoderState* state, BitReader& f, uint32_t* overrun) {
  MbInfo* mb = state->CurrMbInfo;
  MbNeighbourCtx* nb = state->CurrNbCtx;
  // the block before refilled for its total_zeros, so the macroblock's
  // first bits seldom need a refill
  const uint32_t mbType = BitReaderUeTopUp(f, overrun);
  mb->mb_type = static_cast<uint8_t>(mbType);
  if (mbType == 25) return PcmMacroblock(mb, nb, state, f);
  if (mbType != 0) return kH264ErrBitstream;  // not an I slice macroblock type this decoder handles
  // I_NxN: only the 8x8 transform (Intra 8x8) is decoded; Intra 4x4 is refused.
  if (state->activePps->transform_8x8_mode_flag == 0) return kH264ErrBitstream;
  BitReaderTopUp(f, 1);
  const uint32_t transform8x8 = BitReaderRead(f, 1);
  mb->transform_size_8x8_flag = transform8x8;
  if (transform8x8 == 0) return kH264ErrBitstream;
  return Macroblock(decoder, mb, nb, state, f, overrun);
}

}  // namespace

int32_t CavlcDecodeIntraPredModes(H264CoreContext* decoder, MbInfo* mb, H264_DECODER_STRUCTURE* s,
                                  H264DecoderState* state) {
  BitReader f = s->bits;
  const int32_t r = IntraPredModes(decoder, mb, state, f, &s->read_overrun);
  s->bits = f;
  return r;
}

int32_t CavlcDecodeMacroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                              H264DecoderState* state, H264_DECODER_STRUCTURE* s) {
  BitReader f = s->bits;
  const int32_t r = Macroblock(decoder, mb, nb, state, f, &s->read_overrun);
  s->bits = f;
  return r;
}

void ReadPcmSamples(H264CoreContext*, MbInfo*, H264DecoderState* state, H264_DECODER_STRUCTURE* s) {
  BitReader f = s->bits;
  PcmSamples(state, f);
  s->bits = f;
}

int32_t DecodePcmMacroblock(H264CoreContext*, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state,
                            H264_DECODER_STRUCTURE* s) {
  BitReader f = s->bits;
  const int32_t r = PcmMacroblock(mb, nb, state, f);
  s->bits = f;
  return r;
}

int32_t CavlcDecodeMbTypeAndLayer(H264CoreContext* decoder, H264DecoderState* state,
                                  H264_DECODER_STRUCTURE* s) {
  BitReader f = s->bits;
  const int32_t r = MbTypeAndLayer(decoder, state, f, &s->read_overrun);
  s->bits = f;
  return r;
}

// ---------------------------------------------------------------------------
// Slice data loop
// ---------------------------------------------------------------------------

int32_t CavlcDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* s, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice) {
  if (state->activeSps == nullptr || state->activePps == nullptr) return kH264ErrBitstream;
  if (state->chroma_format_idc != 1 && state->chroma_format_idc != 2) return kH264ErrInvalidChromaFormat;
  ReconstructMbFn reconstruct = decoder->functions.ReconstructMb;
  if (reconstruct == nullptr) return kH264ErrInvalidChromaFormat;
  const int32_t qpBdOffsetY = 6 * static_cast<int32_t>(state->activeSps->bit_depth_luma_minus8);
  if (state->SliceQPY < -qpBdOffsetY || state->SliceQPY > 51) return kH264ErrBitstream;

  uint32_t endAddr = state->PicSizeInMbs;
  if (state->EndMbAddr != 0 && state->EndMbAddr < endAddr) endAddr = state->EndMbAddr;
  const uint32_t mbaff = state->MbaffFrameFlag;
  // The slice data ends at the rbsp_stop_one_bit: more_rbsp_data() is a
  // position before it; a macroblock that needed bits beyond it is corrupt.
  const int64_t stopBit = StopBitPosition(s);

  state->CurrMbAddr = state->first_mb_in_slice * (1 + mbaff);
  state->FirstMbOfSlice = 1;
  if (state->CurrMbAddr >= endAddr) return kH264ErrBitstream;
  if (InitSliceMbAddress(decoder, state) != 1) return kH264ErrBitstream;

  // The whole slice data is read on the residual reader, handed back at the end.
  BitReader f = s->bits;
  int32_t result = 1;
  while (static_cast<int64_t>(BitReaderPosition(f)) < stopBit) {
    MbInfo* mb = state->CurrMbInfo;
    if (mbaff == 0) {
      mb->mb_field_decoding_flag = 0;
    } else if ((state->CurrMbAddr & 1u) == 0) {
      BitReaderTopUp(f, 1);
      mb->mb_field_decoding_flag = BitReaderRead(f, 1);
    } else {
      // the bottom macroblock of a pair takes its top macroblock's flag
      mb->mb_field_decoding_flag = (mb - state->PicWidthInMbs)->mb_field_decoding_flag;
    }
    InitMacroblockCavlc(decoder, state);
    const int32_t r = MbTypeAndLayer(decoder, state, f, &s->read_overrun);
    // A code that did not match past the data's end is a symptom of the same: -1.
    if (s->read_overrun != 0 || static_cast<int64_t>(BitReaderPosition(f)) > stopBit) {
      result = kH264ErrBitstream;
      break;
    }
    if (r != 1) {
      result = r;
      break;
    }
    reconstruct(decoder, state, work, slice);
    ++state->MbsDecodedInSlice;
    if (static_cast<int64_t>(BitReaderPosition(f)) >= stopBit) {
      // The slice ends with its data; in an MBAFF frame only after a whole pair.
      if (mbaff != 0 && (state->CurrMbAddr & 1u) == 0) result = kH264ErrBitstream;
      break;
    }
    if (NextMbAddress(decoder, state) != 1 || state->CurrMbAddr >= endAddr) {
      result = kH264ErrBitstream;  // data goes on past the slice's last macroblock
      break;
    }
  }
  s->bits = f;
  return result;
}
