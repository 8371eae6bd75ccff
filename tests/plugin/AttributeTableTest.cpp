// Every typed attribute operation of the codec interface, called the way the
// host calls it (through ICodec, on a component made by the module's class
// factory), against registry entries of every value type that only these
// tests add: each answer (0, 1, 42, 43, 46), the bytes each operation reads
// or writes, the conversions of the numeric setters, the read-only rule and
// the slot of every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "plugin/attributes/AttributeRegistry.h"
#include "plugin/Guids.h"
#include "host/HostObjects.h"
#include "plugin/KXMirelH264IFrameDecoder.h"
#include "plugin/KXUnknown.h"
#include "plugin/QRFInterfaces.h"
#include "plugin/QRFUnknown.h"

using namespace avcihost;

namespace {

// Which accessor stands behind a value type's two slots.
enum Family {
  kExact,       // enumerations, void*, _qrfBool: exact-type setter
  kConverting,  // the seven numeric types of the setter template
  kOwn,         // unsigned long and unsigned short: the component's own slots
  kMemberOnly,  // only ever a registered member's type, never a value type
};

typedef uint32_t (*SetFn)(ICodec*, const GUID&, const uint8_t* value);
typedef uint32_t (*GetFn)(ICodec*, const GUID&, uint8_t* out);
typedef uint32_t (*SetSlotFn)(ICodec*, size_t slot, const GUID&, const uint8_t* value);
typedef uint32_t (*GetSlotFn)(ICodec*, size_t slot, const GUID&, uint8_t* out);

template <class T>
uint32_t SetThrough(ICodec* c, const GUID& id, const uint8_t* value) {
  T v;
  std::memcpy(&v, value, sizeof(T));
  return c->SetAttribute(id, v);
}
template <class T>
uint32_t GetThrough(ICodec* c, const GUID& id, uint8_t* out) {
  return c->GetAttribute(id, reinterpret_cast<T*>(out));
}

// A call of vtable slot `slot` as a host built elsewhere makes it: the
// function in that slot with the interface pointer first.
template <class T>
uint32_t SetBySlot(ICodec* c, size_t slot, const GUID& id, const uint8_t* value) {
  typedef uint32_t (*Fn)(ICodec*, const GUID&, T);
  T v;
  std::memcpy(&v, value, sizeof(T));
  void* entry = (*reinterpret_cast<void***>(c))[slot];
  return reinterpret_cast<Fn>(entry)(c, id, v);
}
template <class T>
uint32_t GetBySlot(ICodec* c, size_t slot, const GUID& id, uint8_t* out) {
  typedef uint32_t (*Fn)(ICodec*, const GUID&, T*);
  void* entry = (*reinterpret_cast<void***>(c))[slot];
  return reinterpret_cast<Fn>(entry)(c, id, reinterpret_cast<T*>(out));
}

// Slot of a virtual operation (Itanium C++ ABI: a pointer to a virtual
// member holds 1 + the slot's byte offset in the vtable).
template <class F>
size_t VtableSlot(F f) {
  struct Ptm {
    uintptr_t ptr, adj;
  } p;
  static_assert(sizeof(F) == sizeof(Ptm), "member pointer layout");
  std::memcpy(&p, &f, sizeof(p));
  return (p.ptr - 1) / sizeof(void*);
}
template <class T>
size_t SetterSlot() {
  return VtableSlot(static_cast<uint32_t (ICodec::*)(const GUID&, T)>(&ICodec::SetAttribute));
}
template <class T>
size_t GetterSlot() {
  return VtableSlot(static_cast<uint32_t (ICodec::*)(const GUID&, T*)>(&ICodec::GetAttribute));
}

template <class T>
constexpr bool AccessorsNoexcept() {
  return noexcept(std::declval<CKXUnknown&>().GetAttribute(std::declval<const GUID&>(),
                                                           std::declval<T*>())) &&
         noexcept(std::declval<CKXUnknown&>().SetAttribute(std::declval<const GUID&>(),
                                                           std::declval<T>()));
}

struct Kind {
  const char* name;  // the type's name as a registry entry records it
  size_t width;      // bytes of the value and of its member
  size_t setSlot, getSlot;
  Family family;
  SetFn set;
  GetFn get;
  SetSlotFn setBySlot;
  GetSlotFn getBySlot;
  size_t (*setterSlot)();
  size_t (*getterSlot)();
  bool accessorsNoexcept;
};

#define KIND(T, text, setSlot, getSlot, family)                                            \
  Kind{text,          sizeof(T),     setSlot,          getSlot,          family,           \
       &SetThrough<T>, &GetThrough<T>, &SetBySlot<T>,    &GetBySlot<T>,    &SetterSlot<T>, \
       &GetterSlot<T>, AccessorsNoexcept<T>()}
#define MEMBER_ONLY(text) \
  Kind{text, 8, 0, 0, kMemberOnly, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true}

// Every value type of the typed attribute slots, with the setter's and the
// getter's ICodec slot, then registry texts that no value type has (near
// misses of real names among them: the names compare as whole texts).
const Kind kKinds[] = {
    KIND(AudioChannelType_t, "enum AudioChannelType_t", 3, 43, kExact),
    KIND(DF_SampleType_t, "enum DF_SampleType_t", 4, 44, kExact),
    KIND(IDataFormatType_t, "enum IDataFormatType_t", 93, 45, kExact),
    KIND(AudioCompressionType_t, "enum AudioCompressionType_t", 5, 46, kExact),
    KIND(AudioCompressionFamily_t, "enum AudioCompressionFamily_t", 6, 47, kExact),
    KIND(AudioChannelMode_t, "enum AudioChannelMode_t", 7, 48, kExact),
    KIND(MediaStreamType_t, "enum MediaStreamType_t", 8, 49, kExact),
    KIND(BD_BufferStatus_t, "enum BD_BufferStatus_t", 9, 50, kExact),
    KIND(DF_BitRateType_t, "enum DF_BitRateType_t", 10, 51, kExact),
    KIND(DF_Profile_t, "enum DF_Profile_t", 11, 52, kExact),
    KIND(DF_Level_t, "enum DF_Level_t", 12, 53, kExact),
    KIND(void*, "void*", 13, 54, kExact),
    KIND(CodecOperation_t, "enum CodecOperation_t", 14, 55, kExact),
    KIND(DF_FrameLayout_t, "enum DF_FrameLayout_t", 15, 56, kExact),
    KIND(DF_BufferLineOrientation_t, "enum DF_BufferLineOrientation_t", 16, 57, kExact),
    KIND(DF_ColorSiting_t, "enum DF_ColorSiting_t", 17, 58, kExact),
    KIND(DF_AspectRatio_t, "enum DF_AspectRatio_t", 18, 59, kExact),
    KIND(DF_ComponentRangeType_t, "enum DF_ComponentRangeType_t", 19, 60, kExact),
    KIND(DF_CompressionFactorLabelType_t, "enum DF_CompressionFactorLabelType_t", 20, 61, kExact),
    KIND(DF_CompressionFamilyEnum_t, "enum DF_CompressionFamilyEnum_t", 21, 62, kExact),
    KIND(DF_CompressedFrameType_t, "enum DF_CompressedFrameType_t", 22, 63, kExact),
    KIND(DF_CompressionType_t, "enum DF_CompressionType_t", 23, 64, kExact),
    KIND(DF_RasterGeometryType_t, "enum DF_RasterGeometryType_t", 24, 65, kExact),
    KIND(DF_BufferFieldOrder_t, "enum DF_BufferFieldOrder_t", 25, 66, kExact),
    KIND(DF_ComponentType_t, "enum DF_ComponentType_t", 26, 67, kExact),
    KIND(DF_SignalStandard_t, "enum DF_SignalStandard_t", 27, 68, kExact),
    KIND(DF_Resolution_t, "enum DF_Resolution_t", 28, 69, kExact),
    KIND(DF_ChromaSubSampling_t, "enum DF_ChromaSubSampling_t", 29, 70, kExact),
    KIND(DF_ColorComponentOrder_t, "enum DF_ColorComponentOrder_t", 30, 71, kExact),
    KIND(DF_ColorSpace_t, "enum DF_ColorSpace_t", 31, 72, kExact),
    KIND(_qrfBool, "enum _qrfBool", 33, 74, kExact),
    KIND(double, "double", 34, 75, kConverting),
    KIND(int64_t, "__int64", 35, 76, kConverting),
    KIND(uint64_t, "unsigned __int64", 36, 77, kConverting),
    KIND(int32_t, "long", 37, 78, kConverting),
    KIND(uint32_t, "unsigned long", 38, 79, kOwn),
    KIND(int16_t, "short", 39, 80, kConverting),
    KIND(uint16_t, "unsigned short", 40, 81, kOwn),
    KIND(int8_t, "signed char", 41, 82, kConverting),
    KIND(uint8_t, "unsigned char", 42, 83, kConverting),
    MEMBER_ONLY("char*"),
    MEMBER_ONLY("long "),
    MEMBER_ONLY("Double"),
    MEMBER_ONLY("unsigned __int6"),
    MEMBER_ONLY("enum DF_ColorSpace"),
    MEMBER_ONLY("enum DF_ColorSpace_t "),
};
#undef KIND
#undef MEMBER_ONLY
constexpr size_t kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);

