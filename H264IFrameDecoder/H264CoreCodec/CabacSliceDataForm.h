// The CABAC slice-data decoder's body: the macroblock loop, the macroblock
// layer and the residual block decoders. Included inside a namespace by each
// file that compiles one form of it (CabacSliceData.cpp plain,
// CabacSliceData_bmi2.cpp for processors with BMI2), after the headers it
// needs; it includes nothing itself. The including file sets
// kDecideByOffset, the decision's comparison (CabacDecideWord). Each form
// offers DecodeSliceData and DecodeLuma8x8Coefficients.
//
// The engine runs as a register copy (CabacReader) for the whole slice; the
// residual decoders copy it once more into locals, so that the decision,
// renormalisation and bypass steps of their inner loops stay in registers.
// Each block decoder tops the window up before its first bin (CabacTopUp),
// the luma 8x8 decoder once more before its levels: the refill tests of
// their loops, which wait for the bits the decisions before them used, are
// then seldom taken and seldom missed.
// Context sets are found by slot arithmetic on the context store
// (CabacTables.h), never through ctxIdx.
//
// Macroblocks outside the subset (I_16x16, I_PCM, Intra 4x4, chroma formats
// other than 4:2:0) fail the slice with -1, as does slice data that runs
// past the end of its RBSP or past the slice's last macroblock address.

void DecodeLuma8x8Coefficients(CabacReader& outer, CabacContext* group, uint32_t field, const uint8_t* scan,
                               int16_t* levels, uint32_t* damaged);

// Per-slice parsing state besides the engine.
struct CabacSliceParser {
  CabacReader reader;
  CabacContext* ctx;       // the context store
  int32_t PrevMbQpDelta;   // last mb_qp_delta of the slice; 0 after a macroblock without residual
  uint32_t damaged;        // data no valid slice holds
  int32_t QpBdOffsetY, QpBdOffsetC;
};

inline const MbInfo* NeighbourA(const H264DecoderState* state) {
  return state->CurrNeighbours.NeighbourMb[state->MbNbTable[0].aSel];
}
inline const MbInfo* NeighbourB(const H264DecoderState* state) {
  return state->CurrNeighbours.NeighbourMb[state->MbNbTable[0].bSel];
}

// coded_block_flag condition of a neighbouring block (selector, block): its
// flag when its macroblock is available, 1 otherwise (the current
// macroblock is intra).
inline uint32_t CodedBlockCond(const MbNeighbourSet& set, uint32_t sel, uint32_t block) {
  const MbNeighbourCtx* n = set.NeighbourCtx[sel];
  return n ? (n->CodedBlockFlags >> block) & 1u : 1u;
}

// The significance map of a block of kCoeffs coefficients: positions of the
// significant coefficients, in increasing order. sig points at the slot of
// coefficient index 0; the last set follows the significance set by 15
// slots.
template <uint32_t kCoeffs>
CABAC_INLINE uint32_t DecodeSignificanceMap(CabacReader& r, CabacContext* sig, uint8_t* pos) {
  CabacContext* last = sig + (kResLastFrame - kResSigFrame);
  uint32_t n = 0;
  for (uint32_t i = 0; i < kCoeffs - 1; ++i) {
    // The last context's word is loaded ahead of the significance decision:
    // when that bin was mispredicted, the last decision does not wait for it.
    uint32_t lastWord = CabacContextWord(last + i);
    CabacEnsure(r, 13);  // two decisions: at most 7 and 6 bits
    if (CabacDecideLoaded<kDecideByOffset>(r, sig + i)) {
      pos[n++] = static_cast<uint8_t>(i);
      const uint32_t isLast = CabacDecideWord<kDecideByOffset>(r, lastWord);
      last[i].word = static_cast<uint16_t>(lastWord);
      if (isLast) return n;
    }
  }
  pos[n++] = kCoeffs - 1;
  return n;
}

// Coefficient index -> position for blocks decoded in parse order.
constexpr uint8_t kParseOrder[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63,
};

// The first-bin context increment of coeff_abs_level_minus1 after a level
// of 1: 1 + the levels of 1 so far, at most 4, while no level above 1 was
// decoded (0 from then on).
constexpr uint8_t kNextFirstInc[5] = {0, 2, 3, 4, 4};

