// Placeholder entry points until the parsing layers land.
#include "H264Decoder.h"

#include <cstdlib>

int32_t H264DecodeInit(H264CoreContext*, const uint8_t*, uint32_t, uint32_t, MbInfo*, const UncompInfo_t* f) {
  return f ? -1 : -13;
}
int32_t H264DecodeNalUnit(H264CoreContext*, const uint8_t*, uint32_t, int32_t, const SliceDescriptor*) {
  return -12;
}
int32_t H264SetFrameBuffer(H264CoreContext*, MbInfo*) { return -10; }
int32_t H264DecodeDeinit(H264CoreContext*, H264_DECODER_STRUCTURE*) { return 1; }
void* H264MemAllocTagged(H264CoreContext*, uint32_t size, uint32_t, const char*, uint32_t, const char*) {
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 23));
  if (!raw) return nullptr;
  uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + 23) & ~static_cast<uintptr_t>(15);
  reinterpret_cast<void**>(a)[-1] = raw;
  return reinterpret_cast<void*>(a);
}
void* H264MemAlloc(H264CoreContext* d, uint32_t size) { return H264MemAllocTagged(d, size, 0, nullptr, 0, nullptr); }
void H264MemFree(H264CoreContext*, void* block) { std::free(static_cast<void**>(block)[-1]); }
void H264MemFreeTagged(H264CoreContext* d, void* block, uint32_t, const char*, uint32_t, const char*) { H264MemFree(d, block); }
H264CoreContext* SetDecoderFunctionTable(H264CoreContext* d, uint32_t) { return d; }
