// The draft resampler: both forms against the stream written in closed form
// (target sample s takes floor((start + s x inputs) / outputs) samples in and
// uses phase (start + s x inputs) mod outputs), the decoder's lengths, the
// start-up, pitches beyond 16 bits, the refusals, the fixed 3:2 block
// decimation and the table choice of Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "transform/Formatter.h"
#include "transform/Resampler.h"

namespace {

ResamplerConfig Config(uint32_t sourceWidth, uint32_t mode = 1, uint32_t resolution = 2) {
  ResamplerConfig c;
  c.direction = 1;
  c.sourceWidth = sourceWidth;
  c.sourceHeight = 3;
  c.resolution = resolution;
  c.componentType = 1;
  c.colourSpace = 8;
  c.ratioMode = mode;
  c.targetWidth = sourceWidth * 4 / 3 + 4;
  c.targetHeight = 3;
  c.outputSamples = mode == 2 ? 3 : 4;
  c.inputSamples = mode == 2 ? 2 : 3;
  c.filterGain = 2048;
  c.option1 = 1;
  c.option3 = 8;
  return c;
}

// The first count target samples of a plane's stream.
std::vector<uint8_t> StreamModel(const uint8_t* x, int n, const int16_t* table, int outputs,
                                 int inputs, int count) {
  std::vector<uint8_t> out;
  for (long s = 0; int(out.size()) < count; ++s) {
    const long total = outputs + outputs / 2 + s * inputs;
    const long taken = total / outputs;
    if (taken < 4) continue;  // the start-up: fewer than taps / 2 samples in
    const int16_t* row = table + (total % outputs) * 8;
    int acc = 0;
    for (int k = 0; k < 8; ++k) acc += row[k] * x[std::min<long>(std::max<long>(taken - 1 - k, 0), n - 1)];
    out.push_back(uint8_t(std::min(255, std::max(0, (acc + 1024) / 2048))));
  }
  return out;
}

// Keeps a copy of every line it is handed.
class LineRecorder : public CDCTOutputFormatter {
 public:
  explicit LineRecorder(const CResampler* r) : r_(r) {}
  struct Line {
    std::vector<uint8_t> planes[3];
    uint8_t* dst;
    uint32_t first, rows;
    const OutputPlacement* placement;
  };
  std::vector<Line> lines;
  int32_t FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst, uint32_t first,
                       uint32_t rows, const OutputPlacement* p) override {
    Line l;
    const void* src[3] = {y, cb, cr};
    for (int i = 0; i < 3; ++i) {
      const uint8_t* b = static_cast<const uint8_t*>(src[i]);
      l.planes[i].assign(b, b + r_->line8Capacity(i));
    }
    l.dst = dst;
    l.first = first;
    l.rows = rows;
    l.placement = p;
    lines.push_back(std::move(l));
    return int(lines.size()) - 1 == refuseAt ? refusal : 0;
  }
  int refuseAt = -1;  // the call (from 0) that is refused with refusal
  int32_t refusal = kFmtNullPointer;

 private:
  const CResampler* r_;
};

template <class R>
std::unique_ptr<CBaseDraftPolyLine> Make(const ResamplerConfig& c) {
  std::unique_ptr<CBaseDraftPolyLine> r(new R);
  EXPECT_EQ(r->Initialize(&c), 0u);
  return r;
}

