// The stand-in host: the host-side objects the module calls, built from what
// the module expects of them. Every object records the calls it gets and can
// be told to refuse any one of them, so that failure paths can be driven.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/QRFInterfaces.h"

namespace avcihost {

std::string GuidText(const GUID& g);

// Host objects alive (all kinds), for leak checks.
int64_t LiveHostObjects();

// The calls an object got, as "Operation" or "Operation detail" lines, and
// the results it is told to give instead of serving a call.
class CallRecorder {
 public:
  // Refuses every call of op (or only "op detail" when detail is given).
  void Refuse(const std::string& op, uint32_t result, const std::string& detail = "");
  void Allow(const std::string& op, const std::string& detail = "");
  // Records the call; the refusal result, or 0 to serve it.
  uint32_t Record(const std::string& op, const std::string& detail = "");
  size_t Count(const std::string& line) const;
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  std::vector<std::string> calls_;
  std::map<std::string, uint32_t> refusals_;
};

// Reference counting shared by the host objects.
class HostRefCount {
 public:
  HostRefCount();
  virtual ~HostRefCount();
  uint32_t AddRefImpl() { return ++refs_; }
  uint32_t ReleaseImpl();
  uint32_t Refs() const { return refs_.load(); }

 private:
  std::atomic<uint32_t> refs_{1};
};

// Typed attributes; a read through another overload than the one the value
// was stored with fails, as a strict host's would.
class AttributeStore {
 public:
  enum : uint32_t { kMissing = 0xA0000042u, kWrongType = 0xA0000043u };
  struct Value {
    std::string type;
    uint64_t bits = 0;
    std::string text;
  };
  template <class T>
  void Put(const GUID& id, T value);
  template <class T>
  uint32_t Take(const GUID& id, T* out) const;
  void PutText(const GUID& id, const char* text, uint32_t maxLength);
  uint32_t TakeText(const GUID& id, char* buffer, uint32_t* size) const;
  bool Has(const GUID& id) const { return values_.count(GuidText(id)) != 0; }
  const Value* Find(const GUID& id) const;
  void Erase(const GUID& id) { values_.erase(GuidText(id)); }

 private:
  std::map<std::string, Value> values_;
};

// IKXUnknown's attribute operations over an AttributeStore, recording each
// call as "Set <type> {guid}" or "Get <type> {guid}".
template <class Base>
class HostAttributes : public Base {
 public:
#define HOST_DECLARE_SET(T) uint32_t SetAttribute(const GUID& id, T value) override;
#define HOST_DECLARE_GET(T) uint32_t GetAttribute(const GUID& id, T* out) override;
  QRF_EXACT_SET_TYPES(HOST_DECLARE_SET)
  uint32_t SetAttribute(const GUID& id, const char* text, uint32_t maxLength) override;
  QRF_NUMERIC_TYPES(HOST_DECLARE_SET)
  QRF_ENUM_GET_TYPES(HOST_DECLARE_GET)
  uint32_t GetAttribute(const GUID& id, char* buffer, uint32_t* size) override;
  QRF_NUMERIC_TYPES(HOST_DECLARE_GET)
#undef HOST_DECLARE_SET
#undef HOST_DECLARE_GET

