// The factory's selection tables. A family adds its makers to its own rows;
// a row without makers names a class this build does not offer (null).
#include "transform/TransformFactory.h"
#include "transform/formatters/blocks/DctRgbFormatters.h"
#include "transform/formatters/rgb/RgbFormatters.h"
#include "transform/formatters/yuv/YuvUcharFormatter.h"
#include "transform/formatters/yuv/YuvRasters10.h"
#include "transform/formatters/yuv/YuvUshort106Formatter.h"

using avci::Make;

#define T1 OutputTable::kRgbSource
#define T2 OutputTable::kEightBitIn
#define T3 OutputTable::kReduced
#define T4 OutputTable::kTenBitIn
// cs is a bare enumerator name, because the macro puts CsMatch:: in front of it. makers is one
// argument here but expands to two initialisers, filling makeBase and makeOpt; its comma appears
// only after the arguments have been split, so PAIR, NOMAKE or a macro standing for them can be
// passed.
#define ROW(t, cs, ct, base, opt, makers) {t, CsMatch::cs, ct, base, opt, makers}
// Fills both maker fields, so a row cannot end up with only one of them set through this macro.
#define NOMAKE nullptr, nullptr
// The plain class comes first, matching the field order makeBase, makeOpt. Both pointers have the
// same type, so swapped arguments would compile and make useBase select the wrong form.
#define PAIR(base, opt) &Make<base>, &Make<opt>
// Shared by two rows: component type 2 at reduced resolution and component type 1 at full
// resolution.
#define UCHAR10 PAIR(CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn, COptDCTOutputFormatter_YUV_UCHAR_10BitIn)
// Also used twice, for component type 1 in both the T2 and the T3 rows, so a change here reaches
// reduced-resolution output as well.
#define UCHAR8 PAIR(CBaseDCTOutputFormatter_YUV_UCHAR, COptDCTOutputFormatter_YUV_UCHAR)
#define USHORT8 PAIR(CBaseDCTOutputFormatterYUV_USHORT_10_6, COptDCTOutputFormatterYUV_USHORT_10_6)
#define FIXED214_8 PAIR(CBaseDCTOutputFormatterYUV_USHORT_2_14, COptDCTOutputFormatterYUV_USHORT_2_14)
// The two class names differ by more than their prefix (FormatterYUV against Formatter_YUV), so
// one cannot be formed from the other by token pasting and both are spelled out.
#define FLOAT8 PAIR(CBaseDCTOutputFormatterYUV_FLOAT, COptDCTOutputFormatter_YUV_FLOAT)
#define V210_8 PAIR(CBaseDCTOutputFormatterYUV_V210, COptDCTOutputFormatterYUV_V210)
#define SPLIT8 PAIR(CBaseOutputFormatter_YUV_10Bit_2_8, COptOutputFormatter_YUV_10Bit_2_8)
#define USHORT10 PAIR(CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn, COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn)
// Goes into the T4 row, while FIXED214_8 goes into the T2 row. Both expand to the same pointer
// types, so the compiler would not notice one used for the other.
#define FIXED214 PAIR(CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn, COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn)
#define SPLIT10 PAIR(CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn, COptOutputFormatter_YUV_10Bit_2_8_10BitIn)
#define FLOAT10 PAIR(CBaseDCTOutputFormatterYUV_FLOAT_10BitIn, COptDCTOutputFormatter_YUV_FLOAT_10BitIn)
#define V210_10 PAIR(CBaseDCTOutputFormatterYUV_V210_10BitIn, COptDCTOutputFormatterYUV_V210_10BitIn)

