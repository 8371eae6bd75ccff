// Engine lanes: one core decoder, one resampler (while stretching) and one
// output formatter per worker, registered with the stage lists and primed
// with the built-in parameter sets; the output line pitch and field offset.
#include <algorithm>
#include <cstring>
#include <new>

#include "BuiltInParameterSets.h"
#include "formats/CompInfo.h"
#include "H264CoreDecoder.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264IFrameDecoderEngine.h"
#include "H264OutputFormatter.h"
#include "H264Resampler.h"
#include "jobs/JobListMgr.h"
#include "transform/Resampler.h"
#include "jobs/ThreadForeman.h"
#include "formats/DataFormats.h"
#include "formats/UncompInfo.h"

int32_t H264IFrameDecoderEngine::PrimeLane(H264CoreDecoder* core) {
  const int32_t rc = core->Init(BuiltInSps(classIndex), kBuiltInSetBytes, reinterpret_cast<MbInfo*>(frameMemory),
                                &coreOutput);
  if (rc != kH264Ok) return rc;
  return core->DecodeUnit(BuiltInPps(classIndex), kBuiltInSetBytes, 0, nullptr);
}

// One lane's set-up, run on that lane's worker.
class H264IFrameDecoderEngine::LaneSetUpJob : public IJobHandler {
 public:
  H264IFrameDecoderEngine* engine = nullptr;
  H264CoreDecoder* core = nullptr;
  const uint8_t* unit = nullptr;
  uint32_t unitBytes = 0;

  int32_t DoJob(JobParam* param) override {
    param->SetResult(engine->SetUpLane(core, unit, unitBytes));
    param->SetState(kJobDone);
    return 0;
  }
};

int32_t H264IFrameDecoderEngine::SetUpLane(H264CoreDecoder* core, const uint8_t* unit, uint32_t unitBytes) {
  const int32_t rc = PrimeLane(core);
  return rc == 0 && unit != nullptr ? core->DecodeUnit(unit, unitBytes, -2, nullptr) : rc;
}

int32_t H264IFrameDecoderEngine::SetUpLanes(int32_t count, const uint8_t* unit, uint32_t unitBytes) {
  const int32_t n = count < lanesBuilt ? count : lanesBuilt;
  if (n <= 0) return 0;
  // Lane i below the pool's workers runs on worker i; the last lane is the
  // calling thread's own (the pool's runs give it the lane after the
  // workers).
  const int32_t poolLanes = lanesBuilt > 1 ? lanesBuilt - 1 : 0;
  int32_t here = 0;
  int32_t onWorkers = n < poolLanes ? n : poolLanes;
  if (onWorkers > 0 && foreman != nullptr && static_cast<int32_t>(foreman->GetThreadCount()) >= onWorkers) {
    LaneSetUpJob jobs[kMaxLanes];
    JobParam params[kMaxLanes];
    IJobHandler* handlers[kMaxLanes];
    JobParam* paramList[kMaxLanes];
    for (int32_t i = 0; i < onWorkers; ++i) {
      jobs[i].engine = this;
      jobs[i].core = coreDecoders[i];
      jobs[i].unit = unit;
      jobs[i].unitBytes = unitBytes;
      handlers[i] = &jobs[i];
      paramList[i] = &params[i];
    }
    if (foreman->RunOnWorkers(handlers, paramList, static_cast<uint32_t>(onWorkers)) == 0) {
      for (int32_t i = 0; i < onWorkers; ++i)
        if (params[i].GetResult() != 0) return params[i].GetResult();
      here = onWorkers;
    }
    // The pool could not run them (a worker without thread): here instead.
  }
  for (int32_t i = here; i < n; ++i) {
    const int32_t rc = SetUpLane(coreDecoders[i], unit, unitBytes);
    if (rc != 0) return rc;
  }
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
  queue.left.assign(static_cast<size_t>(units * fields), 0);
  queue.listed = false;
  for (int32_t k = 0; k < bands; ++k) {
    records[k]->queue = nullptr;
    records[k]->home = 0;
  }
  for (int32_t r = 0; r < runs; ++r) {
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(r) * units / runs);
    const int32_t end = static_cast<int32_t>(static_cast<int64_t>(r + 1) * units / runs);
    queue.runs[r].first = queue.runs[r].wholeFirst = first;
    queue.runs[r].count = queue.runs[r].wholeCount = (end - first) * fields;
    records[first]->queue = &queue;
    records[first]->home = r;
    heads[r] = params[first];
  }
  queue.Reset();
  return static_cast<uint32_t>(runs);
}

