// The factory's selection over (rgbSource, component type, resolution,
// 10-bit-input flag, colour space) and the processor test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "transform/ProcessorTest.h"
#include "transform/TransformFactory.h"

namespace {

// One row of the output-formatter table: the five selector values and the two class names they
// must lead to, plain in base and SIMD in opt. A null base marks a refused combination, and opt is
// then never read.
struct SelectCase {
  // Rows are filled by position and all five fields have the same type, so two swapped columns
  // still compile. The order matches the arguments of SelectOutputFormatter; CreateOutputFormatter
  // takes the last four, with rgb set beforehand through SetRGBSource.
  uint32_t rgb, ct, res, tenBit, cs;
  const char* base;  // null: the combination is refused
  const char* opt;
};

// Both names are written out because one can't be derived from the other by swapping the prefix:
// for {1, 8, 1, 0, 3} the plain name ends in YUV_SHORT_2_14 and the SIMD name in YUV_USHORT_2_14.
const SelectCase kCases[] = {
    // RGB-source blocks: resolution and tenBitIn not looked at.
    {1, 1, 1, 0, 2, "CBaseDCTRGBOutputFormatter_RGB_UCHAR", "COptDCTRGBOutputFormatter_RGB_UCHAR"},
    {1, 4, 2, 1, 2, "CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6", "COptDCTRGBOutputFormatter_RGB_USHORT_10_6"},
    {1, 8, 4, 0, 2, "CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14", "COptDCTRGBOutputFormatter_RGB_USHORT_2_14"},
    {1, 16, 1, 1, 2, "CBaseDCTRGBOutputFormatter_RGB_SHORT", "COptDCTRGBOutputFormatter_RGB_SHORT"},
    {1, 32, 1, 0, 2, nullptr, nullptr},
    {1, 1, 1, 0, 4, "CBaseDCTRGBOutputFormatter_YUV_UCHAR", "COptDCTRGBOutputFormatter_YUV_UCHAR"},
    {1, 4, 1, 0, 8, "CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6", "COptDCTRGBOutputFormatter_YUV_USHORT_10_6"},
    {1, 8, 1, 0, 3, "CBaseDCTRGBOutputFormatter_YUV_SHORT_2_14", "COptDCTRGBOutputFormatter_YUV_USHORT_2_14"},
    {1, 32, 2, 0, 8, "CBaseDCTRGBOutputFormatter_YUV_FLOAT", "COptDCTRGBOutputFormatter_YUV_FLOAT"},
    {1, 64, 1, 1, 0, "CBaseDCTRGBOutputFormatter_YUV_10Bit_2_8", "COptDCTRGBOutputFormatter_YUV_10Bit_2_8"},
    {1, 1024, 1, 0, 4, "CBaseDCTRGBOutputFormatter_YUV_V210", "COptDCTRGBOutputFormatter_YUV_V210"},
    {1, 16, 1, 0, 4, nullptr, nullptr},
    // 8-bit source: resolution not looked at.
    {0, 1, 1, 0, 4, "CBaseDCTOutputFormatter_YUV_UCHAR", "COptDCTOutputFormatter_YUV_UCHAR"},
    {0, 1, 4, 0, 8, "CBaseDCTOutputFormatter_YUV_UCHAR", "COptDCTOutputFormatter_YUV_UCHAR"},
    {0, 4, 1, 0, 8, "CBaseDCTOutputFormatterYUV_USHORT_10_6", "COptDCTOutputFormatterYUV_USHORT_10_6"},
    {0, 8, 1, 0, 4, "CBaseDCTOutputFormatterYUV_USHORT_2_14", "COptDCTOutputFormatterYUV_USHORT_2_14"},
    {0, 64, 1, 0, 4, "CBaseOutputFormatter_YUV_10Bit_2_8", "COptOutputFormatter_YUV_10Bit_2_8"},
    {0, 32, 1, 0, 8, "CBaseDCTOutputFormatterYUV_FLOAT", "COptDCTOutputFormatter_YUV_FLOAT"},
    {0, 1024, 2, 0, 8, "CBaseDCTOutputFormatterYUV_V210", "COptDCTOutputFormatterYUV_V210"},
    {0, 1, 1, 0, 2, "CBaseDCTOutputFormatter_RGB_UCHAR", "COptDCTOutputFormatter_RGB_UCHAR"},
    {0, 4, 1, 0, 2, "CBaseDCTOutputFormatter_RGB_USHORT_10_6", "COptDCTOutputFormatter_RGB_USHORT_10_6"},
    {0, 8, 1, 0, 2, "BaseOutputFormatter_RGB_USHORT_2_14", "OptOutputFormatter_RGB_USHORT_2_14"},
    {0, 16, 1, 0, 2, "CBaseDCTOutputFormatter_RGB_SHORT", "COptDCTOutputFormatter_RGB_SHORT"},
    {0, 16, 1, 0, 4, nullptr, nullptr},  // no 16-bit YUV class
    {0, 32, 1, 0, 2, nullptr, nullptr},
    {0, 1, 1, 0, 3, nullptr, nullptr},
    // Reduced resolution from 10-bit planes.
    {0, 1, 2, 1, 4, "CBaseDCTOutputFormatter_YUV_UCHAR", "COptDCTOutputFormatter_YUV_UCHAR"},
    {0, 2, 2, 1, 8, "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn"},
    {0, 2, 4, 1, 3, "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn"},
    {0, 2, 3, 1, 0, "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn"},
    {0, 2, 2, 1, 2, nullptr, nullptr},
    {0, 1, 4, 1, 2, nullptr, nullptr},
    {0, 4, 2, 1, 8, nullptr, nullptr},
    {0, 1024, 4, 1, 4, nullptr, nullptr},
    // Full resolution from 10-bit planes.
    {0, 1, 1, 1, 4, "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn"},
    {0, 4, 1, 1, 8, "CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn", "COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn"},
    {0, 8, 1, 1, 4, "CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn", "COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn"},
    {0, 64, 1, 1, 8, "CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn", "COptOutputFormatter_YUV_10Bit_2_8_10BitIn"},
    {0, 32, 1, 1, 4, "CBaseDCTOutputFormatterYUV_FLOAT_10BitIn", "COptDCTOutputFormatter_YUV_FLOAT_10BitIn"},
    {0, 1024, 1, 1, 8, "CBaseDCTOutputFormatterYUV_V210_10BitIn", "COptDCTOutputFormatterYUV_V210_10BitIn"},
    {0, 1, 1, 1, 2, "CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn", "COptDCTOutputFormatter_RGB_UCHAR_10BitIn"},
    {0, 4, 1, 1, 2, "CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn", "COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn"},
    {0, 8, 1, 1, 2, "BaseOutputFormatter_RGB_USHORT_2_14_10BitIn", "OptOutputFormatter_RGB_USHORT_2_14_10BitIn"},
    {0, 16, 1, 1, 2, "CBaseDCTOutputFormatter_RGB_SHORT_10BitIn", "COptDCTOutputFormatter_RGB_SHORT_10BitIn"},
    {0, 2, 1, 1, 4, nullptr, nullptr},  // component type 2 only at reduced resolution
    {0, 1, 1, 1, 3, nullptr, nullptr},
    {0, 16, 1, 1, 8, nullptr, nullptr},
};

// Checks each row twice: first the static lookup and the names it reports, then the object a
// factory builds from the same values in each form.
TEST(TransformFactory, OutputFormatterSelectionTable) {
  for (const SelectCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "rgb " << c.rgb << " ct " << c.ct << " res " << c.res
                                    << " tenBit " << c.tenBit << " cs " << c.cs);
    // The lookup is static, so no factory's plain/SIMD setting can influence it; one row carries
    // the makers for both forms.
    const OutputFormatterRow* r =
        CTransformFactory::SelectOutputFormatter(c.rgb, c.ct, c.res, c.tenBit, c.cs);
    if (!c.base) {
      EXPECT_EQ(r, nullptr);
    } else {
      // Has to be the fatal form, since r is dereferenced next. A failure here also ends the test,
      // leaving later rows unchecked.
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->baseName, c.base);
      EXPECT_STREQ(r->optName, c.opt);
    }
    // The factory builds the row's class for both plain and SIMD, or null.
    for (uint32_t useBase : {0u, 1u}) {
      // A new factory for each form, so no setting carries over from the previous pass.
      CTransformFactory f;
      f.SetUseBase(useBase);
      f.SetRGBSource(c.rgb);
      std::unique_ptr<CDCTOutputFormatter> obj(
          f.CreateOutputFormatter(c.ct, c.res, c.tenBit, c.cs));
      // Null in two cases: the combination has no row, or its row has no maker for this form. In
      // both the factory must return null as well.
      const OutputFormatterMaker make = r ? (useBase ? r->makeBase : r->makeOpt) : nullptr;
      if (!make) {
        EXPECT_EQ(obj, nullptr);
      } else {
        ASSERT_NE(obj, nullptr);
        // A second object straight from the row's maker gives the exact dynamic type to compare
        // with, without naming the class in the test.
        std::unique_ptr<CDCTOutputFormatter> again(make());
        EXPECT_EQ(typeid(*obj), typeid(*again));
        const std::string name = typeid(*obj).name();
        // A substring search, because the text of typeid names is up to the implementation and may
        // be decorated. Alone it would be too weak: CBaseDCTOutputFormatter_YUV_UCHAR is also
        // found inside CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn. The exact string and typeid
        // comparisons above tell those two apart.
        EXPECT_NE(name.find(useBase ? c.base : c.opt), std::string::npos) << name;
        // A formatter fresh from the factory must still report ready as 0.
        EXPECT_EQ(obj->ready, 0u);
      }
    }
  }
}

