// Neighbour tables: for every block of a macroblock, where its neighbours A
// (left of the top-left sample), B (above it), C (above and right of the
// top-right sample) and D (above and left of the top-left sample) are, as a
// neighbour selector and a 4x4 block index (NbEntry, H264CoreTypes.h).
//
// One set serves frame pictures; 22 sets serve MBAFF frames, chosen by the
// current macroblock's kind (frame or field, top or bottom of its pair) and
// the coding of the neighbouring pairs. All sets are derived from the
// neighbouring-location rules once, at compile time, and are read-only.
#pragma once

#include <cstdint>

#include "H264CoreTypes.h"

enum : uint32_t {
  kBlockNbEntries420 = 26,  // luma 0..15, DC 16/17, Cb 18..21, Cr 22..25
  kBlockNbEntries422 = 34,  // luma 0..15, DC 16/17, Cb 18..25, Cr 26..33
  kMbNbEntries = 1,
  kBlock8x8NbEntries = 4,
  kPartitionNbEntries = 2,     // the two 16x8 partitions
  kSubPartitionNbEntries = 8,  // the 8x4 sub-partitions, two per 8x8 block
};

// The availability masks of the four 8x8 blocks (MbNeighbourSet's
// Intra8x8Avail) by the macroblocks their entries take: the bits of those
// inside the macroblock itself, and for each other selector the set's 8x8
// entries name (sel, at most six; the rest kNbUnavailable with no bits)
// the bits it adds when its macroblock counts for intra prediction.
enum : uint32_t { kAvail8x8Selectors = 6 };
struct NbAvailability8x8 {
  uint64_t inside;
  uint64_t word[kAvail8x8Selectors];
  uint8_t sel[kAvail8x8Selectors];
};

// The tables of one case. Neighbour block indices are 4x4 luma block indices
// (luma4x4BlkIdx order), 16/17 for the chroma DC blocks and the table's own
// index (18 and up) for chroma 4x4 blocks. A neighbour that is not available
// (outside the picture's decoded part or later in the current macroblock) has
// selector kNbLater (frame set) or kNbUnavailable (MBAFF sets) and block 0.
struct NbTableSet {
  NbEntry block420[kBlockNbEntries420];
  NbEntry block422[kBlockNbEntries422];
  NbEntry mb[kMbNbEntries];
  NbEntry block8x8[kBlock8x8NbEntries];  // entry k/4 for the 8x8 block whose first 4x4 block is k
  NbEntry partition[kPartitionNbEntries];
  NbEntry subPartition[kSubPartitionNbEntries];
  NbAvailability8x8 avail8x8;
};

// The kind of an MBAFF macroblock, which picks the group of sets.
enum MbaffNbCase : uint32_t {
  kMbaffFrameTop = 0,     // 2 sets: index 1 when pair A is field-coded
  kMbaffFrameBottom = 1,  // 2 sets: index 1 when pair A is field-coded
  kMbaffFieldTop = 2,     // 16 sets: index 8a + 4b + 2c + d (pair A, B, C, D present and field-coded)
  kMbaffFieldBottom = 3,  // 2 sets: index 1 when pair A is field-coded
};

// The frame-picture set.
const NbTableSet& FrameNbTables();
// An MBAFF set; the index is reduced to the group's range (1 bit, or 4 bits
// for kMbaffFieldTop), an unknown case gives the frame-coded top set.
const NbTableSet& MbaffNbTables(uint32_t nbCase, uint32_t index);
// Installs the five table pointers of a set into the state; the block table
// in its 4:2:0 form when chroma_format_idc is 1, else in its 4:2:2 form.
// (Inline: every macroblock installs a set.)
inline void InstallNbTables(H264DecoderState* state, const NbTableSet& set, uint32_t chroma_format_idc) {
  state->BlockNbTable = chroma_format_idc == 1 ? set.block420 : set.block422;
  state->MbNbTable = set.mb;
  state->PartitionNbTable = set.partition;
  state->Block8x8NbTable = set.block8x8;
  state->SubPartitionNbTable = set.subPartition;
}
// Entries of the installed block table (26 or 34).
uint32_t BlockNbEntryCount(const H264DecoderState* state);

// The availability masks of the four 8x8 blocks (bits 0, 4, 8 and 12 of
// MbInfo's LeftAvailMask .. TopLeftAvailMask, read as one little-endian
// word) of a macroblock of set t when the selectors whose bits are set in
// counts name macroblocks that count for intra prediction.
constexpr uint64_t Intra8x8AvailabilityOf(const NbTableSet& t, uint32_t counts) {
  const NbAvailability8x8& a = t.avail8x8;
  uint64_t word = a.inside;
  for (uint32_t i = 0; i < kAvail8x8Selectors; ++i) word |= a.word[i] & (0 - uint64_t{(counts >> a.sel[i]) & 1u});
  return word;
}
// The same for the frame set, by one lookup: the index has bit n - 1 set
// when selector n (kNbA .. kNbD) counts.
extern const uint64_t kFrameIntra8x8Availability[16];