size_t KindIndex(const std::string& name) {
  for (size_t i = 0; i < kKindCount; ++i)
    if (name == kKinds[i].name) return i;
  ADD_FAILURE() << "no kind " << name;
  return 0;
}
const Kind& KindNamed(const std::string& name) { return kKinds[KindIndex(name)]; }

// Attribute ids: the writable entry of kind i, its read-only twin, an id
// registered only under another codec class, and ids never registered.
GUID Writable(size_t i) { return MakeGuid(0xA77A0000u + uint32_t(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }
GUID ReadOnly(size_t i) { return MakeGuid(0xA77B0000u + uint32_t(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }
GUID ElsewhereOnly(size_t i) { return MakeGuid(0xA77C0000u + uint32_t(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }
GUID Unregistered(size_t i) { return MakeGuid(0xA77D0000u + uint32_t(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }
// The codec class of the "other" entries: the component's, one byte off.
constexpr GUID kOtherClass = MakeGuid(0x7B7CA55E, 0x59C8, 0x4D83, 0xB6, 0x82, 0x13, 0xC9, 0x9B, 0x92, 0xE0, 0x0C);

constexpr uint8_t kFill = 0xA5;   // the members' bytes before a setter call
constexpr uint8_t kOutFill = 0xEE;  // the caller's bytes before a getter call

// One member per kind, with room after it that no accessor may touch.
struct alignas(16) Cell {
  uint8_t b[16];
};

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
// The low `width` bytes of v, little-endian, as the value's bytes.
std::vector<uint8_t> Bytes(uint64_t v, size_t width) {
  std::vector<uint8_t> b(16, 0);
  std::memcpy(b.data(), &v, width);
  return b;
}

struct AccessorTable : ::testing::Test {
  void SetUp() override {
    host = new HostUnknown();
    void* f = nullptr;
    ASSERT_EQ(CreateClassFactory(&CKXMirelH264IFrameDecoder::CreateInstance, kIID_IQRFClassFactory, &f), 0u);
    factory = static_cast<IQRFClassFactory*>(f);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(host, nullptr, kIID_ICodec, &out), 0u);
    codec = static_cast<ICodec*>(out);
    object = static_cast<CKXMirelH264IFrameDecoder*>(codec);
    ASSERT_EQ(object->CodecClassGuid(), kCodecClassGuid);
    cells.resize(kKindCount);
    // Offsets count from the object's CKXUnknown part, which lies behind the
    // interface faces; the tests' members live in their own block.
    const uintptr_t base = reinterpret_cast<uintptr_t>(static_cast<CKXUnknown*>(object));
    for (size_t i = 0; i < kKindCount; ++i) {
      const int64_t offset = int64_t(reinterpret_cast<uintptr_t>(&cells[i]) - base);
      AddAttributeForTests({kCodecClassGuid, Writable(i)}, {kKinds[i].name, offset, 0});
      AddAttributeForTests({kCodecClassGuid, ReadOnly(i)}, {kKinds[i].name, offset, 1});
      AddAttributeForTests({kOtherClass, ElsewhereOnly(i)}, {kKinds[i].name, offset, 0});
    }
    Refill();
    logLines = AllLogLines(*host).size();
  }
  void TearDown() override {
    ClearAttributesForTests();
    if (host) {
      EXPECT_EQ(AllLogLines(*host).size(), logLines) << "the accessors log nothing";
    }
    if (codec) codec->Release();
    if (factory) factory->Release();
    if (host) host->Release();
  }
  void Refill() {
    for (Cell& c : cells) std::memset(c.b, kFill, sizeof(c.b));
  }
  // True when no member was touched since Refill; else says which.
  ::testing::AssertionResult Untouched() const {
    for (size_t i = 0; i < kKindCount; ++i)
      for (uint8_t b : cells[i].b)
        if (b != kFill) return ::testing::AssertionFailure() << "member " << kKinds[i].name << " written";
    return ::testing::AssertionSuccess();
  }
  // True when member m holds `expected` in its first `width` bytes and every
  // other byte of every member is as Refill left it.
  ::testing::AssertionResult Holds(size_t m, const std::vector<uint8_t>& expected, size_t width) const {
    for (size_t i = 0; i < kKindCount; ++i)
      for (size_t j = 0; j < sizeof(Cell); ++j) {
        const uint8_t want = (i == m && j < width) ? expected[j] : kFill;
        if (cells[i].b[j] != want)
          return ::testing::AssertionFailure() << "member " << kKinds[i].name << " byte " << j << " is "
                                               << int(cells[i].b[j]) << ", expected " << int(want);
      }
    return ::testing::AssertionSuccess();
  }

  HostUnknown* host = nullptr;
  IQRFClassFactory* factory = nullptr;
  ICodec* codec = nullptr;
  CKXMirelH264IFrameDecoder* object = nullptr;
  std::vector<Cell> cells;
  size_t logLines = 0;
};

// Answered by the accessor templates (not the component's own slots).
bool Templated(const Kind& k) { return k.family == kExact || k.family == kConverting; }

}  // namespace

// The module's own state: no entry at all. Every getter answers 1 for a
// null pointer and 42 otherwise, every setter 42, and nothing is written.
TEST_F(AccessorTable, EmptyRegistryAnswersOneOrFortyTwo) {
  ClearAttributesForTests();
  const std::vector<uint8_t> value(16, 0x5A);
  for (size_t k = 0; k < kKindCount; ++k) {
    const Kind& kind = kKinds[k];
    if (!Templated(kind)) continue;
    for (size_t e = 0; e < kKindCount; e += 7) {
      uint8_t out[16];
      std::memset(out, kOutFill, sizeof(out));
      EXPECT_EQ(kind.get(codec, Writable(e), out), 42u) << kind.name;
      EXPECT_EQ(kind.get(codec, Writable(e), nullptr), 1u) << kind.name;
      for (uint8_t b : out) ASSERT_EQ(b, kOutFill) << kind.name;
      EXPECT_EQ(kind.set(codec, Writable(e), value.data()), 42u) << kind.name;
    }
  }
  EXPECT_TRUE(Untouched());
}

// Every getter against an entry of every type: 0 with exactly the member's
// bytes for its own type, 43 for every other (however wide), 42 for an id
// that is not registered for the component's class, 1 for a null pointer
// before anything else. Getters ignore the read-only flag and the lock.
TEST_F(AccessorTable, GettersEveryTypeAgainstEveryEntry) {
  for (size_t i = 0; i < kKindCount; ++i)
    for (size_t j = 0; j < sizeof(Cell); ++j) cells[i].b[j] = uint8_t(0x11 * (j + 1) + i);
  const std::vector<Cell> before = cells;
  for (size_t g = 0; g < kKindCount; ++g) {
    const Kind& getter = kKinds[g];
    if (!Templated(getter)) continue;
    for (int locked = 0; locked < 2; ++locked) {
      if (locked) object->LockAttributes();
      for (size_t e = 0; e < kKindCount; ++e) {
        for (const GUID& id : {Writable(e), ReadOnly(e), ElsewhereOnly(e), Unregistered(e)}) {
          uint8_t out[16];
          std::memset(out, kOutFill, sizeof(out));
          const bool registered = id == Writable(e) || id == ReadOnly(e);
          const uint32_t expected = !registered ? 42u : e == g ? 0u : 43u;
          const uint32_t r = getter.get(codec, id, out);
          ASSERT_EQ(r, expected) << getter.name << " getter, entry " << kKinds[e].name
                                 << (id == ReadOnly(e) ? " (read-only)" : "") << (locked ? ", locked" : "");
          const size_t copied = r == 0 ? getter.width : 0;
          for (size_t j = 0; j < sizeof(out); ++j)
            ASSERT_EQ(out[j], j < copied ? cells[e].b[j] : kOutFill)
                << getter.name << " getter, entry " << kKinds[e].name << ", byte " << j;
          EXPECT_EQ(getter.get(codec, id, nullptr), 1u) << getter.name;
        }
      }
      if (locked) object->UnlockAttributes();
    }
  }
  for (size_t i = 0; i < kKindCount; ++i)
    EXPECT_EQ(std::memcmp(cells[i].b, before[i].b, sizeof(Cell)), 0) << "getter wrote " << kKinds[i].name;
}

// The component's unsigned long and unsigned short slots answer its own
// attributes and never look in the registry, even for an entry of their type.
TEST_F(AccessorTable, OwnSlotsNeverReachTheRegistry) {
  const std::vector<uint8_t> value(16, 0x33);
  for (const char* name : {"unsigned long", "unsigned short"}) {
    const Kind& own = KindNamed(name);
    const size_t e = KindIndex(name);
    uint8_t out[16];
    std::memset(out, kOutFill, sizeof(out));
    EXPECT_EQ(own.get(codec, Writable(e), out), 42u) << name;
    EXPECT_EQ(own.get(codec, Writable(e), nullptr), 1u) << name;
    EXPECT_EQ(out[0], kOutFill);
    EXPECT_EQ(own.set(codec, Writable(e), value.data()), 42u) << name;
  }
  EXPECT_TRUE(Untouched());
}

// Every exact-type setter against an entry of every type: the value's own
// bytes (4, or 8 for void*), unchanged and not checked against the
// enumeration, for an entry of exactly its type; 43 and nothing written for
// any other entry, two 32-bit enumerations included; 42 for an id not
// registered for the component's class.
TEST_F(AccessorTable, ExactSettersEveryTypeAgainstEveryEntry) {
  // Not a defined value of any enumeration; neither 0 nor 1 for _qrfBool.
  const std::vector<uint8_t> value = {0xC1, 0xC2, 0xC3, 0x74, 0xC5, 0xC6, 0xC7, 0xC8,
                                      0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0};
  size_t exactSetters = 0;
  for (size_t s = 0; s < kKindCount; ++s) {
    const Kind& setter = kKinds[s];
    if (setter.family != kExact) continue;
    ++exactSetters;
    for (size_t e = 0; e < kKindCount; ++e) {
      for (const GUID& id : {ElsewhereOnly(e), Unregistered(e)}) {
        Refill();
        ASSERT_EQ(setter.set(codec, id, value.data()), 42u) << setter.name << " setter";
        ASSERT_TRUE(Untouched()) << setter.name << " setter";
      }
      Refill();
      const uint32_t r = setter.set(codec, Writable(e), value.data());
      ASSERT_EQ(r, e == s ? 0u : 43u) << setter.name << " setter, entry " << kKinds[e].name;
      if (r == 0)
        ASSERT_TRUE(Holds(e, value, setter.width)) << setter.name << " setter";
      else
        ASSERT_TRUE(Untouched()) << setter.name << " setter, entry " << kKinds[e].name;
    }
  }
  EXPECT_EQ(exactSetters, 31u);
  // The boolean is a 32-bit enumeration: 7 stays 7.
  Refill();
  const size_t b = KindIndex("enum _qrfBool");
  EXPECT_EQ(codec->SetAttribute(Writable(b), _qrfBool(7)), 0u);
  EXPECT_TRUE(Holds(b, Bytes(7, 4), 4));
}

namespace {

// What a converting setter writes into each member type it accepts; every
// entry not listed answers 43 and is left as it was.
struct ConvertRow {
  const char* value;       // the setter's type
  uint64_t bits;           // the value passed, low bytes of this
  struct Written {
    const char* member;
    uint64_t bits;         // the member's bytes afterwards, low bytes of this
  };
  std::vector<Written> written;
};

const uint64_t kAllOnes = ~uint64_t(0);

}  // namespace

// Every converting setter against an entry of every type, with the result
// and the bytes written for each: the same type unchanged, a signed value
// sign-extended into any wider integer member (two's complement into an
// unsigned one), unsigned char zero-extended, any integer into double
// rounded to the nearest; never into a narrower member, never between the
// two signednesses of one width, never a double into an integer, and never
// into a signed char or unsigned char member, not even of its own type.
TEST_F(AccessorTable, ConvertingSettersEveryTypeAgainstEveryEntry) {
  const std::vector<ConvertRow> rows = {
      {"double", Bits(-2.5), {{"double", Bits(-2.5)}}},
      {"__int64", uint64_t(-(int64_t(1) << 53) - 1),
       {{"__int64", uint64_t(-(int64_t(1) << 53) - 1)}, {"double", Bits(-9007199254740992.0)}}},
      {"unsigned __int64", kAllOnes, {{"unsigned __int64", kAllOnes}, {"double", Bits(18446744073709551616.0)}}},
      {"long", 0x80000000u,
       {{"long", 0x80000000u},
        {"__int64", 0xFFFFFFFF80000000u},
        {"unsigned __int64", 0xFFFFFFFF80000000u},
        {"double", Bits(-2147483648.0)}}},
      {"short", 0xFFFF,
       {{"short", 0xFFFF},
        {"long", 0xFFFFFFFFu},
        {"unsigned long", 0xFFFFFFFFu},
        {"__int64", kAllOnes},
        {"unsigned __int64", kAllOnes},
        {"double", Bits(-1.0)}}},
      {"signed char", 0x80,
       {{"short", 0xFF80},
        {"unsigned short", 0xFF80},  // 65408
        {"long", 0xFFFFFF80u},
        {"unsigned long", 0xFFFFFF80u},
        {"__int64", 0xFFFFFFFFFFFFFF80u},
        {"unsigned __int64", 0xFFFFFFFFFFFFFF80u},
        {"double", Bits(-128.0)}}},
      {"unsigned char", 200,
       {{"short", 200},
        {"unsigned short", 200},
        {"long", 200},
        {"unsigned long", 200},
        {"__int64", 200},
        {"unsigned __int64", 200},
        {"double", Bits(200.0)}}},
  };
  size_t convertingSetters = 0;
  for (const ConvertRow& row : rows) {
    const Kind& setter = KindNamed(row.value);
    ASSERT_EQ(setter.family, kConverting) << row.value;
    ++convertingSetters;
    const std::vector<uint8_t> value = Bytes(row.bits, setter.width);
    for (size_t e = 0; e < kKindCount; ++e) {
      for (const GUID& id : {ElsewhereOnly(e), Unregistered(e)}) {
        Refill();
        ASSERT_EQ(setter.set(codec, id, value.data()), 42u) << row.value << " setter";
        ASSERT_TRUE(Untouched()) << row.value << " setter";
      }
      const ConvertRow::Written* expected = nullptr;
      for (const ConvertRow::Written& w : row.written)
        if (kKinds[e].name == std::string(w.member)) expected = &w;
      Refill();
      const uint32_t r = setter.set(codec, Writable(e), value.data());
      ASSERT_EQ(r, expected ? 0u : 43u) << row.value << " setter, entry " << kKinds[e].name;
      if (expected)
        ASSERT_TRUE(Holds(e, Bytes(expected->bits, kKinds[e].width), kKinds[e].width))
            << row.value << " setter, entry " << kKinds[e].name;
      else
        ASSERT_TRUE(Untouched()) << row.value << " setter, entry " << kKinds[e].name;
    }
  }
  EXPECT_EQ(convertingSetters, 7u);
}

// Values at the edges of each conversion, through the same slots.
TEST_F(AccessorTable, ConversionEdges) {
  const uint64_t k2p53 = uint64_t(1) << 53, k2p63 = uint64_t(1) << 63;
  struct Case {
    const char* value;
    uint64_t bits;
    const char* member;
    uint64_t written;
  } cases[] = {
      // Integers of 32 bits or fewer are exact in a double.
      {"long", 0x7FFFFFFF, "double", Bits(2147483647.0)},
      {"short", 0x7FFF, "double", Bits(32767.0)},
      {"short", 0x8000, "unsigned long", 0xFFFF8000u},
      {"unsigned char", 0xFF, "unsigned short", 0x00FF},
      {"unsigned char", 0xFF, "__int64", 0xFF},
      {"signed char", 0x7F, "unsigned long", 0x7F},
      {"signed char", 0xFF, "unsigned __int64", kAllOnes},
      {"long", 0xFFFFFFFF, "unsigned __int64", kAllOnes},
      // 64-bit integers round to the nearest double, ties to even.
      {"__int64", k2p53 + 1, "double", Bits(9007199254740992.0)},
      {"__int64", k2p53 + 3, "double", Bits(9007199254740996.0)},
      {"__int64", k2p53 + 5, "double", Bits(9007199254740996.0)},
      {"__int64", uint64_t(std::numeric_limits<int64_t>::min()), "double", Bits(-9223372036854775808.0)},
      {"__int64", uint64_t(std::numeric_limits<int64_t>::max()), "double", Bits(9223372036854775808.0)},
      {"unsigned __int64", k2p63 + 1024, "double", Bits(9223372036854775808.0)},
      {"unsigned __int64", k2p63 + 1025, "double", Bits(9223372036854777856.0)},
      {"unsigned __int64", k2p63 + 3072, "double", Bits(9223372036854779904.0)},
      {"unsigned __int64", kAllOnes, "double", Bits(18446744073709551616.0)},
      // A double into a double keeps its bits: signalling NaN, -0.
      {"double", 0x7FF0000000000001u, "double", 0x7FF0000000000001u},
      {"double", 0x8000000000000000u, "double", 0x8000000000000000u},
      {"double", 0xFFF8DEADBEEF0001u, "double", 0xFFF8DEADBEEF0001u},
  };
  for (const Case& c : cases) {
    const Kind& setter = KindNamed(c.value);
    const size_t m = KindIndex(c.member);
    Refill();
    EXPECT_EQ(setter.set(codec, Writable(m), Bytes(c.bits, setter.width).data()), 0u)
        << c.value << " " << c.bits << " into " << c.member;
    EXPECT_TRUE(Holds(m, Bytes(c.written, kKinds[m].width), kKinds[m].width))
        << c.value << " " << c.bits << " into " << c.member;
  }
}

// The helper behind the conversions: a double into an integer truncates
// toward zero (and stays inside the type), an integer into a double rounds
// to the nearest. The setters never take a double into an integer member;
// the helper still defines that direction.
TEST(AttributeConversion, TruncationAndRounding) {
  struct ToLong {
    double in;
    int32_t out;
  } toLong[] = {
      {2.9, 2},   {-2.9, -2}, {-0.999, 0}, {0.5, 0}, {2147483647.9, 2147483647},
      {-2147483648.9, std::numeric_limits<int32_t>::min()}, {1e300, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()}, {std::nan(""), 0},
  };
  for (const ToLong& c : toLong) EXPECT_EQ(kxattr::Convert<int32_t>(c.in), c.out) << c.in;
  EXPECT_EQ(kxattr::Convert<int16_t>(-32768.7), -32768);
  EXPECT_EQ(kxattr::Convert<uint16_t>(65535.99), 65535);
  EXPECT_EQ(kxattr::Convert<uint16_t>(-1.5), 0);
  EXPECT_EQ(kxattr::Convert<uint32_t>(4294967295.5), 4294967295u);
  EXPECT_EQ(kxattr::Convert<int64_t>(-9007199254740993.0), -9007199254740992ll);
  EXPECT_EQ(kxattr::Convert<int64_t>(1e19), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(kxattr::Convert<uint64_t>(1e19), 10000000000000000000ull);
  EXPECT_EQ(kxattr::Convert<double>(int64_t((1ll << 53) + 1)), 9007199254740992.0);
  EXPECT_EQ(kxattr::Convert<double>(uint64_t((1ull << 63) + 1025)), 9223372036854777856.0);
  EXPECT_EQ(kxattr::Convert<double>(int32_t(-7)), -7.0);
}

// Read-only entries: written while the object is not locked; while it is,
// 46 for every setter and nothing written, ahead of a type mismatch (43) but
// after a missing entry (42); a writable entry is still written, and a
// read-only one read.
TEST_F(AccessorTable, ReadOnlyWhileLocked) {
  const std::vector<uint8_t> value = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                      0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t s = 0; s < kKindCount; ++s) {
    const Kind& setter = kKinds[s];
    if (!Templated(setter)) continue;
    // A member the setter writes, and one it refuses.
    const bool charValue = setter.family == kConverting && setter.width == 1;
    const size_t fits = charValue ? KindIndex("short") : s;
    const size_t refuses = setter.family == kExact ? KindIndex("double") : KindIndex("enum DF_ColorSpace_t");
    // 1 from a character setter lands in the short member as 1.
    const std::vector<uint8_t> written = charValue ? Bytes(1, 2) : value;
    const size_t width = kKinds[fits].width;

    Refill();
    ASSERT_EQ(setter.set(codec, ReadOnly(fits), value.data()), 0u) << setter.name << ", not locked";
    ASSERT_TRUE(Holds(fits, written, width)) << setter.name;

    object->LockAttributes();
    Refill();
    EXPECT_EQ(setter.set(codec, ReadOnly(fits), value.data()), 46u) << setter.name;
    EXPECT_EQ(setter.set(codec, ReadOnly(refuses), value.data()), 46u) << setter.name << ", other type";
    EXPECT_EQ(setter.set(codec, Unregistered(fits), value.data()), 42u) << setter.name;
    EXPECT_EQ(setter.set(codec, ElsewhereOnly(fits), value.data()), 42u) << setter.name;
    EXPECT_TRUE(Untouched()) << setter.name;
    EXPECT_EQ(setter.set(codec, Writable(refuses), value.data()), 43u) << setter.name;
    EXPECT_EQ(setter.set(codec, Writable(fits), value.data()), 0u) << setter.name << ", writable entry";
    EXPECT_TRUE(Holds(fits, written, width)) << setter.name;
    uint8_t out[16];
    std::memset(out, kOutFill, sizeof(out));
    if (Templated(kKinds[fits])) {
      EXPECT_EQ(kKinds[fits].get(codec, ReadOnly(fits), out), 0u) << setter.name;
      EXPECT_EQ(std::memcmp(out, written.data(), width), 0) << setter.name;
    }

    object->UnlockAttributes();
    Refill();
    EXPECT_EQ(setter.set(codec, ReadOnly(fits), value.data()), 0u) << setter.name << ", unlocked again";
    EXPECT_TRUE(Holds(fits, written, width)) << setter.name;
  }
}

// The slot of every typed attribute operation of ICodec, as the host's table
// of the codec interface gives it, and a call of each slot number as a host
// makes it reaching the operation of that type.
TEST_F(AccessorTable, EveryOperationInItsSlot) {
  size_t setters = 0, getters = 0;
  for (size_t k = 0; k < kKindCount; ++k) {
    const Kind& kind = kKinds[k];
    if (kind.family == kMemberOnly) continue;
    EXPECT_EQ(kind.setterSlot(), kind.setSlot) << kind.name << " setter";
    EXPECT_EQ(kind.getterSlot(), kind.getSlot) << kind.name << " getter";
    ++setters;
    ++getters;
    if (kind.family == kOwn) continue;
    // By slot number: the same answer and bytes as the typed call, for every entry.
    const std::vector<uint8_t> value(16, 0x42);
    for (size_t e = 0; e < kKindCount; ++e) {
      Refill();
      const uint32_t typed = kind.set(codec, Writable(e), value.data());
      const std::vector<Cell> afterTyped = cells;
      Refill();
      EXPECT_EQ(kind.setBySlot(codec, kind.setSlot, Writable(e), value.data()), typed)
          << "slot " << kind.setSlot << ", entry " << kKinds[e].name;
      EXPECT_EQ(std::memcmp(afterTyped.data(), cells.data(), cells.size() * sizeof(Cell)), 0)
          << "slot " << kind.setSlot;
      uint8_t a[16], b[16];
      std::memset(a, kOutFill, 16);
      std::memset(b, kOutFill, 16);
      EXPECT_EQ(kind.getBySlot(codec, kind.getSlot, Writable(e), a), kind.get(codec, Writable(e), b))
          << "slot " << kind.getSlot << ", entry " << kKinds[e].name;
      EXPECT_EQ(std::memcmp(a, b, 16), 0) << "slot " << kind.getSlot;
    }
  }
  EXPECT_EQ(setters, 40u);  // 3..31 and 33..42 but 32 (text), and 93
  EXPECT_EQ(getters, 40u);  // 43..83 but 73 (text)
  EXPECT_EQ(VtableSlot(static_cast<uint32_t (ICodec::*)(const GUID&, const char*, uint32_t)>(&ICodec::SetAttribute)), 32u);
  EXPECT_EQ(VtableSlot(static_cast<uint32_t (ICodec::*)(const GUID&, char*, uint32_t*)>(&ICodec::GetAttribute)), 73u);
  // No two operations share a slot.
  std::vector<size_t> slots;
  for (const Kind& kind : kKinds)
    if (kind.family != kMemberOnly) slots.insert(slots.end(), {kind.setSlot, kind.getSlot});
  slots.insert(slots.end(), {32, 73});
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());
}

// The compatibility rule over every pair of value and member type: an
// integer into a wider integer member whatever the signedness of either,
// any integer into a double, the same name into itself (enumerations too),
// nothing else. Rows are the value's type, columns the member's, in the
// order sc, uc, s, us, l, ul, i64, u64, d.
TEST(AttributeCompatibility, EveryPair) {
  const char* const numeric[] = {"signed char", "unsigned char", "short", "unsigned short", "long",
                                 "unsigned long", "__int64", "unsigned __int64", "double"};
  const char* const accepts[] = {
      "101111111",  // signed char
      "011111111",  // unsigned char
      "001011111",  // short
      "000111111",  // unsigned short
      "000010111",  // long
      "000001111",  // unsigned long
      "000000101",  // __int64
      "000000011",  // unsigned __int64
      "000000001",  // double
  };
  for (int v = 0; v < 9; ++v)
    for (int m = 0; m < 9; ++m)
      EXPECT_EQ(CKXUnknown::IsTypeCompatible(numeric[v], numeric[m]), uint32_t(accepts[v][m] - '0'))
          << numeric[v] << " into " << numeric[m];
  // Other names: only the identical text, compared whole and case-sensitive.
  const char* const others[] = {"enum DF_ColorSpace_t", "enum _qrfBool", "void*", "char*", "Double", "long "};
  for (const char* o : others) {
    EXPECT_EQ(CKXUnknown::IsTypeCompatible(o, o), 1u) << o;
    for (const char* n : numeric) {
      EXPECT_EQ(CKXUnknown::IsTypeCompatible(o, n), 0u) << o << " into " << n;
      EXPECT_EQ(CKXUnknown::IsTypeCompatible(n, o), 0u) << n << " into " << o;
    }
  }
  EXPECT_EQ(CKXUnknown::IsTypeCompatible("enum DF_ColorSiting_t", "enum DF_ColorSpace_t"), 0u);
  EXPECT_EQ(CKXUnknown::IsTypeCompatible("long", "long "), 0u);
  EXPECT_EQ(CKXUnknown::IsTypeCompatible("short", "Long"), 0u);
}

// No typed accessor lets an exception out: every instance is noexcept.
TEST(AttributeAccessors, NoExceptionLeaves) {
  for (const Kind& kind : kKinds)
    if (Templated(kind)) {
      EXPECT_TRUE(kind.accessorsNoexcept) << kind.name;
    }
}
