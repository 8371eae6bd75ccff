// Macroblock addressing and neighbours.
//
// Availability of a neighbouring macroblock (or pair) is decided by its
// distance back from the current macroblock in decoding order: with p
// macroblocks of the slice already finished, a macroblock d addresses back is
// in the slice exactly when p >= d. In frame pictures A, B, C and D lie 1, W,
// W - 1 and W + 1 back; in MBAFF frames the tops of pairs A, B, C and D lie 2,
// 2W, 2W - 2 and 2W + 2 back from the current pair's top. Slices of any length
// work, and the slice-number test only confirms what the distance says, so a
// lane never reads a record another lane may be writing.
#include "MbAddress.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "CoreTables.h"
#include "NeighbourTables.h"

namespace {

bool HasPictureRecords(const H264DecoderState* state) {
  const MB_PARSER_MEMORY_STRUCTURE& pm = state->parserMemory;
  return state->PicWidthInMbs != 0 && state->MbInfoArray != nullptr && pm.rows[0] && pm.rows[1] &&
         pm.rows[2] && pm.rows[3];
}

// Parser row of the current macroblock in macroblock row r, and of the record
// above it (frame pictures), or of the pair row's top macroblock and of the
// pair above's top macroblock (MBAFF; the bottom macroblocks use the next row).
uint32_t FrameCurrRow(uint32_t r) { return (r & 1) ^ 1; }
uint32_t FrameAboveRow(uint32_t r) { return r & 1; }
uint32_t MbaffCurrRow(uint32_t r) { return (r & 3) ^ 2; }
uint32_t MbaffAboveRow(uint32_t r) { return r & 2; }

// Points the state's current records at macroblock address a. -1 leaves
// everything as it was. (Kept out of line: NextMbAddress's steps need it
// only at row ends and slice starts.)
__attribute__((noinline)) int32_t SelectMacroblock(H264DecoderState* state, uint32_t a) {
  if (!HasPictureRecords(state) || a >= state->PicSizeInMbs) return kH264ErrBitstream;
  const uint32_t W = state->PicWidthInMbs;
  uint32_t x = 0, y = 0;
  MbPosition(state, a, &x, &y);
  // In an MBAFF frame both rows of the pair must exist (an odd row count
  // leaves the last pair without its bottom row).
  const uint32_t lastRow = state->MbaffFrameFlag ? (y | 1) : y;
  if (lastRow >= state->PicSizeInMbs / W) return kH264ErrBitstream;
  MbNeighbourCtx* const* rows = state->parserMemory.rows;
  if (state->MbaffFrameFlag) {
    state->CurrNbCtx = rows[MbaffCurrRow(y)] + x;
    if ((a & 1) == 0) state->AboveNbCtx = rows[MbaffAboveRow(y)] + x;
  } else {
    state->CurrNbCtx = rows[FrameCurrRow(y)] + x;
    state->AboveNbCtx = rows[FrameAboveRow(y)] + x;
  }
  MbInfo* mb = &state->MbInfoArray[W * y + x];
  state->CurrMbInfo = mb;
  mb->MbX = x;
  mb->MbY = y;
  return 1;
}

// NextMbAddress in an MBAFF frame: within a pair row the next records are
// the bottom of the current pair or the top of the next pair, taken without
// SelectMacroblock's divisions when the current records are the ones it
// chose for a - 1.
__attribute__((noinline)) int32_t NextMbaffMacroblock(H264DecoderState* state, uint32_t a) {
  MbInfo* cur = state->CurrMbInfo;
  MbInfo* const info = state->MbInfoArray;
  if (cur == nullptr || info == nullptr) return SelectMacroblock(state, a);
  const uint32_t W = state->PicWidthInMbs;
  const uint32_t x = cur->MbX, y = cur->MbY;
  const uint32_t raster = W * y + x;
  MbNeighbourCtx* const* rows = state->parserMemory.rows;
  MbNeighbourCtx* const ctx = rows[MbaffCurrRow(y)];
  if (cur != info + raster || ctx == nullptr || state->CurrNbCtx != ctx + x) return SelectMacroblock(state, a);
  if ((a & 1) != 0) {
    // From the top of a pair to its bottom: the pair's second row.
    const uint32_t next = raster + W;
    if ((y & 1) == 0 && a == W * y + 2 * x + 1 && next < state->PicSizeInMbs && rows[MbaffCurrRow(y) + 1] != nullptr) {
      MbInfo* mb = info + next;
      state->CurrMbInfo = mb;
      state->CurrNbCtx = rows[MbaffCurrRow(y) + 1] + x;
      mb->MbX = x;
      mb->MbY = y + 1;
      return 1;
    }
  } else if ((y & 1) != 0 && x + 1 < W && a == W * (y - 1) + 2 * (x + 1) && rows[MbaffCurrRow(y - 1)] != nullptr &&
             rows[MbaffAboveRow(y - 1)] != nullptr) {
    // From the bottom of a pair to the top of the next pair in its row.
    MbInfo* mb = info + raster - W + 1;
    state->CurrMbInfo = mb;
    state->CurrNbCtx = rows[MbaffCurrRow(y - 1)] + x + 1;
    state->AboveNbCtx = rows[MbaffAboveRow(y - 1)] + x + 1;
    mb->MbX = x + 1;
    mb->MbY = y - 1;
    return 1;
  }
  return SelectMacroblock(state, a);
}

// Takes FirstMbOfSlice and tells whether the macroblock starts its slice.
bool TakeFirstMbOfSlice(H264DecoderState* state) {
  const bool first = state->FirstMbOfSlice != 0 || state->MbsDecodedInSlice == 0;
  state->FirstMbOfSlice = 0;
  return first;
}

void SetFramePosition(MbInfo* mb, const H264DecoderState* state) {
  mb->FieldPosition = 0;
  mb->LumaOffset = 16 * mb->MbY * state->FrameLumaStride + 16 * mb->MbX;
  mb->MbTopRow = 16 * mb->MbY;
}

void SetFrameStrides(H264DecoderState* state) {
  state->CurLumaStride = state->FrameLumaStride;
  state->CurChromaStride = state->FrameChromaStride;
  state->Scan4x4 = kFrameScan4x4;
  state->Scan8x8 = kFrameScan8x8;
}

void SetFieldStrides(H264DecoderState* state) {
  state->CurLumaStride = state->FieldLumaStride;
  state->CurChromaStride = state->FieldChromaStride;
  state->Scan4x4 = kFieldScan4x4;
  state->Scan8x8 = kFieldScan8x8;
}

bool FieldPicture(const H264DecoderState* state) { return state->PictureStructure == 1 || state->PictureStructure == 2; }

// Frame and field pictures: the neighbour tables, strides and scans are the
// same for every macroblock, set once per slice.
void SetUpPictureMacroblocks(H264DecoderState* state) {
  InstallNbTables(state, FrameNbTables(), state->chroma_format_idc);
  if (FieldPicture(state)) {
    SetFieldStrides(state);
  } else {
    SetFrameStrides(state);
  }
}

bool FieldCoded(const MbInfo* pairTop) { return pairTop && pairTop->mb_field_decoding_flag != 0; }

// Whether a decoded neighbour counts for intra prediction (1 or 0): always,
// or under constrained intra prediction when it is intra coded.
inline uint32_t CountsForIntra(const MbInfo* n, uint32_t constrained) {
  return constrained == 0 || (n->MbClass & kMbClassIntraMask) != 0 ? 1u : 0u;
}

// The MBAFF selectors 6 .. 18 (pair top and bottom, the neighbouring pairs'
// tops and bottoms, unavailable) are written whole by the top of a pair; the
// bottom keeps them and adds itself.
static_assert(kNbBotA - kNbTopA == kNbPairBottom - kNbPairTop && kNbUnavailable + 1 == kNbSelectors,
              "the bottoms' selectors follow the tops' by six, unavailable is the last");

// Clears selectors 7 .. 18 (twelve pointers) of a selector array with six
// stores: memset or a clearing loop becomes a rep stos, whose start-up costs
// more than the stores.
template <typename T>
inline void ClearPairSelectors(T** selectors) {
  static_assert(kNbSelectors - kNbTopA == 12 && sizeof(T*) == 8, "twelve pointers, 96 bytes");
  char* p = reinterpret_cast<char*>(selectors + kNbTopA);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 64), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 80), zero);
}

