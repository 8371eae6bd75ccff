// The codec framework's base: binds itself to the host on Initialize, keeps
// the host's debug callback and a log sink, logs through both, and holds the
// codec class GUID and the attributes-locked flag the typed attribute
// accessors use.
#pragma once
#include <cstdint>
#include "QRFUnknown.h"

// The framework's small result codes.
enum : uint32_t {
  kKxOk = 0,
  kKxBadParameter = 1,
  kKxNotImplemented = 3,
  kKxImplementorRefused = 5,
  kKxUnaligned = 8,
  kKxInvalidFormat = 23,
  kKxNoImplementor = 25,
  kKxNoRaster = 26,
  kKxListNotHandedOver = 29,
  kKxNotInitialised = 30,
  kKxInvalidOperation = 32,
  kKxNotReady = 35,
  kKxDecodeFailure = 36,
  kKxException = 38,
  kKxNoConverter = 39,
  kKxNotRegistered = 42,
  kKxTypeMismatch = 43,
  kKxTextTooLong = 44,
  kKxBufferTooSmall = 45,
  kKxReadOnly = 46,
};

class CKXUnknown : public CQRFUnknown {
 public:
  explicit CKXUnknown(IQRFUnknown* outer);
  ~CKXUnknown() override;

  uint32_t Initialize(IQRFUnknown* host) override;

  // Level 1 reaches the debug callback and the log sink, other levels the sink only.
  void Log(uint32_t level, const char* text);
  void LogFormatted(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The log-sink steps of Initialize on their own: 0, or the factory's result.
  uint32_t CreateLogSink();

  uint32_t LockAttributes() {
    attributesLocked_ = 1;
    return 0;
  }
  uint32_t UnlockAttributes() {
    attributesLocked_ = 0;
    return 0;
  }
  static uint32_t IsTypeCompatible(const char* valueType, const char* memberType);

  // Typed getter: 0, 1 (null out), 42 (not registered), 43 (other type).
  // No typed accessor lets an exception out.
  template <class T>
  uint32_t GetAttribute(const GUID& id, T* out) noexcept;
  // Typed setter: exact type for the enumerations, void* and _qrfBool;
  // converting for the numeric types. 0, 42, 46 (read-only while locked), 43.
  template <class T>
  uint32_t SetAttribute(const GUID& id, T value) noexcept;
  // Text getter and setter.
  uint32_t GetAttribute(const GUID& id, char* buffer, uint32_t* size);
  uint32_t SetAttribute(const GUID& id, const char* text, uint32_t maxLength);

  const GUID& CodecClassGuid() const { return codecClassGuid_; }
  IQRFUnknown* Host() const { return host_; }
  bool HasDebugCallback() const { return !debugCallback_.Empty(); }
  bool HasLogSink() const { return !logSink_.Empty(); }

 protected:
  InterfaceHolder<IKXDebugCallback> debugCallback_;
  InterfaceHolder<IKXLogSink> logSink_;
  uint8_t attributesLocked_ = 0;
  IQRFUnknown* host_ = nullptr;
  GUID codecClassGuid_{};

 private:
  template <class T>
  uint32_t SetExact(const GUID& id, T value) noexcept;
  template <class T>
  uint32_t SetConverting(const GUID& id, T value) noexcept;
  unsigned char* Member(int64_t offset) {
    return reinterpret_cast<unsigned char*>(static_cast<CKXUnknown*>(this)) + offset;
  }
};

#include "plugin/attributes/TypedAccessors.h"
