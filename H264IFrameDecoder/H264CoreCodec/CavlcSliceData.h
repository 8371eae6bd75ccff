// CAVLC slice data: the macroblock loop of a slice whose PPS has
// entropy_coding_mode_flag 0, the I_NxN (Intra 8x8, 8x8 transform) and
// I_PCM macroblock layers and the CAVLC residual (luma 8x8 blocks as four
// interleaved 4x4 lists; chroma DC and AC in the 4:2:2 or 4:2:0 layout).
//
// CavlcDecodeSliceData (SliceData.h) is the stage's entry; the operations
// below are its steps, offered for the tests. Every operation returns 1 for
// success or a negative code of the engine's error table:
//   -1  a macroblock outside the decoded subset (mb_type other than I_NxN or
//       I_PCM, Intra 4x4, intra_chroma_pred_mode > 3, coded_block_pattern
//       codeNum out of range), mb_qp_delta out of range, TotalCoeff or
//       TotalCoeff + total_zeros above maxNumCoeff, run_before > zerosLeft,
//       a read past the slice data, a slice running past its bound
//   -8  a CAVLC slice whose chroma_format_idc is neither 1 nor 2
//   -32 no coeff_token code matches     -33 level_prefix out of range
//   -34 no total_zeros code matches     -35 no run_before code matches
//
// level_prefix bound: the largest level_prefix a conforming stream of these
// profiles can carry is 11 + BitDepth (BitDepthY for luma blocks, BitDepthC
// for chroma blocks): 21 for 10-bit samples, 19 for 8-bit. A larger prefix
// fails with -33 before any suffix is read, so the suffix stays below 19
// bits and levelCode below 2^20.
#pragma once

#include "H264CoreTypes.h"
#include "CavlcTables.h"

// The I_PCM macroblock: records, then ReadPcmSamples. 1.
int32_t DecodePcmMacroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                            H264DecoderState* state, H264_DECODER_STRUCTURE* s);
// pcm_alignment_zero_bits (skipped whatever their values), then 256 luma
// samples into CoeffLevel from block 0 and the Cb and Cr samples from block
// 18 and from block 22 (4:2:0) or 26 (4:2:2), raster order.
void ReadPcmSamples(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                    H264_DECODER_STRUCTURE* s);
// mb_type, then the I_PCM or I_NxN branch of one macroblock (the records
// already set up). 1 or a negative code.
int32_t CavlcDecodeMbTypeAndLayer(H264CoreContext* decoder, H264DecoderState* state,
                                  H264_DECODER_STRUCTURE* s);
// The rest of an I_NxN macroblock with transform_size_8x8_flag 1:
// prediction modes, coded_block_pattern, mb_qp_delta, luma and chroma residual.
int32_t CavlcDecodeMacroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                              H264DecoderState* state, H264_DECODER_STRUCTURE* s);
// The four Intra 8x8 modes (with the availability bits of each 8x8 block)
// and intra_chroma_pred_mode. 1, or -1 for intra_chroma_pred_mode > 3.
int32_t CavlcDecodeIntraPredModes(H264CoreContext* decoder, MbInfo* mb, H264_DECODER_STRUCTURE* s,
                                  H264DecoderState* state);
// The residual of one 8x8 luma block (first 4x4 block b0 = 0, 4, 8, 12):
// clears its 64 levels and parses the four interleaved 4x4 lists into them
// through Scan8x8.
int32_t CavlcDecodeLuma8x8Residual(H264CoreContext* decoder, uint32_t b0, MbInfo* mb,
                                   MbNeighbourCtx* nb, H264DecoderState* state,
                                   H264_DECODER_STRUCTURE* s);
// Chroma DC and, for coded_block_pattern >= 32, AC of both components.
int32_t CavlcDecodeChromaResidual(H264CoreContext* decoder, uint32_t coded_block_pattern, MbInfo* mb,
                                  MbNeighbourCtx* nb, H264DecoderState* state,
                                  H264_DECODER_STRUCTURE* s);
