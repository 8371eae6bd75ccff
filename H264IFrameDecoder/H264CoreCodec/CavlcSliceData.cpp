// CAVLC slice data: the macroblock loop, the I_NxN (Intra 8x8) and I_PCM
// macroblock layers and the CAVLC residual.
//
// The hot path is the residual: coeff_token by a two-level lookup (8 bits,
// then 11 bits for the long codes), level_prefix by counting leading zeros of
// the bit cache, total_zeros and run_before by one lookup each, and the levels
// of a luma 8x8 block written straight to their raster positions.
#include "CavlcSliceData.h"

#include "BitstrmReader.h"
#include "MbAddress.h"
#include "SliceData.h"

namespace {

// coeff_token tables: the nC classes 0..3, then the chroma DC tables.
enum : uint32_t { kTokenDc422 = 4, kTokenDc420 = 5 };

// One parsed 4x4 (or chroma DC) coefficient list, in parse order: level[0]
// is the highest-frequency nonzero level; run[i] the zeros between level i
// and the next lower one (the last level takes all zeros left).
struct ParsedBlock {
  int32_t level[16];
  uint32_t run[16];
  uint32_t totalCoeff;
  uint32_t totalZeros;
};

// Bit position of the rbsp_stop_one_bit: the slice data ends there.
inline int64_t StopBitPosition(const H264_DECODER_STRUCTURE* s) {
  return 8 * static_cast<int64_t>(s->stop_byte_ptr - s->data_start) + s->stop_byte_bits;
}

inline uint32_t CountLeadingZeros(uint32_t v) { return static_cast<uint32_t>(__builtin_clz(v)); }

// coeff_token by the lookup tables; kind 0..3 is the nC class, kTokenDc422 /
// kTokenDc420 the chroma DC tables. 1 or -32.
inline int32_t DecodeToken(H264_DECODER_STRUCTURE* s, uint32_t kind, uint32_t* t1, uint32_t* tc) {
  BitRefill(s);
  const uint32_t w = s->bit_cache >> 16;
  uint32_t e;
  if (kind < 3) {
    const uint32_t f = kCavlcLookup.coeffTokenFast[kind][w >> 8];
    if (f != 0) {
      SkipBits(s, f & 0xFFu);
      *tc = (f >> 16) & 0xFFu;
      *t1 = f >> 24;
      return 1;
    }
    if (w >= 0x800u) return -32;
    e = kCavlcLookup.coeffTokenLong[kind][w];
  } else if (kind == 3) {
    // nC >= 8: six bits, TotalCoeff - 1 then TrailingOnes; 000011 is TotalCoeff 0.
    const uint32_t v = w >> 10;
    SkipBits(s, 6);
    if (v == 3) {
      *tc = 0;
      *t1 = 0;
      return 1;
    }
    *tc = (v >> 2) + 1;
    *t1 = v & 3u;
    return *t1 > *tc ? -32 : 1;
  } else if (kind == kTokenDc422) {
    e = kCavlcLookup.dc422Fast[w >> 8];
    if (e == 0) {
      if (w >= 0x400u) return -32;
      e = kCavlcLookup.dc422Long[w];
    }
  } else {
    e = kCavlcLookup.dc420Fast[w >> 8];
  }
  if (e == 0) return -32;
  SkipBits(s, e & 31u);
  *tc = (e >> 8) & 31u;
  *t1 = e >> 13;
  return 1;
}

// level_prefix (at most prefixLimit) and level_suffix: levelCode. 1 or -33.
inline int32_t DecodeLevelCode(H264_DECODER_STRUCTURE* s, uint32_t suffixLength,
                               uint32_t prefixLimit, int32_t* levelCode) {
  uint32_t prefix = 0;
  for (;;) {
    BitRefill(s);  // at least 16 valid bits
    if ((s->bit_cache >> 16) != 0) {
      const uint32_t z = CountLeadingZeros(s->bit_cache);
      prefix += z;
      SkipBits(s, z + 1);
      break;
    }
    prefix += 16;
    SkipBits(s, 16);
    if (prefix > prefixLimit) return -33;
  }
  if (prefix > prefixLimit) return -33;
  int32_t code;
  if (prefix < 14 || (prefix == 14 && suffixLength != 0)) {
    code = static_cast<int32_t>(prefix << suffixLength);
    if (suffixLength != 0) code += static_cast<int32_t>(ReadBits(s, suffixLength));
  } else if (prefix == 14) {
    code = 14 + static_cast<int32_t>(ReadBits(s, 4));
  } else {
    // prefix 15 or more: a suffix of prefix - 3 bits (at most 22 with the
    // largest limit in use, so the arithmetic stays far inside 32 bits).
    code = (15 << suffixLength) + static_cast<int32_t>(ReadBitsLong(s, prefix - 3));
    if (suffixLength == 0) code += 15;
    if (prefix >= 16) code += (1 << (prefix - 3)) - 4096;
  }
  *levelCode = code;
  return 1;
}

// total_zeros of a block with tc (1..maxNumCoeff - 1) levels by the lookup
// tables. 1 or -34.
inline int32_t DecodeTotalZeros(H264_DECODER_STRUCTURE* s, uint32_t kind, uint32_t tc,
                                uint32_t* totalZeros) {
  BitRefill(s);
  uint32_t e;
  if (kind < 4) {
    e = kCavlcLookup.totalZeros4x4[tc - 1][s->bit_cache >> 23];
  } else if (kind == kTokenDc422) {
    e = kCavlcLookup.totalZerosDc422[tc - 1][s->bit_cache >> 27];
  } else {
    e = kCavlcLookup.totalZerosDc420[tc - 1][s->bit_cache >> 29];
  }
  if (e == 0) return -34;
  SkipBits(s, e >> 4);
  *totalZeros = e & 15u;
  return 1;
}

// run_before with zerosLeft (1 or more) zeros left. 1 or -35.
inline int32_t DecodeRunBefore(H264_DECODER_STRUCTURE* s, uint32_t zerosLeft, uint32_t* run) {
  BitRefill(s);
  const uint32_t e = zerosLeft <= 6 ? kCavlcLookup.runBefore[zerosLeft - 1][s->bit_cache >> 29]
                                    : kCavlcLookup.runBefore7[s->bit_cache >> 21];
  if (e == 0) return -35;
  SkipBits(s, e >> 4);
  *run = e & 15u;
  return 1;
}

inline int32_t LevelFromCode(int32_t code) {
  return (code & 1) ? -((code + 1) >> 1) : ((code + 2) >> 1);
}

// residual_block_cavlc: coeff_token, levels, total_zeros and run_before into
// b (TotalCoeff also into *totalCoeffOut as soon as it is known).
inline int32_t ParseBlock(H264_DECODER_STRUCTURE* s, uint32_t kind, uint32_t maxNumCoeff,
                          uint32_t prefixLimit, uint32_t* totalCoeffOut, ParsedBlock* b) {
  uint32_t t1 = 0, tc = 0;
  int32_t r = DecodeToken(s, kind, &t1, &tc);
  if (r != 1) return r;
  if (tc > maxNumCoeff) return -1;
  *totalCoeffOut = tc;
  b->totalCoeff = tc;
  b->totalZeros = 0;
  if (tc == 0) return 1;

  uint32_t i = 0;
  if (t1 != 0) {
    const uint32_t signs = ReadBits(s, t1);
    for (; i < t1; ++i) b->level[i] = 1 - 2 * static_cast<int32_t>((signs >> (t1 - 1 - i)) & 1u);
  }
  uint32_t suffixLength = (tc > 10 && t1 < 3) ? 1 : 0;
  for (; i < tc; ++i) {
    int32_t code;
    r = DecodeLevelCode(s, suffixLength, prefixLimit, &code);
    if (r != 1) return r;
    if (i == t1 && t1 < 3) code += 2;
    const int32_t level = LevelFromCode(code);
    b->level[i] = level;
    if (suffixLength == 0) suffixLength = 1;
    const uint32_t magnitude = static_cast<uint32_t>(level < 0 ? -level : level);
    if (suffixLength < 6 && magnitude > (3u << (suffixLength - 1))) ++suffixLength;
  }

  uint32_t zerosLeft = 0;
  if (tc < maxNumCoeff) {
    r = DecodeTotalZeros(s, kind, tc, &zerosLeft);
    if (r != 1) return r;
    if (tc + zerosLeft > maxNumCoeff) return -1;
  }
  b->totalZeros = zerosLeft;
  for (i = 0; i + 1 < tc; ++i) {
    uint32_t run = 0;
    if (zerosLeft != 0) {
      r = DecodeRunBefore(s, zerosLeft, &run);
      if (r != 1) return r;
      if (run > zerosLeft) return -1;
      zerosLeft -= run;
    }
    b->run[i] = run;
  }
  b->run[tc - 1] = zerosLeft;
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

}  // namespace

// ---------------------------------------------------------------------------
// Code readers, plain forms
// ---------------------------------------------------------------------------

int32_t ReadCoeffToken(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t columns, uint32_t rows, const uint32_t* fast,
                       uint32_t* trailingOnes, uint32_t* totalCoeff) {
  BitRefill(s);
  const uint32_t e = fast[s->bit_cache >> 24];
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
  BitRefill(s);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t l = codes[i].length;
    if (l != 0 && (s->bit_cache >> (32 - l)) == codes[i].code) {
      SkipBits(s, l);
      *trailingOnes = codes[i].value >> 4;
      *totalCoeff = codes[i].value & 15u;
      return 1;
    }
  }
  return -32;
}

