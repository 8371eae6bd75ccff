/*
 * Turns a format request and the result of the processor test into a newly built formatter,
 * resampler or DCT. Formatter requests first select a table row through static functions that read
 * no object state, then run one of the row's two makers; resamplers and DCTs are picked by direct
 * branches. useBase chooses the plain or the SIMD form in every create call, while rgbSource
 * steers only the formatter ones, so both must be set before the call they are meant to affect.
 */
#include "transform/TransformFactory.h"

#include <new>

#include "transform/ProcessorTest.h"
#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"

namespace {

bool CsMatches(CsMatch m, uint32_t cs) {
  switch (m) {
    case CsMatch::kRgb: return cs == 2;
    case CsMatch::kYuv: return cs == 4 || cs == 8;
    // Wider than kYuv: a value such as 0 matches here but not there.
    case CsMatch::kNotRgb: return cs != 2;
    case CsMatch::kAny: return true;
  }
  return false;
}

}  // namespace

CTransformFactory::CTransformFactory() {
  const bool simd = DetectSIMDSupport();
  valid = 1;
  rgbSource = 0;
  useBase = simd ? 0 : 1;
}

const OutputFormatterRow* CTransformFactory::SelectOutputFormatter(uint32_t rgbSource,
                                                                   uint32_t componentType,
                                                                   uint32_t resolution,
                                                                   uint32_t tenBitIn,
                                                                   uint32_t colorSpace) {
  // The order of the tests decides which arguments count: rgbSource hides tenBitIn and resolution,
  // and tenBitIn 0 hides resolution. With 0, 1 and resolution 2 the result is kReduced.
  const OutputTable t = rgbSource ? OutputTable::kRgbSource
                        : tenBitIn == 0 ? OutputTable::kEightBitIn
                        : resolution != 1 ? OutputTable::kReduced
                                          : OutputTable::kTenBitIn;
  for (uint32_t i = 0; i < kOutputFormatterRowCount; ++i) {
    const OutputFormatterRow& r = kOutputFormatterRows[i];
    if (r.table != t || !CsMatches(r.colorSpace, colorSpace)) continue;
    if (r.componentType != kAnyComponentType && r.componentType != componentType) continue;
    // A matching row without a name ends the search with null. Going on instead would let a later,
    // wider row accept the combination that this one refuses.
    return r.baseName ? &r : nullptr;
  }
  return nullptr;
}

bool CTransformFactory::Produces(uint32_t rgbSource, uint32_t componentType, uint32_t resolution,
                                 uint32_t tenBitIn, uint32_t colorSpace) {
  const OutputFormatterRow* r =
      SelectOutputFormatter(rgbSource, componentType, resolution, tenBitIn, colorSpace);
  // Both makers are required, so the answer does not depend on useBase or the processor, and
  // nothing is constructed to find it.
  return r && r->makeBase && r->makeOpt;
}

const InputFormatterRow* CTransformFactory::SelectInputFormatter(uint32_t rgbSource,
                                                                 uint32_t componentType,
                                                                 uint32_t colorSpace) {
  for (uint32_t i = 0; i < kInputFormatterRowCount; ++i) {
    const InputFormatterRow& r = kInputFormatterRows[i];
    // The request's flag may be any nonzero number, so it is reduced to a bool before the
    // comparison; a raw 2 would never equal true.
    if (r.rgbSource != (rgbSource != 0) || !CsMatches(r.colorSpace, colorSpace)) continue;
    if (r.componentType != componentType) continue;
    return &r;
  }
  return nullptr;
}

CDCTOutputFormatter* CTransformFactory::CreateOutputFormatter(uint32_t componentType,
                                                              uint32_t resolution,
                                                              uint32_t tenBitIn,
                                                              uint32_t colorSpace) const {
  const OutputFormatterRow* r =
      SelectOutputFormatter(rgbSource, componentType, resolution, tenBitIn, colorSpace);
  if (!r) return nullptr;
  const OutputFormatterMaker make = useBase ? r->makeBase : r->makeOpt;
  // A row can be selected and still have no maker for the chosen form; the caller then gets null,
  // as for an unknown combination.
  return make ? make() : nullptr;
}

CDCTInputFormatter* CTransformFactory::CreateInputFormatter(uint32_t componentType,
                                                            uint32_t colorSpace) const {
  const InputFormatterRow* r = SelectInputFormatter(rgbSource, componentType, colorSpace);
  if (!r) return nullptr;
  const InputFormatterMaker make = useBase ? r->makeBase : r->makeOpt;
  return make ? make() : nullptr;
}

CResampler* CTransformFactory::CreateResampler(int32_t quality) const {
  if (quality != 1) {
    if (useBase) return new (std::nothrow) CBaseDraftPolyLine;
    return new (std::nothrow) COptiDraftPolyLine;
  }
  if (useBase) return new (std::nothrow) CBaseQualityPolyLine;
  return new (std::nothrow) COptQualityPolyLine;
}

namespace {

template <class Base, class Opt, class I>
I* MakeDct(uint32_t useBase) {
  // The nothrow form turns a failed allocation into null; an exception thrown by a constructor
  // would still pass through.
  if (useBase) return new (std::nothrow) Base;
  return new (std::nothrow) Opt;
}

template <class Full, class Reduced>
CInverseDCT* MakeInverseDct(int32_t resolution) {
  if (resolution == 1) return new (std::nothrow) Full;
  if (resolution != 2 && resolution != 4) return nullptr;  // no such reduced resolution
  CInverseDCT* d = new (std::nothrow) Reduced;
  // One reduced class serves both 2 and 4, so the object must be told which it is. The
  // full-resolution branch leaves this field as constructed.
  if (d) d->resolution = uint32_t(resolution);
  return d;
}

}  // namespace

CForwardDCT* CTransformFactory::CreateForwardDCT8Bit() const {
  return MakeDct<CBaseFDCT_8Bit_FullRes_IEEE, COptFDCT_8Bit_FullRes_IEEE, CForwardDCT>(useBase);
}

CForwardDCT* CTransformFactory::CreateForwardDCT10Bit() const {
  return MakeDct<CBaseFDCT_10Bit_FullRes_IEEE, COptFDCT_10Bit_FullRes_IEEE, CForwardDCT>(useBase);
}

CInverseDCT* CTransformFactory::CreateInverseDCT8Bit(int32_t resolution) const {
  if (useBase)
    return MakeInverseDct<CBaseIDCT_8Bit_FullRes_IEEE, CBaseIDCT_8Bit_Half_QuartRes_IEEE>(resolution);
  return MakeInverseDct<COptIDCT_8Bit_FullRes_IEEE, COptIDCT_8Bit_Half_QuartRes_IEEE>(resolution);
}

CInverseDCT* CTransformFactory::CreateInverseDCT10Bit(int32_t resolution) const {
  if (useBase)
    return MakeInverseDct<CBaseIDCT_10Bit_FullRes_IEEE, CBaseIDCT_10Bit_Half_QuartRes_IEEE>(resolution);
  return MakeInverseDct<COptIDCT_10Bit_FullRes_IEEE, COptIDCT_10Bit_Half_QuartRes_IEEE>(resolution);
}
