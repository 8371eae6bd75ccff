// Bands stretched while the core stage runs: a band waits for every slice
// that writes its rows, the last slice to end leaves the rest to the stage,
// and the stage gives the same picture with or without the early bands.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EarlyResample.h"
#include "EngineTestUtil.h"

namespace {

using enginetest::Configure;
using enginetest::MakeUncompInfo;

struct Lanes {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  std::vector<ResampleJobData*> records;
  std::vector<H264Resampler*> resamplers;
  explicit Lanes(int32_t lanes) {
    if (Configure(imp.object.get(), 3400, MakeUncompInfo(8, 1, 1, 64, 1), lanes) != 0) return;
    H264IFrameDecoderEngine* e = imp.engine;
    e->FillResampleJobData(const_cast<int16_t*>(e->PlaneY()), const_cast<int16_t*>(e->PlaneCb()),
                           const_cast<int16_t*>(e->PlaneCr()));
    for (int32_t k = 0; k < e->ResampleBands(); ++k) records.push_back(const_cast<ResampleJobData*>(e->ResampleJob(k)));
    for (int32_t i = 0; i < lanes; ++i) resamplers.push_back(e->Resampler(i));
  }
  std::vector<int32_t> Early() const {
    std::vector<int32_t> done;
    for (size_t k = 0; k < records.size(); ++k)
      if (DoneEarly(*records[k])) done.push_back(int32_t(k));
    return done;
  }
};

TEST(EarlyResample, BandsWaitForEverySliceThatWritesThem) {
  Lanes lanes(3);
  ASSERT_EQ(lanes.records.size(), 45u);  // 720 rows, 60 macroblocks a row
  EarlyResample early;
  ASSERT_TRUE(early.Attach(lanes.records.data(), 45, lanes.resamplers.data(), 3));
  // Slice 1 starts and ends inside macroblock rows 1 and 2.
  const uint32_t first[] = {0, 90, 150};
  const uint32_t end[] = {90, 150, 2700};
  early.Arm(true, first, end, 3, 60, 1);
  ASSERT_TRUE(early.Armed());
  early.SliceDecoded(1, 1);  // rows 1 and 2 also need slices 0 and 2
  EXPECT_TRUE(lanes.Early().empty());
  early.SliceDecoded(0, 0);  // rows 0 and 1 are whole now
  EXPECT_EQ(lanes.Early(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(early.EarlyBands(), 2);
  early.SliceDecoded(2, 2);  // the last slice: the stage does the rest
  EXPECT_EQ(early.EarlyBands(), 2);
  EXPECT_EQ(lanes.records[0]->result, 0);

  // Macroblock pairs: a unit row holds two bands.
  early.Arm(true, first, end, 3, 60, 2);
  EXPECT_TRUE(lanes.Early().empty());  // every mark cleared
  early.SliceDecoded(0, 0);  // unit row 0: bands 0 and 1
  EXPECT_EQ(lanes.Early(), (std::vector<int32_t>{0, 1}));
  early.SliceDecoded(1, 1);  // unit row 1 is slice 0's and 1's
  EXPECT_EQ(lanes.Early(), (std::vector<int32_t>{0, 1, 2, 3}));

  // More slices than lanes (a slice waits for a lane), or one slice: off.
  const uint32_t first4[] = {0, 90, 150, 200};
  const uint32_t end4[] = {90, 150, 200, 2700};
  early.Arm(true, first4, end4, 4, 60, 1);
  EXPECT_FALSE(early.Armed());
  early.SliceDecoded(0, 0);
  EXPECT_TRUE(lanes.Early().empty());
  early.Arm(true, first, end, 1, 60, 1);
  EXPECT_FALSE(early.Armed());
  early.Arm(false, first, end, 3, 60, 1);
  EXPECT_FALSE(early.Armed());
}

// Ten lanes on ten slices stretch bands early; one lane never does; both
// give the same output bytes, frame after frame.
TEST(EarlyResample, SamePictureWithAndWithoutEarlyBands) {
  const auto frames = enginetest::StreamFrames("3400_testsrc");
  ASSERT_FALSE(frames.empty());
  std::vector<std::vector<uint8_t>> outputs[2];
  for (int32_t pass = 0; pass < 2; ++pass) {
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_EQ(Configure(imp.object.get(), 3400, MakeUncompInfo(8, 1, 1, 64, 1), pass == 0 ? 1 : 10), 0);
    H264IFrameDecoderEngine* e = imp.engine;
    for (const auto& frame : frames) {
      std::vector<uint8_t> out(size_t(e->LineBytes()) * e->Height());
      ASSERT_EQ(e->Decode(frame.data(), out.data(), uint32_t(frame.size())), 0);
      outputs[pass].push_back(out);
      if (pass == 0) {
        EXPECT_EQ(e->EarlyResampledBands(), 0);
      }
    }
  }
  ASSERT_EQ(outputs[0].size(), outputs[1].size());
  for (size_t f = 0; f < outputs[0].size(); ++f) EXPECT_EQ(outputs[0][f], outputs[1][f]) << "frame " << f;
}

}  // namespace
