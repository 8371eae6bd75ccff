// Neighbour tables, derived at compile time from the neighbouring-location
// rules: in frame pictures a location left of, above, above right of or above
// left of the macroblock lies in macroblock A, B, C or D at the same position
// modulo the macroblock size; in MBAFF frames the pair the location falls in
// and its coding decide whether the top or the bottom macroblock of that pair
// holds it and at which row (the frame/field mapping of the pair table below).
// Chroma locations use the chroma macroblock size: 8x8 for 4:2:0, 8x16 for
// 4:2:2.
#include "NeighbourTables.h"

namespace {

// Where a neighbouring location was found: the selector of the macroblock
// holding it, its position inside that macroblock, and whether it is the
// current macroblock itself (then decoding order decides availability).
struct Hit {
  uint8_t sel;
  int x, y;
  bool inCurrent;
};

// What the derivation needs to know about the current macroblock.
struct Case {
  bool mbaff;
  bool currFrame;  // frame macroblock (always in frame pictures)
  bool currTop;    // top macroblock of its pair (MBAFF)
  bool fieldA, fieldB, fieldC, fieldD;  // neighbouring pairs field-coded (MBAFF)
};

constexpr Hit Unavailable(const Case& c) { return Hit{c.mbaff ? uint8_t(kNbUnavailable) : uint8_t(kNbLater), 0, 0, false}; }

constexpr int Wrap(int v, int size) { return (v + size) % size; }

// Frame pictures: the location (xN, yN) relative to the macroblock's top-left
// sample of a maxW x maxH macroblock.
constexpr Hit LocateFrame(const Case& c, int xN, int yN, int maxW, int maxH) {
  if (yN > maxH - 1) return Unavailable(c);
  uint8_t sel = 0;
  bool inCurrent = false;
  if (xN < 0 && yN < 0) {
    sel = kNbD;
  } else if (xN < 0) {
    sel = kNbA;
  } else if (xN < maxW) {
    if (yN < 0) {
      sel = kNbB;
    } else {
      sel = kNbCurr;
      inCurrent = true;
    }
  } else if (yN < 0) {
    sel = kNbC;
  } else {
    return Unavailable(c);
  }
  return Hit{sel, Wrap(xN, maxW), Wrap(yN, maxH), inCurrent};
}

// MBAFF frames. Pair X's macroblocks are the top one (selector 7..10 for
// A..D) and the bottom one (13..16); the current pair's are 6 and 12.
constexpr Hit LocateMbaff(const Case& c, int xN, int yN, int maxW, int maxH) {
  if (yN > maxH - 1) return Unavailable(c);
  const uint8_t self = c.currTop ? uint8_t(kNbPairTop) : uint8_t(kNbPairBottom);
  int yM = yN;
  uint8_t sel = 0;
  if (xN >= 0 && xN < maxW && yN >= 0) {
    return Hit{self, xN, yN, true};
  }
  if (xN > maxW - 1 && yN >= 0) return Unavailable(c);
  if (c.currFrame) {
    if (c.currTop) {
      if (xN < 0 && yN < 0) {
        sel = kNbBotD;
      } else if (xN < 0) {
        if (!c.fieldA) {
          sel = kNbTopA;
        } else {
          sel = (yN % 2 == 0) ? uint8_t(kNbTopA) : uint8_t(kNbBotA);
          yM = yN >> 1;
        }
      } else if (xN < maxW) {
        sel = kNbBotB;
      } else {
        sel = kNbBotC;
      }
    } else {
      if (xN < 0 && yN < 0) {
        sel = kNbTopA;
        if (c.fieldA) yM = (yN + maxH) >> 1;
      } else if (xN < 0) {
        if (!c.fieldA) {
          sel = kNbBotA;
        } else {
          sel = (yN % 2 == 0) ? uint8_t(kNbTopA) : uint8_t(kNbBotA);
          yM = (yN + maxH) >> 1;
        }
      } else if (xN < maxW) {
        sel = kNbPairTop;  // the top macroblock of the current pair, already decoded
      } else {
        return Unavailable(c);
      }
    }
  } else {
    if (c.currTop) {
      if (xN < 0 && yN < 0) {
        if (!c.fieldD) {
          sel = kNbBotD;
          yM = 2 * yN;
        } else {
          sel = kNbTopD;
        }
      } else if (xN < 0) {
        if (!c.fieldA) {
          if (yN < maxH / 2) {
            sel = kNbTopA;
            yM = yN << 1;
          } else {
            sel = kNbBotA;
            yM = (yN << 1) - maxH;
          }
        } else {
          sel = kNbTopA;
        }
      } else if (xN < maxW) {
        if (!c.fieldB) {
          sel = kNbBotB;
          yM = 2 * yN;
        } else {
          sel = kNbTopB;
        }
      } else {
        if (!c.fieldC) {
          sel = kNbBotC;
          yM = 2 * yN;
        } else {
          sel = kNbTopC;
        }
      }
    } else {
      if (xN < 0 && yN < 0) {
        sel = kNbBotD;
      } else if (xN < 0) {
        if (!c.fieldA) {
          if (yN < maxH / 2) {
            sel = kNbTopA;
            yM = (yN << 1) + 1;
          } else {
            sel = kNbBotA;
            yM = (yN << 1) + 1 - maxH;
          }
        } else {
          sel = kNbBotA;
        }
      } else if (xN < maxW) {
        sel = kNbBotB;
      } else {
        sel = kNbBotC;
      }
    }
  }
  return Hit{sel, Wrap(xN, maxW), Wrap(yM, maxH), false};
}

constexpr Hit Locate(const Case& c, int xN, int yN, int maxW, int maxH) {
  return c.mbaff ? LocateMbaff(c, xN, yN, maxW, maxH) : LocateFrame(c, xN, yN, maxW, maxH);
}

// 4x4 block indices of a position.
constexpr int Luma4x4Index(int x, int y) { return 8 * (y / 8) + 4 * (x / 8) + 2 * ((y % 8) / 4) + (x % 8) / 4; }
constexpr int Chroma4x4Index(int x, int y) { return 2 * (y / 4) + x / 4; }

// The kinds of units a table lists: how a position maps to the unit's
// neighbour block index and to the decoding order of the current macroblock.
enum class Unit { Luma4x4, Luma8x8, Mb, Partition16x8, SubPartition8x4, Chroma4x4, ChromaDc };

struct Shape {
  Unit unit;
  int x, y, w, h;   // the block's rectangle in its plane's macroblock
  int maxW, maxH;   // the plane's macroblock size
  int order;        // the block's place in decoding order among units of its kind
  int chromaBase;   // first table index of the component (Chroma4x4) or DC block (ChromaDc)
};

constexpr int OrderOf(const Shape& s, int x, int y) {
  switch (s.unit) {
    case Unit::Luma4x4: return Luma4x4Index(x, y);
    case Unit::Luma8x8: return 2 * (y / 8) + x / 8;
    case Unit::Partition16x8: return y / 8;
    case Unit::SubPartition8x4: return 2 * (2 * (y / 8) + x / 8) + (y % 8) / 4;
    case Unit::Chroma4x4: return Chroma4x4Index(x, y);
    default: return 0;
  }
}

constexpr int BlockOf(const Shape& s, int x, int y) {
  switch (s.unit) {
    case Unit::Chroma4x4: return s.chromaBase + Chroma4x4Index(x, y);
    case Unit::ChromaDc: return s.chromaBase;
    default: return Luma4x4Index(x, y);
  }
}

constexpr void Resolve(const Case& c, const Shape& s, int xN, int yN, uint8_t& sel, uint8_t& blk) {
  const Hit h = Locate(c, xN, yN, s.maxW, s.maxH);
  const Hit na = Unavailable(c);
  if (h.sel == na.sel || (h.inCurrent && OrderOf(s, h.x, h.y) > s.order)) {
    sel = na.sel;
    blk = 0;
    return;
  }
  sel = h.sel;
  blk = static_cast<uint8_t>(BlockOf(s, h.x, h.y));
}

constexpr NbEntry MakeEntry(const Case& c, const Shape& s, int index) {
  NbEntry e{};
  e.block = static_cast<uint8_t>(index);
  Resolve(c, s, s.x - 1, s.y, e.aSel, e.aBlk);
  Resolve(c, s, s.x, s.y - 1, e.bSel, e.bBlk);
  Resolve(c, s, s.x + s.w, s.y - 1, e.cSel, e.cBlk);
  Resolve(c, s, s.x - 1, s.y - 1, e.dSel, e.dBlk);
  return e;
}

// Block table: luma, DC, then the chroma 4x4 blocks of Cb and Cr.
constexpr void FillBlockTable(const Case& c, NbEntry* table, int chromaHeight) {
  for (int i = 0; i < 16; ++i) {
    const int x = 4 * ((i / 4) % 2 * 2 + i % 2);
    const int y = 4 * ((i / 8) * 2 + (i / 2) % 2);
    table[i] = MakeEntry(c, Shape{Unit::Luma4x4, x, y, 4, 4, 16, 16, i, 0}, i);
  }
  for (int comp = 0; comp < 2; ++comp) {
    table[16 + comp] = MakeEntry(c, Shape{Unit::ChromaDc, 0, 0, 8, chromaHeight, 8, chromaHeight, 0, 16 + comp}, 16 + comp);
  }
  const int perComp = 2 * (chromaHeight / 4);
  for (int comp = 0; comp < 2; ++comp) {
    const int base = 18 + comp * perComp;
    for (int b = 0; b < perComp; ++b) {
      table[base + b] = MakeEntry(c, Shape{Unit::Chroma4x4, 4 * (b % 2), 4 * (b / 2), 4, 4, 8, chromaHeight, b, base}, base + b);
    }
  }
}

// The availability bits of the 8x8 blocks by the selectors their entries
// take. self: the current macroblock's selector.
constexpr NbAvailability8x8 MakeAvailability8x8(const NbEntry* block8x8, uint8_t self) {
  NbAvailability8x8 a{};
  for (uint32_t i = 0; i < kAvail8x8Selectors; ++i) a.sel[i] = kNbUnavailable;
  uint32_t used = 0;
  for (uint32_t b = 0; b < kBlock8x8NbEntries; ++b) {
    const NbEntry& e = block8x8[b];
    const uint8_t sels[4] = {e.aSel, e.bSel, e.cSel, e.dSel};
    for (uint32_t lane = 0; lane < 4; ++lane) {
      const uint8_t sel = sels[lane];
      const uint64_t bit = uint64_t{1} << (16 * lane + 4 * b);
      if (sel == self) {
        a.inside |= bit;
        continue;
      }
      if (sel == kNbLater || sel == kNbUnavailable) continue;
      uint32_t i = 0;
      while (i < used && a.sel[i] != sel) ++i;
      if (i == used) {
        // More selectors than the list holds: an empty list, which
        // ListsEveryNeighbour refuses.
        if (used == kAvail8x8Selectors) return NbAvailability8x8{};
        a.sel[used++] = sel;
      }
      a.word[i] |= bit;
    }
  }
  return a;
}

constexpr NbTableSet MakeSet(const Case& c) {
  NbTableSet s{};
  FillBlockTable(c, s.block420, 8);
  FillBlockTable(c, s.block422, 16);
  s.mb[0] = MakeEntry(c, Shape{Unit::Mb, 0, 0, 16, 16, 16, 16, 0, 0}, 0);
  for (int b = 0; b < 4; ++b) {
    s.block8x8[b] = MakeEntry(c, Shape{Unit::Luma8x8, 8 * (b % 2), 8 * (b / 2), 8, 8, 16, 16, b, 0}, 4 * b);
  }
  for (int p = 0; p < 2; ++p) {
    s.partition[p] = MakeEntry(c, Shape{Unit::Partition16x8, 0, 8 * p, 16, 8, 16, 16, p, 0}, p);
  }
  for (int p = 0; p < 8; ++p) {
    const int sub = p / 2;
    s.subPartition[p] = MakeEntry(
        c, Shape{Unit::SubPartition8x4, 8 * (sub % 2), 8 * (sub / 2) + 4 * (p % 2), 8, 4, 16, 16, p, 0}, p);
  }
  const uint8_t self = !c.mbaff ? uint8_t(kNbCurr) : c.currTop ? uint8_t(kNbPairTop) : uint8_t(kNbPairBottom);
  s.avail8x8 = MakeAvailability8x8(s.block8x8, self);
  return s;
}

struct AllNbTables {
  NbTableSet frame;
  NbTableSet frameTop[2];
  NbTableSet frameBottom[2];
  NbTableSet fieldTop[16];
  NbTableSet fieldBottom[2];
};

constexpr AllNbTables MakeAll() {
  AllNbTables t{};
  t.frame = MakeSet(Case{false, true, true, false, false, false, false});
  for (int a = 0; a < 2; ++a) {
    t.frameTop[a] = MakeSet(Case{true, true, true, a != 0, false, false, false});
    t.frameBottom[a] = MakeSet(Case{true, true, false, a != 0, false, false, false});
    t.fieldBottom[a] = MakeSet(Case{true, false, false, a != 0, false, false, false});
  }
  for (int i = 0; i < 16; ++i) {
    t.fieldTop[i] = MakeSet(Case{true, false, true, (i & 8) != 0, (i & 4) != 0, (i & 2) != 0, (i & 1) != 0});
  }
  return t;
}

constexpr AllNbTables kNbTables = MakeAll();

// Spot checks of the derivation, kept next to it (the full checks are tests).
static_assert(kNbTables.frame.block420[0].aSel == kNbA && kNbTables.frame.block420[0].aBlk == 5, "A of block 0");
static_assert(kNbTables.frame.block420[7].cSel == kNbLater, "C of block 7 is not available");
static_assert(kNbTables.frameTop[1].block420[2].aSel == kNbTopA && kNbTables.frameTop[1].block420[2].aBlk == 5,
              "frame top, field pair A, block 2");

// Every neighbour the 8x8 entries take is in the set's list: each entry's
// bit for a macroblock that can be available is in exactly one of the
// words (MakeAvailability8x8 leaves the list empty when the entries name
// more than kAvail8x8Selectors other macroblocks).
constexpr bool ListsEveryNeighbour(const NbTableSet& s) {
  uint64_t all = s.avail8x8.inside;
  uint32_t bits = __builtin_popcountll(s.avail8x8.inside);
  for (uint32_t i = 0; i < kAvail8x8Selectors; ++i) {
    all |= s.avail8x8.word[i];
    bits += __builtin_popcountll(s.avail8x8.word[i]);
  }
  uint32_t taken = 0;
  for (uint32_t b = 0; b < kBlock8x8NbEntries; ++b) {
    const NbEntry& e = s.block8x8[b];
    const uint8_t sels[4] = {e.aSel, e.bSel, e.cSel, e.dSel};
    for (uint32_t lane = 0; lane < 4; ++lane) {
      if (sels[lane] == kNbLater || sels[lane] == kNbUnavailable) continue;
      if ((all >> (16 * lane + 4 * b) & 1) == 0) return false;
      ++taken;
    }
  }
  return bits == taken;
}
constexpr bool ListsEveryNeighbour(const AllNbTables& t) {
  bool ok = ListsEveryNeighbour(t.frame);
  for (const NbTableSet& s : t.frameTop) ok = ok && ListsEveryNeighbour(s);
  for (const NbTableSet& s : t.frameBottom) ok = ok && ListsEveryNeighbour(s);
  for (const NbTableSet& s : t.fieldTop) ok = ok && ListsEveryNeighbour(s);
  for (const NbTableSet& s : t.fieldBottom) ok = ok && ListsEveryNeighbour(s);
  return ok;
}
static_assert(ListsEveryNeighbour(kNbTables), "every set lists the macroblocks its 8x8 entries take");

struct FrameAvailabilityTable {
  uint64_t word[16];
};
constexpr FrameAvailabilityTable MakeFrameAvailability() {
  FrameAvailabilityTable t{};
  static_assert(kNbA == 1 && kNbD == 4, "selectors A .. D are bits 1 .. 4 of the counts");
  for (uint32_t i = 0; i < 16; ++i) t.word[i] = Intra8x8AvailabilityOf(kNbTables.frame, i << 1);
  return t;
}
constexpr FrameAvailabilityTable kFrameAvailability = MakeFrameAvailability();
// Nothing outside: block 1 has A, block 2 B and C (C of block 2 is block 1),
// block 3 A, B and D inside.
static_assert(kFrameAvailability.word[0] == 0x1000010011001010ull, "the inside bits");

}  // namespace

