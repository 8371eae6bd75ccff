// The framework's tables against the stand-in host, with the module's
// classes linked in directly and a fake implementor behind the component.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/FormatTables.h"
#include "plugin/CompressionCapabilities.h"
#include "plugin/Guids.h"
#include "host/HostObjects.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "plugin/KXMirelH264IFrameDecoder.h"
#include "plugin/RasterTable.h"
#include "plugin/Transmogrifier.h"

using namespace avcihost;

namespace {

// An implementor that records what it is given and answers as told.
class FakeImplementor : public IMirelCodecInterface {
 public:
  // The results are static because the component creates the implementor itself, so a test has no
  // pointer to it. They apply to every instance and outlive a test, which is why SetUp zeroes
  // them.
  static int32_t decodeResult, setTypesResult, threadsResult;
  // Counts calls to MakeFake, not living objects, so it shows whether a later negotiation built a
  // second implementor.
  static int created;
  int32_t UnsupportedOperation1(...) override { return -49; }
  int32_t Decode(const uint8_t*, uint8_t*, uint32_t) override { return decodeResult; }
  int32_t SetInputOutputTypes(const UncompInfo_t*, const CompInfo_t*, uint32_t) override { return setTypesResult; }
  // Fixed, whatever Decode last returned: the frames test reads -9 here although the last result
  // it played was -50.
  int32_t GetLastErrorCode() override { return -9; }
  char* GetErrorText(int32_t code, char* buffer, int32_t length) override {
    const std::string t = "text of " + std::to_string(code);
    // strncpy writes no terminator when the text fills the buffer. "text of -9" has 10 characters,
    // so the caller must pass a length of at least 11 to get a terminated string.
    std::strncpy(buffer, t.c_str(), size_t(length));
    return buffer;
  }
  int32_t SetLinePitch(uint32_t) override { return 0; }
  int32_t UnsupportedOperation7(...) override { return -49; }
  int32_t SetFieldOffset(uint32_t) override { return 0; }
  int32_t UnsupportedOperation9(...) override { return -49; }
  int32_t SetNumThreads(uint32_t n) override {
    // The count is stored even when threadsResult reports a failure, so after a refused call
    // GetNumThreads already answers the new value.
    lanes = n;
    return threadsResult;
  }
  int32_t UnsupportedOperation11(...) override { return -49; }
  uint32_t GetNumThreads() override { return lanes; }
  int32_t UnsupportedOperation13(...) override { return -49; }
  // The comma expression writes 1 and 0 through the two pointers and then returns 1; both pointers
  // must be valid.
  uint32_t GetVersion(uint32_t* a, uint32_t* b) override { return *a = 1, *b = 0, 1; }
  int32_t UnsupportedOperation15(...) override { return -49; }
  int32_t UnsupportedOperation16(...) override { return -49; }
  int32_t UnsupportedOperation17(...) override { return -49; }
  int32_t NotImplemented18(...) override { return 3; }
  int32_t NotImplemented19(...) override { return 3; }
  uint32_t lanes = 1;
};
int32_t FakeImplementor::decodeResult = 0;
int32_t FakeImplementor::setTypesResult = 0;
int32_t FakeImplementor::threadsResult = 0;
int FakeImplementor::created = 0;

IMirelCodecInterface* MakeFake(void*) {
  ++FakeImplementor::created;
  return new FakeImplementor();
}

struct ComponentFixture : ::testing::Test {
  void SetUp() override {
    FakeImplementor::decodeResult = FakeImplementor::setTypesResult = FakeImplementor::threadsResult = 0;
    FakeImplementor::created = 0;
    CKXMirelH264IFrameDecoder::SetImplementorFactory(&MakeFake);
    // TearDown leaves the module started, so it is shut down first; the startup checked next then
    // begins from the same state in every test.
    CKXMirelH264IFrameDecoder::ModuleShutdown();
    ASSERT_EQ(CKXMirelH264IFrameDecoder::ModuleStartup(), 0);
    // Both baselines are taken before the host and the codec exist. The checks at the end compare
    // against them instead of zero, so objects left by other tests don't disturb the result.
    liveBefore = GetLiveObjectCount();
    hostObjectsBefore = LiveHostObjects();
    host = new HostUnknown();
    void* out = nullptr;
    ASSERT_EQ(CKXMirelH264IFrameDecoder::CreateInstance(host, nullptr, kIID_ICodec, &out), 0u);
    // The void pointer holds an ICodec face, so it must be cast back to ICodec before the
    // downcast. A direct cast to the component class would skip the pointer adjustment between the
    // two.
    codec = static_cast<ICodec*>(out);
    component = static_cast<CKXMirelH264IFrameDecoder*>(codec);
  }
  void TearDown() override {
    // googletest runs TearDown even after a fatal failure in SetUp; codec is still null if
    // CreateInstance was what failed.
    if (codec) codec->Release();
    // Checked right after the codec's release: a debug face or factory that a test forgot to
    // release shows up here as a higher count.
    EXPECT_EQ(GetLiveObjectCount(), liveBefore);
    host->Release();
    CKXMirelH264IFrameDecoder::SetImplementorFactory(nullptr);
  }
  // The fixture keeps the reference that new returns, in formats, so a test passes the result
  // straight to the codec and must not release it.
  HostDataFormat* Compressed(uint32_t id, uint32_t standard) {
    auto* f = new HostDataFormat();
    f->attributes.Put(kAttrId, id);
    f->attributes.Put(kAttrSignalStandard, DF_SignalStandard_t(standard));
    f->attributes.Put(kAttrCompressed, kQrfTrue);
    formats.push_back(f);
    return f;
  }
  // Describes an 8-bit 4:2:2 picture; the raster comes from the two parameters and the resolution
  // value 1. The compressed attribute is left unset, so a test that wants a compressed output has
  // to put it.
  HostDataFormat* Uncompressed(uint32_t standard, uint32_t fieldOrder) {
    auto* f = new HostDataFormat();
    AttributeStore& a = f->attributes;
    a.Put(kAttrColorSpace, DF_ColorSpace_t(8));
    a.Put(kAttrComponentOrder, DF_ColorComponentOrder_t(2));
    a.Put(kAttrChromaSubSampling, DF_ChromaSubSampling_t(1));
    a.Put(kAttrResolution, DF_Resolution_t(1));
    a.Put(kAttrSignalStandard, DF_SignalStandard_t(standard));
    a.Put(kAttrComponentType, DF_ComponentType_t(1));
    a.Put(kAttrFieldOrder, DF_BufferFieldOrder_t(fieldOrder));
    formats.push_back(f);
    return f;
  }
  // Returns a copy, so lines logged by later calls don't change a result already taken.
  std::vector<std::string> Lines() const { return host->debugCallback->lines; }
  ~ComponentFixture() override {
    // The destructor runs after TearDown, when the codec and the host have been released. These
    // are then the last references the fixture holds, and the host object count must be back at
    // its baseline.
    for (auto* f : formats) f->Release();
    EXPECT_EQ(LiveHostObjects(), hostObjectsBefore);
  }
  int64_t hostObjectsBefore = 0;
  uint32_t liveBefore = 0;
  HostUnknown* host = nullptr;
  ICodec* codec = nullptr;
  CKXMirelH264IFrameDecoder* component = nullptr;
  std::vector<HostDataFormat*> formats;
};

}  // namespace

