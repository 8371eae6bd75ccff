/*
 * Locates start codes by jumping from one 01 byte to the next and checking for two zeros before
 * it. Build must come first: it ties each lane's parameter to the shared work record. Run then
 * cuts the input into chunks, the pool's jobs claim them through one atomic counter, and the
 * per-chunk lists are joined in chunk order, so positions ascend whichever lane scanned what.
 */
#include "StartCodeScan.h"

#include <cstring>
#include <new>

#include "jobs/ThreadForeman.h"
#include "platform/Timeline.h"

uint32_t FindStartCode(const uint8_t* in, uint32_t n, uint32_t from) {
  uint32_t q = from + 2;  // position of the 01 byte
  // The 01 needs a byte behind it: 00 00 01 65 with n = 4 gives 0, but with n = 3 gives 3, meaning
  // none.
  while (q + 1 < n) {
    const void* hit = std::memchr(in + q, 1, n - 1 - q);
    if (hit == nullptr) return n;
    q = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - in);
    if (in[q - 1] == 0 && in[q - 2] == 0) return q - 2;
    ++q;
  }
  return n;
}

uint32_t FindStartCodesIn(const uint8_t* in, uint32_t n, uint32_t begin, uint32_t end, uint32_t* codes,
                          uint32_t cap) {
  // A start code before end ends at most two bytes past it, and one byte
  // behind it must be in the input: the search reads up to end + 3.
  const uint32_t limit = n - end > 3 ? end + 3 : n;
  uint32_t count = 0;
  // A code at end - 1 has its 01 at end + 1 and is found; one at end would need byte end + 3,
  // outside limit, so it falls to the next chunk and is not listed twice.
  for (uint32_t q = FindStartCode(in, limit, begin); q < limit; q = FindStartCode(in, limit, q + 3)) {
    if (count == cap) return cap + 1;
    codes[count++] = q;
  }
  return count;
}

int32_t H264StartCodeScanner::DoJob(JobParam* param) {
  if (param == nullptr) return kScanNoJob;
  void* data = nullptr;
  param->GetOwner(&data);
  if (data == nullptr) {
    param->SetState(kJobNoData);
    return kScanNoChunks;
  }
  StartCodeChunks& work = *static_cast<StartCodeChunks*>(data);
  // Each fetch_add yields a different index, so no two jobs write the same chunk; the counter runs
  // past count once the chunks are used up.
  for (uint32_t k = work.next.fetch_add(1, std::memory_order_relaxed); k < work.count;
       k = work.next.fetch_add(1, std::memory_order_relaxed)) {
    StartCodeChunk& c = work.chunks[k];
    c.count = FindStartCodesIn(c.input, c.bytes, c.begin, c.end, c.codes, StartCodeChunk::kCodes);
  }
  param->SetResult(0);
  param->SetState(kJobDone);
  return 0;
}

int32_t StartCodeStage::Build(int32_t count) {
  // Stays 0 until everything is set up, so after a failed build Run returns false.
  lanes = 0;
  list.ClearAll();
  if (count <= 0) return 0;
  const int32_t n = count < kMaxLanes ? count : kMaxLanes;
  JobParam* p[kMaxLanes];
  IJobHandler* h[kMaxLanes];
  work.chunks = chunks;
  for (int32_t i = 0; i < n; ++i) {
    params[i].SetOwner(&work);
    p[i] = &params[i];
    h[i] = &scanners[i];
  }
  try {
    codes.assign(static_cast<size_t>(n) * kChunksPerLane * StartCodeChunk::kCodes, 0);
  } catch (...) {
    return kJobListNoMemory;
  }
  if (list.AddJobParams(p, static_cast<uint32_t>(n)) != 0 || list.AddJobHandlers(h, static_cast<uint32_t>(n)) != 0) {
    list.ClearAll();
    return kJobListNoMemory;
  }
  lanes = n;
  return 0;
}

bool StartCodeStage::Run(ThreadForeman* pool, uint32_t mode, const uint8_t* input, uint32_t bytes) {
  codeCount = 0;
  if (pool == nullptr || lanes < 2 || input == nullptr || bytes < kMinParallelBytes) return false;
  AVCI_TIMELINE_MARK(kTlStageBegin, kTlScan);
  const uint64_t n = bytes;
  const uint32_t most = static_cast<uint32_t>(lanes) * kChunksPerLane;
  const uint32_t cut = bytes / kMinChunkBytes;
  const uint32_t chunkCount = cut < 1 ? 1 : cut < most ? cut : most;
  for (uint32_t k = 0; k < chunkCount; ++k) {
    StartCodeChunk& c = chunks[k];
    c.input = input;
    c.bytes = bytes;
    // The product is 64-bit because bytes * k can pass 32 bits. Neighbours share a bound: 100000
    // bytes on 2 lanes make 6 chunks, the second from 16666 to 33333.
    c.begin = static_cast<uint32_t>(n * k / chunkCount);
    c.end = static_cast<uint32_t>(n * (k + 1) / chunkCount);
    c.count = 0;
  }
  work.count = chunkCount;
  work.next.store(0, std::memory_order_relaxed);
  list.ResetJobs();
  bool ok = pool->SetJobMgr(&list) == 0 && pool->ExecuteJobs(mode, 0) == 0;
  for (int32_t j = 0; j < lanes && ok; ++j) ok = params[j].GetResult() == 0;
  // Every chunk was taken, and so scanned, by a job that has ended.
  ok = ok && work.next.load(std::memory_order_relaxed) >= chunkCount;
  for (uint32_t k = 0; k < chunkCount && ok; ++k) {
    const StartCodeChunk& c = chunks[k];
    if (c.count > StartCodeChunk::kCodes) {
      ok = false;
      break;
    }
    // Needs no bounds check: Build reserved kCodes entries for each of the lanes * kChunksPerLane
    // possible chunks.
    for (uint32_t i = 0; i < c.count; ++i) codes[codeCount++] = c.codes[i];
  }
  AVCI_TIMELINE_MARK(kTlStageEnd, kTlScan);
  if (!ok) codeCount = 0;
  return ok;
}
