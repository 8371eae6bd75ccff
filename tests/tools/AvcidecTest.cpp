// avcidec as a command: options, exit status, standard output, Y4M, frames
// that fail (reported, decoding goes on) and streams outside AVC-Intra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/RasterEncode.h"
#include "tests/support/TestPaths.h"

namespace {

using avcitest::BinDir;
using avcitest::RunCommand;
using avcitest::ScratchPath;
using avcitest::StreamPath;

std::string Avcidec() { return BinDir() + "/avcidec"; }

// A file that cannot be opened gives an empty vector and no test failure of its own; where that
// matters the tests check the size of what comes back.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One 1280x720 frame as --planes writes it: two bytes a sample, a full luma plane, then two chroma
// planes of half width and full height. That is 2 * (921600 + 921600) = 3686400 bytes.
constexpr size_t k720pFrameBytes = 2 * (1280 * 720 + 2 * 640 * 720);

TEST(Avcidec, UsageErrorsAndHelp) {
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"--help", 0},
      {"", 2},
      {"--planes " + StreamPath("3410_testsrc", ".264"), 2},  // no output
      {"--bogus x -o /dev/null", 2},
      {"--frames x " + StreamPath("3410_testsrc", ".264") + " -o /dev/null", 2},
      {"/nonexistent/stream.264 -o /dev/null", 2},
      {"a.264 b.264 -o /dev/null", 2},
  };
  for (const Case& c : cases) {
    std::string err;
    // Standard output is discarded, so the text in err cannot come from there; the message has to
    // arrive as an error message.
    EXPECT_EQ(RunCommand(Avcidec() + " " + c.args + " >/dev/null", &err), c.status) << c.args << "\n" << err;
    if (c.status == 2) {
      EXPECT_NE(err, "") << c.args;
    }
  }
}

// The stream holds two frames, so a limit of one must give exactly the first half of the unlimited
// output, and "-o -" must give the same bytes as a named file.
TEST(Avcidec, FrameLimitAndStandardOutput) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  const std::string one = ScratchPath("one.yuv"), all = ScratchPath("all.yuv"), piped = ScratchPath("piped.yuv");
  std::string err;
  ASSERT_EQ(RunCommand(Avcidec() + " --planes --frames 1 " + in + " -o " + one, &err), 0) << err;
  ASSERT_EQ(RunCommand(Avcidec() + " --planes " + in + " -o " + all, &err), 0) << err;
  ASSERT_EQ(RunCommand(Avcidec() + " --planes " + in + " -o - > " + piped, &err), 0) << err;
  const std::vector<uint8_t> a = ReadAll(one), b = ReadAll(all), c = ReadAll(piped);
  EXPECT_EQ(a.size(), k720pFrameBytes);
  EXPECT_EQ(b.size(), 2 * k720pFrameBytes);
  EXPECT_TRUE(b == c) << "standard output differs from the file";
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
  for (const std::string& p : {one, all, piped}) std::remove(p.c_str());
}

TEST(Avcidec, Y4mCarriesTheStreamsRateAndTheSamePlanes) {
  struct Case {
    const char* stem;
    const char* header;
  } cases[] = {
      {"3414_testsrc", "YUV4MPEG2 W1280 H720 F60000:1001 Ip A1:1 C422p10 XYSCSS=422P10\n"},
      {"3417_noise", "YUV4MPEG2 W1920 H1080 F25:1 Ip A1:1 C422p10 XYSCSS=422P10\n"},
  };
  for (const Case& c : cases) {
    const std::string y4m = ScratchPath(std::string(c.stem) + ".y4m"), raw = ScratchPath("y4m_back.yuv");
    std::string err;
    // the checking mode: the core's planes as Y4M
    ASSERT_EQ(RunCommand(Avcidec() + " --planes --y4m " + StreamPath(c.stem, ".264") + " -o " + y4m, &err), 0) << err;
    const std::vector<uint8_t> bytes = ReadAll(y4m);
    const std::string header(c.header);
    // The size must be known before the next line forms begin() + header.size(), which would run
    // past the end of a shorter file.
    ASSERT_GE(bytes.size(), header.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    // ffmpeg reads it back into exactly our raw planes
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + y4m + " -f rawvideo -pix_fmt yuv422p10le " + raw, &err),
              0)
        << err;
    const std::string planes = ScratchPath("y4m_planes.yuv");
    // A second run without --y4m gives the bytes to compare with, so the Y4M framing has to be the
    // only difference between the two outputs.
    ASSERT_EQ(RunCommand(Avcidec() + " --planes " + StreamPath(c.stem, ".264") + " -o " + planes, &err), 0);
    EXPECT_TRUE(ReadAll(raw) == ReadAll(planes)) << c.stem;
    for (const std::string& p : {y4m, raw, planes}) std::remove(p.c_str());
  }
}

