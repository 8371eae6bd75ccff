// Macroblock addressing and neighbours: the walk through a slice, the
// per-macroblock set-up of the MbInfo and MbNeighbourCtx records, and the
// neighbour-based derivations the parsers share.
//
// A neighbour is taken only when it lies in the current slice (by address
// relative to the slice's first macroblock), so a lane reads only records it
// wrote itself during the current slice.
#pragma once

#include "H264CoreTypes.h"

// Selects the slice's first macroblock from CurrMbAddr (set by the slice-data
// loop to first_mb_in_slice * (1 + MbaffFrameFlag), with FirstMbOfSlice = 1).
// 1, or -1 (records untouched) when CurrMbAddr is not a macroblock of the
// picture or the picture's records are missing.
int32_t InitSliceMbAddress(H264CoreContext* decoder, H264DecoderState* state);
// Steps to the next macroblock: 1, or -1 (touching no record) when
// CurrMbAddr + 1 reaches PicSizeInMbs or the slice's bound EndMbAddr
// (0: no bound).
int32_t NextMbAddress(H264CoreContext* decoder, H264DecoderState* state);
// Per-macroblock set-up before parsing (after mb_field_decoding_flag is in the record).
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

// coeff_token table class (0..3) of a block from nA and nB (BlockNbTable).
uint32_t GetCavlcTableIndex(H264CoreContext* decoder, uint32_t blockIndex, MbNeighbourCtx* nb,
                            H264DecoderState* state);
// Whether neighbour sel counts for intra prediction: present and, under
// constrained intra prediction, intra coded. The current macroblock always
// counts (its earlier blocks are decoded; later ones have no selector).
inline bool MbIntraAvailable(const MbInfo* mb, uint32_t sel, uint32_t constrained) {
  if (sel >= kNbSelectors) return false;
  const MbInfo* n = mb->NeighbourMb[sel];
  if (!n) return false;
  if (n == mb || !constrained) return true;
  return (n->MbClass & kMbClassIntraMask) != 0;
}

// predIntra8x8PredMode (0..8) of 8x8 block k (k in 0, 4, 8, 12). In line:
// the parsers call it for every 8x8 block.
inline uint32_t PredictIntraPredMode(H264CoreContext*, uint32_t k, MbInfo* mb, const NbEntry* entry) {
  if (!mb || !entry || k > 15) return 2;
  const uint32_t bit = 1u << k;
  if (!(mb->LeftAvailMask & bit) || !(mb->TopAvailMask & bit)) return 2;
  const MbInfo* a = entry->aSel < kNbSelectors ? mb->NeighbourMb[entry->aSel] : nullptr;
  const MbInfo* b = entry->bSel < kNbSelectors ? mb->NeighbourMb[entry->bSel] : nullptr;
  if (!a || !b) return 2;
  const uint32_t modeA = a->Intra8x8PredMode[entry->aBlk & 15];
  const uint32_t modeB = b->Intra8x8PredMode[entry->bBlk & 15];
  return modeA < modeB ? modeA : modeB;
}

// Sets bit k of one mask to on.
inline void SetAvailBit(uint16_t& mask, uint32_t k, bool on) {
  mask = static_cast<uint16_t>((mask & ~(1u << k)) | (static_cast<uint32_t>(on) << k));
}

// Sets bit k of the four availability masks from the entry's neighbours (in
// line, like PredictIntraPredMode).
inline void SetBlockAvailability(H264CoreContext*, uint32_t k, MbInfo* mb, const NbEntry* entry,
                                 uint32_t constrained_intra_pred_flag) {
  if (!mb || !entry || k > 15) return;
  SetAvailBit(mb->LeftAvailMask, k, MbIntraAvailable(mb, entry->aSel, constrained_intra_pred_flag));
  SetAvailBit(mb->TopAvailMask, k, MbIntraAvailable(mb, entry->bSel, constrained_intra_pred_flag));
  SetAvailBit(mb->TopRightAvailMask, k, MbIntraAvailable(mb, entry->cSel, constrained_intra_pred_flag));
  SetAvailBit(mb->TopLeftAvailMask, k, MbIntraAvailable(mb, entry->dSel, constrained_intra_pred_flag));
}
void SetBlockAvailability3(H264CoreContext* decoder, uint32_t k, MbInfo* mb, const NbEntry* entry,
                           uint32_t constrained_intra_pred_flag);
void SetIntra4x4Availability(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state);

// Position of macroblock address a: MbX, MbY (MBAFF: pair rows, odd = bottom).
void MbPosition(const H264DecoderState* state, uint32_t a, uint32_t* mbX, uint32_t* mbY);