// The top macroblock of a pair: its own selector 6, pairs A to D from the
// distance rule (their tops' records beside and above mb's own, their
// parser records beside and above the pair's), then the table set of its
// case. The selectors are written straight into the lane's set: first all
// empty, then each pair found.
void SetMbaffTopNeighbours(MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state, bool field) {
  MbNeighbourSet& set = state->CurrNeighbours;
  MbInfo** sel = set.NeighbourMb;
  MbNeighbourCtx** sc = set.NeighbourCtx;
  ClearPairSelectors(sel);
  ClearPairSelectors(sc);
  sel[kNbPairTop] = mb;
  sc[kNbPairTop] = nb;

  // Field-coded pairs set bit 3 - n of the field-top set index.
  uint32_t fieldBits = 0;
  uint32_t counts = 1u << kNbPairTop;
  if (!TakeFirstMbOfSlice(state)) {
    const uint32_t cip = state->constrained_intra_pred_flag;
    const uint32_t W = state->PicWidthInMbs;
    const uint32_t x = mb->MbX, y = mb->MbY;
    const uint32_t p = state->MbsDecodedInSlice;
    const uint32_t sn = state->SliceNumber;
    MbNeighbourCtx* const* rows = state->parserMemory.rows;
    // pair n (0..3: A, B, C, D): its top's record t, its parser records in
    // rows ctxRow and ctxRow + 1 at column pairX
    auto take = [&](uint32_t n, MbInfo* t, uint32_t ctxRow, uint32_t pairX) {
      if (t->SliceNumber != sn) return;
      sel[kNbTopA + n] = t;
      sel[kNbBotA + n] = t + W;
      sc[kNbTopA + n] = rows[ctxRow] + pairX;
      sc[kNbBotA + n] = rows[ctxRow + 1] + pairX;
      fieldBits |= (t->mb_field_decoding_flag != 0 ? 8u : 0u) >> n;
      counts |= (CountsForIntra(t, cip) << (kNbTopA + n)) | (CountsForIntra(t + W, cip) << (kNbBotA + n));
    };
    if (x > 0 && p >= 2) take(0, mb - 1, MbaffCurrRow(y), x - 1);
    if (y >= 2) {
      MbInfo* const up = mb - 2 * W;
      const uint32_t above = MbaffAboveRow(y);
      if (p >= 2 * W) take(1, up, above, x);
      if (x + 1 < W && p + 2 >= 2 * W) take(2, up + 1, above, x + 1);
      if (x > 0 && p >= 2 * W + 1) take(3, up - 1, above, x - 1);
    }
  }
  set.LeftMbAvailable = sel[kNbTopA] != nullptr;
  set.TopMbAvailable = sel[kNbTopB] != nullptr;

  const NbTableSet& tables =
      field ? MbaffNbTables(kMbaffFieldTop, fieldBits) : MbaffNbTables(kMbaffFrameTop, fieldBits >> 3);
  InstallNbTables(state, tables, state->chroma_format_idc);
  set.IntraCounts = counts;
  set.Intra8x8Avail = Intra8x8AvailabilityOf(tables, counts);
}

