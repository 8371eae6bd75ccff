// The core decoder's entry points, its allocator and the picture geometry.
#include <cstdlib>
#include <cstring>

#include "BitstrmReader.h"
#include "DirectOutput.h"
#include "H264Decoder.h"
#include "ParameterSets.h"
#include "Reconstruct.h"
#include "Slice.h"

namespace {

constexpr uint32_t kCallerMemoryReserve = 239360;  // bytes before the MbInfo records in caller-sized mode

// Releases everything a structure owns, the structure included (and the
// work area when releaseWork is set).
void ReleaseStructure(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, bool releaseWork) {
  if (s == nullptr) return;
  if (H264DecoderState* st = s->total_memory_buffer) {
    if (st->parserMemory.block) H264MemFree(decoder, st->parserMemory.block);
    H264MemFree(decoder, st);
  }
  if (s->nalu_packet_data) H264MemFree(decoder, s->nalu_packet_data);
  if (releaseWork && s->mb_data_cache) H264MemFree(decoder, s->mb_data_cache);
  H264MemFree(decoder, s);
}

// Picture geometry, parser memory, frame memory and the reference list,
// from the active SPS.
int32_t AllocateFrameMemory(H264CoreContext* decoder, H264DecoderState* st, MbInfo* frameMemory) {
  const SEQ_PARAMETER_SET_STRUCTURE* sps = st->activeSps;
  st->PicWidthInMbs = sps->pic_width_in_mbs_minus1 + 1;
  st->FrameHeightInMbs = (2 - sps->frame_mbs_only_flag) * (sps->pic_height_in_map_units_minus1 + 1);
  st->PicSizeInMbs = st->PicWidthInMbs * st->FrameHeightInMbs;
  st->MbsPerSlice = st->PicSizeInMbs / 10;
  st->LumaWidth = 16 * st->PicWidthInMbs;
  st->LumaHeight = 16 * st->FrameHeightInMbs;
  st->ChromaWidth = st->LumaWidth / 2;
  st->ChromaHeight = sps->chroma_format_idc == 1 ? st->LumaHeight / 2 : st->LumaHeight;
  st->FrameLumaStride = st->CurLumaStride = st->LumaWidth;
  st->FrameChromaStride = st->CurChromaStride = st->ChromaWidth;
  st->FieldLumaStride = 2 * st->LumaWidth;
  st->FieldChromaStride = 2 * st->ChromaWidth;
  const uint32_t subHeightC = sps->chroma_format_idc == 1 ? 2 : 1;
  st->CropBottom = subHeightC * (2 - sps->frame_mbs_only_flag) * sps->frame_crop_bottom_offset;

  const uint32_t w = st->PicWidthInMbs;
  void* block = H264MemAllocTagged(decoder, 4 * w * static_cast<uint32_t>(sizeof(MbNeighbourCtx)) + 32, 0,
                                   __FILE__, __LINE__, "AllocateFrameMemory():MB_PARSER_MEMORY_STRUCTURE");
  if (block == nullptr) return kH264ErrMemory;
  std::memset(block, 0, 4 * w * sizeof(MbNeighbourCtx));
  st->parserMemory.block = block;
  for (uint32_t i = 0; i < 4; ++i) st->parserMemory.rows[i] = static_cast<MbNeighbourCtx*>(block) + i * w;

  if (st->initFlag == 0 && frameMemory != nullptr) {
    uintptr_t a = (reinterpret_cast<uintptr_t>(frameMemory) + 15) & ~static_cast<uintptr_t>(15);
    st->MbInfoArray = st->CurrMbInfo = reinterpret_cast<MbInfo*>(a);
  } else {
    st->MbInfoArray = st->CurrMbInfo = nullptr;
  }
  const uint32_t dpbSize = sps->DpbSize;
  for (uint32_t i = 0; i < dpbSize && i < 50; ++i) st->refList[i] = -1;
  st->refListCounters[0] = 0;
  st->refListCounters[1] = 0;
  st->refListCounters[2] = dpbSize;
  st->refListCounters[3] = 1;
  return 1;
}

int32_t FreeFrameMemory(H264CoreContext* decoder, H264DecoderState* st) {
  st->MbInfoArray = nullptr;
  if (st->parserMemory.block) H264MemFree(decoder, st->parserMemory.block);
  st->parserMemory.block = nullptr;
  for (auto& row : st->parserMemory.rows) row = nullptr;
  return 1;
}

// Copies the NAL unit into the RBSP buffer, sets up the reader and reads
// the header.
int32_t LoadNal(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint8_t* nal, uint32_t size,
                uint32_t* nal_ref_idc, uint32_t* nal_unit_type, uint8_t* room = nullptr, uint32_t roomBytes = 0) {
  // A slice ends with its last nonzero byte (the one holding the stop bit):
  // zero bytes after it (the stream's trailing zeros; the last slice of a
  // frame carries the frame's padding) are neither copied nor searched.
  // Parameter sets keep theirs: a built-in set's zero fill is read as flags.
  const uint32_t skip = size >= 4 && nal[0] == 0 && nal[1] == 0 ? (nal[2] == 1 ? 3 : nal[2] == 0 && nal[3] == 1 ? 4 : 0) : 0;
  if (size > skip) {
    const uint32_t type = nal[skip] & 31u;
    if (type == 1 || type == 5)
      while (size > skip + 1 && nal[size - 1] == 0) --size;
  }
  int32_t rc = convertEBSPtoRBSP(decoder, nal, size, s, room, roomBytes);
  if (rc != 1) return rc;
  InitBitReader(decoder, s, s->nalu_data, s->nalu_length);
  ReadNalHeader(s, nal_ref_idc, nal_unit_type);
  return 1;
}

}  // namespace

