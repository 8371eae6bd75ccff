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
  for (int16_t* l : windowLines) delete[] l;
}

int32_t H264Resampler::SetParams(ResamplerJobParams* p) {
  if (p == nullptr) return kH264ErrOutputFormatter;
  params = p;
  return 0;
}

int32_t H264Resampler::StretchRows(int16_t* const source[3], int16_t* const target[3],
                                   int32_t lumaRows, int32_t chromaRows, bool keepSource) {
  const uint32_t mode = params->config.ratioMode;
  auto line = [&](int16_t* src, int16_t* dst, uint32_t plane, const ResampleDescriptor* filter) {
    return keepSource ? resampler->ResampleLineKeep(src, dst, plane, filter, mode)
                      : resampler->ResampleLine(src, dst, plane, filter, mode);
  };
  const size_t srcStep = params->sourceLineLength;
  const size_t dstStep = params->targetLineLength;
  for (int32_t r = 0; r < lumaRows; ++r)
    if (line(source[0] + r * srcStep, target[0] + r * dstStep, 1, params->lumaFilter) != 0)
      return kH264ErrLumaResampler;
  for (int32_t r = 0; r < chromaRows; ++r) {
    const size_t s = r * (srcStep / 2), t = r * (dstStep / 2);
    if (line(source[1] + s, target[1] + t, 3, params->chromaFilter) != 0 ||
        line(source[2] + s, target[2] + t, 2, params->chromaFilter) != 0)
      return kH264ErrChromaResampler;
  }
  return 0;
}

int32_t H264Resampler::ResampleBand(const ResampleJobData& job) {
  if (job.sourceY == nullptr || job.sourceCb == nullptr || job.sourceCr == nullptr ||
      job.targetY == nullptr || job.targetCb == nullptr || job.targetCr == nullptr)
    return kH264ErrNullBuffer;
  if (job.rows <= 0) return 0;
  int16_t* const source[3] = {job.sourceY, job.sourceCb, job.sourceCr};
  int16_t* const target[3] = {job.targetY, job.targetCb, job.targetCr};
  return StretchRows(source, target, job.rows, job.rows >> (params->lumaChromaRatio / 2 - 1), false);
}

bool H264Resampler::SizeWindow(int32_t lumaRows, int32_t chromaRows) {
  for (int16_t*& l : windowLines) {
    delete[] l;
    l = nullptr;
  }
  windowRows[0] = windowRows[1] = 0;
  if (params == nullptr || lumaRows < 0 || chromaRows < 0) return false;
  const size_t luma = size_t(lumaRows) * params->targetLineLength;
  const size_t chroma = size_t(chromaRows) * (params->targetLineLength / 2);
  windowLines[0] = new (std::nothrow) int16_t[luma > 0 ? luma : 1];
  windowLines[1] = new (std::nothrow) int16_t[chroma > 0 ? chroma : 1];
  windowLines[2] = new (std::nothrow) int16_t[chroma > 0 ? chroma : 1];
  if (windowLines[0] == nullptr || windowLines[1] == nullptr || windowLines[2] == nullptr) {
    for (int16_t*& l : windowLines) {
      delete[] l;
      l = nullptr;
    }
    return false;
  }
  windowRows[0] = lumaRows;
  windowRows[1] = chromaRows;
  return true;
}

const int16_t* H264Resampler::WindowRow(const StretchWindow& w, int plane, const int16_t* p) const {
  if (params == nullptr || plane < 0 || plane > 2 || windowLines[plane] == nullptr || p == nullptr) return nullptr;
  const int16_t* origin = plane == 0 ? w.originY : plane == 1 ? w.originCb : w.originCr;
  const int32_t rows = plane == 0 ? w.lumaRows : w.chromaRows;
  if (origin == nullptr || rows > windowRows[plane == 0 ? 0 : 1]) return nullptr;
  const size_t samples = size_t(rows) * (plane == 0 ? params->targetLineLength : params->targetLineLength / 2);
  // Compared as addresses: p may lie in another block.
  const uintptr_t a = reinterpret_cast<uintptr_t>(p), o = reinterpret_cast<uintptr_t>(origin);
  if (a < o || (a - o) / sizeof(int16_t) >= samples || (a - o) % sizeof(int16_t) != 0) return nullptr;
  return windowLines[plane] + (a - o) / sizeof(int16_t);
}

int32_t H264Resampler::StretchIntoWindow(const StretchWindow& w) {
  if (params == nullptr || w.sourceY == nullptr || w.sourceCb == nullptr || w.sourceCr == nullptr ||
      windowLines[0] == nullptr || w.lumaRows > windowRows[0] || w.chromaRows > windowRows[1])
    return kH264ErrNullBuffer;
  int16_t* const source[3] = {w.sourceY, w.sourceCb, w.sourceCr};
  return StretchRows(source, windowLines, w.lumaRows, w.chromaRows, true);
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