// The bottom macroblock of a pair: the pair's top as selector 6, itself as
// 12, the neighbouring pairs as its top found them. The set still holds the
// top's selectors when the top was the lane's previous macroblock; a bottom
// that starts a slice anyway takes nothing from a top that another slice
// owns.
void SetMbaffBottomNeighbours(MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state, bool field) {
  const bool first = TakeFirstMbOfSlice(state);
  const uint32_t y = mb->MbY;
  MbNeighbourSet& set = state->CurrNeighbours;
  const MbInfo* top = y >= 1 ? mb - state->PicWidthInMbs : nullptr;
  if (first || top == nullptr || set.NeighbourMb[kNbPairTop] != top) {
    set.NeighbourMb[kNbPairTop] = nullptr;
    set.NeighbourCtx[kNbPairTop] = nullptr;
    ClearPairSelectors(set.NeighbourMb);
    ClearPairSelectors(set.NeighbourCtx);
    set.LeftMbAvailable = set.TopMbAvailable = 0;
    set.IntraCounts = 0;
  } else {
    // The top counted itself; for its bottom it is a neighbour like any other.
    set.IntraCounts = (set.IntraCounts & ~(1u << kNbPairTop)) |
                      CountsForIntra(top, state->constrained_intra_pred_flag) << kNbPairTop;
  }
  set.NeighbourMb[kNbPairBottom] = mb;
  set.NeighbourCtx[kNbPairBottom] = nb;
  set.IntraCounts |= 1u << kNbPairBottom;
  const uint32_t a = FieldCoded(set.NeighbourMb[kNbTopA]);
  const NbTableSet& tables = MbaffNbTables(field ? kMbaffFieldBottom : kMbaffFrameBottom, a);
  InstallNbTables(state, tables, state->chroma_format_idc);
  set.Intra8x8Avail = Intra8x8AvailabilityOf(tables, set.IntraCounts);
}