TEST(TransformFactory, InputFormatterSelection) {
  // Input selection depends on three values only, without resolution or the 10-bit flag. A null
  // base again means refused.
  struct C { uint32_t rgb, ct, cs; const char* base; };
  const C cases[] = {
      {1, 1, 2, "CBaseDCTRGBInputFormatter_RGB_UCHAR"},
      {1, 16, 2, "CBaseDCTRGBInputFormatter_RGB_SHORT"},
      {1, 1, 4, nullptr},
      {0, 1, 4, "CBaseDCTInputFormatter_YUV_UCHAR"},
      {0, 8, 8, "CBaseInputFormatterYUV_Short_2_14"},
      {0, 1024, 4, "CBaseInputFormatterYUV_V210"},
      {0, 16, 2, "CBaseDCTInputFormatter_RGB_SHORT"},
      {0, 16, 4, nullptr},
      {0, 1, 3, nullptr},
  };
  for (const C& c : cases) {
    // Only the lookup and the plain name are checked here; no input formatter is built.
    const InputFormatterRow* r = CTransformFactory::SelectInputFormatter(c.rgb, c.ct, c.cs);
    if (!c.base) {
      EXPECT_EQ(r, nullptr) << c.ct << " " << c.cs;
    } else {
      ASSERT_NE(r, nullptr) << c.ct << " " << c.cs;
      EXPECT_STREQ(r->baseName, c.base);
    }
  }
}

