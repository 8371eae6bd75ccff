// The engine under damaged input and repeated reconfiguration: a corrupt
// frame fails with a code and the next good frame decodes byte-identically;
// reconfiguring formats and lane counts many times in a row leaves nothing
// behind (checked under the sanitizers); a configured engine allocates
// nothing per frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "EngineTestUtil.h"

// Allocation counting: every C allocation of the process while counting
// (operator new allocates through it).
namespace {
// Both are atomics because an allocation may come from a worker thread while the test thread sets
// or reads them. Their constant initialisation means a malloc made before the static constructors
// run already finds valid values.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The C allocator too (the core's and the engine's aligned blocks), where
// no sanitizer owns it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
// These definitions stand in front of the C library's own and must forward to the __libc_ entries,
// since a call to malloc here would call itself. The blocks still come from the library's heap, so
// free needs no counterpart.
void* malloc(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
}
#endif


namespace {

struct Aligned {
  // The 64 spare bytes pay for the rounding in data(), which skips at most 63, so n usable bytes
  // always remain.
  explicit Aligned(size_t n) : raw(n + 64) {}
  // Rounds the vector's address up to the next multiple of 64: 0x1010 plus 63 is 0x104F, and
  // clearing the low six bits gives 0x1040. An address already aligned stays as it is.
  uint8_t* data() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t{63}); }
  std::vector<uint8_t> raw;
};

struct StreamCase {
  uint32_t id;
  const char* stem;
};
const StreamCase kStreams[] = {{3410, "3410_testsrc"}, {3400, "3400_noise"}, {3417, "3417_noise"}};

// Damages frame 0 and decodes it, then decodes the intact frame 1 on the same engine and compares
// with what frame 1 gave before any damage. A stream that is not on disk is passed over without a
// failure.
TEST(EngineRobustness, CorruptFrameThenGoodFrameDecodesIdentically) {
  for (const StreamCase& s : kStreams) {
    SCOPED_TRACE(s.stem);
    if (!enginetest::StreamExists(s.stem)) continue;
    const auto frames = enginetest::StreamFrames(s.stem);
    ASSERT_GE(frames.size(), 2u);
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_EQ(0, enginetest::Configure(imp.object.get(), s.id, enginetest::MakeUncompInfo(8, 4, 1, 64), 4));
    const size_t bytes = static_cast<size_t>(imp.engine->LineBytes()) * imp.engine->Height();
    Aligned clean(bytes), out(bytes);
    const std::vector<uint8_t>& good = frames[1];
    ASSERT_EQ(0, imp.object->Decode(good.data(), clean.data(), static_cast<uint32_t>(good.size())));
    // EnginePlanes copies the samples, so the reference outlives the later decodes that overwrite
    // the engine's planes.
    const enginetest::Picture reference = enginetest::EnginePlanes(imp.engine, imp.engine->Height(), false);

    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    int failed = 0;
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> bad = frames[0];
      // Twelve rounds over four kinds of damage use each kind three times.
      switch (round % 4) {
        case 0:  // flipped bytes in the slice data
          // The offset stays between one third and five sixths of the frame: for 1200 bytes it is
          // 400 to 999. The XOR value is 1 to 255 and never 0, so each hit changes its byte.
          for (int k = 0; k < 40; ++k) bad[bad.size() / 3 + rng() % (bad.size() / 2)] ^= static_cast<uint8_t>(1 + rng() % 255);
          break;
        case 1:  // truncated
          // Keeps from half to just under three quarters of the frame: 600 to 899 of 1200 bytes.
          bad.resize(bad.size() / 2 + rng() % (bad.size() / 4));
          break;
        case 2:  // a run of zeros and ones
          std::memset(bad.data() + bad.size() / 2, round & 1 ? 0xFF : 0x00, bad.size() / 8);
          break;
        default:  // random tail
          for (size_t i = bad.size() * 3 / 4; i < bad.size(); ++i) bad[i] = static_cast<uint8_t>(rng());
          break;
      }
      const int32_t rc = imp.object->Decode(bad.data(), out.data(), static_cast<uint32_t>(bad.size()));
      // Damage does not have to be noticed, so a result of 0 is accepted here; a nonzero one must
      // match the stored error code.
      if (rc != 0) {
        ++failed;
        EXPECT_EQ(rc, imp.object->GetLastErrorCode());
      }
      // The good frame goes into the buffer the bad one has just used, so any byte it failed to
      // write could show up in the comparison.
      ASSERT_EQ(0, imp.object->Decode(good.data(), out.data(), static_cast<uint32_t>(good.size())))
          << "round " << round;
      EXPECT_EQ(0, std::memcmp(clean.data(), out.data(), bytes)) << "round " << round;
      EXPECT_EQ("", enginetest::ComparePictures(
                        enginetest::EnginePlanes(imp.engine, imp.engine->Height(), false), reference));
    }
    // Without at least one failed decode the rounds would not have exercised recovery from an
    // error.
    EXPECT_GT(failed, 0);
  }
}