TEST_F(ComponentFixture, CreationFacesAndLiveCount) {
  const uint32_t live = GetLiveObjectCount();
  // A non-null start value, so the null found afterwards proves that the failed call cleared the
  // pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CKXMirelH264IFrameDecoder::CreateInstance(nullptr, nullptr, kIID_ICodec, &out), 0x80000003u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CKXMirelH264IFrameDecoder::CreateInstance(host, nullptr, kIID_LogSink, &out), 0x80000004u);
  EXPECT_EQ(GetLiveObjectCount(), live);
  IKXDebug* debug = nullptr;
  ASSERT_EQ(codec->QueryInterface(kIID_IKXDebug, reinterpret_cast<void**>(&debug)), 0u);
  uint32_t code = 0;
  EXPECT_EQ(debug->GetLastError(&code), 30u);  // not configured
  debug->Release();
  // Aggregation through the class factory.
  void* f = nullptr;
  ASSERT_EQ(CreateClassFactory(&CKXMirelH264IFrameDecoder::CreateInstance, kIID_IQRFClassFactory, &f), 0u);
  auto* factory = static_cast<IQRFClassFactory*>(f);
  EXPECT_EQ(CreateClassFactory(&CKXMirelH264IFrameDecoder::CreateInstance, kIID_ICodec, &out), 0x80000004u);
  EXPECT_EQ(out, nullptr);
  // With an outer object COM lets a caller ask only for the inner's own unknown, since the outer
  // needs that one to control the inner's lifetime. Any other interface is refused with
  // 0x80040110.
  EXPECT_EQ(factory->CreateInstance(host, host, kIID_ICodec, &out), 0x80040110u);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(factory->CreateInstance(host, host, kIID_IQRFUnknown, &out), 0u);
  auto* inner = static_cast<IQRFUnknown*>(out);
  ICodec* innerCodec = nullptr;
  ASSERT_EQ(inner->QueryInterface(kIID_ICodec, reinterpret_cast<void**>(&innerCodec)), 0u);
  // The codec face's queries go to the outer: the host answers its own ids.
  void* viaOuter = nullptr;
  EXPECT_EQ(innerCodec->QueryInterface(kIID_ComponentFactory, &viaOuter), 0u);
  static_cast<IQRFUnknown*>(viaOuter)->Release();
  innerCodec->Release();  // the face's references belong to the outer
  // Reaches 0 because only the creation reference was counted on the inner object; the codec face
  // taken above was counted on the outer.
  EXPECT_EQ(inner->Release(), 0u);
  factory->Release();
  EXPECT_EQ(GetLiveObjectCount(), live);
}

