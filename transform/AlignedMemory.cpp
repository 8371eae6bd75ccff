#include "transform/AlignedMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void* LayOut(void* heap, uint32_t tag) {
  uint8_t* start = static_cast<uint8_t*>(heap);
  std::memcpy(start, &tag, 4);
  uint8_t* q = start + 16;
  const unsigned pad = 15u - static_cast<unsigned>(reinterpret_cast<uintptr_t>(q) & 15u);
  q[pad] = static_cast<uint8_t>(pad);
  return q + pad + 1;
}

bool SizeFits(uint64_t size) { return size <= static_cast<uint64_t>(SIZE_MAX) - 32u; }

}  // namespace

void* AlignedMalloc(uint64_t size, uint32_t /*alignment*/) {
  if (!SizeFits(size)) return nullptr;
  void* heap = std::malloc(static_cast<size_t>(size) + 32u);
  return heap ? LayOut(heap, avci::kTagMalc) : nullptr;
}

void* AlignedNew(uint64_t size) {
  if (!SizeFits(size)) return nullptr;
  void* heap = ::operator new(static_cast<size_t>(size) + 32u, std::nothrow);
  return heap ? LayOut(heap, avci::kTagNew) : nullptr;
}

void* AlignedAlloc(uint32_t /*tag*/, uint64_t size, uint32_t /*alignment*/) {
  return AlignedMalloc(size, 16);
}

void AlignedFree(void* p) {
  if (!p) return;
  uint8_t* user = static_cast<uint8_t*>(p);
  const unsigned pad = user[-1];
  uint8_t* header = user - 1 - pad - 16;
  uint32_t tag;
  std::memcpy(&tag, header, 4);
  if (tag == avci::kTagNew) {
    ::operator delete(header, std::nothrow);
  } else if (tag == avci::kTagMalc) {
    std::free(header);
  }
}

int AlignedBuffer::Allocate(uint64_t size) {
  Release();
  void* p = AlignedAlloc(avci::kTagMalc, size, 16);
  if (!p) return 0;
  block_ = p;
  size_ = size;
  return 1;
}

void AlignedBuffer::Release() {
  AlignedFree(block_);
  block_ = nullptr;
  size_ = 0;
}