// Order matters only among the T3 rows, where the colour-space matches overlap. With colour space
// 2 and component type 1 the refusing kRgb row is met first and gives null; placed after the kAny
// rows it would never be reached for types 1 and 2. In the other tables no two rows match the same
// request. T1 uses kNotRgb, so it accepts colour space 0, which T2 and T4 match nowhere. The name
// strings are typed separately from the makers and nothing compares them, so keep the two in step.
const OutputFormatterRow kOutputFormatterRows[] = {
    // Transform blocks carrying R, G and B (resolution and tenBitIn not read).
    ROW(T1, kRgb, 1, "CBaseDCTRGBOutputFormatter_RGB_UCHAR", "COptDCTRGBOutputFormatter_RGB_UCHAR", PAIR(CBaseDCTRGBOutputFormatter_RGB_UCHAR, COptDCTRGBOutputFormatter_RGB_UCHAR)),
    ROW(T1, kRgb, 4, "CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6", "COptDCTRGBOutputFormatter_RGB_USHORT_10_6", PAIR(CBaseDCTRGBOutputFormatter_RGB_USHORT_10_6, COptDCTRGBOutputFormatter_RGB_USHORT_10_6)),
    ROW(T1, kRgb, 8, "CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14", "COptDCTRGBOutputFormatter_RGB_USHORT_2_14", PAIR(CBaseDCTRGBOutputFormatter_RGB_USHORT_2_14, COptDCTRGBOutputFormatter_RGB_USHORT_2_14)),
    ROW(T1, kRgb, 16, "CBaseDCTRGBOutputFormatter_RGB_SHORT", "COptDCTRGBOutputFormatter_RGB_SHORT", PAIR(CBaseDCTRGBOutputFormatter_RGB_SHORT, COptDCTRGBOutputFormatter_RGB_SHORT)),
    ROW(T1, kNotRgb, 1, "CBaseDCTRGBOutputFormatter_YUV_UCHAR", "COptDCTRGBOutputFormatter_YUV_UCHAR", PAIR(CBaseDCTRGBOutputFormatter_YUV_UCHAR, COptDCTRGBOutputFormatter_YUV_UCHAR)),
    ROW(T1, kNotRgb, 4, "CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6", "COptDCTRGBOutputFormatter_YUV_USHORT_10_6", PAIR(CBaseDCTRGBOutputFormatter_YUV_USHORT_10_6, COptDCTRGBOutputFormatter_YUV_USHORT_10_6)),
    ROW(T1, kNotRgb, 8, "CBaseDCTRGBOutputFormatter_YUV_SHORT_2_14", "COptDCTRGBOutputFormatter_YUV_USHORT_2_14", PAIR(CBaseDCTRGBOutputFormatter_YUV_SHORT_2_14, COptDCTRGBOutputFormatter_YUV_USHORT_2_14)),
    ROW(T1, kNotRgb, 32, "CBaseDCTRGBOutputFormatter_YUV_FLOAT", "COptDCTRGBOutputFormatter_YUV_FLOAT", PAIR(CBaseDCTRGBOutputFormatter_YUV_FLOAT, COptDCTRGBOutputFormatter_YUV_FLOAT)),
    ROW(T1, kNotRgb, 64, "CBaseDCTRGBOutputFormatter_YUV_10Bit_2_8", "COptDCTRGBOutputFormatter_YUV_10Bit_2_8", PAIR(CBaseDCTRGBOutputFormatter_YUV_10Bit_2_8, COptDCTRGBOutputFormatter_YUV_10Bit_2_8)),
    ROW(T1, kNotRgb, 1024, "CBaseDCTRGBOutputFormatter_YUV_V210", "COptDCTRGBOutputFormatter_YUV_V210", PAIR(CBaseDCTRGBOutputFormatter_YUV_V210, COptDCTRGBOutputFormatter_YUV_V210)),

    // 8-bit source data (resolution not read).
    ROW(T2, kYuv, 1, "CBaseDCTOutputFormatter_YUV_UCHAR", "COptDCTOutputFormatter_YUV_UCHAR", UCHAR8),
    ROW(T2, kYuv, 4, "CBaseDCTOutputFormatterYUV_USHORT_10_6", "COptDCTOutputFormatterYUV_USHORT_10_6", USHORT8),
    ROW(T2, kYuv, 8, "CBaseDCTOutputFormatterYUV_USHORT_2_14", "COptDCTOutputFormatterYUV_USHORT_2_14", FIXED214_8),
    ROW(T2, kYuv, 64, "CBaseOutputFormatter_YUV_10Bit_2_8", "COptOutputFormatter_YUV_10Bit_2_8", SPLIT8),
    ROW(T2, kYuv, 32, "CBaseDCTOutputFormatterYUV_FLOAT", "COptDCTOutputFormatter_YUV_FLOAT", FLOAT8),
    ROW(T2, kYuv, 1024, "CBaseDCTOutputFormatterYUV_V210", "COptDCTOutputFormatterYUV_V210", V210_8),
    ROW(T2, kRgb, 1, "CBaseDCTOutputFormatter_RGB_UCHAR", "COptDCTOutputFormatter_RGB_UCHAR", PAIR(CBaseDCTOutputFormatter_RGB_UCHAR, COptDCTOutputFormatter_RGB_UCHAR)),
    ROW(T2, kRgb, 4, "CBaseDCTOutputFormatter_RGB_USHORT_10_6", "COptDCTOutputFormatter_RGB_USHORT_10_6", PAIR(CBaseDCTOutputFormatter_RGB_USHORT_10_6, COptDCTOutputFormatter_RGB_USHORT_10_6)),
    ROW(T2, kRgb, 8, "BaseOutputFormatter_RGB_USHORT_2_14", "OptOutputFormatter_RGB_USHORT_2_14", PAIR(BaseOutputFormatter_RGB_USHORT_2_14, OptOutputFormatter_RGB_USHORT_2_14)),
    ROW(T2, kRgb, 16, "CBaseDCTOutputFormatter_RGB_SHORT", "COptDCTOutputFormatter_RGB_SHORT", PAIR(CBaseDCTOutputFormatter_RGB_SHORT, COptDCTOutputFormatter_RGB_SHORT)),

    // Reduced resolution from 10-bit planes: always 8-bit packed 4:2:2.
    ROW(T3, kRgb, kAnyComponentType, nullptr, nullptr, NOMAKE),
    ROW(T3, kAny, 1, "CBaseDCTOutputFormatter_YUV_UCHAR", "COptDCTOutputFormatter_YUV_UCHAR", UCHAR8),
    ROW(T3, kAny, 2, "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn", UCHAR10),

    // Full resolution from 10-bit planes.
    ROW(T4, kYuv, 1, "CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn", "COptDCTOutputFormatter_YUV_UCHAR_10BitIn", UCHAR10),
    ROW(T4, kYuv, 4, "CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn", "COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn", USHORT10),
    ROW(T4, kYuv, 8, "CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn", "COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn", FIXED214),
    ROW(T4, kYuv, 64, "CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn", "COptOutputFormatter_YUV_10Bit_2_8_10BitIn", SPLIT10),
    ROW(T4, kYuv, 32, "CBaseDCTOutputFormatterYUV_FLOAT_10BitIn", "COptDCTOutputFormatter_YUV_FLOAT_10BitIn", FLOAT10),
    ROW(T4, kYuv, 1024, "CBaseDCTOutputFormatterYUV_V210_10BitIn", "COptDCTOutputFormatterYUV_V210_10BitIn", V210_10),
    ROW(T4, kRgb, 1, "CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn", "COptDCTOutputFormatter_RGB_UCHAR_10BitIn", PAIR(CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn, COptDCTOutputFormatter_RGB_UCHAR_10BitIn)),
    ROW(T4, kRgb, 4, "CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn", "COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn", PAIR(CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn, COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn)),
    ROW(T4, kRgb, 8, "BaseOutputFormatter_RGB_USHORT_2_14_10BitIn", "OptOutputFormatter_RGB_USHORT_2_14_10BitIn", PAIR(BaseOutputFormatter_RGB_USHORT_2_14_10BitIn, OptOutputFormatter_RGB_USHORT_2_14_10BitIn)),
    ROW(T4, kRgb, 16, "CBaseDCTOutputFormatter_RGB_SHORT_10BitIn", "COptDCTOutputFormatter_RGB_SHORT_10BitIn", PAIR(CBaseDCTOutputFormatter_RGB_SHORT_10BitIn, COptDCTOutputFormatter_RGB_SHORT_10BitIn)),
};
// Must stay in this file after the array: the header declares the array without a bound, so sizeof
// works only where the initialiser is visible. Added rows are counted automatically.
const uint32_t kOutputFormatterRowCount = sizeof(kOutputFormatterRows) / sizeof(kOutputFormatterRows[0]);

