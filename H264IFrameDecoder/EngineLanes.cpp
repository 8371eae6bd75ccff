// Engine lanes: one core decoder, one resampler (while stretching) and one
// output formatter per worker, registered with the stage lists and primed
// with the built-in parameter sets; the output line pitch and field offset.
#include <algorithm>
#include <cstring>
#include <new>

#include "BuiltInParameterSets.h"
#include "CompInfo.h"
#include "H264CoreDecoder.h"
#include "H264Decoder.h"
#include "H264IFrameDecoderEngine.h"
#include "H264OutputFormatter.h"
#include "H264Resampler.h"
#include "JobListMgr.h"
#include "transform/Resampler.h"
#include "ThreadForeman.h"
#include "UncompInfo.h"

namespace {

// Handlers of lanes being built: they become the engine's only when every
// lane is complete.
struct LaneSet {
  int32_t count = 0;
  H264CoreDecoder** cores = nullptr;
  H264Resampler** resamplers = nullptr;
  H264OutputFormatter** formatters = nullptr;

  ~LaneSet() {
    for (int32_t i = 0; i < count; ++i) {
      if (cores) delete cores[i];
      if (resamplers) delete resamplers[i];
      if (formatters) delete formatters[i];
    }
    delete[] cores;
    delete[] resamplers;
    delete[] formatters;
  }
};

}  // namespace

int32_t H264IFrameDecoderEngine::PrimeLane(H264CoreDecoder* core) {
  int32_t rc = H264DecodeInit(core, BuiltInSps(classIndex), kBuiltInSetBytes, 0,
                              reinterpret_cast<MbInfo*>(frameMemory), uncompInfo);
  if (rc != 1) return rc == 0 ? -1 : rc;
  rc = H264DecodeNalUnit(core, BuiltInPps(classIndex), kBuiltInSetBytes, 0, nullptr);
  if (rc != 1) return rc == 0 ? -1 : rc;
  return 0;
}

template <class Record>
uint32_t H264IFrameDecoderEngine::BuildRuns(BandQueue<Record>& queue, Record** records,
                                            JobParam** params, int32_t bands, int32_t fields,
                                            int32_t lanes, JobParam** heads) {
  // With two fields of bands a run takes the same rows of both fields, so
  // that it reads the rows that one run of the previous stage wrote.
  if (fields != 2 || bands % 2 != 0) fields = 1;
  const int32_t units = bands / fields;
  const int32_t runs = std::max(0, std::min(units, std::min(BandQueue<Record>::kMaxRuns, lanes)));
  queue.records = records;
  queue.fields = fields;
  queue.fieldBands = units;
  queue.runCount = runs;
  for (int32_t k = 0; k < bands; ++k) {
    records[k]->queue = nullptr;
    records[k]->home = 0;
  }
  for (int32_t r = 0; r < runs; ++r) {
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(r) * units / runs);
    const int32_t end = static_cast<int32_t>(static_cast<int64_t>(r + 1) * units / runs);
    queue.runs[r].first = first;
    queue.runs[r].count = (end - first) * fields;
    records[first]->queue = &queue;
    records[first]->home = r;
    heads[r] = params[first];
  }
  queue.Reset();
  return static_cast<uint32_t>(runs);
}

