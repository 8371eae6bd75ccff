#include "QRFUnknown.h"

#include <mutex>

#include "Guids.h"

namespace {
std::atomic<uint32_t> g_liveObjects{0};
std::atomic<DebugOutputSink> g_debugSink{nullptr};

// Layout of an initialised section: a marker word, then the lock.
struct SectionLayout {
  uint64_t marker;
  std::mutex mutex;
};
static_assert(sizeof(SectionLayout) <= sizeof(CriticalSection::bytes), "section too small");
constexpr uint64_t kSectionMarker = 0x4B584353454354ull;

SectionLayout* Layout(CriticalSection* s) { return reinterpret_cast<SectionLayout*>(s->bytes); }
}  // namespace

uint32_t GetLiveObjectCount() { return g_liveObjects.load(std::memory_order_acquire); }
uint32_t IncrementLiveObjectCount() { return g_liveObjects.fetch_add(1) + 1; }
uint32_t DecrementLiveObjectCount() { return g_liveObjects.fetch_sub(1) - 1; }
uint32_t InterlockedIncrement32(std::atomic<uint32_t>* counter) { return counter->fetch_add(1) + 1; }
uint32_t InterlockedDecrement32(std::atomic<uint32_t>* counter) { return counter->fetch_sub(1) - 1; }

// ---- CQRFUnknown ---------------------------------------------------------------

CQRFUnknown::CQRFUnknown(IQRFUnknown* outer)
    : controlling_(outer ? outer : static_cast<IQRFUnknown*>(&private_)), private_(this) {
  IncrementLiveObjectCount();
}

CQRFUnknown::CQRFUnknown() : CQRFUnknown(nullptr) {}

CQRFUnknown::~CQRFUnknown() { DecrementLiveObjectCount(); }

uint32_t CQRFUnknown::Initialize(IQRFUnknown*) { return 0; }

void CQRFUnknown::FinalRelease() {}

void CQRFUnknown::DeleteThis() { delete this; }

uint32_t CQRFUnknown::InternalQueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  if (iid == kIID_IQRFUnknown) {
    *out = static_cast<IQRFUnknown*>(&private_);
    InternalAddRef();
    return kQrfOk;
  }
  return kQrfNoInterface;
}

uint32_t CQRFUnknown::InternalAddRef() { return refCount_.fetch_add(1) + 1; }

uint32_t CQRFUnknown::InternalRelease() {
  const uint32_t count = refCount_.fetch_sub(1) - 1;
  if (count == 0) {
    FinalRelease();
    DeleteThis();
  }
  return count;
}

// A null out-pointer goes on to the object's own InternalQueryInterface,
// which refuses it (and, for the component, logs it).
uint32_t CQRFUnknown::PrivateUnknownImpl::QueryInterface(const GUID& iid, void** out) {
  try {
    return owner_->InternalQueryInterface(iid, out);
  } catch (const QRFError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return kQrfOutOfMemory;
  } catch (...) {
    return kQrfUnexpected;
  }
}
uint32_t CQRFUnknown::PrivateUnknownImpl::AddRef() { return owner_->InternalAddRef(); }
uint32_t CQRFUnknown::PrivateUnknownImpl::Release() { return owner_->InternalRelease(); }

// ---- CQRFClassFactory ------------------------------------------------------------

CQRFClassFactory::~CQRFClassFactory() { createFunction = nullptr; }

uint32_t CQRFClassFactory::QueryInterface(const GUID& iid, void** out) {
  return ControllingUnknown()->QueryInterface(iid, out);
}
uint32_t CQRFClassFactory::AddRef() { return ControllingUnknown()->AddRef(); }
uint32_t CQRFClassFactory::Release() { return ControllingUnknown()->Release(); }

uint32_t CQRFClassFactory::CreateInstance(IQRFUnknown* host, IQRFUnknown* outer, const GUID& iid,
                                          void** out) {
  if (!createFunction) return kQrfUnexpected;
  if (!host || !out) return kQrfInvalidArg;
  *out = nullptr;
  if (outer && iid != kIID_IQRFUnknown) return kQrfNoAggregation;
  try {
    return createFunction(host, outer, iid, out);
  } catch (const QRFError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return kQrfOutOfMemory;
  } catch (...) {
    return kQrfUnexpected;
  }
}

uint32_t CQRFClassFactory::InternalQueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  if (iid == kIID_IQRFClassFactory) {
    IQRFClassFactory* face = this;
    *out = face;
    face->AddRef();
    return kQrfOk;
  }
  return CQRFUnknown::InternalQueryInterface(iid, out);
}

uint32_t CreateClassFactory(QRFCreateFunction create, const GUID& iid, void** out) {
  if (!create || !out) return kQrfInvalidArg;
  *out = nullptr;
  CQRFClassFactory* factory = new (std::nothrow) CQRFClassFactory();
  if (!factory) return kQrfOutOfMemory;
  factory->createFunction = create;
  factory->InternalAddRef();
  const uint32_t result = factory->InternalQueryInterface(iid, out);
  factory->InternalRelease();
  return result;
}

// ---- Critical sections -----------------------------------------------------------

CriticalSection ModuleLock{};
uint8_t ModuleLockInitialized = 0;

bool IsCriticalSectionInitialized(const CriticalSection* section) {
  if (!section) return false;
  for (unsigned char b : section->bytes)
    if (b != 0) return true;
  return false;
}

bool InitCriticalSectionChecked(CriticalSection* section) {
  if (!section) return false;
  if (IsCriticalSectionInitialized(section))
    DebugOutput("ASSERT: CriticalSection is already initialized!!!");
  SectionLayout* layout = Layout(section);
  layout->marker = kSectionMarker;
  new (&layout->mutex) std::mutex();
  return true;
}

bool DeleteCriticalSectionChecked(CriticalSection* section) {
  if (!section) return false;
  SectionLayout* layout = Layout(section);
  layout->mutex.~mutex();
  for (unsigned char& b : section->bytes) b = 0;
  return true;
}

bool EnterCriticalSectionChecked(CriticalSection* section) {
  if (!section) return false;
  Layout(section)->mutex.lock();
  return true;
}

bool LeaveCriticalSectionChecked(CriticalSection* section) {
  if (!section) return false;
  Layout(section)->mutex.unlock();
  return true;
}

void SetDebugOutputSink(DebugOutputSink sink) { g_debugSink.store(sink); }

void DebugOutput(const char* text) {
  DebugOutputSink sink = g_debugSink.load();
  if (sink && text) sink(text);
}