int32_t ReadLevel0(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, uint32_t prefixLimit,
                   int32_t* level) {
  return ReadLevel(decoder, s, 0, prefixLimit, level);
}

int32_t ReadLevel(H264CoreContext*, H264_DECODER_STRUCTURE* s, uint32_t suffixLength,
                  uint32_t prefixLimit, int32_t* level) {
  int32_t code;
  const int32_t r = DecodeLevelCode(s, suffixLength, prefixLimit, &code);
  if (r != 1) return r;
  *level = LevelFromCode(code);
  return 1;
}

int32_t ReadTotalZeros(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t entries, uint32_t* totalZeros) {
  uint32_t row;
  return SearchVlcTable(decoder, s, lengths, codes, entries, 1, &row, totalZeros) == 1 ? 1 : -34;
}

int32_t ReadRunBefore(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                      const uint32_t* codes, uint32_t* runBefore) {
  uint32_t row;
  return SearchVlcTable(decoder, s, lengths, codes, 16, 1, &row, runBefore) == 1 ? 1 : -35;
}

int32_t CavlcReadCoeffTokenFast(H264_DECODER_STRUCTURE* s, uint32_t tableKind,
                                uint32_t* trailingOnes, uint32_t* totalCoeff) {
  if (tableKind > kTokenDc420) return -32;
  return DecodeToken(s, tableKind, trailingOnes, totalCoeff);
}

