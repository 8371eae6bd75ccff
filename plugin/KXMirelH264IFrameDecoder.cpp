/*
 * Adapts the decoder library to the codec framework, so a host can negotiate formats and then
 * decode frames through the framework's interfaces. Negotiation runs through
 * TranslateDecodeParameters, which fills outputFormat_ and picks selectedFormat_, and then
 * ConfigureCodec, which hands both to the implementor. DecodeFrame relies on that state: it checks
 * the host's buffers before the implementor sees them and turns decoder codes into framework
 * codes. The host-facing calls pass through Guarded, so an exception raised below them comes back
 * as a result code. The process-wide g_codecStarted flag must be set before a format can be
 * translated.
 */
#include "KXMirelH264IFrameDecoder.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Guids.h"
#include "H264IFrameDecoder/H264OutputFormatter.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "Transmogrifier.h"
#include "formats/DataFormats.h"
#include "transform/OutputGeometry.h"

namespace {

// Set with the decoder library's ready flag, cleared with it.
uint8_t g_codecStarted = 0;
// While this is null, ConfigureCodec falls back to CreateLibraryImplementor.
ImplementorFactory g_implementorFactory = nullptr;

IMirelCodecInterface* CreateLibraryImplementor(void* hostContext) {
  return MirelH264IFrameDecoder::CreateImplementor(hostContext);
}

// Whether the component decodes to the output u on the raster of signal
// standard `standard`: a capability row of the raster lists its resolution
// and colour space (one code of each), and the engine's formatter handler
// builds the class its component type names at that resolution (at half
// and quarter resolution only the 8-bit packed output, as the rows list;
// at full resolution the library also builds float, v210 and 16-bit RGB,
// which no row lists). Otherwise false, with the line to log in text.
bool OutputOffered(const UncompInfo_t& u, uint32_t standard, char* text, size_t size) {
  // True for exactly one set bit: 4 & 3 is 0 and passes, while 6 & 5 is 4 and fails. Zero needs
  // its own test because 0 & (0 - 1) is also 0. Without this, a mixed mask would match a row
  // through just one of its bits.
  const bool oneSpace = u.colorSpace != 0 && (u.colorSpace & (u.colorSpace - 1)) == 0;
  bool resolutionListed = false, spaceListed = false;
  // The loop does not stop at the first match, because several rows may share a raster and
  // resolution and differ in colour space. A raster without any row leaves resolutionListed false,
  // so it is refused as an unoffered resolution.
  for (const UncompInfo_t& r : UncompInfoTable) {
    if (r.signalStandard != standard || r.resolution != u.resolution) continue;
    resolutionListed = true;
    spaceListed |= oneSpace && (r.colorSpace & u.colorSpace) != 0;
  }
  const bool reduced = u.resolution != kDfResolutionFull;
  if (!resolutionListed) {
    std::snprintf(text, size, "H264IFrameDecoder: Output resolution %u not offered: 1 full, 2 half or 4 quarter\n",
                  u.resolution);
    return false;
  }
  // This comes before the general colour-space test so that a refusal at half or quarter
  // resolution gets the message naming the narrower choice there. A zero from FactoryComponentType
  // means the formatter has nothing for that component type.
  if (reduced && (!spaceListed || H264OutputFormatter::FactoryComponentType(u.componentType, u.resolution) == 0)) {
    std::snprintf(text, size,
                  "H264IFrameDecoder: Output at resolution %u is 8-bit packed 4:2:2 YCbCr only: component type %u, "
                  "colour space %u not offered\n",
                  u.resolution, u.componentType, u.colorSpace);
    return false;
  }
  if (!spaceListed) {
    std::snprintf(text, size, "H264IFrameDecoder: Output colour space %u not offered: 2 RGB, 4 or 8 YCbCr\n",
                  u.colorSpace);
    return false;
  }
  // The rows vouch for resolution and colour space but not for the component type at full
  // resolution, so the formatter itself has the last word.
  if (!H264OutputFormatter::Builds(u.componentType, u.resolution, u.colorSpace)) {
    std::snprintf(text, size, "H264IFrameDecoder: Output format not produced by this build\n");
    return false;
  }
  return true;
}

constexpr char kSetTypesFailed[] =
    "H264IFrameDecoder: Could not set the input output \t\t\t\t\t\t\t\t\t\t  data types on the codec\n";


}  // namespace