int32_t H264IFrameDecoderEngine::SetNumThreads(uint32_t count) {
  if (!configured) return Fail(-10);
  const int32_t n = static_cast<int32_t>(count);
  lanesRequested = n;
  DeleteLanes();
  if (n < 1 || n > kMaxLanes) {
    foreman->DestroyThreads();
    return Fail(-50);
  }

  LaneSet lanes;
  lanes.count = n;
  lanes.cores = new (std::nothrow) H264CoreDecoder*[n]();
  lanes.formatters = new (std::nothrow) H264OutputFormatter*[n]();
  if (noResample == 0) lanes.resamplers = new (std::nothrow) H264Resampler*[n]();
  if (lanes.cores == nullptr || lanes.formatters == nullptr ||
      (noResample == 0 && lanes.resamplers == nullptr))
    return Fail(-12);
  const UncompInfo_t& out = *uncompInfo;
  for (int32_t i = 0; i < n; ++i) {
    lanes.cores[i] = new (std::nothrow) H264CoreDecoder();
    if (lanes.cores[i] == nullptr) return Fail(-12);
  }
  if (noResample == 0) {
    for (int32_t i = 0; i < n; ++i) {
      lanes.resamplers[i] = new (std::nothrow) H264Resampler(&resamplerConfig);
      if (lanes.resamplers[i] == nullptr) return Fail(-12);
      if (!lanes.resamplers[i]->ready || lanes.resamplers[i]->InitResult() != 0) return Fail(-6);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    lanes.formatters[i] = new (std::nothrow) H264OutputFormatter(
        out.componentType, out.resolution, 1, out.colorSpace, &formatterInfo);
    if (lanes.formatters[i] == nullptr) return Fail(-12);
    if (!lanes.formatters[i]->ready || lanes.formatters[i]->InitResult() != 0) return Fail(-6);
  }

  // Parameter blocks of the handlers.
  if (noResample == 0) {
    resamplerJobParams.sourceLineLength = compInfo->codedWidth;
    resamplerJobParams.targetLineLength = width;
    resamplerJobParams.lumaChromaRatio = lumaChromaRatio;
    resamplerJobParams.lumaFilter = &ResampleFilter3To4;
    resamplerJobParams.chromaFilter = &ResampleFilter3To4;
    resamplerJobParams.config = resamplerConfig;
    for (int32_t i = 0; i < n; ++i)
      if (lanes.resamplers[i]->SetParams(&resamplerJobParams) != 0) return Fail(-6);
  }
  formatterJobParams.fieldsPerFrame = static_cast<uint32_t>(fieldsPerFrame);
  for (int32_t i = 0; i < n; ++i)
    if (lanes.formatters[i]->SetParams(&formatterJobParams) != 0) return Fail(-6);

  // Band placement copies.
  for (int32_t k = 0; k < formatBands; ++k) {
    FormatJobData* job = formatJobData[k];
    if (job == nullptr || job->placement == nullptr) return Fail(-6);
    OutputPlacement& p = *job->placement;
    p.lastBlockRow = placement->lastBlockRow;
    p.fieldCodedBlocks = placement->fieldCodedBlocks;
    p.option411 = placement->option411;
    p.wideMacroblock = placement->wideMacroblock;
    p.splitPlanes = placement->splitPlanes;
    p.auxOutput1 = placement->auxOutput1;
    p.auxOutput2 = placement->auxOutput2;
    p.progressive = placement->progressive;
    p.lineStep = static_cast<uint8_t>(lineStep);
    p.firstBand = 0;
    p.lastBand = 0;
    job->rows = 16;
  }
  const int32_t fieldBands = formatBands / fieldsPerFrame;
  for (int32_t f = 0; f < fieldsPerFrame; ++f) {
    FormatJobData* first = formatJobData[f * fieldBands];
    FormatJobData* last = formatJobData[f * fieldBands + fieldBands - 1];
    first->placement->firstBand = 1;
    last->placement->lastBand = 1;
    if (formatRemainder != 0) last->rows = static_cast<uint32_t>(formatRemainder);
  }

  // Prime every core with the format's parameter sets, then let it size its
  // unit buffer for a whole frame once, so frames allocate nothing.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rc = PrimeLane(lanes.cores[i]);
    if (rc != 0) return Fail(rc);
  }
  {
    const size_t warm = compInfo->frameBytes > (1u << 20) ? compInfo->frameBytes : (1u << 20);
    uint8_t* unit = new (std::nothrow) uint8_t[warm];
    if (unit == nullptr) return Fail(-12);
    std::memset(unit, 0xFF, warm);
    unit[0] = 0;
    unit[1] = 0;
    unit[2] = 1;
    unit[3] = 0x06;
    int32_t rc = 0;
    for (int32_t i = 0; i < n && rc == 0; ++i) {
      const int32_t r = H264DecodeNalUnit(lanes.cores[i], unit, static_cast<uint32_t>(warm), -2, nullptr);
      if (r != 1) rc = r == 0 ? -1 : r;
    }
    delete[] unit;
    if (rc != 0) return Fail(rc);
  }

  // Register jobs and handlers; the lists only grow here.
  try {
    coreJobList->ClearAll();
    coreJobList->AddJobParams(coreJobParams, kMaxUnits);
    for (int32_t i = 0; i < n; ++i) {
      IJobHandler* h = lanes.cores[i];
      coreJobList->AddJobHandlers(&h, 1);
    }
    if (noResample == 0) {
      resampleJobList->ClearAll();
      const uint32_t runs = BuildRuns(resampleQueue, resampleJobData, resampleJobParams, resampleBands, 1, n,
                                     resampleRunHeads);
      resampleJobList->AddJobParams(resampleRunHeads, runs);
      for (int32_t i = 0; i < n; ++i) {
        IJobHandler* h = lanes.resamplers[i];
        resampleJobList->AddJobHandlers(&h, 1);
      }
    }
    formatJobList->ClearAll();
    const uint32_t runs = BuildRuns(formatQueue, formatJobData, formatJobParams, formatBands, fieldsPerFrame,
                                   n, formatRunHeads);
    formatJobList->AddJobParams(formatRunHeads, runs);
    for (int32_t i = 0; i < n; ++i) {
      IJobHandler* h = lanes.formatters[i];
      formatJobList->AddJobHandlers(&h, 1);
    }
    // Hand out every handler once, so the lists reach their working
    // capacity now and runs allocate nothing.
    for (JobListMgr* list : {coreJobList, formatJobList, resampleJobList}) {
      if (list == nullptr) continue;
      list->ResetJobs();
      JobParam* param = nullptr;
      IJobHandler* handler = nullptr;
      while (list->GetNextJob(&param, &handler) == 0 && param != nullptr && handler != nullptr) {
      }
      list->ResetJobs();
    }
  } catch (...) {
    coreJobList->ClearAll();
    formatJobList->ClearAll();
    if (resampleJobList) resampleJobList->ClearAll();
    return Fail(-12);
  }

  const int32_t rc = foreman->Initialize(count);
  if (rc != 0) {
    coreJobList->ClearAll();
    formatJobList->ClearAll();
    if (resampleJobList) resampleJobList->ClearAll();
    return Fail(rc);
  }

  // Every lane is complete: keep them.
  coreDecoders = lanes.cores;
  resamplers = lanes.resamplers;
  outputFormatters = lanes.formatters;
  lanes.cores = nullptr;
  lanes.resamplers = nullptr;
  lanes.formatters = nullptr;
  lanes.count = 0;
  lanesBuilt = n;
  return 0;
}

