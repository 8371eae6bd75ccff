// avcidec as a user runs it: what it refuses before reading or writing
// (outputs the module does not write at reduced resolution, the module's
// options with --planes, an output that is the input file, a missing
// option value, a resolution outside 1, 2, 4), a format change in the
// stream or against --format, --frames 0, the Y4M names and sample aspect,
// --version and the installed layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AccessUnitFrames.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/TestPaths.h"

namespace {

using avcitest::BinDir;
using avcitest::Bytes;
using avcitest::Frame;
using avcitest::Frames;
using avcitest::Join;
using avcitest::ReadAll;
using avcitest::RunCommand;
using avcitest::ScratchPath;
using avcitest::StreamPath;
using avcitest::WriteAll;

std::string Avcidec() { return BinDir() + "/avcidec"; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every output kind at every resolution: at half and quarter resolution the
// module writes the 8-bit packed kinds alone; the others are refused before
// anything is written, with a message naming the choice.
TEST(AvcidecChoices, ReducedResolutionTakesOnlyThe8BitPackedKinds) {
  const std::string in = StreamPath("3410_testsrc", ".264");  // 1280x720
  struct Kind {
    const char* name;
    size_t bytesPerPixel;  // at full resolution
    bool reduced;          // written at half and quarter resolution
  } kinds[] = {{"8bit-cbycr", 2, true}, {"8bit-ycbcr", 2, true}, {"10bit", 4, false}, {"2.14", 4, false},
               {"split", 0, false},     {"float", 8, false},     {"v210", 0, false},  {"rgb8", 4, false},
               {"rgb16", 8, false},     {"rgb10", 8, false},     {"rgb2.14", 8, false}};
  const std::string out = ScratchPath("reduced.raw");
  for (const Kind& k : kinds) {
    for (uint32_t res : {1u, 2u, 4u}) {
      SCOPED_TRACE(std::string(k.name) + " at resolution " + std::to_string(res));
      std::remove(out.c_str());
      std::string err;
      const int rc = RunCommand(Avcidec() + " --frames 1 --output " + k.name + " --resolution " +
                                    std::to_string(res) + " " + in + " -o " + out,
                                &err);
      if (res == 1 || k.reduced) {
        EXPECT_EQ(rc, 0) << err;
        const Bytes got = ReadAll(out);
        EXPECT_FALSE(got.empty());
        if (k.bytesPerPixel != 0) {
          EXPECT_EQ(got.size(), k.bytesPerPixel * (1280 / res) * (720 / res));
        }
      } else {
        EXPECT_EQ(rc, 2) << err;
        EXPECT_NE(err.find(std::string("--output ") + k.name + " is not written at --resolution " +
                           std::to_string(res)),
                  std::string::npos)
            << err;
        EXPECT_FALSE(Exists(out)) << "nothing is written";
      }
    }
  }
  std::remove(out.c_str());
}

// -o naming the input, however it is spelt, is refused on both roads before
// the output is opened: the input stays as it was.
TEST(AvcidecChoices, AnOutputThatIsTheInputFileIsRefused) {
  const Bytes original = avcitest::ReadFileOrFail(StreamPath("3410_testsrc", ".264"));
  ASSERT_FALSE(original.empty());
  const std::string self = ScratchPath("self.264"), hard = ScratchPath("self_hard.264"),
                    soft = ScratchPath("self_soft.264");
  const std::string dir = self.substr(0, self.rfind('/')), base = self.substr(self.rfind('/') + 1);
  WriteAll(self, original);
  std::remove(hard.c_str());
  std::remove(soft.c_str());
  ASSERT_EQ(link(self.c_str(), hard.c_str()), 0);
  ASSERT_EQ(symlink(self.c_str(), soft.c_str()), 0);
  const std::string cases[] = {
      self + " -o " + self,
      self + " -o " + dir + "/./" + base,
      self + " -o " + hard,
      soft + " -o " + self,
      self + " -o " + soft,
      "- -o " + self + " < " + self,
      self + " -o - >> " + self,
  };
  for (const char* road : {"", "--planes "}) {
    for (const std::string& c : cases) {
      SCOPED_TRACE(road + c);
      std::string err;
      EXPECT_EQ(RunCommand(Avcidec() + " " + road + c, &err), 2) << err;
      EXPECT_NE(err.find("is the input file"), std::string::npos) << err;
      EXPECT_TRUE(ReadAll(self) == original) << "the input is untouched";
    }
  }
  // Another file of the same bytes is not the input.
  const std::string copy = ScratchPath("self_copy.264"), out = ScratchPath("self_out.yuv");
  WriteAll(copy, original);
  std::string err;
  EXPECT_EQ(RunCommand(Avcidec() + " --planes " + self + " -o " + copy, &err), 0) << err;
  for (const std::string& p : {self, hard, soft, copy, out}) std::remove(p.c_str());
}

// A class 100 1080p stream followed by a class 50 720p one: at the first
// frame of the second the decode stops, saying where and from which format
// to which, with the first stream's frames written as alone.
TEST(AvcidecChoices, AFormatChangeStopsTheDecodeWithTheFramesBeforeIt) {
  const std::vector<Frame> first = Frames("3417_testsrc"), second = Frames("3400_testsrc");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_FALSE(second.empty());
  std::vector<Frame> joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  const std::string in = ScratchPath("change.264"), alone = ScratchPath("change_first.264");
  const std::string out = ScratchPath("change.out"), want = ScratchPath("change_first.out");
  WriteAll(in, Join(joined));
  WriteAll(alone, Join(first));
  for (const char* road : {"", "--planes "}) {
    SCOPED_TRACE(road);
    std::string err;
    ASSERT_EQ(RunCommand(Avcidec() + " " + road + alone + " -o " + want, &err), 0) << err;
    EXPECT_EQ(RunCommand(Avcidec() + " " + road + in + " -o " + out, &err), 1);
    EXPECT_NE(err.find("frame 2 changes the format from 3417 (class 100 1920x1080p) to 3400 (class 50 960x720p)"),
              std::string::npos)
        << err;
    EXPECT_EQ(Count(err, "changes the format"), 1u) << err;
    EXPECT_EQ(err.find("failed"), std::string::npos) << "no frame is reported failed\n" << err;
    const Bytes got = ReadAll(out), expected = ReadAll(want);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
  }

  // --format of another raster than the stream's: said once, before
  // anything is decoded or written; one of the same raster (another rate)
  // decodes.
  std::remove(out.c_str());
  std::string err;
  EXPECT_EQ(RunCommand(Avcidec() + " --format 3400 " + alone + " -o " + out, &err), 1);
  EXPECT_NE(err.find("--format 3400 (class 50 960x720p) is not the stream's format: frame 0 has format 3417 "
                     "(class 100 1920x1080p)"),
            std::string::npos)
      << err;
  EXPECT_EQ(Count(err, "3417"), 1u) << err;
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(RunCommand(Avcidec() + " --format 3418 " + alone + " -o " + out, &err), 0) << err;
  for (const std::string& p : {in, alone, out, want}) std::remove(p.c_str());
}

// --frames 0 decodes nothing and leaves an empty output, raw or Y4M, on
// both roads.
TEST(AvcidecChoices, NoFramesWritesAnEmptyOutput) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  for (const char* road : {"", "--planes "}) {
    for (const char* name : {"none.raw", "none.y4m"}) {
      SCOPED_TRACE(std::string(road) + name);
      const std::string out = ScratchPath(name);
      WriteAll(out, Bytes(1000, 7));  // an older file is emptied
      std::string err;
      EXPECT_EQ(RunCommand(Avcidec() + " " + road + "--frames 0 " + in + " -o " + out, &err), 0) << err;
      EXPECT_TRUE(Exists(out));
      EXPECT_EQ(ReadAll(out).size(), 0u);
      EXPECT_EQ(err, "");
      std::remove(out.c_str());
    }
  }
}

// What the command line gets wrong is said, with exit status 2 and nothing
// written: a value left out, a resolution outside 1, 2 and 4, and the
// module's options given to the core's road.
TEST(AvcidecChoices, UsageMistakesAreSaid) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  const std::string out = ScratchPath("mistake.out");
  struct Case {
    std::string args;
    std::string said;
  } cases[] = {
      {in + " --threads", "option '--threads' needs a value"},
      {in + " -o", "option '-o' needs a value"},
      {in + " -o --frames 1", "option '-o' needs a value"},
      {in + " -o " + out + " --output", "option '--output' needs a value"},
      {in + " -o " + out + " --format", "option '--format' needs a value"},
      {in + " -o " + out + " --instances", "option '--instances' needs a value"},
      {in + " -o " + out + " --resolution", "option '--resolution' needs a value"},
      {in + " -o " + out + " --rgb-order", "option '--rgb-order' needs a value"},
      {in + " -o " + out + " --module", "option '--module' needs a value"},
      {in + " -o " + out + " --frames", "option '--frames' needs a value"},
      {in + " -o " + out + " --resolution 3", "bad value '3' for --resolution: 1 (full), 2 (half) or 4 (quarter)"},
      {in + " -o " + out + " --resolution 0", "bad value '0' for --resolution: 1 (full), 2 (half) or 4 (quarter)"},
      {in + " -o " + out + " --resolution 8", "bad value '8' for --resolution: 1 (full), 2 (half) or 4 (quarter)"},
      {"--planes " + in + " -o " + out + " --output 10bit", "it takes --y4m, --frames and -o only, not --output"},
      {"--planes " + in + " -o " + out + " --resolution 2", "not --resolution"},
      {"--planes " + in + " -o " + out + " --instances 2", "not --instances"},
      {"--planes " + in + " -o " + out + " --threads 2", "not --threads"},
      {"--format 3410 --planes " + in + " -o " + out, "not --format"},
      {"--planes " + in + " -o " + out + " --rgb-order argb", "not --rgb-order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(out.c_str());
    std::string err;
    EXPECT_EQ(RunCommand(Avcidec() + " " + c.args + " >/dev/null", &err), 2) << err;
    EXPECT_EQ(err.rfind("avcidec: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(err.find("unknown option"), std::string::npos) << err;
    EXPECT_FALSE(Exists(out));
  }
  std::remove(out.c_str());
}

// An output named .Y4M (any case) is a yuv4mpeg2 stream on both roads, as
// .y4m is; --planes writes it too without --y4m.
TEST(AvcidecChoices, TheY4mExtensionInAnyCase) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  for (const char* road : {"", "--planes "}) {
    for (const char* name : {"case.Y4M", "case.y4M", "case.y4m"}) {
      SCOPED_TRACE(std::string(road) + name);
      const std::string out = ScratchPath(name);
      std::string err;
      ASSERT_EQ(RunCommand(Avcidec() + " " + road + "--frames 1 " + in + " -o " + out, &err), 0) << err;
      const Bytes got = ReadAll(out);
      EXPECT_EQ(std::string(got.begin(), got.begin() + std::min<size_t>(got.size(), 10)), "YUV4MPEG2 ");
      std::remove(out.c_str());
    }
  }
}

// The first line of a file.
std::string FirstLine(const std::string& path) {
  const Bytes b = ReadAll(path);
  std::string line;
  for (uint8_t c : b) {
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  return line;
}

// --planes --y4m writes the stream's sample aspect, as ffmpeg reads it from
// the stream (class 50's 960 and 1440 samples are 4:3, class 100's square),
// and what the VUI says when it says something else.
TEST(AvcidecChoices, TheCoresY4mCarriesTheStreamsSampleAspect) {
  const std::string y4m = ScratchPath("aspect.y4m"), probe = ScratchPath("aspect.txt");
  auto aspect = [&](const std::string& stream) {
    std::string err;
    EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v -show_entries stream=sample_aspect_ratio -of "
                         "default=nw=1:nk=1 " + stream + " > " + probe,
                         &err),
              0)
        << err;
    return FirstLine(probe);
  };
  auto header = [&](const std::string& stream) {
    std::string err;
    EXPECT_EQ(RunCommand(Avcidec() + " --planes --y4m --frames 1 " + stream + " -o " + y4m, &err), 0) << err;
    return FirstLine(y4m);
  };
  for (const char* stem : {"3400_testsrc", "3405_testsrc", "3407_testsrc", "3410_testsrc", "3417_testsrc"}) {
    SCOPED_TRACE(stem);
    const std::string stream = StreamPath(stem, ".264");
    const std::string want = aspect(stream);
    EXPECT_EQ(want, std::string(stem) < "3410" ? "4:3" : "1:1");
    EXPECT_NE(header(stream).find(" A" + want + " "), std::string::npos) << header(stream);
  }
  // The VUI rewritten to 1:1, 12:11 (a table entry) and 5:7 (given in full).
  const std::string rewritten = ScratchPath("aspect.264");
  for (const char* sar : {"1/1", "12/11", "5/7"}) {
    SCOPED_TRACE(sar);
    std::string err;
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -i " + StreamPath("3400_testsrc", ".264") +
                             " -c copy -bsf:v h264_metadata=sample_aspect_ratio=" + sar + " -f h264 " + rewritten,
                         &err),
              0)
        << err;
    const std::string want = aspect(rewritten);
    std::string s(sar);
    s[s.find('/')] = ':';
    EXPECT_EQ(want, s);
    EXPECT_NE(header(rewritten).find(" A" + want + " "), std::string::npos) << header(rewritten);
  }
  for (const std::string& p : {y4m, probe, rewritten}) std::remove(p.c_str());
}

