/*
 * Drives a codec plug-in from the host's side, from dlopen to the decoded picture.
 * HostDecoder::Open has HostModule load and start the module, then has HostCodec pick a compressed
 * format, work out the output raster and put both formats to the codec. Decode then describes the
 * coded bytes and the picture in two reused buffers and passes them to ProcessFrame. Teardown runs
 * the other way, codec first and dlclose last, because releasing a module's object calls code
 * inside the loaded module.
 */
#include "HostDecoder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "plugin/Guids.h"
#include "transform/OutputGeometry.h"

namespace avcihost {

// ---- ModuleLoader ------------------------------------------------------------------

bool ModuleLoader::Load(const std::string& path, std::string* error) {
  // Drops a module loaded earlier, so that its handle is not lost when handle_ is overwritten.
  Unload();
  // RTLD_NOW resolves the module's undefined symbols here, so a missing one fails the load instead
  // of a later call. RTLD_LOCAL keeps its symbols from being used to resolve libraries loaded
  // afterwards.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    if (error) *error = std::string("cannot load the module: ") + dlerror();
    return false;
  }
  auto find = [&](const char* name) { return dlsym(handle_, name); };
  exports_.RegisterPlugin = reinterpret_cast<HXP2RegisterPluginFn>(find("HXP2RegisterPlugin"));
  exports_.RegisterComponent = reinterpret_cast<HXP2RegisterComponentFn>(find("HXP2RegisterComponent"));
  exports_.GetClassFactory = reinterpret_cast<HXP2GetClassFactoryFn>(find("HXP2GetClassFactory"));
  exports_.CanUnloadNow = reinterpret_cast<HXP2CanUnloadNowFn>(find("HXP2CanUnloadNow"));
  exports_.Startup = reinterpret_cast<HXP2StartupFn>(find("HXP2Startup"));
  exports_.Shutdown = reinterpret_cast<HXP2ShutdownFn>(find("HXP2Shutdown"));
  // HostModule calls these pointers without testing them, so one missing export has to fail the
  // whole load.
  if (!exports_.RegisterPlugin || !exports_.RegisterComponent || !exports_.GetClassFactory ||
      !exports_.CanUnloadNow || !exports_.Startup || !exports_.Shutdown) {
    if (error) *error = "the module lacks one of the six exports";
    Unload();
    return false;
  }
  return true;
}

// After dlclose the export pointers would point into unmapped code, so they are reset together
// with the handle. Calling this with nothing loaded does no harm, which Load and the destructor
// rely on.
void ModuleLoader::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  exports_ = ModuleExports();
}

// ---- Geometry ------------------------------------------------------------------------

bool ComputeOutputGeometry(uint32_t signalStandard, uint32_t codedFieldCount,
                           const OutputChoice& choice, OutputGeometry* out) {
  uint32_t width = 0, lines = 0;
  if (signalStandard == 32 || signalStandard == 64) {
    width = 1920;
    lines = 1080;
  } else if (signalStandard == 128) {
    width = 1280;
    lines = 720;
  } else {
    return false;
  }
  // The resolution is a divisor for both dimensions, and each accepted value divides both rasters
  // evenly: 1920x1080 at 4 gives 480x270, 1280x720 at 4 gives 320x180.
  const uint32_t res = choice.resolution;
  if (res != 1 && res != 2 && res != 4) return false;
  const bool interlaced = signalStandard == 32;
  // Built in a local and copied to *out on success, so a refused choice leaves the caller's
  // geometry as it was.
  OutputGeometry g;
  g.signalStandard = signalStandard;
  g.fieldCount = codedFieldCount;
  g.width = width / res;
  g.lines = res == 1 ? lines : lines / res;
  // A nonzero choice wins. Otherwise the default depends on scale and scan: standard 32 at full
  // size gives 1 and at half size 16, while standard 64 gives 64 and 512.
  g.fieldOrder = choice.fieldOrder != 0 ? choice.fieldOrder
                 : res == 1             ? (interlaced ? 1u : 64u)
                                        : (interlaced ? 16u : 512u);
  g.fieldOffset = choice.fieldOffset;
  g.componentType = choice.componentType;
  if (choice.colorSpace == 2) {
    // RGB: four components a pixel, at full resolution only.
    if (res != 1) return false;
    switch (choice.componentType) {
      case 1: case 4: case 8: case 16:
        g.rowBytes = uint32_t(avci::OutputRowBytes(choice.componentType, 2, choice.componentOrder, g.width));
        break;
      default: return false;
    }
    *out = g;
    return true;
  }
  // The accepted types differ from the RGB ones: 16 passes for RGB alone, and 2, 0x20, 0x40 and
  // 0x400 pass here alone.
  switch (choice.componentType) {
    case 1: case 2: case 4: case 8: case 0x20: case 0x40: case 0x400:
      g.rowBytes = uint32_t(avci::YuvRowBytes(choice.componentType, g.width));
      break;
    default: return false;
  }
  *out = g;
  return true;
}

