// The core slice target's input: a small picture's parameter sets chosen by
// the first bytes, then its slices, each a few header values and the bytes
// of its slice data. Shared by the target and the seed maker.
//
//   byte 0   bit 0 CABAC, bit 1 MBAFF, bit 2 the other chroma format (the
//            pairings the decoder refuses), bit 3 no 8x8 transform mode
//   byte 1   width - 1 (low 3 bits), height - 1 (bits 4..6), in macroblocks
//            (macroblock pairs for MBAFF)
//   byte 2   pic_init_qp (mod 52); bytes 3, 4 the two chroma QP offsets
//   then per slice: first_mb_in_slice, slice_qp_delta (signed), a 16-bit
//   big-endian length and that many bytes of slice data (the last slice
//   takes what is left)
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/CavlcWriter.h"

namespace avcifuzz {

struct CoreSlice {
  uint32_t firstMb = 0;
  int32_t qpDelta = 0;
  std::vector<uint8_t> data;  // the slice data, from its first bit on
};

struct CoreConfig {
  bool cabac = false;
  bool otherChroma = false;
  avcitest::SyntheticPicture pic;  // geometry, QP and chroma format (slices unused)
};

// Parses an input; false when it is too short to hold the configuration.
bool ReadCoreInput(const uint8_t* data, size_t size, CoreConfig* config, std::vector<CoreSlice>* slices);
// The input that reads back as config and slices.
std::vector<uint8_t> WriteCoreInput(const CoreConfig& config, const std::vector<CoreSlice>& slices);
// The configuration that writes pic (pic's fields outside the encoding are ignored).
CoreConfig ConfigOf(const avcitest::SyntheticPicture& pic, bool cabac);

// SPS, PPS and one NAL unit per slice, with start codes.
std::vector<std::vector<uint8_t>> BuildCoreNalUnits(const CoreConfig& config,
                                                    const std::vector<CoreSlice>& slices);
// The slices of a written picture (NAL units of one of the test writers)
// split into header values and slice data as the target writes them.
std::vector<CoreSlice> SplitWrittenSlices(const CoreConfig& config,
                                          const std::vector<std::vector<uint8_t>>& nals);

}  // namespace avcifuzz