int32_t H264IFrameDecoderEngine::SetNumThreads(uint32_t count) {
  if (!configured || foreman == nullptr || coreJobList == nullptr || formatJobList == nullptr)
    return Fail(kH264ErrUninitialized);
  const int32_t n = static_cast<int32_t>(count);
  lanesRequested = n;
  DeleteLanes();
  if (n < 1 || n > kMaxLanes) {
    // The pool holds at most kMaxLanes workers and refuses more with -1.
    foreman->DestroyThreads();
    return Fail(n < 1 ? kH264ErrInvalidDecodeParams : kH264ErrBitstream);
  }
  int32_t rc = BuildLanes(n);
  if (rc == 0) rc = SetResamplerParams();
  if (rc == 0) rc = SetFormatterParams();
  if (rc == 0) rc = CopyBandPlacements();
  // The workers first, so that each lane is set up on its own thread; the
  // pool's refusal still comes after the lanes' own. The calling thread is
  // a lane itself: n lanes take n - 1 workers, and one lane none.
  int32_t poolRc = 0;
  if (rc == 0 && n > 1) poolRc = foreman->Initialize(count - 1);
  if (rc == 0 && n == 1) foreman->DestroyThreads();  // -5 when none runs: nothing to stop
  if (rc == 0) rc = WarmUnitBuffers();
  if (rc == 0) rc = RegisterJobs(n);
  if (rc == 0) rc = poolRc;
  if (rc != 0) {
    DeleteLanes();  // no lane remains after a failure
    return Fail(rc);
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::BuildLanes(int32_t n) {
  coreDecoders = new (std::nothrow) H264CoreDecoder*[n]();
  outputFormatters = new (std::nothrow) H264OutputFormatter*[n]();
  if (noResample == 0) resamplers = new (std::nothrow) H264Resampler*[n]();
  lanesBuilt = n;  // DeleteLanes removes whatever exists of them
  if (coreDecoders == nullptr || outputFormatters == nullptr || (noResample == 0 && resamplers == nullptr))
    return kH264ErrMemory;
  for (int32_t i = 0; i < n; ++i) {
    coreDecoders[i] = new (std::nothrow) H264CoreDecoder();
    if (coreDecoders[i] == nullptr) return kH264ErrMemory;
  }
  if (noResample == 0) {
    for (int32_t i = 0; i < n; ++i) {
      resamplers[i] = new (std::nothrow) H264Resampler(&resamplerConfig);
      if (resamplers[i] == nullptr) return kH264ErrMemory;
      if (!resamplers[i]->ready || resamplers[i]->InitResult() != 0) return kH264ErrOutputFormatter;
    }
  }
  const UncompInfo_t& out = *uncompInfo;
  for (int32_t i = 0; i < n; ++i) {
    outputFormatters[i] = new (std::nothrow)
        H264OutputFormatter(out.componentType, out.resolution, 1, out.colorSpace, &formatterInfo);
    if (outputFormatters[i] == nullptr) return kH264ErrMemory;
    if (!outputFormatters[i]->ready || outputFormatters[i]->InitResult() != 0) return kH264ErrOutputFormatter;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::SetResamplerParams() {
  if (noResample != 0) return 0;
  resamplerJobParams.sourceLineLength = compInfo->codedWidth;
  resamplerJobParams.targetLineLength = width;
  resamplerJobParams.lumaChromaRatio = lumaChromaRatio;
  resamplerJobParams.lumaFilter = &ResampleFilter3To4;
  resamplerJobParams.chromaFilter = &ResampleFilter3To4;
  resamplerJobParams.config = resamplerConfig;
  for (int32_t i = 0; i < lanesBuilt; ++i)
    if (resamplers[i] == nullptr || resamplers[i]->SetParams(&resamplerJobParams) != 0) return kH264ErrOutputFormatter;
  return 0;
}

int32_t H264IFrameDecoderEngine::SetFormatterParams() {
  formatterJobParams.fieldsPerFrame = static_cast<uint32_t>(fieldsPerFrame);
  for (int32_t i = 0; i < lanesBuilt; ++i)
    if (outputFormatters[i] == nullptr || outputFormatters[i]->SetParams(&formatterJobParams) != 0) return kH264ErrOutputFormatter;
  return 0;
}

int32_t H264IFrameDecoderEngine::CopyBandPlacements() {
  for (int32_t k = 0; k < formatBands; ++k) {
    FormatJobData* job = formatJobData[k];
    if (job == nullptr || job->placement == nullptr) return kH264ErrOutputFormatter;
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
  return 0;
}

int32_t H264IFrameDecoderEngine::PrimeLanes(int32_t count) { return SetUpLanes(count, nullptr, 0); }

int32_t H264IFrameDecoderEngine::WarmUnitBuffers() {
  // The units of a frame are read from the engine's shared RBSP buffer: a
  // core's own buffer holds only the parameter sets it is primed with.
  return PrimeLanes(lanesBuilt);
}

int32_t H264IFrameDecoderEngine::RegisterJobs(int32_t count) {
  const int32_t n = count < lanesBuilt ? count : lanesBuilt;
  if (startCodeStage.Build(n > 1 ? n : 0) != 0) return kH264ErrMemory;
  try {
    coreJobList->ClearAll();
    coreJobList->AddJobParams(coreJobParams, kMaxUnits);
    for (int32_t i = 0; i < n; ++i) {
      IJobHandler* h = coreDecoders[i];
      coreJobList->AddJobHandlers(&h, 1);
      coreDecoders[i]->lane = i;
      coreDecoders[i]->followUp = &earlyBands;
    }
    EarlyBands::Stages stages;
    stages.rowBands = static_cast<int32_t>((lumaRows + 15) / 16);
    stages.resample = noResample == 0 ? resampleJobData : nullptr;
    stages.resamplers = noResample == 0 ? resamplers : nullptr;
    stages.format = formatJobData;
    stages.formatBands = formatBands;
    stages.formatFields = fieldsPerFrame;
    stages.rowBandsPerFormatBand = lumaChromaRatio == 4 ? 2 : 1;
    // Full-resolution 4:2:2 lines take their chroma from their own row.
    stages.formatMargin = lumaChromaRatio == 4 || uncompInfo->resolution != kDfResolutionFull ? 1 : 0;
    stages.formatters = outputFormatters;
    stages.lanes = n;
    if (!ArrangeFusedBands(n)) return kH264ErrMemory;
    stages.fused = fusedBands;
    if (!earlyBands.Attach(stages)) return kH264ErrMemory;
    if (noResample == 0) {
      resampleJobList->ClearAll();
      const uint32_t runs = BuildRuns(resampleQueue, resampleJobData, resampleJobParams, resampleBands, 1, n,
                                      resampleRunHeads);
      resampleJobList->AddJobParams(resampleRunHeads, runs);
      for (int32_t i = 0; i < n; ++i) {
        IJobHandler* h = resamplers[i];
        resampleJobList->AddJobHandlers(&h, 1);
      }
    }
    formatJobList->ClearAll();
    // Fused bands run the first field's bands, each with its twin.
    const uint32_t runs = fusedBands ? BuildRuns(formatQueue, formatJobData, formatJobParams,
                                                 formatBands / fieldsPerFrame, 1, n, formatRunHeads)
                                     : BuildRuns(formatQueue, formatJobData, formatJobParams, formatBands,
                                                 fieldsPerFrame, n, formatRunHeads);
    formatJobList->AddJobParams(formatRunHeads, runs);
    for (int32_t i = 0; i < n; ++i) {
      IJobHandler* h = outputFormatters[i];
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
    return kH264ErrMemory;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::UpdateFormatters(const FormatterInfo_t& next) {
  for (int32_t i = 0; i < lanesBuilt; ++i) {
    const int32_t rc = outputFormatters[i]->SetFormatterInfo(&next);
    if (rc != 0) {
      for (int32_t j = 0; j <= i; ++j) outputFormatters[j]->SetFormatterInfo(&formatterInfo);
      return Fail(rc);
    }
  }
  formatterInfo = next;
  return 0;
}

int32_t H264IFrameDecoderEngine::SetFieldOffset(uint32_t bytes) {
  fieldOffset = bytes;
  // The formatters hold the offset on both chroma codes: with 4:2:2 planes a
  // formatter places both fields of a band itself, and so does the split
  // planes' formatter with 4:2:0 planes (its bands of both fields start at
  // the first field's planes); the others get each field's own block from
  // the band assigner.
  if (formatterInfo.secondFieldOffset == bytes) return 0;
  FormatterInfo_t next = formatterInfo;
  next.secondFieldOffset = bytes;
  return UpdateFormatters(next);
}

void H264IFrameDecoderEngine::GetNumThreads(uint32_t* count) const {
  if (count != nullptr) *count = static_cast<uint32_t>(lanesRequested);
}

int32_t H264IFrameDecoderEngine::SetLinePitch(uint32_t bytes) {
  if (bytes == 0) bytes = naturalLineBytes;  // no pitch: the lines follow each other
  if (bytes == lineBytes) return 0;
  // A pitch shorter than a line would write the last line past the buffer.
  if (bytes != 0 && bytes < naturalLineBytes) return Fail(kH264ErrInvalidResolution);
  FormatterInfo_t next = formatterInfo;
  next.lineBytes = bytes;
  const int32_t rc = UpdateFormatters(next);
  if (rc != 0) return rc;
  lineBytes = bytes;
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
