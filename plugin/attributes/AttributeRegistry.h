// The module-wide attribute registry: for one codec class and one attribute
// id, the type name of the member behind the attribute, its byte offset from
// the object's CKXUnknown base and its read-only flag. The module declares no
// attribute, so the registry stays empty; only the tests add entries.
#pragma once
#include <cstdint>
#include <map>
#include "plugin/QRFTypes.h"

struct AttributeKey {
  GUID codecClass;
  GUID attribute;
};

struct AttributeInfo {
  const char* typeName;  // compared as text, never by address
  int64_t memberOffset;  // from the start of the object's CKXUnknown base
  uint8_t readOnly;      // refuses writes while the object's attributes are locked
};

// GUID order: Data1, Data2, Data3, then bytes 0..3 and 4..7 of Data4 each
// read as one little-endian 32-bit number.
bool GuidLess(const GUID& a, const GUID& b);

struct AttributeKeyLess {
  bool operator()(const AttributeKey& a, const AttributeKey& b) const {
    if (GuidLess(a.codecClass, b.codecClass)) return true;
    if (GuidLess(b.codecClass, a.codecClass)) return false;
    return GuidLess(a.attribute, b.attribute);
  }
};

typedef std::map<AttributeKey, AttributeInfo, AttributeKeyLess> AttributeMap;

// The entry for the key, or null.
const AttributeInfo* FindAttribute(const GUID& codecClass, const GUID& attribute) noexcept;

// 1 when a value of type valueType may be written to a member of memberType.
uint32_t IsTypeCompatible(const char* valueType, const char* memberType) noexcept;

// Test access: nothing in the module adds entries.
void AddAttributeForTests(const AttributeKey& key, const AttributeInfo& info);
void ClearAttributesForTests();