// residual_block_cavlc of block 0..33 (16 and 17: chroma DC, with the token
// table of the state's chroma_format_idc). On success TotalCoeff[block] of nb
// holds TotalCoeff and, for i < TotalCoeff, levels[i] is the i-th nonzero
// level in ascending scan order and runs[i] the zeros between it and the one
// before it (for i = 0: from the block's first position).
int32_t CavlcDecodeResidualBlock(H264CoreContext* decoder, uint32_t block, uint32_t maxNumCoeff,
                                 MbNeighbourCtx* nb, H264_DECODER_STRUCTURE* s, int32_t* levels,
                                 uint32_t* runs, H264DecoderState* state);
// residual_block_cavlc with the coeff_token table given (tableKind as for
// CavlcReadCoeffTokenFast below) and level_prefix bounded by prefixLimit;
// levels and runs as for CavlcDecodeResidualBlock, TotalCoeff in *totalCoeff.
int32_t CavlcDecodeResidualList(H264_DECODER_STRUCTURE* s, uint32_t tableKind, uint32_t maxNumCoeff,
                                uint32_t prefixLimit, int32_t* levels, uint32_t* runs,
                                uint32_t* totalCoeff);
// The coeff_token of a block (nC class from its neighbours, or the chroma
// DC table) by the lookup tables. 1 or -32.
int32_t CavlcDecodeCoeffToken(H264CoreContext* decoder, uint32_t block, MbNeighbourCtx* nb,
                              H264_DECODER_STRUCTURE* s, uint32_t* trailingOnes,
                              uint32_t* totalCoeff, H264DecoderState* state);

// The code readers in their plain form, by table search (the lookup forms
// used by the parse are checked against these).
// coeff_token of class 0..2: the 8-bit fast table, then a search of
// (lengths, codes) [rows = TrailingOnes][columns = TotalCoeff]. 1 or -32.
int32_t ReadCoeffToken(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t columns, uint32_t rows, const uint32_t* fast,
                       uint32_t* trailingOnes, uint32_t* totalCoeff);
// Chroma DC coeff_token by searching count entries in order. 1 or -32.
int32_t ReadChromaDcCoeffToken(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s,
                               const CavlcCode* codes, uint32_t count, uint32_t* trailingOnes,
                               uint32_t* totalCoeff);
// A level with suffixLength 0 (ReadLevel0) or 1..6 (ReadLevel), level_prefix
// bounded by prefixLimit: *level = the signed level. 1 or -33.
int32_t ReadLevel0(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, uint32_t prefixLimit,
                   int32_t* level);
int32_t ReadLevel(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, uint32_t suffixLength,
                  uint32_t prefixLimit, int32_t* level);
// total_zeros by searching one row of entries (16 or 8, 4 for 4:2:0 DC). 1 or -34.
int32_t ReadTotalZeros(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t entries, uint32_t* totalZeros);
// run_before by searching one row of 16 entries. 1 or -35.
int32_t ReadRunBefore(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                      const uint32_t* codes, uint32_t* runBefore);

// The lookup forms the parse uses. tableKind: the nC class 0..3, 4 for the
// chroma DC 4:2:2 table (nC = -2), 5 for chroma DC 4:2:0 (nC = -1).
int32_t CavlcReadCoeffTokenFast(H264_DECODER_STRUCTURE* s, uint32_t tableKind,
                                uint32_t* trailingOnes, uint32_t* totalCoeff);
// total_zeros of a block of that kind with totalCoeff levels. 1 or -34.
int32_t CavlcReadTotalZerosFast(H264_DECODER_STRUCTURE* s, uint32_t tableKind, uint32_t totalCoeff,
                                uint32_t* totalZeros);
// run_before with zerosLeft >= 1. 1 or -35.
int32_t CavlcReadRunBeforeFast(H264_DECODER_STRUCTURE* s, uint32_t zerosLeft, uint32_t* runBefore);