void* H264MemAllocTagged(H264CoreContext*, uint32_t size, uint32_t, const char*, uint32_t, const char*) {
  // Blocks start on a 64-byte line (the state's levels and the work area
  // are laid out for it), the malloc'ed pointer kept just before.
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 71));
  if (raw == nullptr) return nullptr;
  uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + 71) & ~static_cast<uintptr_t>(63);
  reinterpret_cast<void**>(a)[-1] = raw;
  return reinterpret_cast<void*>(a);
}

void* H264MemAlloc(H264CoreContext* decoder, uint32_t size) {
  return H264MemAllocTagged(decoder, size, 0, __FILE__, __LINE__, "H264MemAlloc()");
}

void H264MemFree(H264CoreContext*, void* block) {
  if (block == nullptr) return;
  std::free(static_cast<void**>(block)[-1]);
}

void H264MemFreeTagged(H264CoreContext* decoder, void* block, uint32_t, const char*, uint32_t, const char*) {
  H264MemFree(decoder, block);
}

H264CoreContext* SetDecoderFunctionTable(H264CoreContext* decoder, uint32_t chroma_format_idc) {
  FillReconstructionFunctions(&decoder->functions);
  decoder->functions.DirectOutput =
      chroma_format_idc == 2 ? SelectDirectOutput(decoder->outputFormat, 2) : nullptr;
  return decoder;
}

int32_t H264DecodeInit(H264CoreContext* decoder, const uint8_t* spsNal, uint32_t size, uint32_t initFlag,
                       MbInfo* frameMemory, const CoreOutputFormat_t* outputFormat) {
  if (outputFormat == nullptr) return kH264ErrNotSupportedOption;
  if (spsNal == nullptr || size == 0) return kH264ErrBitstream;

  // Build a complete new structure; the old one (a re-initialisation after
  // a failed frame) is released only once the new one stands.
  H264_DECODER_STRUCTURE* s = static_cast<H264_DECODER_STRUCTURE*>(
      H264MemAllocTagged(decoder, sizeof(H264_DECODER_STRUCTURE), 0, __FILE__, __LINE__,
                         "H264DecodeInit():H264_DECODER_STRUCTURE"));
  if (s == nullptr) return kH264ErrMemory;
  std::memset(s, 0, sizeof(*s));
  H264DecoderState* st = static_cast<H264DecoderState*>(H264MemAllocTagged(
      decoder, sizeof(H264DecoderState), 0, __FILE__, __LINE__, "H264DecodeInit():H264DecoderState"));
  if (st == nullptr) {
    ReleaseStructure(decoder, s, true);
    return kH264ErrMemory;
  }
  std::memset(st, 0, sizeof(*st));
  s->decoder_state = st;
  s->total_memory_buffer = st;

  uint32_t nal_ref_idc = 0, nal_unit_type = 0;
  int32_t rc = LoadNal(decoder, s, spsNal, size, &nal_ref_idc, &nal_unit_type);
  if (rc != 1 || nal_unit_type != 7) {
    ReleaseStructure(decoder, s, true);
    return rc == -12 ? -12 : kH264ErrBitstream;
  }
  st->storedSps.valid = 0;
  st->storedPps.valid = 0;
  st->storedVui.valid = 0;
  if (ParseSeqParameterSet(decoder, st, s) != 1) {
    ReleaseStructure(decoder, s, true);
    return kH264ErrBitstream;
  }
  st->initFlag = initFlag;
  rc = AllocateFrameMemory(decoder, st, frameMemory);
  if (rc != 1) {
    ReleaseStructure(decoder, s, true);
    return rc;
  }
  std::memset(&st->slice, 0, sizeof(st->slice));
  std::memset(&st->prevSlice, 0, sizeof(st->prevSlice));

  s->mb_data_cache = static_cast<MB_DATA_CACHE_STRUCTURE*>(
      H264MemAllocTagged(decoder, sizeof(MB_DATA_CACHE_STRUCTURE), 0, __FILE__, __LINE__,
                         "H264DecodeInit():MB_DATA_CACHE_STRUCTURE"));
  if (s->mb_data_cache == nullptr) {
    ReleaseStructure(decoder, s, true);
    return kH264ErrMemory;
  }
  std::memset(s->mb_data_cache, 0, sizeof(MB_DATA_CACHE_STRUCTURE));
  s->initialized = 1;

  // The new structure stands: release the one it replaces.
  ReleaseStructure(decoder, decoder->decoderStructure, true);
  decoder->decoderStructure = s;
  decoder->outputFormat = outputFormat;
  decoder->LumaWidth = st->LumaWidth;
  decoder->LumaHeight = st->LumaHeight;
  decoder->ChromaWidth = st->ChromaWidth;
  decoder->ChromaHeight = st->ChromaHeight;
  decoder->LumaPitch = st->FrameLumaStride;
  decoder->ChromaPitch = st->FrameChromaStride;
  decoder->frameMemorySize =
      initFlag ? kCallerMemoryReserve + st->PicSizeInMbs * static_cast<uint32_t>(sizeof(MbInfo)) : 0;
  if (initFlag) decoder->frameMemory = reinterpret_cast<uint8_t*>(frameMemory);

  FillReconstructionFunctions(&decoder->functions);
  SetChromaFormatFunctions(&decoder->functions, st->chroma_format_idc);
  decoder->functions.DirectOutput = SelectDirectOutput(outputFormat, st->chroma_format_idc);
  return 1;
}

