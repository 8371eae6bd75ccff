// The attribute registry and the typed accessors, with entries only the
// tests add, and every ICodec attribute slot in its place.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "plugin/attributes/AttributeRegistry.h"
#include "plugin/Guids.h"
#include "plugin/KXUnknown.h"
#include "plugin/QRFInterfaces.h"

namespace {

// An object with one member of every kind the tests register.
class Probe : public CKXUnknown {
 public:
  // The registry is keyed by codec class and attribute id together, so the object must carry the
  // class the entries are added under. With any other class the lookups would answer 42.
  Probe() : CKXUnknown(nullptr) { codecClassGuid_ = kCodecClassGuid; }
  // A registry entry stores a member as a byte distance from the object's CKXUnknown part, so the
  // subtraction starts at that base, not at Probe itself. The cast keeps this right even if the
  // base does not lie at the start of the object.
  int64_t Offset(const void* member) const {
    return reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(static_cast<const CKXUnknown*>(this));
  }
  DF_Profile_t profile = DF_Profile_t(7);
  void* pointer = nullptr;
  int16_t s16 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  double dbl = 0;
  uint8_t u8 = 0;
  _qrfBool flag = kQrfFalse;
  // The 256 bytes match the largest size the text setter accepts below. The ten starting
  // characters let the getter be tried just under, at and above the text's length.
  char text[256] = "0123456789";
};

// Ids differ in their last byte alone, so n identifies an entry. 1 to 9 are registered by the
// fixture; 200 stands for an id that is not.
GUID Attr(uint8_t n) { return MakeGuid(0x11112222, 0x3333, 0x4444, 0, 0, 0, 0, 0, 0, 0, n); }

// Registry entries outlive a single test, so they are added before and cleared after it. They
// describe members of p, which gtest builds anew with the fixture for each test, so values written
// by one test do not reach the next.
struct Registry : ::testing::Test {
  void SetUp() override {
    auto add = [&](uint8_t n, const char* type, const void* member, bool readOnly) {
      AddAttributeForTests({kCodecClassGuid, Attr(n)}, {type, p.Offset(member), uint8_t(readOnly)});
    };
    // The type is recorded as text and must be spelled exactly as the accessors expect. "unsigned
    // long" names a 32-bit member here, whatever the width of long on the building platform.
    add(1, "enum DF_Profile_t", &p.profile, false);
    add(2, "void*", &p.pointer, false);
    add(3, "short", &p.s16, false);
    // The read-only flag takes effect only while the object is locked, so the setters still write
    // this entry before LockAttributes.
    add(4, "unsigned long", &p.u32, true);
    add(5, "__int64", &p.i64, false);
    add(6, "double", &p.dbl, false);
    add(7, "unsigned char", &p.u8, false);
    add(8, "enum _qrfBool", &p.flag, false);
    add(9, "char*", p.text, true);
  }
  void TearDown() override { ClearAttributesForTests(); }
  Probe p;
};

}  // namespace

TEST_F(Registry, TypedGettersAndExactSetters) {
  DF_Profile_t profile{};
  DF_Level_t level = DF_Level_t(99);
  EXPECT_EQ(p.GetAttribute(Attr(1), &profile), 0u);
  EXPECT_EQ(profile, DF_Profile_t(7));
  EXPECT_EQ(p.GetAttribute(Attr(1), &level), 43u);  // both 32-bit, not the same type
  // The 99 set beforehand shows that a refused read leaves the caller's variable alone.
  EXPECT_EQ(level, DF_Level_t(99));
  // The cast selects the overload, since a bare nullptr would fit many pointer types.
  EXPECT_EQ(p.GetAttribute(Attr(1), static_cast<DF_Profile_t*>(nullptr)), 1u);
  EXPECT_EQ(p.GetAttribute(Attr(200), &profile), 42u);
  int marker = 0;
  EXPECT_EQ(p.SetAttribute(Attr(2), static_cast<void*>(&marker)), 0u);
  void* back = nullptr;
  EXPECT_EQ(p.GetAttribute(Attr(2), &back), 0u);
  EXPECT_EQ(back, &marker);
  EXPECT_EQ(p.SetAttribute(Attr(8), kQrfTrue), 0u);
  EXPECT_EQ(p.flag, kQrfTrue);
  // A registered id with the wrong value type gives 43, while the next line's unknown id gives 42
  // for the same value.
  EXPECT_EQ(p.SetAttribute(Attr(1), DF_Level_t(3)), 43u);
  EXPECT_EQ(p.SetAttribute(Attr(200), DF_Level_t(3)), 42u);
}

