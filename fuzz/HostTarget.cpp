// Host target: the plug-in's codec negotiated and run as a host would, with
// every host-side value taken from the input: the output format's
// attributes, the thread count, and the output buffer's pitch, field offset
// and size (the buffer is exactly that size). The module's exports are
// linked in; it starts once and stays up.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineConfig.h"
#include "plugin/Guids.h"
#include "host/HostDecoder.h"
#include "host/HostObjects.h"

extern "C" uint32_t HXP2Startup(IQRFUnknown* host);
extern "C" uint32_t HXP2GetClassFactory(IQRFUnknown* host, const GUID* classId, const GUID* iid,
                                        void** factory);

namespace {

// The function-local static runs the lambda on the first call alone, so every later input gets the
// same host pointer; nothing here deletes it.
avcihost::HostUnknown* StartedHost() {
  static avcihost::HostUnknown* host = [] {
    avcihost::HostUnknown* h = new avcihost::HostUnknown();
    if (HXP2Startup(h) != 0) avcifuzz::Finding("the module does not start");
    return h;
  }();
  return host;
}

void DecodeThroughHost(avcifuzz::FuzzInput& in) {
  using namespace avcihost;
  const avcifuzz::EngineConfig config = avcifuzz::ReadEngineConfig(in, 17);
  const int16_t pitchDelta = static_cast<int16_t>(in.Word());
  const uint32_t fieldOffset = in.Word();
  // Both parts are signed, so the buffer can shrink or grow by roughly 512 KiB: a word of 0xFFFF
  // with a byte of 5 gives -16 + 5 = -11 bytes.
  const int32_t sizeDelta = static_cast<int16_t>(in.Word()) * 16 + static_cast<int8_t>(in.Byte());
  const bool misaligned = (in.Byte() & 1) != 0;
  std::vector<uint8_t> frame = in.Rest();
  // Leaves before any object is created, so there is nothing to release; past this point
  // config.compressed is dereferenced unchecked.
  if (config.compressed == nullptr) return;

  HostUnknown* host = StartedHost();
  void* factoryObject = nullptr;
  if (HXP2GetClassFactory(host, &kCLSID_Codec, &kIID_IQRFClassFactory, &factoryObject) != 0)
    avcifuzz::Finding("no class factory");
  IQRFClassFactory* factory = static_cast<IQRFClassFactory*>(factoryObject);
  void* codecObject = nullptr;
  if (factory->CreateInstance(host, nullptr, kIID_ICodec, &codecObject) != 0)
    avcifuzz::Finding("no codec");
  ICodec* codec = static_cast<ICodec*>(codecObject);
  IKXUnknown* list = nullptr;
  HostDataFormat* input = nullptr;
  if (codec->GetCDFList(&list) == 0 && list != nullptr) {
    // The walk runs to the end of the list, so the last entry with the chosen id wins. The casts
    // are unchecked and rely on the entries being HostDataFormat objects.
    for (HostDataFormat* f = static_cast<HostDataFormat*>(static_cast<IKXDataFormat*>(list)); f; f = f->Next()) {
      uint32_t id = 0;
      f->attributes.Take(kAttrId, &id);
      if (id == config.compressed->id) input = f;
    }
  }
  // Created whether or not an input format matched, so the Release calls at the end need no null
  // checks.
  HostDataFormat* output = new HostDataFormat();
  HostBuffer* inputBuffer = new HostBuffer();
  HostBuffer* outputBuffer = new HostBuffer();
  void* store = nullptr;
  if (input != nullptr) {
    input->attributes.Put(kAttrCompressed, kQrfTrue);
    DF_SignalStandard_t standard{};
    uint32_t fieldCount = 1;
    input->attributes.Take(kAttrSignalStandard, &standard);
    input->attributes.Take(kAttrFieldCount, &fieldCount);
    const UncompInfo_t& u = config.output;
    AttributeStore& a = output->attributes;
    a.Put(kAttrColorSpace, DF_ColorSpace_t(u.colorSpace));
    a.Put(kAttrComponentOrder, DF_ColorComponentOrder_t(u.componentOrder));
    a.Put(kAttrChromaSubSampling, DF_ChromaSubSampling_t(u.chromaSubSampling));
    a.Put(kAttrResolution, DF_Resolution_t(u.resolution));
    a.Put(kAttrSignalStandard, standard);
    a.Put(kAttrComponentType, DF_ComponentType_t(u.componentType));
    a.Put(kAttrComponentRange, DF_ComponentRangeType_t(1));
    a.Put(kAttrFieldOrder, DF_BufferFieldOrder_t(u.fieldOrder));
    a.Put(kAttrLineOrientation, DF_BufferLineOrientation_t(1));
    a.Put(kAttrRasterGeometry, DF_RasterGeometryType_t(u.rasterGeometry));
    a.Put(kAttr6572968B, kQrfFalse);
    a.Put(kAttr57D0A982, uint32_t(16));
    a.Put(kAttr53CFF8DB, kQrfUnset);
    a.Put(kAttrCompressed, kQrfFalse);
    if (codec->SetInputOutputDataFormats(input, output) == 0) {
      // Lanes run from 1 to 17, so the attribute gets 0 to 16.
      codec->SetAttribute(kAttrThreadCount, config.lanes - 1);
      // The natural geometry of the choice, then the input's changes to it.
      OutputChoice choice;
      choice.componentType = u.componentType;
      choice.resolution = u.resolution;
      choice.fieldOrder = u.fieldOrder;
      OutputGeometry g;
      if (!ComputeOutputGeometry(uint32_t(standard), fieldCount, choice, &g)) g.rowBytes = 3840, g.lines = 1080;
      // The sum is taken in 64 bits and then cut to its low 20, so a negative pitch wraps to a
      // large one: 3840 with a delta of -3841 gives -1, which becomes 0xFFFFF.
      const uint32_t pitch = static_cast<uint32_t>(int64_t(g.rowBytes) + pitchDelta) & 0xFFFFF;
      const int64_t wanted = int64_t(g.Bytes()) + sizeDelta;
      // Clamped to 1 byte up to 64 MiB, so a large negative delta still leaves a buffer to
      // describe.
      const size_t bytes = static_cast<size_t>(wanted < 1 ? 1 : wanted > (64 << 20) ? (64 << 20) : wanted);
      // The misaligned case allocates one byte more and starts the picture one byte in, so the
      // picture still ends exactly where the allocation does. The allocation's own address stays
      // in store, since free needs that one.
      if (posix_memalign(&store, 16, bytes + (misaligned ? 1 : 0)) == 0) {
        uint8_t* picture = static_cast<uint8_t*>(store) + (misaligned ? 1 : 0);
        inputBuffer->Describe(frame.data(), uint32_t(frame.size()), 0, 0);
        outputBuffer->Describe(picture, uint32_t(bytes), pitch, fieldOffset);
        // The status is dropped, as a refused geometry is a valid outcome.
        codec->ProcessFrame(inputBuffer, outputBuffer);
      }
    }
  }
  // Still null when no decode was attempted, which free accepts.
  std::free(store);
  inputBuffer->Release();
  outputBuffer->Release();
  output->Release();
  codec->Release();
  factory->Release();
  host->factory->ReleaseMade();
  // The host outlives this input, so its lines would otherwise pile up from run to run.
  host->debugCallback->lines.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  // Must come before the count below: objects created by the first startup then belong to the
  // baseline instead of looking like a leak.
  StartedHost();
  const int64_t live = avcihost::LiveHostObjects();
  DecodeThroughHost(in);
  // Tests for inequality, so a reference released too often is caught as well as one left behind.
  if (avcihost::LiveHostObjects() != live) avcifuzz::Finding("host objects left referenced");
  return 0;
}