// The plain class streams by the configuration; the SIMD class by its
// built-in tables and groups (modes 1 and 3: the 4-phase table, 4 and 3;
// any other mode: the 3-phase table, 3 and 2) with 960 / 480 samples at
// resolution 2 and 480 / 240 at any other, whatever the line's length.
TEST(DraftResampler, BothFormsEqualTheStreamAtEveryLength) {
  struct Mode { uint32_t mode, outputs, inputs, resolution; };
  // The configured groups, a decimating stream, the mode-2 groups, and
  // configured groups that the SIMD class does not read.
  const Mode modes[] = {{1, 4, 3, 2}, {3, 4, 3, 4}, {2, 3, 2, 2}, {1, 3, 4, 2}, {1, 2, 1, 2}, {2, 3, 2, 4}};
  std::mt19937 rng(11);
  for (const Mode& md : modes) {
    for (uint32_t sw : {2u, 3u, 5u, 8u, 17u, 64u, 320u, 360u, 640u, 720u, 1440u, 1920u}) {
      ResamplerConfig c = Config(sw, md.mode, md.resolution);
      c.outputSamples = md.outputs;
      c.inputSamples = md.inputs;
      const uint32_t h = c.sourceHeight;
      std::vector<uint8_t> planes(size_t(sw) * h + 2 * size_t(sw / 2) * h);
      for (auto& v : planes) v = uint8_t(rng());
      std::vector<uint8_t> out(4096);
      for (bool simd : {false, true}) {
        auto r = simd ? Make<COptiDraftPolyLine>(c) : Make<CBaseDraftPolyLine>(c);
        int32_t lengths[3];
        ASSERT_TRUE(r->DraftLengths(lengths));
        const bool fourPhase = md.mode != 2;
        const int32_t outputs = simd ? (fourPhase ? 4 : 3) : int32_t(md.outputs);
        const int32_t inputs = simd ? (fourPhase ? 3 : 2) : int32_t(md.inputs);
        if (simd) {
          const int32_t luma = md.resolution == 2 ? 960 : 480;
          EXPECT_EQ(lengths[0], luma);
          EXPECT_EQ(lengths[1], luma / 2);
          EXPECT_EQ(lengths[2], luma / 2);
        }
        LineRecorder rec(r.get());
        LineRange range{1, 2, nullptr, out.data()};
        ASSERT_EQ(r->ProcessLines(planes.data(), nullptr, &rec, &range), 0u);
        ASSERT_EQ(rec.lines.size(), 2u);
        for (int li = 0; li < 2; ++li) {
          const uint32_t L = uint32_t(1 + li);
          const uint8_t* src[3] = {&planes[L * sw], &planes[sw * h + L * (sw / 2)],
                                   &planes[sw * h + (sw / 2) * h + L * (sw / 2)]};
          const int n[3] = {int(sw), int(sw / 2), int(sw / 2)};
          for (int p = 0; p < 3; ++p) {
            const std::vector<uint8_t> expect = StreamModel(
                src[p], n[p], fourPhase ? DraftTable4Phase : DraftTable3Phase, outputs, inputs, lengths[p]);
            const std::vector<uint8_t>& got = rec.lines[li].planes[p];
            ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + lengths[p]), expect)
                << "mode " << md.mode << " groups " << md.outputs << ":" << md.inputs << " width " << sw
                << " plane " << p << (simd ? " simd" : " plain");
            // Nothing past the line's length is written.
            for (size_t i = size_t(lengths[p]); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
          }
          EXPECT_EQ(rec.lines[li].first, L);
          EXPECT_EQ(rec.lines[li].rows, 1u);
          EXPECT_EQ(rec.lines[li].placement, nullptr);
        }
      }
    }
  }
}

// The lengths at which both forms give the same line: 720 / 360 source
// samples in modes 1 and 3 (at resolution 2), 640 / 320 in mode 2 with
// groups of 3 and 2; at resolution 4 the SIMD line is the plain line's
// first half.
TEST(DraftResampler, SimdEqualsPlainAtTheDecoderLengths) {
  struct Case { uint32_t mode, width, resolution; int32_t simdLuma; };
  const Case cases[] = {{1, 720, 2, 960}, {3, 720, 2, 960}, {2, 640, 2, 960}, {1, 720, 4, 480}, {2, 640, 4, 480}};
  std::mt19937 rng(29);
  for (const Case& k : cases) {
    const ResamplerConfig c = Config(k.width, k.mode, k.resolution);
    std::vector<uint8_t> planes(size_t(k.width) * 3 * 2);
    for (auto& v : planes) v = uint8_t(rng());
    std::vector<uint8_t> out(4096);
    auto plain = Make<CBaseDraftPolyLine>(c);
    auto simd = Make<COptiDraftPolyLine>(c);
    LineRecorder a(plain.get()), b(simd.get());
    LineRange range{0, 3, nullptr, out.data()};
    ASSERT_EQ(plain->ProcessLines(planes.data(), nullptr, &a, &range), 0u);
    ASSERT_EQ(simd->ProcessLines(planes.data(), nullptr, &b, &range), 0u);
    ASSERT_EQ(a.lines.size(), 3u);
    ASSERT_EQ(b.lines.size(), 3u);
    for (int li = 0; li < 3; ++li)
      for (int p = 0; p < 3; ++p) {
        const int32_t m = p == 0 ? k.simdLuma : k.simdLuma / 2;
        EXPECT_TRUE(std::equal(b.lines[li].planes[p].begin(), b.lines[li].planes[p].begin() + m,
                               a.lines[li].planes[p].begin()))
            << "mode " << k.mode << " resolution " << k.resolution << " line " << li << " plane " << p;
      }
  }
}

