/*
 * Turns a table of compressed-format records into a linked list of host format objects and answers
 * lookups on it. The constructor maps the records by id and signal standard; the first
 * PublishCdfList builds a host object per record, or three sizes of it for signal standard 0x400,
 * and adds each to the index. The index chains the objects' list links from head to tail and keeps
 * each link under a key, by raster or by coded size, so a second object with the same key only
 * completes the identities of the first. Lookups by key then hand out a list or a codec identity.
 */
#include "CompressionCapabilities.h"

#include <cstring>
#include <new>

#include "Guids.h"

namespace {

// What CdfIndex::Add returns when a format of signal standard 0x400 does not give its coded width
// or height, without which it has no key.
constexpr uint32_t kUnreadableSize = 0xA000006Au;

// Throws QRFError instead of returning a code, so the code after it can use the interface
// untested. Callers such as AddCompInfo do not catch it: besides returning false they can throw.
template <class T>
void Query(IQRFUnknown* object, const GUID& iid, InterfaceHolder<T>& into) {
  const uint32_t r = object->QueryInterface(iid, into.Receive());
  if (r != 0) throw QRFError{r};
  into.Get();  // a success without an interface is a null pointer
}

// Copies at most 255 characters and zeroes the rest, so dst always ends in a zero and holds no
// stale bytes. "AVCI" gives 4 characters and 252 zeros. dst must have room for 256 bytes.
void CopyText256(char* dst, const char* src) {
  const size_t n = strnlen(src, 255);
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, 256 - n);
}

}  // namespace

// ---- CdfIndex ------------------------------------------------------------------

CdfIndex::~CdfIndex() { Clear(); }

void CdfIndex::Clear() {
  tail_.ReleaseInterface();
  head_.ReleaseInterface();
  bySize_.clear();
  byRaster_.clear();
}

// Picks the key by signal standard. Formats with 0x400 can share id and standard and differ only
// in size, as the three variants from BuildCdfList do, so they are keyed by coded size; the others
// by id and raster. A duplicate key also returns 0.
uint32_t CdfIndex::Add(IKXDataFormat* object) {
  if (!object) return kQrfPointer;
  if (object->IsValid() != 1) return kQrfInvalidArg;
  uint32_t id = 0;
  DF_SignalStandard_t raster = DF_SignalStandard_t(0);
  object->GetAttribute(kAttrId, &id);
  object->GetAttribute(kAttrSignalStandard, &raster);
  if (uint32_t(raster) == 0x400) {
    uint32_t width = 0, height = 0;
    if (object->GetAttribute(kAttrCodedWidth, &width) != 0) return kUnreadableSize;
    if (object->GetAttribute(kAttrCodedHeight, &height) != 0) return kUnreadableSize;
    // Width goes in the upper 16 bits and height in the lower: 2048 x 1080 gives 0x08000438.
    // FindBySize and GetCodecIdBySize must pack the size in the same way.
    AddBySize(object, CdfSizeKey(id, width << 16 | (height & 0xFFFF)));
  } else {
    // The shift leaves 11 low bits for the raster, enough for values below 2048: id 3400 with
    // raster 32 gives 6963200 + 32 = 6963232. The raster lookups repeat this formula.
    AddByRaster(object, (id << 11) + uint32_t(raster));
  }
  return 0;
}

// Fills only the identities the earlier entry lacks and never replaces one it has. If a
// decode-only format is followed by an encode-only one with the same key, a single entry ends up
// with both.
void CdfIndex::MergeIdentities(IKXDataFormat* object, IKXFormatListLink* earlier) {
  GUID decodeId = kNullGuid, encodeId = kNullGuid;
  earlier->GetDecodeIdentity(&decodeId);
  earlier->GetEncodeIdentity(&encodeId);
  if (decodeId != kNullGuid && encodeId != kNullGuid) return;
  InterfaceHolder<IKXFormatListLink> link;
  Query(object, kIID_FormatListLink, link);
  if (decodeId == kNullGuid) {
    GUID id = kNullGuid;
    link->GetDecodeIdentity(&id);
    earlier->SetDecodeIdentity(id);
  }
  if (encodeId == kNullGuid) {
    GUID id = kNullGuid;
    link->GetEncodeIdentity(&id);
    earlier->SetEncodeIdentity(id);
  }
}

