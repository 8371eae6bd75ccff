#include "KXUnknown.h"

#include <cstring>

#include "Guids.h"

CKXUnknown::CKXUnknown(IQRFUnknown* outer) : CQRFUnknown(outer) {}

CKXUnknown::~CKXUnknown() {
  logSink_.ReleaseInterface();
  debugCallback_.ReleaseInterface();
}

uint32_t CKXUnknown::Initialize(IQRFUnknown* host) {
  debugCallback_.ReleaseInterface();
  if (!host) return kQrfInvalidArg;
  const uint32_t result = host->QueryInterface(kIID_DebugCallback, debugCallback_.Receive());
  host_ = host;
  InterfaceHolder<IKXComponentFactory> factory;
  if (host->QueryInterface(kIID_ComponentFactory, factory.Receive()) != 0) return result;
  logSink_.ReleaseInterface();
  factory->CreateInstance(kCLSID_LogSink, nullptr, kIID_LogSink, logSink_.Receive());
  return result;
}

uint32_t CKXUnknown::CreateLogSink() {
  if (!host_) return kQrfInvalidArg;
  InterfaceHolder<IKXComponentFactory> factory;
  const uint32_t query = host_->QueryInterface(kIID_ComponentFactory, factory.Receive());
  if (query != 0) return query;
  logSink_.ReleaseInterface();
  return factory->CreateInstance(kCLSID_LogSink, nullptr, kIID_LogSink, logSink_.Receive());
}

void CKXUnknown::Log(uint32_t level, const char* text) {
  if (!text) return;
  if (!debugCallback_.Empty() && level == 1) debugCallback_.Peek()->Output(level, text);
  if (!logSink_.Empty()) logSink_.Peek()->Write(level, text);
}

void CKXUnknown::LogFormatted(uint32_t level, const char* format, ...) {
  if (!format) return;
  if (!debugCallback_.Empty() && level == 1) {
    va_list args;
    va_start(args, format);
    debugCallback_.Peek()->OutputFormatted(level, format, args);
    va_end(args);
  }
  if (!logSink_.Empty()) {
    va_list args;
    va_start(args, format);
    logSink_.Peek()->WriteFormatted(level, format, args);
    va_end(args);
  }
}

uint32_t CKXUnknown::IsTypeCompatible(const char* valueType, const char* memberType) {
  return ::IsTypeCompatible(valueType, memberType);
}

uint32_t CKXUnknown::GetAttribute(const GUID& id, char* buffer, uint32_t* size) {
  const AttributeInfo* entry = FindAttribute(codecClassGuid_, id);
  if (!entry) return kKxNotRegistered;
  if (!buffer || !size) return kKxBadParameter;
  if (!entry->typeName || std::strcmp(entry->typeName, AttributeTypeName<char*>::value) != 0)
    return kKxNotRegistered;
  // The member is a 256-character array holding a terminated text.
  const char* member = reinterpret_cast<const char*>(Member(entry->memberOffset));
  const uint32_t length = uint32_t(strnlen(member, 255));
  const uint32_t room = *size;
  if (length > room || room == 0) return kKxBufferTooSmall;
  const uint32_t copied = length < room ? length : room - 1;
  std::memcpy(buffer, member, copied);
  buffer[copied] = 0;
  *size = copied;
  return kKxOk;
}

uint32_t CKXUnknown::SetAttribute(const GUID& id, const char* text, uint32_t maxLength) {
  const AttributeInfo* entry = FindAttribute(codecClassGuid_, id);
  if (!entry) return kKxNotRegistered;
  if (entry->readOnly && attributesLocked_) return kKxReadOnly;
  if (maxLength > 256) return kKxTextTooLong;
  if (maxLength == 0) return kKxBufferTooSmall;
  if (!text) return kKxBadParameter;
  if (!entry->typeName || std::strcmp(entry->typeName, AttributeTypeName<char*>::value) != 0)
    return kKxNotRegistered;
  char* member = reinterpret_cast<char*>(Member(entry->memberOffset));
  const size_t copied = strnlen(text, maxLength - 1);
  std::memcpy(member, text, copied);
  member[copied] = 0;
  return kKxOk;
}