int32_t CavlcReadTotalZerosFast(H264_DECODER_STRUCTURE* s, uint32_t tableKind, uint32_t totalCoeff,
                                uint32_t* totalZeros) {
  const uint32_t rows = tableKind < 4 ? 15 : tableKind == kTokenDc422 ? 7 : 3;
  if (tableKind > kTokenDc420 || totalCoeff == 0 || totalCoeff > rows) return -34;
  return DecodeTotalZeros(s, tableKind, totalCoeff, totalZeros);
}

int32_t CavlcReadRunBeforeFast(H264_DECODER_STRUCTURE* s, uint32_t zerosLeft, uint32_t* runBefore) {
  if (zerosLeft == 0) return -35;
  return DecodeRunBefore(s, zerosLeft, runBefore);
}

// ---------------------------------------------------------------------------
// Residual
// ---------------------------------------------------------------------------

int32_t CavlcDecodeCoeffToken(H264CoreContext* decoder, uint32_t block, MbNeighbourCtx* nb,
                              H264_DECODER_STRUCTURE* s, uint32_t* trailingOnes,
                              uint32_t* totalCoeff, H264DecoderState* state) {
  const uint32_t kind = (block == 16 || block == 17) ? ChromaDcKind(state)
                                                     : GetCavlcTableIndex(decoder, block, nb, state);
  return DecodeToken(s, kind, trailingOnes, totalCoeff);
}

