// Where the rows of one FormatPlanes call go, and which chroma rows feed
// them: the placement rules every formatter of 10-bit planes shares.
//
//  - layout codes: which buffer field orders a raster accepts;
//  - the band plan of 4:2:2 calls: the area (first or second field block)
//    and the byte offset inside it of each source row; a call of at most one
//    row is placed as a frame line, for that call only;
//  - the 4:2:0 chroma schedule: which chroma row, or which two rows to
//    average, feed each output line, for progressive and interlaced
//    pictures, both fields and the first/last band flags.
#pragma once
#include <cstdint>

namespace avci {

// The buffer field orders a formatter accepts (1, 2, 4, .. 1024).
bool IsLayoutCode(uint32_t fieldOrder);

// The position of one output row: area 0 starts at the call's destination,
// area 1 at the raster's second-field distance from it; offset is in bytes
// of the raster's first plane.
struct RowPos {
  uint32_t area;
  int64_t offset;
};

// The band planner of full-resolution 4:2:2 calls.
// With field blocks, frame row firstLine + r goes to field (firstLine + r) & 1,
// line (firstLine + r) >> 1 (an odd first line included).
struct BandPlan {
  enum Kind { kFrame, kTopFirst, kBottomFirst } kind = kFrame;
  int64_t pitch = 0;  // S
  int64_t base = 0;   // offset of the call's first row (frame layout)
  uint32_t first = 0; // the call's first frame row (field layouts)
  RowPos Row(uint32_t r) const {
    if (kind == kFrame) return {0, base + int64_t(r) * pitch};
    const uint32_t fr = first + r;
    const uint32_t area = (fr & 1) ^ (kind == kBottomFirst ? 1u : 0u);
    return {area, int64_t(fr / 2) * pitch};
  }
};
// False for a layout code it does not place. One-row calls are frame lines.
bool PlanFullResolution422(uint32_t fieldOrder, uint32_t rows, uint32_t firstLine,
                           int64_t pitch, BandPlan& plan);

// Whether a call stays inside the picture of `height` lines the description
// gives: 4:2:2 frame rows firstLine .. firstLine + rows - 1, or `lines`
// output lines `step` lines apart from the call's first line. The buffers'
// size is the caller's; a call reaching past its picture is refused.
inline bool RowsFit(uint32_t firstLine, uint32_t rows, uint32_t height) {
  return uint64_t(firstLine) + rows <= height;
}
inline bool LinesFit(uint32_t lines, uint32_t step, uint32_t height) {
  return lines == 0 || uint64_t(lines - 1) * step + 1 <= height;
}
// A field pass: source rows 2 (firstLine + i) read, output lines `step`
// apart written, for i < rows.
inline bool FieldPassFits(uint32_t firstLine, uint32_t rows, uint32_t step, uint32_t height) {
  return rows == 0 || (RowsFit(2 * firstLine, 2 * rows - 1, height) && LinesFit(rows, step, height));
}

// One chroma source of an output line: plane rows relative to the call's
// chroma pointers (in field chroma rows); b, when averaged, is the later row.
struct ChromaRows {
  int32_t a;
  int32_t b;
  bool averaged;
};

// The 4:2:0 chroma schedule for output line j of a call of `lines` lines at
// divisor d (1, 2, 4).
ChromaRows ChromaFor420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                        bool secondField, bool firstBand, bool lastBand);
// Output lines of a 4:2:0 call of `rows` field rows at divisor d, and the
// luma plane row of output line j.
uint32_t Lines420(uint32_t rows, uint32_t d);
uint32_t LumaRow420(uint32_t j, uint32_t d);

}  // namespace avci
