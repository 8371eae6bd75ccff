/*
 * Supplies the host's half of the plug-in interface as reference-counted objects that keep a
 * record of calls made on them. A module starts from HostUnknown, whose QueryInterface hands out
 * the component factory and the debug callback; the factory then makes formats, buffers, log sinks
 * and definitions and keeps a reference to each. Formats and buffers hold their properties in an
 * AttributeStore, keyed by GUID text and checked by type. A CallRecorder can also be told to
 * refuse an operation, which lets a caller see how a module copes with a failing host. The lists
 * and maps have no lock, so one host's objects must not be driven from two threads at once.
 */
#include "HostObjects.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "plugin/Guids.h"

namespace avcihost {

namespace {
// Atomic because hosts on different threads create and destroy their objects at the same time
// while sharing this one count.
std::atomic<int64_t> g_liveHostObjects{0};

// Keeps ASCII and turns each other UTF-16 unit into '?', so a character stored as a surrogate pair
// becomes two of them. A null pointer gives "(null)", which stays distinct from an empty name.
std::string Narrow(const char16_t* text) {
  std::string s;
  if (!text) return "(null)";
  for (; *text; ++text) s.push_back(*text < 128 ? char(*text) : '?');
  return s;
}

// vsnprintf cuts the text to the buffer, so a message longer than 1023 characters loses its tail.
// The va_list is used up by the call, and the caller must not read from it again.
std::string Format(const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  return buffer;
}

// Copies the raw bytes of a value into a 64-bit cell. T must be trivially copyable and at most 8
// bytes. The cell starts at zero, so a 4-byte value leaves the other 4 bytes defined, and Take
// copies back from the same end on either byte order.
template <class T>
uint64_t Bits(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(T));
  return bits;
}
}  // namespace

