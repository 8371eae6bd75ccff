/*
 * Runs a codec's common sequence around codec-specific steps such as TranslateDecodeParameters,
 * ConfigureCodec and DecodeFrame. Initialize must come first, since it obtains the codec buffer
 * and the host pointer used later; a converter is set separately. Setting the formats then picks
 * operation_, which decides the path each ProcessFrame call takes. Uncompressed pictures pass
 * through codecBuffer_ with the converter's help, while compressed data goes directly between the
 * caller's buffer and the codec. The list of compressed formats is built on demand from the
 * codec's description. Failures are logged and returned as status codes.
 */
#include "KXCodec.h"

#include <cstring>
#include <new>

#include "CompressionCapabilities.h"
#include "Guids.h"
#include "Transmogrifier.h"

namespace {

// A flag counts as set only when it is exactly 1; a flag the object lacks
// keeps its start value.
bool ReadFlag(IKXDataFormat* format, const GUID& id) {
  // The status of GetAttribute is not consulted: if the value is left untouched it stays
  // kQrfUnset, and the comparison below yields false.
  _qrfBool value = kQrfUnset;
  format->GetAttribute(id, &value);
  return value == kQrfTrue;
}

}  // namespace

CKXCodec::CKXCodec(IQRFUnknown* outer) : CKXUnknown(outer) {}
CKXCodec::CKXCodec() : CKXUnknown(nullptr) {}

// The capability list and the converter are owned through raw pointers and deleted here; the codec
// buffer is given back between the two.
CKXCodec::~CKXCodec() {
  delete capabilities_;
  capabilities_ = nullptr;
  codecBuffer_.ReleaseInterface();
  delete converter_;
  converter_ = nullptr;
}

// Takes ownership of the converter. Passing the current one again keeps it alive, and passing null
// drops it, after which encoding and decoding answer kKxNoConverter.
void CKXCodec::SetConverter(CTransmogrifier* converter) {
  if (converter_ != converter) delete converter_;
  converter_ = converter;
}

// Any non-zero status ends the set-up, even one that is not a failure code in the QrfFailed sense.
// The base class is initialised last, once the codec buffer exists.
uint32_t CKXCodec::Initialize(IQRFUnknown* host) {
  if (!host) return kQrfInvalidArg;
  InterfaceHolder<IKXComponentFactory> factory;
  const uint32_t query = host->QueryInterface(kIID_ComponentFactory, factory.Receive());
  if (query != 0) return query;
  // BuildCapabilities queries this pointer again for a component factory, as the one obtained here
  // is local to the call.
  host_ = host;
  IKXComponentFactory* f = factory.Get();
  const uint32_t created = f->CreateInstance(kCLSID_CodecBuffer, nullptr, kIID_CodecBuffer,
                                             codecBuffer_.Receive());
  if (created != 0) return created;
  return CKXUnknown::Initialize(host);
}

// Gate for the three-argument calls, VerifyDataFormat and EncodeFrameDirect. A failing
// GetCodecKind passes its own status through; a different kind becomes kKxInvalidOperation.
uint32_t CKXCodec::KindCheck() {
  GUID kind = kNullGuid;
  const uint32_t result = GetCodecKind(&kind);
  if (result != 0) {
    Log(1, "Invalid pointer\n");
    return result;
  }
  if (kind != kRequiredCodecKind) {
    Log(1, "Invalid Codec\n");
    return kKxInvalidOperation;
  }
  return 0;
}

