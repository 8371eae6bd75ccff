// The core decoder's entry points: what the engine (and the tests and tools)
// may call. Results are 1 for success or a negative code of the engine's
// error table (ErrorTextTable.h).
#pragma once

#include "H264CoreTypes.h"

// Builds the decoder structure and state from one SPS NAL unit (start code
// optional, trailing zero bytes allowed), takes the frame memory and fills
// the function table. 1, -13 (null output format), -12, -1.
int32_t H264DecodeInit(H264CoreContext* decoder, const uint8_t* spsNal, uint32_t size,
                       uint32_t initFlag, MbInfo* frameMemory, const CoreOutputFormat_t* outputFormat);
// Decodes one NAL unit: a coded slice (types 1, 5), an SPS (7) or a PPS (8);
// every other type is accepted and ignored. slice may be null for parameter sets.
int32_t H264DecodeNalUnit(H264CoreContext* decoder, const uint8_t* nal, uint32_t size,
                          int32_t sliceIndex, const SliceDescriptor* slice);
// Points the state at the picture's MbInfo records. 1, or -10 without a structure.
int32_t H264SetFrameBuffer(H264CoreContext* decoder, MbInfo* frameMemory);
// Releases the state, the RBSP buffer, the parser memory and the structure
// (not mb_data_cache: release that first with H264MemFree). 1.
int32_t H264DecodeDeinit(H264CoreContext* decoder, H264_DECODER_STRUCTURE* structure);

// The core's allocator: 16-byte aligned blocks that keep the heap's own
// block address in the 8 bytes just below the address they return.
void* H264MemAllocTagged(H264CoreContext* decoder, uint32_t size, uint32_t flags, const char* file,
                         uint32_t line, const char* label);
void* H264MemAlloc(H264CoreContext* decoder, uint32_t size);
void H264MemFree(H264CoreContext* decoder, void* block);
void H264MemFreeTagged(H264CoreContext* decoder, void* block, uint32_t flags, const char* file,
                       uint32_t line, const char* label);

// Fills the function table as H264DecodeInit does (direct-output slot
// considered only for chroma_format_idc 2).
H264CoreContext* SetDecoderFunctionTable(H264CoreContext* decoder, uint32_t chroma_format_idc);

// After a slice decoded with 1: whether it reached its bound (the picture's
// end, or where the caller said the next slice starts). A slice whose data
// ended early leaves macroblocks of the picture undecoded.
inline bool H264SliceReachedItsEnd(const H264CoreContext* decoder) {
  const H264DecoderState* st = decoder->decoderStructure != nullptr ? decoder->decoderStructure->decoder_state : nullptr;
  if (st == nullptr) return false;
  const uint64_t first = static_cast<uint64_t>(st->first_mb_in_slice) * (1u + (st->MbaffFrameFlag ? 1u : 0u));
  return st->EndMbAddr > first && st->MbsDecodedInSlice == st->EndMbAddr - first;
}

// Bytes of MbInfo memory the engine allocates for a picture of the given size
// in macroblocks: one record (one cache line) per macroblock plus 64 bytes of
// room, so that a caller can start the records on a line.
inline size_t H264MbInfoBytes(uint32_t picSizeInMbs) {
  return static_cast<size_t>(picSizeInMbs) * sizeof(MbInfo) + 64;
}