// The text is 38 characters plus the terminator, which fits the 40 bytes. It serves as the key in
// AttributeStore and as the detail in recorded calls, so a line to be counted or refused must use
// the same uppercase hex and braces.
std::string GuidText(const GUID& g) {
  char s[40];
  std::snprintf(s, sizeof(s), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return s;
}

// Counts the objects of all hosts together. A value that does not return to its earlier level
// after a teardown means that some reference was not released.
int64_t LiveHostObjects() { return g_liveHostObjects.load(); }

// ---- CallRecorder ---------------------------------------------------------------

void CallRecorder::Refuse(const std::string& op, uint32_t result, const std::string& detail) {
  refusals_[detail.empty() ? op : op + " " + detail] = result;
}

// Lifts a refusal only when op and detail are the same as those given to Refuse. Lifting "Set" as
// a whole leaves a refusal of one particular "Set" line in place.
void CallRecorder::Allow(const std::string& op, const std::string& detail) {
  refusals_.erase(detail.empty() ? op : op + " " + detail);
}

// The call is logged before the refusals are looked up, so refused calls are counted as well. A
// refusal of the whole operation is found first and wins over one for the exact line: with
// "QueryInterface" refused as 5 and one GUID's line as 7, that GUID gets 5. A result of 0 lets the
// caller carry on.
uint32_t CallRecorder::Record(const std::string& op, const std::string& detail) {
  const std::string line = detail.empty() ? op : op + " " + detail;
  calls_.push_back(line);
  auto it = refusals_.find(op);
  if (it != refusals_.end()) return it->second;
  it = refusals_.find(line);
  if (it != refusals_.end()) return it->second;
  return 0;
}

// Compares whole lines, detail included, so counting plain "Set" does not find "Set" calls that
// were recorded with a type and a GUID.
size_t CallRecorder::Count(const std::string& line) const {
  size_t n = 0;
  for (const std::string& c : calls_) n += c == line;
  return n;
}

// ---- HostRefCount ---------------------------------------------------------------

HostRefCount::HostRefCount() { ++g_liveHostObjects; }
HostRefCount::~HostRefCount() { --g_liveHostObjects; }

// The count is kept in a local because the object may be gone by the time of the return, and
// reading refs_ then would touch freed memory.
uint32_t HostRefCount::ReleaseImpl() {
  const uint32_t count = --refs_;
  if (count == 0) delete this;
  return count;
}

// ---- AttributeStore --------------------------------------------------------------

template <class T>
void AttributeStore::Put(const GUID& id, T value) {
  // Creates the entry or overwrites the old one, type included, so the last Put decides which type
  // Take must ask for. The text is cleared in case the entry held a string before.
  Value& v = values_[GuidText(id)];
  v.type = AttributeTypeName<T>::value;
  v.bits = Bits(value);
  v.text.clear();
}

template <class T>
uint32_t AttributeStore::Take(const GUID& id, T* out) const {
  auto it = values_.find(GuidText(id));
  if (it == values_.end()) return kMissing;
  // No conversion is made: a value stored as uint32_t cannot be read as an enum, even one with the
  // same number. On both errors *out keeps what the caller had in it, which HostCodec::Open uses
  // for its defaults.
  if (it->second.type != AttributeTypeName<T>::value) return kWrongType;
  if (out) std::memcpy(out, &it->second.bits, sizeof(T));
  return 0;
}

// maxLength counts the terminator, so 5 keeps at most 4 characters and 0 or 1 keeps none. strnlen
// stops at that bound, so the source needs no terminator within it. A null text is stored as an
// empty string and still counts as present.
void AttributeStore::PutText(const GUID& id, const char* text, uint32_t maxLength) {
  Value& v = values_[GuidText(id)];
  v.type = AttributeTypeName<char*>::value;
  v.bits = 0;
  v.text = text ? std::string(text, strnlen(text, maxLength ? maxLength - 1 : 0)) : std::string();
}

// *size is the buffer's capacity on entry and the number of characters copied, without the
// terminator, on return. A text of 10 characters with a *size of 8 gives 7 characters, a zero at
// index 7 and a *size of 7, and still returns 0.
uint32_t AttributeStore::TakeText(const GUID& id, char* buffer, uint32_t* size) const {
  auto it = values_.find(GuidText(id));
  if (it == values_.end()) return kMissing;
  if (it->second.type != AttributeTypeName<char*>::value) return kWrongType;
  if (!buffer || !size || *size == 0) return kWrongType;
  const size_t n = std::min<size_t>(it->second.text.size(), *size - 1);
  std::memcpy(buffer, it->second.text.data(), n);
  buffer[n] = 0;
  *size = uint32_t(n);
  return 0;
}

// Gives a look at the stored entry whatever its type, without a copy; nullptr means that the
// attribute was not set. The entry still belongs to the store.
const AttributeStore::Value* AttributeStore::Find(const GUID& id) const {
  auto it = values_.find(GuidText(id));
  return it == values_.end() ? nullptr : &it->second;
}

// The bodies of Put and Take are in this source file, so other files can link only against the
// types instantiated here. A new attribute type has to be in one of the two lists below.
#define HOST_PUT_TAKE(T)                                                 \
  template void AttributeStore::Put<T>(const GUID&, T);                  \
  template uint32_t AttributeStore::Take<T>(const GUID&, T*) const;
QRF_ENUM_GET_TYPES(HOST_PUT_TAKE)
QRF_NUMERIC_TYPES(HOST_PUT_TAKE)
#undef HOST_PUT_TAKE

// ---- HostAttributes ---------------------------------------------------------------

#define HOST_DEFINE_SET(T)                                                                   \
  template <class Base>                                                                      \
  uint32_t HostAttributes<Base>::SetAttribute(const GUID& id, T value) {                     \
    const uint32_t refused =                                                                 \
        recorder.Record("Set", std::string(AttributeTypeName<T>::value) + " " + GuidText(id)); \
    if (refused) return refused;                                                             \
    attributes.Put<T>(id, value);                                                            \
    return 0;                                                                                \
  }
#define HOST_DEFINE_GET(T)                                                                   \
  template <class Base>                                                                      \
  uint32_t HostAttributes<Base>::GetAttribute(const GUID& id, T* out) {                      \
    const uint32_t refused =                                                                 \
        recorder.Record("Get", std::string(AttributeTypeName<T>::value) + " " + GuidText(id)); \
    if (refused) return refused;                                                             \
    return attributes.Take<T>(id, out);                                                      \
  }
QRF_EXACT_SET_TYPES(HOST_DEFINE_SET)
QRF_NUMERIC_TYPES(HOST_DEFINE_SET)
QRF_ENUM_GET_TYPES(HOST_DEFINE_GET)
QRF_NUMERIC_TYPES(HOST_DEFINE_GET)
#undef HOST_DEFINE_SET
#undef HOST_DEFINE_GET

template <class Base>
uint32_t HostAttributes<Base>::SetAttribute(const GUID& id, const char* text, uint32_t maxLength) {
  const uint32_t refused =
      recorder.Record("Set", "char*/" + std::to_string(maxLength) + " " + GuidText(id));
  if (refused) return refused;
  attributes.PutText(id, text, maxLength);
  return 0;
}

// Size and text follow the rules of TakeText. A refusal returns before either is touched.
template <class Base>
uint32_t HostAttributes<Base>::GetAttribute(const GUID& id, char* buffer, uint32_t* size) {
  const uint32_t refused = recorder.Record("Get", "char* " + GuidText(id));
  if (refused) return refused;
  return attributes.TakeText(id, buffer, size);
}

// The member templates above are defined in this file, so both bases in use are instantiated here;
// another base needs its own line.
template class HostAttributes<IKXUnknown>;
template class HostAttributes<IKXDataFormat>;

// ---- HostDataFormat ---------------------------------------------------------------

uint32_t HostDataFormat::QueryInterface(const GUID& iid, void** out) {
  // A null out is turned away before the call is recorded. After that *out is cleared, so the
  // caller finds a null pointer on a refusal or an unknown interface.
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  const uint32_t refused = recorder.Record("QueryInterface", GuidText(iid));
  if (refused) return refused;
  // Each cast yields the address of that base within the object, and these can differ. Both
  // identifiers tested here share the IKXDataFormat address, so asking for IQRFUnknown gives the
  // same pointer each time.
  if (iid == kIID_IQRFUnknown || iid == kIID_IKXDataFormat)
    *out = static_cast<IKXDataFormat*>(this);
  else if (iid == kIID_DataFormatEdit)
    *out = static_cast<IKXDataFormatEdit*>(this);
  else if (iid == kIID_FormatListLink)
    *out = static_cast<IKXFormatListLink*>(this);
  else
    return kQrfNoInterface;
  AddRef();
  return 0;
}

// Adds no reference, unlike GetElement, so the caller must not release the result on the strength
// of this call. A refusal is recorded but has no effect, as there is no result code to carry it.
IKXUnknown* HostDataFormat::GetListElement() {
  recorder.Record("GetListElement");
  return static_cast<IKXDataFormat*>(this);
}

// Stores the pointer without calling AddRef.
uint32_t HostDataFormat::AttachList(IKXUnknown* list) {
  const uint32_t refused = recorder.Record("AttachList");
  if (refused) return refused;
  attachedList = list;
  return 0;
}

// Returns the validity field, which decides the answer alone; the result of Record is ignored, so
// Refuse cannot change it.
uint32_t HostDataFormat::IsValid() {
  recorder.Record("IsValid");
  return validity;
}

// The flag is set even when the call is refused, so it shows that the module asked to edit, not
// that it was allowed to. EndEdit clears it in the same way.
uint32_t HostDataFormat::BeginEdit() {
  const uint32_t refused = recorder.Record("BeginEdit");
  editing = true;
  return refused;
}

uint32_t HostDataFormat::EndEdit() {
  const uint32_t refused = recorder.Record("EndEdit");
  editing = false;
  return refused;
}

// Links the next format without calling AddRef. A null link ends the chain, and Next() then
// returns nullptr.
uint32_t HostDataFormat::SetNext(IKXFormatListLink* link) {
  const uint32_t refused = recorder.Record("SetNext");
  if (refused) return refused;
  next = link;
  return 0;
}

// Returns this object as a link and adds a reference that the caller has to release.
uint32_t HostDataFormat::GetElement(IKXFormatListLink** out) {
  const uint32_t refused = recorder.Record("GetElement");
  if (refused) return refused;
  if (!out) return kQrfInvalidArg;
  *out = static_cast<IKXFormatListLink*>(this);
  AddRef();
  return 0;
}

// The four identity calls change or copy nothing when refused. The setters record the GUID, so one
// value can be refused by its line, while the getters are recorded by name alone.
uint32_t HostDataFormat::SetEncodeIdentity(const GUID& g) {
  const uint32_t refused = recorder.Record("SetEncodeIdentity", GuidText(g));
  if (!refused) encodeIdentity = g;
  return refused;
}
uint32_t HostDataFormat::GetEncodeIdentity(GUID* out) {
  const uint32_t refused = recorder.Record("GetEncodeIdentity");
  if (!refused && out) *out = encodeIdentity;
  return refused;
}
uint32_t HostDataFormat::SetDecodeIdentity(const GUID& g) {
  const uint32_t refused = recorder.Record("SetDecodeIdentity", GuidText(g));
  if (!refused) decodeIdentity = g;
  return refused;
}
uint32_t HostDataFormat::GetDecodeIdentity(GUID* out) {
  const uint32_t refused = recorder.Record("GetDecodeIdentity");
  if (!refused && out) *out = decodeIdentity;
  return refused;
}

// The cast back is unchecked: whatever was given to SetNext must be the link face of a
// HostDataFormat, or walking the chain is undefined behaviour.
HostDataFormat* HostDataFormat::Next() const {
  return next ? static_cast<HostDataFormat*>(next) : nullptr;
}

// ---- HostBuffer -----------------------------------------------------------------------

uint32_t HostBuffer::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  const uint32_t refused = recorder.Record("QueryInterface", GuidText(iid));
  if (refused) return refused;
  // Both accepted identifiers get the same IKXUnknown pointer, through which the attributes are
  // read and set.
  if (iid != kIID_IQRFUnknown && iid != kIID_CodecBuffer) return kQrfNoInterface;
  *out = static_cast<IKXUnknown*>(this);
  AddRef();
  return 0;
}