// coeff_abs_level_minus1 (prefix TU with cMax 14, suffix UEG0) and
// coeff_sign_flag of the n (>= 1) significant coefficients, last first.
// level points at the first-bin set; the later-bins set follows it.
// kLaterMax caps the later-bins slot (4, or 3 for chroma DC). scan: index ->
// position.
template <uint32_t kLaterMax>
CABAC_INLINE void DecodeLevels(CabacReader& r, CabacContext* level, const uint8_t* pos, uint32_t n,
                               const uint8_t* scan, int16_t* levels, uint32_t* damaged) {
  static_assert(kResLevelLater - kResLevelFirst == 5, "the later-bins set follows the five first-bin slots");
  uint32_t firstInc = 1, numGt1 = 0;
  const uint8_t* p = pos + n;
  do {
    --p;
    uint32_t value = 1;
    // One refill for the first bin and the sign of a level of 1: at most 6
    // bits and 1 bit.
    CabacEnsure(r, 8);
    if (!CabacDecideLoaded<kDecideByOffset>(r, level + firstInc)) {
      firstInc = kNextFirstInc[firstInc];
    } else {
      // The later bins share one context: its word stays in a register.
      CabacContext* c = level + 5 + numGt1;
      uint32_t word = CabacContextWord(c);
      uint32_t k = 1;
      for (; k < 14; ++k) {
        CabacEnsure(r, 8);
        if (!CabacDecideWord<kDecideByOffset>(r, word)) break;
      }
      c->word = static_cast<uint16_t>(word);
      if (k == 14) k += CabacBypassExpGolomb(r, 0, damaged);
      value = k + 1;
      numGt1 += numGt1 < kLaterMax ? 1u : 0u;
      firstInc = 0;
      CabacEnsure(r, 1);
    }
    // The sign is as likely + as -: applied by mask, not by a branch that
    // would miss half the time.
    const uint32_t negate = CabacBypassMask(r);
    levels[scan[*p]] = static_cast<int16_t>((value ^ negate) - negate);
  } while (p != pos);
}

// One 4x4-type block: sigGroup and levelGroup are residual groups t and L(t).
template <uint32_t kCoeffs, uint32_t kSlotOffset, uint32_t kLaterMax>
CABAC_INLINE void DecodeBlockIn(CabacReader& r, CabacContext* sigGroup, CabacContext* levelGroup, uint32_t field,
                                const uint8_t* scan, int16_t* levels, uint32_t* damaged) {
  uint8_t pos[kCoeffs];
  static_assert(kResLastFrame - kResSigFrame == kResLastField - kResSigField, "last sets follow by 15");
  CabacContext* sig = sigGroup + (field ? kResSigField : kResSigFrame) + kSlotOffset;
  const uint32_t n = DecodeSignificanceMap<kCoeffs>(r, sig, pos);
  DecodeLevels<kLaterMax>(r, levelGroup + kResLevelFirst, pos, n, scan ? scan : kParseOrder, levels, damaged);
}

template <uint32_t kCoeffs, uint32_t kSlotOffset, uint32_t kLaterMax>
void DecodeBlock(CabacReader& outer, CabacContext* sigGroup, CabacContext* levelGroup, uint32_t field,
                 const uint8_t* scan, int16_t* levels, uint32_t* damaged) {
  CabacReader r = outer;
  DecodeBlockIn<kCoeffs, kSlotOffset, kLaterMax>(r, sigGroup, levelGroup, field, scan, levels, damaged);
  CabacReaderHandBack(outer, r);
}

// The same after its coded_block_flag (on flag): 1 when the block is coded.
// The flag is decoded on the block's own copy of the engine, so that the
// engine goes through memory once per block, not three times.
template <uint32_t kCoeffs, uint32_t kSlotOffset, uint32_t kLaterMax>
uint32_t DecodeFlaggedBlock(CabacReader& outer, CabacContext* flag, CabacContext* sigGroup,
                            CabacContext* levelGroup, uint32_t field, const uint8_t* scan, int16_t* levels,
                            uint32_t* damaged) {
  CabacReader r = outer;
  CabacTopUp(r);
  const uint32_t coded = CabacDecide<kDecideByOffset>(r, flag);
  if (coded) DecodeBlockIn<kCoeffs, kSlotOffset, kLaterMax>(r, sigGroup, levelGroup, field, scan, levels, damaged);
  CabacReaderHandBack(outer, r);
  return coded;
}

// ---------------------------------------------------------------------------
// Macroblock-level syntax elements
// ---------------------------------------------------------------------------

// mb_field_decoding_flag of the top macroblock of a pair; decoded before the
// set-up, so the neighbouring pairs are found by address.
uint32_t CabacDecodeMbFieldFlag(H264CoreContext*, H264DecoderState* state, MbInfo* mb, CabacSliceParser& p) {
  const uint32_t W = state->PicWidthInMbs;
  const uint32_t sn = state->SliceNumber;
  uint32_t inc = 0;
  if (state->FirstMbOfSlice == 0 && mb->MbX > 0) {
    const MbInfo* left = mb - 1;
    if (left->SliceNumber == sn) inc += left->mb_field_decoding_flag ? 1 : 0;
  }
  if (state->MbsDecodedInSlice >= 2 * W && state->CurrMbAddr >= 2 * W && mb->MbY >= 2) {
    const MbInfo* above = mb - 2 * W;
    if (above->SliceNumber == sn) inc += above->mb_field_decoding_flag ? 1 : 0;
  }
  return CabacDecide<kDecideByOffset>(p.reader, &p.ctx[kCtxMbFieldFlag + inc]);
}