void H264IFrameDecoderEngine::GetNumThreads(uint32_t* count) const {
  if (count != nullptr) *count = static_cast<uint32_t>(lanesRequested);
}

int32_t H264IFrameDecoderEngine::SetLinePitch(uint32_t bytes) {
  if (bytes == 0) bytes = naturalLineBytes;  // no pitch: the lines follow each other
  if (bytes == lineBytes) return 0;
  // A pitch shorter than a line would write the last line past the buffer.
  if (bytes != 0 && bytes < naturalLineBytes) return Fail(-4);
  FormatterInfo_t next = formatterInfo;
  next.lineBytes = bytes;
  for (int32_t i = 0; i < lanesBuilt; ++i) {
    const int32_t rc = outputFormatters[i]->SetFormatterInfo(&next);
    if (rc != 0) {
      // Every lane keeps the pitch it had.
      for (int32_t j = 0; j <= i; ++j) outputFormatters[j]->SetFormatterInfo(&formatterInfo);
      return Fail(rc);
    }
  }
  lineBytes = bytes;
  formatterInfo.lineBytes = bytes;
  if (noResample == 0) {
    resamplerConfig.outputLineBytes = bytes;
    resamplerJobParams.config.outputLineBytes = bytes;
  }
  if (outputBandOffset != nullptr) {
    const int32_t fieldBands = formatBands / fieldsPerFrame;
    for (int32_t k = 0; k < fieldBands; ++k)
      outputBandOffset[k] = static_cast<uint32_t>(k) * lineStep * bytes * rowsPerBand;
  }
  return 0;
}
