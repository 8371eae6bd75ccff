// RGB output through the plug-in module and the stand-in host: for every
// stream of the test set, each RGB raster at 1 and 16 threads equals bytes
// built here from the engine's decoded (and, for class 50, stretched) planes
// by the closed form of the SIMD classes; and, independently, the rgb8 output
// of the class 100 streams is within 2 of RGB computed here from the
// independent decoder's planes with the Rec.709 studio-range matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "host/HostDecoder.h"
#include "tests/support/RgbReference.h"
#include "tests/support/TestPaths.h"

namespace {

const char* kModule = AVCI_MODULE_PATH;

// Decides three things below: whether bottom-field-first streams are looked for, which field order
// code asks for separate fields, and whether the reference treats the picture as progressive.
bool Interlaced(uint32_t id) { return id == 3405 || id == 3406 || id == 3415 || id == 3416; }

// Names only, without looking for the files; callers skip the missing ones. For 3405 the result is
// four names, testsrc and noise each with and without _bff; for 3400 it is two.
std::vector<std::string> Stems(uint32_t id) {
  std::vector<std::string> stems;
  for (const char* src : {"testsrc", "noise"}) {
    stems.push_back(std::to_string(id) + "_" + src);
    if (Interlaced(id)) stems.push_back(std::to_string(id) + "_" + src + "_bff");
  }
  return stems;
}

// The planes the formatters see, frame by frame, from the engine itself.
std::vector<rgbref::Planes> EnginePlanes(uint32_t id, const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<rgbref::Planes> out;
  enginetest::Implementor imp = enginetest::MakeImplementor();
  // Raster geometry 1 makes the class 50 formats stretch to full width. The output format itself
  // hardly matters, since only the planes are read afterwards.
  if (enginetest::Configure(imp.object.get(), id, enginetest::MakeUncompInfo(8, 4, 1, 64, 1), 1) != 0 ||
      imp.engine->SetFusedStretch(false) != 0)  // stretched planes written whole
    return out;
  const uint32_t H = imp.engine->Height();
  std::vector<uint8_t> buffer(size_t(imp.engine->LineBytes()) * H + 16);
  // Moves up to the next 16-byte boundary: an address ending in 4 moves by 12, and the outer
  // remainder keeps an aligned one from moving by 16. The 16 spare bytes cover the largest move,
  // 15.
  uint8_t* aligned = buffer.data() + (16 - reinterpret_cast<uintptr_t>(buffer.data()) % 16) % 16;
  for (const auto& f : frames) {
    // A failed frame discards the earlier ones too, so the caller's comparison of plane and frame
    // counts fails and no shortened set is used.
    if (imp.object->Decode(f.data(), aligned, uint32_t(f.size())) != 0) return {};
    // Ids below 3410 are class 50, whose formatters read the stretched planes; the others read the
    // decoded ones. H crops the coded rows to the visible ones.
    const enginetest::Picture p = enginetest::EnginePlanes(imp.engine, H, id < 3410);
    rgbref::Planes q;
    q.width = p.width;
    q.height = p.height;
    // Equal luma and chroma row counts mean 4:2:2; 540 chroma rows against 1080 luma rows would
    // mean 4:2:0.
    q.is420 = p.chromaHeight != p.height;
    q.y = p.y;
    q.cb = p.cb;
    q.cr = p.cr;
    out.push_back(q);
  }
  return out;
}

struct RgbOut {
  const char* name;
  uint32_t type, order, fieldOrder;  // field order 0: the host's default; 4: separate fields
};
const RgbOut kOutputs[] = {{"rgb8", 1, 8, 0}, {"rgb16", 16, 4, 0}, {"rgb10", 4, 8, 0},
                           {"rgb2.14", 8, 8, 0}, {"rgb16 separate fields", 16, 8, 4}};

class RgbPlugin : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RgbPlugin, EveryRasterAtOneAndSixteenThreadsFollowsThePlanes) {
  const uint32_t id = GetParam();
  int checked = 0;
  for (const std::string& stem : Stems(id)) {
    if (!enginetest::StreamExists(stem)) continue;
    const auto frames = enginetest::StreamFrames(stem);
    ASSERT_FALSE(frames.empty()) << stem;
    const std::vector<rgbref::Planes> planes = EnginePlanes(id, frames);
    ASSERT_EQ(planes.size(), frames.size()) << stem;
    for (const RgbOut& o : kOutputs) {
      // Declared outside the thread loop: the pass with 1 thread fills it and the pass with 16 is
      // compared with the same bytes.
      std::vector<std::vector<uint8_t>> expected;
      for (uint32_t threads : {1u, 16u}) {
        SCOPED_TRACE(stem + " " + o.name + " threads " + std::to_string(threads));
        avcihost::OutputChoice choice;
        choice.colorSpace = 2;
        choice.componentType = o.type;
        choice.componentOrder = o.order;
        // Separate fields: code 4 for the interlaced rasters, 128 for the progressive ones.
        choice.fieldOrder = o.fieldOrder == 4 && !Interlaced(id) ? 128 : o.fieldOrder;
        avcihost::HostDecoder decoder;
        std::string error;
        ASSERT_TRUE(decoder.Open(kModule, id, choice, threads, &error)) << error;
        const avcihost::OutputGeometry g = decoder.Geometry();
        for (size_t f = 0; f < frames.size(); ++f) {
          ASSERT_EQ(decoder.Decode(frames[f].data(), frames[f].size()), 0u) << "frame " << f;
          if (expected.size() <= f) {
            rgbref::Output ro;
            ro.raster = rgbref::Raster(o.type);
            ro.order = o.order;
            // Taken from the host's geometry and not from the choice, because a choice of 0 leaves
            // the field order to the host.
            ro.fieldOrder = g.fieldOrder;
            ro.pitch = g.rowBytes;
            ro.progressive = !Interlaced(id);
            ASSERT_EQ(planes[f].width, g.width);
            // The reference is written into a buffer of g.Bytes(), so its own size must be known
            // to match before it is built.
            ASSERT_EQ(rgbref::RasterBytes(ro, g.width, planes[f].height), g.Bytes());
            expected.emplace_back(g.Bytes(), 0);
            rgbref::Reference(planes[f], ro, expected.back().data());
          }
          const uint8_t* got = decoder.Picture();
          size_t at = 0;
          while (at < g.Bytes() && got[at] == expected[f][at]) ++at;
          ASSERT_EQ(at, g.Bytes()) << "frame " << f << ": first difference at line " << at / g.rowBytes
                                   << " byte " << at % g.rowBytes;
          ++checked;
        }
        EXPECT_TRUE(decoder.Close());
      }
    }
  }
  // Without this, a format whose streams are all absent would pass with nothing compared.
  if (checked == 0) GTEST_SKIP() << "no stream of this format";
}

