// Decoding through the plug-in module as a host application would: load the
// module, register it, create the component, take the compressed-format
// list, negotiate a decode (compressed in, uncompressed out), set the thread
// count, process frames, and release and unload everything again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HostObjects.h"

namespace avcihost {

// The module's six exports, found by name.
struct ModuleExports {
  HXP2RegisterPluginFn RegisterPlugin = nullptr;
  HXP2RegisterComponentFn RegisterComponent = nullptr;
  HXP2GetClassFactoryFn GetClassFactory = nullptr;
  HXP2CanUnloadNowFn CanUnloadNow = nullptr;
  HXP2StartupFn Startup = nullptr;
  HXP2ShutdownFn Shutdown = nullptr;
};

class ModuleLoader {
 public:
  ~ModuleLoader() { Unload(); }
  // dlopen and the six exports; false with a text on failure.
  bool Load(const std::string& path, std::string* error);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  const ModuleExports& Exports() const { return exports_; }

 private:
  void* handle_ = nullptr;
  ModuleExports exports_;
};

// The uncompressed output the host asks for.
struct OutputChoice {
  // YCbCr: 1 8-bit, 4 10-bit in 16 (value << 6), 8 2.14 fixed point, 0x20
  // float, 0x40 10-bit split planes (LSB plane, then MSB plane), 0x400 v210;
  // RGB: 1, 4, 16 (16-bit) and 8 (2.14 fixed point).
  uint32_t componentType = 1;
  uint32_t componentOrder = 2;  // 2 Cb Y0 Cr Y1, 1 Y0 Cb Y1 Cr; RGB: 8 B G R A, 4 A R G B
  uint32_t colorSpace = 8;      // 8 Rec.709 (as decoded), 4 Rec.601, 2 RGB (Rec.709)
  uint32_t resolution = 1;      // 1, 2 or 4
  uint32_t fieldOrder = 0;      // 0: interleaved lines (64 progressive, 1 interlaced) or the first field
  uint32_t fieldOffset = 0;     // separate fields: bytes between the two field blocks
};

// Geometry of the output buffer of a negotiated decode.
struct OutputGeometry {
  uint32_t width = 0;     // pixels per line
  uint32_t lines = 0;     // lines of the buffer
  uint32_t rowBytes = 0;  // bytes per line
  uint32_t fieldOrder = 0;
  uint32_t signalStandard = 0;
  uint32_t fieldCount = 1;
  uint32_t fieldOffset = 0;  // the gap before the second field block
  uint32_t componentType = 1;
  size_t Bytes() const;
};

// A loaded and started module, registered with a host of its own: what
// every codec instance made from it shares.
class HostModule {
 public:
  HostModule() = default;
  ~HostModule() { Close(); }
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;

  // Loads the module, starts it and registers it; takes its class factory.
  bool Open(const std::string& modulePath, std::string* error);
  // Releases the registrations and the factory, asks whether the module may
  // go, shuts it down and unloads it: true when it reported it may be
  // unloaded. Every codec instance must be released before.
  bool Close();
  bool Opened() const { return factory_ != nullptr; }
  HostUnknown* Host() const { return host_; }
  IQRFClassFactory* Factory() const { return factory_; }
  const ModuleExports& Exports() const { return loader_.Exports(); }

 private:
  ModuleLoader loader_;
  HostUnknown* host_ = nullptr;
  IQRFUnknown* pluginDefinition_ = nullptr;
  IQRFUnknown* componentDefinition_ = nullptr;
  IQRFClassFactory* factory_ = nullptr;
};

// One codec instance of an opened module, negotiated as a host does: create
// it, take its compressed-format list, set the input and output formats and
// the thread count. It decodes into whatever buffer of the output's
// geometry the caller hands it. Instances of one module may decode at the
// same time on different threads: each has a host of its own (its debug
// callback, its log sink and the buffers it describes), so that no host
// object is shared between them. The first instance may take the module's
// own host, which nothing else drives while the instances decode.
class HostCodec {
 public:
  HostCodec() = default;
  ~HostCodec() { Release(); }
  HostCodec(const HostCodec&) = delete;
  HostCodec& operator=(const HostCodec&) = delete;

  // host: the host the instance is made with (nullptr: a new one of its own,
  // released with the instance). threads 0 leaves the module's count.
  bool Open(const HostModule& module, HostUnknown* host, uint32_t formatId, const OutputChoice& output,
            uint32_t threads, std::string* error);
  // Decodes one coded frame into picture (Geometry().Bytes() bytes, 16-byte
  // aligned): the codec's result.
  uint32_t Decode(const uint8_t* data, size_t bytes, uint8_t* picture);
  const OutputGeometry& Geometry() const { return geometry_; }
  int32_t LastError(std::string* text);
  // Log and debug lines the instance's host got since the last call.
  std::vector<std::string> TakeLogLines();
  HostUnknown* Host() const { return host_; }
  ICodec* Codec() const { return codec_; }
  void Release();

 private:
  HostUnknown* host_ = nullptr;
  bool ownHost_ = false;
  ICodec* codec_ = nullptr;
  IKXUnknown* list_ = nullptr;
  HostDataFormat* outputFormat_ = nullptr;
  HostBuffer* inputBuffer_ = nullptr;
  HostBuffer* outputBuffer_ = nullptr;
  OutputGeometry geometry_;
  size_t logTaken_ = 0;
  size_t debugTaken_ = 0;
};

// A module and one codec instance of it, with the picture it decodes into.
class HostDecoder {
 public:
  HostDecoder();
  ~HostDecoder();
  HostDecoder(const HostDecoder&) = delete;
  HostDecoder& operator=(const HostDecoder&) = delete;

  // Loads the module and negotiates a decode of compressed format formatId
  // (3400..3419) to the output; threads 0 leaves the module's count.
  bool Open(const std::string& modulePath, uint32_t formatId, const OutputChoice& output,
            uint32_t threads, std::string* error);
  // Decodes one coded frame into the output buffer: the codec's result.
  uint32_t Decode(const uint8_t* data, size_t bytes);
  // The last decoded picture (Geometry().Bytes() bytes, 16-byte aligned).
  const uint8_t* Picture() const { return picture_; }
  // kGuardBytes of kGuardFill before and after the picture, which the
  // module must never write: whether they still hold it.
  static constexpr size_t kGuardBytes = 64;
  static constexpr uint8_t kGuardFill = 0xE7;
  bool GuardsIntact() const;
  const OutputGeometry& Geometry() const { return codec_.Geometry(); }
  // The decoder's last error code and its text (through the debug face).
  int32_t LastError(std::string* text) { return codec_.LastError(text); }
  // Releases everything, asks whether the module may go, shuts it down and
  // unloads it: true when it reported it may be unloaded.
  bool Close();

  // Log and debug lines the module sent, and taking them (for --verbose).
  std::vector<std::string> TakeLogLines() { return codec_.TakeLogLines(); }
  HostUnknown* Host() const { return module_.Host(); }
  ICodec* Codec() const { return codec_.Codec(); }
  const ModuleExports& Exports() const { return module_.Exports(); }

 private:
  HostModule module_;
  HostCodec codec_;
  uint8_t* pictureStore_ = nullptr;
  uint8_t* picture_ = nullptr;
};

// The output geometry of a compressed format row's raster for the choice,
// or false when the choice has no raster.
bool ComputeOutputGeometry(uint32_t signalStandard, uint32_t codedFieldCount,
                           const OutputChoice& choice, OutputGeometry* out);

}  // namespace avcihost
