#include "CabacWriter.h"

#include "ParamSetWriter.h"

#include <cstdlib>

#include "BitWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacEngine.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacTables.h"

namespace avcitest {

CabacContextsByIdx::CabacContextsByIdx(int32_t sliceQp) {
  // Entries that no decoder slot names keep this neutral state; the loop below fills the others
  // for the slice's QP.
  for (auto& c : ctx) c = CabacContextOf(0, 0);
  // The decoder's store names the ctxIdx of each of its slots; every
  // I-slice ctxIdx this writer uses is among them.
  for (uint32_t s = 0; s < kCabacContextCount; ++s) {
    // The store is ordered by slot and this array by ctxIdx, so the index is translated; a
    // negative entry has no ctxIdx and is skipped.
    const int16_t idx = kCabacSlotCtxIdx[s];
    if (idx >= 0) CabacInitContext(nullptr, sliceQp, &ctx[idx], kCabacInitMn[0][s]);
  }
}

namespace {

// Table 9-43 (frame significance, field significance, last), levelListIdx 0..62.
const uint8_t kSig8x8[2][63] = {
    {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,  4,  4,  4,  4,  3,
     3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,  7,  6,  11, 12, 13, 11, 6,  7,  8,  9,
     14, 10, 9,  8,  6,  11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12},
    {0,  1,  1,  2,  2,  3,  3,  4,  5,  6,  7,  7,  7,  8,  4,  5,  6,  9,  10, 10, 8,
     11, 12, 11, 9,  9,  10, 10, 8,  11, 12, 11, 9,  9,  10, 10, 8,  11, 12, 11, 9,  9,
     10, 10, 8,  13, 13, 9,  9,  10, 10, 8,  13, 13, 9,  9,  10, 10, 14, 14, 14, 14, 14}};
// There is no entry for position 63, because the last position never sends a flag.
const uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                              2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                              4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};

// Table 9-34 / 9-40 bases for ctxBlockCat 3, 4 and 5.
struct CatBase {
  uint32_t cbf, sigFrame, sigField, lastFrame, lastField, abs;
};
// Each sum is the element's base plus the block category's offset. 85 + 12 = 97 and 85 + 16 = 101
// are also the coded block flag contexts WriteCabacSlices uses. Any category other than 3 or 4
// gets the 8x8 row.
CatBase BaseOf(uint32_t cat) {
  switch (cat) {
    case 3: return {85 + 12, 105 + 44, 277 + 44, 166 + 44, 338 + 44, 227 + 30};
    case 4: return {85 + 16, 105 + 47, 277 + 47, 166 + 47, 338 + 47, 227 + 39};
    default: return {1012, 402, 436, 417, 451, 426};
  }
}

void WriteLevelPrefixAndSuffix(CabacEncoder& enc, CabacContextsByIdx& c, uint32_t absBase, uint32_t cat,
                               uint32_t absMinus1, uint32_t numEq1, uint32_t numGt1) {
  // The first bin's context counts the ones written so far, up to 4, and drops to 0 for good once
  // a larger level has been seen.
  const uint32_t inc0 = numGt1 != 0 ? 0 : (1 + numEq1 < 4 ? 1 + numEq1 : 4);
  // Category 3 has one context fewer for the later bins, so its increment stops at 8 instead of 9.
  const uint32_t cap = cat == 3 ? 3 : 4;
  const uint32_t incN = 5 + (numGt1 < cap ? numGt1 : cap);
  // A level of 3 has absMinus1 = 2 and is written 1, 1, 0. A level of 21 has 20: fourteen ones
  // with no closing zero, then 6 as the bypass suffix.
  const uint32_t prefix = absMinus1 < 14 ? absMinus1 : 14;
  for (uint32_t b = 0; b < prefix; ++b) enc.Decision(&c.ctx[absBase + (b == 0 ? inc0 : incN)], 1);
  if (prefix < 14) enc.Decision(&c.ctx[absBase + (prefix == 0 ? inc0 : incN)], 0);
  if (absMinus1 >= 14) enc.ExpGolombBypass(absMinus1 - 14, 0);
}

}  // namespace

