// The implementor wrapper: ready flag, slots, version, error texts, and the
// engine's refusals before configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineTestUtil.h"
#include "H264IFrameDecoder/H264CoreDecoder.h"

namespace {

// The wrapper is made while the flag is set and then used after the flag is cleared, so the
// refusals below show that Decode and SetNumThreads look at the flag on each call, not just at
// creation.
TEST(Implementor, ReadyFlagGatesCreationDecodeAndLanes) {
  // The result is ignored because an earlier test in the same process may already have set the
  // flag; either way the next call finds it set.
  MirelH264IFrameDecoder::StaticInit();
  EXPECT_EQ(-2, MirelH264IFrameDecoder::StaticInit());  // already set, stays set
  EXPECT_TRUE(MirelH264IFrameDecoder::IsReady());
  enginetest::Implementor imp = enginetest::MakeImplementor();
  ASSERT_NE(imp.object, nullptr);

  MirelH264IFrameDecoder::StaticReset();
  EXPECT_EQ(nullptr, MirelH264IFrameDecoder::CreateImplementor(nullptr));
  uint8_t in[8] = {0, 0, 1, 6, 0, 0, 1, 0x65};
  uint8_t out[16];
  EXPECT_EQ(-2, imp.object->Decode(in, out, sizeof in));
  EXPECT_EQ(-2, imp.object->SetNumThreads(4));
  // These two setters pass without the flag and without a configuration, so there is no line
  // length yet to hold 1234 against. On a configured engine a pitch shorter than a line gives -4,
  // as in the LinePitch test.
  EXPECT_EQ(0, imp.object->SetLinePitch(1234));
  EXPECT_EQ(0, imp.object->SetFieldOffset(99));
  EXPECT_EQ(1u, imp.object->GetNumThreads());
  // Both start at 7 so that the expected 1 and 0 can only come from the call; a minor starting at
  // 0 would pass even if it were never written.
  uint32_t major = 7, minor = 7;
  EXPECT_EQ(1u, imp.object->GetVersion(&major, &minor));
  EXPECT_EQ(1u, major);
  EXPECT_EQ(0u, minor);
  // The flag is shared by the whole process, so it is set again for whatever runs next. The result
  // is 0, not -2, because StaticReset cleared it.
  EXPECT_EQ(0, MirelH264IFrameDecoder::StaticInit());
}

TEST(Implementor, ReservedSlots) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  IMirelCodecInterface* c = imp.object.get();
  EXPECT_EQ(-49, c->UnsupportedOperation1());
  EXPECT_EQ(-49, c->UnsupportedOperation7(1, 2, 3));
  EXPECT_EQ(-49, c->UnsupportedOperation15(nullptr));
  EXPECT_EQ(-49, c->UnsupportedOperation17());
  EXPECT_EQ(3, c->NotImplemented18());
  EXPECT_EQ(3, c->NotImplemented19(5));
}

TEST(Implementor, ErrorTextCopiesAtMostOneEntry) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  std::vector<char> buf(256, 'x');
  imp.object->GetErrorText(-48, buf.data(), 256);
  const char* text = "H264IFRAMEDECODER Non AVC Intra Compliance";
  EXPECT_STREQ(text, buf.data());
  // The text has 42 characters, so bytes 42 to 79 must be zero: an entry is copied as 80 bytes
  // including its padding, even though the caller offered 256.
  for (size_t i = std::strlen(text); i < 80; ++i) EXPECT_EQ(0, buf[i]) << i;
  for (size_t i = 80; i < 256; ++i) EXPECT_EQ('x', buf[i]) << i;
  std::vector<char> shortBuf(16, 'x');
  imp.object->GetErrorText(0, shortBuf.data(), 10);
  // A length of 10 cuts the text without adding a terminator, hence memcmp and not a string
  // comparison. Callers with short buffers must terminate the text themselves.
  EXPECT_EQ(0, std::memcmp(shortBuf.data(), "H264IFRAME", 10));
  EXPECT_EQ('x', shortBuf[10]);
  // Outside the table: an empty text, nothing beyond the length.
  std::vector<char> other(8, 'x');
  imp.object->GetErrorText(-56, other.data(), 4);
  EXPECT_EQ(0, other[0]);
  EXPECT_EQ('x', other[4]);
  imp.object->GetErrorText(5, other.data(), 0);
}

TEST(Implementor, UnconfiguredEngineRefuses) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  uint8_t in[8] = {0, 0, 1, 6, 0, 0, 1, 0x65};
  std::vector<uint8_t> out(64);
  EXPECT_EQ(-10, imp.object->SetNumThreads(2));
  EXPECT_EQ(-10, imp.object->Decode(in, out.data(), sizeof in));
  // The engine is still unconfigured here, yet a null pointer gives -5 and a zero length -9: the
  // arguments are checked ahead of the configuration, which would give -10.
  EXPECT_EQ(-5, imp.object->Decode(nullptr, out.data(), 8));
  EXPECT_EQ(-9, imp.object->Decode(in, out.data(), 0));
  EXPECT_EQ(-5, imp.object->Decode(in, nullptr, 8));
}