// ---- Module start-up and clean-up ---------------------------------------------------

int32_t CKXMirelH264IFrameDecoder::ModuleStartup() {
  // A repeated start succeeds without touching the library again. The flag is set only at the very
  // end, so after a failed start the next call tries again.
  if (g_codecStarted) return 0;
  const int32_t r = MirelH264IFrameDecoder::StaticInit();
  if (r != 0) return r;
  // The lock has its own flag, so a lock that already exists is never initialised a second time.
  if (!ModuleLockInitialized) {
    ModuleLockInitialized = InitCriticalSectionChecked(&ModuleLock) ? 1 : 0;
    if (!ModuleLockInitialized) return kStartupNoLock;
  }
  g_codecStarted = 1;
  return 0;
}

void CKXMirelH264IFrameDecoder::ModuleShutdown() {
  MirelH264IFrameDecoder::StaticReset();
  // Deleting only a lock marked as initialised lets shutdown run twice, or without a start-up,
  // without deleting a lock that does not exist.
  if (ModuleLockInitialized) {
    DeleteCriticalSectionChecked(&ModuleLock);
    ModuleLockInitialized = 0;
  }
  g_codecStarted = 0;
}

bool CKXMirelH264IFrameDecoder::CodecStarted() { return g_codecStarted != 0; }

// Affects only objects that have not yet created their implementor, since ConfigureCodec consults
// the factory just once per object. Passing null restores the library's own.
void CKXMirelH264IFrameDecoder::SetImplementorFactory(ImplementorFactory factory) {
  g_implementorFactory = factory;
}

// ---- Creation and destruction ---------------------------------------------------------

CKXMirelH264IFrameDecoder::CKXMirelH264IFrameDecoder(IQRFUnknown* outer) : CKXCodec(outer) {}

// The implementor goes first because it was given the address of outputFormat_ during
// configuration. selectedFormat_ is a table row this object does not own, so it is cleared and not
// deleted.
CKXMirelH264IFrameDecoder::~CKXMirelH264IFrameDecoder() {
  delete implementor_;
  implementor_ = nullptr;
  selectedFormat_ = nullptr;
  delete outputFormat_;
  outputFormat_ = nullptr;
}

// Builds the object in two phases: construction with its error map and format record, then
// Initialize, which may fail or throw. The caller's pointer is nulled first and is filled only by
// the final interface query.
uint32_t CKXMirelH264IFrameDecoder::CreateInstance(IQRFUnknown* host, IQRFUnknown* outer,
                                                   const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  CKXMirelH264IFrameDecoder* object = nullptr;
  try {
    object = new (std::nothrow) CKXMirelH264IFrameDecoder(outer);
    if (!object) return kQrfOutOfMemory;
    for (const ErrorCodePair_t& pair : ErrorCodeTable)
      object->errorMap_.emplace(pair.decoderCode, pair.frameworkResult);
    object->outputFormat_ = new UncompInfo_t{};
  } catch (const std::bad_alloc&) {
    // No reference has been taken yet, so a plain delete is right here. If the constructor itself
    // threw, object is still null and the delete does nothing.
    delete object;
    return kQrfOutOfMemory;
  }
  // This temporary reference keeps the object alive through Initialize and the query. Once it is
  // released, the object's life depends on the reference the query took for the caller.
  object->InternalAddRef();
  uint32_t r = 0;
  try {
    r = object->Initialize(host);
  } catch (const QRFError& e) {
    r = e.code;
  } catch (const std::bad_alloc&) {
    r = kQrfOutOfMemory;
  } catch (...) {
    r = kQrfUnexpected;
  }
  // Failure codes have the top bit set and so are negative when read as signed: 0x80000001 fails,
  // while 0 or 1 counts as success.
  if (int32_t(r) < 0) {
    object->InternalRelease();
    return r;
  }
  const uint32_t query = object->InternalQueryInterface(iid, out);
  object->InternalRelease();
  return query;
}

uint32_t CKXMirelH264IFrameDecoder::Initialize(IQRFUnknown* host) {
  if (!host) return kQrfInvalidArg;
  hostContext_ = host;
  codecClassGuid_ = kCodecClassGuid;
  // Starts the library for an object created without a prior ModuleStartup, since
  // TranslateDecodeParameters refuses to work while the flag is clear.
  if (!g_codecStarted) {
    if (MirelH264IFrameDecoder::StaticInit() != 0) return kQrfFail;
    g_codecStarted = 1;
  }
  return CKXCodec::Initialize(host);
}

