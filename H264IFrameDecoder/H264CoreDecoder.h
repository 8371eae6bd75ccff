// The slice stage's job handler: one lane's core decoder context. The core's
// functions take it as their first argument (it is an H264CoreContext);
// the engine primes it with the built-in parameter sets and hands it one
// collected NAL unit per job.
#pragma once
#include <cstdint>

#include "H264IFrameDecoder/H264CoreCodec/H264CoreTypes.h"
#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"
#include "jobs/JobListMgr.h"

// Work a lane takes on, on its own thread, once it has decoded a slice whole.
class ISliceFollowUp {
 public:
  virtual ~ISliceFollowUp() = default;
  virtual void SliceDecoded(int32_t lane, int32_t sliceIndex) = 0;
};

class H264CoreDecoder : public H264CoreContext, public IJobHandler {
 public:
  // Every core field zero: no decoder structure until H264DecodeInit.
  H264CoreDecoder();
  // Releases the macroblock work area and the core's structure.
  ~H264CoreDecoder() override;
  H264CoreDecoder(const H264CoreDecoder&) = delete;
  H264CoreDecoder& operator=(const H264CoreDecoder&) = delete;

  // Decodes the job's SliceDescriptor. Result -5 for a descriptor without
  // unit or planes, the core's code when it refuses the unit, and -1 when a
  // slice returned without decoding every macroblock up to its bound (the
  // next slice's start, or the end of the picture). State 3, or 4 without
  // job data. Returns 0 when processed, -1 without param or data.
  int32_t DoJob(JobParam* param) override;

  // The core's entry points with the engine's results: where the core's
  // results enter the engine, its success kH264CoreOk becomes kH264Ok (a
  // core 0, which no entry point answers, reads as kH264ErrBitstream).
  static int32_t EngineResult(int32_t coreResult);
  int32_t Init(const uint8_t* spsUnit, uint32_t size, MbInfo* frameMemory, const CoreOutputFormat_t* output);
  int32_t DecodeUnit(const uint8_t* nal, uint32_t size, int32_t sliceIndex, const SliceDescriptor* slice);
  int32_t SetFrameBuffer(MbInfo* frameMemory);

  // Told of every slice this lane decodes whole, before the job is done
  // (null: nobody); lane is this lane's index among the engine's lanes.
  ISliceFollowUp* followUp = nullptr;
  int32_t lane = 0;
};
