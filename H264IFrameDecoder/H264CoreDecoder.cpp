#include "H264CoreDecoder.h"

#include "H264Decoder.h"

H264CoreDecoder::H264CoreDecoder() : H264CoreContext() {}

H264CoreDecoder::~H264CoreDecoder() {
  if (decoderStructure != nullptr) {
    if (decoderStructure->mb_data_cache != nullptr) {
      H264MemFree(this, decoderStructure->mb_data_cache);
      decoderStructure->mb_data_cache = nullptr;
    }
    H264DecodeDeinit(this, decoderStructure);
    decoderStructure = nullptr;
  }
}

int32_t H264CoreDecoder::DoJob(JobParam* param) {
  if (param == nullptr) return -1;
  void* data = nullptr;
  param->GetOwner(&data);
  if (data == nullptr) {
    param->SetState(kJobNoData);
    return -1;
  }
  const SliceDescriptor* slice = static_cast<const SliceDescriptor*>(data);
  if (slice->nal == nullptr || slice->planeY == nullptr || slice->planeCb == nullptr ||
      slice->planeCr == nullptr) {
    param->SetResult(-5);
    param->SetState(kJobDone);
    return 0;
  }
  int32_t rc = H264DecodeNalUnit(this, slice->nal, slice->nalBytes, slice->sliceIndex, slice);
  if (rc == 1 && slice->sliceIndex >= 0) {
    // A slice whose data ended before its bound leaves macroblocks of the
    // picture undecoded: the frame is not whole.
    if (decoderStructure == nullptr || decoderStructure->decoder_state == nullptr) {
      rc = -10;
    } else if (!H264SliceReachedItsEnd(this)) {
      rc = -1;
    }
  }
  param->SetResult(rc == 1 ? 0 : rc);
  param->SetState(kJobDone);
  return 0;
}