void WriteCabacResidual(CabacEncoder& enc, CabacContextsByIdx& c, uint32_t cat, bool field, const int32_t* coeff,
                        uint32_t n) {
  const CatBase base = BaseOf(cat);
  int32_t lastNz = -1;
  for (uint32_t i = 0; i < n; ++i)
    if (coeff[i] != 0) lastNz = static_cast<int32_t>(i);
  // The last position gets no flags: if no "last" was sent before it, the decoder takes it as
  // nonzero. Chroma DC {0, 0, 0, 5} sends three zero flags and then the level.
  for (uint32_t i = 0; i + 1 < n; ++i) {
    uint32_t sigInc, lastInc;
    if (cat == 5) {
      sigInc = kSig8x8[field ? 1 : 0][i];
      lastInc = kLast8x8[i];
    } else if (cat == 3) {
      sigInc = lastInc = i < 2 ? i : 2;  // Min(numDecod / NumC8x8, 2), NumC8x8 = 1
    } else {
      sigInc = lastInc = i;
    }
    const uint32_t sig = coeff[i] != 0;
    enc.Decision(&c.ctx[(field ? base.sigField : base.sigFrame) + sigInc], sig);
    if (sig) {
      const uint32_t last = static_cast<int32_t>(i) == lastNz;
      enc.Decision(&c.ctx[(field ? base.lastField : base.lastFrame) + lastInc], last);
      if (last) break;
    }
  }
  uint32_t numEq1 = 0, numGt1 = 0;
  // Levels go from the last coefficient back to the first, and the two counters feed the next
  // level's contexts, so the direction cannot be changed.
  for (int32_t i = lastNz; i >= 0; --i) {
    if (coeff[i] == 0) continue;
    const uint32_t absMinus1 = static_cast<uint32_t>(std::abs(coeff[i])) - 1;
    WriteLevelPrefixAndSuffix(enc, c, base.abs, cat, absMinus1, numEq1, numGt1);
    if (absMinus1 == 0) ++numEq1; else ++numGt1;
    enc.Bypass(coeff[i] < 0 ? 1 : 0);
  }
}

void NormalizeForCabac(SyntheticPicture& pic) {
  // Format 1 is 4:2:0, with four chroma blocks for each component, which is why blocks 4 to 7 are
  // cleared below.
  pic.chromaFormat = 1;
  for (SyntheticMb& mb : pic.mbs) {
    if (mb.pcm) {
      mb = SyntheticMb();
    }
    for (uint32_t b8 = 0; b8 < 4; ++b8) {
      if (!(mb.cbp & (1u << b8))) continue;
      bool any = false;
      for (int32_t v : mb.luma[b8]) any |= v != 0;
      // An 8x8 luma block has no coded flag of its own here, so one marked in cbp but all zero
      // would decode as having a nonzero last coefficient. A value is planted instead: 3 at index
      // 0 for block 0, -1 at index 9 for block 1.
      if (!any) mb.luma[b8][b8 * 9] = b8 % 2 ? -1 : 3;
    }
    for (uint32_t comp = 0; comp < 2; ++comp) {
      for (uint32_t k = 4; k < 8; ++k) mb.chromaDc[comp][k] = 0;
      for (uint32_t k = 4; k < 8; ++k)
        for (int32_t& v : mb.chromaAc[comp][k]) v = 0;
      // The bits above the low four say how much chroma is sent: below 16 none, below 32 only DC,
      // so cbp 31 keeps DC and loses AC.
      if (mb.cbp < 16) {
        for (uint32_t k = 0; k < 4; ++k) mb.chromaDc[comp][k] = 0;
      }
      if (mb.cbp < 32) {
        for (uint32_t k = 0; k < 4; ++k)
          for (int32_t& v : mb.chromaAc[comp][k]) v = 0;
      }
    }
    // Without coded blocks no QP delta is written, so a value left here would never reach the
    // decoder.
    if (mb.cbp == 0) mb.qpDelta = 0;
  }
}