// Each interface is cast to its own base before being stored, because with several bases their
// addresses differ and a void pointer keeps no type to adjust it later. Each successful query adds
// a reference that the caller must release.
uint32_t CKXMirelH264IFrameDecoder::InternalQueryInterface(const GUID& iid, void** out) {
  if (!out) {
    Log(1, "H264IFrameDecoder: Ivalid pointer\n");
    return kQrfInvalidArg;
  }
  if (iid == kIID_ICodec) {
    ICodec* face = this;
    *out = face;
    face->AddRef();
    return kQrfOk;
  }
  if (iid == kIID_IKXDebug) {
    IKXDebug* face = this;
    *out = face;
    face->AddRef();
    return kQrfOk;
  }
  return CQRFUnknown::InternalQueryInterface(iid, out);
}

// The public reference and query calls go to the controlling unknown, so an object created with an
// outer shares the outer's identity and count. The Internal versions act on this object itself.
uint32_t CKXMirelH264IFrameDecoder::QueryInterface(const GUID& iid, void** out) {
  return ControllingUnknown()->QueryInterface(iid, out);
}
uint32_t CKXMirelH264IFrameDecoder::AddRef() { return ControllingUnknown()->AddRef(); }
uint32_t CKXMirelH264IFrameDecoder::Release() { return ControllingUnknown()->Release(); }

// ---- Exceptions stop here -------------------------------------------------------------

template <class F>
uint32_t CKXMirelH264IFrameDecoder::Guarded(F&& f) {
  // Runs the call and turns whatever it throws into a result code. A QRFError keeps the code it
  // carries, and an allocation failure is logged and reported as kKxBadParameter. The catch-all
  // must stay last or it would hide the more precise cases.
  try {
    return f();
  } catch (const QRFError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    Log(1, "H264IFrameDecoder: Out of memory\n");
    return kKxBadParameter;
  } catch (...) {
    Log(1, "Codec Operation failed\n");
    return kKxException;
  }
}

// ---- The framework's steps --------------------------------------------------------------

int32_t CKXMirelH264IFrameDecoder::MapError(int32_t code) const {
  // A code without an entry gives 0, which also means success, so a caller that already knows the
  // call failed must supply its own fallback, as DecodeFrame does.
  auto it = errorMap_.find(code);
  return it == errorMap_.end() ? 0 : it->second;
}

// Copies the requested output format into outputFormat_, finds the table row for the compressed
// input, and checks that this pairing is offered. The implementor is not touched until
// ConfigureCodec.
uint32_t CKXMirelH264IFrameDecoder::TranslateDecodeParameters(IKXDataFormat* input,
                                                              IKXDataFormat* output) {
  // The thread-count and other attribute accessors test this value to decide whether they apply.
  translatedOperation_ = kOperationDecode;
  if (!g_codecStarted) {
    Log(1, "H264IFrameDecoder:Codec not initialized\n");
    return kKxNotInitialised;
  }
  if (!input || !output) return kKxBadParameter;
  UncompInfo_t& u = *outputFormat_;
  // The last argument only selects the GetAttribute overload by its type. The temporary starts
  // from the current field, so a lookup that writes nothing leaves the field unchanged: zero on a
  // fresh object, or the value from an earlier negotiation.
  auto read = [](IKXDataFormat* f, const GUID& id, uint32_t* field, auto typed) {
    typed = decltype(typed)(*field);
    f->GetAttribute(id, &typed);
    *field = uint32_t(typed);
  };
  read(output, kAttrColorSpace, &u.colorSpace, DF_ColorSpace_t());
  read(output, kAttrComponentOrder, &u.componentOrder, DF_ColorComponentOrder_t());
  read(output, kAttrChromaSubSampling, &u.chromaSubSampling, DF_ChromaSubSampling_t());
  read(output, kAttrResolution, &u.resolution, DF_Resolution_t());
  read(output, kAttrSignalStandard, &u.signalStandard, DF_SignalStandard_t());
  read(output, kAttrComponentType, &u.componentType, DF_ComponentType_t());
  read(output, kAttrComponentRange, &u.componentRange, DF_ComponentRangeType_t());
  read(output, kAttrFieldOrder, &u.fieldOrder, DF_BufferFieldOrder_t());
  read(output, kAttrLineOrientation, &u.lineOrientation, DF_BufferLineOrientation_t());
  read(output, kAttrRasterGeometry, &u.rasterGeometry, DF_RasterGeometryType_t());
  read(output, kAttr6572968B, &u.value6572968B, _qrfBool());
  read(output, kAttr57D0A982, &u.value57D0A982, uint32_t());
  read(output, kAttr53CFF8DB, &u.value53CFF8DB, _qrfBool());

  // Both values start at zero so that a missing attribute leads to a lookup with zero and not with
  // an indeterminate value.
  uint32_t id = 0;
  DF_SignalStandard_t standard = DF_SignalStandard_t(0);
  input->GetAttribute(kAttrId, &id);
  input->GetAttribute(kAttrSignalStandard, &standard);
  const CompInfo_t* row = FindCompInfo(id, uint32_t(standard));
  if (!row) {
    // Without a row the implementor cannot be configured.
    Log(1, "H264IFrameDecoder: Compressed format not supported\n");
    return kKxInvalidFormat;
  }
  selectedFormat_ = row;
  char refusal[200] = {};
  // The raster comes from the compressed row and not from the output's own signal standard,
  // because the input decides the raster being decoded.
  if (!OutputOffered(u, row->signalStandard, refusal, sizeof refusal)) {
    Log(1, refusal);
    return kKxInvalidFormat;
  }
  return 0;
}

