/*
 * An ordered map ties a codec class and attribute id to the member behind it, and a fixed table
 * says which narrower integer types a member accepts. The typed accessors look the entry up first
 * and then compare types by name.
 */
#include "AttributeRegistry.h"

#include <cstring>

namespace {

// Created empty while the module's static objects are built, destroyed at
// unload; only searched in between.
AttributeMap& Registry() {
  static AttributeMap registry;
  return registry;
}
// Built at load, before the host can call the module.
const bool g_registryBuilt = (Registry(), true);

uint32_t LittleEndian32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

bool GuidLess(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  // This differs from comparing byte by byte: 01 00 00 02 reads as 0x02000001 and so sorts after
  // 02 00 00 01, which reads as 0x01000002.
  const uint32_t a0 = LittleEndian32(a.Data4), b0 = LittleEndian32(b.Data4);
  if (a0 != b0) return a0 < b0;
  return LittleEndian32(a.Data4 + 4) < LittleEndian32(b.Data4 + 4);
}

const AttributeInfo* FindAttribute(const GUID& codecClass, const GUID& attribute) noexcept {
  (void)g_registryBuilt;
  const AttributeMap& map = Registry();
  auto it = map.find(AttributeKey{codecClass, attribute});
  // The pointer leads into the map itself. Adding other entries leaves it valid; clearing the map
  // does not.
  return it == map.end() ? nullptr : &it->second;
}

// Identical names match first, even those outside the table. Otherwise only narrower integers
// pass, whatever their sign: "signed char" fits "unsigned short", but "long" does not fit
// "unsigned long".
uint32_t IsTypeCompatible(const char* valueType, const char* memberType) noexcept {
  if (!valueType || !memberType) return 0;
  if (std::strcmp(valueType, memberType) == 0) return 1;
  static const char* const k8[] = {"unsigned char", "signed char"};
  static const char* const k16[] = {"unsigned char", "signed char", "unsigned short", "short"};
  static const char* const k32[] = {"unsigned char", "signed char", "unsigned short",
                                    "short",         "long",        "unsigned long"};
  static const char* const k64[] = {"unsigned char", "signed char",     "unsigned short",
                                    "short",         "long",            "unsigned long",
                                    "unsigned __int64", "__int64"};
  struct Row {
    const char* member;
    const char* const* accepted;
    int count;
  };
  static const Row kRows[] = {
      {"unsigned short", k8, 2}, {"short", k8, 2},           {"unsigned long", k16, 4},
      {"long", k16, 4},          {"unsigned __int64", k32, 6}, {"__int64", k32, 6},
      {"double", k64, 8},
  };
  for (const Row& row : kRows) {
    if (!SameText(memberType, row.member)) continue;
    for (int i = 0; i < row.count; ++i)
      if (SameText(valueType, row.accepted[i])) return 1;
    return 0;
  }
  return 0;
}

// An existing entry for the key is overwritten. Only the typeName pointer is stored, so its text
// must outlive the entry.
void AddAttributeForTests(const AttributeKey& key, const AttributeInfo& info) {
  Registry()[key] = info;
}

void ClearAttributesForTests() { Registry().clear(); }