TEST(Avcidec, AFailedFrameIsReportedAndDecodingGoesOn) {
  // frame 0, frame 1 with its slices cut short, frame 0 again
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(StreamPath("3410_testsrc", ".264"));
  ASSERT_FALSE(stream.empty());
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_GE(aus.size(), 2u);
  // Copies the units back to back and adds nothing between them, so the result can only be split
  // again if each unit's bytes include its start code.
  auto append = [](std::vector<uint8_t>& out, const std::vector<avci_tool::NalUnit>& au, bool cut) {
    for (const auto& n : au) {
      size_t size = n.size;
      // Only slices lose their second half. The other units stay whole and the beginning of each
      // slice survives, so the frame is still found in the stream and fails while it is being
      // decoded.
      if (cut && avci_tool::IsSlice(n)) size = size / 2;
      out.insert(out.end(), n.data, n.data + size);
    }
  };
  std::vector<uint8_t> damaged;
  append(damaged, aus[0], false);
  append(damaged, aus[1], true);
  append(damaged, aus[0], false);
  const std::string in = ScratchPath("damaged.264"), out = ScratchPath("damaged.yuv");
  WriteAll(in, damaged);
  std::string err;
  // Status 1 means that decoding failed; usage errors give 2.
  EXPECT_EQ(RunCommand(Avcidec() + " --planes " + in + " -o " + out, &err), 1);
  // a slice that runs out of data reads past its end: an error in the bitstream
  EXPECT_NE(err.find("frame 1 failed: -1 H264IFRAMEDECODER Error in Bitstream"), std::string::npos) << err;
  EXPECT_EQ(err.find("frame 0"), std::string::npos) << err;
  EXPECT_EQ(err.find("frame 2"), std::string::npos) << err;
  const std::vector<uint8_t> planes = ReadAll(out);
  // The failed frame still takes up its place in the output, so three frames are written. The
  // check also keeps the iterators below in range: the third frame begins at 2 * 3686400 =
  // 7372800.
  ASSERT_EQ(planes.size(), 3 * k720pFrameBytes);
  EXPECT_TRUE(std::equal(planes.begin(), planes.begin() + k720pFrameBytes, planes.begin() + 2 * k720pFrameBytes))
      << "the frame after the failed one decodes as before";
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(Avcidec, RgbOutputsRawInBothOrders) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  // The lambda returns a value, so it can only use EXPECT; the ASSERT macros need a function
  // returning void. A failed run therefore continues, and the size checks below stop the test
  // before any pixel is indexed.
  auto run = [&](const std::string& args, const std::string& out) {
    std::string err;
    const int rc = RunCommand(Avcidec() + " --frames 1 " + args + " " + in + " -o " + out, &err);
    EXPECT_EQ(rc, 0) << args << "\n" << err;
    std::vector<uint8_t> bytes = ReadAll(out);
    std::remove(out.c_str());
    return bytes;
  };
  const size_t pixels = 1280 * 720;
  const std::vector<uint8_t> bgra = run("--output rgb8", ScratchPath("rgb8.raw"));
  const std::vector<uint8_t> argb = run("--output rgb8 --rgb-order argb", ScratchPath("rgb8a.raw"));
  const std::vector<uint8_t> w16 = run("--rgb-order bgra --output rgb16", ScratchPath("rgb16.raw"));
  const std::vector<uint8_t> w10 = run("--output rgb10", ScratchPath("rgb10.raw"));
  const std::vector<uint8_t> w214 = run("--output rgb2.14", ScratchPath("rgb214.raw"));
  ASSERT_EQ(bgra.size(), pixels * 4);
  ASSERT_EQ(argb.size(), pixels * 4);
  ASSERT_EQ(w16.size(), pixels * 8);
  ASSERT_EQ(w10.size(), pixels * 8);
  ASSERT_EQ(w214.size(), pixels * 8);
  // Reads 16-bit word i, low byte first.
  auto word = [](const std::vector<uint8_t>& v, size_t i) { return uint32_t(v[2 * i] | (v[2 * i + 1] << 8)); };
  for (size_t p = 0; p < pixels; ++p) {
    // B G R A against A R G B; alpha opaque.
    ASSERT_EQ(bgra[4 * p + 3], 255);
    ASSERT_EQ(argb[4 * p], 255);
    // The two orders are mirror images within a pixel: byte c of one is byte 3 - c of the other,
    // so B is at 0 and at 3.
    for (int c = 0; c < 3; ++c) ASSERT_EQ(bgra[4 * p + c], argb[4 * p + 3 - c]) << p;
    for (int c = 0; c < 4; ++c) {
      const uint32_t v = word(w16, 4 * p + c);
      // The 10-bit form is the 16-bit word with its low six bits cleared, for example 60427
      // becomes 60416. Alpha stays 65535 and is not masked.
      ASSERT_EQ(word(w10, 4 * p + c), c == 3 ? 65535 : (v & 0xFFC0)) << p;
      // The word is halved, scaled and shifted down, so 4096 gives 2169 >> 12 = 0 and 60160 gives
      // 67110777 >> 12 = 16384, which is 1.0 in 2.14. Words below black go negative (0 gives
      // -1197), hence the signed comparison.
      ASSERT_EQ(int16_t(word(w214, 4 * p + c)), c == 3 ? 16384 : int16_t((int32_t(v >> 1) * 2394 - 4900743) >> 12)) << p;
      if (c < 3) {
        // Eight bits are the word rounded to nearest. From 65408 upwards the rounding reaches 256,
        // so the minimum with 255 is needed.
        ASSERT_EQ(bgra[4 * p + c], std::min<uint32_t>(255, (v + 128) >> 8)) << p;
      }
    }
  }
  // RGB is raw and full resolution only; the order must be one of the two.
  for (const std::string& args : {"--output rgb8 " + in + " -o " + ScratchPath("x.y4m"),
                                 "--output rgb16 --resolution 2 " + in + " -o /dev/null",
                                 "--output rgb8 --rgb-order rgba " + in + " -o /dev/null"}) {
    std::string err;
    // The first case has no --y4m option: the .y4m ending of the output name is enough for RGB to
    // be refused.
    EXPECT_EQ(RunCommand(Avcidec() + " " + args, &err), 2) << args;
    EXPECT_NE(err, "") << args;
  }
  std::remove(ScratchPath("x.y4m").c_str());
}

