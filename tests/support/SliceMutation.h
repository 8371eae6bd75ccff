// A seeded, bounded mutation run over the slices of one frame: each round
// damages one slice of the frame's access unit and decodes it. Every decode
// must return 1 or a negative code and write nothing outside the planes and
// records (guard bytes around them); most damage must be detected; the run
// must end in bounded time; and the undamaged frame must decode as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace avcitest {

// Damage kinds: 0 bit flips, 1 truncation, 2 inserted bytes, 3 deleted
// bytes, 4 a zeroed tail, 5 a run of 0xFF. The first keepBytes bytes (start
// code, header) stay.
void DamageSlice(std::vector<uint8_t>& nal, int kind, size_t keepBytes, std::mt19937& rng);

struct SliceMutationRun {
  std::string stem;         // the test stream (its first frame is used)
  int rounds;
  int kinds;                // round r applies kind r % kinds
  size_t keepBytes;
  uint32_t seed;
  double maxSeconds;
};
// Runs the mutations with gtest assertions.
void RunSliceMutations(const SliceMutationRun& run);

}  // namespace avcitest
