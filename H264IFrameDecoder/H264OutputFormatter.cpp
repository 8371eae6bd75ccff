#include "H264OutputFormatter.h"

#include <new>

#include "H264Resampler.h"
#include "transform/Formatter.h"
#include "transform/TransformFactory.h"
#include "formats/DataFormats.h"
#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"

H264OutputFormatter::H264OutputFormatter(uint32_t componentType, uint32_t resolution,
                                         uint32_t tenBitInput, uint32_t colourSpace,
                                         const FormatterInfo_t* info) {
  ready = 1;
  factory = new (std::nothrow) CTransformFactory();
  const uint32_t code = FactoryComponentType(componentType, resolution);
  formatter = factory != nullptr && code != 0
                  ? factory->CreateOutputFormatter(code, resolution, tenBitInput, colourSpace)
                  : nullptr;
  if (formatter == nullptr) {
    ready = 0;
    return;
  }
  initResult = formatter->Initialize(info);
}

uint32_t H264OutputFormatter::FactoryComponentType(uint32_t componentType, uint32_t resolution) {
  if (resolution == kDfResolutionFull) return componentType;
  if (resolution != kDfResolutionHalf && resolution != kDfResolutionQuarter) return 0;
  return componentType == 1 ? 2 : 0;
}

bool H264OutputFormatter::Builds(uint32_t componentType, uint32_t resolution, uint32_t colourSpace) {
  const uint32_t code = FactoryComponentType(componentType, resolution);
  return code != 0 && CTransformFactory::Produces(0, code, resolution, 1, colourSpace);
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

int32_t H264OutputFormatter::FormatRows(const int16_t* y, const int16_t* cb, const int16_t* cr,
                                        uint8_t* output, uint32_t rows,
                                        const OutputPlacement* placement) {
  try {
    if (formatter->FormatPlanes(y, cb, cr, output, 0, rows, placement) != 0) return kH264ErrFormatter;
  } catch (...) {
    return kH264ErrFormatter;
  }
  return 0;
}

int32_t H264OutputFormatter::FormatBand(const FormatJobData& job) {
  if (job.output == nullptr || job.planeY == nullptr || job.planeCb == nullptr ||
      job.planeCr == nullptr)
    return kH264ErrNullBuffer;
  return FormatRows(job.planeY, job.planeCb, job.planeCr, job.output, job.rows, job.placement);
}

int32_t H264OutputFormatter::FuseBand(FormatJobData& band) {
  const StretchWindow& w = band.window;
  FormatJobData* const bands[2] = {&band, band.twin};
  // Each band's rows in the window; bands assigned other planes than the
  // stretched ones (a caller formatting planes of its own) are formatted
  // from those planes.
  const int16_t* rows[2][3] = {};
  bool inWindow = stretcher != nullptr;
  for (int i = 0; i < 2 && inWindow; ++i) {
    if (bands[i] == nullptr) continue;
    const int16_t* const planes[3] = {bands[i]->planeY, bands[i]->planeCb, bands[i]->planeCr};
    for (int p = 0; p < 3 && inWindow; ++p) {
      rows[i][p] = stretcher->WindowRow(w, p, planes[p]);
      inWindow = rows[i][p] != nullptr;
    }
  }
  const int32_t stretched = inWindow ? stretcher->StretchIntoWindow(w) : 0;
  int32_t results[2] = {};
  for (int i = 0; i < 2; ++i) {
    const FormatJobData* f = bands[i];
    if (f == nullptr) continue;
    if (!inWindow) results[i] = FormatBand(*f);
    else if (f->output == nullptr) results[i] = kH264ErrNullBuffer;
    else results[i] = stretched != 0 ? stretched : FormatRows(rows[i][0], rows[i][1], rows[i][2], f->output, f->rows, f->placement);
  }
  if (band.twin != nullptr) {
    band.twin->result = results[1];
    band.twin->early.store(1, std::memory_order_relaxed);
  }
  return results[0];
}

int32_t H264OutputFormatter::RunBand(FormatJobData& band) {
  return band.window.lumaRows > 0 ? FuseBand(band) : FormatBand(band);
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
      RunBands(static_cast<FormatJobData*>(data), [this](FormatJobData& band) { return RunBand(band); });
  param->SetResult(result);
  param->SetState(kJobDone);
  return 0;
}