TEST_F(Registry, ConvertingSetters) {
  EXPECT_EQ(p.SetAttribute(Attr(3), int8_t(-5)), 0u);
  EXPECT_EQ(p.s16, -5);
  EXPECT_EQ(p.SetAttribute(Attr(3), uint16_t(5)), 43u);  // same width, other signedness
  // The value is sign-extended before it is stored: 0xFFFF becomes 0xFFFFFFFF, where zero
  // extension would leave 0x0000FFFF.
  EXPECT_EQ(p.SetAttribute(Attr(4), int16_t(-1)), 0u);
  EXPECT_EQ(p.u32, 0xFFFFFFFFu);
  EXPECT_EQ(p.SetAttribute(Attr(4), int32_t(1)), 43u);  // same width, other signedness
  EXPECT_EQ(p.SetAttribute(Attr(5), int32_t(-7)), 0u);
  EXPECT_EQ(p.i64, -7);
  EXPECT_EQ(p.SetAttribute(Attr(5), 1.5), 43u);  // no double into an integer
  // 2^53 + 1 lies halfway between the doubles 2^53 and 2^53 + 2, and the tie goes to the even one,
  // 2^53.
  EXPECT_EQ(p.SetAttribute(Attr(6), int64_t((1ll << 53) + 1)), 0u);
  EXPECT_EQ(p.dbl, double(1ll << 53));  // rounded to the nearest double
  EXPECT_EQ(p.SetAttribute(Attr(6), -2.25), 0u);
  EXPECT_EQ(p.dbl, -2.25);
  EXPECT_EQ(p.SetAttribute(Attr(7), uint8_t(1)), 43u);  // a char member is never written
  EXPECT_EQ(p.u8, 0);
  // Read-only while locked.
  p.LockAttributes();
  EXPECT_EQ(p.SetAttribute(Attr(4), int16_t(3)), 46u);
  // The lock does not affect an entry registered as writable.
  EXPECT_EQ(p.SetAttribute(Attr(3), int8_t(3)), 0u);
  p.UnlockAttributes();
  EXPECT_EQ(p.SetAttribute(Attr(4), int16_t(3)), 0u);
  // Conversion truncates toward zero; rounding down would give -3.
  EXPECT_EQ(kxattr::Convert<int16_t>(-2.9), -2);
  // A value beyond the target's range is clamped to its limit. A plain C++ cast would be undefined
  // here.
  EXPECT_EQ(kxattr::Convert<int16_t>(1e30), INT16_MAX);
}

TEST_F(Registry, TextAccessors) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof(buffer));
  // On entry size is the buffer's capacity with the terminator included; on success it becomes the
  // number of characters copied without it. Capacity 10 for ten characters drops the last one and
  // reports 9, capacity 9 is refused with 45, and capacity 11 delivers all ten.
  uint32_t size = 10;
  EXPECT_EQ(p.GetAttribute(Attr(9), buffer, &size), 0u);
  EXPECT_STREQ(buffer, "012345678");
  EXPECT_EQ(size, 9u);
  size = 9;
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(p.GetAttribute(Attr(9), buffer, &size), 45u);
  // The refused call has not written even a partial text.
  EXPECT_EQ(buffer[0], 'x');
  size = 11;
  EXPECT_EQ(p.GetAttribute(Attr(9), buffer, &size), 0u);
  EXPECT_EQ(size, 10u);
  // For text the entry is looked up before the buffer is checked: a null buffer gives 42 with an
  // unknown id and 1 with a known one.
  EXPECT_EQ(p.GetAttribute(Attr(200), nullptr, &size), 42u);
  EXPECT_EQ(p.GetAttribute(Attr(9), nullptr, &size), 1u);
  EXPECT_EQ(p.GetAttribute(Attr(1), buffer, &size), 42u);  // another type: 42 for text
  // The size is judged against fixed limits, not the string's real length: 257 is too large (44)
  // and 0 too small (45).
  EXPECT_EQ(p.SetAttribute(Attr(9), "abcdef", 257u), 44u);
  EXPECT_EQ(p.SetAttribute(Attr(9), "abcdef", 0u), 45u);
  EXPECT_EQ(p.SetAttribute(Attr(9), nullptr, 10u), 1u);
  // The size counts the terminator, so 4 stores three characters and a zero.
  EXPECT_EQ(p.SetAttribute(Attr(9), "abcdef", 4u), 0u);
  EXPECT_STREQ(p.text, "abc");
  EXPECT_EQ(p.SetAttribute(Attr(9), "abcdef", 256u), 0u);
  p.LockAttributes();
  // Entry 9 is read-only too; the earlier writes passed because the object was not yet locked.
  EXPECT_EQ(p.SetAttribute(Attr(9), "z", 2u), 46u);
}

