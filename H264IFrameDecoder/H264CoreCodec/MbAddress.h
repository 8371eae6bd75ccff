// Macroblock addressing and neighbours: the walk through a slice, the
// per-macroblock set-up of the MbInfo and MbNeighbourCtx records and of the
// lane's MbNeighbourSet, and the neighbour-based derivations the parsers
// share.
//
// A neighbour is taken only when it lies in the current slice (by address
// relative to the slice's first macroblock), so a lane reads only records it
// wrote itself during the current slice.
#pragma once

#include <cstddef>
#include <cstring>

#include "H264CoreTypes.h"

// Selects the slice's first macroblock from CurrMbAddr (set by the slice-data
// loop to first_mb_in_slice * (1 + MbaffFrameFlag), with FirstMbOfSlice = 1).
// 1, or -1 (records untouched) when CurrMbAddr is not a macroblock of the
// picture or the picture's records are missing. In frame and field
// pictures it also installs the frame neighbour tables and the picture's
// strides and scans, which stay for the slice's macroblocks (in MBAFF
// frames each macroblock's set-up chooses them).
int32_t InitSliceMbAddress(H264CoreContext* decoder, H264DecoderState* state);
// Steps to the next macroblock: 1, or -1 (touching no record) when
// CurrMbAddr + 1 reaches PicSizeInMbs or the slice's bound EndMbAddr
// (0: no bound).
int32_t NextMbAddress(H264CoreContext* decoder, H264DecoderState* state);
// Per-macroblock set-up before parsing (after mb_field_decoding_flag is in
// the record, and after InitSliceMbAddress for the slice).
void InitMacroblockCabac(H264CoreContext* decoder, H264DecoderState* state);
void InitMacroblockCavlc(H264CoreContext* decoder, H264DecoderState* state);
void InitMacroblock(H264CoreContext* decoder, H264DecoderState* state);

void SetMbNeighbours(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state);
void SetMbaffFrameTopNeighbours(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                                H264DecoderState* state);
void SetMbaffFrameBottomNeighbours(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                                   H264DecoderState* state);
void SetMbaffFieldTopNeighbours(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                                H264DecoderState* state);
void SetMbaffFieldBottomNeighbours(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb,
                                   H264DecoderState* state);

// coeff_token table class (0..3) of a block of the current macroblock (nb)
// from nA and nB (BlockNbTable, the state's CurrNeighbours).
uint32_t GetCavlcTableIndex(H264CoreContext* decoder, uint32_t blockIndex, MbNeighbourCtx* nb,
                            H264DecoderState* state);
// The neighbour-based derivations below read the neighbours of macroblock
// mb from set (the state's CurrNeighbours, which the set-up filled for mb).
// predIntra8x8PredMode (0..8) of 8x8 block k (k in 0, 4, 8, 12).
uint32_t PredictIntraPredMode(H264CoreContext* decoder, uint32_t k, const MbInfo* mb, const MbNeighbourSet* set,
                              const NbEntry* entry);
// Sets bit k of mb's four availability masks from the entry's neighbours.
void SetBlockAvailability(H264CoreContext* decoder, uint32_t k, MbInfo* mb, const MbNeighbourSet* set,
                          const NbEntry* entry, uint32_t constrained_intra_pred_flag);
void SetBlockAvailability3(H264CoreContext* decoder, uint32_t k, MbInfo* mb, const MbNeighbourSet* set,
                           const NbEntry* entry, uint32_t constrained_intra_pred_flag);
void SetIntra4x4Availability(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state);

// The four availability masks (left, top, top right, top left), 16 bits
// each, as one 64-bit word.
static_assert(offsetof(MbInfo, TopAvailMask) == offsetof(MbInfo, LeftAvailMask) + 2 &&
                  offsetof(MbInfo, TopRightAvailMask) == offsetof(MbInfo, LeftAvailMask) + 4 &&
                  offsetof(MbInfo, TopLeftAvailMask) == offsetof(MbInfo, LeftAvailMask) + 6,
              "the availability masks are adjacent");
// The set-up leaves the word of the four 8x8 blocks (bits 0, 4, 8 and 12
// of each mask, all other bits clear) in the set (Intra8x8Avail): what
// SetBlockAvailability sets for the four entries of the installed 8x8
// table. The macroblock layers store it whole and predict from it.
inline void StoreAvailability(MbInfo* mb, uint64_t masks) { std::memcpy(&mb->LeftAvailMask, &masks, sizeof(masks)); }
// PredictIntraPredMode of 8x8 block k (entry e of the installed 8x8 table)
// from the set-up's word for the same neighbours: a block whose A and B
// both count has both records.
inline uint32_t PredictIntra8x8Mode(const MbNeighbourSet& set, const NbEntry& e, uint64_t masks, uint32_t k) {
  if ((((masks & (masks >> 16)) >> k) & 1) == 0) return 2;
  const MbInfo* a = set.NeighbourMb[e.aSel];
  const MbInfo* b = set.NeighbourMb[e.bSel];
  if (a == nullptr || b == nullptr) return 2;
  const uint32_t modeA = a->Intra8x8PredMode[e.aBlk & 15];
  const uint32_t modeB = b->Intra8x8PredMode[e.bBlk & 15];
  return modeA < modeB ? modeA : modeB;
}

// Position of macroblock address a: MbX, MbY (MBAFF: pair rows, odd = bottom).
void MbPosition(const H264DecoderState* state, uint32_t a, uint32_t* mbX, uint32_t* mbY);