uint32_t CKXMirelH264IFrameDecoder::ConfigureCodec() {
  // The implementor is created on the first configuration and kept for later ones; a new
  // negotiation only sets its types again.
  if (!implementor_) {
    ImplementorFactory factory = g_implementorFactory ? g_implementorFactory : CreateLibraryImplementor;
    implementor_ = factory(hostContext_);
    if (!implementor_) {
      Log(1, "H264IFrameDecoder: Couldnt Create the implementor\n");
      return kKxNoImplementor;
    }
  }
  // Set before the types are offered, so that GetLastError and GetErrorText can still ask the
  // implementor about a refusal.
  configured_ = 1;
  if (!selectedFormat_ ||
      implementor_->SetInputOutputTypes(outputFormat_, selectedFormat_, translatedOperation_) != 0) {
    Log(1, kSetTypesFailed);
    return kKxImplementorRefused;
  }
  // One converter serves all later configurations. CheckOutputBuffer takes the row length and line
  // count from it.
  if (!Converter()) {
    CTransmogrifier* converter = new (std::nothrow) CTransmogrifier();
    if (!converter) {
      Log(1, "H264IFrameDecoder: Out of memory\n");
      return kKxBadParameter;
    }
    SetConverter(converter);
  }
  return 0;
}

// Checks the host's output buffer against the negotiated format, returning 0 when it fits. Without
// a converter there are no measurements to compare, and the check passes.
uint32_t CKXMirelH264IFrameDecoder::CheckOutputBuffer(uint32_t size, uint32_t pitch,
                                                      uint32_t fieldOffset) {
  const CTransmogrifier* converter = Converter();
  if (!converter) return 0;
  const int32_t rowBytes = converter->OutputRowBytes();
  // No pitch from the host and no row length of the format (an RGB order
  // the raster table gives no line): the decoder would pick a pitch of its
  // own that the buffer's size was never measured against.
  if (pitch == 0 && rowBytes <= 0) {
    Log(1, "H264IFrameDecoder: No line pitch for the output format\n");
    return kKxBufferTooSmall;
  }
  // The sign test must come before the cast, since -1 would become 4294967295 and refuse every
  // real pitch. With a row of 3840 bytes, a pitch of 3800 is refused, and so is 0. When the row
  // length is unknown, a nonzero pitch is judged by the size test alone.
  if (rowBytes > 0 && pitch < uint32_t(rowBytes)) {
    Log(1, "H264IFrameDecoder: Line pitch below the output row length\n");
    return kKxBufferTooSmall;
  }
  const uint64_t lines = converter->OutputLines();
  // The sum is kept in 64 bits so that a huge field offset cannot wrap. For example, 8000000 plus
  // 4294000000 is 4302000000, above any 32-bit size, whereas in 32 bits it would become 7032704
  // and could pass.
  uint64_t needed = avci::OutputBufferBytes(outputFormat_->componentType, pitch, lines, outputFormat_->fieldOrder);
  if (DfSeparateFields(outputFormat_->fieldOrder)) {
    needed += fieldOffset;
    if (needed > size) {
      Log(1, "H264IFrameDecoder: Field offset places the second field past the buffer end\n");
      return kKxBufferTooSmall;
    }
  }
  if (needed > size) {
    Log(1, "H264IFrameDecoder: Output buffer too small for the frame\n");
    return kKxBufferTooSmall;
  }
  return 0;
}