// mb_type of an I slice (Table 9-36): 0 I_NxN, 1..24 I_16x16, 25 I_PCM.
uint32_t CabacDecodeMbType(H264CoreContext*, H264DecoderState* state, MbInfo*, CabacSliceParser& p) {
  const MbInfo* a = NeighbourA(state);
  const MbInfo* b = NeighbourB(state);
  const uint32_t inc = (a && (a->MbClass & (kMbClassINxN | 2u)) == 0 ? 1u : 0u) +
                       (b && (b->MbClass & (kMbClassINxN | 2u)) == 0 ? 1u : 0u);
  CabacReader& r = p.reader;
  if (!CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxMbTypeBin0 + inc])) return 0;
  if (CabacTerminate(r)) return 25;
  CabacContext* c = &p.ctx[kCtxMbTypeBins];
  const uint32_t lumaCoded = CabacDecide<kDecideByOffset>(r, &c[0]);
  uint32_t chroma = CabacDecide<kDecideByOffset>(r, &c[1]);
  if (chroma) chroma += CabacDecide<kDecideByOffset>(r, &c[2]);
  uint32_t mode = CabacDecide<kDecideByOffset>(r, &c[3]) << 1;
  mode |= CabacDecide<kDecideByOffset>(r, &c[4]);
  return 1 + mode + 4 * chroma + 12 * lumaCoded;
}

uint32_t CabacDecodeTransform8x8Flag(H264CoreContext*, H264DecoderState* state, MbInfo*,
                                     CabacSliceParser& p) {
  const MbInfo* a = NeighbourA(state);
  const MbInfo* b = NeighbourB(state);
  const uint32_t inc = (a && a->transform_size_8x8_flag ? 1u : 0u) + (b && b->transform_size_8x8_flag ? 1u : 0u);
  return CabacDecide<kDecideByOffset>(p.reader, &p.ctx[kCtxTransform8x8 + inc]);
}

// -1 when prev_intra8x8_pred_mode_flag is 1, else rem_intra8x8_pred_mode
// (three bins, least significant first).
int32_t CabacDecodeIntraPredMode(H264CoreContext*, H264DecoderState*, CabacSliceParser& p) {
  CabacReader& r = p.reader;
  if (CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxPrevIntraMode])) return kH264ErrBitstream;
  CabacContext* c = &p.ctx[kCtxRemIntraMode];
  uint32_t rem = CabacDecide<kDecideByOffset>(r, c);
  rem |= CabacDecide<kDecideByOffset>(r, c) << 1;
  rem |= CabacDecide<kDecideByOffset>(r, c) << 2;
  return static_cast<int32_t>(rem);
}

uint32_t CabacDecodeIntraChromaPredMode(H264CoreContext*, H264DecoderState* state, MbInfo*,
                                        CabacSliceParser& p) {
  const MbInfo* a = NeighbourA(state);
  const MbInfo* b = NeighbourB(state);
  const uint32_t inc = (a && a->mb_type != kMbTypeIPCM && a->intra_chroma_pred_mode != 0 ? 1u : 0u) +
                       (b && b->mb_type != kMbTypeIPCM && b->intra_chroma_pred_mode != 0 ? 1u : 0u);
  CabacReader& r = p.reader;
  if (!CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxChromaPredMode + inc])) return 0;
  CabacContext* c = &p.ctx[kCtxChromaPredMode + 3];
  uint32_t mode = 1;
  if (CabacDecide<kDecideByOffset>(r, c)) mode += 1 + CabacDecide<kDecideByOffset>(r, c);
  return mode;
}

void CabacDecodeIntraPredModes(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                               CabacSliceParser& p) {
  const NbEntry* table = state->Block8x8NbTable;
  const MbNeighbourSet& neighbours = state->CurrNeighbours;
  // The four blocks' availability, found by the set-up.
  const uint64_t masks = neighbours.Intra8x8Avail;
  StoreAvailability(mb, masks);
  for (uint32_t b8 = 0; b8 < 4; ++b8) {
    const uint32_t k = 4 * b8;
    const uint32_t predicted = PredictIntra8x8Mode(neighbours, table[b8], masks, k);
    const int32_t rem = CabacDecodeIntraPredMode(decoder, state, p);
    const uint32_t mode = rem < 0 ? predicted
                                  : (static_cast<uint32_t>(rem) < predicted ? static_cast<uint32_t>(rem)
                                                                            : static_cast<uint32_t>(rem) + 1);
    std::memset(&mb->Intra8x8PredMode[k], static_cast<int>(mode), 4);
  }
  mb->intra_chroma_pred_mode = static_cast<uint8_t>(CabacDecodeIntraChromaPredMode(decoder, state, mb, p));
}

