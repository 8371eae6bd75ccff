// The engine against the independent decoder: for the streams of every
// format, handed frame by frame with their own parameter sets left in, the
// engine's planes equal the reference decode of the same frames with the
// built-in parameter sets of the format spliced in, at 1, 3, 10 and 16
// lanes. The formatted outputs equal bytes built here from those planes,
// and the stretched planes of the class 50 formats equal the plain
// resampler applied to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "host/HostDecoder.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/RasterEncode.h"
#include "tests/support/TestPaths.h"
#include "transform/OutputGeometry.h"
#include "transform/Resampler.h"
#include "transform/TransformFactory.h"

namespace {

using enginetest::Picture;

uint16_t Word10(uint16_t x) {
  uint32_t v = static_cast<uint32_t>(x) << 6;
  return static_cast<uint16_t>(std::min<uint32_t>(0xFEFF, std::max<uint32_t>(0x0100, v)));
}
uint8_t Byte8(uint16_t x) {
  uint32_t v = std::min<uint32_t>(255, (static_cast<uint32_t>(x) + 2) >> 2);
  return static_cast<uint8_t>(std::min<uint32_t>(254, std::max<uint32_t>(1, v)));
}
uint8_t Byte8Direct(uint16_t x) { return static_cast<uint8_t>(std::min<uint32_t>(255, (x + 2u) >> 2)); }

// One output line of a formatted picture: luma, and the chroma line it uses.
struct LineSource {
  std::vector<uint16_t> y, cb, cr;
};

// Full-resolution lines of a picture as the formatters build them: 4:2:2
// planes line by line; 4:2:0 planes as two interleaved fields, each field's
// chroma brought to one line per field line.
std::vector<LineSource> FullResolutionLines(const Picture& p, bool progressive) {
  std::vector<LineSource> lines(p.height);
  const uint32_t cw = p.chromaWidth;
  auto chromaRow = [&](const std::vector<uint16_t>& plane, uint32_t row) {
    return std::vector<uint16_t>(plane.begin() + static_cast<size_t>(row) * cw,
                                 plane.begin() + static_cast<size_t>(row + 1) * cw);
  };
  auto avg = [](const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    std::vector<uint16_t> r(a.size());
    for (size_t i = 0; i < a.size(); ++i) r[i] = static_cast<uint16_t>((a[i] + b[i] + 1) >> 1);
    return r;
  };
  for (uint32_t r = 0; r < p.height; ++r) {
    LineSource& l = lines[r];
    l.y.assign(p.y.begin() + static_cast<size_t>(r) * p.width,
               p.y.begin() + static_cast<size_t>(r + 1) * p.width);
    if (p.chromaHeight == p.height) {
      l.cb = chromaRow(p.cb, r);
      l.cr = chromaRow(p.cr, r);
      continue;
    }
    if (progressive) {
      // A progressive picture's chroma is brought to 4:2:2 within the frame:
      // even rows take chroma row r / 2, odd rows average their two
      // neighbours (the last row repeats the last chroma row).
      const uint32_t m = r / 2;
      const bool last = m + 1 >= p.chromaHeight;
      l.cb = (r % 2 == 0 || last) ? chromaRow(p.cb, m) : avg(chromaRow(p.cb, m), chromaRow(p.cb, m + 1));
      l.cr = (r % 2 == 0 || last) ? chromaRow(p.cr, m) : avg(chromaRow(p.cr, m), chromaRow(p.cr, m + 1));
      continue;
    }
    const uint32_t f = r & 1, j = r >> 1;
    const uint32_t fieldLines = p.height / 2, fieldChroma = p.chromaHeight / 2;
    auto c = [&](const std::vector<uint16_t>& plane, uint32_t m) { return chromaRow(plane, 2 * m + f); };
    for (int comp = 0; comp < 2; ++comp) {
      const std::vector<uint16_t>& plane = comp == 0 ? p.cb : p.cr;
      std::vector<uint16_t> v;
      if (f == 0) {
        const uint32_t m = j / 2;
        v = (j % 2 == 0 || j == fieldLines - 1 || m + 1 >= fieldChroma) ? c(plane, m)
                                                                        : avg(c(plane, m), c(plane, m + 1));
      } else {
        const uint32_t m = j / 2;
        v = (j % 2 == 1) ? c(plane, m) : (j == 0 ? c(plane, 0) : avg(c(plane, m - 1), c(plane, m)));
      }
      (comp == 0 ? l.cb : l.cr) = v;
    }
  }
  return lines;
}

enum class Packing { k10In16, k8Bit, k8BitDirect };

// The expected output raster at full resolution (component order 1).
std::vector<uint8_t> ExpectedFull(const Picture& p, Packing packing, uint32_t pitch, bool progressive) {
  const std::vector<LineSource> lines = FullResolutionLines(p, progressive);
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * p.height, 0);
  for (uint32_t r = 0; r < p.height; ++r) {
    uint8_t* d = out.data() + static_cast<size_t>(r) * pitch;
    const LineSource& l = lines[r];
    for (uint32_t x = 0; x < p.width / 2; ++x) {
      const uint16_t v[4] = {l.y[2 * x], l.cb[x], l.y[2 * x + 1], l.cr[x]};
      for (int k = 0; k < 4; ++k) {
        if (packing == Packing::k10In16) {
          const uint16_t w = Word10(v[k]);
          d[8 * x + 2 * k] = static_cast<uint8_t>(w);
          d[8 * x + 2 * k + 1] = static_cast<uint8_t>(w >> 8);
        } else {
          d[4 * x + k] = packing == Packing::k8Bit ? Byte8(v[k]) : Byte8Direct(v[k]);
        }
      }
    }
  }
  return out;
}

