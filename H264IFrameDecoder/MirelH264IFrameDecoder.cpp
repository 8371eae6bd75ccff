// The implementor behind IMirelCodecInterface: forwards to its engine and
// gates creation, decoding and the lane count on the module's ready flag.
#include <new>

#include "H264IFrameDecoderEngine.h"
#include "IMirelCodecInterface.h"
#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"

namespace {
// Set by the module's start-up, cleared by its clean-up; the host's thread
// alone writes it.
uint8_t readyFlag = 0;
uint32_t versionMajor = 0;
uint32_t versionMinor = 0;
}  // namespace

int32_t MirelH264IFrameDecoder::StaticInit() {
  if (readyFlag) return kH264ErrNotInitialized;
  readyFlag = 1;
  return 0;
}

void MirelH264IFrameDecoder::StaticReset() { readyFlag = 0; }

bool MirelH264IFrameDecoder::IsReady() { return readyFlag != 0; }

IMirelCodecInterface* MirelH264IFrameDecoder::CreateImplementor(void* hostContext) {
  if (!readyFlag) return nullptr;
  MirelH264IFrameDecoder* wrapper = new (std::nothrow) MirelH264IFrameDecoder();
  if (wrapper == nullptr) return nullptr;
  versionMajor = 1;
  versionMinor = 0;
  wrapper->engine_ = new (std::nothrow) H264IFrameDecoderEngine(hostContext);
  if (wrapper->engine_ == nullptr || wrapper->engine_->Status() == -1) {
    delete wrapper;
    return nullptr;
  }
  return wrapper;
}

MirelH264IFrameDecoder::~MirelH264IFrameDecoder() {
  delete engine_;
  engine_ = nullptr;
}

int32_t MirelH264IFrameDecoder::Decode(const uint8_t* input, uint8_t* output, uint32_t inputBytes) {
  if (!readyFlag) return kH264ErrNotInitialized;
  return engine_->Decode(input, output, inputBytes);
}

int32_t MirelH264IFrameDecoder::SetInputOutputTypes(const UncompInfo_t* output,
                                                    const CompInfo_t* compressed, uint32_t) {
  return engine_->SetInputOutputTypes(output, compressed);
}

int32_t MirelH264IFrameDecoder::GetLastErrorCode() { return engine_->GetLastErrorCode(); }

char* MirelH264IFrameDecoder::GetErrorText(int32_t code, char* buffer, int32_t length) {
  return engine_->GetErrorText(code, buffer, length);
}

int32_t MirelH264IFrameDecoder::SetLinePitch(uint32_t bytesPerLine) {
  if (readyFlag) engine_->SetLinePitch(bytesPerLine);
  return 0;
}

int32_t MirelH264IFrameDecoder::SetFieldOffset(uint32_t bytes) {
  if (readyFlag) engine_->SetFieldOffset(bytes);
  return 0;
}

int32_t MirelH264IFrameDecoder::SetNumThreads(uint32_t lanes) {
  if (!readyFlag) return kH264ErrNotInitialized;
  return engine_->SetNumThreads(lanes);
}

uint32_t MirelH264IFrameDecoder::GetNumThreads() {
  uint32_t count = 0;
  engine_->GetNumThreads(&count);
  return count;
}

uint32_t MirelH264IFrameDecoder::GetVersion(uint32_t* major, uint32_t* minor) {
  if (major != nullptr) *major = versionMajor;
  if (minor != nullptr) *minor = versionMinor;
  return versionMajor;
}

int32_t MirelH264IFrameDecoder::SetCompressionID(uint16_t id) {
  if (!readyFlag) return kH264ErrNotInitialized;
  return engine_->SetCompressionID(id);
}

int32_t MirelH264IFrameDecoder::GetCompressionID() {
  if (!readyFlag) return kH264ErrNotInitialized;
  return engine_->GetCompressionID();
}

int32_t MirelH264IFrameDecoder::UnsupportedOperation1(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation7(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation9(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation11(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation13(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation15(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation16(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::UnsupportedOperation17(...) { return kH264ErrNotSupported; }
int32_t MirelH264IFrameDecoder::NotImplemented18(...) { return 3; }
int32_t MirelH264IFrameDecoder::NotImplemented19(...) { return 3; }
