// The engine's steps offered for callers of the library: each on its main
// road, driven by hand after a configuration, giving what the operations
// that use them give.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <thread>
#include <vector>

#include "EngineTestUtil.h"
#include "jobs/JobListMgr.h"
#include "platform/Platform.h"

namespace {

using enginetest::Configure;
using enginetest::MakeUncompInfo;

struct Output {
  std::vector<uint8_t> store;
  uint8_t* data = nullptr;
  size_t bytes = 0;
  explicit Output(size_t n) : store(n + 16, 0), bytes(n) {
    data = store.data() + (16 - reinterpret_cast<uintptr_t>(store.data()) % 16) % 16;
  }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + bytes); }
};

TEST(EngineSteps, NalUnitMeasuredToTheNextStartCode) {
  enginetest::Implementor imp = enginetest::MakeImplementor();
  const uint8_t in[] = {0, 0, 1, 6, 0xAA, 0, 0, 1, 0x65, 0xBB, 0xCC};
  SliceDescriptor d{};
  uint8_t header = 0;
  d.nal = in;
  ASSERT_EQ(imp.engine->MeasureNalUnit(in, &d, sizeof in, &header), 0);
  EXPECT_EQ(d.nalBytes, 5u);
  EXPECT_EQ(header, 6);
  d.nal = in + 5;
  ASSERT_EQ(imp.engine->MeasureNalUnit(in, &d, sizeof in, &header), 0);
  EXPECT_EQ(d.nalBytes, 6u);
  EXPECT_EQ(header, 0x65);
  d.nal = in + 1;
  EXPECT_EQ(imp.engine->MeasureNalUnit(in, &d, sizeof in, &header), -1);
  EXPECT_EQ(imp.engine->MeasureNalUnit(in, &d, sizeof in, nullptr), -5);
}

// An AVC-Intra 50 frame: the frame steps by hand write the picture Decode
// wrote, and the configuration and lane steps (lanes set up with and
// without a worker for each) leave an engine that decodes it again.
TEST(EngineSteps, StepsByHandGiveWhatTheOperationsGive) {
  const auto frames = enginetest::StreamFrames("3400_testsrc");
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t>& frame = frames[0];
  enginetest::Implementor imp = enginetest::MakeImplementor();
  H264IFrameDecoderEngine* e = imp.engine;
  ASSERT_EQ(Configure(imp.object.get(), 3400, MakeUncompInfo(8, 1, 1, 64, 1), 2), 0);
  ASSERT_TRUE(e->Resampling());
  Output a(size_t(e->LineBytes()) * e->Height());
  ASSERT_EQ(e->Decode(frame.data(), a.data, uint32_t(frame.size())), 0);

  e->SetLastErrorCode(-7);
  EXPECT_EQ(e->GetLastErrorCode(), -7);
  EXPECT_EQ(e->PrimeLanes(2), 0);
  EXPECT_EQ(e->SetFrameBuffers(2), 0);

  // The resample records of the decoded planes, then the formatting stage
  // over the stretched planes of Decode.
  int16_t* y = const_cast<int16_t*>(e->PlaneY());
  e->FillResampleJobData(y, const_cast<int16_t*>(e->PlaneCb()), const_cast<int16_t*>(e->PlaneCr()));
  EXPECT_EQ(e->ResampleJob(0)->sourceY, y);
  EXPECT_EQ(e->ResampleJob(1)->sourceY, y + 16 * 960);
  const int16_t* ty = e->ResampleTarget();
  const size_t luma = size_t(e->Width()) * e->LumaRows();
  Output b(a.bytes);
  ASSERT_EQ(e->FormatOutput(ty, ty + luma, ty + luma + luma / 4, b.data), 0);
  EXPECT_EQ(b.Bytes(), a.Bytes());

  // Configuration steps repeated: the same layout, bands and fields.
  const uint32_t lineBytes = e->LineBytes();
  EXPECT_EQ(e->ComputeOutputLayout(), 0);
  EXPECT_EQ(e->LineBytes(), lineBytes);
  e->ComputeFieldsPerFrame();
  e->ComputeFieldFlags();
  EXPECT_EQ(e->FieldsPerFrame(), 2);
  EXPECT_EQ(e->BuildBandTables(), 0);
  EXPECT_EQ(e->RebuildJobs(), 0);
  EXPECT_EQ(e->LanesBuilt(), 0);  // the lanes referred to the old records
  EXPECT_EQ(e->AssignJobOwners(), 0);
  ASSERT_EQ(imp.object->SetNumThreads(2), 0);

  // Lane steps repeated on the rebuilt lanes.
  EXPECT_EQ(e->SetResamplerParams(), 0);
  EXPECT_EQ(e->SetFormatterParams(), 0);
  EXPECT_EQ(e->RegisterJobs(2), 0);
  EXPECT_EQ(e->CoreJobList()->ParamCount(), 12u);
  Output c(a.bytes);
  ASSERT_EQ(e->Decode(frame.data(), c.data, uint32_t(frame.size())), 0);
  EXPECT_EQ(c.Bytes(), a.Bytes());

  // Lanes are set up on their workers; when the pool cannot start one, on
  // the caller's thread, and the pool's refusal is the result (no lane
  // stays). With the workers back the engine decodes as before.
  PlatformInjectFailures(0, -1);  // the third worker cannot start
  const int32_t rc = e->SetNumThreads(3);
  PlatformInjectFailures(-1, -1);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(e->LanesBuilt(), 0);
  ASSERT_EQ(e->SetNumThreads(3), 0);
  EXPECT_EQ(e->PrimeLanes(3), 0);
  Output d(a.bytes);
  ASSERT_EQ(e->Decode(frame.data(), d.data, uint32_t(frame.size())), 0);
  EXPECT_EQ(d.Bytes(), a.Bytes());
}