// coded_block_pattern: four luma bins (prefix) and up to two chroma bins
// (suffix). Luma bins of this macroblock count as its neighbours as soon as
// they are decoded, so the record's pattern is built bin by bin.
uint32_t CabacDecodeCodedBlockPattern(H264CoreContext*, H264DecoderState* state, MbInfo* mb,
                                      CabacSliceParser& p) {
  CabacReader& r = p.reader;
  const NbEntry* table = state->Block8x8NbTable;
  mb->coded_block_pattern = 0;
  for (uint32_t b8 = 0; b8 < 4; ++b8) {
    const NbEntry& e = table[b8];
    const MbInfo* a = state->CurrNeighbours.NeighbourMb[e.aSel];
    const MbInfo* b = state->CurrNeighbours.NeighbourMb[e.bSel];
    const uint32_t condA = a && a->mb_type != kMbTypeIPCM && ((a->coded_block_pattern >> (e.aBlk >> 2)) & 1) == 0;
    const uint32_t condB = b && b->mb_type != kMbTypeIPCM && ((b->coded_block_pattern >> (e.bBlk >> 2)) & 1) == 0;
    mb->coded_block_pattern |= CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxCodedBlockPattern + condA + 2 * condB]) << b8;
  }
  if (state->chroma_format_idc != 0) {
    const MbInfo* a = NeighbourA(state);
    const MbInfo* b = NeighbourB(state);
    uint32_t condA = a && (a->mb_type == kMbTypeIPCM || a->coded_block_pattern >= 16);
    uint32_t condB = b && (b->mb_type == kMbTypeIPCM || b->coded_block_pattern >= 16);
    if (CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxCodedBlockPattern + 4 + condA + 2 * condB])) {
      condA = a && (a->mb_type == kMbTypeIPCM || (a->coded_block_pattern >> 4) == 2);
      condB = b && (b->mb_type == kMbTypeIPCM || (b->coded_block_pattern >> 4) == 2);
      const uint32_t twice = CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxCodedBlockPattern + 8 + condA + 2 * condB]);
      mb->coded_block_pattern |= twice ? 32 : 16;
    }
  }
  return mb->coded_block_pattern;
}

// mb_qp_delta (unary code of the mapped value, Table 9-3). -1 with *ok = 0
// when the code leaves the standard's range
// -(26 + QpBdOffsetY / 2) .. 25 + QpBdOffsetY / 2.
int32_t CabacDecodeMbQpDelta(H264CoreContext*, H264DecoderState*, CabacSliceParser& p, bool* ok) {
  CabacReader& r = p.reader;
  *ok = true;
  if (!CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxMbQpDelta + (p.PrevMbQpDelta != 0 ? 1 : 0)])) return 0;
  // k = number of leading 1 bins; the range allows k up to 52 + QpBdOffsetY.
  const uint32_t maxK = 52u + static_cast<uint32_t>(p.QpBdOffsetY);
  uint32_t k = 1;
  if (CabacDecide<kDecideByOffset>(r, &p.ctx[kCtxMbQpDelta + 2])) {
    ++k;
    CabacContext* c = &p.ctx[kCtxMbQpDelta + 3];
    while (CabacDecide<kDecideByOffset>(r, c)) {
      if (++k > maxK) {
        *ok = false;
        return 0;
      }
    }
  }
  const int32_t delta = (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  if (delta < -(26 + p.QpBdOffsetY / 2) || delta > 25 + p.QpBdOffsetY / 2) *ok = false;
  return delta;
}

void CabacDecodeLuma8x8Residual(H264CoreContext*, uint32_t b0, MbInfo* mb, MbNeighbourCtx* nb,
                                H264DecoderState* state, CabacSliceParser& p) {
  const uint32_t field = (state->PictureStructure != 0 || mb->mb_field_decoding_flag) ? 1u : 0u;
  int16_t* levels = state->CoeffLevel[b0];
  ClearLevelBlocks(levels, 4);
  DecodeLuma8x8Coefficients(p.reader, &p.ctx[kCtxResidual + kResGroupSize * kCabacBlockLuma8x8], field,
                                 state->Scan8x8, levels, &p.damaged);
  nb->CodedBlockFlags |= 15u << b0;
  mb->CodedCoeffMask[0] |= 15u << b0;
}