  CallRecorder recorder;
  AttributeStore attributes;
};

// A data-format object with its edit and list-element faces.
class HostDataFormat : public HostAttributes<IKXDataFormat>,
                       public IKXDataFormatEdit,
                       public IKXFormatListLink,
                       public HostRefCount {
 public:
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  IKXUnknown* GetListElement() override;
  uint32_t Reserved85() override { return 0; }
  uint32_t Reserved86() override { return 0; }
  uint32_t AttachList(IKXUnknown* list) override;
  uint32_t IsValid() override;
  uint32_t EndEdit() override;
  uint32_t BeginEdit() override;
  uint32_t SetNext(IKXFormatListLink* next) override;
  uint32_t GetElement(IKXFormatListLink** out) override;
  uint32_t SetEncodeIdentity(const GUID& codecClass) override;
  uint32_t GetEncodeIdentity(GUID* out) override;
  uint32_t SetDecodeIdentity(const GUID& codecClass) override;
  uint32_t GetDecodeIdentity(GUID* out) override;

  // The next element of the chain (not owned) and the object behind it.
  HostDataFormat* Next() const;

  uint32_t validity = 1;
  bool editing = false;
  IKXFormatListLink* next = nullptr;
  IKXUnknown* attachedList = nullptr;
  GUID encodeIdentity{};
  GUID decodeIdentity{};
};

// An input, output or codec buffer: attributes only.
class HostBuffer : public HostAttributes<IKXUnknown>, public HostRefCount {
 public:
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  // Describes memory: pointer, size, row bytes and field offset.
  void Describe(void* data, uint32_t size, uint32_t rowBytes, uint32_t fieldOffset);
};

class HostDebugCallback : public IKXDebugCallback, public HostRefCount {
 public:
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  uint32_t Output(uint32_t level, const char* text) override;
  uint32_t Reserved4() override { return 0; }
  uint32_t Reserved5() override { return 0; }
  uint32_t Reserved6() override { return 0; }
  uint32_t OutputFormatted(uint32_t level, const char* format, va_list args) override;
  std::vector<std::string> lines;
  CallRecorder recorder;
};

class HostLogSink : public IKXLogSink, public HostRefCount {
 public:
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  uint32_t Write(uint32_t level, const char* text) override;
  uint32_t WriteFormatted(uint32_t level, const char* format, va_list args) override;
  std::vector<std::string> lines;
  CallRecorder recorder;
};

class HostPluginDefinition : public IKXPluginDefinition, public HostRefCount {
 public:
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  uint32_t SetNameEntry(const GUID& first, const GUID& second, const char16_t* name,
                        uint32_t flags) override;
  uint32_t Reserved4() override { return 0; }
  uint32_t Reserved5() override { return 0; }
  uint32_t SetDescription(const GUID& pluginId, uint32_t value2, uint32_t value0,
                          const char16_t* fileName, const GUID& vendorKey,
                          const char16_t* vendorName, uint32_t value1a, uint32_t value1b) override;
  CallRecorder recorder;
  // The recorded arguments, as text: GUIDs in registry form, numbers in decimal.
  std::vector<std::string> description;
  std::vector<std::string> nameEntry;
};

class HostComponentDefinition : public IKXComponentDefinition, public HostRefCount {
 public:
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  uint32_t Reserved3() override { return 0; }
  uint32_t Reserved4() override { return 0; }
  uint32_t Reserved5() override { return 0; }
  uint32_t SetDescription(const GUID& codecClass, const GUID& kind, uint32_t value2, uintptr_t zero,
                          const GUID& classId, const char16_t* name) override;
  CallRecorder recorder;
  std::vector<std::string> description;
};

class HostComponentFactory : public IKXComponentFactory, public HostRefCount {
 public:
  HostComponentFactory();
  ~HostComponentFactory() override;
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  // Refusable as "CreateInstance {class id}".
  uint32_t CreateInstance(const GUID& classId, IQRFUnknown* outer, const GUID& iid, void** out) override;
  CallRecorder recorder;
  // What the factory made (each holding one reference of the host's), newest last.
  std::vector<HostDataFormat*> formats;
  std::vector<HostBuffer*> codecBuffers;
  std::vector<HostLogSink*> logSinks;
  std::vector<HostPluginDefinition*> pluginDefinitions;
  std::vector<HostComponentDefinition*> componentDefinitions;
  // Releases the host's references to what it made.
  void ReleaseMade();
};

// The host's own unknown: answers the component factory and the debug
// callback; refusable as "QueryInterface {iid}".
class HostUnknown : public IQRFUnknown, public HostRefCount {
 public:
  HostUnknown();
  ~HostUnknown() override;
  uint32_t QueryInterface(const GUID& iid, void** out) override;
  uint32_t AddRef() override { return AddRefImpl(); }
  uint32_t Release() override { return ReleaseImpl(); }
  HostComponentFactory* factory;
  HostDebugCallback* debugCallback;
  CallRecorder recorder;
  // A query that reports success but hands back nothing.
  bool nullFactory = false;
};

// The lines the module logged, through both channels.
std::vector<std::string> AllLogLines(const HostUnknown& host);

}  // namespace avcihost
