// Band work while the core stage runs: a resampling band waits for every
// slice that writes its rows, a formatting band for its rows and the rows
// beside them, the last slice to end leaves the rest to the stages, and the
// picture is the same with or without the early bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "H264IFrameDecoder/EarlyBands.h"
#include "EngineTestUtil.h"
#include "H264IFrameDecoder/H264OutputFormatter.h"

namespace {

using enginetest::Configure;
using enginetest::MakeUncompInfo;

// The records and handlers of an AVC-Intra 50 720p engine (45 row bands,
// 60 macroblocks a row; format bands of 32 rows in two fields of 23), with
// the records placed for a frame.
struct Lanes {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  std::vector<ResampleJobData*> resample;
  std::vector<FormatJobData*> format;
  std::vector<H264Resampler*> resamplers;
  std::vector<H264OutputFormatter*> formatters;
  std::vector<uint8_t> output;
  explicit Lanes(int32_t lanes, bool fused = false) {
    if (Configure(imp.object.get(), 3400, MakeUncompInfo(8, 1, 1, 64, 1), lanes) != 0) return;
    H264IFrameDecoderEngine* e = imp.engine;
    if (e->SetFusedStretch(fused) != 0) return;
    e->FillResampleJobData(const_cast<int16_t*>(e->PlaneY()), const_cast<int16_t*>(e->PlaneCb()),
                           const_cast<int16_t*>(e->PlaneCr()));
    output.resize(size_t(e->LineBytes()) * e->Height());
    const int16_t* y = e->ResampleTarget();
    const size_t luma = size_t(e->Width()) * e->LumaRows();
    if (e->PlaceFormatBands(y, y + luma, y + luma + luma / 4, output.data()) != 0) return;
    for (int32_t k = 0; k < e->ResampleBands(); ++k) resample.push_back(const_cast<ResampleJobData*>(e->ResampleJob(k)));
    for (int32_t k = 0; k < e->FormatBands(); ++k) format.push_back(const_cast<FormatJobData*>(e->FormatJob(k)));
    for (int32_t i = 0; i < lanes; ++i) {
      resamplers.push_back(e->Resampler(i));
      formatters.push_back(e->OutputFormatter(i));
    }
  }
  EarlyBands::Stages Stages(bool withFormat, bool fused = false) {
    EarlyBands::Stages s;
    s.rowBands = int32_t(resample.size());
    s.resample = fused ? nullptr : resample.data();
    s.resamplers = fused ? nullptr : resamplers.data();
    s.fused = fused;
    if (withFormat) {
      s.format = format.data();
      s.formatBands = int32_t(format.size());
      s.formatFields = 2;
      s.rowBandsPerFormatBand = 2;
      s.formatters = formatters.data();
    }
    s.lanes = int32_t(resamplers.size());
    return s;
  }
  template <class Record>
  static std::vector<int32_t> Early(const std::vector<Record*>& records) {
    std::vector<int32_t> done;
    for (size_t k = 0; k < records.size(); ++k)
      if (DoneEarly(*records[k])) done.push_back(int32_t(k));
    return done;
  }
};

TEST(EarlyBands, ResamplingBandsWaitForEverySliceThatWritesThem) {
  Lanes lanes(3);
  ASSERT_EQ(lanes.resample.size(), 45u);
  EarlyBands early;
  ASSERT_TRUE(early.Attach(lanes.Stages(false)));
  // Slice 1 starts and ends inside macroblock rows 1 and 2.
  const uint32_t first[] = {0, 90, 150};
  const uint32_t end[] = {90, 150, 2700};
  early.Arm(true, true, first, end, 3, 60, 1);
  ASSERT_TRUE(early.Armed());
  early.SliceDecoded(1, 1);  // rows 1 and 2 also need slices 0 and 2
  EXPECT_TRUE(Lanes::Early(lanes.resample).empty());
  early.SliceDecoded(0, 0);  // rows 0 and 1 are whole now
  EXPECT_EQ(Lanes::Early(lanes.resample), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(early.EarlyResampled(), 2);
  EXPECT_EQ(early.EarlyFormatted(), 0);  // no formatting stage attached
  early.SliceDecoded(2, 2);  // the last slice: the stage does the rest
  EXPECT_EQ(early.EarlyResampled(), 2);
  EXPECT_EQ(lanes.resample[0]->result, 0);

  // Macroblock pairs: a unit row holds two bands.
  early.Arm(true, true, first, end, 3, 60, 2);
  EXPECT_TRUE(Lanes::Early(lanes.resample).empty());  // every mark cleared
  early.SliceDecoded(0, 0);                            // unit row 0: bands 0 and 1
  EXPECT_EQ(Lanes::Early(lanes.resample), (std::vector<int32_t>{0, 1}));
  early.SliceDecoded(1, 1);  // unit row 1 is slice 0's and 1's
  EXPECT_EQ(Lanes::Early(lanes.resample), (std::vector<int32_t>{0, 1, 2, 3}));

  // More slices than lanes (a slice waits for a lane), one slice, or no
  // stage asked for: off.
  const uint32_t first4[] = {0, 90, 150, 200};
  const uint32_t end4[] = {90, 150, 200, 2700};
  early.Arm(true, true, first4, end4, 4, 60, 1);
  EXPECT_FALSE(early.Armed());
  early.SliceDecoded(0, 0);
  EXPECT_TRUE(Lanes::Early(lanes.resample).empty());
  early.Arm(true, true, first, end, 1, 60, 1);
  EXPECT_FALSE(early.Armed());
  early.Arm(false, false, first, end, 3, 60, 1);
  EXPECT_FALSE(early.Armed());
}

// A 32-row format band j of either field reads row bands 2j - 1 .. 2j + 2:
// with slice 0 holding rows 0 to 4, bands 0 and 1 of both fields can go.
TEST(EarlyBands, FormattingBandsWaitForTheirRowsAndTheRowsBeside) {
  Lanes lanes(3);
  ASSERT_EQ(lanes.format.size(), 46u);
  EarlyBands early;
  ASSERT_TRUE(early.Attach(lanes.Stages(true)));
  const uint32_t first[] = {0, 300};
  const uint32_t end[] = {300, 2700};
  const std::vector<int32_t> formatBands = {0, 1, 23, 24};
  for (bool stretch : {true, false}) {
    SCOPED_TRACE(stretch ? "after stretching" : "straight from the decoded rows");
    early.Arm(stretch, true, first, end, 2, 60, 1);
    ASSERT_TRUE(early.Armed());
    early.SliceDecoded(0, 0);
    EXPECT_EQ(early.EarlyResampled(), stretch ? 5 : 0);
    EXPECT_EQ(Lanes::Early(lanes.format), formatBands);
    EXPECT_EQ(early.EarlyFormatted(), 4);
    for (int32_t k : formatBands) EXPECT_EQ(lanes.format[k]->result, 0);
  }
}

// Fused bands are first-field bands taken with their twins, as soon as
// their decoded rows and the rows beside them are there: with slice 0
// holding rows 0 to 4, bands 0 and 1 go with 23 and 24.
TEST(EarlyBands, FusedBandsWaitForTheirDecodedRowsAndTakeTheirTwins) {
  Lanes lanes(3, true);
  ASSERT_EQ(lanes.format.size(), 46u);
  EarlyBands early;
  ASSERT_TRUE(early.Attach(lanes.Stages(true, true)));
  const uint32_t first[] = {0, 300};
  const uint32_t end[] = {300, 2700};
  early.Arm(false, true, first, end, 2, 60, 1);
  ASSERT_TRUE(early.Armed());
  early.SliceDecoded(0, 0);
  EXPECT_EQ(early.EarlyResampled(), 0);
  EXPECT_EQ(Lanes::Early(lanes.format), (std::vector<int32_t>{0, 1, 23, 24}));
  EXPECT_EQ(early.EarlyFormatted(), 2);
  for (int32_t k : {0, 1, 23, 24}) EXPECT_EQ(lanes.format[k]->result, 0);
}

// A full-resolution 4:2:2 band takes its chroma from its own rows, so it
// waits for no slice of the bands beside it: formatted with every row
// outside its own changed, it writes the same bytes and leaves those rows
// as they were, for every kind of output line and both field layouts; a
// change inside its rows shows.
TEST(EarlyBands, Full422BandsReadTheirOwnRowsAlone) {
  struct Case {
    const char* name;
    uint32_t colorSpace, type, order, componentOrder;
  };
  const Case cases[] = {
      {"10-bit in 16", 8, 4, 64, 1},           {"10-bit in 16, Rec.601", 4, 4, 64, 1},
      {"separate fields", 8, 4, 128, 1},       {"second field first", 8, 4, 256, 1},
      {"2.14", 8, 8, 64, 1},                   {"split planes", 8, 64, 64, 1},
      {"float", 8, 32, 64, 1},                 {"v210", 8, 1024, 64, 1},
      {"8-bit RGB", 2, 1, 64, 8},
  };
  for (uint32_t id : {3410u, 3417u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << id << " " << c.name);
      enginetest::Implementor imp = enginetest::MakeImplementor();
      ASSERT_EQ(Configure(imp.object.get(), id, MakeUncompInfo(c.colorSpace, c.type, 1, c.order, 0, c.componentOrder),
                          1),
                0);
      H264IFrameDecoderEngine* e = imp.engine;
      ASSERT_FALSE(e->Resampling());
      const size_t W = e->Width(), rows = e->LumaRows();
      int16_t* planes[3] = {const_cast<int16_t*>(e->PlaneY()), const_cast<int16_t*>(e->PlaneCb()),
                            const_cast<int16_t*>(e->PlaneCr())};
      const size_t widths[3] = {W, W / 2, W / 2};
      // The same samples for the same salt (some conversions rewrite the
      // band's rows in place, so each call gets them afresh).
      auto fill = [&](size_t from, size_t to, uint32_t salt) {
        for (int p = 0; p < 3; ++p)
          for (size_t r = from; r < to; ++r)
            for (size_t x = 0; x < widths[p]; ++x) {
              const uint32_t h = (uint32_t(r * widths[p] + x) * 2654435761u) ^ (uint32_t(p) << 28) ^ (salt * 40503u);
              planes[p][r * widths[p] + x] = int16_t(64 + (h >> 7) % 877);
            }
      };
      fill(0, rows, 0);
      std::vector<uint8_t> output(size_t(e->LineBytes()) * e->Height() + 4096);
      ASSERT_EQ(e->PlaceFormatBands(planes[0], planes[1], planes[2], output.data()), 0);
      ASSERT_GT(e->FormatBands(), 2);
      const int32_t k = e->FormatBands() / 2;
      FormatJobData& band = *const_cast<FormatJobData*>(e->FormatJob(k));
      const size_t first = size_t(band.planeY - planes[0]) / W;
      ASSERT_EQ(first, size_t(k) * 16);
      const size_t last = first + band.rows;
      auto format = [&](uint32_t salt) {
        fill(first, last, salt);
        std::fill(output.begin(), output.end(), uint8_t(0));
        EXPECT_EQ(e->OutputFormatter(0)->RunBand(band), 0);
        return output;
      };
      const std::vector<uint8_t> want = format(0);
      fill(0, first, 1);
      fill(last, rows, 2);
      std::vector<int16_t> beside[3];
      for (int p = 0; p < 3; ++p) beside[p].assign(planes[p], planes[p] + rows * widths[p]);
      EXPECT_EQ(format(0), want);
      // Nor does it write them.
      for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(std::equal(planes[p], planes[p] + first * widths[p], beside[p].begin())) << "plane " << p;
        EXPECT_TRUE(std::equal(planes[p] + last * widths[p], planes[p] + rows * widths[p],
                               beside[p].begin() + last * widths[p]))
            << "plane " << p;
      }
      EXPECT_NE(format(3), want);
    }
  }
}