// The coded_block_flag conditions of the chroma blocks are gathered before
// the first block is decoded, and the flags decoded here are kept in a
// register and stored once at the end: the context of each block's flag is
// then found without loads that would wait for the stores of the blocks
// before it. Within a component of four AC blocks (2x2), the A neighbour of
// the right column (j odd) is block j - 1 and the B neighbour of the bottom
// row (j & 2) is block j - 2, both of this macroblock; every other neighbour
// lies in another macroblock, whose flags do not change here.
void CabacDecodeChromaResidual(H264CoreContext*, uint32_t cbp, MbInfo* mb, MbNeighbourCtx* nb,
                               H264DecoderState* state, CabacSliceParser& p) {
  if (cbp < 16) return;
  const uint32_t field = (state->PictureStructure != 0 || mb->mb_field_decoding_flag) ? 1u : 0u;
  CabacContext* groups = &p.ctx[kCtxResidual];
  const NbEntry* table = state->BlockNbTable;
  const MbNeighbourSet& neighbours = state->CurrNeighbours;
  uint32_t incDc[2];
  for (uint32_t c = 0; c < 2; ++c) {
    const NbEntry& e = table[16 + c];
    incDc[c] = CodedBlockCond(neighbours, e.aSel, e.aBlk) + 2 * CodedBlockCond(neighbours, e.bSel, e.bBlk);
  }
  uint32_t outerA = 0, outerB = 0;  // bit j: condition of AC block 18 + j from another macroblock
  if (cbp >= 32) {
    for (uint32_t j = 0; j < 8; ++j) {
      const NbEntry& e = table[18 + j];
      if ((j & 1) == 0) outerA |= CodedBlockCond(neighbours, e.aSel, e.aBlk) << j;
      if ((j & 2) == 0) outerB |= CodedBlockCond(neighbours, e.bSel, e.bBlk) << j;
    }
  }
  ClearLevelBlocks(state->CoeffLevel[16], 2);
  CabacContext* dcFlag = groups + kResGroupSize * kCabacLevelGroup[kCabacBlockChromaDc] + kResCodedBlockFlag;
  uint32_t coded = 0;  // bit b: coded_block_flag of block b
  for (uint32_t c = 0; c < 2; ++c) {
    coded |= DecodeFlaggedBlock<4, 0, 3>(p.reader, dcFlag + incDc[c], groups + kResGroupSize * kCabacBlockChromaDc,
                                         groups + kResGroupSize * kCabacLevelGroup[kCabacBlockChromaDc], field,
                                         nullptr, state->CoeffLevel[16 + c], &p.damaged)
             << (16 + c);
  }
  if (cbp >= 32) {
    ClearLevelBlocks(state->CoeffLevel[18], 8);  // 4:2:0: four AC blocks per component
    CabacContext* acFlag = groups + kResGroupSize * kCabacLevelGroup[kCabacBlockChromaAc] + kResCodedBlockFlag;
    const uint8_t* scan = state->Scan4x4 + 1;
    uint32_t ac = 0;  // bit j: coded_block_flag of block 18 + j
    for (uint32_t j = 0; j < 8; ++j) {
      const uint32_t condA = ((outerA | ((ac << 1) & 0xAAu)) >> j) & 1u;
      const uint32_t condB = ((outerB | ((ac << 2) & 0xCCu)) >> j) & 1u;
      ac |= DecodeFlaggedBlock<15, 1, 4>(p.reader, acFlag + condA + 2 * condB,
                                         groups + kResGroupSize * kCabacBlockChromaAc,
                                         groups + kResGroupSize * kCabacLevelGroup[kCabacBlockChromaAc], field, scan,
                                         state->CoeffLevel[18 + j], &p.damaged)
            << j;
    }
    coded |= ac << 18;
  }
  nb->CodedBlockFlags |= coded;
  mb->CodedCoeffMask[0] |= coded;
}

// The I_NxN layer after mb_type and transform_size_8x8_flag. 1, or -1 for
// an mb_qp_delta out of range. Kept out of the slice loop: inlined there, it
// leaves the compiler no room to inline the residual decoders into it.
__attribute__((noinline)) int32_t CabacDecodeMacroblock(H264CoreContext* decoder, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state,
                              CabacSliceParser& p) {
  mb->mb_type = kMbTypeINxN;
  mb->MbClass = kMbClassINxN;
  mb->QpBdOffsetY = static_cast<uint8_t>(p.QpBdOffsetY);
  mb->QpBdOffsetC = static_cast<uint8_t>(p.QpBdOffsetC);
  CabacDecodeIntraPredModes(decoder, state, mb, p);
  const uint32_t cbp = CabacDecodeCodedBlockPattern(decoder, state, mb, p);
  if (cbp == 0) {
    p.PrevMbQpDelta = 0;
    return 1;
  }
  bool ok = true;
  const int32_t delta = CabacDecodeMbQpDelta(decoder, state, p, &ok);
  if (!ok) return kH264ErrBitstream;
  p.PrevMbQpDelta = delta;
  const int32_t b = p.QpBdOffsetY;
  const int32_t qp = (state->SliceQPY + delta + 52 + 2 * b) % (52 + b) - b;
  state->SliceQPY = qp;
  mb->QPY = static_cast<int8_t>(qp);
  for (uint32_t b8 = 0; b8 < 4; ++b8) {
    if (cbp & (1u << b8)) CabacDecodeLuma8x8Residual(decoder, 4 * b8, mb, nb, state, p);
  }
  CabacDecodeChromaResidual(decoder, cbp, mb, nb, state, p);
  return 1;
}