// Chooses among four operations from the metadata and compressed flags of both formats, then
// translates, configures and, for plain encode or decode, prepares the converter. Metadata
// operations are tried first; a metadata flag without a compressed format on the other side falls
// through to the plain choice.
uint32_t CKXCodec::SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output) {
  if (!input || !output) return kKxBadParameter;
  if (input->IsValid() != 1 || output->IsValid() != 1) return kKxInvalidFormat;
  const bool outputMeta = ReadFlag(output, kAttrMetadata);
  const bool inputMeta = ReadFlag(input, kAttrMetadata);
  const bool inputCompressed = ReadFlag(input, kAttrCompressed);
  const bool outputCompressed = ReadFlag(output, kAttrCompressed);

  uint32_t translated = 0;
  bool chosen = false;
  if (outputMeta || inputMeta) {
    GUID kind = kNullGuid;
    const uint32_t r = GetCodecKind(&kind);
    // Here the status alone matters; the kind itself is not compared, unlike in KindCheck. Status
    // 3 differs from other failures just in its log text.
    if (r == 3) {
      Log(1, "Operation not supported\n");
      return 3;
    }
    if (r != 0) {
      Log(1, "Invalid parameter\n");
      return r;
    }
    if (outputMeta && inputCompressed) {
      operation_ = kOperationExtractMetadata;
      // Extraction produces no picture, so there is no output format to translate and null is
      // passed; TranslateDecodeParameters has to accept that. Insertion below does the same with
      // the input of TranslateEncodeParameters.
      translated = TranslateDecodeParameters(input, nullptr);
      chosen = true;
    } else if (inputMeta && outputCompressed) {
      operation_ = kOperationInsertMetadata;
      // Seeded with the present setting so that an output format lacking the attribute leaves it
      // unchanged. InsertIntoMetadataBuffer later refuses to work when the flag is 1.
      _qrfBool flag = _qrfBool(insertMetadataFlag_);
      output->GetAttribute(kAttrInsertMetadata, &flag);
      insertMetadataFlag_ = int32_t(flag);
      translated = TranslateEncodeParameters(nullptr, output);
      chosen = true;
    }
  }
  if (!chosen) {
    // Exactly one side must be compressed. Two compressed formats, or two uncompressed ones,
    // describe neither an encode nor a decode.
    if (inputCompressed == outputCompressed) {
      Log(1, "SetInputOutputDataFormats: Invalid Codec operation\n");
      return kKxBadParameter;
    }
    if (inputCompressed) {
      operation_ = kOperationDecode;
      translated = TranslateDecodeParameters(input, output);
    } else {
      operation_ = kOperationEncode;
      translated = TranslateEncodeParameters(input, output);
    }
  }
  if (translated != 0) {
    if (operation_ == kOperationDecode || operation_ == kOperationExtractMetadata)
      Log(1, "Translate Decode Parameters could not be done.\n");
    else
      Log(1, "Translate Encode Parameters could not be done.\n");
    return translated;
  }
  const uint32_t configured = ConfigureCodec();
  if (configured != 0) {
    Log(1, "Configure Codec Failed.\n");
    return configured;
  }
  // Extracting or inserting metadata involves no picture conversion, so those operations succeed
  // without a converter.
  if (operation_ == kOperationDecode || operation_ == kOperationEncode) {
    if (!converter_) {
      Log(1, "Transmogrifer not initialized\n");
      return kKxNoConverter;
    }
    // The converter takes the compressed format first and the uncompressed one second, whatever
    // the direction; hence the swapped arguments for encoding.
    const uint32_t r = operation_ == kOperationDecode
                           ? converter_->SetDataFormats(input, output, kOperationDecode)
                           : converter_->SetDataFormats(output, input, kOperationEncode);
    if (r != 0) {
      Log(1, "Transmogrifier Set Data Formats Failed.\n");
      return r;
    }
  }
  return 0;
}