// Writes straight into the store, so the host's own setup does not appear among the recorded calls
// and cannot be refused. The memory is not copied and stays the caller's. All six values are
// overwritten each time, so nothing from the last frame remains when the buffer is used again.
void HostBuffer::Describe(void* data, uint32_t size, uint32_t rowBytes, uint32_t fieldOffset) {
  attributes.Put<void*>(kAttrBufferData, data);
  attributes.Put<uint32_t>(kAttrBufferSize, size);
  attributes.Put<uint32_t>(kAttrBufferRowBytes, rowBytes);
  attributes.Put<uint32_t>(kAttrBufferFieldOffset, fieldOffset);
  attributes.Put<_qrfBool>(kAttrBufferFlag1, kQrfFalse);
  attributes.Put<_qrfBool>(kAttrBufferFlag2, kQrfFalse);
}

// ---- Debug callback and log sink ---------------------------------------------------------

uint32_t HostDebugCallback::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  if (iid != kIID_IQRFUnknown && iid != kIID_DebugCallback) return kQrfNoInterface;
  *out = static_cast<IKXDebugCallback*>(this);
  AddRef();
  return 0;
}
// The line is kept whatever Record returns, so refusing "Output" does not silence the module. The
// level goes into the call record and not into the line. A null text still adds an empty line,
// which keeps one line per call.
uint32_t HostDebugCallback::Output(uint32_t level, const char* text) {
  recorder.Record("Output", std::to_string(level));
  lines.push_back(text ? text : "");
  return 0;
}
// The arguments are formatted at once because the va_list and the strings it refers to may not
// outlive the call.
uint32_t HostDebugCallback::OutputFormatted(uint32_t level, const char* format, va_list args) {
  recorder.Record("OutputFormatted", std::to_string(level));
  lines.push_back(format ? Format(format, args) : "");
  return 0;
}