int32_t CavlcDecodeResidualList(H264_DECODER_STRUCTURE* s, uint32_t tableKind, uint32_t maxNumCoeff,
                                uint32_t prefixLimit, int32_t* levels, uint32_t* runs,
                                uint32_t* totalCoeff) {
  if (tableKind > kTokenDc420 || maxNumCoeff == 0 || maxNumCoeff > 16) return -1;
  ParsedBlock b;
  const int32_t r = ParseBlock(s, tableKind, maxNumCoeff, prefixLimit, totalCoeff, &b);
  if (r != 1) return r;
  const uint32_t tc = b.totalCoeff;
  for (uint32_t i = 0; i < tc; ++i) {
    levels[i] = b.level[tc - 1 - i];
    runs[i] = b.run[tc - 1 - i];
  }
  return 1;
}

int32_t CavlcDecodeResidualBlock(H264CoreContext* decoder, uint32_t block, uint32_t maxNumCoeff,
                                 MbNeighbourCtx* nb, H264_DECODER_STRUCTURE* s, int32_t* levels,
                                 uint32_t* runs, H264DecoderState* state) {
  if (block > 33) return -1;
  const bool dc = block == 16 || block == 17;
  const uint32_t kind = dc ? ChromaDcKind(state) : GetCavlcTableIndex(decoder, block, nb, state);
  const uint32_t limit = block < 16 ? LumaPrefixLimit(state) : ChromaPrefixLimit(state);
  return CavlcDecodeResidualList(s, kind, maxNumCoeff, limit, levels, runs, &nb->TotalCoeff[block]);
}

int32_t CavlcDecodeLuma8x8Residual(H264CoreContext* decoder, uint32_t b0, MbInfo* mb,
                                   MbNeighbourCtx* nb, H264DecoderState* state,
                                   H264_DECODER_STRUCTURE* s) {
  int16_t* dst = state->CoeffLevel[b0];
  for (uint32_t i = 0; i < 64; ++i) dst[i] = 0;
  const uint8_t* scan = state->Scan8x8;
  const uint32_t limit = LumaPrefixLimit(state);
  uint32_t coded = 0;
  for (uint32_t i4x4 = 0; i4x4 < 4; ++i4x4) {
    const uint32_t block = b0 + i4x4;
    const uint32_t kind = GetCavlcTableIndex(decoder, block, nb, state);
    ParsedBlock b;
    const int32_t r = ParseBlock(s, kind, 16, limit, &nb->TotalCoeff[block], &b);
    if (r != 1) return r;
    const uint32_t tc = b.totalCoeff;
    coded |= tc;
    int32_t pos = static_cast<int32_t>(tc + b.totalZeros) - 1;
    for (uint32_t i = 0; i < tc; ++i) {
      dst[scan[4 * pos + static_cast<int32_t>(i4x4)]] = static_cast<int16_t>(b.level[i]);
      pos -= static_cast<int32_t>(b.run[i]) + 1;
    }
  }
  if (coded != 0) mb->CodedCoeffMask[0] |= 15u << b0;
  return 1;
}