// A parser at the start of a slice (the engine is loaded separately).
inline void StartParser(CabacSliceParser& p, H264DecoderState* state, const SEQ_PARAMETER_SET_STRUCTURE* sps) {
  p.ctx = state->cabacContexts.ctx;
  p.PrevMbQpDelta = 0;
  p.damaged = 0;
  p.QpBdOffsetY = 6 * static_cast<int32_t>(sps->bit_depth_luma_minus8);
  p.QpBdOffsetC = 6 * static_cast<int32_t>(sps->bit_depth_chroma_minus8);
}

// Bits of the slice data consumed beyond its RBSP, or damaged data.
inline bool SliceDataBroken(const CabacSliceParser& p, const H264DecoderState* state) {
  return p.damaged != 0 || CabacConsumed(p.reader) > state->cabac.bitLimit;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define AVCI_CABAC_MAP8X8_KERNEL 1
// The kernel's pieces of one decision (CabacDecideWord<true> on the context
// word in the operand named `word`): the rangeTabLPS entry, the owed
// renormalisation, the comparison of the shifted offset with the MPS range,
// and a jump to `lps` on a least probable symbol. There the offset loses
// the MPS range (LPS_OFFSET, which also loads the row's LPS next state), and
// the range and bit count take the entry's shifted range and shift
// (LPS_RANGE).
#define AVCI_MAP8X8_DECIDE(word, lps)            \
  "leaq %[tables], %[row]\n\t"                   \
  "addq %[" word "], %[row]\n\t"                 \
  "movl %k[range], %k[entry]\n\t"                \
  "shrl $5, %k[entry]\n\t"                       \
  "movzbl (%[row],%[entry],4), %k[lps]\n\t"      \
  "movl (%[row],%[entry],4), %k[entry]\n\t"      \
  "leal (%q[range],%q[range]), %k[t]\n\t"        \
  "cmpl $256, %k[range]\n\t"                     \
  "cmovbl %k[t], %k[range]\n\t"                  \
  "sbbl $0, %k[bits]\n\t"                        \
  "subl %k[lps], %k[range]\n\t"                  \
  "shrxq %[bits], %[window], %[t]\n\t"           \
  "cmpq %q[range], %[t]\n\t"                     \
  "jae " lps "\n\t"
#define AVCI_MAP8X8_LPS_OFFSET                   \
  "shlxq %[bits], %q[range], %[t]\n\t"           \
  "subq %[t], %[window]\n\t"                     \
  "movzwl 2(%[row]), %k[lps]\n\t"
#define AVCI_MAP8X8_LPS_RANGE                    \
  "movl %k[entry], %k[range]\n\t"                \
  "shrl $16, %k[range]\n\t"                      \
  "shrl $8, %k[entry]\n\t"                       \
  "movzbl %b[entry], %k[entry]\n\t"              \
  "subl %k[entry], %k[bits]\n\t"

// The 8x8 significance map of DecodeLuma8x8Coefficients for the BMI2 form,
// with the whole engine, the context and step pointers, the position
// pointer and the words read ahead in registers: the compiler's form of
// the loop keeps one or two of them on the stack, and which ones moves
// from build to build. Each step does what the loop of
// DecodeLuma8x8Coefficients does (decisions as CabacDecideWord<true>), in
// the same order. Runs from the step at `step` until the map ends (returns
// 0, with the positions written up to `end`) or until a step finds fewer
// than 13 bits in the window (returns 1, before that step has changed
// anything: the caller refills and calls again). The context under c must
// hold `word`.
CABAC_INLINE uint32_t Map8x8Kernel(uint64_t& window, uint64_t& bits, uint64_t& range, CabacContext*& c,
                                   uint64_t& word, const int8_t*& step, uint8_t*& end) {
  uint64_t next, loaded, lastWord, row, entry, lps, t;
  __asm__ volatile(
      // A step: the next context, its word and the last context's word read
      // ahead, then the significance decision.
      "1:\n\t"
      "movsbq (%[step]), %[next]\n\t"
      "leaq (%[c],%[next],2), %[next]\n\t"
      "movzwl (%[next]), %k[loaded]\n\t"
      "movsbq 64(%[step]), %[lastWord]\n\t"
      "movzwl (%[c],%[lastWord],2), %k[lastWord]\n\t"
      "cmpl $12, %k[bits]\n\t"
      "jle 8f\n\t"
      AVCI_MAP8X8_DECIDE("word", "3f")
      // Most probable symbol: the bin is valMPS.
      "movzwl (%[row]), %k[lps]\n\t"
      "movw %w[lps], (%[c])\n\t"
      "cmpq %[next], %[c]\n\t"
      "cmovel %k[lps], %k[loaded]\n\t"
      "testl $0x1000, %k[word]\n\t"
      "movl %k[loaded], %k[word]\n\t"
      "movq %[next], %[c]\n\t"
      "jnz 4f\n\t"
      // A bin of 0: the next step, or the end of the map after index 62.
      "2:\n\t"
      "cmpb $62, %b[step]\n\t"
      "je 7f\n\t"
      "addq $1, %[step]\n\t"
      "jmp 1b\n\t"
      // Least probable symbol: the bin is !valMPS.
      "3:\n\t"
      AVCI_MAP8X8_LPS_OFFSET
      "movw %w[lps], (%[c])\n\t"
      "cmpq %[next], %[c]\n\t"
      "cmovel %k[lps], %k[loaded]\n\t"
      AVCI_MAP8X8_LPS_RANGE
      "testl $0x1000, %k[word]\n\t"
      "movl %k[loaded], %k[word]\n\t"
      "movq %[next], %[c]\n\t"
      "jnz 2b\n\t"
      // A bin of 1: the position, then the last decision.
      "4:\n\t"
      "movb %b[step], (%[end])\n\t"
      "addq $1, %[end]\n\t"
      AVCI_MAP8X8_DECIDE("lastWord", "5f")
      "movzwl (%[row]), %k[lps]\n\t"
      "movsbq 128(%[step]), %[t]\n\t"
      "movw %w[lps], (%[c],%[t],2)\n\t"
      "testl $0x1000, %k[lastWord]\n\t"
      "jz 2b\n\t"
      "jmp 6f\n\t"
      "5:\n\t"
      AVCI_MAP8X8_LPS_OFFSET
      "movsbq 128(%[step]), %[t]\n\t"
      "movw %w[lps], (%[c],%[t],2)\n\t"
      AVCI_MAP8X8_LPS_RANGE
      "testl $0x1000, %k[lastWord]\n\t"
      "jnz 2b\n\t"
      // The last significant coefficient.
      "6:\n\t"
      "xorl %k[t], %k[t]\n\t"
      "jmp 9f\n\t"
      // Index 63, significant without a flag.
      "7:\n\t"
      "movb $63, (%[end])\n\t"
      "addq $1, %[end]\n\t"
      "xorl %k[t], %k[t]\n\t"
      "jmp 9f\n\t"
      // The window needs a refill.
      "8:\n\t"
      "movl $1, %k[t]\n\t"
      "9:\n\t"
      : [window] "+r"(window), [bits] "+r"(bits), [range] "+r"(range), [c] "+r"(c), [word] "+r"(word),
        [step] "+r"(step), [end] "+r"(end), [next] "=&r"(next), [loaded] "=&r"(loaded), [lastWord] "=&r"(lastWord),
        [row] "=&r"(row), [entry] "=&r"(entry), [lps] "=&r"(lps), [t] "=&r"(t)
      : [tables] "m"(kCabacTables)
      : "cc", "memory");
  return static_cast<uint32_t>(t);
}
#undef AVCI_MAP8X8_DECIDE
#undef AVCI_MAP8X8_LPS_OFFSET
#undef AVCI_MAP8X8_LPS_RANGE
#endif

// The body of DecodeLuma8x8Coefficients, inline so that a second caller
// (the BMI2 form's entry for tests) does not keep the form's macroblock
// code from inlining its own call.
CABAC_INLINE void DecodeLuma8x8Block(CabacReader& outer, CabacContext* group, uint32_t field, const uint8_t* scan,
                                     int16_t* levels, uint32_t* damaged) {
  CabacReader r = outer;
  CabacTopUp(r);
  // One pointer walks the steps and gives the position: the low byte of
  // step's address is the coefficient index (CabacSteps8x8).
  const int8_t* step = kCabacSteps8x8[field ? 1 : 0].next;
  uint8_t pos[64];
  uint8_t* end = pos;
  CabacContext* c = group + (field ? kResSigField : kResSigFrame);  // index 0's slot is the set's first
#if defined(AVCI_CABAC_MAP8X8_KERNEL)
  if constexpr (kDecideByOffset) {
    uint64_t window = r.window;
    uint64_t bits = static_cast<uint32_t>(r.bits);
    uint64_t range = r.range;
    uint64_t word = CabacContextWord(c);
    while (Map8x8Kernel(window, bits, range, c, word, step, end)) {
      r.window = window;
      r.bits = static_cast<int32_t>(bits);
      CabacRefill(r);
      window = r.window;
      bits = static_cast<uint32_t>(r.bits);
    }
    r.window = window;
    r.bits = static_cast<int32_t>(bits);
    r.range = static_cast<uint32_t>(range);
    CabacTopUp(r);
    DecodeLevels<4>(r, group + kResLevelFirst, pos, static_cast<uint32_t>(end - pos), scan ? scan : kParseOrder,
                    levels, damaged);
    CabacReaderHandBack(outer, r);
    return;
  }
#endif
  // The context of the next position and its word are found one position
  // ahead, so that after a mispredicted bin the next decision does not wait
  // for the table and context loads. When the next position shares the
  // context, its word is the one just stepped, not the one loaded ahead.
  // Contexts are reached by steps from the current one, so that the loop
  // keeps no base address of its set; the last context is found again from
  // the next one once it is needed, so that its address is not kept across
  // the significance decision.
  uint32_t word = CabacContextWord(c);
  for (;; ++step) {
    CabacContext* const cNext = c + step[0];
    const uint32_t loaded = CabacContextWord(cNext);
    uint32_t lastWord = CabacContextWord(c + step[64]);
    CabacEnsure(r, 13);  // two decisions: at most 7 and 6 bits
    const uint32_t bin = CabacDecideWord<kDecideByOffset>(r, word);
    c->word = static_cast<uint16_t>(word);
    word = cNext == c ? word : loaded;
    c = cNext;
    if (bin) {
      *end++ = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(step));
      const uint32_t isLast = CabacDecideWord<kDecideByOffset>(r, lastWord);
      (cNext + step[128])->word = static_cast<uint16_t>(lastWord);
      if (isLast) break;
    }
    if (static_cast<uint8_t>(reinterpret_cast<uintptr_t>(step)) == 62) {
      *end++ = 63;
      break;
    }
  }
  CabacTopUp(r);
  DecodeLevels<4>(r, group + kResLevelFirst, pos, static_cast<uint32_t>(end - pos), scan ? scan : kParseOrder, levels,
                  damaged);
  CabacReaderHandBack(outer, r);
}