uint32_t HostLogSink::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  if (iid != kIID_IQRFUnknown && iid != kIID_LogSink) return kQrfNoInterface;
  *out = static_cast<IKXLogSink*>(this);
  AddRef();
  return 0;
}
// Sinks follow the same rules as the debug callback, but a host may have several, so readers go
// through the factory's logSinks to find their lines.
uint32_t HostLogSink::Write(uint32_t level, const char* text) {
  recorder.Record("Write", std::to_string(level));
  lines.push_back(text ? text : "");
  return 0;
}
uint32_t HostLogSink::WriteFormatted(uint32_t level, const char* format, va_list args) {
  recorder.Record("WriteFormatted", std::to_string(level));
  lines.push_back(format ? Format(format, args) : "");
  return 0;
}

// ---- Definitions ---------------------------------------------------------------------------

uint32_t HostPluginDefinition::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  if (iid != kIID_IQRFUnknown && iid != kIID_PluginDefinition) return kQrfNoInterface;
  *out = static_cast<IKXPluginDefinition*>(this);
  AddRef();
  return 0;
}
// The values are kept as text in the order of the parameters, GUIDs in the form of GuidText and
// names narrowed to ASCII. A second call replaces the first, and a refused call leaves the earlier
// entry alone.
uint32_t HostPluginDefinition::SetNameEntry(const GUID& first, const GUID& second,
                                            const char16_t* name, uint32_t flags) {
  const uint32_t refused = recorder.Record("SetNameEntry");
  if (refused) return refused;
  nameEntry = {GuidText(first), GuidText(second), Narrow(name), std::to_string(flags)};
  return 0;
}
// The eight strings follow the parameter order, so value2 is at index 1, value0 at index 2 and the
// vendor name at index 5. Code that reads them by index depends on this order.
uint32_t HostPluginDefinition::SetDescription(const GUID& pluginId, uint32_t value2, uint32_t value0,
                                              const char16_t* fileName, const GUID& vendorKey,
                                              const char16_t* vendorName, uint32_t value1a,
                                              uint32_t value1b) {
  const uint32_t refused = recorder.Record("SetDescription");
  if (refused) return refused;
  description = {GuidText(pluginId),     std::to_string(value2),  std::to_string(value0),
                 Narrow(fileName),       GuidText(vendorKey),     Narrow(vendorName),
                 std::to_string(value1a), std::to_string(value1b)};
  return 0;
}

