// The transform arithmetic against hand-computed values of the H.264
// formulas (clauses 8.5.11 to 8.5.13), each case run through the plain and
// the SSE2 form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/ReconFixture.h"
#include "H264IFrameDecoder/H264CoreCodec/Transform.h"

namespace {

using Fn8x8 = void (*)(H264CoreContext*, int16_t*, uint16_t*, uint32_t, const uint16_t*, int32_t);
using Fn4x4 = void (*)(H264CoreContext*, int16_t*, uint16_t*, uint32_t, const uint16_t*, int32_t, int32_t);
using FnDc = void (*)(H264CoreContext*, int32_t, uint16_t*, uint32_t);

const Fn8x8 k8x8Forms[] = {InverseTransform8x8AddRef, InverseTransform8x8Add};
const Fn4x4 k4x4Forms[] = {InverseTransform4x4AddRef, InverseTransform4x4Add};
const FnDc kDcForms[] = {DcOnlyAdd4x4Ref, DcOnlyAdd4x4};

struct Case8x8 {
  const char* what;
  int position;  // of the single nonzero level (raster)
  int16_t level;
  uint16_t scale;
  int32_t qpDiv6;
  uint16_t prediction;
  int expectedRow[8];  // expected sample offsets from the prediction, per column, every row
  bool everyRowEqual;  // a level in row 0: every row of the residual is the same
};

TEST(Transform8x8, SingleCoefficientBlocksMatchHandComputedResiduals) {
  const Case8x8 cases[] = {
      // d = (64 * 16 + 2^1) >> 2 = 256 at the DC: every h is 256, r = (256 + 32) >> 6 = 4.
      {"DC, rounding shift (qP/6 = 4)", 0, 64, 16, 4, 100, {4, 4, 4, 4, 4, 4, 4, 4}, true},
      // qP/6 = 5: d = (4 * 16 + 1) >> 1 = 32 at (0,1); qP/6 = 6: d = 4 * 16 = 64.
      // d1 = 64 gives the row 96, 80, 48, 24, -24, -48, -80, -96 -> 2, 1, 1, 0, 0, -1, -1, -1.
      {"(0,1) at qP/6 = 6, no shift", 1, 4, 16, 6, 500, {2, 1, 1, 0, 0, -1, -1, -1}, true},
      {"(0,1) at qP/6 = 5, rounding shift", 1, 8, 16, 5, 500, {2, 1, 1, 0, 0, -1, -1, -1}, true},
      // A level of several hundred at a high qP: 700 * 16 << 2 = 44800, r = 700 exactly.
      {"large DC at qP/6 = 8", 0, 700, 16, 8, 100, {700, 700, 700, 700, 700, 700, 700, 700}, true},
      // Clipping at both ends.
      {"clip at 1023", 0, 700, 16, 8, 900, {123, 123, 123, 123, 123, 123, 123, 123}, true},
      {"clip at 0", 0, -700, 16, 8, 300, {-300, -300, -300, -300, -300, -300, -300, -300}, true},
  };
  for (const Case8x8& c : cases)
    for (Fn8x8 fn : k8x8Forms) {
      SCOPED_TRACE(c.what);
      int16_t levels[64] = {};
      uint16_t scale[64];
      levels[c.position] = c.level;
      for (uint16_t& s : scale) s = c.scale;
      uint16_t dst[8 * 8];
      for (uint16_t& s : dst) s = c.prediction;
      fn(nullptr, levels, dst, 8, scale, c.qpDiv6);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(dst[8 * y + x], c.prediction + c.expectedRow[x]) << y << "," << x;
    }
}

TEST(Transform8x8, ColumnTransformFollowsTheRows) {
  // A level at (1,0): row 1 is flat d, the columns then carry the basis
  // 1.5d, 1.25d, ... down each column: the transpose of the (0,1) case.
  for (Fn8x8 fn : k8x8Forms) {
    int16_t levels[64] = {};
    uint16_t scale[64];
    for (uint16_t& s : scale) s = 16;
    levels[8] = 4;  // d = 64 at qP/6 = 6
    uint16_t dst[64];
    for (uint16_t& s : dst) s = 500;
    fn(nullptr, levels, dst, 8, scale, 6);
    const int expected[8] = {2, 1, 1, 0, 0, -1, -1, -1};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(dst[8 * y + x], 500 + expected[y]);
  }
}

TEST(Transform4x4, HandComputedCasesIncludingScalingSwitchAndLargeLevels) {
  struct Case {
    const char* what;
    int position;
    int16_t level;
    int32_t qpDiv6;
    int32_t dc;
    uint16_t prediction;
    int expected[16];
  };
  const Case cases[] = {
      // d1 = 4 * 16 = 64 at qP/6 = 4: row 0 = 64, 32, -32, -64 -> 1, 1, 0, -1 in every row.
      {"(0,1) at qP/6 = 4", 1, 4, 4, 0, 200, {1, 1, 0, -1, 1, 1, 0, -1, 1, 1, 0, -1, 1, 1, 0, -1}},
      // qP/6 = 3: d1 = (8 * 16 + 1) >> 1 = 64.
      {"(0,1) at qP/6 = 3", 1, 8, 3, 0, 200, {1, 1, 0, -1, 1, 1, 0, -1, 1, 1, 0, -1, 1, 1, 0, -1}},
      // A row whose only level is in column 0: 700 * 16 << 2 = 44800 at (1,0);
      // the columns give 44800, 22400, -22400, -44800 -> +700, +350, -350, -700, clipped.
      {"large level alone in column 0 of row 1", 4, 700, 6, 0, 500,
       {523, 523, 523, 523, 350, 350, 350, 350, -350, -350, -350, -350, -500, -500, -500, -500}},
      // The DC is the argument, and the level at position 0 is ignored.
      {"dc argument replaces position 0", 0, 1000, 4, 64 * 5, 10, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
  };
  for (const Case& c : cases)
    for (Fn4x4 fn : k4x4Forms) {
      SCOPED_TRACE(c.what);
      int16_t levels[16] = {};
      uint16_t scale[16];
      for (uint16_t& s : scale) s = 16;
      levels[c.position] = c.level;
      uint16_t dst[4 * 4];
      for (uint16_t& s : dst) s = c.prediction;
      fn(nullptr, levels, dst, 4, scale, c.qpDiv6, c.dc);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(dst[i], c.prediction + c.expected[i]) << i;
    }
}

TEST(Transform4x4, DcOnlyEqualsTheFullTransformWithZeroAc) {
  avcitest::KernelRng rng(42);
  const int32_t extremes[] = {0, 31, 32, -32, -33, 65535, -65536, INT32_MAX, INT32_MIN, 1 << 20};
  for (int n = 0; n < 2000; ++n) {
    const int32_t dc = n < 10 ? extremes[n] : rng.Range(-200000, 200000);
    uint16_t pred[16];
    avcitest::FillSamples(rng, n % 4, pred, 16, 1023);
    int16_t levels[16] = {};
    levels[0] = static_cast<int16_t>(rng.Range(-32768, 32767));  // ignored: the dc argument counts
    uint16_t scale[16];
    avcitest::FillScale(rng, 0, scale, 16);
    uint16_t full[16];
    std::memcpy(full, pred, sizeof(pred));
    InverseTransform4x4AddRef(nullptr, levels, full, 4, scale, rng.Range(0, 14), dc);
    for (FnDc fn : kDcForms) {
      uint16_t dcOnly[16];
      std::memcpy(dcOnly, pred, sizeof(pred));
      fn(nullptr, dc, dcOnly, 4);
      ASSERT_EQ(0, std::memcmp(full, dcOnly, sizeof(full))) << "dc " << dc;
    }
  }
}

TEST(ChromaDc, FourTwoZeroTransformAndScalingSwitch) {
  int16_t blocks[34][16] = {};
  const int16_t cb[4] = {1, 2, 3, 4};  // f = 10, -2, -4, 0
  const int16_t cr[4] = {5, 0, 0, 0};  // f = 5, 5, 5, 5
  std::memcpy(blocks[16], cb, sizeof(cb));
  std::memcpy(blocks[17], cr, sizeof(cr));
  int32_t out[8];
  // Cb at qP/6 = 5: (f * 16) << 0; Cr at qP/6 = 4: (f * 16) >> 1.
  InverseChromaDc420(nullptr, blocks, out, 16, 16, 5, 4);
  const int32_t expected[8] = {160, -32, -64, 0, 40, 40, 40, 40};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  // qP/6 = 7: << 2.
  InverseChromaDc420(nullptr, blocks, out, 3, 3, 7, 0);
  EXPECT_EQ(out[0], 10 * 3 * 4);
  EXPECT_EQ(out[4], (5 * 3) >> 5);
}

TEST(ChromaDc, FourTwoTwoMatrixOrder) {
  // Parsed c1 is row 1, column 0 of c: A c gives column 0 = c1 * (1, 1, -1, -1),
  // so blocks 0..3 (rows 0, 1) are +c1 and blocks 4..7 are -c1 in both columns.
  // Were c1 row 0, column 1, the signs would alternate between the columns.
  int16_t blocks[34][16] = {};
  blocks[16][1] = 3;
  blocks[17][2] = 3;  // c2: row 0, column 1 -> (1, 1, 1, 1) down column 1: +, - in every row
  int32_t out[16];
  // qP,DC = 36: (f * LS) << 0.
  InverseChromaDc422(nullptr, blocks, out, 10, 10, 6, 6, 36, 36);
  const int32_t cbExpected[8] = {30, 30, 30, 30, -30, -30, -30, -30};
  const int32_t crExpected[8] = {30, -30, 30, -30, 30, -30, 30, -30};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[i], cbExpected[i]) << "Cb block " << i;
    EXPECT_EQ(out[8 + i], crExpected[i]) << "Cr block " << i;
  }
  // qP,DC = 35: (f * LS + 2^0) >> 1.
  InverseChromaDc422(nullptr, blocks, out, 11, 11, 5, 5, 35, 35);
  EXPECT_EQ(out[0], (33 + 1) >> 1);
  EXPECT_EQ(out[4], (-33 + 1) >> 1);
}

