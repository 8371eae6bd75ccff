// avcidec with damaged input, through both roads (the core's planes and the
// plug-in): one output frame per input frame, all of the stream's size;
// every undamaged frame as in the clean decode, every failed one the last
// good frame (black before the first) and named on standard error; an SPS
// of another format stops the decode before its frame; the exit status; memory that does not grow with the stream's length; and the same
// bytes from a pipe as from the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AccessUnitFrames.h"
#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/TestPaths.h"

namespace {

using avcitest::BinDir;
using avcitest::RunCommand;
using avcitest::ScratchPath;
using avcitest::StreamPath;
using avcitest::Bytes;
using avcitest::Frame;
using avcitest::Frames;
using avcitest::Join;
using avcitest::ReadAll;
using avcitest::WriteAll;
using Unit = Bytes;

// Indexes of a frame's slices, and of its first unit of a type.
std::vector<size_t> Slices(const Frame& f) {
  std::vector<size_t> s;
  for (size_t i = 0; i < f.size(); ++i)
    if ((f[i][3] & 31) == 5 || (f[i][3] & 31) == 1) s.push_back(i);
  return s;
}
size_t UnitOf(const Frame& f, uint32_t type) {
  for (size_t i = 0; i < f.size(); ++i)
    if ((f[i][3] & 31u) == type) return i;
  return f.size();
}

struct Road {
  bool planes;
  const char* name;
  const char* options;
  size_t frameBytes;  // of class 100 720p
};
const Road kRoads[] = {{true, "planes", "--planes", 2 * (1280 * 720 + 2 * 640 * 720)},
                       {false, "plug-in", "--threads 3", 2 * 1280 * 720}};  // 8-bit Cb Y Cr Y

struct Expect {
  int status;
  std::vector<int> failed;  // the frames named on standard error
};

struct DamageCase {
  const char* name;
  // The damaged stream from the clean frames (4: frames 0 1 0 1 of the stream).
  std::function<Bytes(std::vector<Frame>)> make;
  Expect planes, plugin;
  size_t frames = 4;  // frames in the output
};

int Decode(const Road& road, const std::string& in, const std::string& out, std::string* err) {
  return RunCommand(BinDir() + "/avcidec " + road.options + " " + in + " -o " + out, err);
}

TEST(AvcidecDamage, EveryFrameWrittenAndTheUndamagedOnesAsDecodedClean) {
  const std::vector<Frame> source = Frames("3410_testsrc");
  ASSERT_EQ(source.size(), 2u);
  const std::vector<Frame> clean = {source[0], source[1], source[0], source[1]};
  const std::vector<Frame> other = Frames("3417_testsrc");  // 1080p
  ASSERT_FALSE(other.empty());
  const Unit otherSps = other[0][UnitOf(other[0], 7)];

  const DamageCase cases[] = {
      {"one slice of ten", [](std::vector<Frame> f) {
         const auto s = Slices(f[1]);
         Frame keep;
         for (size_t i = 0; i < f[1].size(); ++i)
           if (i < s[0] || i == s[3]) keep.push_back(f[1][i]);
         f[1] = keep;
         return Join(f);
       }, {1, {1}}, {1, {1}}},
      {"without slice 0", [](std::vector<Frame> f) {
         f[2].erase(f[2].begin() + static_cast<std::ptrdiff_t>(Slices(f[2])[0]));
         return Join(f);
       }, {1, {2}}, {1, {2}}},
      {"a slice cut short", [](std::vector<Frame> f) {
         Unit& u = f[1][Slices(f[1])[4]];
         u.resize(u.size() / 2);
         return Join(f);
       }, {1, {1}}, {1, {1}}},
      {"a slice twice", [](std::vector<Frame> f) {
         const size_t s = Slices(f[1])[2];
         f[1].insert(f[1].begin() + static_cast<std::ptrdiff_t>(s), f[1][s]);
         return Join(f);
       }, {1, {1}}, {1, {1}}},
      {"two slices swapped", [](std::vector<Frame> f) {
         const auto s = Slices(f[2]);
         std::swap(f[2][s[3]], f[2][s[4]]);
         return Join(f);
       }, {1, {2}}, {1, {2}}},
      {"the first frame's slices lost", [](std::vector<Frame> f) {
         const auto s = Slices(f[0]);
         f[0].erase(f[0].begin() + static_cast<std::ptrdiff_t>(s.front()), f[0].end());
         return Join(f);
       }, {1, {0}}, {1, {0}}},
      // The plug-in decodes with the format's own parameter sets: the
      // stream's SPS does not reach it.
      {"an SPS that does not parse", [](std::vector<Frame> f) {
         f[1][UnitOf(f[1], 7)].resize(6);
         return Join(f);
       }, {1, {1}}, {0, {}}},
      // An SPS of another format is a format change on both roads: the
      // decode stops before its frame, with the frames before it written.
      {"an SPS of another size", [&](std::vector<Frame> f) {
         f[2][UnitOf(f[2], 7)] = otherSps;
         return Join(f);
       }, {1, {}}, {1, {}}, 2},
      {"the stream cut in its last frame", [](std::vector<Frame> f) {
         Bytes b = Join(f);
         b.resize(b.size() - 3 * f[3].back().size() / 2);
         return b;
       }, {1, {3}}, {1, {3}}},
      {"another stream joined", [&](std::vector<Frame> f) {
         f.resize(2);
         f.push_back(other[0]);
         f.push_back(other[0]);
         return Join(f);
       }, {1, {}}, {1, {}}, 2},
      // Slices alone, without a delimiter, parameter sets or SEI before
      // them: each frame's first slice (first_mb_in_slice 0) starts a
      // picture of its own although no parameter set is known yet. Neither
      // road decodes them (no parameter sets, no SEI), and each is named.
      {"the first two frames bare slices", [](std::vector<Frame> f) {
         for (size_t k = 0; k < 2; ++k) {
           const auto s = Slices(f[k]);
           f[k] = Frame(f[k].begin() + static_cast<std::ptrdiff_t>(s.front()), f[k].end());
         }
         return Join(f);
       }, {1, {0, 1}}, {1, {0, 1}}},
      {"empty", [](std::vector<Frame>) { return Bytes(); }, {2, {}}, {2, {}}, 0},
      {"random bytes", [](std::vector<Frame>) {
         Bytes b(200000);
         uint32_t x = 12345;
         for (uint8_t& v : b) v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
         return b;
       }, {2, {}}, {2, {}}, 0},
  };

  const std::string in = ScratchPath("damage.264"), out = ScratchPath("damage.out");
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    std::string err;
    WriteAll(in, Join(clean));
    ASSERT_EQ(Decode(road, in, out, &err), 0) << err;
    const Bytes reference = ReadAll(out);
    ASSERT_EQ(reference.size(), 4 * road.frameBytes);
    auto frameOf = [&](const Bytes& b, size_t k) {
      return Bytes(b.begin() + static_cast<std::ptrdiff_t>(k * road.frameBytes),
                   b.begin() + static_cast<std::ptrdiff_t>((k + 1) * road.frameBytes));
    };
    for (const DamageCase& c : cases) {
      SCOPED_TRACE(c.name);
      const Expect& e = road.planes ? c.planes : c.plugin;
      WriteAll(in, c.make(clean));
      std::remove(out.c_str());
      EXPECT_EQ(Decode(road, in, out, &err), e.status) << err;
      if (e.status == 2) {
        EXPECT_NE(err.find("avcidec: the input holds no AVC-Intra stream"), std::string::npos) << err;
      }
      if (e.status == 1 && c.frames < 4) {
        EXPECT_NE(err.find("avcidec: frame " + std::to_string(c.frames) + " changes the format"), std::string::npos)
            << err;
      }
      for (size_t k = 0; k < 4; ++k) {
        const bool named = err.find("frame " + std::to_string(k) + " failed") != std::string::npos;
        const bool damaged = std::find(e.failed.begin(), e.failed.end(), static_cast<int>(k)) != e.failed.end();
        EXPECT_EQ(named, damaged) << "frame " << k << "\n" << err;
      }
      const Bytes got = ReadAll(out);
      ASSERT_EQ(got.size(), c.frames * road.frameBytes);
      for (size_t k = 0; k < c.frames; ++k) {
        const bool damaged = std::find(e.failed.begin(), e.failed.end(), static_cast<int>(k)) != e.failed.end();
        if (!damaged) {
          EXPECT_TRUE(frameOf(got, k) == frameOf(reference, k)) << "undamaged frame " << k;
        } else if (k > 0) {
          EXPECT_TRUE(frameOf(got, k) == frameOf(got, k - 1)) << "failed frame " << k << " is the last good one";
        } else {
          const Bytes f = frameOf(got, 0);
          // Black: 10-bit Y 64 and chroma 512, or 8-bit Cb 128, Y 16.
          EXPECT_EQ(f[0], road.planes ? 64 : 128);
          EXPECT_EQ(f[f.size() - 2], road.planes ? 0 : 128);
          EXPECT_EQ(f[f.size() - 1], road.planes ? 2 : 16);
        }
      }
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
}

// Bytes after a frame's last slice, before the next frame or at the
// stream's end, in both classes (CAVLC and CABAC slice data) on both roads:
// zero bytes and zero words (00 00 03) are the slice's trailing bits and
// the stream decodes as the clean one; other bytes damage the slice, and
// its frame fails as any damaged frame does (named, the last good picture
// in its place, exit 1).
TEST(AvcidecDamage, BytesAfterTheLastSliceFailTheFrameInBothClasses) {
  struct Tail {
    const char* name;
    Bytes bytes;
    bool damages;
  };
  const Tail tails[] = {{"zero bytes", {0, 0, 0, 0}, false},
                        {"zero words", {0, 0, 3, 0, 0, 3}, false},
                        {"other bytes", {0x12, 0x34, 0x56, 0x78, 0x9A}, true},
                        {"a byte 0x80", {0x80}, true}};
  const std::string in = ScratchPath("tail.264"), out = ScratchPath("tail.out");
  for (const char* stem : {"3410_testsrc", "3400_testsrc"}) {
    const std::vector<Frame> source = Frames(stem);
    ASSERT_EQ(source.size(), 2u) << stem;
    const std::vector<Frame> clean = {source[0], source[1], source[0], source[1]};
    for (const Road& road : kRoads) {
      SCOPED_TRACE(std::string(stem) + " " + road.name);
      std::string err;
      WriteAll(in, Join(clean));
      ASSERT_EQ(Decode(road, in, out, &err), 0) << err;
      const Bytes reference = ReadAll(out);
      const size_t frameBytes = reference.size() / 4;
      for (const Tail& t : tails) {
        for (size_t k : {size_t(1), size_t(3)}) {
          SCOPED_TRACE(std::string(t.name) + " after frame " + std::to_string(k));
          std::vector<Frame> f = clean;
          Bytes& last = f[k].back();
          ASSERT_EQ(last[3] & 31, 5);
          last.insert(last.end(), t.bytes.begin(), t.bytes.end());
          WriteAll(in, Join(f));
          std::remove(out.c_str());
          EXPECT_EQ(Decode(road, in, out, &err), t.damages ? 1 : 0) << err;
          for (size_t j = 0; j < 4; ++j) {
            const bool named = err.find("frame " + std::to_string(j) + " failed") != std::string::npos;
            EXPECT_EQ(named, t.damages && j == k) << "frame " << j << "\n" << err;
          }
          const Bytes got = ReadAll(out);
          ASSERT_EQ(got.size(), reference.size());
          for (size_t j = 0; j < 4; ++j) {
            const size_t shown = t.damages && j == k ? j - 1 : j;  // the last good picture
            EXPECT_TRUE(std::equal(got.begin() + std::ptrdiff_t(j * frameBytes),
                                   got.begin() + std::ptrdiff_t((j + 1) * frameBytes),
                                   reference.begin() + std::ptrdiff_t(shown * frameBytes)))
                << "frame " << j;
          }
        }
      }
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(AvcidecDamage, ReadingAsTheInputComesGroupsAsInMemory) {
  // A stream with junk before it, a frame without its first slices, a
  // truncated last unit; read in chunks that cut start codes anywhere.
  std::vector<Frame> f = Frames("3400_testsrc");
  ASSERT_EQ(f.size(), 2u);
  f[1].erase(f[1].begin() + static_cast<std::ptrdiff_t>(Slices(f[1])[0]));
  Bytes stream = {1, 0, 0, 2, 0, 0, 0};
  const Bytes body = Join({f[0], f[1], f[0]});
  stream.insert(stream.end(), body.begin(), body.end() - 100);
  const auto expected = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  ASSERT_EQ(expected.size(), 3u);
  for (size_t chunk : {1, 2, 3, 5, 4096, 1 << 20}) {
    SCOPED_TRACE(chunk);
    FILE* in = fmemopen(stream.data(), stream.size(), "rb");
    ASSERT_NE(in, nullptr);
    avci_tool::AccessUnitReader reader(in, chunk);
    Bytes bytes;
    std::vector<avci_tool::NalUnit> units;
    size_t k = 0;
    for (; reader.Next(&bytes, &units); ++k) {
      ASSERT_LT(k, expected.size());
      ASSERT_EQ(units.size(), expected[k].size());
      for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i].type, expected[k][i].type);
        ASSERT_EQ(units[i].size, expected[k][i].size);
        EXPECT_EQ(0, std::memcmp(units[i].data, expected[k][i].data, units[i].size));
      }
    }
    EXPECT_EQ(k, expected.size());
    EXPECT_FALSE(reader.Failed());
    std::fclose(in);
  }
}

// Peak resident memory of one run of avcidec (kilobytes), its exit status in *status.
long PeakKilobytes(const std::vector<std::string>& args, int* status) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int s = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &s, 0, &usage) != pid) return -1;
  *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return usage.ru_maxrss;
}