uint32_t CKXMirelH264IFrameDecoder::DecodeFrame(IKXUnknown* input, IKXUnknown* codecBuffer) {
  // Starting from null makes a missing buffer object and a buffer without data look the same to
  // the null check further down.
  void* in = nullptr;
  void* out = nullptr;
  uint32_t inBytes = 0;
  uint32_t outBytes = 0;
  if (input) {
    input->GetAttribute(kAttrBufferData, &in);
    input->GetAttribute(kAttrBufferSize, &inBytes);
  }
  if (codecBuffer) {
    codecBuffer->GetAttribute(kAttrBufferData, &out);
    codecBuffer->GetAttribute(kAttrBufferSize, &outBytes);
  }
  if (!configured_ || !implementor_) {
    Log(1, "H264IFrameDecoder:Codec not ready\n");
    return kKxNotReady;
  }
  if (!in || !out) {
    Log(1, "H264IFrameDecoder: NULL buffer passed to Decode frame\n");
    return uint32_t(MapError(-5));
  }
  // The output address must be a multiple of 16: 0x1010 passes, while 0x1008 leaves 8 and is
  // refused.
  if (reinterpret_cast<uintptr_t>(out) % 16 != 0) {
    Log(1, "H264IFrameDecoder:Buffer not aligned\n");
    return kKxUnaligned;
  }
  uint32_t pitch = 0, fieldOffset = 0;
  // codecBuffer cannot be null here, because out was read from it and has been checked.
  codecBuffer->GetAttribute(kAttrBufferRowBytes, &pitch);
  codecBuffer->GetAttribute(kAttrBufferFieldOffset, &fieldOffset);
  const uint32_t checked = CheckOutputBuffer(outBytes, pitch, fieldOffset);
  if (checked != 0) return checked;
  // Pitch and field offset belong to the buffer and may differ from frame to frame, so they are
  // set before each decode, and only after the size check accepted them.
  implementor_->SetLinePitch(pitch);
  implementor_->SetFieldOffset(fieldOffset);
  const int32_t r = implementor_->Decode(static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out),
                                         inBytes);
  if (r == 0) return 0;
  const int32_t mapped = MapError(r);
  // An unmapped decoder error would otherwise be returned as 0 and look like a decoded frame.
  return mapped == 0 ? kKxDecodeFailure : uint32_t(mapped);
}

// Lends out pointers to the module's shared tables without copying them, so the caller must not
// free them. The second map is absent, with a null pointer and a zero count.
uint32_t CKXMirelH264IFrameDecoder::GetCodecDescription(CodecDesc_t* out) {
  if (!out) return kKxBadParameter;
  out->classId = kCodecClassGuid;
  out->compressedCount = kCompInfoCount;
  out->uncompressedCount = kUncompInfoCount;
  out->secondMapCount = 0;
  out->mapCount = kFormatMapCount;
  out->compressed = CompInfoTable;
  out->uncompressed = UncompInfoTable;
  out->secondMap = nullptr;
  out->formatMap = FormatMapTable;
  return 0;
}

// ---- IKXDebug ---------------------------------------------------------------------------

uint32_t CKXMirelH264IFrameDecoder::GetLastError(uint32_t* out) {
  // Gives the decoder's own code, not the mapped framework code, so it suits GetErrorText. A
  // negative code arrives as unsigned: -5 reads as 4294967291 until it is cast back.
  return Guarded([&]() -> uint32_t {
    if (!configured_ || !implementor_) return kKxNotInitialised;
    if (!out) return kKxBadParameter;
    *out = uint32_t(implementor_->GetLastErrorCode());
    return 0;
  });
}