// The field offset is added on top of the picture data, so the result covers the gap between
// separate fields too. HostDecoder sizes its allocation with this, and Decode tells the codec the
// same number.
size_t OutputGeometry::Bytes() const {
  return size_t(avci::OutputBufferBytes(componentType, rowBytes, lines, fieldOrder)) + fieldOffset;
}

// ---- HostModule ------------------------------------------------------------------------

namespace {

// Returns false in every case, so a caller can store the text and leave with one return statement.
// A null error just drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// A failure part way leaves the objects taken so far in the members; the next Open or the
// destructor gives them back through Close.
bool HostModule::Open(const std::string& modulePath, std::string* error) {
  Close();
  if (!loader_.Load(modulePath, error)) return false;
  const ModuleExports& x = loader_.Exports();
  host_ = new HostUnknown();
  uint32_t r = x.Startup(host_);
  if (r != 0) return Fail(error, "HXP2Startup failed: " + std::to_string(r));
  if ((r = x.RegisterPlugin(host_, &pluginDefinition_)) != 0)
    return Fail(error, "HXP2RegisterPlugin failed: " + std::to_string(r));
  if ((r = x.RegisterComponent(host_, 0, &componentDefinition_)) != 0)
    return Fail(error, "HXP2RegisterComponent failed: " + std::to_string(r));
  void* factory = nullptr;
  if ((r = x.GetClassFactory(host_, &kCLSID_Codec, &kIID_IQRFClassFactory, &factory)) != 0)
    return Fail(error, "HXP2GetClassFactory failed: " + std::to_string(r));
  // Set as the last step, and Opened() tests this pointer, so a module counts as open once startup
  // and both registrations have passed.
  factory_ = static_cast<IQRFClassFactory*>(factory);
  return true;
}

// With nothing loaded there is nothing to ask, and the answer is true.
bool HostModule::Close() {
  if (!loader_.Loaded()) return true;
  if (factory_) factory_->Release();
  factory_ = nullptr;
  if (pluginDefinition_) pluginDefinition_->Release();
  if (componentDefinition_) componentDefinition_->Release();
  pluginDefinition_ = componentDefinition_ = nullptr;
  bool mayUnload = false;
  const ModuleExports& x = loader_.Exports();
  if (host_) {
    // Asked after the factory and the definitions are released, since references still held by the
    // host could make the module say no, and before Shutdown. A result of 0 means yes.
    mayUnload = x.CanUnloadNow(host_) == 0;
    x.Shutdown();
    host_->Release();
    host_ = nullptr;
  }
  // The module is unloaded whatever it answered; the answer is just passed on to the caller.
  loader_.Unload();
  return mayUnload;
}

// ---- HostCodec -------------------------------------------------------------------------

bool HostCodec::Open(const HostModule& module, HostUnknown* host, uint32_t formatId, const OutputChoice& output,
                     uint32_t threads, std::string* error) {
  Release();
  if (!module.Opened()) return Fail(error, "the module is not open");
  // Remembers who owns the host, so that Release drops one made here and leaves a caller's host
  // alone.
  ownHost_ = host == nullptr;
  host_ = host ? host : new HostUnknown();
  void* codec = nullptr;
  uint32_t r = 0;
  if ((r = module.Factory()->CreateInstance(host_, nullptr, kIID_ICodec, &codec)) != 0)
    return Fail(error, "creating the codec failed: " + std::to_string(r));
  codec_ = static_cast<ICodec*>(codec);

  // The compressed-format list: the host's own format objects, chained.
  if ((r = codec_->GetCDFList(&list_)) != 0 || !list_)
    return Fail(error, "the codec gave no compressed-format list: " + std::to_string(r));
  // The cast goes through IKXDataFormat because HostDataFormat::GetListElement hands itself out
  // along that path. It is unchecked, so the list must consist of this host's own format objects.
  HostDataFormat* input = nullptr;
  for (HostDataFormat* f = static_cast<HostDataFormat*>(static_cast<IKXDataFormat*>(list_)); f;
       f = f->Next()) {
    uint32_t id = 0;
    f->attributes.Take(kAttrId, &id);
    if (id == formatId) {
      input = f;
      break;
    }
  }
  if (!input) return Fail(error, "the codec does not offer format " + std::to_string(formatId));
  input->attributes.Put(kAttrCompressed, kQrfTrue);
  DF_SignalStandard_t standard{};
  // Take leaves its output alone when the attribute is missing or has another type, so this 1 and
  // the zeroed standard above stand as defaults.
  uint32_t fieldCount = 1;
  input->attributes.Take(kAttrSignalStandard, &standard);
  input->attributes.Take(kAttrFieldCount, &fieldCount);
  // A choice the host has no raster for is still put to the codec, which
  // must refuse it.
  const bool raster = ComputeOutputGeometry(uint32_t(standard), fieldCount, output, &geometry_);
  if (!raster) {
    // The failed call did not touch geometry_, which may still describe an earlier Open. It is
    // cleared apart from the field order, which the output format below reads from it.
    geometry_ = OutputGeometry();
    geometry_.fieldOrder = output.fieldOrder;
  }

  outputFormat_ = new HostDataFormat();
  AttributeStore& a = outputFormat_->attributes;
  // The casts pick the type each value is stored under. Take compares that type, so a plain
  // uint32_t here would be reported as a wrong type to a codec asking for the enum.
  a.Put(kAttrColorSpace, DF_ColorSpace_t(output.colorSpace));
  a.Put(kAttrComponentOrder, DF_ColorComponentOrder_t(output.componentOrder));
  a.Put(kAttrChromaSubSampling, DF_ChromaSubSampling_t(1));
  a.Put(kAttrResolution, DF_Resolution_t(output.resolution));
  a.Put(kAttrSignalStandard, DF_SignalStandard_t(standard));
  a.Put(kAttrComponentType, DF_ComponentType_t(output.componentType));
  a.Put(kAttrComponentRange, DF_ComponentRangeType_t(1));
  a.Put(kAttrFieldOrder, DF_BufferFieldOrder_t(geometry_.fieldOrder));
  a.Put(kAttrLineOrientation, DF_BufferLineOrientation_t(1));
  a.Put(kAttrRasterGeometry, DF_RasterGeometryType_t(1));
  a.Put(kAttr6572968B, kQrfFalse);
  a.Put(kAttr57D0A982, uint32_t(16));
  a.Put(kAttr53CFF8DB, kQrfUnset);
  a.Put(kAttrCompressed, kQrfFalse);
  if ((r = codec_->SetInputOutputDataFormats(input, outputFormat_)) != 0)
    return Fail(error, "the codec refused the formats: " + std::to_string(r));
  if (!raster) return Fail(error, "no output raster for this choice");
  if (threads != 0 && (r = codec_->SetAttribute(kAttrThreadCount, threads)) != 0)
    return Fail(error, "the codec refused " + std::to_string(threads) + " threads: " + std::to_string(r));
  // Made once everything else has passed; Decode takes a missing input buffer as a sign that Open
  // did not finish.
  inputBuffer_ = new HostBuffer();
  outputBuffer_ = new HostBuffer();
  return true;
}

// Returns 35 without reaching the codec if Open has not succeeded. Both pointers are lent to the
// codec through the buffers and must stay valid during the call.
uint32_t HostCodec::Decode(const uint8_t* data, size_t bytes, uint8_t* picture) {
  if (!codec_ || !inputBuffer_) return 35;
  inputBuffer_->Describe(const_cast<uint8_t*>(data), uint32_t(bytes), 0, 0);
  outputBuffer_->Describe(picture, uint32_t(geometry_.Bytes()), geometry_.rowBytes, geometry_.fieldOffset);
  const uint32_t r = codec_->ProcessFrame(inputBuffer_, outputBuffer_);
  // The buffers' call records would otherwise grow with every frame.
  inputBuffer_->recorder.ClearCalls();
  outputBuffer_->recorder.ClearCalls();
  // Covers the buffers the codec made for itself through this host's factory, which stay in the
  // factory's list.
  for (HostBuffer* b : host_->factory->codecBuffers) b->recorder.ClearCalls();
  return r;
}

// Gives 0 when there is no codec or it has no debug interface, so 0 alone does not prove that a
// decode went well. The text changes only if the codec supplies one.
int32_t HostCodec::LastError(std::string* text) {
  if (!codec_) return 0;
  IKXDebug* debug = nullptr;
  if (codec_->QueryInterface(kIID_IKXDebug, reinterpret_cast<void**>(&debug)) != 0 || !debug) return 0;
  uint32_t code = 0;
  debug->GetLastError(&code);
  if (text) {
    char buffer[256] = {};
    if (debug->GetErrorText(int32_t(code), buffer, sizeof(buffer)) == 0) *text = buffer;
  }
  debug->Release();
  return int32_t(code);
}

// Debug lines come first and log lines after them, so the result does not show the order in time
// between the two kinds.
std::vector<std::string> HostCodec::TakeLogLines() {
  std::vector<std::string> lines;
  if (!host_) return lines;
  const auto& debug = host_->debugCallback->lines;
  for (; debugTaken_ < debug.size(); ++debugTaken_) lines.push_back("debug: " + debug[debugTaken_]);
  size_t seen = 0;
  for (const HostLogSink* s : host_->factory->logSinks)
    for (const std::string& l : s->lines)
      if (seen++ >= logTaken_) lines.push_back("log: " + l);
  logTaken_ = seen;
  return lines;
}

// The codec goes before the output format and the host it was given. list_ is cleared without a
// release, and both line counters restart so that a later Open reads its host's lines from the
// first.
void HostCodec::Release() {
  if (inputBuffer_) inputBuffer_->Release();
  if (outputBuffer_) outputBuffer_->Release();
  inputBuffer_ = outputBuffer_ = nullptr;
  if (codec_) codec_->Release();
  codec_ = nullptr;
  list_ = nullptr;
  if (outputFormat_) outputFormat_->Release();
  outputFormat_ = nullptr;
  if (ownHost_ && host_) host_->Release();
  host_ = nullptr;
  ownHost_ = false;
  logTaken_ = debugTaken_ = 0;
}

// ---- HostDecoder ------------------------------------------------------------------------

HostDecoder::HostDecoder() = default;

HostDecoder::~HostDecoder() { Close(); }

bool HostDecoder::Open(const std::string& modulePath, uint32_t formatId, const OutputChoice& output,
                       uint32_t threads, std::string* error) {
  Close();
  if (!module_.Open(modulePath, error)) return false;
  if (!codec_.Open(module_, module_.Host(), formatId, output, threads, error)) return false;
  // The picture with a guard area of the host's own memory on each side.
  const size_t bytes = codec_.Geometry().Bytes();
  // The extra 16 bytes leave room to move the picture up to a 16-byte boundary. If start % 16 is
  // 8, it moves by 8; if it is 0, the outer modulo turns 16 into 0. The shift is at most 15.
  pictureStore_ = static_cast<uint8_t*>(std::malloc(bytes + 2 * kGuardBytes + 16));
  if (!pictureStore_) return Fail(error, "out of memory");
  uint8_t* start = pictureStore_ + kGuardBytes;
  picture_ = start + (16 - reinterpret_cast<uintptr_t>(start) % 16) % 16;
  std::memset(picture_ - kGuardBytes, kGuardFill, kGuardBytes);
  // This guard begins directly after the last picture byte, with no padding, so that even an
  // overrun of one byte lands in it.
  std::memset(picture_ + bytes, kGuardFill, kGuardBytes);
  std::memset(picture_, 0, bytes);
  return true;
}

bool HostDecoder::GuardsIntact() const {
  if (!picture_) return true;
  const size_t bytes = codec_.Geometry().Bytes();
  // The guard size is unsigned, so it is converted to ptrdiff_t before being negated; index -64 is
  // the first byte of the front guard.
  for (size_t i = 0; i < kGuardBytes; ++i)
    if (picture_[-std::ptrdiff_t(kGuardBytes) + std::ptrdiff_t(i)] != kGuardFill || picture_[bytes + i] != kGuardFill)
      return false;
  return true;
}

uint32_t HostDecoder::Decode(const uint8_t* data, size_t bytes) {
  if (!picture_) return 35;
  return codec_.Decode(data, bytes, picture_);
}

// The codec must go before the module whose code it runs. The free takes pictureStore_, the
// address malloc returned, and not the aligned picture_; pointers from Picture() are invalid
// afterwards.
bool HostDecoder::Close() {
  codec_.Release();
  const bool mayUnload = module_.Close();
  std::free(pictureStore_);
  pictureStore_ = picture_ = nullptr;
  return mayUnload;
}

}  // namespace avcihost
