// avcidec with several codec instances: how --threads is split between
// them, and the same bytes whatever the split (in input order, with failed
// frames written as the last good one, from a file or a pipe, raw or Y4M).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AccessUnitFrames.h"
#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/OracleCompare.h"
#include "host/PluginCommand.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace avcitest;

// A frame with its slices after the first two removed: it fails.
Frame Damaged(const Frame& f) {
  Frame keep;
  size_t slices = 0;
  for (const Bytes& u : f) {
    const bool slice = (u[3] & 31) == 5 || (u[3] & 31) == 1;
    if (!slice || slices++ < 2) keep.push_back(u);
  }
  return keep;
}

TEST(AvcidecInstances, TheThreadBudgetIsSplitEvenly) {
  struct Case {
    uint32_t threads, asked;
    uint32_t instances, lanes, extra;
  } cases[] = {
      {1, 0, 1, 1, 0},     // one thread, one instance
      {2, 0, 1, 2, 0},     // up to two threads an instance
      {3, 0, 2, 1, 1},     // 2 + 1
      {10, 0, 5, 2, 0},
      {15, 0, 8, 1, 7},    // seven instances of 2 and one of 1
      {40, 0, 16, 2, 8},   // at most 16 instances: 8 of 3 and 8 of 2
      {4, 3, 3, 1, 1},     // as asked: 2 + 1 + 1
      {2, 5, 2, 1, 0},     // never more instances than threads
      {40, 1, 3, 13, 1},   // never more than 16 threads an instance
      {256, 0, 16, 16, 0},
      {300, 0, 16, 16, 0},  // the most: 16 instances of 16
  };
  for (const Case& c : cases) {
    const avcihost::ThreadSplit s = avcihost::SplitThreads(c.threads, c.asked);
    EXPECT_EQ(s.instances, c.instances) << c.threads << " " << c.asked;
    EXPECT_EQ(s.lanes, c.lanes) << c.threads << " " << c.asked;
    EXPECT_EQ(s.extra, c.extra) << c.threads << " " << c.asked;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < s.instances; ++k) {
      EXPECT_LE(s.ThreadsOf(k), avcihost::kMaxThreadsPerInstance);
      sum += s.ThreadsOf(k);
    }
    EXPECT_EQ(sum, std::min(c.threads, avcihost::kMaxThreadsPerInstance * avcihost::kMaxInstances));
  }
}

TEST(AvcidecInstances, TheDefaultRuleOverProcessorsAndFormats) {
  struct Case {
    uint32_t processors, format, threads, asked;
    uint32_t instances, lanes, extra;
    bool refused;
    bool y4m = false;
  } cases[] = {
      // The default: the processors, one instance a thread, at most 12,
      // then more lanes each.
      {1, 3417, 0, 0, 1, 1, 0, false},
      {4, 3417, 0, 0, 4, 1, 0, false},
      {8, 3407, 0, 0, 8, 1, 0, false},
      {10, 3407, 0, 0, 10, 1, 0, false},
      {12, 3410, 0, 0, 12, 1, 0, false},
      {15, 3417, 0, 0, 12, 1, 3, false},   // 3 x 2 + 9 x 1
      {15, 3415, 0, 0, 12, 1, 3, false},
      {15, 3407, 0, 0, 12, 1, 3, false},
      {15, 3405, 0, 0, 12, 1, 3, false},
      {15, 3410, 0, 0, 12, 1, 3, false},
      {15, 3400, 0, 0, 12, 1, 3, false},
      {15, 3404, 0, 0, 12, 1, 3, false},
      {15, 3414, 0, 0, 12, 1, 3, false},
      {64, 3407, 0, 0, 12, 5, 4, false},
      {64, 3410, 0, 0, 12, 5, 4, false},
      // --threads: the budget, whatever the processors.
      {4, 3417, 10, 0, 10, 1, 0, false},
      {4, 3410, 10, 0, 10, 1, 0, false},
      {4, 3410, 20, 0, 12, 1, 8, false},
      {15, 3410, 0, 16, 16, 1, 0, false},  // asked: more instances than the processors, one lane each
      // --instances with the processors as the budget, and more instances
      // than processors: one lane each.
      {15, 3417, 0, 3, 3, 5, 0, false},
      {4, 3417, 0, 6, 6, 1, 0, false},
      // Requests the split cannot take: said, and the nearest split.
      {15, 3417, 2, 5, 2, 1, 0, true},     // more instances than threads
      {15, 3417, 40, 1, 3, 13, 1, true},   // more than 16 threads an instance
      {15, 3417, 8, 4, 4, 2, 0, false},
      // Y4M: the writer converts every picture and is one of the threads.
      {15, 3417, 0, 0, 12, 1, 2, false, true},  // 2 x 2 + 10 x 1 + the writer
      {15, 3410, 0, 0, 12, 1, 2, false, true},
      {4, 3410, 0, 0, 3, 1, 0, false, true},
      {2, 3410, 0, 0, 2, 1, 0, false, true},    // too few threads to give the writer one
      {15, 3417, 3, 3, 2, 1, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.processors) + " processors, format " + std::to_string(c.format) + ", threads " +
                 std::to_string(c.threads) + ", instances " + std::to_string(c.asked));
    const avcihost::ThreadChoice t = avcihost::ChooseThreads(c.processors, c.format, c.threads, c.asked, c.y4m);
    EXPECT_EQ(t.split.instances, c.instances);
    EXPECT_EQ(t.split.lanes, c.lanes);
    EXPECT_EQ(t.split.extra, c.extra);
    EXPECT_EQ(!t.refused.empty(), c.refused) << t.refused;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < t.split.instances; ++k) sum += t.split.ThreadsOf(k);
    EXPECT_EQ(t.writer, c.y4m && (c.threads != 0 ? c.threads : c.processors) >= 3);
    EXPECT_EQ(sum + (t.writer ? 1 : 0), t.budget);
  }
}

