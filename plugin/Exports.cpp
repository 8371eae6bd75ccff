// The module's face to the host: the six exported functions, the start-up
// that runs while the module's static objects are built, and the clean-up
// that runs when the module is unloaded. Nothing else is exported, and no
// exception leaves an export.
#include <cstdlib>
#include <new>

#include "Guids.h"
#include "KXMirelH264IFrameDecoder.h"
#include "QRFUnknown.h"

#define HXP2_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

uint8_t g_started = 0;
uint8_t g_shutDown = 0;
IKXComponentFactory* g_keptFactory = nullptr;

// The module clean-up runs once per load; the host's component factory is
// released by every shut-down that finds one kept, so that a start-up after
// a shut-down (which queries the host again) leaves no reference behind.
void RunShutdown() {
  if (!g_shutDown) {
    g_shutDown = 1;
    CKXMirelH264IFrameDecoder::ModuleShutdown();
  }
  IKXComponentFactory* factory = g_keptFactory;
  g_keptFactory = nullptr;
  if (factory) factory->Release();
}

void ShutdownAtExit() { RunShutdown(); }

// Runs the start-up while the module loads and arranges the clean-up for
// its unloading.
struct AutoStartInitializer {
  AutoStartInitializer() {
    if (!g_started) {
      g_started = 1;
      CKXMirelH264IFrameDecoder::ModuleStartup();
    }
  }
  // The clean-up runs as this object's destructor, which the runtime ties to
  // the module: it runs when the module is unloaded, or at exit while it
  // stays loaded. (A plain atexit entry may outlive an unloaded module
  // under some runtimes and then call into unmapped code.)
  ~AutoStartInitializer() { ShutdownAtExit(); }
};
AutoStartInitializer g_autoStart;

// The host's component factory, queried afresh.
void QueryFactory(IQRFUnknown* host, InterfaceHolder<IKXComponentFactory>& factory) {
  const uint32_t r = host->QueryInterface(kIID_ComponentFactory, factory.Receive());
  if (QrfFailed(r)) throw QRFError{r};
  factory.Get();
}

template <class F>
uint32_t Guarded(F&& f) {
  try {
    return f();
  } catch (const QRFError& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return kQrfOutOfMemory;
  } catch (...) {
    return kQrfUnexpected;
  }
}

}  // namespace

HXP2_EXPORT uint32_t HXP2RegisterPlugin(IQRFUnknown* host, IQRFUnknown** definition) {
  if (!host || !definition) return kQrfPointer;
  *definition = nullptr;
  return Guarded([&]() -> uint32_t {
    InterfaceHolder<IKXComponentFactory> factory;
    QueryFactory(host, factory);
    InterfaceHolder<IKXPluginDefinition> plugin;
    uint32_t r = factory->CreateInstance(kCLSID_PluginDefinition, nullptr, kIID_PluginDefinition,
                                         plugin.Receive());
    if (QrfFailed(r)) throw QRFError{r};
    r = plugin->SetDescription(kPluginId, 2, 0, u"KXMirelH264IFrameDecoder.hxp", kPluginVendorKey,
                               u"Mirel", 1, 1);
    if (QrfFailed(r)) throw QRFError{r};
    r = plugin->SetNameEntry(kPluginNameFirst, kPluginNameSecond, u"H264 Codec Plugin", 0xFFFFFFFFu);
    if (QrfFailed(r)) throw QRFError{r};
    *definition = plugin.Detach();
    return kQrfOk;
  });
}

HXP2_EXPORT uint32_t HXP2RegisterComponent(IQRFUnknown* host, uint32_t index, IQRFUnknown** definition) {
  if (!host || !definition) return kQrfPointer;
  if (index >= 1) return kQrfInvalidArg;
  *definition = nullptr;
  return Guarded([&]() -> uint32_t {
    InterfaceHolder<IKXComponentFactory> factory;
    QueryFactory(host, factory);
    InterfaceHolder<IKXComponentDefinition> component;
    uint32_t r = factory->CreateInstance(kCLSID_ComponentDefinition, nullptr,
                                         kIID_ComponentDefinition, component.Receive());
    if (QrfFailed(r)) throw QRFError{r};
    r = component->SetDescription(kCodecClassGuid, kComponentKind, 2, 0, kCLSID_Codec, u"H264 Codec");
    if (QrfFailed(r)) throw QRFError{r};
    *definition = component.Detach();
    return kQrfOk;
  });
}

HXP2_EXPORT uint32_t HXP2GetClassFactory(IQRFUnknown* host, const GUID* classId, const GUID* iid,
                                         void** factory) {
  if (!host || !factory) return kQrfInvalidArg;
  if (!classId || !iid) return kQrfInvalidArg;
  if (*classId != kCLSID_Codec) return kQrfClassNotAvailable;
  return Guarded([&]() { return CreateClassFactory(&CKXMirelH264IFrameDecoder::CreateInstance, *iid, factory); });
}

HXP2_EXPORT uint32_t HXP2CanUnloadNow(IQRFUnknown* host) {
  if (!host) return kQrfInvalidArg;
  return GetLiveObjectCount() > 0 ? kQrfFail : kQrfOk;
}

HXP2_EXPORT uint32_t HXP2Startup(IQRFUnknown* host) {
  return Guarded([&]() -> uint32_t {
    uint32_t result = 0;
    if (host && !g_keptFactory) {
      result = host->QueryInterface(kIID_ComponentFactory, reinterpret_cast<void**>(&g_keptFactory));
      if (QrfFailed(result)) {
        g_keptFactory = nullptr;
        return result;
      }
    }
    if (g_started) return 0;
    g_started = 1;
    if (CKXMirelH264IFrameDecoder::ModuleStartup() != 0) return kQrfFail;
    return result;
  });
}

HXP2_EXPORT uint32_t HXP2Shutdown() {
  Guarded([&]() -> uint32_t {
    RunShutdown();
    return 0;
  });
  return 0;
}