// With a lane for every slice, slice s is meant for worker s, frame after
// frame (the SEI units for any); with fewer lanes than slices no job is
// meant for a worker. The output is the same either way.
TEST(EngineSteps, SliceJobsAreMeantForTheirOwnWorkers) {
  const auto frames = enginetest::StreamFrames("3410_testsrc");
  ASSERT_GE(frames.size(), 2u);
  std::vector<uint8_t> first;
  for (int lanes : {16, 2}) {
    SCOPED_TRACE(lanes);
    enginetest::Implementor imp = enginetest::MakeImplementor();
    H264IFrameDecoderEngine* e = imp.engine;
    ASSERT_EQ(Configure(imp.object.get(), 3410, MakeUncompInfo(8, 4, 1, 64), lanes), 0);
    for (size_t f = 0; f < 2; ++f) {
      Output out(size_t(e->LineBytes()) * e->Height());
      ASSERT_EQ(e->Decode(frames[f].data(), out.data, uint32_t(frames[f].size())), 0);
      if (f == 0 && lanes == 16) first = out.Bytes();
      if (f == 0 && lanes == 2) {
        EXPECT_EQ(out.Bytes(), first);
      }
      const JobListMgr* list = e->CoreJobList();
      int32_t slices = 0;
      for (uint32_t i = 0; i < list->ParamCount(); ++i) {
        void* owner = nullptr;
        list->Param(i)->GetOwner(&owner);
        const int32_t s = static_cast<const SliceDescriptor*>(owner)->sliceIndex;
        if (s >= 0) ++slices;
        EXPECT_EQ(list->Param(i)->preferredWorker, s >= 0 && lanes == 16 ? s : -1) << "unit " << i;
      }
      EXPECT_GT(slices, 2);
    }
  }
}

