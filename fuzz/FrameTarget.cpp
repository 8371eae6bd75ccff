// Frame target: one access unit through the engine's Decode for the format,
// output kind, resolution and buffer field order the input's first bytes
// choose, into an output buffer of exactly the size the configuration
// needs (the sanitizers catch a write beyond it).
#include <memory>
#include <new>
#include <vector>

#include "EngineConfig.h"
#include "H264IFrameDecoder/H264IFrameDecoderEngine.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const avcifuzz::EngineConfig config = avcifuzz::ReadEngineConfig(in, 4);
  const std::vector<uint8_t> frame = in.Rest();
  if (config.compressed == nullptr || frame.empty()) return 0;
  MirelH264IFrameDecoder::StaticInit();
  std::unique_ptr<IMirelCodecInterface> codec(MirelH264IFrameDecoder::CreateImplementor(nullptr));
  if (!codec) avcifuzz::Finding("no implementor");
  if (codec->SetInputOutputTypes(&config.output, config.compressed, 0) != 0) return 0;
  if (codec->SetNumThreads(config.lanes) != 0) return 0;
  const H264IFrameDecoderEngine* engine = static_cast<MirelH264IFrameDecoder*>(codec.get())->Engine();
  const size_t bytes = size_t(engine->LineBytes()) * (engine->Height() / config.output.resolution);
  std::unique_ptr<uint8_t[]> out(new uint8_t[bytes]);
  const int32_t rc = codec->Decode(frame.data(), out.get(), static_cast<uint32_t>(frame.size()));
  if (rc != codec->GetLastErrorCode()) avcifuzz::Finding("the result is not the last error code");
  return 0;
}
