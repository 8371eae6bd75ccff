// The value types of the host's component-object and data-format vocabulary,
// with fixed widths: the host's long is 32 bits and its __int64 64 bits on
// every platform we build for, so the interfaces use the fixed-width types.
//
// Every enumeration of the vocabulary is its own type (so the typed
// attribute operations overload on it) and 32 bits wide.
#pragma once
#include <cstdint>

#include "formats/DataFormats.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// Field by field: the 32-bit field, the two 16-bit fields, the eight bytes.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

constexpr GUID kNullGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The data-format enumerations and the 32-bit boolean are
// formats/DataFormats.h's; these are the framework's other value types.
#define QRF_DECLARE_ENUM(T) enum T : uint32_t {};
QRF_DECLARE_ENUM(AudioChannelType_t)
QRF_DECLARE_ENUM(IDataFormatType_t)
QRF_DECLARE_ENUM(AudioCompressionType_t)
QRF_DECLARE_ENUM(AudioCompressionFamily_t)
QRF_DECLARE_ENUM(AudioChannelMode_t)
QRF_DECLARE_ENUM(MediaStreamType_t)
QRF_DECLARE_ENUM(BD_BufferStatus_t)
QRF_DECLARE_ENUM(CodecOperation_t)
#undef QRF_DECLARE_ENUM

// The value types of the exact-type setters (attribute operations 3..31),
// in slot order.
#define QRF_EXACT_SET_TYPES(X)                                                              \
  X(AudioChannelType_t) X(DF_SampleType_t) X(AudioCompressionType_t)                        \
  X(AudioCompressionFamily_t) X(AudioChannelMode_t) X(MediaStreamType_t)                    \
  X(BD_BufferStatus_t) X(DF_BitRateType_t) X(DF_Profile_t) X(DF_Level_t) X(void*)           \
  X(CodecOperation_t) X(DF_FrameLayout_t) X(DF_BufferLineOrientation_t) X(DF_ColorSiting_t) \
  X(DF_AspectRatio_t) X(DF_ComponentRangeType_t) X(DF_CompressionFactorLabelType_t)         \
  X(DF_CompressionFamilyEnum_t) X(DF_CompressedFrameType_t) X(DF_CompressionType_t)         \
  X(DF_RasterGeometryType_t) X(DF_BufferFieldOrder_t) X(DF_ComponentType_t)                 \
  X(DF_SignalStandard_t) X(DF_Resolution_t) X(DF_ChromaSubSampling_t)                       \
  X(DF_ColorComponentOrder_t) X(DF_ColorSpace_t)

// The value types of the setters after the text setter (operations 33..42).
#define QRF_NUMERIC_TYPES(X)                                                           \
  X(_qrfBool) X(double) X(int64_t) X(uint64_t) X(int32_t) X(uint32_t) X(int16_t) X(uint16_t) \
  X(int8_t) X(uint8_t)

// The value types of the typed getters 43..72 (one more than the setters:
// IDataFormatType_t at 45).
#define QRF_ENUM_GET_TYPES(X)                                                               \
  X(AudioChannelType_t) X(DF_SampleType_t) X(IDataFormatType_t) X(AudioCompressionType_t)   \
  X(AudioCompressionFamily_t) X(AudioChannelMode_t) X(MediaStreamType_t)                    \
  X(BD_BufferStatus_t) X(DF_BitRateType_t) X(DF_Profile_t) X(DF_Level_t) X(void*)           \
  X(CodecOperation_t) X(DF_FrameLayout_t) X(DF_BufferLineOrientation_t) X(DF_ColorSiting_t) \
  X(DF_AspectRatio_t) X(DF_ComponentRangeType_t) X(DF_CompressionFactorLabelType_t)         \
  X(DF_CompressionFamilyEnum_t) X(DF_CompressedFrameType_t) X(DF_CompressionType_t)         \
  X(DF_RasterGeometryType_t) X(DF_BufferFieldOrder_t) X(DF_ComponentType_t)                 \
  X(DF_SignalStandard_t) X(DF_Resolution_t) X(DF_ChromaSubSampling_t)                       \
  X(DF_ColorComponentOrder_t) X(DF_ColorSpace_t)

