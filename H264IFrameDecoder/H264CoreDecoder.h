// The slice stage's job handler: one lane's core decoder context. The core's
// functions take it as their first argument (it is an H264CoreContext);
// the engine primes it with the built-in parameter sets and hands it one
// collected NAL unit per job.
#pragma once
#include <cstdint>

#include "H264CoreTypes.h"
#include "JobListMgr.h"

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
};