TEST(ChromaDc, ExtremeLevelsSaturateInsteadOfOverflowing) {
  int16_t blocks[34][16] = {};
  for (int i = 0; i < 8; ++i) {
    blocks[16][i] = 32767;
    blocks[17][i] = -32768;
  }
  int32_t out[16];
  InverseChromaDc422(nullptr, blocks, out, 32767, 32767, 13, 13, 78, 78);
  EXPECT_EQ(out[0], INT32_MAX);
  EXPECT_EQ(out[8], INT32_MIN);
  InverseChromaDc420(nullptr, blocks, out, 32767, 32767, 14, 14);
  EXPECT_EQ(out[0], INT32_MAX);
  EXPECT_EQ(out[4], INT32_MIN);
}

TEST(LumaDc16x16, HadamardOrderAndScaling) {
  int16_t dc[16] = {};
  dc[1] = 2;  // row 0, column 1
  int16_t blocks[16][16] = {};
  InverseLumaDc16x16Ref(nullptr, dc, blocks, 16, 36);  // (f * 16) << 0
  // f = H c H: c01 alone gives f[i][j] = H[i][0] * H[1][j] * 2 = 2 * H[1][j] = 2, 2, -2, -2.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int blk = 8 * (i / 2) + 4 * (j / 2) + 2 * (i % 2) + (j % 2);
      EXPECT_EQ(blocks[blk][0], (j < 2 ? 32 : -32)) << i << "," << j;
    }
}

}  // namespace