TEST(AvcidecDamage, MemoryDoesNotGrowWithTheStreamAndAPipeGivesTheSameBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
#endif
  const std::vector<Frame> source = Frames("3400_testsrc");  // class 50 720p, through the resampler
  ASSERT_FALSE(source.empty());
  auto repeated = [&](size_t n) {
    std::vector<Frame> f;
    for (size_t i = 0; i < n; ++i) f.push_back(source[i % source.size()]);
    return Join(f);
  };
  // The tool keeps a few frames per codec instance in flight: a run of 100
  // frames has filled every queue and buffer that a run of 1000 uses.
  const std::string shortIn = ScratchPath("ten.264"), hundredIn = ScratchPath("hundred.264"),
                    longIn = ScratchPath("thousand.264");
  WriteAll(shortIn, repeated(10));
  WriteAll(hundredIn, repeated(100));
  WriteAll(longIn, repeated(1000));
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    // The planes of class 50 720p: 960x720 4:2:0.
    const size_t frameBytes = road.planes ? 2 * (960 * 720 + 2 * 480 * 360) : road.frameBytes;
    const long frameKb = static_cast<long>(frameBytes / 1024);
    auto args = [&](const std::string& in) {
      std::vector<std::string> a = {BinDir() + "/avcidec"};
      if (road.planes) a.push_back("--planes");
      for (const std::string& x : {in, std::string("-o"), std::string("/dev/null")}) a.push_back(x);
      return a;
    };
    int status = -1;
    const long small = PeakKilobytes(args(hundredIn), &status);
    EXPECT_EQ(status, 0);
    const long large = PeakKilobytes(args(longIn), &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(small, 0);
    EXPECT_LT(large, small + 3 * frameKb) << small << " KB for 100 frames, " << large << " for 1000";

    // From a pipe: the same bytes as from the file.
    const std::string fromFile = ScratchPath("file.out"), fromPipe = ScratchPath("pipe.out");
    std::string err;
    ASSERT_EQ(Decode(road, shortIn, fromFile, &err), 0) << err;
    ASSERT_EQ(RunCommand("cat " + shortIn + " | " + BinDir() + "/avcidec " + road.options + " - -o " + fromPipe, &err), 0)
        << err;
    const Bytes a = ReadAll(fromFile), b = ReadAll(fromPipe);
    EXPECT_EQ(a.size(), 10 * frameBytes);
    EXPECT_TRUE(a == b);
    std::remove(fromFile.c_str());
    std::remove(fromPipe.c_str());
  }
  std::remove(shortIn.c_str());
  std::remove(hundredIn.c_str());
  std::remove(longIn.c_str());
}

}  // namespace