// Asks for the cache lines of bytes [first, last) of a record that is about
// to be written.
inline void PrefetchBytesForWrite(const void* record, size_t first, size_t last) {
  const char* p = static_cast<const char*>(record);
  for (size_t i = first; i < last; i += 64) __builtin_prefetch(p + i, 1);
  __builtin_prefetch(p + last - 1, 1);
}
template <typename Record>
inline void PrefetchForWrite(const Record* record) {
  PrefetchBytesForWrite(record, 0, sizeof(Record));
}

// The lines of a parser record that its macroblock writes: CABAC the one
// of its flags, CAVLC both (the counts; a 16-byte-aligned record of 48
// bytes spans at most two).
static_assert(sizeof(MbNeighbourCtx) == 48, "a parser record spans at most two lines");
// (The compiler drops a CAVLC __builtin_prefetch here: it is asked for by
// instruction.)
inline void PrefetchParserRecord(const MbNeighbourCtx* nb, bool cabac) {
  const char* p = reinterpret_cast<const char*>(nb);
  __builtin_prefetch(p, 1);
  if (!cabac) __asm__ volatile("prefetcht0 %0" : : "m"(p[sizeof(MbNeighbourCtx) - 1]));
}

// Asks for a neighbour's record that the next macroblock reads (one line:
// the records start on one).
inline void PrefetchNeighbourFields(const MbInfo* mb) { __builtin_prefetch(mb); }

// The record decoded after mb in an MBAFF frame: the bottom of its pair, or
// the top of the next pair.
inline const MbInfo* NextPairRecord(const MbInfo* mb, const H264DecoderState* state) {
  const uint32_t W = state->PicWidthInMbs;
  return (mb->MbY & 1) == 0 ? mb + W : mb + 1 - W;
}
// Its parser record: the pair's second row, or the next pair in the first.
// Past the row's last pair there is none to fetch: nullptr.
inline const MbNeighbourCtx* NextPairContext(const MbInfo* mb, const H264DecoderState* state) {
  MbNeighbourCtx* const* rows = state->parserMemory.rows;
  const uint32_t y = mb->MbY;
  if ((y & 1) == 0) return rows[MbaffCurrRow(y) + 1] + mb->MbX;
  return mb->MbX + 1 < state->PicWidthInMbs ? rows[MbaffCurrRow(y - 1)] + mb->MbX + 1 : nullptr;
}

// The frame selectors 0 .. 5 of a selector array: the macroblock, A to D,
// none later.
template <typename T>
inline void SetFrameSelectors(T** sel, T* curr, T* a, T* b, T* c, T* d) {
  sel[kNbCurr] = curr;
  sel[kNbA] = a;
  sel[kNbB] = b;
  sel[kNbC] = c;
  sel[kNbD] = d;
  sel[kNbLater] = nullptr;
}

