// The compressed-format list: one host data-format object per compressed
// record, indexed by (id, raster) or, for the custom raster, by (id, size),
// and chained into the singly linked list handed to the host.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include "FormatTables.h"
#include "QRFUnknown.h"

// Keys: (id << 11) + raster in 32 bits; for the custom raster the pair
// (id, (width << 16) | (height & 0xFFFF)).
typedef std::pair<uint32_t, uint32_t> CdfSizeKey;

class CdfIndex {
 public:
  CdfIndex() = default;
  ~CdfIndex();

  // 0; 0x80000005 null object; 0x80000003 not valid; 0xA000006A custom
  // raster without a readable size.
  uint32_t Add(IKXDataFormat* object);
  void AddByRaster(IKXDataFormat* object, uint32_t key);
  void AddBySize(IKXDataFormat* object, const CdfSizeKey& key);
  // 0 for a null list, 1 when nothing is indexed, else the hand-over's status.
  uint32_t GetList(IKXUnknown** list);

  uint32_t FindByRaster(uint32_t id, uint32_t raster, IKXUnknown** list);
  uint32_t FindBySize(uint32_t id, uint32_t width, uint32_t height, IKXUnknown** list);
  GUID GetCodecIdByRaster(uint32_t id, uint32_t raster, uint32_t operation);
  GUID GetCodecIdBySize(uint32_t id, uint32_t width, uint32_t height, uint32_t operation);
  GUID GetCodecId(IKXDataFormat* object, uint32_t operation);
  uint32_t GetCount() const { return uint32_t(entryCount_); }
  bool Empty() const { return byRaster_.empty() && bySize_.empty(); }
  IKXFormatListLink* Head() const { return head_.Peek(); }
  void Clear();

 private:
  void AddLink(IKXDataFormat* object, InterfaceHolder<IKXFormatListLink>& slot);
  void MergeIdentities(IKXDataFormat* object, IKXFormatListLink* earlier);
  uint32_t HandOver(IKXFormatListLink* element, IKXUnknown** list);
  GUID IdentityOf(IKXFormatListLink* link, uint32_t operation);

  std::map<uint32_t, InterfaceHolder<IKXFormatListLink>> byRaster_;
  std::map<CdfSizeKey, InterfaceHolder<IKXFormatListLink>> bySize_;
  uint64_t entryCount_ = 0;
  InterfaceHolder<IKXFormatListLink> head_;
  InterfaceHolder<IKXFormatListLink> tail_;
};

class compression_capabilities {
 public:
  compression_capabilities(IKXComponentFactory* factory, const CompInfo_t* records,
                           uint64_t recordCount, GUID codecClass, bool decodeFlag,
                           bool encodeFlag);
  virtual std::shared_ptr<CompInfo_t> MakeResized(const CompInfo_t& source, uint32_t width,
                                                  uint32_t height);
  virtual void GetLargeRasterVariants(const CompInfo_t& source,
                                      std::vector<std::shared_ptr<CompInfo_t>>& out);
  virtual ~compression_capabilities();

  bool BuildCdfList();
  // 0, 1 (a host call failed) or 29 (nothing to hand over).
  uint32_t PublishCdfList(IKXUnknown** list);
  // A host format object holding the record, with the creation reference; null on failure.
  IKXDataFormat* CreateCdfFromCompInfo(const CompInfo_t& record);

  static uint32_t MakeCompressionKey(uint32_t id, uint32_t raster) { return id << 11 | raster; }
  static std::shared_ptr<CompInfo_t> CopyCompInfo(const CompInfo_t& record);
  bool AddCompInfo(const CompInfo_t& record, const GUID& decodeId, const GUID& encodeId);
  std::shared_ptr<CompInfo_t> FindCompInfo(IKXDataFormat* object);

  CdfIndex& Index() { return index_; }
  size_t RecordMapSize() const { return recordMap_.size(); }
  bool Built() const { return built_; }

 private:
  IKXComponentFactory* factory_;
  const CompInfo_t* records_;
  uint64_t recordCount_;
  bool built_ = false;
  std::map<uint64_t, const CompInfo_t*> recordMap_;
  CdfIndex index_;
  GUID codecClass_;
  bool decodeFlag_;
  bool encodeFlag_;
};