// The process's affinity mask narrowed to its first n processors for the
// test's life (the commands it runs inherit it).
class NarrowAffinity {
 public:
  explicit NarrowAffinity(int n) {
    ok_ = sched_getaffinity(0, sizeof(saved_), &saved_) == 0;
    if (!ok_) return;
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &narrow), ++taken;
    ok_ = CPU_COUNT(&saved_) >= n && sched_setaffinity(0, sizeof(narrow), &narrow) == 0;
  }
  ~NarrowAffinity() {
    if (ok_) sched_setaffinity(0, sizeof(saved_), &saved_);
  }
  bool ok() const { return ok_; }

 private:
  cpu_set_t saved_;
  bool ok_ = false;
};

TEST(AvcidecInstances, TheDefaultBudgetIsTheAffinityMask) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  std::string err;
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    NarrowAffinity mask(n);
    if (!mask.ok()) GTEST_SKIP() << "fewer than " << n << " processors to narrow the mask to";
    EXPECT_EQ(avcihost::ProcessorsAvailable(), static_cast<uint32_t>(n));
    ASSERT_EQ(RunCommand(BinDir() + "/avcidec --verbose --frames 1 " + in + " -o /dev/null", &err), 0) << err;
    const std::string line = std::to_string(n) + " threads (" + std::to_string(n) + " processors), format 3410: " +
                             std::to_string(n) + " instance";
    EXPECT_NE(err.find(line), std::string::npos) << err;
  }
}