// Frame pictures: A, B, C and D from the distance rule, each confirmed by
// its slice number. D is read from the record left of B (which the previous
// macroblock read as its B) rather than through B's own neighbours. Every
// selector 0..5 is written once.
inline void SetFrameNeighbours(MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state) {
  MbInfo *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
  MbNeighbourCtx *ca = nullptr, *cb = nullptr, *cc = nullptr, *cd = nullptr;
  if (!TakeFirstMbOfSlice(state)) {
    const uint32_t W = state->PicWidthInMbs;
    const uint32_t x = mb->MbX, y = mb->MbY;
    const uint32_t p = state->MbsDecodedInSlice;
    const uint32_t sn = state->SliceNumber;
    MbInfo* const here = state->MbInfoArray + W * y + x;
    if (x > 0 && here[-1].SliceNumber == sn) {
      a = here - 1;
      ca = nb - 1;
    }
    if (y > 0) {
      MbInfo* const up = here - W;
      MbNeighbourCtx* const above = state->AboveNbCtx;
      if (p >= W && up->SliceNumber == sn) {
        b = up;
        cb = above;
      }
      if (x > 0 && p >= W + 1 && up[-1].SliceNumber == sn) {
        d = up - 1;
        cd = above - 1;
      }
      if (x + 1 < W && p + 1 >= W && up[1].SliceNumber == sn) {
        c = up + 1;
        cc = above + 1;
      }
    }
  }
  MbNeighbourSet& set = state->CurrNeighbours;
  SetFrameSelectors(set.NeighbourMb, mb, a, b, c, d);
  SetFrameSelectors(set.NeighbourCtx, nb, ca, cb, cc, cd);
  set.LeftMbAvailable = a != nullptr;
  set.TopMbAvailable = b != nullptr;
  // Bit n - 1 for selector n (A .. D) that counts for intra prediction.
  uint32_t counts = uint32_t{a != nullptr} | uint32_t{b != nullptr} << 1 | uint32_t{c != nullptr} << 2 |
                    uint32_t{d != nullptr} << 3;
  if (state->constrained_intra_pred_flag != 0) {
    counts &= uint32_t{a && (a->MbClass & kMbClassIntraMask) != 0} |
              uint32_t{b && (b->MbClass & kMbClassIntraMask) != 0} << 1 |
              uint32_t{c && (c->MbClass & kMbClassIntraMask) != 0} << 2 |
              uint32_t{d && (d->MbClass & kMbClassIntraMask) != 0} << 3;
  }
  set.IntraCounts = 1u << kNbCurr | counts << kNbA;
  set.Intra8x8Avail = kFrameIntra8x8Availability[counts];
}

// Whether a neighbour counts for intra prediction (0 or 1): present and,
// under constrained intra prediction, intra coded. The current macroblock
// always counts (its earlier blocks are decoded; later ones have no selector).
inline uint64_t IntraAvailable(const MbInfo* mb, const MbNeighbourSet* set, uint32_t sel, uint32_t constrained) {
  if (sel >= kNbSelectors) return 0;
  const MbInfo* n = set->NeighbourMb[sel];
  if (n == nullptr) return 0;
  return n == mb ? 1 : CountsForIntra(n, constrained);
}

// A block's four bits of the availability word (MbAddress.h) take one
// read-modify-write.
inline void SetAvailBits(MbInfo* mb, uint32_t k, uint64_t bits, uint64_t lanes) {
  uint64_t masks;
  std::memcpy(&masks, &mb->LeftAvailMask, sizeof(masks));
  masks = (masks & ~(lanes << k)) | (bits << k);
  std::memcpy(&mb->LeftAvailMask, &masks, sizeof(masks));
}

}  // namespace

void MbPosition(const H264DecoderState* state, uint32_t a, uint32_t* mbX, uint32_t* mbY) {
  const uint32_t W = state->PicWidthInMbs;
  if (W == 0) {
    *mbX = *mbY = 0;
    return;
  }
  if (state->MbaffFrameFlag) {
    const uint32_t pairRow = a / (2 * W);
    *mbX = (a % (2 * W)) / 2;
    *mbY = 2 * pairRow + (a & 1);
  } else {
    *mbX = a % W;
    *mbY = a / W;
  }
}

int32_t InitSliceMbAddress(H264CoreContext*, H264DecoderState* state) {
  const int32_t r = SelectMacroblock(state, state->CurrMbAddr);
  if (r == 1 && !state->MbaffFrameFlag) SetUpPictureMacroblocks(state);
  return r;
}

