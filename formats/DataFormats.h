// The host's data-format vocabulary: the DF_ enumerations whose values the
// module reads from the negotiated formats, with those values by name, and
// the groups of buffer field orders that place a picture the same way.
// Every layer (plug-in, engine, core, transform library) compares these
// codes through the names here. The vocabulary's other enumerations, whose
// values the module only copies, and its 32-bit boolean follow at the end:
// the format records (CompInfo.h) are made of them.
#pragma once

#include <cstdint>

// DF_BufferFieldOrder_t: how the fields of a picture lie in the buffer. The
// codes 1 to 32 describe interlaced buffers, 64 to 1024 progressive ones.
enum DF_BufferFieldOrder_t : uint32_t {
  kDfOrderInterleavedTopFirst = 1,        // fields interleaved, top field first
  kDfOrderInterleavedBottomFirst = 2,     // fields interleaved, bottom field first
  kDfOrderFirstFieldFirst = 4,            // separate fields, first field first
  kDfOrderSecondFieldFirst = 8,           // separate fields, second field first
  kDfOrderFirstFieldOnly = 16,            // the first field only
  kDfOrderSecondFieldOnly = 32,           // the second field only
  kDfOrderProgressive = 64,               // progressive frame (lines interleaved)
  kDfOrderProgressiveFirstFieldFirst = 128,
  kDfOrderProgressiveSecondFieldFirst = 256,
  kDfOrderProgressiveFirstFieldOnly = 512,
  kDfOrderProgressiveSecondFieldOnly = 1024,
};

// The placements the orders share.
constexpr bool DfFieldsInterleaved(uint32_t order) {
  return order == kDfOrderInterleavedTopFirst || order == kDfOrderInterleavedBottomFirst ||
         order == kDfOrderProgressive;
}
constexpr bool DfFirstFieldFirst(uint32_t order) {
  return order == kDfOrderFirstFieldFirst || order == kDfOrderProgressiveFirstFieldFirst;
}
constexpr bool DfSecondFieldFirst(uint32_t order) {
  return order == kDfOrderSecondFieldFirst || order == kDfOrderProgressiveSecondFieldFirst;
}
constexpr bool DfSeparateFields(uint32_t order) { return DfFirstFieldFirst(order) || DfSecondFieldFirst(order); }
constexpr bool DfFirstFieldOnly(uint32_t order) {
  return order == kDfOrderFirstFieldOnly || order == kDfOrderProgressiveFirstFieldOnly;
}
constexpr bool DfSecondFieldOnly(uint32_t order) {
  return order == kDfOrderSecondFieldOnly || order == kDfOrderProgressiveSecondFieldOnly;
}
constexpr bool DfOneField(uint32_t order) { return DfFirstFieldOnly(order) || DfSecondFieldOnly(order); }

enum DF_ChromaSubSampling_t : uint32_t { kDfChroma422 = 1, kDfChroma444 = 4, kDfChroma420 = 256 };

// RGB, and the two YCbCr codes (the decoder's pictures are Rec.709).
enum DF_ColorSpace_t : uint32_t { kDfColorSpaceRgb = 2, kDfColorSpaceRec601 = 4, kDfColorSpaceRec709 = 8 };

// The orders of packed 4:2:2 YCbCr.
enum DF_ColorComponentOrder_t : uint32_t { kDfOrderYCbYCr = 1, kDfOrderCbYCrY = 2 };

// The resolution divisor.
enum DF_Resolution_t : uint32_t { kDfResolutionFull = 1, kDfResolutionHalf = 2, kDfResolutionQuarter = 4 };

// 1 asks for the raster's own width (AVC-Intra 50 pictures are stretched to it).
enum DF_RasterGeometryType_t : uint32_t { kDfRasterGeometryRaster = 1 };

// The frame layout of the compressed format.
enum DF_FrameLayout_t : uint32_t { kDfFrameLayoutProgressive = 1 };

// The vocabulary's 32-bit boolean: 1 is set, anything else (0, 0x7FFFFFFF
// for "not supplied") is not.
enum _qrfBool : int32_t { kQrfFalse = 0, kQrfTrue = 1, kQrfUnset = 0x7FFFFFFF };

// Enumerations of the vocabulary whose values the module copies without
// naming them; each its own 32-bit type, so that the typed attribute
// operations overload on it.
enum DF_SampleType_t : uint32_t {};
enum DF_BitRateType_t : uint32_t {};
enum DF_Profile_t : uint32_t {};
enum DF_Level_t : uint32_t {};
enum DF_BufferLineOrientation_t : uint32_t {};
enum DF_ColorSiting_t : uint32_t {};
enum DF_AspectRatio_t : uint32_t {};
enum DF_ComponentRangeType_t : uint32_t {};
enum DF_CompressionFactorLabelType_t : uint32_t {};
enum DF_CompressionFamilyEnum_t : uint32_t {};
enum DF_CompressedFrameType_t : uint32_t {};
enum DF_CompressionType_t : uint32_t {};
enum DF_ComponentType_t : uint32_t {};
enum DF_SignalStandard_t : uint32_t {};