TEST(DraftResampler, DecoderLengthsStartUpAndConstantLines) {
  const ResamplerConfig c = Config(720);
  for (bool simd : {false, true}) {
    auto r = simd ? Make<COptiDraftPolyLine>(c) : Make<CBaseDraftPolyLine>(c);
    int32_t lengths[3];
    ASSERT_TRUE(r->DraftLengths(lengths));
    EXPECT_EQ(lengths[0], 960);
    EXPECT_EQ(lengths[1], 480);
    EXPECT_EQ(lengths[2], 480);
    // The first stored sample uses phase 2 and a history of the fourth,
    // third, second and first samples, then four more copies of the first.
    std::vector<uint8_t> planes(720 * 3 + 2 * 360 * 3, 0);
    const uint8_t x[4] = {200, 10, 90, 255};
    std::copy(x, x + 4, planes.begin());
    int acc = 0;
    const int16_t* row = DraftTable4Phase + 2 * 8;
    const uint8_t hist[8] = {255, 90, 10, 200, 200, 200, 200, 200};
    for (int k = 0; k < 8; ++k) acc += row[k] * hist[k];
    std::vector<uint8_t> out(2000);
    LineRecorder rec(r.get());
    LineRange range{0, 1, nullptr, out.data()};
    ASSERT_EQ(r->ProcessLines(planes.data(), nullptr, &rec, &range), 0u);
    EXPECT_EQ(rec.lines[0].planes[0][0], std::min(255, std::max(0, (acc + 1024) / 2048)));
    // A constant line stays constant (rows summing to 2047 or 2049 do not
    // move an 8-bit constant).
    for (int v : {0, 1, 127, 128, 254, 255}) {
      std::fill(planes.begin(), planes.end(), uint8_t(v));
      rec.lines.clear();
      ASSERT_EQ(r->ProcessLines(planes.data(), nullptr, &rec, &range), 0u);
      for (int p = 0; p < 3; ++p)
        for (int i = 0; i < lengths[p]; ++i) ASSERT_EQ(rec.lines[0].planes[p][i], v) << p << " " << i;
    }
  }
}

// The pitch is not held in 16 bits (it would wrap above 32,767 bytes).
TEST(DraftResampler, PitchBeyondSixteenBitsAndDerivedPitch) {
  struct Case { uint32_t lineBytes, componentType, colourSpace; int64_t pitch; };
  const Case cases[] = {{40000, 1, 8, 40000}, {0x80000000u, 1, 8, 64 * 2},  // not positive: derived
                        {0, 64, 4, 64 * 2}, {0, 32, 2, 64 * 4 * 2}, {0, 1, 2, 64 * 4}};
  for (const Case& k : cases) {
    ResamplerConfig c = Config(48);
    c.targetWidth = 64;
    c.outputLineBytes = k.lineBytes;
    c.componentType = k.componentType;
    c.colourSpace = k.colourSpace;
    c.sourceHeight = 4;
    for (bool simd : {false, true}) {
      auto r = simd ? Make<COptiDraftPolyLine>(c) : Make<CBaseDraftPolyLine>(c);
      std::vector<uint8_t> planes(48 * 4 * 2, 9);
      std::vector<uint8_t> out(size_t(k.pitch) * 4);
      LineRecorder rec(r.get());
      LineRange range{1, 3, nullptr, out.data()};
      ASSERT_EQ(r->ProcessLines(planes.data(), nullptr, &rec, &range), 0u);
      ASSERT_EQ(rec.lines.size(), 3u);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rec.lines[i].dst, out.data() + (1 + i) * k.pitch);
      EXPECT_EQ(r->outputBase, out.data());
    }
  }
}