// --version names the tool's version and the module's, as the module
// registers itself.
TEST(AvcidecChoices, VersionNamesTheToolAndTheModule) {
  const std::string text = ScratchPath("version.txt");
  std::string err;
  ASSERT_EQ(RunCommand(Avcidec() + " --version > " + text, &err), 0) << err;
  const Bytes b = ReadAll(text);
  const std::string said(b.begin(), b.end());
  EXPECT_EQ(said.rfind("avcidec ", 0), 0u) << said;
  EXPECT_NE(said.find("KXMirelH264IFrameDecoder.hxp: H264 Codec Plugin version 2.0"), std::string::npos) << said;
  EXPECT_NE(RunCommand(Avcidec() + " --version --module /nonexistent.hxp > " + text, &err), 0);
  EXPECT_NE(err, "");
  std::remove(text.c_str());
}

// cmake --install puts the tool in bin/ and the module in a folder of its
// own, where the installed tool finds it.
TEST(AvcidecChoices, InstallPutsTheToolAndTheModuleInThePrefix) {
  const std::string prefix = ScratchPath("prefix"), out = ScratchPath("installed.y4m");
  std::string err;
  RunCommand("rm -rf " + prefix, nullptr);
  ASSERT_EQ(RunCommand("cmake --install " + BinDir() + "/.. --prefix " + prefix + " > /dev/null", &err), 0) << err;
  const std::string tool = prefix + "/bin/avcidec";
  EXPECT_TRUE(Exists(tool));
  const std::string text = ScratchPath("installed.txt");
  ASSERT_EQ(RunCommand(tool + " --version > " + text, &err), 0) << err;
  const Bytes b = ReadAll(text);
  const std::string said(b.begin(), b.end());
  EXPECT_NE(said.find("module " + prefix + "/bin/../lib"), std::string::npos) << said;
  EXPECT_NE(said.find("/MirelH264IFrameDecoder/KXMirelH264IFrameDecoder.hxp"), std::string::npos) << said;
  EXPECT_EQ(RunCommand(tool + " " + StreamPath("3410_testsrc", ".264") + " -o " + out, &err), 0) << err;
  EXPECT_EQ(FirstLine(out).rfind("YUV4MPEG2 W1280 H720", 0), 0u);
  RunCommand("rm -rf " + prefix, nullptr);
  std::remove(out.c_str());
  std::remove(text.c_str());
}

}  // namespace
