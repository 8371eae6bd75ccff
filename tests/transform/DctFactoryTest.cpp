// The DCT creators of the transform factory: the class for each resolution
// and useBase, the fields of a new object, the resolution kept, and null for
// a resolution that has no class.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"
#include "transform/TransformFactory.h"

// Drives a single factory through the inverse classes, the rejected resolutions and the forward
// classes, calling SetUseBase before each pair it creates to choose plain or SIMD. The test owns
// each returned object. Types are compared by typeid of the object, so a class derived from the
// expected one would fail.
TEST(DctFactory, CreatesTheClassesNotReady) {
  CTransformFactory f;
  struct Row {
    uint32_t useBase;
    int32_t resolution;
    // type_info cannot be copied, so a row holds references; the objects typeid yields last until
    // the program ends.
    const std::type_info& ten;
    const std::type_info& eight;
  };
  const Row rows[] = {
      {1, 1, typeid(CBaseIDCT_10Bit_FullRes_IEEE), typeid(CBaseIDCT_8Bit_FullRes_IEEE)},
      {0, 1, typeid(COptIDCT_10Bit_FullRes_IEEE), typeid(COptIDCT_8Bit_FullRes_IEEE)},
      {1, 2, typeid(CBaseIDCT_10Bit_Half_QuartRes_IEEE), typeid(CBaseIDCT_8Bit_Half_QuartRes_IEEE)},
      {0, 2, typeid(COptIDCT_10Bit_Half_QuartRes_IEEE), typeid(COptIDCT_8Bit_Half_QuartRes_IEEE)},
      {1, 4, typeid(CBaseIDCT_10Bit_Half_QuartRes_IEEE), typeid(CBaseIDCT_8Bit_Half_QuartRes_IEEE)},
      {0, 4, typeid(COptIDCT_10Bit_Half_QuartRes_IEEE), typeid(COptIDCT_8Bit_Half_QuartRes_IEEE)},
  };
  for (const Row& r : rows) {
    f.SetUseBase(r.useBase);
    std::unique_ptr<CInverseDCT> ten(f.CreateInverseDCT10Bit(r.resolution));
    std::unique_ptr<CInverseDCT> eight(f.CreateInverseDCT8Bit(r.resolution));
    // Stops here on null, because typeid of a dereferenced null pointer throws.
    ASSERT_TRUE(ten && eight);
    EXPECT_EQ(typeid(*ten), r.ten);
    EXPECT_EQ(typeid(*eight), r.eight);
    for (CInverseDCT* o : {ten.get(), eight.get()}) {
      // Full resolution is stored as 0, while 2 and 4 are kept; those two share a class, so this
      // field tells them apart.
      EXPECT_EQ(o->resolution, r.resolution == 1 ? 0u : uint32_t(r.resolution));
      EXPECT_EQ(o->fieldOnly, 1u);
      EXPECT_EQ(o->ready, 0u);
      // The OR is 0 only when every one of these fields is 0.
      EXPECT_EQ(o->rasterOutput | o->dequantize | o->signedOutput | o->naturalOrder | o->kindPeriod, 0u);
      EXPECT_EQ(o->lumaMatrix, nullptr);
      int16_t c[64] = {};
      uint8_t d[128];
      const uint8_t k[8] = {1, 1, 1, 1, 2, 2, 2, 2};
      EXPECT_EQ(o->Transform(c, d, 1, k, nullptr), kDctNotReady);
    }
  }
  // A resolution other than 1, 2 and 4 has no class: null.
  for (int32_t res : {0, 3, 8, -1}) {
    // useBase is still 0 here, from the last row.
    EXPECT_EQ(f.CreateInverseDCT10Bit(res), nullptr) << res;
    EXPECT_EQ(f.CreateInverseDCT8Bit(res), nullptr) << res;
  }
  for (uint32_t useBase : {1u, 0u}) {
    f.SetUseBase(useBase);
    std::unique_ptr<CForwardDCT> eight(f.CreateForwardDCT8Bit()), ten(f.CreateForwardDCT10Bit());
    ASSERT_TRUE(eight && ten);
    EXPECT_EQ(typeid(*eight), useBase ? typeid(CBaseFDCT_8Bit_FullRes_IEEE) : typeid(COptFDCT_8Bit_FullRes_IEEE));
    EXPECT_EQ(typeid(*ten), useBase ? typeid(CBaseFDCT_10Bit_FullRes_IEEE) : typeid(COptFDCT_10Bit_FullRes_IEEE));
    EXPECT_EQ(static_cast<CForwardDCT8Bit&>(*eight).kernel, useBase ? FDCT8KernelScaled : FDCT8KernelScaledSSE2);
    for (CForwardDCT* o : {eight.get(), ten.get()}) {
      // Zig-zag order is the default, but blocksPerUnit and ready start at 0 and are left to the
      // caller, as the round-trip test sets them.
      EXPECT_EQ(o->zigzagOutput, 1);
      EXPECT_EQ(o->blocksPerUnit, 0);
      EXPECT_EQ(o->ready, 0u);
    }
  }
}
