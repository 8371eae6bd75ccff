// Diagnostics for MBAFF decodes: where our decoded frame first differs from
// the reference decoder's, and how the macroblock pairs around that sample
// were coded (field or frame, macroblock kind, prediction modes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../../tools/AvciStreamDecoder.h"

namespace avcitest {

// One line per pair of the 3x2 pairs around pair (pairX, pairY): "F" field
// or "f" frame, and for both macroblocks the class, transform size and
// chroma mode. Empty when the decoder holds no picture.
std::string DescribePairs(const avci_tool::FrameDecoder& decoder, uint32_t pairX, uint32_t pairY);

// The first sample where the decoder's visible frame (AppendVisible order:
// Y, Cb, Cr, 16-bit little-endian) differs from reference (bytes of one
// frame), with the pairs around it; "" when they are equal.
std::string FirstFrameDifference(const avci_tool::FrameDecoder& decoder, const uint8_t* reference,
                                 size_t referenceBytes);

// Counts over the decoded picture's pairs: field and frame pairs, and frame
// pairs whose left pair is field coded and the other way round.
struct PairCensus {
  uint32_t field = 0, frame = 0, frameBesideField = 0, fieldBesideFrame = 0;
  uint32_t frameBelowField = 0, fieldBelowFrame = 0;
  // Macroblocks whose prediction reads the left pair across a field/frame
  // change: chroma in DC, horizontal or plane mode, or an Intra 8x8 left
  // block (0 or 2) in a mode that reads the left column.
  uint32_t leftReadsAcrossCoding = 0;
};
PairCensus CountPairs(const avci_tool::FrameDecoder& decoder);

}  // namespace avcitest