// The YCbCr rasters raw, two frames each, at each raster's default pitch:
// the core's planes (--planes) in the raster, clamped to 4..1019 where the
// SIMD classes clamp; Y4M takes none of them.
TEST(Avcidec, YuvRastersRawCarryTheCoresPlanes) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  auto run = [&](const std::string& args, const std::string& name) {
    const std::string out = ScratchPath(name + ".raw");
    std::string err;
    EXPECT_EQ(RunCommand(Avcidec() + " --frames 2 " + args + " " + in + " -o " + out, &err), 0) << args << err;
    std::vector<uint8_t> bytes = ReadAll(out);
    std::remove(out.c_str());
    return bytes;
  };
  const uint32_t W = 1280, H = 720;
  const std::vector<uint8_t> planes = run("--planes", "planes");
  ASSERT_EQ(planes.size(), 2 * k720pFrameBytes);
  // Sample i of a plane in frame f, read low byte first. The chroma planes follow the luma plane,
  // so frame 1, plane 2, sample 0 is at 3686400 + 2 * (921600 + 460800) = 6451200.
  auto sample = [&](size_t f, size_t plane, size_t i) {
    const size_t at = f * k720pFrameBytes + 2 * ((plane == 0 ? 0 : W * H + (plane - 1) * (W / 2) * H) + i);
    return int32_t(planes[at] | planes[at + 1] << 8);
  };
  struct Kind { const char* name; uint32_t type; size_t pitch, frameBytes; bool clamp; };
  // Pitches and sizes are in bytes. The split raster has a quarter-size plane in front of its main
  // plane, hence 5/4: 1843200 becomes 2304000. A v210 line is padded to whole groups of 48 pixels
  // in 128 bytes: 1280 pixels need 27 groups, 3456 bytes.
  const Kind kinds[] = {{"2.14", 8, W * 4, size_t(W) * 4 * H, true},
                        {"split", 64, W * 2, size_t(W) * 2 * H * 5 / 4, true},
                        {"float", 32, W * 8, size_t(W) * 8 * H, false},
                        {"v210", 1024, 3456, size_t(3456) * H, false}};
  for (const Kind& k : kinds) {
    const std::vector<uint8_t> got = run(std::string("--output ") + k.name, k.name);
    ASSERT_EQ(got.size(), 2 * k.frameBytes) << k.name;
    // Bytes that the line encoder leaves alone, such as line padding, are thus expected to be zero
    // in the output, in both frames.
    std::vector<uint8_t> want(got.size(), 0);  // the host clears its buffer once
    for (size_t f = 0; f < 2; ++f) {
      for (uint32_t r = 0; r < H; ++r) {
        // The line's samples interleaved as luma, plane 1, luma, plane 2, four for each pair of
        // pixels, so 2560 for a line.
        std::vector<int32_t> s;
        for (uint32_t m = 0; m < W / 2; ++m)
          for (int32_t x : {sample(f, 0, r * W + 2 * m), sample(f, 1, r * (W / 2) + m), sample(f, 0, r * W + 2 * m + 1),
                            sample(f, 2, r * (W / 2) + m)})
            s.push_back(x);
        uint8_t* frame = want.data() + f * k.frameBytes;
        uint8_t* msb = frame + (k.type == 64 ? size_t(H) * k.pitch / 4 : 0) + r * k.pitch;
        avcitest::EncodeRasterLine(k.type, 2, k.clamp, s, msb, frame + r * k.pitch / 4);
      }
    }
    // Both vectors have the same size, so the scan stays in range, and on a mismatch the failure
    // shows the offset of the first wrong byte.
    size_t at = 0;
    while (at < got.size() && got[at] == want[at]) ++at;
    EXPECT_EQ(at, got.size()) << k.name << ": first difference";
  }
  std::string err;
  EXPECT_EQ(RunCommand(Avcidec() + " --output v210 " + in + " -o " + ScratchPath("x.y4m"), &err), 2);
  std::remove(ScratchPath("x.y4m").c_str());
}

