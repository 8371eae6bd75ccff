#include "H264OutputFormatter.h"

#include <new>

#include "transform/Formatter.h"
#include "transform/TransformFactory.h"
#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"

H264OutputFormatter::H264OutputFormatter(uint32_t componentType, uint32_t resolution,
                                         uint32_t tenBitInput, uint32_t colourSpace,
                                         const FormatterInfo_t* info) {
  ready = 1;
  factory = new (std::nothrow) CTransformFactory();
  const uint32_t code = resolution == 1 ? componentType : 2;
  formatter = factory != nullptr
                  ? factory->CreateOutputFormatter(code, resolution, tenBitInput, colourSpace)
                  : nullptr;
  if (formatter == nullptr) {
    ready = 0;
    return;
  }
  initResult = formatter->Initialize(info);
}

H264OutputFormatter::~H264OutputFormatter() {
  delete factory;
  delete formatter;
}

int32_t H264OutputFormatter::SetFormatterInfo(const FormatterInfo_t* info) {
  if (formatter == nullptr) return kH264ErrMemory;
  initResult = formatter->Initialize(info);
  return initResult;
}

int32_t H264OutputFormatter::SetParams(FormatterJobParams* p) {
  if (p == nullptr) return kH264ErrOutputFormatter;
  params = p;
  return 0;
}

int32_t H264OutputFormatter::FormatBand(const FormatJobData& job) {
  if (job.output == nullptr || job.planeY == nullptr || job.planeCb == nullptr ||
      job.planeCr == nullptr)
    return kH264ErrNullBuffer;
  try {
    if (formatter->FormatPlanes(job.planeY, job.planeCb, job.planeCr, job.output, 0, job.rows,
                                job.placement) != 0)
      return kH264ErrFormatter;
  } catch (...) {
    return kH264ErrFormatter;
  }
  return 0;
}

int32_t H264OutputFormatter::DoJob(JobParam* param) {
  if (!ready) return kH264ErrMemory;
  if (param == nullptr) return kH264ErrBitstream;
  void* data = nullptr;
  param->GetOwner(&data);
  if (data == nullptr) {
    param->SetState(kJobNoData);
    return kH264ErrBitstream;
  }
  const int32_t result =
      RunBands(static_cast<FormatJobData*>(data), [this](const FormatJobData& band) { return FormatBand(band); });
  param->SetResult(result);
  param->SetState(kJobDone);
  return 0;
}