#include "transform/formatters/input/InputFormatter.h"
// Takes the names as strings and leaves both makers null. Such a row is still returned by
// SelectInputFormatter, but CreateInputFormatter gives null for it, so a selected row does not
// prove that an object can be made.
#define IROW(rgb, cs, ct, base, opt) {rgb, CsMatch::cs, ct, base, opt, nullptr, nullptr}
// Takes bare class names and makes both the strings and the makers from them, so the two cannot
// drift apart. The # operator uses the argument as written, so pass the class name itself and not
// a macro for it. To give an IROW row its makers, switch it to this macro and drop the quotes.
#define IROWM(rgb, cs, ct, base, opt) {rgb, CsMatch::cs, ct, #base, #opt, &avci::MakeInput<base>, &avci::MakeInput<opt>}
// No two rows cover the same request, so their order has no effect. Only the rows with rgbSource
// false and kYuv carry makers: colour space 4 with type 64 yields an object, colour space 2 with
// type 1 selects a row but yields null, and rgbSource true with colour space 4 selects no row at
// all. Component types are compared exactly here, so kAnyComponentType would not act as a wildcard
// in this table.
const InputFormatterRow kInputFormatterRows[] = {
    IROW(true, kRgb, 1, "CBaseDCTRGBInputFormatter_RGB_UCHAR", "COptDCTRGBInputFormatter_RGB_UCHAR"),
    IROW(true, kRgb, 4, "CBaseDCTRGBInputFormatter_RGB_USHORT_10_6", "COptDCTRGBInputFormatter_RGB_USHORT_10_6"),
    IROW(true, kRgb, 8, "CBaseDCTRGBInputFormatter_RGB_USHORT_2_14", "COptDCTRGBInputFormatter_RGB_USHORT_2_14"),
    IROW(true, kRgb, 16, "CBaseDCTRGBInputFormatter_RGB_SHORT", "COPtDCTRGBInputFormatter_RGB_SHORT"),
    IROWM(false, kYuv, 1, CBaseDCTInputFormatter_YUV_UCHAR, COptDCTInputFormatter_YUV_UCHAR),
    IROWM(false, kYuv, 4, CBaseDCTInputFormatter_YUV_USHORT_10_6, COptDCTInputFormatter_YUV_USHORT_10_6),
    IROWM(false, kYuv, 8, CBaseInputFormatterYUV_Short_2_14, COptInputFormatter_YUV_USHORT_2_14),
    IROWM(false, kYuv, 64, CBaseInputFormatterYUV_10_2_8, COptInputFormatter_YUV_10Bit_2_8),
    IROWM(false, kYuv, 32, CBaseDCTInputFormatter_YUV_FLOAT, COptDCTInputFormatter_YUV_FLOAT),
    IROWM(false, kYuv, 1024, CBaseInputFormatterYUV_V210, COptDCTInputFormatter_YUV_V210),
    IROW(false, kRgb, 1, "CBaseDCTInputFormatter_RGB_UCHAR", "COptDCTInputFormatter_RGB_UCHAR"),
    IROW(false, kRgb, 4, "CBaseDCTInputFormatter_RGB_USHORT_10_6", "COptDCTInputFormatter_RGB_USHORT_10_6"),
    IROW(false, kRgb, 8, "CBaseDCTInputFormatter_RGB_USHORT_2_14", "COptDCTInputFormatter_RGB_USHORT_2_14"),
    IROW(false, kRgb, 16, "CBaseDCTInputFormatter_RGB_SHORT", "COptDCTInputFormatter_RGB_SHORT"),
};
// The search loop relies on this as its only bound, since the table has no end marker.
const uint32_t kInputFormatterRowCount = sizeof(kInputFormatterRows) / sizeof(kInputFormatterRows[0]);