const uint64_t kFrameIntra8x8Availability[16] = {
    kFrameAvailability.word[0],  kFrameAvailability.word[1],  kFrameAvailability.word[2],
    kFrameAvailability.word[3],  kFrameAvailability.word[4],  kFrameAvailability.word[5],
    kFrameAvailability.word[6],  kFrameAvailability.word[7],  kFrameAvailability.word[8],
    kFrameAvailability.word[9],  kFrameAvailability.word[10], kFrameAvailability.word[11],
    kFrameAvailability.word[12], kFrameAvailability.word[13], kFrameAvailability.word[14],
    kFrameAvailability.word[15],
};

const NbTableSet& FrameNbTables() { return kNbTables.frame; }

const NbTableSet& MbaffNbTables(uint32_t nbCase, uint32_t index) {
  switch (nbCase) {
    case kMbaffFrameTop: return kNbTables.frameTop[index & 1];
    case kMbaffFrameBottom: return kNbTables.frameBottom[index & 1];
    case kMbaffFieldTop: return kNbTables.fieldTop[index & 15];
    case kMbaffFieldBottom: return kNbTables.fieldBottom[index & 1];
    default: return kNbTables.frameTop[0];
  }
}

uint32_t BlockNbEntryCount(const H264DecoderState* state) {
  return state->chroma_format_idc == 1 ? kBlockNbEntries420 : kBlockNbEntries422;
}
