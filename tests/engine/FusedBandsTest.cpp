// Stretched pictures stretched and formatted band by band (fused) against
// the two stages (the stretched planes written whole, then formatted): the
// same output bytes for every output family, frame and field layout, at one
// lane and at ten (where lanes also take fused bands during the core
// stage), with nothing written outside the picture; the decoded planes are
// left as decoded; and a caller formatting planes of its own still gets
// those planes formatted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineTestUtil.h"

namespace {

using enginetest::Configure;
using enginetest::MakeUncompInfo;

// A 64-byte-aligned output with guard bytes on both sides.
struct Guarded {
  static constexpr size_t kGuard = 256;
  static constexpr uint8_t kFill = 0x5A;
  explicit Guarded(size_t n) : store(n + 2 * kGuard + 64, kFill), bytes(n) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(store.data()) + kGuard;
    data = store.data() + kGuard + (64 - p % 64) % 64;
  }
  bool GuardsIntact() const {
    for (const uint8_t* p = store.data(); p < data; ++p)
      if (*p != kFill) return false;
    for (const uint8_t* p = data + bytes; p < store.data() + store.size(); ++p)
      if (*p != kFill) return false;
    return true;
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + bytes); }
  std::vector<uint8_t> store;
  uint8_t* data = nullptr;
  size_t bytes = 0;
};

struct Case {
  const char* name;
  UncompInfo_t out;
};

std::vector<Case> Cases() {
  return {
      {"8-bit", MakeUncompInfo(8, 1, 1, 64, 1)},
      {"10-bit in 16", MakeUncompInfo(8, 4, 1, 64, 1)},
      {"10-bit in 16, Rec.601", MakeUncompInfo(4, 4, 1, 64, 1)},
      {"2.14", MakeUncompInfo(8, 8, 1, 64, 1)},
      {"float", MakeUncompInfo(8, 32, 1, 64, 1)},
      {"split planes", MakeUncompInfo(8, 64, 1, 64, 1)},
      {"v210", MakeUncompInfo(8, 1024, 1, 64, 1)},
      {"RGB 8-bit", MakeUncompInfo(2, 1, 1, 64, 1, 8)},
      {"RGB 16-bit", MakeUncompInfo(2, 16, 1, 64, 1, 4)},
      {"RGB 10-bit in 16", MakeUncompInfo(2, 4, 1, 64, 1, 8)},
      {"RGB 2.14", MakeUncompInfo(2, 8, 1, 64, 1, 8)},
      {"separate fields, first first", MakeUncompInfo(8, 4, 1, 128, 1)},
      {"separate fields, second first", MakeUncompInfo(8, 4, 1, 256, 1)},
      {"half, first field", MakeUncompInfo(8, 1, 2, 512, 1)},
      {"quarter, second field", MakeUncompInfo(8, 1, 4, 1024, 1)},
      {"half, second field, 8-bit", MakeUncompInfo(8, 1, 2, 32, 1)},
  };
}

// The outputs of the first frames of a stream, fused or staged.
std::vector<std::vector<uint8_t>> Decode(uint32_t id, const std::vector<std::vector<uint8_t>>& frames,
                                         const UncompInfo_t& out, uint32_t lanes, bool fused) {
  std::vector<std::vector<uint8_t>> outputs;
  enginetest::Implementor imp = enginetest::MakeImplementor();
  if (Configure(imp.object.get(), id, out, lanes) != 0) {
    ADD_FAILURE() << "configuration refused";
    return outputs;
  }
  H264IFrameDecoderEngine* e = imp.engine;
  EXPECT_EQ(e->SetFusedStretch(fused), 0);
  EXPECT_EQ(e->FusedStretch(), fused);
  const size_t bytes = size_t(e->LineBytes()) * e->Height() + (out.componentType == 64 ? size_t(e->LineBytes()) * e->Height() / 4 : 0);
  for (const auto& frame : frames) {
    Guarded g(bytes);
    EXPECT_EQ(e->Decode(frame.data(), g.data, uint32_t(frame.size())), 0);
    EXPECT_TRUE(g.GuardsIntact());
    outputs.push_back(g.Bytes());
  }
  return outputs;
}