// One output format tried against a compressed format; code is the expected result, and 0 also
// means the engine must report itself configured afterwards.
struct ConfigCase {
  const char* name;
  uint32_t id;
  UncompInfo_t out;
  int32_t code;
};

TEST(Implementor, ConfigurationRefusals) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  using enginetest::MakeUncompInfo;
  const std::vector<ConfigCase> cases = {
      {"10-bit-in-16", 3417, MakeUncompInfo(8, 4, 1, 64), 0},
      {"resolution 3", 3417, MakeUncompInfo(8, 4, 3, 64), -4},
      {"component type 3", 3417, MakeUncompInfo(8, 3, 1, 64), -7},
      {"RGB_SHORT with YCbCr", 3417, MakeUncompInfo(4, 16, 1, 64), -7},
      {"RGB_SHORT with RGB", 3417, MakeUncompInfo(2, 16, 1, 64), 0},
  };
  // All cases run on one engine, so order matters: the first succeeds and the second is refused,
  // which shows that a refusal also drops the configuration held before it. The last case shows
  // that the engine recovers from refusals.
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompInfo_t comp = enginetest::MakeCompInfo(c.id);
    EXPECT_EQ(c.code, imp.object->SetInputOutputTypes(&c.out, &comp, 0));
    EXPECT_EQ(c.code == 0, imp.engine->IsConfigured());
  }
  const UncompInfo_t out = MakeUncompInfo(8, 4, 1, 64);
  CompInfo_t comp = enginetest::MakeCompInfo(3417);
  // One past the last known id, 3419.
  comp.id = 3420;
  EXPECT_EQ(-13, imp.object->SetInputOutputTypes(&out, &comp, 0));
  comp = enginetest::MakeCompInfo(3417);
  comp.chromaSubSampling = static_cast<DF_ChromaSubSampling_t>(4);
  // The chroma refusal is returned but not stored, so the last error code has to read the same
  // before and after the call.
  const int32_t before = imp.object->GetLastErrorCode();
  EXPECT_EQ(-8, imp.object->SetInputOutputTypes(&out, &comp, 0));
  EXPECT_EQ(before, imp.object->GetLastErrorCode());
  comp = enginetest::MakeCompInfo(3417);
  comp.codedWidth = 1280;  // not what the format's parameter sets describe
  EXPECT_EQ(-4, imp.object->SetInputOutputTypes(&out, &comp, 0));
  // One lane is a valid count, so -10 can only mean that the refused width left the engine without
  // a configuration.
  EXPECT_EQ(-10, imp.object->SetNumThreads(1));
  EXPECT_EQ(-5, imp.object->SetInputOutputTypes(nullptr, &comp, 0));
}

// Expected geometry of one configuration. formatBands counts the bands of both fields where a
// frame is formatted field by field: 720 rows in bands of 16 give 45, but two fields of 360 rows
// give 2 x 23 = 46.
struct GeometryCase {
  const char* name;
  uint32_t id;
  UncompInfo_t out;
  bool resampling;
  uint32_t width;
  int32_t formatBands;
  int32_t fieldsPerFrame;
  uint32_t lineStep;
  uint32_t lineBytes;
};

// Line bytes follow from the pixel layout: 10-bit in 16 takes 4 bytes a pixel (1920 x 4 = 7680),
// RGB_SHORT 8 (1920 x 8 = 15360), and v210 packs 48 pixels into 128 bytes, rounded up to whole
// groups (1280 pixels need 27 groups, 3456 bytes).
TEST(Implementor, GeometryOfConfigurations) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  using enginetest::MakeUncompInfo;
  const std::vector<GeometryCase> cases = {
      {"50 720p raster 1", 3400, MakeUncompInfo(8, 4, 1, 64, 1), true, 1280, 46, 2, 2, 5120},
      {"50 720p raster 0", 3400, MakeUncompInfo(8, 4, 1, 64, 0), false, 960, 46, 2, 2, 3840},
      {"50 1080p field order 64", 3407, MakeUncompInfo(8, 4, 1, 64, 0), false, 1440, 68, 2, 2, 5760},
      {"50 1080p half first field", 3407, MakeUncompInfo(8, 1, 2, 512, 0), false, 1440, 34, 1, 1, 1440},
      {"100 1080p", 3417, MakeUncompInfo(8, 4, 1, 64), false, 1920, 68, 1, 2, 7680},
      {"100 720p v210", 3410, MakeUncompInfo(8, 1024, 1, 64), false, 1280, 45, 1, 2, 3456},
      {"100 1080p v210", 3417, MakeUncompInfo(8, 1024, 1, 128), false, 1920, 68, 1, 1, 5120},
      {"100 1080p RGB_SHORT", 3417, MakeUncompInfo(2, 16, 1, 64), false, 1920, 68, 1, 2, 15360},
  };
  // The engine is reconfigured without being rebuilt, so values left over from the preceding case
  // would show; the second case, for one, must turn resampling off again.
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CompInfo_t comp = enginetest::MakeCompInfo(c.id);
    ASSERT_EQ(0, imp.object->SetInputOutputTypes(&c.out, &comp, 0));
    const H264IFrameDecoderEngine* e = imp.engine;
    EXPECT_EQ(c.resampling, e->Resampling());
    EXPECT_EQ(c.width, e->Width());
    EXPECT_EQ(c.formatBands, e->FormatBands());
    EXPECT_EQ(c.fieldsPerFrame, e->FieldsPerFrame());
    EXPECT_EQ(c.lineStep, e->LineStep());
    EXPECT_EQ(c.lineBytes, e->LineBytes());
  }
}