uint32_t CKXMirelH264IFrameDecoder::GetErrorText(int32_t code, char* buffer, uint32_t size) {
  return Guarded([&]() -> uint32_t {
    if (!configured_ || !implementor_) return kKxNotInitialised;
    if (!buffer) return kKxBadParameter;
    // Codes outside the decoder's table have no text.
    if (code > 0 || code < -55) {
      // Accepted codes run from -55 to 0, so 1 and -56 end here. The buffer still becomes an empty
      // string if it has room for one byte.
      if (size >= 1) buffer[0] = 0;
      return kKxBadParameter;
    }
    // The text is first fetched into a fixed buffer whose last byte is forced to zero, so strlen
    // stops inside it whatever the implementor wrote.
    char work[256] = {};
    implementor_->GetErrorText(code, work, int32_t(sizeof(work)));
    work[sizeof(work) - 1] = 0;
    const size_t length = std::strlen(work);
    // The strict comparison leaves room for the terminator: a text of 10 characters needs a size
    // of 11. A smaller buffer gets an empty string and not a truncated text.
    if (length < size) {
      std::memcpy(buffer, work, length + 1);
      return 0;
    }
    if (size >= 1) buffer[0] = 0;
    return kKxBufferTooSmall;
  });
}

// ---- ICodec: the component's own attributes ---------------------------------------------

uint32_t CKXMirelH264IFrameDecoder::OwnGet(const GUID& id, uint32_t* out) {
  if (!out) return kKxBadParameter;
  // The thread count is read live from the implementor, so it needs a decode negotiation and a
  // created implementor. The attribute after it is held in this object and needs only the
  // negotiation.
  if (id == kAttrThreadCount) {
    if (translatedOperation_ != kOperationDecode) return kKxInvalidOperation;
    if (!implementor_) return kKxNotInitialised;
    *out = implementor_->GetNumThreads();
    return 0;
  }
  if (id == kAttr174C05E3) {
    if (translatedOperation_ != kOperationDecode) return kKxInvalidOperation;
    *out = value174C05E3_;
    return 0;
  }
  return kKxNotRegistered;
}

// Reading these values needs no negotiated operation, unlike writing kAttr5DDB94CE. The other one
// has no matching branch in the 16-bit OwnSet, so writing it gives kKxNotRegistered.
uint32_t CKXMirelH264IFrameDecoder::OwnGet(const GUID& id, uint16_t* out) {
  if (!out) return kKxBadParameter;
  if (id == kAttr5DDB94CE) {
    *out = value5DDB94CE_;
    return 0;
  }
  if (id == kAttr9D9F7D11) {
    *out = value9D9F7D11_;
    return 0;
  }
  return kKxNotRegistered;
}

uint32_t CKXMirelH264IFrameDecoder::OwnSet(const GUID& id, uint32_t value) {
  if (id != kAttrThreadCount) return kKxNotRegistered;
  if (translatedOperation_ != kOperationDecode) return kKxInvalidOperation;
  // The count is passed straight to the implementor and not remembered here, so it cannot be set
  // before ConfigureCodec has created one.
  if (!implementor_) return kKxNotInitialised;
  return uint32_t(MapError(implementor_->SetNumThreads(value)));
}

uint32_t CKXMirelH264IFrameDecoder::OwnSet(const GUID& id, uint16_t value) {
  if (id != kAttr5DDB94CE) return kKxNotRegistered;
  if (translatedOperation_ != kOperationEncode && translatedOperation_ != kOperationDecode)
    return kKxInvalidOperation;
  value5DDB94CE_ = value;
  return 0;
}

// ---- ICodec: attribute forwarders --------------------------------------------------------

#define KX_FORWARD_SET(T)                                                             \
  uint32_t CKXMirelH264IFrameDecoder::SetAttribute(const GUID& id, T value) {         \
    return Guarded([&]() -> uint32_t { return CKXUnknown::SetAttribute<T>(id, value); }); \
  }
#define KX_FORWARD_GET(T)                                                             \
  uint32_t CKXMirelH264IFrameDecoder::GetAttribute(const GUID& id, T* out) {          \
    return Guarded([&]() -> uint32_t { return CKXUnknown::GetAttribute<T>(id, out); }); \
  }