TEST(FusedBands, SameOutputAsTheStagesForEveryOutputAndLaneCount) {
  for (const char* stem : {"3400_noise", "3405_testsrc", "3405_noise_bff", "3407_noise"}) {
    if (!enginetest::StreamExists(stem)) continue;
    auto frames = enginetest::StreamFrames(stem);
    ASSERT_FALSE(frames.empty()) << stem;
    if (frames.size() > 2) frames.resize(2);
    const uint32_t id = uint32_t(std::stoul(std::string(stem).substr(0, 4)));
    for (const Case& c : Cases()) {
      for (uint32_t lanes : {1u, 10u}) {
        SCOPED_TRACE(std::string(stem) + " " + c.name + " lanes " + std::to_string(lanes));
        const auto staged = Decode(id, frames, c.out, lanes, false);
        const auto fused = Decode(id, frames, c.out, lanes, true);
        ASSERT_EQ(staged.size(), fused.size());
        for (size_t f = 0; f < staged.size(); ++f) EXPECT_TRUE(staged[f] == fused[f]) << "frame " << f;
      }
    }
  }
}

// Fused, the decoded planes keep the decoded samples (staged, the
// stretching stage leaves them requantised); the bands of both fields are
// done, those taken during the core stage with their twins.
TEST(FusedBands, DecodedPlanesKeptAndEveryBandDone) {
  const auto frames = enginetest::StreamFrames("3407_noise");
  ASSERT_FALSE(frames.empty());
  enginetest::Implementor plain = enginetest::MakeImplementor();
  ASSERT_EQ(Configure(plain.object.get(), 3407, MakeUncompInfo(8, 4, 1, 64, 0), 1), 0);
  Guarded a(size_t(plain.engine->LineBytes()) * plain.engine->Height());
  ASSERT_EQ(plain.engine->Decode(frames[0].data(), a.data, uint32_t(frames[0].size())), 0);
  // The decoded planes, coded width, rows back to back.
  auto planes = [](const H264IFrameDecoderEngine* e, size_t width) {
    const size_t luma = width * e->LumaRows();
    std::vector<int16_t> v(e->PlaneY(), e->PlaneY() + luma);
    v.insert(v.end(), e->PlaneCb(), e->PlaneCb() + luma / 4);
    v.insert(v.end(), e->PlaneCr(), e->PlaneCr() + luma / 4);
    return v;
  };
  const std::vector<int16_t> decoded = planes(plain.engine, plain.engine->Width());

  for (bool fused : {true, false}) {
    SCOPED_TRACE(fused ? "fused" : "staged");
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_EQ(Configure(imp.object.get(), 3407, MakeUncompInfo(8, 4, 1, 64, 1), 10), 0);
    H264IFrameDecoderEngine* e = imp.engine;
    ASSERT_EQ(e->SetFusedStretch(fused), 0);
    Guarded b(size_t(e->LineBytes()) * e->Height());
    ASSERT_EQ(e->Decode(frames[0].data(), b.data, uint32_t(frames[0].size())), 0);
    EXPECT_EQ(planes(e, e->ResamplerSetup().sourceWidth) == decoded, fused);
    for (int32_t k = 0; k < e->FormatBands(); ++k) {
      EXPECT_EQ(e->FormatJob(k)->result, 0);
      // The second field's bands go with the first's.
      if (fused && k >= e->FormatBands() / 2) {
        EXPECT_TRUE(DoneEarly(*e->FormatJob(k))) << k;
      }
    }
  }
}

// The formatting step over planes the caller gives (not the stretched
// planes): those planes are formatted, fused or not.
TEST(FusedBands, CallerPlanesAreFormattedAsGiven) {
  const auto frames = enginetest::StreamFrames("3400_noise");
  ASSERT_FALSE(frames.empty());
  std::vector<uint8_t> outputs[2];
  for (bool fused : {false, true}) {
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_EQ(Configure(imp.object.get(), 3400, MakeUncompInfo(8, 4, 1, 64, 1), 3), 0);
    H264IFrameDecoderEngine* e = imp.engine;
    ASSERT_EQ(e->SetFusedStretch(fused), 0);
    const size_t luma = size_t(e->Width()) * e->LumaRows();
    std::vector<int16_t> planes(luma + luma / 2);
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = int16_t(64 + (i * 7919) % 877);
    Guarded out(size_t(e->LineBytes()) * e->Height());
    ASSERT_EQ(e->FormatOutput(planes.data(), planes.data() + luma, planes.data() + luma + luma / 4, out.data), 0);
    EXPECT_TRUE(out.GuardsIntact());
    outputs[fused ? 1 : 0] = out.Bytes();
  }
  EXPECT_TRUE(outputs[0] == outputs[1]);
}

}  // namespace
