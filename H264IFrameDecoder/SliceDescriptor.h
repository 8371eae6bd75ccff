// One NAL unit collected from a frame, handed from the engine to a core job
// and on to the core decoder, which reads it and never frees what it names.
#pragma once
#include <cstdint>

struct SliceDescriptor {
  const uint8_t* nal;   // the unit, its start code 00 00 01 included
  uint32_t nalBytes;    // from the start code to the next start code or the end of the input
  int16_t* planeY;      // the frame's shared 16-bit planes (10-bit samples); row pitch = width
  int16_t* planeCb;
  int16_t* planeCr;
  int32_t sliceIndex;   // -2 and -1 for the two SEI units, 0, 1, 2 ... for the slices
  uint8_t* output;      // the caller's output buffer (direct macroblock output)
  // Where the caller's buffer ends and its line pitch, for the direct writers
  // (0: not given, direct output refused).
  uint64_t outputBytes;
  uint32_t outputPitch;
  // Separate-field output: extra bytes before the second field block, which
  // starts at outputPitch x (lines / 2) + outputFieldOffset.
  uint32_t outputFieldOffset;
  // The engine's bound, in first_mb_in_slice units (macroblock pairs in an
  // MBAFF picture): the slice fails with -1 rather than decode at or past
  // the address where the next slice starts (0: the end of the picture).
  uint32_t endMbAddr;
  // Room for the unit's RBSP (its bytes and four zero bytes), apart from
  // every other unit's, in the engine's one buffer for a frame's units; null
  // when the frame is larger than that buffer (the core uses its own).
  uint8_t* rbsp;
  uint32_t rbspBytes;
};