int32_t CavlcDecodeChromaResidual(H264CoreContext* decoder, uint32_t coded_block_pattern, MbInfo* mb,
                                  MbNeighbourCtx* nb, H264DecoderState* state,
                                  H264_DECODER_STRUCTURE* s) {
  // 4:2:2: eight DC levels and eight AC blocks per component; 4:2:0: four.
  const uint32_t perComponent = state->chroma_format_idc == 1 ? 4 : 8;
  const uint32_t kind = ChromaDcKind(state);
  const uint32_t limit = ChromaPrefixLimit(state);
  int16_t* first = state->CoeffLevel[16];
  for (uint32_t i = 0; i < 16 * (2 + 2 * perComponent); ++i) first[i] = 0;

  for (uint32_t c = 0; c < 2; ++c) {
    const uint32_t block = 16 + c;
    ParsedBlock b;
    const int32_t r = ParseBlock(s, kind, perComponent, limit, &nb->TotalCoeff[block], &b);
    if (r != 1) return r;
    const uint32_t tc = b.totalCoeff;
    if (tc == 0) continue;
    int16_t* dst = state->CoeffLevel[block];
    int32_t pos = static_cast<int32_t>(tc + b.totalZeros) - 1;
    for (uint32_t i = 0; i < tc; ++i) {
      dst[pos] = static_cast<int16_t>(b.level[i]);
      pos -= static_cast<int32_t>(b.run[i]) + 1;
    }
    SetCoded(mb, block);
  }
  if (coded_block_pattern < 32) return 1;

  const uint8_t* scan = state->Scan4x4;
  for (uint32_t k = 0; k < 2 * perComponent; ++k) {
    const uint32_t block = 18 + k;
    const uint32_t cls = GetCavlcTableIndex(decoder, block, nb, state);
    ParsedBlock b;
    const int32_t r = ParseBlock(s, cls, 15, limit, &nb->TotalCoeff[block], &b);
    if (r != 1) return r;
    const uint32_t tc = b.totalCoeff;
    if (tc == 0) continue;
    int16_t* dst = state->CoeffLevel[block];
    int32_t pos = static_cast<int32_t>(tc + b.totalZeros);  // AC lists start at scan position 1
    for (uint32_t i = 0; i < tc; ++i) {
      dst[scan[pos]] = static_cast<int16_t>(b.level[i]);
      pos -= static_cast<int32_t>(b.run[i]) + 1;
    }
    SetCoded(mb, block);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Macroblock layer
// ---------------------------------------------------------------------------

int32_t CavlcDecodeIntraPredModes(H264CoreContext* decoder, MbInfo* mb, H264_DECODER_STRUCTURE* s,
                                  H264DecoderState* state) {
  const NbEntry* table = state->Block8x8NbTable;
  const uint32_t cip = state->constrained_intra_pred_flag;
  for (uint32_t b8 = 0; b8 < 4; ++b8) {
    const uint32_t k = 4 * b8;
    SetBlockAvailability(decoder, k, mb, &table[b8], cip);
    const uint32_t predicted = PredictIntraPredMode(decoder, k, mb, &table[b8]);
    uint32_t mode = predicted;
    BitRefill(s);
    if (ReadFlag(s) == 0) {
      const uint32_t rem = ReadBits(s, 3);
      mode = rem < predicted ? rem : rem + 1;
    }
    const uint8_t m = static_cast<uint8_t>(mode);
    mb->Intra8x8PredMode[k] = m;
    mb->Intra8x8PredMode[k + 1] = m;
    mb->Intra8x8PredMode[k + 2] = m;
    mb->Intra8x8PredMode[k + 3] = m;
  }
  if (state->chroma_format_idc != 0) {
    const uint32_t chromaMode = ReadUe(decoder, s);
    if (chromaMode > 3) return -1;
    mb->intra_chroma_pred_mode = static_cast<uint8_t>(chromaMode);
  }
  return 1;
}

int32_t CavlcDecodeMacroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                              H264DecoderState* state, H264_DECODER_STRUCTURE* s) {
  mb->mb_type = kMbTypeINxN;
  mb->MbClass = kMbClassINxN;
  mb->LeftAvailMask = mb->TopAvailMask = mb->TopRightAvailMask = mb->TopLeftAvailMask = 0;
  int32_t r = CavlcDecodeIntraPredModes(decoder, mb, s, state);
  if (r != 1) return r;

  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  const int32_t qpBdOffsetY = 6 * static_cast<int32_t>(sps->bit_depth_luma_minus8);
  mb->QpBdOffsetY = static_cast<uint16_t>(qpBdOffsetY);
  mb->QpBdOffsetC = static_cast<uint16_t>(6 * sps->bit_depth_chroma_minus8);

  const uint32_t codeNum = ReadUe(decoder, s);
  const uint32_t variant = state->chroma_format_idc != 0 ? 1 : 0;
  if (codeNum > (variant ? 47u : 15u)) return -1;
  const uint32_t cbp = kCodedBlockPatternMap[variant][codeNum][0];
  mb->coded_block_pattern = cbp;
  if (cbp == 0) return 1;

  const int32_t delta = ReadSe(decoder, s);
  if (delta < -(26 + qpBdOffsetY / 2) || delta > 25 + qpBdOffsetY / 2) return -1;
  const int32_t qp =
      (state->SliceQPY + delta + 52 + 2 * qpBdOffsetY) % (52 + qpBdOffsetY) - qpBdOffsetY;
  state->SliceQPY = qp;
  mb->QPY = static_cast<int8_t>(qp);

  for (uint32_t b8 = 0; b8 < 4; ++b8) {
    if (cbp & (1u << b8)) {
      r = CavlcDecodeLuma8x8Residual(decoder, 4 * b8, mb, nb, state, s);
      if (r != 1) return r;
    }
  }
  if (state->chroma_format_idc == 0 || cbp < 16) return 1;
  return CavlcDecodeChromaResidual(decoder, cbp, mb, nb, state, s);
}

void ReadPcmSamples(H264CoreContext*, MbInfo*, H264DecoderState* state, H264_DECODER_STRUCTURE* s) {
  const uint32_t misaligned = static_cast<uint32_t>(s->bit_count) & 7u;
  if (misaligned != 0) ReadBits(s, 8 - misaligned);  // pcm_alignment_zero_bits
  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  const uint32_t depthY = 8u + sps->bit_depth_luma_minus8;
  const uint32_t depthC = 8u + sps->bit_depth_chroma_minus8;
  int16_t* luma = state->CoeffLevel[0];
  for (uint32_t i = 0; i < 256; ++i) luma[i] = static_cast<int16_t>(ReadBits(s, depthY));
  if (state->chroma_format_idc == 0) return;
  const uint32_t count = state->chroma_format_idc == 1 ? 64 : 128;
  int16_t* cb = state->CoeffLevel[18];
  int16_t* cr = state->CoeffLevel[state->chroma_format_idc == 1 ? 22 : 26];
  for (uint32_t i = 0; i < count; ++i) cb[i] = static_cast<int16_t>(ReadBits(s, depthC));
  for (uint32_t i = 0; i < count; ++i) cr[i] = static_cast<int16_t>(ReadBits(s, depthC));
}

int32_t DecodePcmMacroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                            H264DecoderState* state, H264_DECODER_STRUCTURE* s) {
  for (uint32_t i = 0; i < 16; ++i) mb->Intra8x8PredMode[i] = 2;
  // 15 in every block gives a neighbouring block nC >= 8, as the 16 of the
  // standard's rule does.
  for (uint32_t i = 0; i < 34; ++i) nb->TotalCoeff[i] = 15;
  mb->mb_type = kMbTypeIPCM;
  mb->MbClass = kMbClassIPCM;
  mb->QPY = 0;
  mb->QpBdOffsetY = static_cast<uint16_t>(6 * state->activeSps->bit_depth_luma_minus8);
  mb->QpBdOffsetC = static_cast<uint16_t>(6 * state->activeSps->bit_depth_chroma_minus8);
  mb->coded_block_pattern = 0;
  mb->CodedCoeffMask[0] = mb->CodedCoeffMask[1] = 0;
  mb->LeftAvailMask = mb->TopAvailMask = mb->TopRightAvailMask = mb->TopLeftAvailMask = 0;
  ReadPcmSamples(decoder, mb, state, s);
  return 1;
}