// Appends the object's link to the chain and leaves it in slot for the caller to store in a map.
// Throws when the object has no list element or the element has no link interface.
void CdfIndex::AddLink(IKXDataFormat* object, InterfaceHolder<IKXFormatListLink>& slot) {
  ++entryCount_;
  IKXUnknown* element = object->GetListElement();
  if (!element) throw QRFError{kQrfPointer};
  Query(element, kIID_FormatListLink, slot);
  IKXFormatListLink* link = slot.Peek();
  if (tail_.Empty()) {
    // head_ and tail_ each get a reference of their own, apart from the one in slot, so each
    // holder can release independently.
    link->AddRef();
    head_ = InterfaceHolder<IKXFormatListLink>(link);
  } else {
    // The old tail must be joined to the new link before tail_ is replaced below.
    tail_->SetNext(link);
  }
  link->AddRef();
  tail_ = InterfaceHolder<IKXFormatListLink>(link);
  // Ends the chain at the new link, whatever successor it had before.
  tail_->SetNext(nullptr);
}

void CdfIndex::AddByRaster(IKXDataFormat* object, uint32_t key) {
  auto it = byRaster_.find(key);
  if (it != byRaster_.end()) {
    MergeIdentities(object, it->second.Get());
    return;
  }
  InterfaceHolder<IKXFormatListLink> link;
  AddLink(object, link);
  byRaster_.emplace(key, std::move(link));
}

void CdfIndex::AddBySize(IKXDataFormat* object, const CdfSizeKey& key) {
  auto it = bySize_.find(key);
  if (it != bySize_.end()) {
    MergeIdentities(object, it->second.Get());
    return;
  }
  InterfaceHolder<IKXFormatListLink> link;
  AddLink(object, link);
  bySize_.emplace(key, std::move(link));
}

// Serves three cases: *list null, where it receives the element's list; *list a valid format
// itself; and any other object, which is attached to the element's format. *list is read first, so
// the caller must set it to null or to a live object.
uint32_t CdfIndex::HandOver(IKXFormatListLink* element, IKXUnknown** list) {
  InterfaceHolder<IKXDataFormat> format;
  IKXUnknown* callerList = *list;
  if (callerList) {
    // A caller's list object that is itself a usable format: hand our list
    // to the element it gives.
    InterfaceHolder<IKXDataFormat> callerFormat;
    if (callerList->QueryInterface(kIID_IKXDataFormat, callerFormat.Receive()) == 0 &&
        !callerFormat.Empty() && callerFormat->IsValid() == 1) {
      InterfaceHolder<IKXFormatListLink> callerLink;
      uint32_t r = callerList->QueryInterface(kIID_FormatListLink, callerLink.Receive());
      if (r != 0) return r;
      InterfaceHolder<IKXFormatListLink> got;
      r = callerLink.Get()->GetElement(reinterpret_cast<IKXFormatListLink**>(got.Receive()));
      if (r != 0) return r;
      r = got.Get()->QueryInterface(kIID_IKXDataFormat, format.Receive());
      if (r != 0) return r;
      return format.Get()->AttachList(callerList);
    }
    const uint32_t r = element->QueryInterface(kIID_IKXDataFormat, format.Receive());
    if (r != 0) return r;
    return format.Get()->AttachList(callerList);
  }
  const uint32_t r = element->QueryInterface(kIID_IKXDataFormat, format.Receive());
  if (r != 0) return r;
  *list = format.Get()->GetListElement();
  return 0;
}

// Returns 1 for an empty index, which PublishCdfList tells apart from failures. A null list is
// accepted here, whereas the two Find methods reject it.
uint32_t CdfIndex::GetList(IKXUnknown** list) {
  if (!list) return 0;
  if (Empty()) return 1;
  return HandOver(head_.Get(), list);
}

uint32_t CdfIndex::FindByRaster(uint32_t id, uint32_t raster, IKXUnknown** list) {
  if (!list) return kQrfPointer;
  // Raster 0x400 is refused because Add files those formats by size; FindBySize is the lookup for
  // them.
  if (id == 0 || raster == 0 || raster == 0x400) return kQrfInvalidArg;
  auto it = byRaster_.find((id << 11) + raster);
  if (it == byRaster_.end()) return 1;
  return HandOver(it->second.Get(), list);
}