int32_t NextMbAddress(H264CoreContext*, H264DecoderState* state) {
  const uint32_t a = state->CurrMbAddr + 1;
  state->CurrMbAddr = a;
  if (a >= state->PicSizeInMbs) return kH264ErrBitstream;
  // Past the slice's bound the records belong to the next slice, which
  // another lane may be decoding: nothing of it is touched.
  if (state->EndMbAddr != 0 && a >= state->EndMbAddr) return kH264ErrBitstream;
  if (state->MbaffFrameFlag) return NextMbaffMacroblock(state, a);
  // Within a row the next records follow the current ones: the same
  // selection as SelectMacroblock without its divisions, taken only when
  // the current records are the ones SelectMacroblock chose for a - 1.
  MbInfo* cur = state->CurrMbInfo;
  MbInfo* const info = state->MbInfoArray;
  if (cur != nullptr && info != nullptr) {
    const uint32_t W = state->PicWidthInMbs;
    const uint32_t x = cur->MbX, y = cur->MbY;
    const uint32_t raster = W * y + x;
    MbNeighbourCtx* const* rows = state->parserMemory.rows;
    MbNeighbourCtx* const ctx = rows[FrameCurrRow(y)];
    MbNeighbourCtx* const above = rows[FrameAboveRow(y)];
    if (cur == info + raster && x + 1 < W && raster + 1 == a && ctx != nullptr && above != nullptr &&
        state->CurrNbCtx == ctx + x) {
      MbInfo* mb = cur + 1;
      state->CurrMbInfo = mb;
      state->CurrNbCtx = ctx + x + 1;
      state->AboveNbCtx = above + x + 1;
      mb->MbX = x + 1;
      mb->MbY = y;
      return 1;
    }
  }
  return SelectMacroblock(state, a);
}

void InitMacroblockCabac(H264CoreContext* decoder, H264DecoderState* state) {
  if (!state->CurrNbCtx) return;
  state->CurrNbCtx->CodedBlockFlags = 0;
  InitMacroblock(decoder, state);
}

void InitMacroblockCavlc(H264CoreContext* decoder, H264DecoderState* state) {
  if (!state->CurrNbCtx) return;
  // The 34 counts (bytes) in three stores.
  static_assert(sizeof(state->CurrNbCtx->TotalCoeff) == 34, "34 counts");
  uint8_t* t = reinterpret_cast<uint8_t*>(state->CurrNbCtx->TotalCoeff);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 0), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16), zero);
  const uint16_t none = 0;
  std::memcpy(t + 32, &none, sizeof(none));
  InitMacroblock(decoder, state);
}

