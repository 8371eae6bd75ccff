#include "H264Resampler.h"

#include <new>

#include "transform/Resampler.h"
#include "transform/TransformFactory.h"
#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"

H264Resampler::H264Resampler(const ResamplerConfig* config) {
  ready = 1;
  factory = new (std::nothrow) CTransformFactory();
  resampler = factory != nullptr ? factory->CreateResampler(1) : nullptr;
  if (resampler == nullptr) {
    ready = 0;
    return;
  }
  initResult = static_cast<int32_t>(resampler->Initialize(config));
}

H264Resampler::~H264Resampler() {
  delete factory;
  delete resampler;
}

int32_t H264Resampler::SetParams(ResamplerJobParams* p) {
  if (p == nullptr) return kH264ErrOutputFormatter;
  params = p;
  return 0;
}

int32_t H264Resampler::ResampleBand(const ResampleJobData& band) {
  const ResampleJobData* job = &band;
  if (job->sourceY == nullptr || job->sourceCb == nullptr || job->sourceCr == nullptr ||
      job->targetY == nullptr || job->targetCb == nullptr || job->targetCr == nullptr)
    return kH264ErrNullBuffer;
  const uint32_t mode = params->config.ratioMode;
  int32_t result = 0;
  int16_t* src = job->sourceY;
  int16_t* dst = job->targetY;
  for (int32_t r = 0; r < job->rows && result == 0; ++r) {
    if (resampler->ResampleLine(src, dst, 1, params->lumaFilter, mode) != 0) result = kH264ErrLumaResampler;
    src += params->sourceLineLength;
    dst += params->targetLineLength;
  }
  if (result == 0 && job->rows > 0) {
    const int32_t chromaRows = job->rows >> (params->lumaChromaRatio / 2 - 1);
    const uint32_t srcStep = params->sourceLineLength / 2;
    const uint32_t dstStep = params->targetLineLength / 2;
    int16_t* cbSrc = job->sourceCb;
    int16_t* crSrc = job->sourceCr;
    int16_t* cbDst = job->targetCb;
    int16_t* crDst = job->targetCr;
    for (int32_t r = 0; r < chromaRows; ++r) {
      if (resampler->ResampleLine(cbSrc, cbDst, 3, params->chromaFilter, mode) != 0 ||
          resampler->ResampleLine(crSrc, crDst, 2, params->chromaFilter, mode) != 0) {
        result = kH264ErrChromaResampler;
        break;
      }
      cbSrc += srcStep;
      crSrc += srcStep;
      cbDst += dstStep;
      crDst += dstStep;
    }
  }
  return result;
}

int32_t H264Resampler::DoJob(JobParam* param) {
  if (!ready) return kH264ErrMemory;
  if (param == nullptr) return kH264ErrBitstream;
  void* data = nullptr;
  param->GetOwner(&data);
  if (data == nullptr) {
    param->SetState(kJobNoData);
    return kH264ErrBitstream;
  }
  const int32_t result = RunBands(static_cast<ResampleJobData*>(data), [this](const ResampleJobData& band) {
    return params == nullptr ? kH264ErrNullBuffer : ResampleBand(band);
  });
  param->SetResult(result);
  param->SetState(kJobDone);
  return 0;
}
