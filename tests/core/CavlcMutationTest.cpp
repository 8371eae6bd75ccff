// Damaged CAVLC slices: a seeded, bounded run of bit flips, truncations and
// inserted or deleted bytes over the slices of a class-100 frame (progressive
// and interlaced, MBAFF). Every
// decode returns 1 or a negative code, writes nothing outside the planes and
// the MbInfo records (guard bytes around them), and the undamaged frame
// decodes as before afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/SliceMutation.h"
#include "tests/support/TestPaths.h"

namespace {

using avci_tool::NalUnit;

// Bit flips, truncation, inserted and deleted bytes; start code and header
// byte stay.
void RunMutations(const char* stem) { avcitest::RunSliceMutations({stem, 100, 4, 5, 20240601, 30.0}); }

TEST(CavlcMutation, DamagedSlicesFailCleanly) { RunMutations("3410_noise"); }
TEST(CavlcMutation, DamagedMbaffSlicesFailCleanly) { RunMutations("3415_noise"); }

}  // namespace