// The threads of this process (its entries in /proc/self/task).
size_t ProcessThreads() {
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return 0;
  size_t n = 0;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// The calling thread is a lane of its own: n lanes run on n - 1 worker
// threads, and one lane starts none (every job runs on the calling
// thread). The pictures are the same at every lane count.
TEST(EngineSteps, TheCallingThreadIsALane) {
  const auto frames = enginetest::StreamFrames("3410_testsrc");
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t>& frame = frames[0];
  // A thread started and ended first: a runtime that starts threads of its
  // own with the first one (a sanitizer's) has them before the count.
  std::thread([] {}).join();
  const size_t before = ProcessThreads();
  ASSERT_GT(before, 0u);
  enginetest::Implementor imp = enginetest::MakeImplementor();
  H264IFrameDecoderEngine* e = imp.engine;
  ASSERT_EQ(Configure(imp.object.get(), 3410, MakeUncompInfo(8, 4, 1, 64), 1), 0);
  std::vector<uint8_t> first;
  for (uint32_t lanes : {1u, 4u, 1u, 16u, 2u, 1u}) {
    SCOPED_TRACE(lanes);
    ASSERT_EQ(imp.object->SetNumThreads(lanes), 0);
    EXPECT_EQ(ProcessThreads(), before + lanes - 1);
    Output out(size_t(e->LineBytes()) * e->Height());
    ASSERT_EQ(e->Decode(frame.data(), out.data, uint32_t(frame.size())), 0);
    if (first.empty()) first = out.Bytes();
    EXPECT_EQ(out.Bytes(), first);
  }
}

// The lanes share one buffer for the RBSP of a frame's units: each unit
// has its own room in it, a core's own buffer holds only the parameter sets
// it was primed with, whatever the lane count; a frame larger than the
// shared buffer (here: a megabyte and more of trailing zeros) falls back to
// the cores' own buffers and gives the same picture.
TEST(EngineSteps, LanesShareOneBufferForTheUnits) {
  const auto frames = enginetest::StreamFrames("3410_testsrc");
  ASSERT_FALSE(frames.empty());
  std::vector<uint8_t> first;
  for (uint32_t lanes : {1u, 4u}) {
    SCOPED_TRACE(lanes);
    enginetest::Implementor imp = enginetest::MakeImplementor();
    H264IFrameDecoderEngine* e = imp.engine;
    ASSERT_EQ(Configure(imp.object.get(), 3410, MakeUncompInfo(8, 4, 1, 64), lanes), 0);
    Output out(size_t(e->LineBytes()) * e->Height());
    ASSERT_EQ(e->Decode(frames[0].data(), out.data, uint32_t(frames[0].size())), 0);
    if (first.empty()) first = out.Bytes();
    EXPECT_EQ(out.Bytes(), first);
    for (int32_t i = 0; i < e->UnitCount(); ++i) {
      const SliceDescriptor* d = e->Descriptor(i);
      ASSERT_NE(d->rbsp, nullptr) << i;
      EXPECT_GE(d->rbspBytes, d->nalBytes + 4) << i;
      if (i > 0) {
        const SliceDescriptor* before = e->Descriptor(i - 1);
        EXPECT_GE(d->rbsp, before->rbsp + before->rbspBytes) << i;
      }
    }
    for (uint32_t l = 0; l < lanes; ++l) {
      const H264_DECODER_STRUCTURE* s = e->CoreDecoder(int32_t(l))->decoderStructure;
      ASSERT_NE(s, nullptr);
      EXPECT_LT(s->nalu_capacity, 4096u) << "lane " << l;
    }
    std::vector<uint8_t> padded = frames[0];
    padded.resize(padded.size() + (3u << 20) / 2, 0);
    Output big(out.bytes);
    ASSERT_EQ(e->Decode(padded.data(), big.data, uint32_t(padded.size())), 0);
    EXPECT_EQ(big.Bytes(), first);
    EXPECT_EQ(e->Descriptor(e->UnitCount() - 1)->rbsp, nullptr);
  }
}

TEST(EngineSteps, RemovalStepsAndJobManagers) {
  const auto frames = enginetest::StreamFrames("3410_testsrc");
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t>& frame = frames[0];
  enginetest::Implementor imp = enginetest::MakeImplementor();
  H264IFrameDecoderEngine* e = imp.engine;
  const UncompInfo_t out = MakeUncompInfo(8, 4, 1, 64);
  ASSERT_EQ(Configure(imp.object.get(), 3410, out, 2), 0);
  Output a(size_t(e->LineBytes()) * e->Height());

  e->DeleteLanes();
  EXPECT_EQ(e->LanesBuilt(), 0);
  EXPECT_EQ(e->Decode(frame.data(), a.data, uint32_t(frame.size())), -10);
  ASSERT_EQ(imp.object->SetNumThreads(2), 0);
  e->FreeJobData();
  EXPECT_FALSE(e->IsConfigured());
  EXPECT_EQ(e->FormatJob(0), nullptr);
  e->FreeJobParams();
  e->FreeAll();
  EXPECT_EQ(imp.object->SetNumThreads(2), -10);

  e->DeleteJobManagers();
  EXPECT_EQ(e->CoreJobList(), nullptr);
  ASSERT_EQ(Configure(imp.object.get(), 3410, out, 2), -10);  // configured, but no pool
  ASSERT_EQ(e->CreateJobManagers(), 0);
  ASSERT_NE(e->CoreJobList(), nullptr);
  ASSERT_EQ(Configure(imp.object.get(), 3410, out, 2), 0);
  EXPECT_EQ(e->Decode(frame.data(), a.data, uint32_t(frame.size())), 0);
}

}  // namespace
