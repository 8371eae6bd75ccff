// A CAVLC writer for synthetic fixtures: coefficient lists as
// residual_block_cavlc, and whole intra pictures (SPS, PPS and slices) of
// Intra 8x8 and I_PCM macroblocks in 4:2:2 or 4:2:0, the way an encoder
// writes them (nC and the predicted Intra 8x8 modes follow the macroblocks'
// neighbours in the same slice).
#pragma once

#include <cstdint>
#include <vector>

#include "BitWriter.h"

namespace avcitest {

// coeff_token tables: the nC class 0..3, 4 chroma DC 4:2:2, 5 chroma DC 4:2:0.
enum : uint32_t { kWriteDc422 = 4, kWriteDc420 = 5 };

// The nC class (0..3) of a block whose neighbours' counts are nA and nB
// (negative: not available).
uint32_t CavlcClassOf(int32_t nA, int32_t nB);

// Writes one coefficient list of maxNumCoeff levels (in scan order: list
// index 0 is the list's first position) as residual_block_cavlc with the
// given coeff_token table. Returns TotalCoeff.
uint32_t WriteResidualBlock(BitWriter& bw, uint32_t tableKind, const int32_t* coeff,
                            uint32_t maxNumCoeff);
// levelCode with suffixLength (0..6) as level_prefix and level_suffix
// (escapes with level_prefix 15 and above as needed).
void WriteLevelCode(BitWriter& bw, uint32_t levelCode, uint32_t suffixLength);

// One macroblock of a synthetic picture.
struct SyntheticMb {
  bool pcm = false;
  // Streams outside the decoded subset: an mb_type code written in place of
  // the macroblock (nothing else follows), an Intra 4x4 macroblock
  // (transform_size_8x8_flag 0, every mode predicted), a coded_block_pattern
  // codeNum written in place of the one for cbp.
  int32_t mbTypeCode = -1;
  bool intra4x4 = false;
  int32_t cbpCodeNum = -1;
  // I_PCM: 256 luma samples, then the Cb and the Cr samples (raster order).
  std::vector<uint16_t> pcmSamples;
  // I_NxN: the four Intra 8x8 modes, intra_chroma_pred_mode, mb_qp_delta and
  // coded_block_pattern (luma bits 0..3, chroma 0..2 in bits 4..5).
  uint8_t lumaMode[4] = {2, 2, 2, 2};
  uint8_t chromaMode = 0;
  int32_t qpDelta = 0;
  uint32_t cbp = 0;
  // Levels: luma 8x8 blocks in 8x8 scan order (frame zig-zag), chroma DC in
  // parse order, chroma AC at scan positions 1..15 (index 0 unused).
  int32_t luma[4][64] = {};
  int32_t chromaDc[2][8] = {};
  int32_t chromaAc[2][8][16] = {};
};

struct SyntheticPicture {
  uint32_t widthMbs = 4, heightMbs = 3;
  uint32_t chromaFormat = 2;  // 1 or 2
  uint32_t bitDepth = 10;
  int32_t picInitQp = 26;
  int32_t chromaQpOffset = 0, secondChromaQpOffset = 0;
  bool transform8x8Mode = true;
  uint32_t idrPicId = 0;
  // First macroblock of each slice, ascending, the first 0.
  std::vector<uint32_t> sliceFirstMb = {0};
  std::vector<int32_t> sliceQpDelta;  // per slice (missing: 0)
  std::vector<SyntheticMb> mbs;       // widthMbs * heightMbs
  // Macroblocks (I_NxN, DC, no residual) written after the picture's last
  // one, in the last slice.
  uint32_t extraMbs = 0;
  // An MBAFF frame (frame_mbs_only_flag 0, mb_adaptive_frame_field_flag 1):
  // heightMbs is even, macroblocks are in pair order (2k top, 2k + 1 bottom
  // of pair k), sliceFirstMb counts pairs, and every macroblock must be
  // I_PCM (the writer derives no MBAFF neighbours). fieldPairs[k]: pair k is
  // field-coded.
  bool mbaff = false;
  std::vector<bool> fieldPairs;
  // The last slice stops after the top macroblock of its last pair.
  bool dropLastBottom = false;
};

// Fills the macroblocks with seeded random content: I_PCM with probability
// pcmShare, otherwise Intra 8x8 with a few coefficients and mb_qp_delta.
// randomModes picks prediction modes among those whose neighbours exist in
// the slice; otherwise every mode is DC.
void FillRandomPicture(SyntheticPicture& pic, uint32_t seed, double pcmShare, bool randomModes);

// The NAL units (start code 00 00 00 01 included).
std::vector<uint8_t> WriteSyntheticSps(const SyntheticPicture& pic);
std::vector<uint8_t> WriteSyntheticPps(const SyntheticPicture& pic);
std::vector<std::vector<uint8_t>> WriteSyntheticSlices(const SyntheticPicture& pic);
// SPS, PPS and all slices, one access unit.
std::vector<uint8_t> WriteSyntheticStream(const SyntheticPicture& pic);

}  // namespace avcitest
