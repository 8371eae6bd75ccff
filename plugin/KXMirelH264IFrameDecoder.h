// The codec component: the H.264 intra-frame decoder the module offers the
// host. It reads the negotiated formats, creates and configures the
// implementor and the buffer-descriptor converter, decodes one frame per
// call and translates the implementor's codes into framework results. Its
// faces are ICodec, IKXDebug and the framework's CKXCodec.
#pragma once
#include <cstdint>
#include <map>
#include "FormatTables.h"
#include "KXCodec.h"
#include "QRFInterfaces.h"

class IMirelCodecInterface;

// Builds an implementor for a host context; the module uses the decoder
// library's, tests put their own in.
typedef IMirelCodecInterface* (*ImplementorFactory)(void* hostContext);

class CKXMirelH264IFrameDecoder : public ICodec, public IKXDebug, public CKXCodec {
 public:
  static uint32_t CreateInstance(IQRFUnknown* host, IQRFUnknown* outer, const GUID& iid, void** out);
  // 0, -2 (the decoder library was already started) or kStartupNoLock.
  static constexpr int32_t kStartupNoLock = -1;
  static int32_t ModuleStartup();
  static void ModuleShutdown();
  static bool CodecStarted();
  // Null restores the decoder library's factory.
  static void SetImplementorFactory(ImplementorFactory factory);

  // ---- IQRFUnknown (both faces) --------------------------------------------------
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- ICodec: attributes ---------------------------------------------------------
#define KX_DECLARE_SET(T) uint32_t SetAttribute(const GUID& id, T value) override;
#define KX_DECLARE_GET(T) uint32_t GetAttribute(const GUID& id, T* out) override;
  QRF_EXACT_SET_TYPES(KX_DECLARE_SET)                                      // 3 .. 31
  uint32_t SetAttribute(const GUID& id, const char* text, uint32_t maxLength) override;  // 32
  QRF_NUMERIC_TYPES(KX_DECLARE_SET)                                        // 33 .. 42
  QRF_ENUM_GET_TYPES(KX_DECLARE_GET)                                       // 43 .. 72
  uint32_t GetAttribute(const GUID& id, char* buffer, uint32_t* size) override;  // 73
  QRF_NUMERIC_TYPES(KX_DECLARE_GET)                                        // 74 .. 83
#undef KX_DECLARE_SET
#undef KX_DECLARE_GET

  // ---- ICodec: codec operations --------------------------------------------------
  uint32_t SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output) override;
  uint32_t NotOffered85() override { return 3; }
  uint32_t ProcessFrame(IKXUnknown* input, IKXUnknown* output) override;
  uint32_t GetCDFList(IKXUnknown** list) override;
  uint32_t GetFixedValueB() override { return CKXCodec::GetFixedValueB(); }
  uint32_t GetFixedValueA() override { return CKXCodec::GetFixedValueA(); }
  uint32_t NotOffered90() override { return 3; }
  uint32_t NotOffered91() override { return 3; }
  uint32_t NotOffered92() override { return 3; }
  uint32_t SetAttribute(const GUID& id, IDataFormatType_t value) override;  // 93
  uint32_t VerifyDataFormat(IKXDataFormat* format) override;
  uint32_t SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output,
                                     IKXDataFormat* metadata) override;
  uint32_t NotOffered96() override { return 3; }
  uint32_t ProcessFrame(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata) override;
  uint32_t NotOffered98() override { return 3; }
  uint32_t EncodeFrameDirect(IKXUnknown* buffer) override;

  // ---- IKXDebug --------------------------------------------------------------------
  uint32_t GetLastError(uint32_t* out) override;
  uint32_t GetErrorText(int32_t code, char* buffer, uint32_t size) override;

  // ---- CKXCodec ----------------------------------------------------------------------
  uint32_t Initialize(IQRFUnknown* host) override;
  uint32_t InternalQueryInterface(const GUID& iid, void** out) override;
  uint32_t EncodeFrame(IKXUnknown*, IKXUnknown*) override { return 3; }
  uint32_t DecodeFrame(IKXUnknown* input, IKXUnknown* codecBuffer) override;
  uint32_t TranslateEncodeParameters(IKXDataFormat*, IKXDataFormat*) override { return 3; }
  uint32_t TranslateDecodeParameters(IKXDataFormat* compressed, IKXDataFormat* uncompressed) override;
  uint32_t ConfigureCodec() override;
  uint32_t GetCodecDescription(CodecDesc_t* out) override;
  uint32_t TranslateInsertMetaDataParameters(IKXDataFormat*, IKXDataFormat*) override { return 3; }
  uint32_t TranslateExtractMetaDataParameters(IKXDataFormat*, IKXDataFormat*) override { return 3; }
  uint32_t InsertMetaData(IKXUnknown*, IKXUnknown*) override { return 3; }
  uint32_t ExtractMetaData(IKXUnknown*, IKXUnknown*) override { return 3; }
  uint32_t CheckDataFormat(IKXDataFormat*) override { return 3; }
  uint32_t EncodeDirect(IKXUnknown*) override { return 3; }
  uint32_t GetCodecKind(GUID*) override { return 3; }

  // The ErrorMap translation (0 for a code not in the table).
  int32_t MapError(int32_t code) const;

  // State seen by tests.
  IMirelCodecInterface* Implementor() const { return implementor_; }
  uint32_t TranslatedOperation() const { return translatedOperation_; }
  bool Configured() const { return configured_ != 0; }
  const UncompInfo_t* OutputFormat() const { return outputFormat_; }
  const CompInfo_t* SelectedFormat() const { return selectedFormat_; }
  ICodec* CodecFace() { return this; }
  IKXDebug* DebugFace() { return this; }

 protected:
  explicit CKXMirelH264IFrameDecoder(IQRFUnknown* outer);
  ~CKXMirelH264IFrameDecoder() override;

 private:
  template <class F>
  uint32_t Guarded(F&& f);
  uint32_t ThreadCountGet(uint32_t* out);
  uint32_t OwnGet(const GUID& id, uint32_t* out);
  uint32_t OwnGet(const GUID& id, uint16_t* out);
  uint32_t OwnSet(const GUID& id, uint32_t value);
  uint32_t OwnSet(const GUID& id, uint16_t value);
  uint32_t CheckOutputBuffer(uint32_t size, uint32_t pitch, uint32_t fieldOffset);

  IMirelCodecInterface* implementor_ = nullptr;
  uint32_t translatedOperation_ = 0;
  uint8_t configured_ = 0;
  std::map<int32_t, int32_t> errorMap_;
  uint16_t value5DDB94CE_ = 32767;
  uint16_t value9D9F7D11_ = 65535;
  uint32_t value174C05E3_ = 16;
  UncompInfo_t* outputFormat_ = nullptr;
  const CompInfo_t* selectedFormat_ = nullptr;
  IQRFUnknown* hostContext_ = nullptr;
};