// What the plain stream cannot run (it would not end, divide by 0 or read
// missing table rows), and the operations the draft classes do not offer,
// answer 3 rather than 0 with nothing done.
TEST(DraftResampler, Refusals) {
  std::vector<uint8_t> planes(96 * 3 * 2, 1), out(4096);
  LineRange range{0, 3, nullptr, out.data()};
  for (bool simd : {false, true}) {
    auto fresh = std::unique_ptr<CBaseDraftPolyLine>(simd ? new COptiDraftPolyLine : new CBaseDraftPolyLine);
    LineRecorder rec(fresh.get());
    EXPECT_EQ(fresh->ProcessLines(planes.data(), nullptr, &rec, &range), 3u);  // not initialised
    struct Bad { uint32_t mode, resolution, outputs, inputs, gain; uint16_t taps; };
    // No table at full resolution; more phases than the table holds; no
    // input step (the stream would never end); no gain; a tap count the
    // tables do not have; ratio mode 4, which has no draft table. The
    // plain class refuses each; the SIMD class reads none of them and
    // streams with its built-in table (the 3-phase one for mode 4), 480
    // samples a line at full resolution.
    for (const Bad& b : {Bad{1, 1, 4, 3, 2048, 8}, Bad{1, 2, 5, 3, 2048, 8}, Bad{1, 2, 4, 0, 2048, 8},
                         Bad{1, 2, 4, 3, 0, 8}, Bad{1, 2, 4, 3, 2048, 9}, Bad{4, 2, 4, 3, 2048, 8}}) {
      ResamplerConfig c = Config(96, b.mode, b.resolution);
      c.outputSamples = b.outputs;
      c.inputSamples = b.inputs;
      c.filterGain = b.gain;
      c.option3 = b.taps;
      auto r = simd ? Make<COptiDraftPolyLine>(c) : Make<CBaseDraftPolyLine>(c);
      LineRecorder rr(r.get());
      EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, &rr, &range), simd ? 0u : 3u);
      ASSERT_EQ(rr.lines.size(), simd ? 3u : 0u);
      if (!simd) continue;
      const int32_t luma = b.resolution == 2 ? 960 : 480;
      const std::vector<uint8_t> expect =
          StreamModel(planes.data(), 96, b.mode == 4 ? DraftTable3Phase : DraftTable4Phase,
                      b.mode == 4 ? 3 : 4, b.mode == 4 ? 2 : 3, luma);
      EXPECT_TRUE(std::equal(expect.begin(), expect.end(), rr.lines[0].planes[0].begin())) << b.mode;
    }
    auto r = simd ? Make<COptiDraftPolyLine>(Config(96)) : Make<CBaseDraftPolyLine>(Config(96));
    LineRecorder rr(r.get());
    EXPECT_EQ(r->ProcessLines(nullptr, nullptr, &rr, &range), 1u);
    EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, nullptr, &range), 1u);
    EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, &rr, nullptr), 1u);
    LineRange outside{1, 3, nullptr, out.data()};
    EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, &rr, &outside), 1u);
    LineRange none{0, 0, nullptr, out.data()};
    EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, &rr, &none), 0u);
    EXPECT_TRUE(rr.lines.empty());
    // A formatter's refusal stops the range at that line with 2 (not success).
    LineRecorder refusing(r.get());
    refusing.refuseAt = 1;
    EXPECT_EQ(r->ProcessLines(planes.data(), nullptr, &refusing, &range), uint32_t(kRsFormatterRefused));
    EXPECT_EQ(refusing.lines.size(), 2u);
    // The stream step itself refuses what would not end or has nowhere to go.
    int16_t hist[8] = {};
    int32_t phase = 6, remaining = 4, written = 0;
    const uint8_t* sp = planes.data();
    uint8_t* tp = out.data();
    EXPECT_EQ(r->ResampleLineDraft(hist, 4, 0, &phase, &remaining, 4, &sp, &tp, 1, DraftTable4Phase, 2048, &written), 1u);
    EXPECT_EQ(r->ResampleLineDraft(hist, 4, 3, &phase, &remaining, 4, &sp, &tp, 1, nullptr, 2048, &written), 1u);
    EXPECT_EQ(r->ResampleLineDraft(hist, 4, 3, &phase, &remaining, 4, &sp, &tp, 1, DraftTable4Phase, 0, &written), 1u);
    EXPECT_EQ(phase, 6);
    EXPECT_EQ(written, 0);
    // The quality operations are not the draft classes' own.
    std::vector<int16_t> s16(96), t16(128);
    EXPECT_EQ(r->ResampleLine(s16.data(), t16.data(), 1, &ResampleFilter3To4, 1), 3u);
    EXPECT_EQ(r->ResampleLine8Q11(planes.data(), out.data(), 1, &ResampleFilter4To1), 3u);
  }
  CBaseDraftPolyLine plain;
  std::vector<uint8_t> line(1440, 3);
  EXPECT_EQ(plain.ResampleBlockDraft(line.data(), out.data(), 1), 3u);
}

