/*
 * Runs slice decoding as a job on top of the H264 core functions, with this object itself as the
 * core's context. DoJob takes a SliceDescriptor from the job, decodes its unit through DecodeUnit
 * and stores the outcome in the job. EngineResult translates what the core calls return into the
 * codes the job reports.
 */
#include "H264CoreDecoder.h"

#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "platform/Timeline.h"

H264CoreDecoder::H264CoreDecoder() : H264CoreContext() {}

H264CoreDecoder::~H264CoreDecoder() {
  if (decoderStructure != nullptr) {
    // The cache is reached only through decoderStructure, so it is freed and its pointer cleared
    // before H264DecodeDeinit receives the structure.
    if (decoderStructure->mb_data_cache != nullptr) {
      H264MemFree(this, decoderStructure->mb_data_cache);
      decoderStructure->mb_data_cache = nullptr;
    }
    H264DecodeDeinit(this, decoderStructure);
    decoderStructure = nullptr;
  }
}

int32_t H264CoreDecoder::DoJob(JobParam* param) {
  if (param == nullptr) return kH264ErrBitstream;
  void* data = nullptr;
  param->GetOwner(&data);
  if (data == nullptr) {
    param->SetState(kJobNoData);
    return kH264ErrBitstream;
  }
  const SliceDescriptor* slice = static_cast<const SliceDescriptor*>(data);
  if (slice->nal == nullptr || slice->planeY == nullptr || slice->planeCb == nullptr ||
      slice->planeCr == nullptr) {
    // Failures from here on travel through SetResult; the return value stays 0 and the job still
    // ends as kJobDone.
    param->SetResult(kH264ErrNullBuffer);
    param->SetState(kJobDone);
    return 0;
  }
  AVCI_TIMELINE_MARK(kTlSliceBegin, slice->sliceIndex);
  int32_t rc = DecodeUnit(slice->nal, slice->nalBytes, slice->sliceIndex, slice);
  AVCI_TIMELINE_MARK(kTlSliceEnd, slice->sliceIndex);
  // A negative sliceIndex skips both the completeness check and the followUp call.
  if (rc == kH264Ok && slice->sliceIndex >= 0) {
    // A slice whose data ended before its bound leaves macroblocks of the
    // picture undecoded: the frame is not whole.
    if (decoderStructure == nullptr || decoderStructure->decoder_state == nullptr) {
      rc = kH264ErrUninitialized;
    } else if (!H264SliceReachedItsEnd(this)) {
      rc = kH264ErrBitstream;
    }
    // Runs before kJobDone is set, and only for slices decoded to their end.
    if (rc == kH264Ok && followUp != nullptr) followUp->SliceDecoded(lane, slice->sliceIndex);
  }
  param->SetResult(rc);
  param->SetState(kJobDone);
  return 0;
}

int32_t H264CoreDecoder::EngineResult(int32_t coreResult) {
  if (coreResult == kH264CoreOk) return kH264Ok;
  // A core result of 0 that is not kH264CoreOk carries no error code, so it becomes
  // kH264ErrBitstream; other values pass unchanged.
  return coreResult == 0 ? kH264ErrBitstream : coreResult;
}

int32_t H264CoreDecoder::Init(const uint8_t* spsUnit, uint32_t size, MbInfo* frameMemory,
                              const CoreOutputFormat_t* output) {
  return EngineResult(H264DecodeInit(this, spsUnit, size, 0, frameMemory, output));
}

int32_t H264CoreDecoder::DecodeUnit(const uint8_t* nal, uint32_t size, int32_t sliceIndex,
                                    const SliceDescriptor* slice) {
  return EngineResult(H264DecodeNalUnit(this, nal, size, sliceIndex, slice));
}

int32_t H264CoreDecoder::SetFrameBuffer(MbInfo* frameMemory) {
  return EngineResult(H264SetFrameBuffer(this, frameMemory));
}