int32_t H264DecodeNalUnit(H264CoreContext* decoder, const uint8_t* nal, uint32_t size, int32_t sliceIndex,
                          const SliceDescriptor* slice) {
  H264_DECODER_STRUCTURE* s = decoder->decoderStructure;
  if (s == nullptr) return kH264ErrMemory;
  if (!s->initialized) return kH264ErrUninitialized;
  if (nal == nullptr || size == 0) return kH264ErrBitstream;
  H264DecoderState* st = s->decoder_state;
  uint32_t nal_ref_idc = 0, nal_unit_type = 0;
  // A unit collected by the engine brings the room for its RBSP.
  int32_t rc = LoadNal(decoder, s, nal, size, &nal_ref_idc, &nal_unit_type, slice ? slice->rbsp : nullptr,
                       slice ? slice->rbspBytes : 0);
  if (rc != 1) return rc;
  st->IdrPicFlag = nal_unit_type == 5 ? 1 : 0;
  switch (nal_unit_type) {
    case 1:
    case 5:
      return DecodeSlice(decoder, nal_unit_type, nal_ref_idc, st, s, s->mb_data_cache, sliceIndex, slice);
    case 7: {
      // The planes and records were sized for the set given to Init: a set
      // that changes the geometry or the chroma format is refused.
      SEQ_PARAMETER_SET_STRUCTURE sps;
      VUI_PARAMETERS_STRUCTURE vui;
      if (ParseSeqParameterSetInto(decoder, &sps, &vui, s) != 1) return kH264ErrBitstream;
      const SEQ_PARAMETER_SET_STRUCTURE& cur = st->storedSps;
      if (sps.pic_width_in_mbs_minus1 != cur.pic_width_in_mbs_minus1 ||
          sps.pic_height_in_map_units_minus1 != cur.pic_height_in_map_units_minus1 ||
          sps.frame_mbs_only_flag != cur.frame_mbs_only_flag || sps.chroma_format_idc != cur.chroma_format_idc)
        return kH264ErrBitstream;
      st->storedSps = sps;
      st->storedVui = vui;
      st->activeSps = &st->storedSps;
      st->chroma_format_idc = sps.chroma_format_idc;
      return 1;
    }
    case 8:
      return ParsePicParameterSet(decoder, st, s) == 1 ? 1 : kH264ErrBitstream;
    default:
      return 1;
  }
}

int32_t H264SetFrameBuffer(H264CoreContext* decoder, MbInfo* frameMemory) {
  H264_DECODER_STRUCTURE* s = decoder->decoderStructure;
  if (s == nullptr || s->decoder_state == nullptr) return kH264ErrUninitialized;
  s->decoder_state->MbInfoArray = frameMemory;
  s->decoder_state->CurrMbInfo = frameMemory;
  return 1;
}

int32_t H264DecodeDeinit(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s) {
  if (s == nullptr) return 1;
  s->initialized = 0;
  if (s->decoder_state) {
    FreeFrameMemory(decoder, s->decoder_state);
    s->decoder_state = nullptr;
  }
  if (s->nalu_packet_data) {
    H264MemFree(decoder, s->nalu_packet_data);
    s->nalu_packet_data = nullptr;
    s->nalu_capacity = 0;
  }
  if (s->total_memory_buffer) H264MemFree(decoder, s->total_memory_buffer);
  H264MemFree(decoder, s);
  if (decoder->decoderStructure == s) decoder->decoderStructure = nullptr;
  return 1;
}
