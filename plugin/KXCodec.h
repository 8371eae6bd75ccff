// The codec framework: chooses the codec operation from the negotiated
// formats, drives the concrete codec's translation and configuration steps,
// keeps the buffer-descriptor converter, the codec buffer object and the
// compressed-format list, and runs every frame through the chosen operation.
#pragma once
#include <cstdint>
#include "FormatTables.h"
#include "KXUnknown.h"

class CTransmogrifier;
class compression_capabilities;

enum : uint32_t {
  kOperationNone = 0,
  kOperationEncode = 1,
  kOperationDecode = 2,
  kOperationInsertMetadata = 4,
  kOperationExtractMetadata = 8,
};

class CKXCodec : public CKXUnknown {
 public:
  explicit CKXCodec(IQRFUnknown* outer);
  CKXCodec();
  ~CKXCodec() override;

  uint32_t Initialize(IQRFUnknown* host) override;

  // The concrete codec's steps.
  virtual uint32_t EncodeFrame(IKXUnknown* codecBuffer, IKXUnknown* output) = 0;
  virtual uint32_t DecodeFrame(IKXUnknown* input, IKXUnknown* codecBuffer) = 0;
  virtual uint32_t TranslateEncodeParameters(IKXDataFormat* uncompressed, IKXDataFormat* compressed) = 0;
  virtual uint32_t TranslateDecodeParameters(IKXDataFormat* compressed, IKXDataFormat* uncompressed) = 0;
  virtual uint32_t ConfigureCodec() = 0;
  virtual uint32_t GetCodecDescription(CodecDesc_t* out) = 0;
  virtual uint32_t TranslateInsertMetaDataParameters(IKXDataFormat* metadata, IKXDataFormat* compressed) = 0;
  virtual uint32_t TranslateExtractMetaDataParameters(IKXDataFormat* compressed, IKXDataFormat* metadata) = 0;
  virtual uint32_t InsertMetaData(IKXUnknown* metadata, IKXUnknown* compressed) = 0;
  virtual uint32_t ExtractMetaData(IKXUnknown* compressed, IKXUnknown* metadata) = 0;
  virtual uint32_t CheckDataFormat(IKXDataFormat* format) = 0;
  virtual uint32_t EncodeDirect(IKXUnknown* buffer) = 0;
  virtual uint32_t GetCodecKind(GUID* out) = 0;

  uint32_t SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output);
  uint32_t SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output,
                                     IKXDataFormat* metadata);
  uint32_t ProcessFrame(IKXUnknown* input, IKXUnknown* output);
  uint32_t ProcessFrame(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata);
  uint32_t GetCDFList(IKXUnknown** list);
  uint32_t GetFixedValueB() { return 3; }
  uint32_t GetFixedValueA() { return 3; }
  uint32_t VerifyDataFormat(IKXDataFormat* format);
  uint32_t EncodeFrameDirect(IKXUnknown* buffer);
  // Builds the compressed-format list without handing it over.
  void EnsureCDFList();

  uint32_t Operation() const { return operation_; }
  CTransmogrifier* Converter() const { return converter_; }
  compression_capabilities* CapabilityList() const { return capabilities_; }
  IKXUnknown* CodecBuffer() const { return codecBuffer_.Peek(); }

 protected:
  // Takes ownership of the converter.
  void SetConverter(CTransmogrifier* converter);

 private:
  uint32_t KindCheck();
  void BuildCapabilities();
  uint32_t ProcessFrameSteps(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata, bool withMetadata);
  uint32_t InsertIntoMetadataBuffer(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata);
  // Logs a metadata operation's refusal; true when it was 1 (a null buffer).
  bool ReportMetadataResult(uint32_t r, bool extract);

  CTransmogrifier* converter_ = nullptr;
  InterfaceHolder<IKXUnknown> codecBuffer_;
  uint32_t operation_ = kOperationNone;
  int32_t insertMetadataFlag_ = 0x7FFFFFFF;
  compression_capabilities* capabilities_ = nullptr;
};