// Each row departs from an accepted decode, 3410 with standard 128, and changes what decides its
// outcome. The decode row must stay last, because the checks after the loop rely on the
// configuration it leaves behind.
TEST_F(ComponentFixture, NegotiationDecisionTable) {
  struct Case {
    const char* what;
    bool inCompressed, outCompressed, meta, invalid;
    uint32_t expected;
    const char* text;  // the last debug line, or "" for none
  } cases[] = {
      {"both compressed", true, true, false, false, 1, "SetInputOutputDataFormats: Invalid Codec operation\n"},
      {"neither compressed", false, false, false, false, 1, "SetInputOutputDataFormats: Invalid Codec operation\n"},
      {"invalid format", true, false, false, true, 23, ""},
      {"metadata flag", true, false, true, false, 3, "Operation not supported\n"},
      {"encode", false, true, false, false, 3, "Translate Encode Parameters could not be done.\n"},
      {"decode", true, false, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the last line belongs to this call and an empty list means
    // that it logged nothing.
    host->debugCallback->lines.clear();
    HostDataFormat* in = Compressed(3410, 128);
    HostDataFormat* out = Uncompressed(128, 64);
    // An uncompressed input carries the attribute with the value 2, while an uncompressed output
    // has no such attribute at all. Both forms must count as not compressed.
    in->attributes.Put(kAttrCompressed, c.inCompressed ? kQrfTrue : _qrfBool(2));
    if (c.outCompressed) out->attributes.Put(kAttrCompressed, kQrfTrue);
    if (c.meta) out->attributes.Put(kAttrMetadata, kQrfTrue);
    if (c.invalid) in->validity = 0;
    EXPECT_EQ(codec->SetInputOutputDataFormats(in, out), c.expected) << c.what;
    const auto lines = Lines();
    EXPECT_EQ(lines.empty() ? std::string() : lines.back(), c.text) << c.what;
  }
  EXPECT_EQ(component->Operation(), uint32_t(kOperationDecode));
  // One creation over all six rows.
  EXPECT_EQ(FakeImplementor::created, 1);
  // A second negotiation reuses the implementor and the converter.
  CTransmogrifier* converter = component->Converter();
  EXPECT_EQ(codec->SetInputOutputDataFormats(Compressed(3417, 64), Uncompressed(64, 64)), 0u);
  EXPECT_EQ(FakeImplementor::created, 1);
  EXPECT_EQ(component->Converter(), converter);
  // The table is in id order from 3400, so id 3417 is row 17.
  EXPECT_EQ(component->SelectedFormat(), &CompInfoTable[17]);
  // No row for the pair: refused, the selection stays.
  host->debugCallback->lines.clear();
  EXPECT_EQ(codec->SetInputOutputDataFormats(Compressed(3417, 32), Uncompressed(64, 64)), 23u);
  EXPECT_EQ(Lines().front(), "H264IFrameDecoder: Compressed format not supported\n");
  EXPECT_EQ(component->SelectedFormat(), &CompInfoTable[17]);
  // No raster row for the output: 26.
  EXPECT_EQ(codec->SetInputOutputDataFormats(Compressed(3415, 32), Uncompressed(32, 2)), 26u);
  // The implementor refusing the formats.
  FakeImplementor::setTypesResult = -7;
  // Negotiation answers 5 here, not the 15 that MapError gives for -7: the implementor's code is
  // not passed through that map.
  EXPECT_EQ(codec->SetInputOutputDataFormats(Compressed(3410, 128), Uncompressed(128, 64)), 5u);
}

TEST_F(ComponentFixture, FramesThreadsAndDebugFace) {
  auto* in = new HostBuffer();
  auto* out = new HostBuffer();
  EXPECT_EQ(codec->ProcessFrame(in, out), 32u);
  EXPECT_EQ(Lines().back(), "Invalid Codec operation\n");
  // The codec is still not configured, yet the answer is 1 and not 32, so the buffer pointers are
  // checked before the configuration.
  EXPECT_EQ(codec->ProcessFrame(nullptr, out), 1u);
  EXPECT_EQ(Lines().back(), "Invalid buffer descriptors\n");
  uint32_t threads = 0;
  EXPECT_EQ(codec->GetAttribute(kAttrThreadCount, &threads), 32u);
  // The cast selects the 32-bit overload; a bare nullptr would not say which one is meant.
  EXPECT_EQ(codec->GetAttribute(kAttrName, static_cast<uint32_t*>(nullptr)), 1u);
  EXPECT_EQ(codec->SetAttribute(kAttrName, uint32_t(1)), 42u);
  uint16_t v16 = 0;
  EXPECT_EQ(codec->GetAttribute(kAttr9D9F7D11, &v16), 0u);
  EXPECT_EQ(v16, 65535);
  // This attribute answers 32 until a negotiation has succeeded; the same write is accepted
  // further down.
  EXPECT_EQ(codec->SetAttribute(kAttr5DDB94CE, uint16_t(100)), 32u);
  ASSERT_EQ(codec->SetInputOutputDataFormats(Compressed(3410, 128), Uncompressed(128, 64)), 0u);
  EXPECT_EQ(codec->SetAttribute(kAttrThreadCount, uint32_t(4)), 0u);
  EXPECT_EQ(codec->GetAttribute(kAttrThreadCount, &threads), 0u);
  EXPECT_EQ(threads, 4u);
  FakeImplementor::threadsResult = -2;
  EXPECT_EQ(codec->SetAttribute(kAttrThreadCount, uint32_t(4)), 5u);
  // threadsResult is still -2 here, so the 0 shows that this write does not depend on the
  // implementor's answer to a thread count.
  EXPECT_EQ(codec->SetAttribute(kAttr5DDB94CE, uint16_t(100)), 0u);
  EXPECT_EQ(codec->GetAttribute(kAttr5DDB94CE, &v16), 0u);
  EXPECT_EQ(v16, 100);
  EXPECT_EQ(codec->GetAttribute(kAttr174C05E3, &threads), 0u);
  EXPECT_EQ(threads, 16u);

  // Buffers: 720p, 8-bit 4:2:2, 2560 bytes a line.
  alignas(16) static uint8_t picture[2560 * 720 + 32];
  // The coded bytes stay zero, because the fake's Decode does not read its input.
  static uint8_t coded[64];
  in->Describe(coded, sizeof(coded), 0, 0);
  struct Case {
    const char* what;
    uint8_t* data;
    // Row bytes of 0 mean the buffer states no pitch, and the component's own 2560 counts. A frame
    // then needs 2560 x 720 = 1,843,200 bytes, and 1,843,199 are refused with 45. The unaligned
    // row starts 8 bytes in and still ends inside the array, which has 32 spare bytes.
    uint32_t size, rowBytes;
    int32_t decoderResult;
    uint32_t expected;
  } cases[] = {
      {"fits", picture, 2560 * 720, 0, 0, 0},
      {"pitch given", picture, 2560 * 720, 2560, 0, 0},
      {"unaligned", picture + 8, 2560 * 720, 0, 0, 8},
      {"null", nullptr, 2560 * 720, 0, 0, 36},
      {"too small", picture, 2560 * 720 - 1, 0, 0, 45},
      {"pitch below the row", picture, 2560 * 720, 2000, 0, 45},
      {"decoder -9", picture, 2560 * 720, 0, -9, 129},
      {"decoder -2", picture, 2560 * 720, 0, -2, 5},
      {"decoder -48", picture, 2560 * 720, 0, -48, 36},
      {"decoder -50", picture, 2560 * 720, 0, -50, 36},
  };
  for (const Case& c : cases) {
    // The results -9 and -2 come back as MapError translates them. For -50 MapError gives 0, but a
    // frame that failed must not report success, so 36 is expected.
    FakeImplementor::decodeResult = c.decoderResult;
    out->Describe(c.data, c.size, c.rowBytes, 0);
    EXPECT_EQ(codec->ProcessFrame(in, out), c.expected) << c.what;
  }
  IKXDebug* debug = nullptr;
  ASSERT_EQ(codec->QueryInterface(kIID_IKXDebug, reinterpret_cast<void**>(&debug)), 0u);
  uint32_t code = 0;
  EXPECT_EQ(debug->GetLastError(&code), 0u);
  // The code comes back through an unsigned variable, where -9 reads as 4294967287; the cast
  // restores the sign.
  EXPECT_EQ(int32_t(code), -9);
  EXPECT_EQ(debug->GetLastError(nullptr), 1u);
  char text[64];
  const std::string full = "text of -9";
  // The size must include the terminator: 10 bytes for a text of 10 characters are refused with 45
  // and leave an empty string, 11 are enough.
  EXPECT_EQ(debug->GetErrorText(-9, text, uint32_t(full.size())), 45u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(debug->GetErrorText(-9, text, uint32_t(full.size() + 1)), 0u);
  EXPECT_EQ(text, full);
  // Filled with x so that the empty string expected next can only come from a terminator written
  // by the refused call.
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(debug->GetErrorText(-56, text, sizeof(text)), 1u);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(debug->GetErrorText(7, text, sizeof(text)), 1u);
  debug->Release();
  for (uint32_t s : {85u, 90u, 91u, 92u, 96u, 98u}) {
    (void)s;
  }
  EXPECT_EQ(codec->NotOffered85(), 3u);
  EXPECT_EQ(codec->NotOffered98(), 3u);
  EXPECT_EQ(codec->GetFixedValueA(), 3u);
  // The argument is whichever of the two negotiated formats was built first; C++ leaves the order
  // in which the two arguments were evaluated open.
  EXPECT_EQ(codec->VerifyDataFormat(formats[0]), 3u);
  EXPECT_EQ(Lines().back(), "Invalid pointer\n");
  in->Release();
  out->Release();
}

TEST_F(ComponentFixture, CapabilityListTwentyObjectsInIdOrder) {
  IKXUnknown* list = nullptr;
  ASSERT_EQ(codec->GetCDFList(&list), 0u);
  ASSERT_NE(list, nullptr);
  std::vector<uint32_t> ids;
  // The host made these objects, so casting down to its concrete class is valid; that gives access
  // to the links and the recorded calls.
  for (HostDataFormat* f = static_cast<HostDataFormat*>(static_cast<IKXDataFormat*>(list)); f; f = f->Next()) {
    uint32_t id = 0;
    f->attributes.Take(kAttrId, &id);
    ids.push_back(id);
    // Each entry names the codec as decoder and nothing as encoder, which agrees with the refusal
    // of the encode direction.
    EXPECT_EQ(f->decodeIdentity, kCodecClassGuid);
    EXPECT_EQ(f->encodeIdentity, kNullGuid);
    // Every edit begun on the object must have been ended by the time the list is handed out.
    EXPECT_FALSE(f->editing);
  }
  std::vector<uint32_t> expected;
  for (uint32_t id = 3400; id < 3420; ++id) expected.push_back(id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(component->CapabilityList()->Index().GetCount(), 20u);
  // The writes of one object: 49, between begin and end, first id, last 833B6F4B.
  const HostDataFormat* first = static_cast<HostDataFormat*>(static_cast<IKXDataFormat*>(list));
  std::vector<std::string> writes;
  bool inEdit = false;
  for (const std::string& c : first->recorder.Calls()) {
    if (c == "BeginEdit") inEdit = true;
    // Stops at the first EndEdit, so a later edit of the same object would not be counted among
    // the 49 writes.
    if (c == "EndEdit") break;
    if (inEdit && c.rfind("Set ", 0) == 0) writes.push_back(c);
  }
  // Fatal on a mismatch, because the checks below index into the vector.
  ASSERT_EQ(writes.size(), 49u);
  EXPECT_EQ(writes.front(), "Set unsigned long " + GuidText(kAttrId));
  EXPECT_EQ(writes[1], "Set char*/256 " + GuidText(kAttrName));
  EXPECT_EQ(writes[43], "Set double " + GuidText(kAttrF1BCB44A));
  EXPECT_EQ(writes.back(), "Set unsigned long " + GuidText(kAttr833B6F4B));
  IKXUnknown* again = nullptr;
  ASSERT_EQ(codec->GetCDFList(&again), 0u);
  // The same list is handed out again. Neither pointer is released here, and the fixture still
  // expects its host object count to balance, so the caller gets no reference to drop.
  EXPECT_EQ(again, list);
  EXPECT_EQ(codec->GetCDFList(nullptr), 0u);
}

TEST(CapabilityList, CustomRasterVariantsAndRefusals) {
  const int64_t hostObjects = LiveHostObjects();
  HostUnknown* host = new HostUnknown();
  // Copies of table rows, so that the changes below leave CompInfoTable as it is for the other
  // tests.
  CompInfo_t records[3] = {CompInfoTable[0], CompInfoTable[0], CompInfoTable[12]};
  records[0].signalStandard = DF_SignalStandard_t(0x400);
  records[0].value0FE33945 = 960 * 720;
  records[1] = records[0];  // same id and raster: only the first counts
  {
    compression_capabilities caps(host->factory, records, 3, kCodecClassGuid, true, false);
    EXPECT_EQ(caps.RecordMapSize(), 2u);  // 3400 custom and 3412 720p
    EXPECT_TRUE(caps.BuildCdfList());
    // Two records give four entries, so a record can yield more than one format. Id 3400 is listed
    // at 3840 x 2160 for the value 2 but not for 1.
    EXPECT_EQ(caps.Index().GetCount(), 4u);
    EXPECT_EQ(caps.Index().GetCodecIdBySize(3400, 3840, 2160, 2), kCodecClassGuid);
    EXPECT_EQ(caps.Index().GetCodecIdBySize(3400, 3840, 2160, 1), kNullGuid);
    EXPECT_EQ(caps.Index().GetCodecIdByRaster(3412, 128, 8), kCodecClassGuid);
    auto resized = caps.MakeResized(records[0], 2048, 1080);
    // The field holds width times height: 960 x 720 in the source record, 2048 x 1080 = 2,211,840
    // in the resized one. A width of 2047 gives null instead of a record.
    EXPECT_EQ(resized->value0FE33945, 2048u * 1080u);
    EXPECT_EQ(caps.MakeResized(records[0], 2047, 1080), nullptr);
    // A second build only merges identities.
    EXPECT_TRUE(caps.BuildCdfList());
    EXPECT_EQ(caps.Index().GetCount(), 4u);
  }
  {
    // Same records, with the first of the two flags off: nothing is built, and publishing answers
    // 29.
    compression_capabilities none(host->factory, records, 3, kCodecClassGuid, false, false);
    EXPECT_FALSE(none.BuildCdfList());
    IKXUnknown* list = nullptr;
    EXPECT_EQ(none.PublishCdfList(&list), 29u);
  }
  {
    // Makes the host refuse to create data formats. This block comes last because nothing here
    // lifts the refusal again.
    host->factory->recorder.Refuse("CreateInstance", 0x80004005u, GuidText(kCLSID_DataFormat));
    compression_capabilities refused(host->factory, records, 3, kCodecClassGuid, true, false);
    EXPECT_FALSE(refused.BuildCdfList());
    EXPECT_EQ(refused.CreateCdfFromCompInfo(records[2]), nullptr);
  }
  host->Release();
  EXPECT_EQ(LiveHostObjects(), hostObjects);
}

TEST(Converter, RowLengths) {
  CTransmogrifier t;
  // Type 0x400 is packed in groups of 48 pixels to 128 bytes, rounded up: 1920 gives 40 groups and
  // 5120 bytes, 1280 gives 27 and 3456, 1921 gives 41 and 5248. For RGB it is components times
  // bytes each, such as 1920 x 3 x 2 = 11520. An expected 0 means that there is no row length.
  struct Case {
    uint32_t width, colorSpace, type, order;
    int32_t expected;
  } cases[] = {
      {1920, 8, 0x400, 2, 5120}, {1280, 8, 0x400, 2, 3456}, {1921, 8, 0x400, 2, 5248},
      {1920, 8, 1, 1, 3840},     {1920, 8, 4, 2, 7680},     {1920, 8, 3, 2, 0},
      {1920, 3, 1, 2, 0},        {1920, 2, 1, 4, 7680},     {1920, 2, 2, 0x80, 11520},
      {1920, 1, 0x20, 0, 7680},  {0xFFFFFFFFu, 8, 0x20, 0x200, 0},
      // RGB: 4 components only for the orders 0x1000, 0x800, 8 and 4, 3 for
      // 0x80 and 0x40, no row length for any other order.
      {1920, 2, 1, 8, 7680},     {1920, 2, 1, 0x800, 7680}, {1920, 2, 1, 0x1000, 7680},
      {1920, 2, 1, 0x40, 5760},  {1920, 2, 1, 1, 0},        {1920, 2, 1, 2, 0},
      {1920, 2, 1, 0x10, 0},     {1920, 2, 16, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(t.ComputeRowBytes(c.width, c.colorSpace, c.type, c.order), c.expected)
        << c.width << " " << c.colorSpace << " " << c.type << " " << c.order;
  // Raster rows.
  EXPECT_EQ(FindRasterRow(32, 1, 1), &RasterTable[22]);
  // All three keys must match: the same first two values with 1 as the third find row 22.
  EXPECT_EQ(FindRasterRow(32, 1, 2), nullptr);
  EXPECT_EQ(FindRasterRow(64, 2, 512), &RasterTable[47]);
  EXPECT_EQ(FindRasterRow(128, 4, 1024), &RasterTable[64]);
  EXPECT_EQ(FindRasterRow(2, 4, 16)->linesPerField, 120u);
}

TEST(FormatTables, ErrorMapAndDescription) {
  HostUnknown* host = new HostUnknown();
  void* out = nullptr;
  CKXMirelH264IFrameDecoder::SetImplementorFactory(&MakeFake);
  ASSERT_EQ(CKXMirelH264IFrameDecoder::CreateInstance(host, nullptr, kIID_ICodec, &out), 0u);
  auto* c = static_cast<CKXMirelH264IFrameDecoder*>(static_cast<ICodec*>(out));
  const std::pair<int32_t, int32_t> cases[] = {{-2, 5},  {-3, 16},  {-4, 13}, {-7, 15}, {-8, 11}, {-9, 129},
                                               {-49, 3}, {-1, 36},  {-55, 36}, {-50, 0}, {0, 0},  {-56, 0}};
  // A 0 is also the answer for codes without a translation, such as -50 and -56, so a caller can't
  // take it as proof of success.
  for (const auto& p : cases) EXPECT_EQ(c->MapError(p.first), p.second) << p.first;
  CodecDesc_t d{};
  c->GetCodecDescription(&d);
  EXPECT_EQ(d.compressedCount, 20u);
  EXPECT_EQ(d.uncompressedCount, 15u);
  EXPECT_EQ(d.secondMapCount, 0u);
  EXPECT_EQ(d.mapCount, 60u);
  EXPECT_EQ(d.secondMap, nullptr);
  EXPECT_EQ(FindCompInfo(3405, 32), &CompInfoTable[5]);
  // The id alone is not enough; 3405 is found with standard 32 and not with 64.
  EXPECT_EQ(FindCompInfo(3405, 64), nullptr);
  // Row 25 is 20 + 5: the rows for the twenty ids repeat in blocks, and 3405 is the sixth in each.
  EXPECT_EQ(FormatMapTable[25].firstUncompressed, 4u);  // 3405 at half resolution
  static_cast<ICodec*>(out)->Release();
  host->Release();
  // The factory is static, so it is reset here to keep the fake out of tests that run later.
  CKXMirelH264IFrameDecoder::SetImplementorFactory(nullptr);
}