uint32_t HostComponentDefinition::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  if (iid != kIID_IQRFUnknown && iid != kIID_ComponentDefinition) return kQrfNoInterface;
  *out = static_cast<IKXComponentDefinition*>(this);
  AddRef();
  return 0;
}
// Stores six strings in parameter order, with the class id at index 4 and the name at index 5. The
// pointer-sized argument is written as a decimal number.
uint32_t HostComponentDefinition::SetDescription(const GUID& codecClass, const GUID& kind,
                                                 uint32_t value2, uintptr_t zero, const GUID& classId,
                                                 const char16_t* name) {
  const uint32_t refused = recorder.Record("SetDescription");
  if (refused) return refused;
  description = {GuidText(codecClass), GuidText(kind),    std::to_string(value2),
                 std::to_string(zero), GuidText(classId), Narrow(name)};
  return 0;
}

// ---- Component factory ------------------------------------------------------------------------

HostComponentFactory::HostComponentFactory() = default;
// Runs when the last reference to the factory goes, so objects it made are held at least until
// then unless ReleaseMade was called before.
HostComponentFactory::~HostComponentFactory() { ReleaseMade(); }

// Gives up the factory's own reference to each object; one the module still holds lives on until
// the module releases it. Clearing the lists keeps the destructor from releasing the same objects
// again, and afterwards the log lines of these sinks can no longer be reached through the host.
void HostComponentFactory::ReleaseMade() {
  for (auto* p : formats) p->Release();
  for (auto* p : codecBuffers) p->Release();
  for (auto* p : logSinks) p->Release();
  for (auto* p : pluginDefinitions) p->Release();
  for (auto* p : componentDefinitions) p->Release();
  formats.clear();
  codecBuffers.clear();
  logSinks.clear();
  pluginDefinitions.clear();
  componentDefinitions.clear();
}