TEST(TransformFactory, ConstructionAndResampler) {
  CTransformFactory f;
  EXPECT_EQ(f.valid, 1u);
  EXPECT_EQ(f.rgbSource, 0u);
  // The starting form follows the processor: 0 with SIMD support, 1 without. The tests therefore
  // call SetUseBase before they rely on a particular form.
  EXPECT_EQ(f.useBase, DetectSIMDSupport() ? 0u : 1u);
  f.SetUseBase(0);
  std::unique_ptr<CResampler> opt(f.CreateResampler(1));
  ASSERT_NE(opt, nullptr);
  // typeid demands the exact class. A dynamic_cast would not do for the draft pair below, where
  // the SIMD class derives from the plain one and would pass as it.
  EXPECT_EQ(typeid(*opt), typeid(COptQualityPolyLine));
  f.SetUseBase(1);
  std::unique_ptr<CResampler> base(f.CreateResampler(1));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(typeid(*base), typeid(CBaseQualityPolyLine));
  // Any other quality gives the draft resampler.
  for (int32_t quality : {0, 2}) {
    // Still builds the plain form, because useBase was last set to 1 above; moving this loop past
    // the next SetUseBase would change the expected type.
    std::unique_ptr<CResampler> draftBase(f.CreateResampler(quality));
    ASSERT_NE(draftBase, nullptr);
    EXPECT_EQ(typeid(*draftBase), typeid(CBaseDraftPolyLine));
  }
  f.SetUseBase(0);
  std::unique_ptr<CResampler> draftOpt(f.CreateResampler(0));
  ASSERT_NE(draftOpt, nullptr);
  EXPECT_EQ(typeid(*draftOpt), typeid(COptiDraftPolyLine));
}