uint32_t CdfIndex::FindBySize(uint32_t id, uint32_t width, uint32_t height, IKXUnknown** list) {
  if (!list) return kQrfPointer;
  if (id == 0) return kQrfInvalidArg;
  auto it = bySize_.find(CdfSizeKey(id, width << 16 | (height & 0xFFFF)));
  if (it == bySize_.end()) return 1;
  return HandOver(it->second.Get(), list);
}

// Operations 1 and 4 select the encode identity, 2 and 8 the decode identity; any other value, or
// a null link, gives the null GUID.
GUID CdfIndex::IdentityOf(IKXFormatListLink* link, uint32_t operation) {
  GUID id = kNullGuid;
  if (!link) return id;
  if (operation == 1 || operation == 4)
    link->GetEncodeIdentity(&id);
  else if (operation == 2 || operation == 8)
    link->GetDecodeIdentity(&id);
  return id;
}

GUID CdfIndex::GetCodecIdByRaster(uint32_t id, uint32_t raster, uint32_t operation) {
  if (raster == 0) return kNullGuid;
  auto it = byRaster_.find((id << 11) + raster);
  return it == byRaster_.end() ? kNullGuid : IdentityOf(it->second.Peek(), operation);
}

GUID CdfIndex::GetCodecIdBySize(uint32_t id, uint32_t width, uint32_t height, uint32_t operation) {
  auto it = bySize_.find(CdfSizeKey(id, width << 16 | (height & 0xFFFF)));
  return it == bySize_.end() ? kNullGuid : IdentityOf(it->second.Peek(), operation);
}

// Chooses between size and raster by the same test as Add, so an object is looked up under the key
// it would have been filed with.
GUID CdfIndex::GetCodecId(IKXDataFormat* object, uint32_t operation) {
  if (!object) return kNullGuid;
  uint32_t id = 0;
  DF_SignalStandard_t raster = DF_SignalStandard_t(0);
  object->GetAttribute(kAttrId, &id);
  object->GetAttribute(kAttrSignalStandard, &raster);
  if (uint32_t(raster) == 0x400) {
    uint32_t width = 0, height = 0;
    if (object->GetAttribute(kAttrCodedWidth, &width) != 0) return kNullGuid;
    if (object->GetAttribute(kAttrCodedHeight, &height) != 0) return kNullGuid;
    return GetCodecIdBySize(id, width, height, operation);
  }
  return GetCodecIdByRaster(id, uint32_t(raster), operation);
}

// ---- compression_capabilities ---------------------------------------------------

compression_capabilities::compression_capabilities(IKXComponentFactory* factory,
                                                   const CompInfo_t* records, uint64_t recordCount,
                                                   GUID codecClass, bool decodeFlag, bool encodeFlag)
    : factory_(factory),
      records_(records),
      recordCount_(records ? recordCount : 0),
      codecClass_(codecClass),
      decodeFlag_(decodeFlag),
      encodeFlag_(encodeFlag) {
  for (uint64_t i = 0; i < recordCount_; ++i) {
    const CompInfo_t& r = records_[i];
    const uint64_t key = uint64_t(MakeCompressionKey(r.id, uint32_t(r.signalStandard)));
    // The map stores the address of the record, not a copy, so the caller's table must outlive
    // this object.
    recordMap_.emplace(key, &r);  // the first record of a key wins
  }
}

compression_capabilities::~compression_capabilities() {
  index_.Clear();
  recordMap_.clear();
}

std::shared_ptr<CompInfo_t> compression_capabilities::CopyCompInfo(const CompInfo_t& record) {
  auto copy = std::make_shared<CompInfo_t>(record);
  // The struct copy has already brought the text over; copying it again guarantees that both texts
  // end in a zero.
  CopyText256(copy->name, record.name);
  CopyText256(copy->shortName, record.shortName);
  return copy;
}

std::shared_ptr<CompInfo_t> compression_capabilities::MakeResized(const CompInfo_t& source,
                                                                  uint32_t width, uint32_t height) {
  if (width & 1) return nullptr;
  std::shared_ptr<CompInfo_t> r = CopyCompInfo(source);
  // The old area has to be taken before the next lines overwrite the coded size.
  const uint32_t oldArea = r->codedWidth * r->codedHeight;
  r->width = r->rasterWidth = r->codedWidth = width;
  r->height = r->rasterHeight = r->codedHeight = height;
  if (oldArea == 0) {
    r->value0FE33945 = 0;
  } else {
    // Scales with the area: going from 1920 x 1080 to 3840 x 2160 quadruples it, so 1000 becomes
    // 4000. The result is capped below, since converting a double too large for uint32_t is
    // undefined.
    const double scaled = double(r->value0FE33945) * double(uint32_t(width * height)) / double(oldArea);
    r->value0FE33945 = scaled >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(scaled);
  }
  return r;
}