// Sets up an encode or decode that carries metadata along with the frame. The metadata flags are
// not read here, so operation_ becomes one of the two plain operations and never a metadata one.
uint32_t CKXCodec::SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output,
                                             IKXDataFormat* metadata) {
  const uint32_t kind = KindCheck();
  if (kind != 0) return kind;
  if (!input || !output || !metadata) {
    Log(1, "SetInputOutputDataFormats: Invalid Parameter\n");
    return kKxBadParameter;
  }
  if (input->IsValid() != 1 || output->IsValid() != 1 || metadata->IsValid() != 1) {
    Log(1, "SetInputOutputDataFormats: Invalid Data Format\n");
    return kKxInvalidFormat;
  }
  const bool inputCompressed = ReadFlag(input, kAttrCompressed);
  const bool outputCompressed = ReadFlag(output, kAttrCompressed);
  if (inputCompressed == outputCompressed) {
    Log(1, "SetInputOutputDataFormats: Invalid Codec operation\n");
    return kKxBadParameter;
  }
  uint32_t r = 0;
  if (inputCompressed) {
    operation_ = kOperationDecode;
    if ((r = TranslateDecodeParameters(input, output)) != 0) {
      Log(1, "Translate Decode Parameters could not be done.\n");
      return r;
    }
    if ((r = TranslateExtractMetaDataParameters(input, metadata)) != 0) {
      Log(1, "Translate Extract Meta Data Parameters could not be done.\n");
      return r;
    }
  } else {
    operation_ = kOperationEncode;
    if ((r = TranslateEncodeParameters(input, output)) != 0) {
      Log(1, "Translate Encode Parameters could not be done.\n");
      return r;
    }
    if ((r = TranslateInsertMetaDataParameters(metadata, output)) != 0) {
      Log(1, "Translate Insert Meta Data Parameters could not be done.\n");
      return r;
    }
  }
  // Configuration waits until both the frame and the metadata parameters are translated, so that
  // it can take account of both.
  if ((r = ConfigureCodec()) != 0) {
    Log(1, "Configure Codec Failed.\n");
    return r;
  }
  if (!converter_) {
    Log(1, "Transmogrifer not initialized\n");
    return kKxNoConverter;
  }
  r = inputCompressed ? converter_->SetDataFormats(input, output, operation_)
                      : converter_->SetDataFormats(output, input, operation_);
  if (r != 0) {
    Log(1, "Transmogrifier Set Data Formats Failed.\n");
    return r;
  }
  return 0;
}

uint32_t CKXCodec::VerifyDataFormat(IKXDataFormat* format) {
  const uint32_t kind = KindCheck();
  if (kind != 0) return kind;
  if (!format) {
    Log(1, "SetInputOutputDataFormats: Invalid Data Format\n");
    return kKxBadParameter;
  }
  if (format->IsValid() != 1) {
    Log(1, "SetInputOutputDataFormats: Invalid Data Format\n");
    return kKxInvalidFormat;
  }
  // Whatever non-zero status the codec's check gives, the caller sees kKxInvalidFormat.
  if (CheckDataFormat(format) == 0) return 0;
  Log(1, "CDF verification failed: Invalid Data Format\n");
  return kKxInvalidFormat;
}

// Hands a single buffer straight to EncodeDirect, using neither operation_ nor the converter. An
// exception from the encoder becomes kKxException.
uint32_t CKXCodec::EncodeFrameDirect(IKXUnknown* buffer) {
  const uint32_t kind = KindCheck();
  if (kind != 0) return kind;
  if (!buffer) {
    Log(1, "Invalid buffer descriptors\n");
    return kKxBadParameter;
  }
  try {
    const uint32_t r = EncodeDirect(buffer);
    if (r != 0) Log(1, "Encode frame failed.\n");
    return r;
  } catch (...) {
    Log(1, "Codec Operation failed\n");
    return kKxException;
  }
}

// The false argument skips the kind check and allows the null metadata buffer. Exceptions from the
// codec or the converter end here as kKxException.
uint32_t CKXCodec::ProcessFrame(IKXUnknown* input, IKXUnknown* output) {
  try {
    return ProcessFrameSteps(input, output, nullptr, false);
  } catch (...) {
    Log(1, "Codec Operation failed\n");
    return kKxException;
  }
}

uint32_t CKXCodec::ProcessFrame(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata) {
  try {
    return ProcessFrameSteps(input, output, metadata, true);
  } catch (...) {
    Log(1, "Codec Operation failed\n");
    return kKxException;
  }
}