int32_t CavlcDecodeMbTypeAndLayer(H264CoreContext* decoder, H264DecoderState* state,
                                  H264_DECODER_STRUCTURE* s) {
  MbInfo* mb = state->CurrMbInfo;
  MbNeighbourCtx* nb = state->CurrNbCtx;
  const uint32_t mbType = ReadUe(decoder, s);
  mb->mb_type = static_cast<uint8_t>(mbType);
  if (mbType == 25) return DecodePcmMacroblock(decoder, mb, nb, state, s);
  if (mbType != 0) return -1;  // not an I slice macroblock type this decoder handles
  // I_NxN: only the 8x8 transform (Intra 8x8) is decoded; Intra 4x4 is refused.
  if (state->activePps->transform_8x8_mode_flag == 0) return -1;
  const uint32_t transform8x8 = ReadFlag(s);
  mb->transform_size_8x8_flag = transform8x8;
  if (transform8x8 == 0) return -1;
  return CavlcDecodeMacroblock(decoder, mb, nb, state, s);
}

// ---------------------------------------------------------------------------
// Slice data loop
// ---------------------------------------------------------------------------

int32_t CavlcDecodeSliceData(H264CoreContext* decoder, H264DecoderState* state,
                             H264_DECODER_STRUCTURE* s, MB_DATA_CACHE_STRUCTURE* work,
                             const SliceDescriptor* slice) {
  if (state->activeSps == nullptr || state->activePps == nullptr) return -1;
  if (state->chroma_format_idc != 1 && state->chroma_format_idc != 2) return -8;
  ReconstructMbFn reconstruct = decoder->functions.ReconstructMb;
  if (reconstruct == nullptr) return -8;
  const int32_t qpBdOffsetY = 6 * static_cast<int32_t>(state->activeSps->bit_depth_luma_minus8);
  if (state->SliceQPY < -qpBdOffsetY || state->SliceQPY > 51) return -1;

  uint32_t endAddr = state->PicSizeInMbs;
  if (state->EndMbAddr != 0 && state->EndMbAddr < endAddr) endAddr = state->EndMbAddr;
  const uint32_t mbaff = state->MbaffFrameFlag;
  const int64_t stopBit = StopBitPosition(s);

  state->CurrMbAddr = state->first_mb_in_slice * (1 + mbaff);
  state->FirstMbOfSlice = 1;
  if (state->CurrMbAddr >= endAddr) return -1;
  InitSliceMbAddress(decoder, state);
  if (!MoreRbspData(decoder, s)) return 1;

  for (;;) {
    MbInfo* mb = state->CurrMbInfo;
    if (mbaff == 0) {
      mb->mb_field_decoding_flag = 0;
    } else if ((state->CurrMbAddr & 1u) == 0) {
      mb->mb_field_decoding_flag = ReadFlag(s);
    } else {
      // the bottom macroblock of a pair takes its top macroblock's flag
      mb->mb_field_decoding_flag = (mb - state->PicWidthInMbs)->mb_field_decoding_flag;
    }
    InitMacroblockCavlc(decoder, state);
    const int32_t r = CavlcDecodeMbTypeAndLayer(decoder, state, s);
    // A macroblock that needed bits beyond the slice data is corrupt (a code
    // that did not match there is a symptom of the same): -1.
    if (s->read_overrun != 0 || static_cast<int64_t>(BitPosition(s)) > stopBit) return -1;
    if (r != 1) return r;
    reconstruct(decoder, state, work, slice);
    ++state->MbsDecodedInSlice;
    if (!MoreRbspData(decoder, s)) return 1;
    if (NextMbAddress(decoder, state) != 1) return -1;
    if (state->CurrMbAddr >= endAddr) return -1;
  }
}