// The end of the range is exclusive, so the ids are 3400 to 3419.
INSTANTIATE_TEST_SUITE_P(Formats, RgbPlugin, ::testing::Range(3400u, 3420u));

// 8-bit RGB of the independent decoder's planes by the Rec.709 matrix scaled
// to keep video range, against the plug-in's rgb8 output on the pixels that
// carry their own chroma sample (the even ones).
class RgbAgainstIndependentDecoder : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RgbAgainstIndependentDecoder, Rgb8WithinTwoOnCositedPixels) {
  const uint32_t id = GetParam();
  // The factor s brings chroma, which spans 224 steps in 8-bit video range, to luma's 219, so the
  // RGB stays in video range: Y 940 with neutral chroma gives 940 / 4 = 235 in each component.
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb, s = 219.0 / 224.0;
  int checked = 0;
  for (const std::string& stem : Stems(id)) {
    if (!enginetest::StreamExists(stem)) continue;
    const auto frames = enginetest::StreamFrames(stem);
    const std::vector<uint8_t> yuv = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".yuv"));
    avcihost::OutputChoice choice;
    choice.colorSpace = 2;
    choice.componentType = 1;
    choice.componentOrder = 8;
    avcihost::HostDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(kModule, id, choice, 16, &error)) << error;
    const avcihost::OutputGeometry g = decoder.Geometry();
    // Luma takes w x h samples and each chroma plane half of that. For 1280 x 720 this makes
    // 1843200 samples, or 3686400 bytes at two bytes a sample.
    const size_t w = g.width, h = g.lines, frameSamples = w * h * 2;  // 4:2:2
    ASSERT_GE(yuv.size(), frameSamples * 2) << stem;
    int worst = 0;
    for (size_t f = 0; f < frames.size() && (f + 1) * frameSamples * 2 <= yuv.size(); ++f) {
      ASSERT_EQ(decoder.Decode(frames[f].data(), frames[f].size()), 0u) << stem << " frame " << f;
      // Reads little-endian 16-bit sample i, counted from the start of frame f.
      auto sample = [&](size_t i) {
        const size_t b = 2 * (f * frameSamples + i);
        return double(yuv[b] | (yuv[b + 1] << 8));
      };
      for (size_t r = 0; r < h; ++r) {
        const uint8_t* row = decoder.Picture() + r * g.rowBytes;
        for (size_t x = 0; x < w; x += 2) {
          const double Y = sample(r * w + x);
          // The planes lie in the order Y, Cb, Cr, so Cb starts at w x h and Cr half a luma plane
          // later. Subtracting 512 centres 10-bit chroma on zero.
          const double Cb = sample(w * h + r * (w / 2) + x / 2) - 512;
          const double Cr = sample(w * h + w * h / 2 + r * (w / 2) + x / 2) - 512;
          const double R = Y + 2 * (1 - kr) * s * Cr;
          const double G = Y - 2 * kb * (1 - kb) / kg * s * Cb - 2 * kr * (1 - kr) / kg * s * Cr;
          const double B = Y + 2 * (1 - kb) * s * Cb;
          // Component order 8 puts blue first in memory, followed by green, red and a fourth byte
          // that must be 255.
          const double ref[3] = {B, G, R};
          for (int c = 0; c < 3; ++c) {
            // Dividing by 4 goes from 10 to 8 bits, rounding halves up (942 / 4 = 235.5 becomes
            // 236), and the clamp catches colours that fall outside the byte range.
            const int want = int(std::min(255.0, std::max(0.0, std::floor(ref[c] / 4 + 0.5))));
            const int d = std::abs(int(row[4 * x + c]) - want);
            worst = std::max(worst, d);
            ASSERT_LE(d, 2) << stem << " frame " << f << " row " << r << " pixel " << x << " component " << c;
          }
          ASSERT_EQ(row[4 * x + 3], 255);
        }
      }
      ++checked;
    }
    EXPECT_TRUE(decoder.Close());
    // Records how near the limit a passing stream came; a difference above 2 ends the test before
    // this point.
    RecordProperty(stem + "_worst", worst);
  }
  if (checked == 0) GTEST_SKIP() << "no stream of this format";
}

// Only class 100: the sample offsets above assume 4:2:2 planes at the output width, which
// stretched or 4:2:0 formats do not have.
INSTANTIATE_TEST_SUITE_P(Class100, RgbAgainstIndependentDecoder, ::testing::Range(3410u, 3420u));

}  // namespace