void DecodeLuma8x8Coefficients(CabacReader& outer, CabacContext* group, uint32_t field, const uint8_t* scan,
                               int16_t* levels, uint32_t* damaged) {
  DecodeLuma8x8Block(outer, group, field, scan, levels, damaged);
}

int32_t DecodeSliceData(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                        const SliceDescriptor* slice) {
  const SEQ_PARAMETER_SET_STRUCTURE* sps = state->activeSps;
  const PIC_PARAMETER_SET_STRUCTURE* pps = state->activePps;
  if (sps == nullptr || pps == nullptr) return kH264ErrBitstream;
  // The CABAC road decodes 4:2:0 Intra 8x8 only.
  if (state->chroma_format_idc != 1 || pps->transform_8x8_mode_flag == 0) return kH264ErrBitstream;
  const ReconstructMbFn reconstruct = decoder->functions.ReconstructMb;
  if (reconstruct == nullptr) return kH264ErrBitstream;

  CabacSliceParser p;
  StartParser(p, state, sps);
  if (state->SliceQPY < -p.QpBdOffsetY || state->SliceQPY > 51) return kH264ErrBitstream;
  if (state->cabac.overrun) return kH264ErrBitstream;

  uint32_t endAddr = state->PicSizeInMbs;
  if (state->EndMbAddr != 0 && state->EndMbAddr < endAddr) endAddr = state->EndMbAddr;
  const uint32_t mbaff = state->MbaffFrameFlag ? 1u : 0u;
  state->FirstMbOfSlice = 1;
  CabacInitContexts(decoder, state);
  state->CurrMbAddr = state->first_mb_in_slice * (1 + mbaff);
  if (state->CurrMbAddr >= endAddr) return kH264ErrBitstream;
  if (InitSliceMbAddress(decoder, state) != 1) return kH264ErrBitstream;
  CabacReaderLoad(p.reader, state->cabac);

  for (;;) {
    MbInfo* mb = state->CurrMbInfo;
    if (!mbaff) {
      mb->mb_field_decoding_flag = 0;
    } else if ((state->CurrMbAddr & 1) == 0) {
      mb->mb_field_decoding_flag = CabacDecodeMbFieldFlag(decoder, state, mb, p);
    } else {
      mb->mb_field_decoding_flag = (mb - state->PicWidthInMbs)->mb_field_decoding_flag;
    }
    InitMacroblockCabac(decoder, state);
    MbNeighbourCtx* nb = state->CurrNbCtx;

    const uint32_t mbType = CabacDecodeMbType(decoder, state, mb, p);
    mb->mb_type = static_cast<uint8_t>(mbType);
    if (mbType != 0) return kH264ErrBitstream;  // I_16x16 and I_PCM are not decoded
    const uint32_t transform8x8 = CabacDecodeTransform8x8Flag(decoder, state, mb, p);
    mb->transform_size_8x8_flag = transform8x8;
    if (transform8x8 == 0) return kH264ErrBitstream;  // Intra 4x4 is not decoded
    if (CabacDecodeMacroblock(decoder, mb, nb, state, p) != 1) return kH264ErrBitstream;
    if (SliceDataBroken(p, state)) return kH264ErrBitstream;

    reconstruct(decoder, state, work, slice);
    ++state->MbsDecodedInSlice;

    if (!mbaff || (state->CurrMbAddr & 1) != 0) {
      if (CabacTerminate(p.reader)) {
        if (SliceDataBroken(p, state)) return kH264ErrBitstream;
        CabacReaderStore(p.reader, state->cabac);
        return 1;
      }
    }
    if (NextMbAddress(decoder, state) != 1) return kH264ErrBitstream;
    if (state->CurrMbAddr >= endAddr) return kH264ErrBitstream;
  }
}