void compression_capabilities::GetLargeRasterVariants(const CompInfo_t& source,
                                                      std::vector<std::shared_ptr<CompInfo_t>>& out) {
  out.clear();
  out.push_back(MakeResized(source, 2048, 1080));
  out.push_back(MakeResized(source, 3840, 2160));
  out.push_back(MakeResized(source, 4096, 2160));
}

bool compression_capabilities::AddCompInfo(const CompInfo_t& record, const GUID& decodeId,
                                           const GUID& encodeId) {
  InterfaceHolder<IKXDataFormat> object(CreateCdfFromCompInfo(record));
  if (object.Empty()) return false;
  InterfaceHolder<IKXFormatListLink> link;
  Query(object.Peek(), kIID_FormatListLink, link);
  // The identities must be on the link before Add, because for a duplicate key MergeIdentities
  // reads them from this new object.
  link->SetDecodeIdentity(decodeId);
  link->SetEncodeIdentity(encodeId);
  return index_.Add(object.Peek()) == 0;
}

bool compression_capabilities::BuildCdfList() {
  if (!decodeFlag_ && !encodeFlag_) return false;
  // A direction that is switched off publishes the null GUID, which MergeIdentities treats as
  // still to be filled.
  const GUID decodeId = decodeFlag_ ? codecClass_ : kNullGuid;
  const GUID encodeId = encodeFlag_ ? codecClass_ : kNullGuid;
  for (const auto& entry : recordMap_) {
    const CompInfo_t& record = *entry.second;
    if (uint32_t(record.signalStandard) == 0x400) {
      std::vector<std::shared_ptr<CompInfo_t>> variants;
      GetLargeRasterVariants(record, variants);
      for (const auto& v : variants)
        if (!v || !AddCompInfo(*v, decodeId, encodeId)) return false;
    } else if (!AddCompInfo(record, decodeId, encodeId)) {
      return false;
    }
  }
  return true;
}

uint32_t compression_capabilities::PublishCdfList(IKXUnknown** list) {
  // The list is built on the first call only. A null list therefore serves to build it without
  // fetching anything.
  if (!built_) {
    BuildCdfList();
    built_ = true;
  }
  if (!list) return 0;
  if (index_.Empty()) return 29;
  const uint32_t s = index_.GetList(list);
  // Maps the index's results to this method's own: 0 stays 0, 1 (empty) becomes 29, and everything
  // else becomes 1.
  return s == 0 ? 0 : s == 1 ? 29 : 1;
}

// For signal standard 0x400 the result is a fresh copy resized to the object's coded size, null if
// the width is odd. Otherwise it points at the table record, which callers must not modify or use
// after the table is gone.
std::shared_ptr<CompInfo_t> compression_capabilities::FindCompInfo(IKXDataFormat* object) {
  if (!object) return nullptr;
  uint32_t id = 0;
  DF_SignalStandard_t raster = DF_SignalStandard_t(0);
  if (object->GetAttribute(kAttrId, &id) != 0) return nullptr;
  if (object->GetAttribute(kAttrSignalStandard, &raster) != 0) return nullptr;
  if (uint32_t(raster) == 0) return nullptr;
  auto it = recordMap_.find(uint64_t(MakeCompressionKey(id, uint32_t(raster))));
  if (it == recordMap_.end()) return nullptr;
  if (uint32_t(raster) == 0x400) {
    uint32_t width = 0, height = 0;
    if (object->GetAttribute(kAttrCodedWidth, &width) != 0) return nullptr;
    if (object->GetAttribute(kAttrCodedHeight, &height) != 0) return nullptr;
    return MakeResized(*it->second, width, height);
  }
  // The static record itself, not owned by the pointer.
  return std::shared_ptr<CompInfo_t>(const_cast<CompInfo_t*>(it->second), [](CompInfo_t*) {});
}
