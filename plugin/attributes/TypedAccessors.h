// The typed attribute accessors of CKXUnknown: one getter template and one
// setter template, instantiated for every value type of the attribute
// interface. The registry decides which member an attribute reads or writes.
#pragma once
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include "AttributeRegistry.h"

namespace kxattr {

// The numeric value types take the converting setter; the enumerations,
// void* and _qrfBool the exact-type one.
template <class T>
constexpr bool kConverting = std::is_arithmetic<T>::value;

// Converts a value to the member's type: a double to an integer truncates
// toward zero (saturating where it does not fit), an integer to a double
// rounds to the nearest double.
template <class To, class From>
To Convert(From v) noexcept {
  if constexpr (std::is_floating_point<From>::value && std::is_integral<To>::value) {
    if (std::isnan(v)) return To(0);
    const double t = std::trunc(double(v));
    if (t <= double(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (t >= double(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(t);
  } else {
    return static_cast<To>(v);
  }
}

}  // namespace kxattr

template <class T>
uint32_t CKXUnknown::GetAttribute(const GUID& id, T* out) noexcept {
  if (!out) return kKxBadParameter;
  const AttributeInfo* entry = FindAttribute(codecClassGuid_, id);
  if (!entry) return kKxNotRegistered;
  if (!entry->typeName || std::strcmp(entry->typeName, AttributeTypeName<T>::value) != 0)
    return kKxTypeMismatch;
  std::memcpy(out, Member(entry->memberOffset), sizeof(T));
  return kKxOk;
}

template <class T>
uint32_t CKXUnknown::SetAttribute(const GUID& id, T value) noexcept {
  if constexpr (kxattr::kConverting<T>)
    return SetConverting(id, value);
  else
    return SetExact(id, value);
}

template <class T>
uint32_t CKXUnknown::SetExact(const GUID& id, T value) noexcept {
  const AttributeInfo* entry = FindAttribute(codecClassGuid_, id);
  if (!entry) return kKxNotRegistered;
  if (entry->readOnly && attributesLocked_) return kKxReadOnly;
  if (!entry->typeName || std::strcmp(entry->typeName, AttributeTypeName<T>::value) != 0)
    return kKxTypeMismatch;
  std::memcpy(Member(entry->memberOffset), &value, sizeof(T));
  return kKxOk;
}

template <class T>
uint32_t CKXUnknown::SetConverting(const GUID& id, T value) noexcept {
  const AttributeInfo* entry = FindAttribute(codecClassGuid_, id);
  if (!entry) return kKxNotRegistered;
  if (entry->readOnly && attributesLocked_) return kKxReadOnly;
  if (::IsTypeCompatible(AttributeTypeName<T>::value, entry->typeName) == 0) return kKxTypeMismatch;
  unsigned char* member = Member(entry->memberOffset);
  auto store = [&](auto converted) {
    std::memcpy(member, &converted, sizeof(converted));
    return uint32_t(kKxOk);
  };
  const char* name = entry->typeName;
  if (std::strcmp(name, "unsigned short") == 0) return store(kxattr::Convert<uint16_t>(value));
  if (std::strcmp(name, "short") == 0) return store(kxattr::Convert<int16_t>(value));
  if (std::strcmp(name, "unsigned long") == 0) return store(kxattr::Convert<uint32_t>(value));
  if (std::strcmp(name, "long") == 0) return store(kxattr::Convert<int32_t>(value));
  if (std::strcmp(name, "unsigned __int64") == 0) return store(kxattr::Convert<uint64_t>(value));
  if (std::strcmp(name, "__int64") == 0) return store(kxattr::Convert<int64_t>(value));
  if (std::strcmp(name, "double") == 0) return store(kxattr::Convert<double>(value));
  // signed char and unsigned char members are never written by these setters.
  return kKxTypeMismatch;
}