// With bands done before the stage, the runs split the list of those left:
// claims from every run, in any order of homes, hand out each band left
// once and no other; with none done, the runs take every band again, the
// same rows of both fields together.
TEST(BandQueue, RunsSplitTheBandsLeftAndHandEachOutOnce) {
  struct Case {
    int32_t fieldBands, fields, runs;
    std::vector<int32_t> left;
  };
  const Case cases[] = {
      {68, 1, 10, {20, 21, 22, 23, 24, 25, 26, 27}},  // one slice's rows, fewer bands than runs
      {68, 1, 10, {0, 1, 2, 3, 40, 41, 42, 43, 44, 45, 46, 47, 66, 67}},
      {23, 2, 10, {5, 6, 7, 28, 29, 30}},  // both fields
      {45, 1, 16, {44}},
      {45, 1, 3, {}},  // every band done
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fieldBands << " bands, " << c.fields << " fields, " << c.runs << " runs, "
                                    << c.left.size() << " left");
    const int32_t bands = c.fieldBands * c.fields;
    std::vector<int32_t> ids(size_t(bands), 0);
    std::vector<int32_t*> records;
    for (int32_t k = 0; k < bands; ++k) {
      ids[size_t(k)] = k;
      records.push_back(&ids[size_t(k)]);
    }
    BandQueue<int32_t> queue;
    queue.records = records.data();
    queue.fields = c.fields;
    queue.fieldBands = c.fieldBands;
    queue.runCount = c.runs;
    queue.left.assign(size_t(bands), 0);
    for (int32_t r = 0; r < c.runs; ++r) {
      queue.runs[r].wholeFirst = r * c.fieldBands / c.runs;
      queue.runs[r].wholeCount = ((r + 1) * c.fieldBands / c.runs - queue.runs[r].wholeFirst) * c.fields;
    }
    auto claimAll = [&](int32_t firstHome) {
      queue.Reset();
      std::vector<int32_t> got;
      // Homes take turns, one claim each, as lanes starting one after the
      // other would.
      for (bool any = true; any;) {
        any = false;
        for (int32_t h = 0; h < c.runs; ++h)
          if (int32_t* band = queue.Claim((firstHome + h) % c.runs)) {
            got.push_back(*band);
            any = true;
          }
      }
      std::sort(got.begin(), got.end());
      return got;
    };
    std::copy(c.left.begin(), c.left.end(), queue.left.begin());
    queue.Leave(int32_t(c.left.size()));
    EXPECT_TRUE(queue.listed);
    // A job that starts first takes a band left straight from its own run.
    queue.Reset();
    if (!c.left.empty()) {
      EXPECT_EQ(*queue.Claim(0), c.left[0]);
    }
    for (int32_t home : {0, c.runs - 1}) EXPECT_EQ(claimAll(home), c.left);
    queue.Leave(bands);
    EXPECT_FALSE(queue.listed);
    std::vector<int32_t> every(static_cast<size_t>(bands), 0);
    for (int32_t k = 0; k < bands; ++k) every[size_t(k)] = k;
    EXPECT_EQ(claimAll(1 % c.runs), every);
    if (c.fields == 2) {
      queue.Reset();
      EXPECT_EQ(*queue.Claim(0), 0);
      EXPECT_EQ(*queue.Claim(0), 1);
      queue.Reset();
      const int32_t half = queue.runs[0].count / 2;
      for (int32_t i = 0; i < half; ++i) queue.Claim(0);
      EXPECT_EQ(*queue.Claim(0), c.fieldBands);  // the second field's first band
    }
  }
}

