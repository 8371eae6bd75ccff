// Finding the start codes of a frame: one by one, or in chunks of the input
// on the worker pool (one job per lane, each taking chunks until none is
// left), so that a frame's scan does not hold the other lanes up for its
// whole length.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "jobs/JobListMgr.h"

class ThreadForeman;

// The next start code 00 00 01 at or after from that has at least one byte
// behind it; n when there is none. Reads no byte at or beyond n.
uint32_t FindStartCode(const uint8_t* in, uint32_t n, uint32_t from);

// The start codes q with begin <= q < end (and at least one byte behind
// them in the n bytes) into codes, in order: their count, or cap + 1 when
// there are more than cap (codes then holds the first cap).
uint32_t FindStartCodesIn(const uint8_t* in, uint32_t n, uint32_t begin, uint32_t end, uint32_t* codes,
                          uint32_t cap);

// One chunk of the input and the start codes found in it.
struct StartCodeChunk {
  static constexpr uint32_t kCodes = 32;
  const uint8_t* input = nullptr;
  uint32_t bytes = 0;  // of the whole input
  uint32_t begin = 0;  // the chunk: start codes at positions begin .. end - 1
  uint32_t end = 0;
  uint32_t count = 0;  // found, or kCodes + 1 when there were more
  uint32_t codes[kCodes] = {};
};

// The chunks of one scan, taken one at a time by the lanes' jobs: a lane
// that starts late finds the chunks done by the lanes that started first.
struct StartCodeChunks {
  StartCodeChunk* chunks = nullptr;
  uint32_t count = 0;
  std::atomic<uint32_t> next{0};
};

// A lane's handler of the scan: finds the start codes of the chunks it takes.
// 0 (the job done), kScanNoJob for a null job, kScanNoChunks (the job's
// state kJobNoData) for a job that names no chunks.
class H264StartCodeScanner : public IJobHandler {
 public:
  static constexpr int32_t kScanNoJob = -1;
  static constexpr int32_t kScanNoChunks = -1;
  int32_t DoJob(JobParam* param) override;
};

// The scan stage: its chunk records, parameters, handlers and job list.
class StartCodeStage {
 public:
  // Inputs shorter than this are scanned one start code after the other:
  // handing out the chunks would cost more than it saves.
  static constexpr uint32_t kMinParallelBytes = 64u << 10;
  // Chunks per lane, and the smallest chunk cut.
  static constexpr uint32_t kChunksPerLane = 4;
  static constexpr uint32_t kMinChunkBytes = 16u << 10;

  // One job and one handler per lane (at most 16), and kChunksPerLane
  // chunks per lane; 0 lanes: no stage.
  // 0, or kJobListNoMemory (the stage then has no lanes).
  int32_t Build(int32_t lanes);
  int32_t Lanes() const { return lanes; }
  // Finds every start code of the input on the pool. true: codes() holds
  // them all, in order; false: the pool run failed or a chunk held more
  // than its records take, and the caller scans one by one instead.
  bool Run(ThreadForeman* pool, uint32_t mode, const uint8_t* input, uint32_t bytes);
  const uint32_t* Codes() const { return codes.data(); }
  uint32_t CodeCount() const { return codeCount; }

 private:
  static constexpr int32_t kMaxLanes = 16;
  static constexpr int32_t kMaxChunks = kMaxLanes * static_cast<int32_t>(kChunksPerLane);
  int32_t lanes = 0;
  StartCodeChunk chunks[kMaxChunks];
  StartCodeChunks work;
  JobParam params[kMaxLanes];
  H264StartCodeScanner scanners[kMaxLanes];
  JobListMgr list;
  std::vector<uint32_t> codes;
  uint32_t codeCount = 0;
};