// The expected 8-bit raster at divisor d, with the formatters' or the
// core's own byte rounding (packing k8Bit or k8BitDirect). 4:2:2 planes
// decimate the frame from its first row whichever single field the output
// names.
// 4:2:0 planes give one field, formatted in bands of 16 field rows (field
// 0 the even rows, field 1 the odd rows). An interlaced field takes its own
// chroma rows: at half resolution field row j of a band takes field chroma
// row j / 2 in the first field and (j - 1) / 2 in the second (0 for a
// band's first row); at quarter resolution output line t takes field row 2t
// and field chroma row t. A progressive picture's lines take the frame's
// chroma rows: at half resolution line t takes chroma row t in both fields;
// at quarter resolution chroma row 2t in the first field and the average of
// chroma rows 2t and 2t + 1 in the second.
std::vector<uint8_t> ExpectedReduced(const Picture& p, uint32_t d, uint32_t pitch, uint32_t field,
                                     bool progressive, Packing packing) {
  auto byte = [packing](uint16_t x) { return packing == Packing::k8BitDirect ? Byte8Direct(x) : Byte8(x); };
  const bool is420 = p.chromaHeight != p.height;
  const uint32_t lines = p.height / d;
  std::vector<uint8_t> out(static_cast<size_t>(pitch) * lines, 0);
  for (uint32_t t = 0; t < lines; ++t) {
    uint32_t lumaRow = d * t;
    uint32_t chromaA = d * t, chromaB = d * t;
    if (is420 && progressive) {
      lumaRow = d * t + field;
      chromaA = chromaB = d == 2 ? t : 2 * t;
      if (d == 4 && field == 1) chromaB = 2 * t + 1;
    } else if (is420) {
      const uint32_t fieldRow = d == 2 ? t : 2 * t;
      lumaRow = 2 * fieldRow + field;
      uint32_t fieldChroma = t;
      if (d == 2) fieldChroma = field == 0 ? t / 2 : (t % 16 == 0 ? t / 2 : (t - 1) / 2);
      chromaA = chromaB = 2 * fieldChroma + field;
    }
    uint8_t* o = out.data() + static_cast<size_t>(t) * pitch;
    for (uint32_t m = 0; m < p.width / (2 * d); ++m) {
      const size_t yl = static_cast<size_t>(lumaRow) * p.width;
      const size_t ca = static_cast<size_t>(chromaA) * p.chromaWidth + d * m;
      const size_t cb = static_cast<size_t>(chromaB) * p.chromaWidth + d * m;
      o[4 * m + 0] = byte(p.y[yl + 2 * d * m]);
      o[4 * m + 1] = byte(static_cast<uint16_t>((p.cb[ca] + p.cb[cb] + 1) >> 1));
      o[4 * m + 2] = byte(p.y[yl + 2 * d * m + d]);
      o[4 * m + 3] = byte(static_cast<uint16_t>((p.cr[ca] + p.cr[cb] + 1) >> 1));
    }
  }
  return out;
}

