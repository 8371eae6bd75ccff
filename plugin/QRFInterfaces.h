// The interfaces the module and the host call each other through, declared
// once so that both sides agree on every slot. Each interface lists its
// operations in slot order (slot 0 first); operations 0, 1 and 2 of every
// interface are those of IQRFUnknown. No interface has a virtual destructor:
// objects go away through Release.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "QRFTypes.h"

// COM-style results of the exports and the component-object framework.
enum : uint32_t {
  kQrfOk = 0,
  kQrfOutOfMemory = 0x80000002u,
  kQrfInvalidArg = 0x80000003u,
  kQrfNoInterface = 0x80000004u,
  kQrfPointer = 0x80000005u,
  kQrfFail = 0x80000008u,
  kQrfUnexpected = 0x8000FFFFu,
  kQrfNoAggregation = 0x80040110u,
  kQrfClassNotAvailable = 0x80040111u,
};

class IQRFUnknown {
 public:
  virtual uint32_t QueryInterface(const GUID& iid, void** out) = 0;  // 0
  virtual uint32_t AddRef() = 0;                                     // 1
  virtual uint32_t Release() = 0;                                    // 2
 protected:
  ~IQRFUnknown() = default;
};

class IQRFClassFactory : public IQRFUnknown {
 public:
  virtual uint32_t CreateInstance(IQRFUnknown* host, IQRFUnknown* outer, const GUID& iid,
                                  void** out) = 0;  // 3
 protected:
  ~IQRFClassFactory() = default;
};

// The typed attribute interface of every framework object and of the host's
// format and buffer objects.
class IKXUnknown : public IQRFUnknown {
 public:
#define QRF_DECLARE_SET(T) virtual uint32_t SetAttribute(const GUID& id, T value) = 0;
#define QRF_DECLARE_GET(T) virtual uint32_t GetAttribute(const GUID& id, T* out) = 0;
  QRF_EXACT_SET_TYPES(QRF_DECLARE_SET)  // 3 .. 31
  // 32: text of at most maxLength characters, the terminator included.
  virtual uint32_t SetAttribute(const GUID& id, const char* text, uint32_t maxLength) = 0;
  QRF_NUMERIC_TYPES(QRF_DECLARE_SET)    // 33 .. 42
  QRF_ENUM_GET_TYPES(QRF_DECLARE_GET)   // 43 .. 72
  // 73: size in, the buffer's size in characters; out, the length copied.
  virtual uint32_t GetAttribute(const GUID& id, char* buffer, uint32_t* size) = 0;
  QRF_NUMERIC_TYPES(QRF_DECLARE_GET)    // 74 .. 83
#undef QRF_DECLARE_SET
#undef QRF_DECLARE_GET
 protected:
  ~IKXUnknown() = default;
};

class IKXDataFormat;

// The host's codec interface of the component: attributes, then the codec
// operations from slot 84.
class ICodec : public IKXUnknown {
 public:
  using IKXUnknown::SetAttribute;
  virtual uint32_t SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output) = 0;  // 84
  virtual uint32_t NotOffered85() = 0;                                                        // 85
  virtual uint32_t ProcessFrame(IKXUnknown* input, IKXUnknown* output) = 0;                   // 86
  virtual uint32_t GetCDFList(IKXUnknown** list) = 0;                                         // 87
  virtual uint32_t GetFixedValueB() = 0;                                                      // 88
  virtual uint32_t GetFixedValueA() = 0;                                                      // 89
  virtual uint32_t NotOffered90() = 0;                                                        // 90
  virtual uint32_t NotOffered91() = 0;                                                        // 91
  virtual uint32_t NotOffered92() = 0;                                                        // 92
  virtual uint32_t SetAttribute(const GUID& id, IDataFormatType_t value) = 0;                 // 93
  virtual uint32_t VerifyDataFormat(IKXDataFormat* format) = 0;                               // 94
  virtual uint32_t SetInputOutputDataFormats(IKXDataFormat* input, IKXDataFormat* output,
                                             IKXDataFormat* metadata) = 0;                    // 95
  virtual uint32_t NotOffered96() = 0;                                                        // 96
  virtual uint32_t ProcessFrame(IKXUnknown* input, IKXUnknown* output,
                                IKXUnknown* metadata) = 0;                                    // 97
  virtual uint32_t NotOffered98() = 0;                                                        // 98
  virtual uint32_t EncodeFrameDirect(IKXUnknown* buffer) = 0;                                 // 99
 protected:
  ~ICodec() = default;
};

// The component's debug face.
class IKXDebug : public IQRFUnknown {
 public:
  virtual uint32_t GetLastError(uint32_t* out) = 0;                              // 3
  virtual uint32_t GetErrorText(int32_t code, char* buffer, uint32_t size) = 0;  // 4
 protected:
  ~IKXDebug() = default;
};

// ---- Host objects ----------------------------------------------------------