TEST(Avcidec, RefusesIntra4x4And16x16Streams) {
  // A High 4:2:2 intra stream without the AVC-Intra settings: Intra 4x4 and
  // 16x16 macroblocks, which this decoder does not decode.
  const std::string x264 = ScratchPath("plain_x264.264"), out = ScratchPath("plain_x264.yuv");
  std::string err;
  // Needs ffmpeg and x264 on the path. With --keyint 1 each frame is intra, and --no-8x8dct rules
  // out Intra 8x8, which leaves the 4x4 and 16x16 macroblocks this test is about.
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3 "
                       "-pix_fmt yuv422p10le -strict -1 -f yuv4mpegpipe - | x264 --quiet --output-depth 10 "
                       "--output-csp i422 --keyint 1 --no-cabac --no-8x8dct --demuxer y4m -o " +
                           x264 + " -",
                       &err),
            0)
      << err;
  // the reference decoder takes it
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + x264 + " -f null -", &err), 0) << err;
  EXPECT_EQ(RunCommand(Avcidec() + " --planes " + x264 + " -o " + out, &err), 1);
  // The text stops at the minus sign: any negative code will do, but each of the three frames must
  // be reported, so one refusal does not end the run.
  for (int f = 0; f < 3; ++f)
    EXPECT_NE(err.find("frame " + std::to_string(f) + " failed: -"), std::string::npos) << err;

  // and the core refuses every frame with an error code
  const std::vector<uint8_t> stream = ReadAll(x264);
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_EQ(aus.size(), 3u);
  // One decoder takes all three access units, so the second and third are refused by an object
  // that has already failed, and the guards are checked after the last of them.
  avci_tool::FrameDecoder decoder;
  for (const auto& au : aus) EXPECT_LT(decoder.DecodeAccessUnit(au), 0);
  EXPECT_TRUE(decoder.GuardsIntact());
  std::remove(x264.c_str());
  std::remove(out.c_str());
}

}  // namespace