void InitMacroblock(H264CoreContext* decoder, H264DecoderState* state) {
  MbInfo* mb = state->CurrMbInfo;
  MbNeighbourCtx* nb = state->CurrNbCtx;
  // Frame and field pictures read the records array here, MBAFF frames the
  // parser rows too.
  if (!mb || !nb || state->PicWidthInMbs == 0 || state->MbInfoArray == nullptr) return;
  if (state->MbaffFrameFlag && !HasPictureRecords(state)) return;
  // The next macroblock's records were last written a picture (MbInfo) or
  // a few rows (MbNeighbourCtx) ago: fetched now, its first stores do not
  // wait for them. In frame pictures the same goes for the record above
  // right of the next macroblock, its first read of the row above.
  const uint32_t W = state->PicWidthInMbs;
  const bool upRight = mb->MbX + 2 < W;
  const bool cabac = state->entropy_coding_mode_flag != 0;
  if (state->MbaffFrameFlag) {
    PrefetchForWrite(NextPairRecord(mb, state));
    if (const MbNeighbourCtx* next = NextPairContext(mb, state)) PrefetchParserRecord(next, cabac);
    // A pair's top fetches the pair above right of the next pair.
    if ((mb->MbY & 1) == 0 && mb->MbY >= 2 && upRight) {
      PrefetchNeighbourFields(mb + 2 - 2 * W);
      PrefetchNeighbourFields(mb + 2 - W);
    }
  } else {
    PrefetchForWrite(mb + 1);
    PrefetchParserRecord(nb + 1, cabac);
    if (mb->MbY > 0 && upRight) PrefetchNeighbourFields(mb + 2 - W);
  }

  mb->SliceNumber = state->SliceNumber;
  mb->CodedCoeffMask[0] = mb->CodedCoeffMask[1] = 0;
  mb->QPY = static_cast<int8_t>(state->SliceQPY);
  mb->mb_type = 0;
  mb->intra_chroma_pred_mode = 0;
  mb->transform_size_8x8_flag = 0;
  mb->coded_block_pattern = 0;
  nb->inUse = 1;

  if (!state->MbaffFrameFlag) {
    // The tables, strides and scans are the slice's (InitSliceMbAddress).
    if (FieldPicture(state)) {
      const bool bottom = state->PictureStructure == 1;
      mb->FieldPosition = bottom ? 2 : 1;
      mb->LumaOffset = 16 * mb->MbX + 16 * mb->MbY * state->FieldLumaStride + (bottom ? state->FrameLumaStride : 0);
      mb->MbTopRow = 16 * mb->MbY;
    } else {
      SetFramePosition(mb, state);
    }
    SetFrameNeighbours(mb, nb, state);
    return;
  }

  const bool bottom = (state->CurrMbAddr & 1) != 0;
  if (mb->mb_field_decoding_flag) {
    if (bottom) {
      mb->FieldPosition = 2;
      mb->LumaOffset = (16 * mb->MbY - 15) * state->FrameLumaStride + 16 * mb->MbX;
      mb->MbTopRow = 8 * mb->MbY - 8;
      SetMbaffFieldBottomNeighbours(decoder, mb, nb, state);
    } else {
      mb->FieldPosition = 1;
      mb->LumaOffset = 16 * mb->MbY * state->FrameLumaStride + 16 * mb->MbX;
      mb->MbTopRow = 8 * mb->MbY;
      SetMbaffFieldTopNeighbours(decoder, mb, nb, state);
    }
    SetFieldStrides(state);
  } else {
    SetFramePosition(mb, state);
    SetFrameStrides(state);
    if (bottom) {
      SetMbaffFrameBottomNeighbours(decoder, mb, nb, state);
    } else {
      SetMbaffFrameTopNeighbours(decoder, mb, nb, state);
    }
  }
}

void SetMbNeighbours(H264CoreContext*, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state) {
  SetFrameNeighbours(mb, nb, state);
}

void SetMbaffFrameTopNeighbours(H264CoreContext*, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state) {
  SetMbaffTopNeighbours(mb, nb, state, false);
}

void SetMbaffFieldTopNeighbours(H264CoreContext*, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state) {
  SetMbaffTopNeighbours(mb, nb, state, true);
}

void SetMbaffFrameBottomNeighbours(H264CoreContext*, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state) {
  SetMbaffBottomNeighbours(mb, nb, state, false);
}

void SetMbaffFieldBottomNeighbours(H264CoreContext*, MbInfo* mb, MbNeighbourCtx* nb, H264DecoderState* state) {
  SetMbaffBottomNeighbours(mb, nb, state, true);
}

uint32_t GetCavlcTableIndex(H264CoreContext*, uint32_t blockIndex, MbNeighbourCtx* nb, H264DecoderState* state) {
  if (!nb || !state->BlockNbTable || blockIndex >= BlockNbEntryCount(state)) return 0;
  const NbEntry& e = state->BlockNbTable[blockIndex];
  MbNeighbourCtx* const* sel = state->CurrNeighbours.NeighbourCtx;
  const MbNeighbourCtx* a = e.aSel < kNbSelectors ? sel[e.aSel] : nullptr;
  const MbNeighbourCtx* b = e.bSel < kNbSelectors ? sel[e.bSel] : nullptr;
  const uint32_t nA = a ? static_cast<uint32_t>(a->TotalCoeff[e.aBlk]) : 0;
  const uint32_t nB = b ? static_cast<uint32_t>(b->TotalCoeff[e.bBlk]) : 0;
  uint32_t nC = 0;
  if (a && b) {
    nC = (nA + nB + 1) >> 1;
  } else if (a) {
    nC = nA;
  } else if (b) {
    nC = nB;
  }
  if (nC < 2) return 0;
  if (nC < 4) return 1;
  if (nC < 8) return 2;
  return 3;
}

