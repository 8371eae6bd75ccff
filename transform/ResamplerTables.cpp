// The polyphase filter descriptors. Coefficients are listed from each
// phase's first tap; the coefficient starts follow from the tap counts.
#include "transform/Resampler.h"
#include "transform/ResamplerInternal.h"

// Tap offsets count from the padding. Phase 0 starts at 0 and its lone 2048 is tap 3, so with pad
// 3 it passes the group's first sample through. Phase 1 weights samples 0 and 1 with 577 and 1834
// for position 3/4. Each phase sums to 2048.
const ResampleDescriptor ResampleFilter3To4 = {
    4, 3, 3,
    {0, 0, 1, 2},
    {0, 7, 15, 23},
    {7, 8, 8, 8},
    {0, 0, 0, 2048, 0, 0, 0,
     -13, 62, -182, 577, 1834, -307, 109, -32,
     -30, 117, -333, 1270, 1270, -333, 117, -30,
     -32, 109, -307, 1834, 577, -182, 62, -13}};

// Output i lies at 4i/3 input samples. Phase 1 starts at 1, so its taps 7 and 8 are samples 1 and
// 2 after pad 7, weighted 1383 and 968 for position 1.33; phase 2 is phase 1 reversed.
const ResampleDescriptor ResampleFilter4To3 = {
    3, 4, 7,
    {0, 1, 2},
    {0, 15, 31},
    {15, 16, 16},
    {-12, 34, -43, 0, 119, -292, 449, 1538, 449, -292, 119, 0, -43, 34, -12,
     -12, 19, 0, -61, 142, -170, 0, 1383, 968, -256, 0, 85, -73, 29, 0, -6,
     -6, 0, 29, -73, 85, 0, -256, 968, 1383, 0, -170, 142, -61, 0, 19, -12}};

// One initialiser feeds both the luma and the chroma object, so an edit here changes the two
// together.
#define AVCI_2TO3                                                                      \
  {3, 2, 7,                                                                            \
   {0, 0, 1},                                                                          \
   {0, 15, 31},                                                                        \
   {15, 16, 16},                                                                       \
   {0, 0, 0, 0, 0, 0, 0, 2048, 0, 0, 0, 0, 0, 0, 0,                                    \
    -6, 16, -33, 59, -100, 170, -312, 836, 1691, -402, 205, -119, 71, -40, 21, -9,     \
    -9, 21, -40, 71, -119, 205, -402, 1691, 836, -312, 170, -100, 59, -33, 16, -6}}
const ResampleDescriptor ResampleFilter2To3Luma = AVCI_2TO3;
const ResampleDescriptor ResampleFilter2To3Chroma = AVCI_2TO3;
#undef AVCI_2TO3

#define AVCI_3TO2                                                                \
  {2, 3, 7,                                                                      \
   {0, 1},                                                                       \
   {0, 15},                                                                      \
   {15, 16},                                                                     \
   {11, 0, -47, 82, 0, -248, 546, 1360, 546, -248, 0, 82, -47, 0, 11,            \
    0, 17, -34, 0, 107, -184, 0, 1118, 1118, 0, -184, 107, 0, -34, 17, 0}}
const ResampleDescriptor ResampleFilter3To2Luma = AVCI_3TO2;
const ResampleDescriptor ResampleFilter3To2Chroma = AVCI_3TO2;
#undef AVCI_3TO2

// The nonzero taps are four apart: tapStart plus tap index gives 3, 7, 11 and, except in phase 0,
// 15. Each phase sums to 512, not 2048.
const ResampleDescriptor ResampleFilter1To4 = {
    4, 1, 1,
    {0, 1, 2, 3},
    {0, 15, 30, 45},
    {15, 15, 15, 15},
    {0, 0, 0, 23, 0, 0, 0, 466, 0, 0, 0, 23, 0, 0, 0,
     0, 0, -23, 0, 0, 0, 413, 0, 0, 0, 131, 0, 0, 0, -9,
     0, -23, 0, 0, 0, 279, 0, 0, 0, 279, 0, 0, 0, -23, 0,
     -9, 0, 0, 0, 131, 0, 0, 0, 413, 0, 0, 0, -23, 0, 0}};

const ResampleDescriptor ResampleFilter4To1 = {
    1, 4, 7,
    {0},
    {0},
    {15},
    {-38, -5, 48, 116, 189, 255, 300, 318, 300, 255, 189, 116, 48, -5, -38}};

// One row per phase, with seven weights and a zero filling the eighth place. Row 3 mirrors row 0
// and row 2 mirrors row 1 over those seven.
const int16_t DraftTable4Phase[4 * kDraftTaps] = {
    9,  -5,   -141, 1402, 960,  -203, 26, 0,   //
    18, -72,  87,   1667, 478,  -157, 28, 0,   //
    28, -157, 478,  1667, 87,   -72,  18, 0,   //
    26, -203, 960,  1402, -141, -5,   9,  0};
const int16_t DraftTable3Phase[3 * kDraftTaps] = {
    10, -13,  -114, 1460, 876,  -198, 26, 0,   //
    22, -112, 263,  1702, 263,  -112, 22, 0,   //
    26, -198, 876,  1460, -114, -13,  10, 0};

namespace avci {
namespace rs {
const ResampleDescriptor HalfBandDecimator = {
    1, 2, 3, {0}, {0}, {7}, {8, 160, 503, 706, 503, 160, 8}};
// Both phases sum to 1024, where the decimator above sums to 2048, so the two need different
// scaling.
const ResampleDescriptor HalfInterpolator = {
    2, 1, 1, {0, 0}, {0, 3}, {3, 4}, {90, 844, 90, -15, 527, 527, -15}};
}  // namespace rs
}  // namespace avci