// Ten lanes on ten slices take bands early; one lane never does; both give
// the same output bytes, frame after frame, for a stretched 4:2:0 picture
// and a 4:2:2 one, progressive and interlaced.
TEST(EarlyBands, SamePictureWithAndWithoutEarlyBands) {
  for (const char* stem : {"3400_testsrc", "3405_testsrc", "3410_testsrc", "3415_testsrc"}) {
    SCOPED_TRACE(stem);
    const auto frames = enginetest::StreamFrames(stem);
    ASSERT_FALSE(frames.empty());
    const uint32_t id = uint32_t(std::stoul(std::string(stem).substr(0, 4)));
    std::vector<std::vector<uint8_t>> outputs[2];
    for (int32_t pass = 0; pass < 2; ++pass) {
      enginetest::Implementor imp = enginetest::MakeImplementor();
      ASSERT_EQ(Configure(imp.object.get(), id, MakeUncompInfo(8, 4, 1, 64, 1), pass == 0 ? 1 : 10), 0);
      H264IFrameDecoderEngine* e = imp.engine;
      for (const auto& frame : frames) {
        std::vector<uint8_t> out(size_t(e->LineBytes()) * e->Height());
        ASSERT_EQ(e->Decode(frame.data(), out.data(), uint32_t(frame.size())), 0);
        outputs[pass].push_back(out);
        if (pass == 0) {
          EXPECT_EQ(e->EarlyResampledBands() + e->EarlyFormattedBands(), 0);
        }
      }
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    for (size_t f = 0; f < outputs[0].size(); ++f) EXPECT_EQ(outputs[0][f], outputs[1][f]) << "frame " << f;
  }
}

}  // namespace