uint32_t HostComponentFactory::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  if (iid != kIID_IQRFUnknown && iid != kIID_ComponentFactory) return kQrfNoInterface;
  *out = static_cast<IKXComponentFactory*>(this);
  AddRef();
  return 0;
}

uint32_t HostComponentFactory::CreateInstance(const GUID& classId, IQRFUnknown* outer,
                                              const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  const uint32_t refused = recorder.Record("CreateInstance", GuidText(classId));
  if (refused) return refused;
  // The host's objects cannot be made part of an outer object, so a non-null outer is refused
  // before anything is created.
  if (outer) return kQrfNoAggregation;
  IQRFUnknown* made = nullptr;
  // Each branch puts the new object in its list before the interface is asked for, and that list
  // holds the creation reference, which ReleaseMade gives back.
  if (classId == kCLSID_DataFormat) {
    auto* f = new HostDataFormat();
    formats.push_back(f);
    made = static_cast<IKXDataFormat*>(f);
  } else if (classId == kCLSID_CodecBuffer) {
    auto* b = new HostBuffer();
    codecBuffers.push_back(b);
    made = static_cast<IKXUnknown*>(b);
  } else if (classId == kCLSID_LogSink) {
    auto* s = new HostLogSink();
    logSinks.push_back(s);
    made = static_cast<IKXLogSink*>(s);
  } else if (classId == kCLSID_PluginDefinition) {
    auto* d = new HostPluginDefinition();
    pluginDefinitions.push_back(d);
    made = static_cast<IKXPluginDefinition*>(d);
  } else if (classId == kCLSID_ComponentDefinition) {
    auto* d = new HostComponentDefinition();
    componentDefinitions.push_back(d);
    made = static_cast<IKXComponentDefinition*>(d);
  } else {
    return kQrfClassNotAvailable;
  }
  // Adds the caller's reference on top of the factory's. If the interface is unknown, the object
  // stays in its list without having been handed out, and is released with the others.
  return made->QueryInterface(iid, out);
}

// ---- HostUnknown ------------------------------------------------------------------------------

HostUnknown::HostUnknown() : factory(new HostComponentFactory()), debugCallback(new HostDebugCallback()) {}

// Gives up the host's references only. A factory or callback that the module still holds outlives
// the host, and so do the objects in the factory's lists.
HostUnknown::~HostUnknown() {
  factory->Release();
  debugCallback->Release();
}

uint32_t HostUnknown::QueryInterface(const GUID& iid, void** out) {
  if (!out) return kQrfInvalidArg;
  *out = nullptr;
  const uint32_t refused = recorder.Record("QueryInterface", GuidText(iid));
  if (refused) return refused;
  if (iid == kIID_ComponentFactory) {
    // Reports success while *out stays null, so that a module can be tried against a host that has
    // no factory to give.
    if (nullFactory) return 0;
    *out = static_cast<IKXComponentFactory*>(factory);
    // The factory and the callback are objects of their own, so the reference is added to them and
    // not to the host; holding one does not keep the host alive.
    factory->AddRef();
    return 0;
  }
  if (iid == kIID_DebugCallback) {
    *out = static_cast<IKXDebugCallback*>(debugCallback);
    debugCallback->AddRef();
    return 0;
  }
  if (iid == kIID_IQRFUnknown) {
    *out = static_cast<IQRFUnknown*>(this);
    AddRef();
    return 0;
  }
  return kQrfNoInterface;
}

// Returns copies and marks nothing as taken, so repeated calls give the same lines again, unlike
// HostCodec::TakeLogLines. Debug lines come first, then each sink's lines in the order the sinks
// were made.
std::vector<std::string> AllLogLines(const HostUnknown& host) {
  std::vector<std::string> lines = host.debugCallback->lines;
  for (const HostLogSink* s : host.factory->logSinks)
    lines.insert(lines.end(), s->lines.begin(), s->lines.end());
  return lines;
}

}  // namespace avcihost