// Each expansion defines one typed overload that names the template type explicitly and forwards
// to the generic attribute store. The 32-bit and 16-bit unsigned versions are written by hand
// below because they go to OwnSet and OwnGet.
QRF_EXACT_SET_TYPES(KX_FORWARD_SET)
QRF_ENUM_GET_TYPES(KX_FORWARD_GET)
KX_FORWARD_SET(_qrfBool)
KX_FORWARD_SET(double)
KX_FORWARD_SET(int64_t)
KX_FORWARD_SET(uint64_t)
KX_FORWARD_SET(int32_t)
KX_FORWARD_SET(int16_t)
KX_FORWARD_SET(int8_t)
KX_FORWARD_SET(uint8_t)
KX_FORWARD_SET(IDataFormatType_t)
KX_FORWARD_GET(_qrfBool)
KX_FORWARD_GET(double)
KX_FORWARD_GET(int64_t)
KX_FORWARD_GET(uint64_t)
KX_FORWARD_GET(int32_t)
KX_FORWARD_GET(int16_t)
KX_FORWARD_GET(int8_t)
KX_FORWARD_GET(uint8_t)
#undef KX_FORWARD_SET
#undef KX_FORWARD_GET

uint32_t CKXMirelH264IFrameDecoder::SetAttribute(const GUID& id, uint32_t value) {
  // There is no fallback to the generic store: an identifier OwnSet does not know returns
  // kKxNotRegistered.
  return Guarded([&]() { return OwnSet(id, value); });
}
uint32_t CKXMirelH264IFrameDecoder::SetAttribute(const GUID& id, uint16_t value) {
  return Guarded([&]() { return OwnSet(id, value); });
}
uint32_t CKXMirelH264IFrameDecoder::GetAttribute(const GUID& id, uint32_t* out) {
  return Guarded([&]() { return OwnGet(id, out); });
}
uint32_t CKXMirelH264IFrameDecoder::GetAttribute(const GUID& id, uint16_t* out) {
  return Guarded([&]() { return OwnGet(id, out); });
}
uint32_t CKXMirelH264IFrameDecoder::SetAttribute(const GUID& id, const char* text, uint32_t maxLength) {
  return Guarded([&]() { return CKXUnknown::SetAttribute(id, text, maxLength); });
}
uint32_t CKXMirelH264IFrameDecoder::GetAttribute(const GUID& id, char* buffer, uint32_t* size) {
  return Guarded([&]() { return CKXUnknown::GetAttribute(id, buffer, size); });
}

// ---- ICodec: codec forwarders ---------------------------------------------------------------

uint32_t CKXMirelH264IFrameDecoder::SetInputOutputDataFormats(IKXDataFormat* input,
                                                              IKXDataFormat* output) {
  // The CKXCodec qualifier is essential in this group of forwarders, since an unqualified call
  // would find this same method and recurse without end.
  return Guarded([&]() { return CKXCodec::SetInputOutputDataFormats(input, output); });
}
uint32_t CKXMirelH264IFrameDecoder::SetInputOutputDataFormats(IKXDataFormat* input,
                                                              IKXDataFormat* output,
                                                              IKXDataFormat* metadata) {
  return Guarded([&]() { return CKXCodec::SetInputOutputDataFormats(input, output, metadata); });
}
uint32_t CKXMirelH264IFrameDecoder::ProcessFrame(IKXUnknown* input, IKXUnknown* output) {
  return Guarded([&]() { return CKXCodec::ProcessFrame(input, output); });
}
uint32_t CKXMirelH264IFrameDecoder::ProcessFrame(IKXUnknown* input, IKXUnknown* output,
                                                 IKXUnknown* metadata) {
  return Guarded([&]() { return CKXCodec::ProcessFrame(input, output, metadata); });
}
uint32_t CKXMirelH264IFrameDecoder::GetCDFList(IKXUnknown** list) {
  return Guarded([&]() { return CKXCodec::GetCDFList(list); });
}
uint32_t CKXMirelH264IFrameDecoder::VerifyDataFormat(IKXDataFormat* format) {
  return Guarded([&]() { return CKXCodec::VerifyDataFormat(format); });
}
uint32_t CKXMirelH264IFrameDecoder::EncodeFrameDirect(IKXUnknown* buffer) {
  return Guarded([&]() { return CKXCodec::EncodeFrameDirect(buffer); });
}
