// Tagged aligned blocks and the AlignedBuffer holder.
#include <gtest/gtest.h>

#include <cstring>

#include "transform/AlignedMemory.h"

namespace {

uint32_t TagOf(void* user) {
  const uint8_t* u = static_cast<uint8_t*>(user);
  const uint8_t* header = u - 1 - u[-1] - 16;
  uint32_t tag;
  std::memcpy(&tag, header, 4);
  return tag;
}

TEST(AlignedMemory, LayoutAndTags) {
  for (uint64_t size : {0ull, 1ull, 15ull, 16ull, 1000ull, 65536ull}) {
    void* m = AlignedMalloc(size, 64);
    void* n = AlignedNew(size);
    void* a = AlignedAlloc(avci::kTagNew, size, 4);  // tag and alignment not used
    for (void* p : {m, n, a}) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
      const uint8_t pad = static_cast<uint8_t*>(p)[-1];
      EXPECT_LE(pad, 15);
      std::memset(p, 0xA5, size);  // the whole request fits behind the pointer
    }
    EXPECT_EQ(TagOf(m), avci::kTagMalc);
    EXPECT_EQ(TagOf(n), avci::kTagNew);
    EXPECT_EQ(TagOf(a), avci::kTagMalc);
    AlignedFree(m);
    AlignedFree(n);  // through operator delete (the sanitizer tree checks the pairing)
    AlignedFree(a);
  }
  AlignedFree(nullptr);
  // A size whose heap block (size plus the alignment slack) would wrap to a
  // tiny block is refused.
  EXPECT_EQ(AlignedMalloc(~0ull, 16), nullptr);
  EXPECT_EQ(AlignedNew(~0ull - 8), nullptr);
}

TEST(AlignedBuffer, AllocateReplacesReleaseEmptiesDestructorFrees) {
  AlignedBuffer b;
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0u);
  ASSERT_EQ(b.Allocate(0), 1);
  EXPECT_NE(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0u);
  ASSERT_EQ(b.Allocate(4096), 1);
  EXPECT_EQ(b.size(), 4096u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 16, 0u);
  std::memset(b.data(), 1, 4096);
  EXPECT_EQ(b.Allocate(~0ull), 0);  // failure leaves the holder empty
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.size(), 0u);
  b.Release();
  b.Release();
  EXPECT_EQ(b.Reserved(), 0);
  {
    AlignedBuffer scoped;
    ASSERT_EQ(scoped.Allocate(100000), 1);  // the leak checker sees it released
  }
}

}  // namespace