// The host's data-format object: the attribute operations, then five more.
class IKXDataFormat : public IKXUnknown {
 public:
  // 84: the pointer that stands for the object in a list (no reference added).
  virtual IKXUnknown* GetListElement() = 0;
  virtual uint32_t Reserved85() = 0;                     // 85
  virtual uint32_t Reserved86() = 0;                     // 86
  virtual uint32_t AttachList(IKXUnknown* list) = 0;     // 87: hands the caller's list object over
  virtual uint32_t IsValid() = 0;                        // 88: 1 for a usable format
 protected:
  ~IKXDataFormat() = default;
};

// The edit face of a data-format object: writes go between 4 and 3.
class IKXDataFormatEdit : public IQRFUnknown {
 public:
  virtual uint32_t EndEdit() = 0;    // 3
  virtual uint32_t BeginEdit() = 0;  // 4
 protected:
  ~IKXDataFormatEdit() = default;
};

// The list-element face of a data-format object.
class IKXFormatListLink : public IQRFUnknown {
 public:
  virtual uint32_t SetNext(IKXFormatListLink* next) = 0;             // 3: null ends the chain
  virtual uint32_t GetElement(IKXFormatListLink** out) = 0;          // 4: referenced element
  virtual uint32_t SetEncodeIdentity(const GUID& codecClass) = 0;    // 5
  virtual uint32_t GetEncodeIdentity(GUID* out) = 0;                 // 6
  virtual uint32_t SetDecodeIdentity(const GUID& codecClass) = 0;    // 7
  virtual uint32_t GetDecodeIdentity(GUID* out) = 0;                 // 8
 protected:
  ~IKXFormatListLink() = default;
};

// The host's component factory. A negative (signed) result is a failure.
class IKXComponentFactory : public IQRFUnknown {
 public:
  virtual uint32_t CreateInstance(const GUID& classId, IQRFUnknown* outer, const GUID& iid,
                                  void** out) = 0;  // 3
 protected:
  ~IKXComponentFactory() = default;
};

// The host's plug-in definition object. Texts are 16-bit wide characters.
class IKXPluginDefinition : public IQRFUnknown {
 public:
  virtual uint32_t SetNameEntry(const GUID& first, const GUID& second, const char16_t* name,
                                uint32_t flags) = 0;  // 3
  virtual uint32_t Reserved4() = 0;                   // 4
  virtual uint32_t Reserved5() = 0;                   // 5
  virtual uint32_t SetDescription(const GUID& pluginId, uint32_t value2, uint32_t value0,
                                  const char16_t* fileName, const GUID& vendorKey,
                                  const char16_t* vendorName, uint32_t value1a,
                                  uint32_t value1b) = 0;  // 6
 protected:
  ~IKXPluginDefinition() = default;
};

// The host's component definition object.
class IKXComponentDefinition : public IQRFUnknown {
 public:
  virtual uint32_t Reserved3() = 0;  // 3
  virtual uint32_t Reserved4() = 0;  // 4
  virtual uint32_t Reserved5() = 0;  // 5
  virtual uint32_t SetDescription(const GUID& codecClass, const GUID& kind, uint32_t value2,
                                  uintptr_t zero, const GUID& classId,
                                  const char16_t* name) = 0;  // 6
 protected:
  ~IKXComponentDefinition() = default;
};

// The host's debug callback.
class IKXDebugCallback : public IQRFUnknown {
 public:
  virtual uint32_t Output(uint32_t level, const char* text) = 0;                      // 3
  virtual uint32_t Reserved4() = 0;                                                    // 4
  virtual uint32_t Reserved5() = 0;                                                    // 5
  virtual uint32_t Reserved6() = 0;                                                    // 6
  virtual uint32_t OutputFormatted(uint32_t level, const char* format, va_list args) = 0;  // 7
 protected:
  ~IKXDebugCallback() = default;
};

// The host's log sink.
class IKXLogSink : public IQRFUnknown {
 public:
  virtual uint32_t Write(uint32_t level, const char* text) = 0;                         // 3
  virtual uint32_t WriteFormatted(uint32_t level, const char* format, va_list args) = 0;  // 4
 protected:
  ~IKXLogSink() = default;
};

// ---- The six exports -------------------------------------------------------

extern "C" {
typedef uint32_t (*HXP2RegisterPluginFn)(IQRFUnknown* host, IQRFUnknown** definition);
typedef uint32_t (*HXP2RegisterComponentFn)(IQRFUnknown* host, uint32_t index,
                                            IQRFUnknown** definition);
typedef uint32_t (*HXP2GetClassFactoryFn)(IQRFUnknown* host, const GUID* classId,
                                          const GUID* iid, void** factory);
typedef uint32_t (*HXP2CanUnloadNowFn)(IQRFUnknown* host);
typedef uint32_t (*HXP2StartupFn)(IQRFUnknown* host);
typedef uint32_t (*HXP2ShutdownFn)();
}