uint32_t PredictIntraPredMode(H264CoreContext*, uint32_t k, const MbInfo* mb, const MbNeighbourSet* set,
                              const NbEntry* entry) {
  if (!mb || !set || !entry || k > 15) return 2;
  const uint32_t bit = 1u << k;
  if ((mb->LeftAvailMask & mb->TopAvailMask & bit) == 0) return 2;
  const MbInfo* a = entry->aSel < kNbSelectors ? set->NeighbourMb[entry->aSel] : nullptr;
  const MbInfo* b = entry->bSel < kNbSelectors ? set->NeighbourMb[entry->bSel] : nullptr;
  if (!a || !b) return 2;
  const uint32_t modeA = a->Intra8x8PredMode[entry->aBlk & 15];
  const uint32_t modeB = b->Intra8x8PredMode[entry->bBlk & 15];
  return modeA < modeB ? modeA : modeB;
}

void SetBlockAvailability(H264CoreContext*, uint32_t k, MbInfo* mb, const MbNeighbourSet* set, const NbEntry* entry,
                          uint32_t constrained_intra_pred_flag) {
  if (!mb || !set || !entry || k > 15) return;
  const uint32_t cip = constrained_intra_pred_flag;
  uint64_t bits;
  if (cip == 0 && ((entry->aSel < kNbSelectors) & (entry->bSel < kNbSelectors) & (entry->cSel < kNbSelectors) &
                   (entry->dSel < kNbSelectors))) {
    // Without constrained intra prediction a present neighbour counts.
    MbInfo* const* n = set->NeighbourMb;
    bits = uint64_t{n[entry->aSel] != nullptr} | uint64_t{n[entry->bSel] != nullptr} << 16 |
           uint64_t{n[entry->cSel] != nullptr} << 32 | uint64_t{n[entry->dSel] != nullptr} << 48;
  } else {
    bits = IntraAvailable(mb, set, entry->aSel, cip) | IntraAvailable(mb, set, entry->bSel, cip) << 16 |
           IntraAvailable(mb, set, entry->cSel, cip) << 32 | IntraAvailable(mb, set, entry->dSel, cip) << 48;
  }
  SetAvailBits(mb, k, bits, 0x0001000100010001ull);
}

void SetBlockAvailability3(H264CoreContext*, uint32_t k, MbInfo* mb, const MbNeighbourSet* set, const NbEntry* entry,
                           uint32_t constrained_intra_pred_flag) {
  if (!mb || !set || !entry || k > 15) return;
  const uint32_t cip = constrained_intra_pred_flag;
  const uint64_t bits = IntraAvailable(mb, set, entry->aSel, cip) | IntraAvailable(mb, set, entry->bSel, cip) << 16 |
                        IntraAvailable(mb, set, entry->cSel, cip) << 32;
  SetAvailBits(mb, k, bits, 0x0000000100010001ull);
}

void SetIntra4x4Availability(H264CoreContext*, MbInfo* mb, H264DecoderState* state) {
  if (!mb || !state->BlockNbTable) return;
  const uint32_t cip = state->constrained_intra_pred_flag;
  const MbNeighbourSet* set = &state->CurrNeighbours;
  for (uint32_t i = 0; i < 16; ++i) SetBlockAvailability3(nullptr, i, mb, set, &state->BlockNbTable[i], cip);
  // A frame macroblock beside a field pair takes its left column from both
  // macroblocks of that pair: under constrained intra prediction in a slice
  // that can hold inter macroblocks, both must be intra.
  if (state->MbaffFrameFlag && !mb->mb_field_decoding_flag && cip && state->slice_type % 5 != 2) {
    const MbInfo* topA = set->NeighbourMb[kNbTopA];
    const MbInfo* botA = set->NeighbourMb[kNbBotA];
    if (topA && topA->mb_field_decoding_flag &&
        !(botA && (topA->MbClass & kMbClassIntraMask) && (botA->MbClass & kMbClassIntraMask))) {
      mb->LeftAvailMask = static_cast<uint16_t>(mb->LeftAvailMask & ~0x0505u);
    }
  }
}