// True means the caller must stop, and that happens for status 1 alone. Status 3 is logged yet
// returns false, so an encode whose codec cannot insert metadata still reports success; other
// values pass without a message.
bool CKXCodec::ReportMetadataResult(uint32_t r, bool extract) {
  if (r == 1) {
    Log(1, "NULL Buffer passed.\n");
    return true;
  }
  if (r == 3) Log(1, extract ? "Extract Meta Data Not Supported.\n" : "Insert Meta Data Not Supported.\n");
  return false;
}

// Here output already holds the compressed frame and metadata is the destination: the frame is
// copied across, then metadata from input is inserted into the copy.
uint32_t CKXCodec::InsertIntoMetadataBuffer(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata) {
  if (insertMetadataFlag_ == 1) {
    Log(1, "Invalid Codec operation \n");
    return kKxInvalidOperation;
  }
  // Zero start values make a missing attribute look like a null pointer or an empty buffer, which
  // the checks below handle.
  void* from = nullptr;
  uint32_t fromSize = 0;
  void* to = nullptr;
  uint32_t toSize = 0;
  output->GetAttribute(kAttrBufferData, &from);
  output->GetAttribute(kAttrBufferSize, &fromSize);
  metadata->GetAttribute(kAttrBufferData, &to);
  metadata->GetAttribute(kAttrBufferSize, &toSize);
  // The destination must hold the whole frame: 140288 bytes into a buffer of 116224 is refused
  // before anything is copied.
  if (fromSize > toSize) {
    Log(1, "Compressed buffer size is less to hold the compressed data\n");
    return kKxBadParameter;
  }
  // An empty frame skips both the pointer check and the copy, but the insertion still runs.
  if (fromSize > 0) {
    if (!from || !to) {
      Log(1, "NULL Buffer passed.\n");
      return kKxBadParameter;
    }
    // memmove, unlike memcpy, permits the two buffers to overlap.
    std::memmove(to, from, fromSize);
  }
  const uint32_t r = InsertMetaData(input, metadata);
  if (r == 0) return 0;
  if (ReportMetadataResult(r, false)) return 1;
  // On this path an unsupported insertion is an error, whereas ProcessFrameSteps lets status 3
  // pass.
  return r == 3 ? kKxInvalidOperation : r;
}

