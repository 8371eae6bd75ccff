// Oracle test: avcidec's decoded planes against ffmpeg's decode of the same
// x264 stream (made by tests/oracle/make_streams.sh), byte for byte. On a
// mismatch the first differing frame, plane, macroblock and sample is named.
//
// One row per stream. To add formats, add rows: the geometry comes from
// tests/oracle/formats.txt by id; "suffix" selects a variant of the stream
// (for example "_bff" for the bottom-field-first interlaced streams).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/OracleCompare.h"
#include "tests/support/TestPaths.h"

namespace {

struct OracleRow {
  uint32_t id;
  const char* source;  // "testsrc" or "noise"
  const char* suffix;  // "" or a variant such as "_bff"
};

const OracleRow kRows[] = {
    // AVC-Intra 100: 4:2:2, CAVLC, 720p at five rates and 1080p at three
    {3410, "testsrc", ""}, {3410, "noise", ""},
    {3411, "testsrc", ""}, {3411, "noise", ""},
    {3412, "testsrc", ""}, {3412, "noise", ""},
    {3413, "testsrc", ""}, {3413, "noise", ""},
    {3414, "testsrc", ""}, {3414, "noise", ""},
    {3417, "testsrc", ""}, {3417, "noise", ""},
    {3418, "testsrc", ""}, {3418, "noise", ""},
    {3419, "testsrc", ""}, {3419, "noise", ""},
    // AVC-Intra 50: 4:2:0, CABAC, 720p at five rates and 1080p at three
    {3400, "testsrc", ""}, {3400, "noise", ""},
    {3401, "testsrc", ""}, {3401, "noise", ""},
    {3402, "testsrc", ""}, {3402, "noise", ""},
    {3403, "testsrc", ""}, {3403, "noise", ""},
    {3404, "testsrc", ""}, {3404, "noise", ""},
    {3407, "testsrc", ""}, {3407, "noise", ""},
    {3408, "testsrc", ""}, {3408, "noise", ""},
    {3409, "testsrc", ""}, {3409, "noise", ""},
    // AVC-Intra 50 1080i: MBAFF frames, top and bottom field first
    {3405, "testsrc", ""}, {3405, "noise", ""}, {3405, "testsrc", "_bff"}, {3405, "noise", "_bff"},
    {3406, "testsrc", ""}, {3406, "noise", ""}, {3406, "testsrc", "_bff"}, {3406, "noise", "_bff"},
    // AVC-Intra 100 1080i: MBAFF frames, top and bottom field first
    {3415, "testsrc", ""}, {3415, "noise", ""}, {3415, "testsrc", "_bff"}, {3415, "noise", "_bff"},
    {3416, "testsrc", ""}, {3416, "noise", ""}, {3416, "testsrc", "_bff"}, {3416, "noise", "_bff"},
};

std::string Stem(const OracleRow& r) { return std::to_string(r.id) + "_" + r.source + r.suffix; }
void PrintTo(const OracleRow& r, std::ostream* os) { *os << Stem(r); }

class Oracle : public ::testing::TestWithParam<OracleRow> {};

TEST_P(Oracle, PlanesMatchTheReferenceDecoder) {
  const OracleRow& row = GetParam();
  uint32_t width = 0, height = 0, chroma = 0;
  char scan = 'p';
  ASSERT_TRUE(avcitest::FormatGeometry(row.id, &width, &height, &chroma, &scan)) << row.id;
  const std::string stem = Stem(row);
  const std::string input = avcitest::StreamPath(stem, ".264");
  const std::vector<uint8_t> reference = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".yuv"));
  ASSERT_FALSE(reference.empty());

  const std::string output = avcitest::ScratchPath(stem + ".yuv");
  std::string err;
  const int rc = avcitest::RunCommand(avcitest::BinDir() + "/avcidec --planes " + input + " -o " + output, &err);
  const std::vector<uint8_t> ours = avcitest::ReadFileOrFail(output);
  std::remove(output.c_str());
  EXPECT_EQ(rc, 0) << err;
  const std::string diff = avcitest::FirstPlaneDifference(ours, reference, width, height, chroma);
  EXPECT_EQ(diff, "") << stem << ": " << diff << "\n" << err;
}

INSTANTIATE_TEST_SUITE_P(Streams, Oracle, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<OracleRow>& info) { return Stem(info.param); });

}  // namespace
