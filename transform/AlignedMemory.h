// 16-byte-aligned work memory of the transform library.
//
// A block is one heap block of size + 32 bytes: bytes 0..3 hold a tag,
// "MALC" (from malloc) or "NEW " (from the non-throwing operator new); with
// q = start + 16 and pad = 15 - (q mod 16) the byte at q + pad holds pad and
// the caller gets q + pad + 1, the first multiple of 16 above q. The release
// routine finds the heap block from that byte alone.
#pragma once
#include <cstddef>
#include <cstdint>

namespace avci {
constexpr uint32_t kTagMalc = 0x434C414Du;  // "MALC" little-endian
constexpr uint32_t kTagNew = 0x2057454Eu;   // "NEW "
}  // namespace avci

// size bytes from the C heap, 16-byte aligned (alignment is not used);
// null when the heap cannot supply the block.
void* AlignedMalloc(uint64_t size, uint32_t alignment);
// The same layout from the non-throwing operator new.
void* AlignedNew(uint64_t size);
// The library's general entry: AlignedMalloc(size, 16); tag and alignment unused.
void* AlignedAlloc(uint32_t tag, uint64_t size, uint32_t alignment);
// Releases a block of either routine; null is ignored, an unknown tag is not released.
void AlignedFree(void* p);

// Holder of one aligned block. Releases its block when destroyed.
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  ~AlignedBuffer() { Release(); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  // Releases the held block, then obtains size bytes: 1 on success, 0 (and
  // empty) on failure.
  int Allocate(uint64_t size);
  void Release();
  int Reserved() { return 0; }
  // Exchanges the blocks of two holders.
  void Swap(AlignedBuffer& other) {
    void* b = block_; block_ = other.block_; other.block_ = b;
    const uint64_t n = size_; size_ = other.size_; other.size_ = n;
  }

  uint8_t* data() const { return static_cast<uint8_t*>(block_); }
  uint64_t size() const { return size_; }

 private:
  void* block_ = nullptr;
  uint64_t size_ = 0;
};