std::vector<uint8_t> WriteCabacPps(const SyntheticPicture& pic) {
  PpsSpec p;
  p.cabac = true;
  // The slices start their contexts from picInitQp plus their own delta, so this set must be made
  // from the same picture as they are.
  p.pic_init_qp_minus26 = pic.picInitQp - 26;
  p.chroma_qp_index_offset = pic.chromaQpOffset;
  p.transform_8x8 = pic.transform8x8Mode;
  p.second_chroma_qp_index_offset = pic.secondChromaQpOffset;
  return PpsNal(p);
}

namespace {

// What later macroblocks see of an earlier one.
struct WrittenMb {
  uint32_t slice = 0;
  uint8_t mode[4] = {2, 2, 2, 2};
  uint32_t chromaMode = 0;
  uint32_t cbp = 0;
  // These flags stay 0 unless a block is coded, so a neighbour without chroma residual counts as
  // 0, while a missing neighbour counts as 1.
  uint32_t dcFlag[2] = {0, 0};
  uint32_t acFlag[2][4] = {};
};

}  // namespace

std::vector<std::vector<uint8_t>> WriteCabacSlices(const SyntheticPicture& pic, const CabacSliceFaults& faults) {
  const uint32_t W = pic.widthMbs;
  const uint32_t n = pic.widthMbs * pic.heightMbs;
  std::vector<WrittenMb> st(n);
  std::vector<uint32_t> sliceOf(n, 0);
  // Later matches overwrite earlier ones, so with ascending starts {0, 10} macroblock 12 lands in
  // slice 1.
  for (uint32_t a = 0; a < n; ++a)
    for (uint32_t i = 0; i < pic.sliceFirstMb.size(); ++i)
      if (pic.sliceFirstMb[i] <= a) sliceOf[a] = i;
  // Null stands for a neighbour outside the picture, not yet written or in another slice. The
  // coordinates are signed so that column 0 minus 1 is seen as negative.
  auto neighbour = [&](uint32_t a, int32_t dx, int32_t dy) -> const WrittenMb* {
    const int32_t x = static_cast<int32_t>(a % W) + dx, y = static_cast<int32_t>(a / W) + dy;
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(W)) return nullptr;
    const uint32_t m = static_cast<uint32_t>(y) * W + static_cast<uint32_t>(x);
    if (m >= a || sliceOf[m] != sliceOf[a]) return nullptr;
    return &st[m];
  };

  std::vector<std::vector<uint8_t>> slices;
  for (uint32_t s = 0; s < pic.sliceFirstMb.size(); ++s) {
    const uint32_t first = pic.sliceFirstMb[s];
    const uint32_t end = s + 1 < pic.sliceFirstMb.size() ? pic.sliceFirstMb[s + 1] : n;
    const int32_t sliceQpDelta = s < pic.sliceQpDelta.size() ? pic.sliceQpDelta[s] : 0;
    BitWriter bw;
    bw.Ue(first);
    bw.Ue(7);    // slice_type: I, all slices
    bw.Ue(0);    // pic_parameter_set_id
    // This field and pic_order_cnt_lsb take 4 bits each, so the sequence parameter set used with
    // these slices must declare those widths.
    bw.U(4, 0);  // frame_num
    bw.Ue(pic.idrPicId);
    bw.U(4, 0);  // pic_order_cnt_lsb
    bw.U(1, 0);  // no_output_of_prior_pics_flag
    bw.U(1, 0);  // long_term_reference_flag
    bw.Se(sliceQpDelta);
    bw.Ue(1);  // disable_deblocking_filter_idc
    bw.AlignOnes();  // cabac_alignment_one_bit

    // Contexts, encoder and previous QP delta start afresh for each slice, since slices decode
    // independently.
    CabacContextsByIdx c(pic.picInitQp + sliceQpDelta);
    CabacEncoder enc;
    int32_t prevQpDelta = 0;
    for (uint32_t a = first; a < end; ++a) {
      const SyntheticMb& mb = pic.mbs[a];
      WrittenMb& me = st[a];
      me = WrittenMb();
      me.slice = s;
      const WrittenMb* A = neighbour(a, -1, 0);
      const WrittenMb* B = neighbour(a, 0, -1);
      if (a == faults.mbTypeAt) {
        // An mb_type other than I_NxN (nothing after it is decodable).
        enc.Decision(&c.ctx[3], 1);
        enc.Terminate(faults.mbTypeValue == 25 ? 1 : 0);
        if (faults.mbTypeValue != 25) {
          // Values 1 to 24 pack three choices. For 18, v is 17: 17 / 12 = 1, then (17 / 4) % 3 = 1
          // for chroma, and 17 % 4 = 1 for the prediction mode.
          const uint32_t v = faults.mbTypeValue - 1;
          enc.Decision(&c.ctx[6], v / 12);
          const uint32_t chroma = (v / 4) % 3;
          enc.Decision(&c.ctx[7], chroma != 0);
          if (chroma) enc.Decision(&c.ctx[8], chroma == 2);
          enc.Decision(&c.ctx[9], (v % 4) >> 1);
          enc.Decision(&c.ctx[10], v & 1);
          enc.Terminate(1);
        }
        break;
      }
      // mb_type I_NxN: bin 0 with condTermFlags 0 (every neighbour is I_NxN).
      enc.Decision(&c.ctx[3], 0);
      const uint32_t t8 = a == faults.noTransformAt ? 0 : 1;
      // Each available neighbour adds 1, because a macroblock that others follow in this writer
      // has always used the 8x8 transform.
      enc.Decision(&c.ctx[399 + (A ? 1 : 0) + (B ? 1 : 0)], t8);
      if (!t8) {
        enc.Terminate(1);
        break;
      }
      // Intra 8x8 modes: predicted from the 8x8 blocks left and above.
      for (uint32_t b8 = 0; b8 < 4; ++b8) {
        const uint32_t bx = b8 & 1, by = b8 >> 1;
        const WrittenMb* la = bx ? &me : A;
        const WrittenMb* ab = by ? &me : B;
        // Mode 2 is the prediction whenever either neighbour is missing.
        uint32_t predicted = 2;
        if (la && ab) {
          // Across the macroblock edge the facing block is read: block 0 looks at block 1 on the
          // left and block 2 above.
          const uint32_t ma = la->mode[bx ? b8 - 1 : b8 + 1];
          const uint32_t mbm = ab->mode[by ? b8 - 2 : b8 + 2];
          predicted = ma < mbm ? ma : mbm;
        }
        const uint32_t mode = mb.lumaMode[b8];
        me.mode[b8] = static_cast<uint8_t>(mode);
        if (mode == predicted) {
          enc.Decision(&c.ctx[68], 1);
        } else {
          enc.Decision(&c.ctx[68], 0);
          // The predicted mode is never sent this way, so modes above it move down by one and fit
          // 3 bits: with 2 predicted, mode 5 is sent as 4 and mode 1 as 1.
          const uint32_t rem = mode < predicted ? mode : mode - 1;
          for (uint32_t b = 0; b < 3; ++b) enc.Decision(&c.ctx[69], (rem >> b) & 1);
        }
      }
      me.chromaMode = mb.chromaMode;
      const uint32_t cmInc = (A && A->chromaMode != 0 ? 1 : 0) + (B && B->chromaMode != 0 ? 1 : 0);
      enc.Decision(&c.ctx[64 + cmInc], mb.chromaMode != 0);
      if (mb.chromaMode != 0) {
        enc.Decision(&c.ctx[67], mb.chromaMode > 1);
        if (mb.chromaMode > 1) enc.Decision(&c.ctx[67], mb.chromaMode > 2);
      }
      // coded_block_pattern.
      for (uint32_t b8 = 0; b8 < 4; ++b8) {
        const uint32_t bx = b8 & 1, by = b8 >> 1;
        // For luma a neighbouring block counts when it is not coded, and a missing one counts as
        // 0. The chroma bins below work the other way round and count coded neighbours.
        uint32_t condA = 0, condB = 0;
        if (bx) condA = ((me.cbp >> (b8 - 1)) & 1) == 0;
        else if (A) condA = ((A->cbp >> (b8 + 1)) & 1) == 0;
        if (by) condB = ((me.cbp >> (b8 - 2)) & 1) == 0;
        else if (B) condB = ((B->cbp >> (b8 + 2)) & 1) == 0;
        const uint32_t bit = (mb.cbp >> b8) & 1;
        enc.Decision(&c.ctx[73 + condA + 2 * condB], bit);
        // The pattern grows bit by bit because blocks 1 to 3 read the earlier bits of this same
        // macroblock.
        me.cbp |= bit << b8;
      }
      const uint32_t chroma = mb.cbp >> 4;
      {
        const uint32_t condA = A && (A->cbp >> 4) != 0, condB = B && (B->cbp >> 4) != 0;
        enc.Decision(&c.ctx[77 + condA + 2 * condB], chroma != 0);
        if (chroma != 0) {
          const uint32_t cA = A && (A->cbp >> 4) == 2, cB = B && (B->cbp >> 4) == 2;
          enc.Decision(&c.ctx[81 + cA + 2 * cB], chroma == 2);
        }
      }
      me.cbp = mb.cbp;
      if (mb.cbp != 0) {
        const int32_t d = faults.qpDeltaOverride != 0x7FFFFFFF ? faults.qpDeltaOverride : mb.qpDelta;
        // The signed delta becomes a unary count: -1 gives k = 2, written 1, 1, 0, with contexts
        // 62 and 63 for the second and third bins.
        const uint32_t k = d > 0 ? 2 * static_cast<uint32_t>(d) - 1 : 2 * static_cast<uint32_t>(-d);
        for (uint32_t b = 0; b <= k; ++b) {
          const uint32_t ctx = b == 0 ? 60 + (prevQpDelta != 0 ? 1 : 0) : (b == 1 ? 62 : 63);
          enc.Decision(&c.ctx[ctx], b < k ? 1 : 0);
        }
        prevQpDelta = d;
        for (uint32_t b8 = 0; b8 < 4; ++b8) {
          if (mb.cbp & (1u << b8)) WriteCabacResidual(enc, c, 5, false, mb.luma[b8], 64);
        }
        if (chroma != 0) {
          for (uint32_t comp = 0; comp < 2; ++comp) {
            bool any = false;
            for (uint32_t k2 = 0; k2 < 4; ++k2) any |= mb.chromaDc[comp][k2] != 0;
            const uint32_t condA = A ? A->dcFlag[comp] : 1, condB = B ? B->dcFlag[comp] : 1;
            enc.Decision(&c.ctx[97 + condA + 2 * condB], any);
            me.dcFlag[comp] = any;
            if (any) WriteCabacResidual(enc, c, 3, false, mb.chromaDc[comp], 4);
          }
        }
        if (chroma == 2) {
          for (uint32_t comp = 0; comp < 2; ++comp) {
            for (uint32_t blk = 0; blk < 4; ++blk) {
              const uint32_t bx = blk & 1, by = blk >> 1;
              bool any = false;
              // Index 0 belongs to the DC coefficient, so the AC block starts at 1 and passes on
              // 15 values.
              for (uint32_t k2 = 1; k2 < 16; ++k2) any |= mb.chromaAc[comp][blk][k2] != 0;
              const uint32_t condA = bx ? me.acFlag[comp][blk - 1] : (A ? A->acFlag[comp][blk + 1] : 1);
              const uint32_t condB = by ? me.acFlag[comp][blk - 2] : (B ? B->acFlag[comp][blk + 2] : 1);
              enc.Decision(&c.ctx[101 + condA + 2 * condB], any);
              me.acFlag[comp][blk] = any;
              if (any) WriteCabacResidual(enc, c, 4, false, mb.chromaAc[comp][blk] + 1, 15);
            }
          }
        }
      } else {
        // A macroblock without a delta counts as zero when the next one chooses its first context.
        prevQpDelta = 0;
      }
      const bool lastOfSlice = a + 1 == end;
      enc.Terminate(lastOfSlice && !faults.neverEnd ? 1 : 0);
      if (lastOfSlice && faults.neverEnd) {
        // Flush without ending the slice: a terminate 0 then the flush of a
        // terminate 1 would end it, so stop the encoder on bypass zeros.
        for (int i = 0; i < 16; ++i) enc.Bypass(0);
      }
    }
    // The header was already aligned with ones, so Bytes adds no padding before the arithmetic
    // data.
    bw.Bytes(enc.Bytes());
    slices.push_back(MakeNal(3, 5, bw.Data()));
  }
  return slices;
}

}  // namespace avcitest