// The slots of the classes for RGB-source blocks, for both forms the factory
// builds, on empty calls (every pointer null): with an RGB target, Reserved
// and FormatPlanes are not offered (3) and FormatLumaChromaLines of the
// RGB_UCHAR and RGB_SHORT classes keeps the base's body (0) while the
// RGB_USHORT_10_6 and RGB_USHORT_2_14 classes do not offer it (3); with a
// YCbCr target the three slots keep the base's bodies (0); the RGB-source
// input classes do not offer ExtractPlanes (3).
TEST(TransformFactory, RgbSourceSlotTable) {
  // Colour space comes first here, but CreateOutputFormatter takes the component type first: {2,
  // 16, ...} becomes the call (16, 1, 0, 2). The last three fields are the expected return codes.
  struct Row { uint32_t colorSpace, componentType; int32_t reserved, planes, lines; };
  const Row rows[] = {
      {2, 1, 3, 3, 0},      {2, 16, 3, 3, 0},     {2, 4, 3, 3, 3},
      {2, 8, 3, 3, 3},      {4, 1, 0, 0, 0},      {8, 4, 0, 0, 0},
      {4, 8, 0, 0, 0},      {8, 32, 0, 0, 0},     {4, 64, 0, 0, 0},
      {8, 1024, 0, 0, 0},
  };
  for (const Row& row : rows) {
    for (uint32_t useBase : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "colour space " << row.colorSpace << " type " << row.componentType
                                      << (useBase ? " plain" : " simd"));
      CTransformFactory f;
      f.SetUseBase(useBase);
      f.SetRGBSource(1);
      std::unique_ptr<CDCTOutputFormatter> out(f.CreateOutputFormatter(row.componentType, 1, 0, row.colorSpace));
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(out->Reserved(), row.reserved);
      // With null pointers throughout, only the return code can be tested; a body that began to
      // read its planes would crash here rather than fail the comparison.
      EXPECT_EQ(out->FormatPlanes(nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr), row.planes);
      EXPECT_EQ(out->FormatLumaChromaLines(nullptr, nullptr, nullptr, 0, 1, nullptr), row.lines);
      // Only RGB targets go on to the input side, since an RGB source with a YCbCr colour space
      // has no input formatter (the {1, 1, 4} row of InputFormatterSelection).
      if (row.colorSpace != 2) continue;
      std::unique_ptr<CDCTInputFormatter> in(f.CreateInputFormatter(row.componentType, 2));
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(in->ExtractPlanes(nullptr, nullptr, 0, 2, nullptr), 3);
    }
  }
}

// Compares a direct query with the cached feature record, then checks single flags against their
// bits in the raw words.
TEST(ProcessorTest, AsksTheProcessorOnce) {
  uint32_t edx = 0, ecx = 0;
  // Twelve vendor characters plus the terminator. The array is left uninitialised, so the check of
  // vendor[12] shows that QueryCPUID wrote the terminator itself.
  char vendor[13];
  EXPECT_EQ(QueryCPUID(&edx, &ecx, vendor), 1);
  EXPECT_EQ(vendor[12], '\0');
  // A length of exactly 12 also rules out a zero byte among the characters.
  EXPECT_EQ(std::string(vendor).size(), 12u);
  const ProcessorFeatures& f = GetProcessorFeatures();
  // Comparing addresses, not contents, shows that both calls return the same object and not an
  // equal copy.
  EXPECT_EQ(&f, &GetProcessorFeatures());
  EXPECT_EQ(f.featureWord, edx);
  EXPECT_EQ(f.extFeatureWord, ecx);
  // SSE4.1 is bit 19 of ecx and SSE2 is bit 26 of edx: with edx = 0x04000000 the shift by 26
  // leaves 1, so sse2 must be true. sse41 is only compared with its bit, so a processor without it
  // still passes.
  EXPECT_EQ(f.sse41, ((ecx >> 19) & 1u) != 0);
  EXPECT_EQ(f.sse2, ((edx >> 26) & 1u) != 0);
  // Every x86-64 processor has MMX, SSE and SSE2.
  EXPECT_TRUE(f.mmx && f.sse && f.sse2);
  // Required unconditionally, so this test fails on a machine where detection answers false,
  // whereas ConstructionAndResampler accepts either answer.
  EXPECT_TRUE(DetectSIMDSupport());
  EXPECT_EQ(DetectSIMDSupport(), DetectSIMDSupport());
}

}  // namespace