// Byte 0 of the last eight is the lowest of its 64-bit half, so a's half is 1 and b's is 0x100,
// which puts a first. A bytewise comparison would give the opposite order.
TEST(RegistryOrder, GuidHalvesReadLittleEndian) {
  const GUID a = MakeGuid(1, 2, 3, 0x01, 0, 0, 0, 0, 0, 0, 0);
  const GUID b = MakeGuid(1, 2, 3, 0, 0x01, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(GuidLess(a, b));
  EXPECT_FALSE(GuidLess(b, a));
  // The pairs run from value type to member type. Integers may widen across signedness, but not
  // narrow or change sign at equal width.
  struct Case {
    const char *value, *member;
    uint32_t expected;
  } cases[] = {
      {"signed char", "unsigned short", 1}, {"short", "unsigned long", 1}, {"long", "unsigned __int64", 1},
      {"unsigned long", "__int64", 1},      {"__int64", "double", 1},      {"enum DF_Level_t", "enum DF_Level_t", 1},
      {"short", "unsigned short", 0},       {"unsigned short", "short", 0}, {"unsigned long", "long", 0},
      {"long", "unsigned long", 0},         {"__int64", "unsigned __int64", 0}, {"double", "__int64", 0},
      {"unsigned char", "signed char", 0},  {"short", "signed char", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTypeCompatible(c.value, c.member), c.expected) << c.value << " -> " << c.member;
}

// Slot numbers of virtual operations (Itanium C++ ABI: a pointer to a
// virtual member holds 1 + the slot's byte offset).
template <class F>
size_t Slot(F f) {
  // Mirrors the two words of a member pointer; adj, the adjustment of this, plays no part in the
  // slot.
  struct Ptm {
    uintptr_t ptr, adj;
  } p;
  static_assert(sizeof(F) == sizeof(Ptm), "member pointer layout");
  std::memcpy(&p, &f, sizeof(p));
  // With 8-byte pointers, slot 3 is held as 25, and (25 - 1) / 8 gives 3 again.
  return (p.ptr - 1) / sizeof(void*);
}

// Callers built separately reach these operations by slot number, so inserting or reordering a
// virtual function shifts those after it and breaks them. The casts pick one overload by its exact
// signature.
TEST(CodecSlots, EveryOperationInItsSlot) {
  using S = uint32_t (ICodec::*)(const GUID&, DF_Profile_t);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, AudioChannelType_t)>(&ICodec::SetAttribute)), 3u);
  EXPECT_EQ(Slot(static_cast<S>(&ICodec::SetAttribute)), 11u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, void*)>(&ICodec::SetAttribute)), 13u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, DF_ColorSpace_t)>(&ICodec::SetAttribute)), 31u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, const char*, uint32_t)>(&ICodec::SetAttribute)), 32u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, _qrfBool)>(&ICodec::SetAttribute)), 33u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, double)>(&ICodec::SetAttribute)), 34u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, uint32_t)>(&ICodec::SetAttribute)), 38u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, uint16_t)>(&ICodec::SetAttribute)), 40u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, uint8_t)>(&ICodec::SetAttribute)), 42u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, AudioChannelType_t*)>(&ICodec::GetAttribute)), 43u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, IDataFormatType_t*)>(&ICodec::GetAttribute)), 45u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, void**)>(&ICodec::GetAttribute)), 54u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, DF_BufferLineOrientation_t*)>(&ICodec::GetAttribute)), 57u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, DF_ComponentRangeType_t*)>(&ICodec::GetAttribute)), 60u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, DF_ColorSpace_t*)>(&ICodec::GetAttribute)), 72u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, char*, uint32_t*)>(&ICodec::GetAttribute)), 73u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, _qrfBool*)>(&ICodec::GetAttribute)), 74u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, uint32_t*)>(&ICodec::GetAttribute)), 79u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, uint16_t*)>(&ICodec::GetAttribute)), 81u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, uint8_t*)>(&ICodec::GetAttribute)), 83u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(IKXDataFormat*, IKXDataFormat*)>(&ICodec::SetInputOutputDataFormats)), 84u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(IKXUnknown*, IKXUnknown*)>(&ICodec::ProcessFrame)), 86u);
  EXPECT_EQ(Slot(&ICodec::GetCDFList), 87u);
  // This setter sits apart from the other typed setters, though its getter is among the getters at
  // 45.
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(const GUID&, IDataFormatType_t)>(&ICodec::SetAttribute)), 93u);
  EXPECT_EQ(Slot(&ICodec::VerifyDataFormat), 94u);
  EXPECT_EQ(Slot(static_cast<uint32_t (ICodec::*)(IKXUnknown*, IKXUnknown*, IKXUnknown*)>(&ICodec::ProcessFrame)), 97u);
  EXPECT_EQ(Slot(&ICodec::EncodeFrameDirect), 99u);
  // Slots count within one interface, so numbers may recur: 87 is GetCDFList in ICodec and
  // AttachList in IKXDataFormat.
  EXPECT_EQ(Slot(&IKXDataFormat::IsValid), 88u);
  EXPECT_EQ(Slot(&IKXDataFormat::AttachList), 87u);
  EXPECT_EQ(Slot(&IKXDebugCallback::OutputFormatted), 7u);
  EXPECT_EQ(Slot(&IKXPluginDefinition::SetDescription), 6u);
}
