// The output-formatter framework: what a family of rasters is made of, and
// how a new raster plugs in.
//
// Pieces (each in its own header, all included here):
//   transform/TransformRecords.h          FormatterInfo_t, OutputPlacement
//   transform/OutputGeometry.h            row bytes by component type, colour space, order, width
//   transform/formatters/BandPlan.h       layout codes, 4:2:2 band plan, 4:2:0 chroma schedule
//   transform/formatters/LineKernels.h    PackPolicy (the class policy record), LineKernels,
//                                         KernelSet (plain, SSE2, SSE4.1, AVX2), Isa
//   transform/formatters/PlanesPipeline.h RasterDesc, targets, the FormatPlanes row pipeline
//   transform/formatters/PlanesFormatter.h PlanesFormatter<Base, Conv, R, Simd>, Make<T>
//
// Adding a raster written from 10-bit planes:
//  1. Line kernels: a plain pack kernel of the LineKernels<Dest> signature,
//     the readable statement of the arithmetic, then SIMD kernels that do
//     whole steps with unaligned loads/stores and hand the rest of the line
//     to the plain kernel with the same policy. SSE4.1 code goes in a file
//     named *_sse41.cpp, AVX2 code in one named *_avx2.cpp.
//  2. The raster traits R (see PlanesPipeline.h): kDesc (component type for
//     the default pitch, group size, field-area rule, whether reduced
//     resolution applies, the 4:2:0 line step, row clearing), Dest and its
//     target hooks (PackedTarget for one plane at the destination,
//     SplitTarget for planes at the placement's pointers), kKernels filled
//     {plain, sse2, sse41, avx2} (null slots keep the level below), and
//     kPlainPolicy/kSimdPolicy: every documented difference between the two
//     classes as data (clamps, the 4:2:0 layout check, the quarter-resolution
//     line count, the status of an unknown chroma code).
//     Examples: YuvPacked.h (bytes, 10_6 words), YuvRasters10.h (2.14, split
//     planes, float, v210).
//  3. The classes: the 8-bit class of each form as the family gives it, and
//       class CBase..._10BitIn final : public PlanesFormatter<CBase..., BaseColorConversion, R, false> {};
//       class COpt..._10BitIn final : public PlanesFormatter<COpt..., OptColorConversion, R, true> {};
//  4. The factory rows (transform/TransformFactoryTables.cpp): the pair's
//     makers &Make<CBase..._10BitIn>, &Make<COpt..._10BitIn>.
//  5. Tests: golden values of the plain kernel, every SIMD level against
//     the plain kernel (KernelSet::level), the SIMD class against the plain
//     class run with the SIMD policy, bands against one call, guarded buffers.
//
// Other families (8-bit planes, luma/chroma lines, blocks, RGB, input) keep
// the same habits: a policy record per class pair, one template for the
// pair, kernel sets filled by level, geometry from OutputGeometry.h, and
// headers included by their path from the source root. BandPlan.h's row
// placement and 4:2:0 chroma schedule do not depend on the sample type and
// serve 8-bit planes and lines as they are; WithConversion (PlanesFormatter.h)
// is the 8-bit class of a family that holds one colour-conversion member.
#pragma once
#include "transform/OutputGeometry.h"
#include "transform/TransformRecords.h"
#include "transform/formatters/BandPlan.h"
#include "transform/formatters/LineKernels.h"
#include "transform/formatters/PlanesFormatter.h"
#include "transform/formatters/PlanesPipeline.h"
