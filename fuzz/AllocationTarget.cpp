// Allocation failure: the engine configured (SetInputOutputTypes, then
// SetNumThreads, which build the formatters and resamplers) and a first
// frame decoded while the platform layer fails one allocation. Every step
// either succeeds or reports a code; nothing crashes or leaks, and the same
// engine configured again without failures decodes the frame exactly as
// an engine that never failed.
//
//   bytes 0..4  the configuration (EngineConfig.h)
//   bytes 5, 6  the allocation that fails (big-endian); 0xFFFF every one
//               in turn until the sequence runs without meeting a failure
//               (when replayed: a fuzzer run takes it as any position)
//   then        the frame
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineConfig.h"
#include "H264IFrameDecoder/H264IFrameDecoderEngine.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "platform/Platform.h"

namespace {

struct Outcome {
  int64_t allocations = 0;  // allocations asked for while armed
  bool made = false;        // the implementor could be made
  int32_t setTypes = 1, setThreads = 1, decode = 1;
  // After a failure met: the same engine configured again and decoding.
  int32_t recovered = 1;
  std::vector<uint8_t> picture;  // of the last decode that succeeded
};

int32_t DecodeInto(IMirelCodecInterface* codec, const avcifuzz::EngineConfig& c,
                   const std::vector<uint8_t>& frame, std::vector<uint8_t>* picture) {
  const H264IFrameDecoderEngine* e = static_cast<MirelH264IFrameDecoder*>(codec)->Engine();
  const size_t bytes = size_t(e->LineBytes()) * (e->Height() / c.output.resolution);
  PlatformHoldAllocationFaults(true);
  std::vector<uint8_t> out(bytes);
  PlatformHoldAllocationFaults(false);
  const int32_t rc = codec->Decode(frame.data(), out.data(), static_cast<uint32_t>(frame.size()));
  PlatformHoldAllocationFaults(true);
  if (rc == 0) *picture = std::move(out);
  PlatformHoldAllocationFaults(false);
  return rc;
}

Outcome Run(const avcifuzz::EngineConfig& c, const std::vector<uint8_t>& frame, int64_t failAt) {
  Outcome o;
  PlatformArmAllocationFaults(failAt);
  std::unique_ptr<IMirelCodecInterface> codec(MirelH264IFrameDecoder::CreateImplementor(nullptr));
  if (codec) {
    o.made = true;
    o.setTypes = codec->SetInputOutputTypes(&c.output, c.compressed, 0);
    if (o.setTypes == 0) o.setThreads = codec->SetNumThreads(c.lanes);
    if (o.setTypes == 0 && o.setThreads == 0) o.decode = DecodeInto(codec.get(), c, frame, &o.picture);
  }
  o.allocations = PlatformDisarmAllocationFaults();
  if (codec && failAt >= 0 && o.allocations > failAt) {
    if (codec->SetInputOutputTypes(&c.output, c.compressed, 0) != 0 || codec->SetNumThreads(c.lanes) != 0)
      avcifuzz::Finding("the engine cannot be configured again after a failed allocation");
    o.picture.clear();
    o.recovered = DecodeInto(codec.get(), c, frame, &o.picture);
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const avcifuzz::EngineConfig config = avcifuzz::ReadEngineConfig(in, 4);
  const uint16_t position = in.Word();
  const std::vector<uint8_t> frame = in.Rest();
  if (config.compressed == nullptr || frame.empty()) return 0;
  MirelH264IFrameDecoder::StaticInit();
  const Outcome clean = Run(config, frame, -1);
  if (clean.setTypes != 0 || clean.setThreads != 0) return 0;
#ifdef AVCI_FUZZ_REPLAY
  const bool sweep = position == 0xFFFF;
#else
  const bool sweep = false;
#endif
  const int64_t first = sweep ? 0 : position % (clean.allocations + 1);
  const int64_t last = sweep ? clean.allocations : first;
  for (int64_t at = first; at <= last; ++at) {
    const Outcome o = Run(config, frame, at);
    if (o.allocations <= at) continue;  // no failure met (the count may vary with thread timing)
    if (!o.made) continue;
    if (o.setTypes > 0 && o.setTypes != 2) avcifuzz::Finding("a positive code other than out of memory");
    if (o.recovered != clean.decode) avcifuzz::Finding("after a failed allocation the frame decodes otherwise");
    if (o.picture != clean.picture)
      avcifuzz::Finding("after a failed allocation the picture differs from the clean decode");
  }
  if (sweep)
    std::fprintf(stderr, "each of %lld allocations failed in turn\n", static_cast<long long>(clean.allocations));
  return 0;
}
