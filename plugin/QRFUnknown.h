// The component-object framework: the reference-counted, aggregatable base
// of every module object, the module's live-object count, the class factory,
// the interface holder and the critical-section wrapper.
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include "QRFInterfaces.h"

// A failing host result or a null interface, carried as its 32-bit value to
// the host-facing entry that catches it.
struct QRFError {
  uint32_t code;
};

// The result of a host call counts as a failure when negative.
inline bool QrfFailed(uint32_t result) { return int32_t(result) < 0; }

// Module live-object count: every CQRFUnknown alive (components and class
// factories alike).
uint32_t GetLiveObjectCount();
uint32_t IncrementLiveObjectCount();
uint32_t DecrementLiveObjectCount();
uint32_t InterlockedIncrement32(std::atomic<uint32_t>* counter);
uint32_t InterlockedDecrement32(std::atomic<uint32_t>* counter);

// Owns one reference to an interface; releases it when emptied or destroyed.
// Using an empty holder raises QRFError{0x80000005}.
template <class T>
class InterfaceHolder {
 public:
  InterfaceHolder() = default;
  explicit InterfaceHolder(T* p) : p_(p) {}
  ~InterfaceHolder() { ReleaseInterface(); }
  InterfaceHolder(const InterfaceHolder&) = delete;
  InterfaceHolder& operator=(const InterfaceHolder&) = delete;
  InterfaceHolder(InterfaceHolder&& other) noexcept : p_(other.Detach()) {}
  InterfaceHolder& operator=(InterfaceHolder&& other) noexcept {
    if (this != &other) {
      ReleaseInterface();
      p_ = other.Detach();
    }
    return *this;
  }

  void ReleaseInterface() {
    T* p = p_;
    p_ = nullptr;
    if (p) p->Release();
  }
  // Hands the pointer to a new owner without releasing it.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // The place a query or creation writes its result to.
  void** Receive() {
    ReleaseInterface();
    return reinterpret_cast<void**>(&p_);
  }
  T* operator->() const { return Get(); }
  T* Get() const {
    if (!p_) throw QRFError{kQrfPointer};
    return p_;
  }
  T* Peek() const { return p_; }
  bool Empty() const { return p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

class CQRFUnknown {
 public:
  explicit CQRFUnknown(IQRFUnknown* outer);
  CQRFUnknown();
  virtual ~CQRFUnknown();
  CQRFUnknown(const CQRFUnknown&) = delete;
  CQRFUnknown& operator=(const CQRFUnknown&) = delete;

  virtual uint32_t Initialize(IQRFUnknown* host);
  virtual void FinalRelease();
  virtual void DeleteThis();
  virtual uint32_t InternalQueryInterface(const GUID& iid, void** out);
  virtual uint32_t InternalAddRef();
  virtual uint32_t InternalRelease();

  IQRFUnknown* ControllingUnknown() const { return controlling_; }
  IQRFUnknown* PrivateUnknown() { return &private_; }
  uint32_t ReferenceCount() const { return refCount_.load(); }

 private:
  // The non-delegating IQRFUnknown of the object.
  class PrivateUnknownImpl : public IQRFUnknown {
   public:
    explicit PrivateUnknownImpl(CQRFUnknown* owner) : owner_(owner) {}
    uint32_t QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

   private:
    CQRFUnknown* owner_;
  };

  std::atomic<uint32_t> refCount_{0};
  IQRFUnknown* controlling_;
  PrivateUnknownImpl private_;
};

// The create function of a component: (host, outer, interface id, out).
typedef uint32_t (*QRFCreateFunction)(IQRFUnknown* host, IQRFUnknown* outer, const GUID& iid,
                                      void** out);

class CQRFClassFactory : public IQRFClassFactory, public CQRFUnknown {
 public:
  CQRFClassFactory() : CQRFUnknown(nullptr) {}
  ~CQRFClassFactory() override;

  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t CreateInstance(IQRFUnknown* host, IQRFUnknown* outer, const GUID& iid,
                          void** out) override;
  uint32_t InternalQueryInterface(const GUID& iid, void** out) override;

  QRFCreateFunction createFunction = nullptr;
};

// A new class factory serving the create function, handed out as iid.
uint32_t CreateClassFactory(QRFCreateFunction create, const GUID& iid, void** out);

// ---- Critical sections -------------------------------------------------------

// A lock in a plain block of bytes, all zero while it is not initialised.
struct CriticalSection {
  alignas(16) unsigned char bytes[64];
};

bool InitCriticalSectionChecked(CriticalSection* section);
bool DeleteCriticalSectionChecked(CriticalSection* section);
bool EnterCriticalSectionChecked(CriticalSection* section);
bool LeaveCriticalSectionChecked(CriticalSection* section);
bool IsCriticalSectionInitialized(const CriticalSection* section);

// The module-wide lock and its initialised flag (created by the module
// start-up, deleted by the clean-up, never entered).
extern CriticalSection ModuleLock;
extern uint8_t ModuleLockInitialized;

// The debugger output: texts go to the sink installed here (none by default).
typedef void (*DebugOutputSink)(const char* text);
void SetDebugOutputSink(DebugOutputSink sink);
void DebugOutput(const char* text);