TEST(Implementor, LanesAndBandMarks) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  ASSERT_EQ(0, enginetest::Configure(imp.object.get(), 3417, enginetest::MakeUncompInfo(8, 4, 1, 64), 4));
  const H264IFrameDecoderEngine* e = imp.engine;
  EXPECT_EQ(4, e->LanesBuilt());
  // This format is output at its coded width, so its lanes carry no resampler.
  EXPECT_EQ(nullptr, e->Resampler(0));
  for (int32_t i = 0; i < 4; ++i) EXPECT_NE(nullptr, e->CoreDecoder(i)->decoderStructure);
  EXPECT_EQ(68, e->FormatBands());
  EXPECT_EQ(1u, e->FormatJob(0)->placement->firstBand);
  EXPECT_EQ(1u, e->FormatJob(67)->placement->lastBand);
  // Band 33 would end the first field if the picture were split in two; here it is an ordinary
  // band inside a single run of 68.
  EXPECT_EQ(0u, e->FormatJob(33)->placement->lastBand);

  // 4:2:0, both fields: bands 0 and 34 first, 33 and 67 last, 12 rows.
  ASSERT_EQ(0, enginetest::Configure(imp.object.get(), 3407, enginetest::MakeUncompInfo(8, 4, 1, 64), 3));
  EXPECT_EQ(1u, e->FormatJob(0)->placement->firstBand);
  EXPECT_EQ(1u, e->FormatJob(34)->placement->firstBand);
  EXPECT_EQ(1u, e->FormatJob(33)->placement->lastBand);
  EXPECT_EQ(1u, e->FormatJob(67)->placement->lastBand);
  // A field has 540 visible rows: 33 bands of 16 cover 528, which leaves 12 for the last band of
  // each field.
  EXPECT_EQ(12u, e->FormatJob(33)->rows);
  EXPECT_EQ(12u, e->FormatJob(67)->rows);
  EXPECT_EQ(16u, e->FormatJob(32)->rows);

  // Out of range: nothing built, no lanes remain.
  EXPECT_EQ(-50, imp.object->SetNumThreads(0));
  EXPECT_EQ(0u, imp.object->GetNumThreads());
  EXPECT_EQ(0, e->LanesBuilt());
  EXPECT_EQ(-1, imp.object->SetNumThreads(17));  // the pool holds at most 16
  EXPECT_EQ(0, e->LanesBuilt());
  // The refused counts removed the lanes but not the configuration, so a valid count builds them
  // again without another SetInputOutputTypes.
  EXPECT_EQ(0, imp.object->SetNumThreads(16));
  EXPECT_EQ(16, e->LanesBuilt());
  // A new configuration removes the lanes but keeps the count.
  const UncompInfo_t out = enginetest::MakeUncompInfo(8, 4, 1, 64);
  const CompInfo_t comp = enginetest::MakeCompInfo(3410);
  ASSERT_EQ(0, imp.object->SetInputOutputTypes(&out, &comp, 0));
  EXPECT_EQ(0, e->LanesBuilt());
  // The kept count is only a setting: GetNumThreads does not tell whether lanes exist, and
  // SetNumThreads has to be called again to build them.
  EXPECT_EQ(16u, imp.object->GetNumThreads());
}

TEST(Implementor, LinePitch) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  ASSERT_EQ(0, enginetest::Configure(imp.object.get(), 3417, enginetest::MakeUncompInfo(8, 4, 1, 64), 2));
  H264IFrameDecoderEngine* e = imp.engine;
  EXPECT_EQ(7680u, e->LineBytes());
  EXPECT_EQ(0, e->SetLinePitch(8192));
  EXPECT_EQ(8192u, e->LineBytes());
  EXPECT_EQ(8192u, e->Info().lineBytes);
  // Shorter than a line: refused, the pitch stays.
  EXPECT_EQ(-4, e->SetLinePitch(4000));
  EXPECT_EQ(8192u, e->LineBytes());
  // Unlike the chroma refusal in ConfigurationRefusals, this one is also stored as the last error.
  EXPECT_EQ(-4, e->GetLastErrorCode());
}

}  // namespace
