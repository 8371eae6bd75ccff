// Interlaced (MBAFF) streams decoded in-process frame by frame against the
// reference decoder's planes. A mismatch names the first differing sample
// and how the pairs around it were coded; the streams must also hold field
// and frame pairs side by side, so that the mixed neighbour cases are met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/MbaffReport.h"
#include "tests/support/TestPaths.h"

namespace {

// The stem names both the .264 stream and its .yuv reference, and also becomes the test's name, so
// it must be unique and hold just letters, digits and underscores.
struct MbaffRow {
  const char* stem;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in MbaffRow's namespace;
// failures then show the stem and not the raw bytes.
void PrintTo(const MbaffRow& r, std::ostream* os) { *os << r.stem; }

const MbaffRow kRows[] = {
    {"3405_testsrc"}, {"3405_testsrc_bff"}, {"3405_noise"}, {"3405_noise_bff"},
    {"3406_testsrc"}, {"3406_testsrc_bff"}, {"3406_noise"}, {"3406_noise_bff"},
    {"3415_testsrc"}, {"3415_testsrc_bff"}, {"3415_noise"}, {"3415_noise_bff"},
    {"3416_testsrc"}, {"3416_testsrc_bff"}, {"3416_noise"}, {"3416_noise_bff"},
};

class MbaffStream : public ::testing::TestWithParam<MbaffRow> {};

TEST_P(MbaffStream, FramesMatchTheReferenceDecoder) {
  const std::string stem = GetParam().stem;
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
  const std::vector<uint8_t> reference = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".yuv"));
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(reference.empty());
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  // One decoder takes the whole stream, so whatever it keeps between access units is exercised
  // too.
  avci_tool::FrameDecoder decoder;
  // Byte offset of the current frame in the reference, which holds the frames back to back.
  size_t at = 0;
  avcitest::PairCensus total;
  for (size_t f = 0; f < aus.size(); ++f) {
    ASSERT_EQ(decoder.DecodeAccessUnit(aus[f]), 1) << stem << " frame " << f;
    ASSERT_FALSE(decoder.Progressive()) << stem;
    std::vector<uint8_t> ours;
    decoder.AppendVisible(ours);
    // Checked before the comparison, which is given ours.size() bytes from that offset.
    ASSERT_LE(at + ours.size(), reference.size()) << stem << ": more frames than the reference";
    const std::string diff = avcitest::FirstFrameDifference(decoder, reference.data() + at, ours.size());
    // Not fatal, so later frames are still compared after a mismatch.
    EXPECT_EQ(diff, "") << stem << " frame " << f << ": " << diff;
    at += ours.size();
    const avcitest::PairCensus c = avcitest::CountPairs(decoder);
    total.field += c.field;
    total.frame += c.frame;
    total.frameBesideField += c.frameBesideField;
    total.fieldBesideFrame += c.fieldBesideFrame;
    total.frameBelowField += c.frameBelowField;
    total.fieldBelowFrame += c.fieldBelowFrame;
    total.leftReadsAcrossCoding += c.leftReadsAcrossCoding;
  }
  // Catches a stream that yields fewer frames than the reference; more frames stop the loop above.
  EXPECT_EQ(at, reference.size()) << stem << ": frame count";
  RecordProperty("field_pairs", std::to_string(total.field));
  RecordProperty("frame_pairs", std::to_string(total.frame));
  RecordProperty("left_reads_across_coding", std::to_string(total.leftReadsAcrossCoding));
  EXPECT_GT(total.field, 0u) << stem;
  // One mixed pair of neighbours in any frame, beside or below, is enough, as the counts are
  // summed over the stream.
  EXPECT_GT(total.frameBesideField + total.fieldBesideFrame + total.frameBelowField + total.fieldBelowFrame, 0u)
      << stem << ": field " << total.field << ", frame " << total.frame;
}

INSTANTIATE_TEST_SUITE_P(Streams, MbaffStream, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<MbaffRow>& info) { return std::string(info.param.stem); });

}  // namespace