// One road for both process operations; withMetadata marks the three-argument
// form, which checks the kind of the codec first, refuses extraction as an
// operation of its own, and inserts or extracts metadata around the frame.
uint32_t CKXCodec::ProcessFrameSteps(IKXUnknown* input, IKXUnknown* output, IKXUnknown* metadata,
                                     bool withMetadata) {
  if (withMetadata) {
    const uint32_t kind = KindCheck();
    if (kind != 0) return kind;
    if (operation_ == kOperationExtractMetadata) {
      Log(1, "Invalid Codec operation \n");
      return kKxInvalidOperation;
    }
  }
  if (!input || !output || (withMetadata && !metadata)) {
    Log(1, "Invalid buffer descriptors\n");
    return kKxBadParameter;
  }
  // Must precede the general metadata branch, which would treat output as the destination and
  // ignore the third buffer.
  if (operation_ == kOperationInsertMetadata && withMetadata)
    return InsertIntoMetadataBuffer(input, output, metadata);
  if (operation_ == kOperationExtractMetadata || operation_ == kOperationInsertMetadata) {
    const bool extract = operation_ == kOperationExtractMetadata;
    const uint32_t r = extract ? ExtractMetaData(input, output) : InsertMetaData(input, output);
    // Status 1 is the one failure reported from here; any other result of the codec's call becomes
    // 0.
    return ReportMetadataResult(r, extract) ? 1 : 0;
  }
  if (operation_ != kOperationEncode && operation_ != kOperationDecode) {
    Log(1, "Invalid Codec operation\n");
    return kKxInvalidOperation;
  }
  if (!converter_) {
    Log(1, "Transmogrifer not initialized\n");
    return kKxNoConverter;
  }
  // Borrowed pointer: codecBuffer_ keeps the reference, so it must not be released here.
  IKXUnknown* codecBuffer = codecBuffer_.Peek();
  uint32_t r = 0;
  // Encoding goes from input through the codec buffer to output. The first failing step ends the
  // call with its own status.
  if (operation_ == kOperationEncode) {
    if ((r = converter_->TranslateBufferDescriptor(input, codecBuffer)) != 0) {
      Log(1, "Transform uncompressed to codec input could not be done.\n");
      return r;
    }
    if ((r = EncodeFrame(codecBuffer, output)) != 0) {
      Log(1, "Encode frame failed.\n");
      return r;
    }
    // Insertion follows encoding because it works on the compressed frame in output.
    if (withMetadata && ReportMetadataResult(InsertMetaData(metadata, output), false)) return 1;
    return 0;
  }
  // Decoding also starts with the descriptor, this time taken from the caller's output, because
  // DecodeFrame writes to the codec buffer and not to output. TranslateBufferBack then brings the
  // picture across.
  if ((r = converter_->TranslateBufferDescriptor(output, codecBuffer)) != 0) {
    Log(1, "Transform uncompressed to codec input could not be done.\n");
    return r;
  }
  if ((r = DecodeFrame(input, codecBuffer)) != 0) {
    Log(1, "Decode frame failed.\n");
    return r;
  }
  // Metadata is read from the compressed input. If this reports status 1, the call ends before the
  // decoded picture is converted back to output.
  if (withMetadata && ReportMetadataResult(ExtractMetaData(input, metadata), true)) return 1;
  if ((r = converter_->TranslateBufferBack(codecBuffer, output)) != 0) {
    Log(1, "Transform codec output to uncompressed could not be done.\n");
    return r;
  }
  return 0;
}

// Creates the capability list from the codec's description and fills it. Failures are logged, not
// returned; callers look at capabilities_ to learn whether a list exists.
void CKXCodec::BuildCapabilities() {
  CodecDesc_t desc{};
  GetCodecDescription(&desc);
  if (!host_) {
    Log(1, "KXCodec : Error getting component factory\n");
    return;
  }
  InterfaceHolder<IKXComponentFactory> factory;
  if (host_->QueryInterface(kIID_ComponentFactory, factory.Receive()) != 0 || factory.Empty()) {
    Log(1, "KXCodec : Error getting component factory\n");
    return;
  }
  // The last two arguments are the decode and encode flags: a non-empty format map means the codec
  // decodes, a non-empty second map that it encodes. With nothrow, a failed allocation gives null
  // instead of an exception.
  compression_capabilities* list = new (std::nothrow) compression_capabilities(
      factory.Peek(), desc.compressed, desc.compressedCount, desc.classId, desc.mapCount != 0,
      desc.secondMapCount != 0);
  if (!list) {
    Log(1, "KXCodec : Error creating CDF list\n");
    return;
  }
  // The old list goes once its replacement exists, so every earlier return leaves the previous one
  // in place.
  delete capabilities_;
  capabilities_ = list;
  factory.ReleaseInterface();
  // A failed build keeps the object, which lets EnsureCDFList try BuildCdfList again later.
  if (!capabilities_->BuildCdfList()) Log(1, "KXCodec : Error creating CDF list\n");
}

// Builds the list on first use and publishes the same object on later calls.
uint32_t CKXCodec::GetCDFList(IKXUnknown** list) {
  if (!capabilities_) BuildCapabilities();
  // No list could be made: nothing to hand over.
  if (!capabilities_) return kKxListNotHandedOver;
  return capabilities_->PublishCdfList(list);
}

// Calls BuildCdfList even when the object exists, unlike GetCDFList. Nothing is returned, so a
// failure shows up in the log alone.
void CKXCodec::EnsureCDFList() {
  if (!capabilities_)
    BuildCapabilities();
  else if (!capabilities_->BuildCdfList())
    Log(1, "KXCodec : Error creating CDF list\n");
}