// First differing byte of the written part of each line.
std::string CompareRaster(const std::vector<uint8_t>& expected, const uint8_t* got, uint32_t pitch,
                          uint32_t lines, uint32_t lineBytes) {
  for (uint32_t r = 0; r < lines; ++r) {
    const uint8_t* e = expected.data() + static_cast<size_t>(r) * pitch;
    const uint8_t* g = got + static_cast<size_t>(r) * pitch;
    for (uint32_t b = 0; b < lineBytes; ++b)
      if (e[b] != g[b])
        return "line " + std::to_string(r) + " byte " + std::to_string(b) + ": expected " +
               std::to_string(e[b]) + " got " + std::to_string(g[b]);
  }
  return "";
}

// A 64-byte-aligned output buffer.
struct Output {
  explicit Output(size_t bytes) : raw(bytes + 64, 0xA5) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t{63}); }
  std::vector<uint8_t> raw;
};

// The interlaced (MBAFF) formats, 3405, 3406, 3415 and 3416.
bool Interlaced(uint32_t id) {
  const uint32_t row = (id - 3400) % 10;
  return row == 5 || row == 6;
}

// The engine's stretched planes of a class 50 frame (raster geometry 1),
// written whole by the stretching stage.
bool DecodeStretched(enginetest::Implementor& imp, uint32_t id, const std::vector<uint8_t>& frame, Picture* out) {
  if (enginetest::Configure(imp.object.get(), id, enginetest::MakeUncompInfo(8, 4, 1, 64, 1), 3) != 0) return false;
  if (imp.engine->SetFusedStretch(false) != 0) return false;
  const uint32_t H = imp.engine->Height();
  Output buffer(static_cast<size_t>(imp.engine->LineBytes()) * H);
  if (imp.object->Decode(frame.data(), buffer.data(), static_cast<uint32_t>(frame.size())) != 0) return false;
  *out = enginetest::EnginePlanes(imp.engine, H, true);
  return true;
}