TEST(AvcidecInstances, ARequestThatCannotBeHonouredIsSaid) {
  const std::string in = StreamPath("3410_testsrc", ".264");
  struct Case {
    const char* options;
    const char* said;  // nullptr: nothing said
  } cases[] = {
      {"--threads 2 --instances 5", "2 threads cannot run 5 instances (one thread each at least): 2 instances"},
      {"--threads 40 --instances 2", "40 threads cannot run 2 instances (at most 16 threads each): 3 instances"},
      {"--threads 4 --instances 2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string err;
    ASSERT_EQ(RunCommand(BinDir() + "/avcidec " + c.options + " --frames 1 " + in + " -o /dev/null", &err), 0) << err;
    if (c.said != nullptr)
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
  }
}

TEST(AvcidecInstances, TheHelpStatesTheRuleAndCountsOutsideItAreRefused) {
  std::string err;
  const std::string help = ScratchPath("help.txt");
  ASSERT_EQ(RunCommand(BinDir() + "/avcidec --help >" + help, &err), 0);
  const Bytes text = ReadAll(help);
  const std::string usage(text.begin(), text.end());
  std::remove(help.c_str());
  EXPECT_NE(usage.find("--instances K"), std::string::npos) << usage;
  EXPECT_NE(usage.find("affinity mask"), std::string::npos) << usage;
  EXPECT_NE(usage.find(std::string("at most ") + avcihost::DefaultInstancesText()), std::string::npos) << usage;
  const std::string in = StreamPath("3410_testsrc", ".264");
  for (const char* bad : {"--instances 0", "--instances 17", "--threads 0", "--threads 257", "--instances x"}) {
    EXPECT_EQ(RunCommand(BinDir() + "/avcidec " + bad + " " + in + " -o /dev/null", &err), 2) << bad;
    EXPECT_NE(err.find("bad value"), std::string::npos) << bad << "\n" << err;
  }
  EXPECT_EQ(RunCommand(BinDir() + "/avcidec --threads 256 --instances 16 --frames 1 " + in + " -o /dev/null", &err), 0)
      << err;
}

TEST(AvcidecInstances, TheSameBytesInInputOrderWhateverTheSplit) {
  // Four different pictures in an order that no instance count repeats,
  // with failed frames first (black), in the middle (two in a row, on
  // different instances) and after a run of good ones.
  const std::vector<Frame> t = Frames("3410_testsrc"), n = Frames("3410_noise");
  ASSERT_EQ(t.size(), 2u);
  ASSERT_GE(n.size(), 2u);
  const std::vector<Frame> clean = {t[0], n[0], t[1], n[1], t[1], t[0], n[1], t[0], n[0], n[0], t[1], n[1], t[0]};
  std::vector<Frame> damaged = clean;
  const std::vector<size_t> failed = {0, 5, 6, 11};
  for (size_t k : failed) damaged[k] = Damaged(damaged[k]);
  const std::string cleanIn = ScratchPath("instances-clean.264"), in = ScratchPath("instances.264");
  WriteAll(cleanIn, Join(clean));
  WriteAll(in, Join(damaged));

  struct Run {
    const char* options;
    bool pipe;
  };
  const Run runs[] = {
      {"--threads 1 --instances 1", false},  // the reference: one frame at a time
      {"--threads 2 --instances 2", false},
      {"--threads 6 --instances 3", true},
      {"--threads 5 --instances 5", false},
      {"--threads 10", true},  // the rule's split
      {"", false},             // the default: the processors, the rule's split
  };
  const std::string out = ScratchPath("instances.out");
  for (const char* kind : {"--output 8bit-cbycr", "--output 10bit --y4m"}) {
    SCOPED_TRACE(kind);
    const bool y4m = std::string(kind).find("y4m") != std::string::npos;
    // 1280x720 4:2:2 pictures: 8-bit packed, or 10-bit planes in 16 bits after "FRAME\n".
    const size_t picture = y4m ? 6 + 2 * 2 * 1280 * 720 : 2 * 1280 * 720;
    std::string err;
    ASSERT_EQ(RunCommand(BinDir() + "/avcidec --threads 1 " + kind + " " + cleanIn + " -o " + out, &err), 0) << err;
    const Bytes reference = ReadAll(out);
    const size_t header = reference.size() - clean.size() * picture;
    if (y4m)
      ASSERT_EQ(std::string(reference.begin(), reference.begin() + 10), "YUV4MPEG2 ");
    else
      ASSERT_EQ(header, 0u);
    auto frameOf = [&](const Bytes& b, size_t k) {
      return Bytes(b.begin() + static_cast<std::ptrdiff_t>(header + k * picture),
                   b.begin() + static_cast<std::ptrdiff_t>(header + (k + 1) * picture));
    };
    Bytes first;
    for (const Run& r : runs) {
      SCOPED_TRACE(r.options);
      std::remove(out.c_str());
      const std::string command = BinDir() + "/avcidec " + r.options + " " + kind;
      const int status = r.pipe ? RunCommand("cat " + in + " | " + command + " - -o " + out, &err)
                                : RunCommand(command + " " + in + " -o " + out, &err);
      EXPECT_EQ(status, 1) << err;
      // The failed frames named, in order, and no other.
      size_t at = 0;
      for (size_t k = 0; k < clean.size(); ++k) {
        const size_t named = err.find("frame " + std::to_string(k) + " failed");
        const bool isFailed = std::find(failed.begin(), failed.end(), k) != failed.end();
        EXPECT_EQ(named != std::string::npos, isFailed) << k << "\n" << err;
        if (isFailed && named != std::string::npos) {
          EXPECT_GE(named, at) << k;
          at = named;
        }
      }
      const Bytes got = ReadAll(out);
      ASSERT_EQ(got.size(), reference.size());
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(header), reference.begin()));
      for (size_t k = 0; k < clean.size(); ++k) {
        const bool isFailed = std::find(failed.begin(), failed.end(), k) != failed.end();
        if (!isFailed)
          EXPECT_TRUE(frameOf(got, k) == frameOf(reference, k)) << "frame " << k << " as decoded clean";
        else if (k > 0)
          EXPECT_TRUE(frameOf(got, k) == frameOf(got, k - 1)) << "failed frame " << k << " is the last good one";
        else
          EXPECT_TRUE(frameOf(got, 0) != frameOf(reference, 0)) << "the first frame failed: black";
      }
      if (first.empty())
        first = got;
      else
        EXPECT_TRUE(got == first) << "the same bytes as one instance";
    }
  }
  std::remove(cleanIn.c_str());
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(AvcidecInstances, AFrameLimitAndAWriteErrorStopEveryInstance) {
  const std::vector<Frame> t = Frames("3410_testsrc");
  ASSERT_EQ(t.size(), 2u);
  std::vector<Frame> frames;
  for (int i = 0; i < 20; ++i) frames.push_back(t[i % 2]);
  const std::string in = ScratchPath("instances-limit.264"), out = ScratchPath("instances-limit.out");
  WriteAll(in, Join(frames));
  std::string err;
  for (const char* split : {"--threads 1", "--threads 8 --instances 4"}) {
    SCOPED_TRACE(split);
    for (int limit : {1, 3, 7}) {
      std::remove(out.c_str());
      ASSERT_EQ(RunCommand(BinDir() + "/avcidec " + split + " --frames " + std::to_string(limit) + " " + in +
                               " -o " + out, &err), 0) << err;
      EXPECT_EQ(ReadAll(out).size(), static_cast<size_t>(limit) * 2 * 1280 * 720) << limit;
    }
    // A full device: status 2 and the error named, without hanging.
    EXPECT_EQ(RunCommand(BinDir() + "/avcidec " + split + " " + in + " -o /dev/full", &err), 2);
    EXPECT_NE(err.find("write error"), std::string::npos) << err;
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
}

}  // namespace