// The last target's fourth tap reads the last sample, not one past the line.
TEST(DraftResampler, BlockDecimationThreeToTwo) {
  COptiDraftPolyLine r;
  std::mt19937 rng(3);
  for (uint32_t plane : {1u, 3u}) {
    // Exactly 1,440 bytes: the last target's fourth tap must not read past.
    std::vector<uint8_t> x(1440);
    for (auto& v : x) v = uint8_t(rng());
    const int step = plane == 1 ? 1 : 2, n = 1440 / step, m = n / 3 * 2;
    std::vector<uint8_t> t(m + 16, 0xA5);
    ASSERT_EQ(r.ResampleBlockDraft(x.data(), t.data(), plane), 0u);
    auto at = [&](int i) { return int(x[std::min(i, n - 1) * step]); };
    for (int j = 0; j < n / 3; ++j) {
      ASSERT_EQ(t[2 * j], std::min(255, (498 * at(3 * j) + 1499 * at(3 * j + 1) + 51 * at(3 * j + 2) + 1024) >> 11));
      ASSERT_EQ(t[2 * j + 1], std::min(255, (51 * at(3 * j + 1) + 1499 * at(3 * j + 2) + 498 * at(3 * j + 3) + 1024) >> 11));
    }
    for (int i = m; i < m + 16; ++i) ASSERT_EQ(t[i], 0xA5);
    std::fill(x.begin(), x.end(), 171);
    ASSERT_EQ(r.ResampleBlockDraft(x.data(), t.data(), plane), 0u);
    for (int i = 0; i < m; ++i) ASSERT_EQ(t[i], 171);
  }
  EXPECT_EQ(r.ResampleBlockDraft(nullptr, nullptr, 1), 1u);
}

TEST(DraftResampler, InitializePicksTheTableAtReducedResolution) {
  struct Case { uint32_t mode, resolution; const int16_t* table; };
  const Case cases[] = {{1, 2, DraftTable4Phase}, {3, 4, DraftTable4Phase}, {2, 2, DraftTable3Phase},
                        {2, 4, DraftTable3Phase}, {1, 1, nullptr},          {4, 2, nullptr}};
  for (const Case& k : cases) {
    CBaseDraftPolyLine r;
    const ResamplerConfig c = Config(96, k.mode, k.resolution);
    ASSERT_EQ(r.Initialize(&c), 0u);
    EXPECT_EQ(r.draftTable, k.table) << k.mode << " " << k.resolution;
  }
  // Another resolution keeps the table already chosen.
  CBaseDraftPolyLine r;
  ResamplerConfig c = Config(96, 2, 2);
  ASSERT_EQ(r.Initialize(&c), 0u);
  c = Config(96, 1, 1);
  ASSERT_EQ(r.Initialize(&c), 0u);
  EXPECT_EQ(r.draftTable, DraftTable3Phase);
  EXPECT_EQ(r.draftPhases, 3);
  // Each row sums to 2048 within one.
  for (const int16_t* t : {DraftTable4Phase, DraftTable3Phase})
    for (int p = 0; p < (t == DraftTable4Phase ? 4 : 3); ++p) {
      int sum = 0;
      for (int k = 0; k < 8; ++k) sum += t[p * 8 + k];
      EXPECT_LE(std::abs(sum - 2048), 1);
    }
}

}  // namespace