TEST(EngineRobustness, RepeatedReconfiguration) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  const std::string stem = "3410_testsrc";
  const bool haveStream = enginetest::StreamExists(stem);
  const auto frames = haveStream ? enginetest::StreamFrames(stem) : std::vector<std::vector<uint8_t>>();
  const uint32_t ids[] = {3410, 3400, 3417, 3407, 3410};
  const UncompInfo_t outs[] = {
      enginetest::MakeUncompInfo(8, 4, 1, 64), enginetest::MakeUncompInfo(8, 4, 1, 64, 1),
      enginetest::MakeUncompInfo(8, 1, 2, 512), enginetest::MakeUncompInfo(4, 4, 1, 64),
      enginetest::MakeUncompInfo(8, 1, 1, 64)};
  const uint32_t lanes[] = {1, 16, 3, 0, 10, 17, 2};
  // The three tables are stepped at different rates so that the pairings shift. Round 7, for
  // example, takes id 3417, the fourth output and one lane.
  for (int round = 0; round < 30; ++round) {
    const uint32_t id = ids[round % 5];
    const UncompInfo_t& out = outs[(round / 2) % 5];
    const CompInfo_t comp = enginetest::MakeCompInfo(id);
    ASSERT_EQ(0, imp.object->SetInputOutputTypes(&out, &comp, 0)) << round;
    const uint32_t n = lanes[round % 7];
    const int32_t rc = imp.object->SetNumThreads(n);
    // Zero lanes must give -50, 1 to 16 must give 0, and 17 must give -1. The refused counts are
    // part of the sequence, and the next round has to configure normally after them.
    EXPECT_EQ(n < 1 ? -50 : n <= 16 ? 0 : -1, rc) << round;
    // Changes the lane count again with no new formats in between. Round 12 goes from the refused
    // 17 straight to 2; the result is left unchecked because the second count may itself be a
    // refused one, as in round 9.
    if (round % 3 == 0) imp.object->SetNumThreads(lanes[(round + 1) % 7]);
  }
  // The last configuration still decodes.
  const CompInfo_t comp = enginetest::MakeCompInfo(3410);
  const UncompInfo_t out = enginetest::MakeUncompInfo(8, 4, 1, 64);
  ASSERT_EQ(0, imp.object->SetInputOutputTypes(&out, &comp, 0));
  ASSERT_EQ(0, imp.object->SetNumThreads(5));
  if (haveStream) {
    Aligned buf(static_cast<size_t>(imp.engine->LineBytes()) * imp.engine->Height());
    EXPECT_EQ(0, imp.object->Decode(frames[0].data(), buf.data(), static_cast<uint32_t>(frames[0].size())));
  }
}

TEST(EngineRobustness, NoAllocationPerFrame) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The counting allocator is compiled out under the same macros, so the counter would stay at 0
  // and the test would prove nothing.
  GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
  struct Case {
    uint32_t id;
    const char* stem;
    UncompInfo_t out;
  };
  const Case cases[] = {
      {3410, "3410_testsrc", enginetest::MakeUncompInfo(8, 4, 1, 64)},
      {3400, "3400_testsrc", enginetest::MakeUncompInfo(8, 4, 1, 64, 1)},
      {3417, "3417_noise", enginetest::MakeUncompInfo(8, 1, 1, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    if (!enginetest::StreamExists(c.stem)) continue;
    const auto frames = enginetest::StreamFrames(c.stem);
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_EQ(0, enginetest::Configure(imp.object.get(), c.id, c.out, 8));
    Aligned buf(static_cast<size_t>(imp.engine->LineBytes()) * imp.engine->Height());
    // The first pass is counted too, so whatever Decode needs must be allocated by the time
    // Configure returns.
    for (int rep = 0; rep < 3; ++rep) {
      allocations = 0;
      counting = true;
      for (const auto& f : frames)
        ASSERT_EQ(0, imp.object->Decode(f.data(), buf.data(), static_cast<uint32_t>(f.size())));
      // Counting stops before the check so that building a failure message is not counted.
      counting = false;
      EXPECT_EQ(0, allocations.load()) << "pass " << rep;
    }
  }
}

}  // namespace