class EngineOracle : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EngineOracle, PlanesEqualTheReferenceAtEveryLaneCount) {
  const uint32_t id = GetParam();
  int checked = 0;
  for (const char* src : {"testsrc", "noise"}) {
    const std::string stem = std::to_string(id) + "_" + src;
    if (!enginetest::StreamExists(stem)) continue;
    const std::vector<Picture> ref = enginetest::BuiltInReference(stem, id);
    const auto frames = enginetest::StreamFrames(stem);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(ref.size(), frames.size()) << stem << ": reference pictures";
    for (uint32_t lanes : {1u, 3u, 10u, 16u}) {
      SCOPED_TRACE(stem + " lanes " + std::to_string(lanes));
      enginetest::Implementor imp = enginetest::MakeImplementor();
      const UncompInfo_t out = enginetest::MakeUncompInfo(8, 4, 1, 64);
      ASSERT_EQ(0, enginetest::Configure(imp.object.get(), id, out, lanes));
      Output buffer(static_cast<size_t>(imp.engine->LineBytes()) * imp.engine->Height());
      for (size_t f = 0; f < frames.size(); ++f) {
        const int32_t rc = imp.object->Decode(frames[f].data(), buffer.data(),
                                              static_cast<uint32_t>(frames[f].size()));
        ASSERT_EQ(0, rc) << "frame " << f;
        const Picture got = enginetest::EnginePlanes(imp.engine, ref[f].height, false);
        const std::string diff = enginetest::ComparePictures(got, ref[f]);
        ASSERT_EQ("", diff) << "frame " << f;
        ++checked;
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no stream of this format decodes with its built-in sets";
}

// Formatted outputs of one stream's first frame against bytes built from the
// decoded planes.
TEST_P(EngineOracle, FormattedOutputFollowsThePlanes) {
  const uint32_t id = GetParam();
  const std::string stem = std::to_string(id) + "_testsrc";
  if (!enginetest::StreamExists(stem)) GTEST_SKIP();
  const auto frames = enginetest::StreamFrames(stem);
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t>& frame = frames[0];
  const bool class100 = id >= 3410;

  // The planes, decoded and stretched.
  enginetest::Implementor imp = enginetest::MakeImplementor();
  ASSERT_EQ(0, enginetest::Configure(imp.object.get(), id, enginetest::MakeUncompInfo(8, 4, 1, 64), 3));
  const uint32_t H = imp.engine->Height();
  {
    Output buffer(static_cast<size_t>(imp.engine->LineBytes()) * H);
    ASSERT_EQ(0, imp.object->Decode(frame.data(), buffer.data(), static_cast<uint32_t>(frame.size())));
  }
  const Picture planes = enginetest::EnginePlanes(imp.engine, H, false);
  Picture stretched;
  if (!class100) {
    ASSERT_TRUE(DecodeStretched(imp, id, frame, &stretched));
  }

  // Reduced resolution (8-bit packed, the one output offered there) in both
  // single-field orders: the class 100 720p format (which the core writes
  // itself), and of class 50 the 1080p and the 1080i formats (also with the
  // alias codes), unstretched and stretched.
  const bool reduced100 = id == 3410;
  const bool reduced50 = id == 3407 || id == 3405;
  struct Case {
    const char* name;
    uint32_t type, resolution, order, raster;
    bool run;
  };
  const Case cases[] = {
      {"10-bit-in-16 full", 4, 1, 64, 0, true},
      {"8-bit packed full", 1, 1, 64, 0, true},
      {"separate fields, first field first", 4, 1, 128, 0, true},
      {"separate fields, second field first", 4, 1, 256, 0, true},
      {"half", 1, 2, 512, 0, reduced100 || reduced50},
      {"quarter", 1, 4, 512, 0, reduced100 || reduced50},
      {"half, second field", 1, 2, 1024, 0, reduced100 || reduced50},
      {"quarter, second field", 1, 4, 1024, 0, reduced100 || reduced50},
      {"half, first field, code 16, 8-bit", 1, 2, 16, 0, reduced50},
      {"quarter, second field, code 32, 8-bit", 1, 4, 32, 0, reduced50},
      {"half, stretched", 1, 2, 512, 1, reduced50},
      {"quarter, second field, stretched", 1, 4, 1024, 1, reduced50},
  };
  for (const Case& c : cases) {
    if (!c.run) continue;
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, enginetest::Configure(imp.object.get(), id,
                                       enginetest::MakeUncompInfo(8, c.type, c.resolution, c.order, c.raster),
                                       3));
    const uint32_t pitch = imp.engine->LineBytes();
    const uint32_t lines = H / c.resolution;
    Output buffer(static_cast<size_t>(pitch) * H);
    ASSERT_EQ(0, imp.object->Decode(frame.data(), buffer.data(), static_cast<uint32_t>(frame.size())));
    const Picture& source = c.raster == 1 ? stretched : planes;
    std::vector<uint8_t> expected;
    uint32_t lineBytes;
    if (c.resolution == 1) {
      const Packing packing = c.type == 4 ? Packing::k10In16 : class100 ? Packing::k8BitDirect : Packing::k8Bit;
      expected = ExpectedFull(planes, packing, pitch, !Interlaced(id));
      lineBytes = planes.width * (c.type == 4 ? 4 : 2);
      if (c.order == 128 || c.order == 256) {
        // The even rows form one block of H / 2 lines, the odd rows the
        // other; the first field's block first for 128, second for 256.
        std::vector<uint8_t> fields(expected.size());
        const uint32_t half = H / 2;
        for (uint32_t r = 0; r < 2 * half; ++r) {
          const uint32_t block = (r & 1) ^ (c.order == 256 ? 1u : 0u);
          std::memcpy(&fields[(static_cast<size_t>(block) * half + r / 2) * pitch],
                      &expected[static_cast<size_t>(r) * pitch], pitch);
        }
        expected.swap(fields);
      }
    } else {
      const uint32_t field = c.order == 1024 || c.order == 32 ? 1 : 0;
      expected = ExpectedReduced(source, c.resolution, pitch, field, !Interlaced(id),
                                 class100 ? Packing::k8BitDirect : Packing::k8Bit);
      lineBytes = 2 * source.width / c.resolution;
    }
    EXPECT_EQ("", CompareRaster(expected, buffer.data(), pitch, lines, lineBytes));
  }
}

// Class 50 with raster geometry 1: the stretched planes are the plain
// resampler's lines of the decoded planes.
TEST_P(EngineOracle, StretchedPlanesFollowThePlainResampler) {
  const uint32_t id = GetParam();
  const std::string stem = std::to_string(id) + "_testsrc";
  if (id >= 3410 || !enginetest::StreamExists(stem)) GTEST_SKIP();
  const auto frames = enginetest::StreamFrames(stem);
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t>& frame = frames[0];
  enginetest::Implementor imp = enginetest::MakeImplementor();
  ASSERT_EQ(0, enginetest::Configure(imp.object.get(), id, enginetest::MakeUncompInfo(8, 4, 1, 64), 2));
  const uint32_t H = imp.engine->Height();
  Output raw(static_cast<size_t>(imp.engine->LineBytes()) * H);
  ASSERT_EQ(0, imp.object->Decode(frame.data(), raw.data(), static_cast<uint32_t>(frame.size())));
  Picture planes = enginetest::EnginePlanes(imp.engine, H, false);

  for (uint32_t lanes : {1u, 10u}) {
    ASSERT_EQ(0, enginetest::Configure(imp.object.get(), id, enginetest::MakeUncompInfo(8, 4, 1, 64, 1), lanes));
    ASSERT_TRUE(imp.engine->Resampling());
    ASSERT_EQ(0, imp.engine->SetFusedStretch(false));  // the stretched planes written whole
    Output buffer(static_cast<size_t>(imp.engine->LineBytes()) * H);
    ASSERT_EQ(0, imp.object->Decode(frame.data(), buffer.data(), static_cast<uint32_t>(frame.size())));
    const Picture got = enginetest::EnginePlanes(imp.engine, H, true);

    CTransformFactory factory;
    factory.SetUseBase(1);
    CResampler* plain = factory.CreateResampler(1);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(0u, plain->Initialize(&imp.engine->ResamplerSetup()));
    Picture expected;
    expected.width = got.width;
    expected.height = H;
    expected.chromaWidth = got.width / 2;
    expected.chromaHeight = planes.chromaHeight;
    expected.y.resize(static_cast<size_t>(got.width) * H);
    expected.cb.resize(static_cast<size_t>(expected.chromaWidth) * expected.chromaHeight);
    expected.cr.resize(expected.cb.size());
    for (uint32_t r = 0; r < H; ++r) {
      std::vector<int16_t> src(planes.y.begin() + static_cast<size_t>(r) * planes.width,
                               planes.y.begin() + static_cast<size_t>(r + 1) * planes.width);
      ASSERT_EQ(0u, plain->ResampleLine(src.data(), reinterpret_cast<int16_t*>(&expected.y[static_cast<size_t>(r) * got.width]),
                                        1, &ResampleFilter3To4, 1));
    }
    for (uint32_t r = 0; r < expected.chromaHeight; ++r) {
      for (int c = 0; c < 2; ++c) {
        const std::vector<uint16_t>& sp = c == 0 ? planes.cb : planes.cr;
        std::vector<uint16_t>& dp = c == 0 ? expected.cb : expected.cr;
        std::vector<int16_t> src(sp.begin() + static_cast<size_t>(r) * planes.chromaWidth,
                                 sp.begin() + static_cast<size_t>(r + 1) * planes.chromaWidth);
        ASSERT_EQ(0u, plain->ResampleLine(src.data(), reinterpret_cast<int16_t*>(&dp[static_cast<size_t>(r) * expected.chromaWidth]),
                                          c == 0 ? 3 : 2, &ResampleFilter3To4, 1));
      }
    }
    delete plain;
    EXPECT_EQ("", enginetest::ComparePictures(got, expected)) << "lanes " << lanes;
  }
}

// The 2.14, split-plane, float and v210 outputs of the plug-in, through the
// stand-in host at 1 and 16 threads, against bytes built from ffmpeg's
// planes (class 100) or the engine's stretched planes (class 50), in the
// SIMD classes' clamps; the v210 output read back by ffmpeg's v210 decoder
// equals the planes' 4:2:2 lines.
TEST_P(EngineOracle, PluginRastersFollowThePlanes) {
  const uint32_t id = GetParam();
  const std::string stem = std::to_string(id) + "_testsrc";
  if (!enginetest::StreamExists(stem)) GTEST_SKIP();
  const auto frames = enginetest::StreamFrames(stem);
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t>& frame = frames[0];
  Picture source;
  if (id >= 3410) {
    const std::vector<Picture> ref = enginetest::BuiltInReference(stem, id);
    if (ref.empty()) GTEST_SKIP() << "no reference decode with the built-in sets";
    source = ref[0];
  } else {
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_TRUE(DecodeStretched(imp, id, frame, &source));
  }
  const std::vector<LineSource> lines = FullResolutionLines(source, !Interlaced(id));
  const uint32_t W = source.width, H = source.height;
  for (uint32_t type : {8u, 64u, 32u, 1024u}) {
    for (uint32_t threads : {1u, 16u}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " threads " << threads);
      avcihost::OutputChoice choice;
      choice.componentType = type;
      avcihost::HostDecoder decoder;
      std::string error;
      ASSERT_TRUE(decoder.Open(AVCI_MODULE_PATH, id, choice, threads, &error)) << error;
      ASSERT_EQ(decoder.Decode(frame.data(), frame.size()), 0u);
      const avcihost::OutputGeometry g = decoder.Geometry();
      ASSERT_EQ(g.width, W);
      ASSERT_EQ(g.lines, H);
      const std::vector<uint8_t> got(decoder.Picture(), decoder.Picture() + g.Bytes());
      EXPECT_TRUE(decoder.Close());

      std::vector<uint8_t> want(got.size(), 0);  // the host clears its buffer
      const uint32_t P = g.rowBytes;
      for (uint32_t r = 0; r < H; ++r) {
        std::vector<int32_t> samples;
        for (uint32_t m = 0; m < W / 2; ++m)
          for (uint16_t v : {lines[r].y[2 * m], lines[r].cb[m], lines[r].y[2 * m + 1], lines[r].cr[m]})
            samples.push_back(v);
        uint8_t* msb = want.data() + (type == 64 ? size_t(H) * P / 4 : 0) + size_t(r) * P;
        avcitest::EncodeRasterLine(type, choice.componentOrder, type == 8 || type == 64, samples, msb,
                                   want.data() + size_t(r) * P / 4);
      }
      size_t at = 0;
      while (at < got.size() && got[at] == want[at]) ++at;
      ASSERT_EQ(at, got.size()) << "first difference at byte " << at << " (pitch " << P << ")";

      if (type != 1024 || threads != 1) continue;
      const avcitest::ScratchFile rawFile(stem + ".v210"), yuvFile(stem + ".v210.yuv");
      const std::string& raw = rawFile.path();
      const std::string& yuv = yuvFile.path();
      FILE* f = std::fopen(raw.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(got.data(), 1, got.size(), f), got.size());
      std::fclose(f);
      std::string err;
      ASSERT_EQ(0, avcitest::RunCommand("ffmpeg -nostdin -loglevel error -y -f v210 -s " + std::to_string(W) + "x" +
                                            std::to_string(H) + " -i " + raw + " -f rawvideo -pix_fmt yuv422p10le " + yuv,
                                        &err))
          << err;
      const std::vector<uint8_t> back = avcitest::ReadFileOrFail(yuv);
      std::vector<uint8_t> planes;
      auto put = [&](uint16_t v) { planes.push_back(uint8_t(v)); planes.push_back(uint8_t(v >> 8)); };
      for (const LineSource& l : lines) for (uint16_t v : l.y) put(v);
      for (const LineSource& l : lines) for (uint16_t v : l.cb) put(v);
      for (const LineSource& l : lines) for (uint16_t v : l.cr) put(v);
      EXPECT_EQ("", avcitest::FirstPlaneDifference(back, planes, W, H, 2));
    }
  }
}

// The resampling and formatting stages split their bands into one run per
// lane: whatever the lane count (runs of uneven lengths, more lanes than
// some stages have bands), the whole output buffer is the same, also the
// bytes that no line covers.
TEST(EngineLaneRuns, OutputIsTheSameAtEveryLaneCount) {
  struct Case {
    uint32_t id;
    UncompInfo_t out;
  };
  const Case cases[] = {
      {3405, enginetest::MakeUncompInfo(8, 4, 1, 64)},      // 4:2:0, two fields of bands
      {3400, enginetest::MakeUncompInfo(8, 4, 1, 128, 1)},  // stretched, separate fields
      {3407, enginetest::MakeUncompInfo(8, 1, 4, 1024)},    // quarter resolution, second field
      {3410, enginetest::MakeUncompInfo(4, 4, 1, 256)},     // 4:2:2, matrix conversion
  };
  int checked = 0;
  for (const Case& c : cases) {
    const std::string stem = std::to_string(c.id) + "_noise";
    if (!enginetest::StreamExists(stem)) continue;
    SCOPED_TRACE(stem);
    const auto frames = enginetest::StreamFrames(stem);
    ASSERT_FALSE(frames.empty());
    std::vector<uint8_t> first;
    for (uint32_t lanes : {1u, 7u, 16u}) {
      enginetest::Implementor imp = enginetest::MakeImplementor();
      ASSERT_EQ(0, enginetest::Configure(imp.object.get(), c.id, c.out, lanes));
      Output buffer(static_cast<size_t>(imp.engine->LineBytes()) * imp.engine->Height());
      ASSERT_EQ(0, imp.object->Decode(frames[0].data(), buffer.data(), static_cast<uint32_t>(frames[0].size())));
      const std::vector<uint8_t> got(buffer.data(), buffer.data() + static_cast<size_t>(imp.engine->LineBytes()) *
                                                                        imp.engine->Height());
      if (lanes == 1) {
        first = got;
        continue;
      }
      ASSERT_EQ(first.size(), got.size());
      size_t at = 0;
      while (at < got.size() && got[at] == first[at]) ++at;
      EXPECT_EQ(got.size(), at) << "lanes " << lanes << ": first differing byte";
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no stream";
}

INSTANTIATE_TEST_SUITE_P(AllFormats, EngineOracle, ::testing::Range(3400u, 3420u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                           return std::to_string(i.param);
                         });

}  // namespace