// The type name of every attribute value type: the text an attribute
// registry entry records and the typed accessors compare. Our own names, the
// same on every compiler: numeric types as the host writes them, an
// enumeration as "enum " and its name.
template <class T>
struct AttributeTypeName;
#define QRF_TYPE_NAME(T, text) \
  template <>                  \
  struct AttributeTypeName<T> { static constexpr const char* value = text; };
QRF_TYPE_NAME(int8_t, "signed char")
QRF_TYPE_NAME(uint8_t, "unsigned char")
QRF_TYPE_NAME(int16_t, "short")
QRF_TYPE_NAME(uint16_t, "unsigned short")
QRF_TYPE_NAME(int32_t, "long")
QRF_TYPE_NAME(uint32_t, "unsigned long")
QRF_TYPE_NAME(int64_t, "__int64")
QRF_TYPE_NAME(uint64_t, "unsigned __int64")
QRF_TYPE_NAME(double, "double")
QRF_TYPE_NAME(void*, "void*")
QRF_TYPE_NAME(char*, "char*")
QRF_TYPE_NAME(_qrfBool, "enum _qrfBool")
#define QRF_ENUM_TYPE_NAME(T) QRF_TYPE_NAME(T, "enum " #T)
QRF_ENUM_TYPE_NAME(AudioChannelType_t)
QRF_ENUM_TYPE_NAME(DF_SampleType_t)
QRF_ENUM_TYPE_NAME(IDataFormatType_t)
QRF_ENUM_TYPE_NAME(AudioCompressionType_t)
QRF_ENUM_TYPE_NAME(AudioCompressionFamily_t)
QRF_ENUM_TYPE_NAME(AudioChannelMode_t)
QRF_ENUM_TYPE_NAME(MediaStreamType_t)
QRF_ENUM_TYPE_NAME(BD_BufferStatus_t)
QRF_ENUM_TYPE_NAME(DF_BitRateType_t)
QRF_ENUM_TYPE_NAME(DF_Profile_t)
QRF_ENUM_TYPE_NAME(DF_Level_t)
QRF_ENUM_TYPE_NAME(CodecOperation_t)
QRF_ENUM_TYPE_NAME(DF_FrameLayout_t)
QRF_ENUM_TYPE_NAME(DF_BufferLineOrientation_t)
QRF_ENUM_TYPE_NAME(DF_ColorSiting_t)
QRF_ENUM_TYPE_NAME(DF_AspectRatio_t)
QRF_ENUM_TYPE_NAME(DF_ComponentRangeType_t)
QRF_ENUM_TYPE_NAME(DF_CompressionFactorLabelType_t)
QRF_ENUM_TYPE_NAME(DF_CompressionFamilyEnum_t)
QRF_ENUM_TYPE_NAME(DF_CompressedFrameType_t)
QRF_ENUM_TYPE_NAME(DF_CompressionType_t)
QRF_ENUM_TYPE_NAME(DF_RasterGeometryType_t)
QRF_ENUM_TYPE_NAME(DF_BufferFieldOrder_t)
QRF_ENUM_TYPE_NAME(DF_ComponentType_t)
QRF_ENUM_TYPE_NAME(DF_SignalStandard_t)
QRF_ENUM_TYPE_NAME(DF_Resolution_t)
QRF_ENUM_TYPE_NAME(DF_ChromaSubSampling_t)
QRF_ENUM_TYPE_NAME(DF_ColorComponentOrder_t)
QRF_ENUM_TYPE_NAME(DF_ColorSpace_t)
#undef QRF_ENUM_TYPE_NAME
#undef QRF_TYPE_NAME
