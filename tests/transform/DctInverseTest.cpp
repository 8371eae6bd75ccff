// The inverse DCTs against the values their arithmetic documents: one table
// per family of classes, then the frame (checks, coded test, kinds), the
// accuracy guard against a double-precision inverse DCT and the round trips
// through the forward classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "DctTestSupport.h"
#include "transform/dct/ForwardDctClasses.h"
#include "transform/dct/InverseDctClasses.h"

using namespace dcttest;

namespace {

struct Cfg {
  uint32_t signedOutput = 0, naturalOrder = 0, dequantize = 0, clampInput = 1, zigzagInput = 0;
  uint32_t mismatchControl = 0;
  uint32_t fieldOnly = 1, fieldOrder = 16, resolution = 2, field = 0;
  const uint16_t* matrix = nullptr;
};

void Configure(CInverseDCT& o, const Cfg& s) {
  o.ready = 1, o.kindPeriod = 8;
  o.signedOutput = s.signedOutput, o.naturalOrder = s.naturalOrder, o.dequantize = s.dequantize;
  o.clampInput = s.clampInput, o.zigzagInput = s.zigzagInput, o.fieldOnly = s.fieldOnly;
  o.mismatchControl = s.mismatchControl;
  o.fieldOrder = s.fieldOrder, o.resolution = s.resolution;
  o.lumaMatrix = o.chromaMatrix = s.matrix;
}

// The 64 words of block slot 0 after transforming one block of `kind`.
std::vector<int32_t> Words(CInverseDCT& o, const Cfg& s, const Block& coef, uint8_t kind) {
  Configure(o, s);
  const uint8_t kinds[8] = {kind, kind, kind, kind, kind, kind, kind, kind};
  const MacroblockPlacement_t p{0, 0, s.field};
  std::vector<int16_t> slot(64, 0x7F7F);
  EXPECT_EQ(o.Transform(coef.data(), reinterpret_cast<uint8_t*>(slot.data()), 1, kinds, &p), kDctOk);
  return std::vector<int32_t>(slot.begin(), slot.end());
}

template <class T>
std::vector<int32_t> W(const Cfg& s, const Block& coef, uint8_t kind) {
  T o;
  return Words(o, s, coef, kind);
}

std::vector<int32_t> Take(const std::vector<int32_t>& w, std::initializer_list<int> at, int scale = 1) {
  std::vector<int32_t> v;
  for (int i : at) v.push_back(w[i] / scale);
  return v;
}
std::vector<int32_t> Row(const std::vector<int32_t>& w, int first, int n, int scale) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(w[first + i] / scale);
  return v;
}
std::vector<int32_t> Col(const std::vector<int32_t>& w, int x, int stride, int n, int scale) {
  std::vector<int32_t> v;
  for (int i = 0; i < n; ++i) v.push_back(w[x + stride * i] / scale);
  return v;
}
using V = std::vector<int32_t>;

Block With(std::initializer_list<std::pair<int, int>> at) {
  Block b = Zero();
  for (auto [i, v] : at) b[i] = int16_t(v);
  return b;
}

}  // namespace

TEST(InverseDct10Full, DocumentedValues) {
  Cfg raw, sgn, nat;
  raw.naturalOrder = 0, sgn.signedOutput = 1, nat.naturalOrder = 1, nat.signedOutput = 1;
  auto both = [](const Cfg& s, const Block& b) {
    auto a = W<CBaseIDCT_10Bit_FullRes_IEEE>(s, b, 1), o = W<COptIDCT_10Bit_FullRes_IEEE>(s, b, 1);
    EXPECT_EQ(a, o);
    return a;
  };
  for (auto [dc, sample, value] : {std::tuple{64, 520, 8}, {-64, 504, -8}, {4096, 1023, 512}, {-4096, 0, -512}}) {
    EXPECT_EQ(both(raw, Single(0, int16_t(dc))), V(64, sample * 16)) << dc;
    EXPECT_EQ(both(sgn, Single(0, int16_t(dc))), V(64, value)) << dc;
  }
  const V ramp = {35, 29, 20, 7, -7, -20, -29, -35};
  const auto h = both(nat, Single(1, 200)), v = both(nat, Single(8, 200)), b = both(sgn, Single(32, 200));
  for (int line = 0; line < 8; ++line) {
    EXPECT_EQ(Row(h, 8 * line, 8, 1), ramp);
    EXPECT_EQ(Col(v, line, 8, 8, 1), ramp);
    EXPECT_EQ(Row(b, 8 * line, 8, 1), ramp);
  }
  // Line-dependent rounding: +16 on lines 1 and 4, +15 on the others.
  const auto dc4 = both(sgn, Single(0, 4));
  for (int n = 0; n < 64; ++n) EXPECT_EQ(dc4[n], (n / 8 == 1 || n / 8 == 4) ? 1 : 0);
  EXPECT_EQ(both(sgn, Single(0, 3)), V(64, 0));
  EXPECT_EQ(both(sgn, Single(0, 5)), V(64, 1));
  // Dequantisation: weights of 8 equal the raw path (levels in zig-zag
  // order); a DC level 3 with weight 12 keeps 36 exactly in the plain class
  // and becomes 36 >> 3 = 4 in the SIMD class.
  std::mt19937 rng(4);
  const Block nat64 = Random(rng, -300, 300);
  const std::vector<uint16_t> eight(64, 8);
  Cfg dq = sgn;
  dq.dequantize = 1, dq.matrix = eight.data();
  Cfg natSigned = sgn;
  natSigned.naturalOrder = 1;
  EXPECT_EQ(both(dq, ToZigzag(nat64)), both(natSigned, nat64));
  std::vector<uint16_t> twelve(64, 8);
  twelve[0] = 12;
  dq.matrix = twelve.data();
  EXPECT_EQ(W<CBaseIDCT_10Bit_FullRes_IEEE>(dq, Single(0, 3), 1), V(64, 1));
  EXPECT_EQ(W<COptIDCT_10Bit_FullRes_IEEE>(dq, Single(0, 3), 1), dc4);
  // Out-of-range levels saturate in the plain class too (they do not wrap
  // into the opposite sign): 300 x 300 x 2 acts as the largest DC.
  std::vector<uint16_t> big(64, 300);
  dq.matrix = big.data();
  EXPECT_EQ(W<CBaseIDCT_10Bit_FullRes_IEEE>(dq, Single(0, 300), 1), W<CBaseIDCT_10Bit_FullRes_IEEE>(dq, Single(0, 32767), 1));
  EXPECT_GT(W<CBaseIDCT_10Bit_FullRes_IEEE>(dq, Single(0, 300), 1)[0], 0);
  // The transform of a full-amplitude checkerboard leaves the 16-bit range
  // in pass 1: the classes then differ.
  const Block cb = CheckerboardCoefficients(0, 1023, 512);
  Cfg natu;
  natu.naturalOrder = 1;
  EXPECT_NE(W<CBaseIDCT_10Bit_FullRes_IEEE>(natu, cb, 1), W<COptIDCT_10Bit_FullRes_IEEE>(natu, cb, 1));
  // Ordinary blocks: the two classes agree sample for sample.
  for (int t = 0; t < 500; ++t) {
    const Block c = Random(rng, -512, 511);
    EXPECT_EQ(W<CBaseIDCT_10Bit_FullRes_IEEE>(natu, c, 2), W<COptIDCT_10Bit_FullRes_IEEE>(natu, c, 2));
  }
}

TEST(InverseDct8Full, DocumentedValues) {
  Cfg u, s, nat, natOpt0;
  s.signedOutput = 1, nat.naturalOrder = 1;
  natOpt0 = nat;
  natOpt0.clampInput = 0;
  auto base = [](const Cfg& st, const Block& b) { return W<CBaseIDCT_8Bit_FullRes_IEEE>(st, b, 2); };
  auto opt = [](const Cfg& st, const Block& b) { return W<COptIDCT_8Bit_FullRes_IEEE>(st, b, 2); };
  for (auto f : {+base, +opt}) {
    EXPECT_EQ(f(u, Zero()), V(64, 128 * 64));
    EXPECT_EQ(f(s, Zero()), V(64, 0));
    EXPECT_EQ(f(u, Single(0, 64)), V(64, 136 * 64));
    EXPECT_EQ(f(s, Single(0, 80)), V(64, 10));
    EXPECT_EQ(f(s, Single(0, -80)), V(64, -10));
    const auto h = f(nat, Single(1, 160)), b = f(u, Single(1, 160));
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Row(h, 8 * i, 8, 64), (V{156, 152, 144, 134, 122, 112, 104, 100}));
      EXPECT_EQ(Col(b, i, 8, 8, 64), (V{148, 108, 108, 148, 148, 108, 108, 148}));
    }
  }
  Cfg raw0 = u;
  raw0.clampInput = 0;
  EXPECT_EQ(opt(raw0, Single(0, 1024)), V(64, 136 * 64));
  const auto alt = opt(raw0, Single(0, 64));
  for (int n = 0; n < 64; ++n) EXPECT_EQ(alt[n], ((n / 8) & 1 ? 128 : 129) * 64);
  EXPECT_EQ(Row(base(nat, Single(10, 300)), 16, 8, 64), (V{167, 144, 112, 90, 90, 112, 144, 167}));
  EXPECT_EQ(Row(opt(nat, Single(10, 300)), 16, 8, 64), (V{166, 144, 112, 90, 90, 112, 144, 166}));
  const Block wraps = With({{8, 1023}, {15, 1023}, {17, 1023}, {32, 1023}});
  EXPECT_EQ(Row(base(nat, wraps), 0, 8, 64), (V{255, 255, 255, 233, 255, 93, 255, 153}));
  EXPECT_EQ(Row(opt(nat, wraps), 0, 8, 64), (V{0, 255, 255, 233, 255, 93, 94, 153}));
  // Zig-zag input and natural input reach the same butterfly block; the
  // parity correction flips bit 4 of the last coefficient when the sum's
  // bit 4 is clear.
  std::mt19937 rng(8);
  const Block c = Random(rng, -200, 200);
  Cfg zz = u;
  zz.zigzagInput = 1;
  EXPECT_EQ(opt(zz, ToZigzag(c)), opt(nat, c));
  Cfg mc = raw0;
  mc.signedOutput = 1;
  Cfg mc1 = mc;
  mc1.mismatchControl = 1;
  EXPECT_EQ(opt(mc1, Single(0, 32)), opt(mc, With({{0, 32}, {63, 16}})));  // bit 4 of 32 clear
  EXPECT_EQ(opt(mc1, Single(0, 48)), opt(mc, Single(0, 48)));               // bit 4 of 48 set
  EXPECT_NE(opt(mc1, Single(0, 32)), opt(mc, Single(0, 32)));
}

TEST(InverseDctReduced, DocumentedValues8BitPlainAndSimd) {
  // Half resolution, one field (even lines), block mode, butterfly order.
  Cfg half, all, q, qAll;
  all.fieldOnly = 0, q.resolution = 4, qAll.resolution = 4, qAll.fieldOnly = 0;
  auto base = [](const Cfg& st, const Block& b, uint8_t k) { return W<CBaseIDCT_8Bit_Half_QuartRes_IEEE>(st, b, k); };
  auto opt = [](const Cfg& st, const Block& b, uint8_t k) { return W<COptIDCT_8Bit_Half_QuartRes_IEEE>(st, b, k); };
  for (auto f : {+base, +opt}) {
    for (uint8_t k : {1, 2}) {
      EXPECT_EQ(Row(f(half, Zero(), k), 0, 16, 64), V(16, 128));
      EXPECT_EQ(Row(f(all, Single(1, 512), k), 0, 32, 64),
                (V{192, 192, 192, 192, 64, 64, 64, 64, 192, 192, 192, 192, 64, 64, 64, 64,
                   64, 64, 64, 64, 192, 192, 192, 192, 64, 64, 64, 64, 192, 192, 192, 192}));
      const auto v1 = f(all, Single(4, 512), k);  // lines in block order 0 2 4 6 1 3 5 7
      EXPECT_EQ(Col(v1, 0, 4, 8, 64), (V{217, 178, 110, 53, 203, 146, 78, 39}));
      EXPECT_EQ(Row(f(half, Single(0, 64), k), 0, 16, 64), V(16, 136));
    }
    EXPECT_EQ(Row(f(half, Single(8, 512), 1), 0, 16, 64), V(16, 128));
    EXPECT_EQ(Row(f(half, Single(8, 512), 2), 0, 4, 64), (V{192, 64, 192, 64}));
    EXPECT_EQ(Row(f(half, Single(32, 512), 1), 0, 4, 64), (V{212, 163, 93, 44}));
    EXPECT_EQ(Row(f(half, Single(32, 512), 2), 0, 4, 64), (V{217, 178, 110, 53}));
    const Block two = With({{32, 512}, {4, 300}});
    EXPECT_EQ(Row(f(half, two, 1), 0, 16, 64),
              (V{255, 215, 145, 96, 241, 192, 123, 74, 201, 152, 83, 34, 168, 119, 49, 0}));
    EXPECT_EQ(Row(f(half, two, 2), 0, 16, 64),
              (V{255, 230, 162, 105, 246, 208, 140, 82, 206, 168, 100, 42, 173, 134, 66, 9}));
  }
  EXPECT_EQ(Row(base(half, Single(0, 100), 2), 0, 16, 64), V(16, 141));
  Cfg odd = half;
  odd.fieldOrder = 32;
  EXPECT_EQ(Row(base(odd, Single(0, 100), 1), 0, 16, 64), V(16, 140));
  EXPECT_EQ(Row(opt(odd, Single(0, 100), 1), 0, 16, 64), V(16, 141));
  // Quarter resolution of the two-coefficient block.
  const Block two = With({{32, 512}, {4, 300}});
  for (auto f : {+base, +opt}) {
    const auto lq = f(q, two, 1), lqa = f(qAll, two, 1);
    EXPECT_EQ(lq[0], 14448);
    EXPECT_EQ(Take(lq, {0, 1, 2, 3}, 64), (V{225, 109, 160, 41}));
    EXPECT_EQ(Take(f(q, two, 2), {0, 1, 2, 3}, 64), (V{255, 162, 206, 100}));
    EXPECT_EQ(Take(lqa, {0, 1, 8, 9, 2, 3, 10, 11}, 64), (V{233, 116, 207, 89, 167, 49, 139, 22}));
    EXPECT_EQ(Take(f(qAll, two, 2), {0, 1, 8, 9, 2, 3, 10, 11}, 64), (V{255, 162, 246, 140, 206, 100, 173, 66}));
  }
  // Wrap-around of the 16-bit steps (plain class), element 0 alone.
  for (auto [dc, luma, chroma] : {std::tuple{64, 136, 136}, {2048, 255, 255}, {3068, 255, 0}, {4096, 0, 0}, {-5000, 255, 0}}) {
    EXPECT_EQ(base(half, Single(0, int16_t(dc)), 1)[0] / 64, luma) << dc;
    EXPECT_EQ(base(half, Single(0, int16_t(dc)), 2)[0] / 64, chroma) << dc;
  }
  // SIMD class: its own wraps, the reference block, and its quarter words.
  EXPECT_EQ(opt(half, Single(0, 2048), 2)[0], 0);
  EXPECT_EQ(opt(half, Single(0, 4095), 2)[0], 128 * 64);
  const Block ref = With({{0, 100}, {1, 50}, {8, -30}, {18, -75}, {63, 200}});
  EXPECT_EQ(Row(opt(half, ref, 2), 0, 16, 64),
            (V{129, 165, 169, 149, 145, 170, 165, 164, 169, 185, 175, 184, 129, 164, 164, 151}));
  EXPECT_EQ(Row(opt(half, ref, 1), 0, 16, 64),
            (V{134, 159, 159, 134, 139, 129, 129, 139, 159, 134, 134, 159, 129, 139, 139, 129}));
  EXPECT_EQ(Row(opt(qAll, ref, 2), 0, 16, 64),
            (V{129, 169, 169, 175, 129, 129, 169, 169, 145, 165, 129, 164, 145, 145, 129, 129}));
}

// The plain class's block-mode results are read from the destination
// slots, as the SIMD class's (the caller's coefficients are only read).
TEST(InverseDctReduced, DocumentedValues10Bit) {
  Cfg half, all, sgn;
  all.fieldOnly = 0, sgn.signedOutput = 1;
  auto base = [](const Cfg& st, const Block& b, uint8_t k) { return W<CBaseIDCT_10Bit_Half_QuartRes_IEEE>(st, b, k); };
  auto opt = [](const Cfg& st, const Block& b, uint8_t k) { return W<COptIDCT_10Bit_Half_QuartRes_IEEE>(st, b, k); };
  for (auto f : {+base, +opt})
    for (uint8_t k : {1, 2}) {
      EXPECT_EQ(Row(f(half, Single(0, 64), k), 0, 16, 1), V(16, 8320));
      EXPECT_EQ(Row(f(all, Single(0, 64), k), 0, 32, 1), V(32, 8320));
      const auto s = f(sgn, Single(0, 64), k);
      for (int m = 0; m < 8; ++m)
        if (k == 2 || m % 2 == 0) {
          EXPECT_EQ(Row(s, 8 * m, 8, 1), V(8, 8)) << int(k) << " line " << m;
        }
      const auto z = f(sgn, Zero(), k);
      for (int m = 0; m < 8; ++m)
        if (k == 2 || m % 2 == 0) {
          EXPECT_EQ(Row(z, 8 * m, 8, 1), V(8, 0));
        }
      // The lines of one field are lines of the eight-line block.
      const auto one = f(half, Single(4, 300), k), eight = f(all, Single(4, 300), k);
      Cfg oddField = half;
      oddField.fieldOrder = 32;
      const auto odd = f(oddField, Single(4, 300), k);
      EXPECT_EQ(Row(one, 0, 16, 1), Row(eight, 0, 16, 1));
      EXPECT_EQ(Row(odd, 0, 16, 1), Row(eight, 16, 16, 1));
      // A field macroblock in natural order equals the butterfly order.
      std::mt19937 rng(k);
      const Block nat = Random(rng, -100, 100);
      Cfg fieldNat = half, fieldBf = half;
      fieldNat.field = fieldBf.field = 1, fieldNat.naturalOrder = 1;
      EXPECT_EQ(f(fieldNat, nat, k), f(fieldBf, ToButterfly(nat), k));
    }
  // Luma ignores horizontal frequencies 4 to 7; chroma does not.
  Cfg natHalf = half;
  natHalf.naturalOrder = 1;
  const Block high = With({{4, 200}, {13, -100}, {23, 90}});
  EXPECT_EQ(Row(base(natHalf, high, 1), 0, 16, 16), V(16, 512));
  EXPECT_NE(Row(base(natHalf, high, 2), 0, 16, 16), V(16, 512));
  // Dequantisation: the plain class reads a natural-order matrix, the SIMD
  // class a zig-zag-order one; both saturate the products.
  std::mt19937 rng(9);
  const Block nat = Random(rng, -20, 20);
  std::vector<uint16_t> mnat(64), mzz(64);
  for (int n = 0; n < 64; ++n) mnat[n] = uint16_t(4 + n % 13), mzz[dct::kOrder.zigzagOf[n]] = mnat[n];
  Cfg dqb = half, dqo = half;
  dqb.dequantize = dqo.dequantize = 1, dqb.matrix = mnat.data(), dqo.matrix = mzz.data();
  EXPECT_EQ(base(dqb, ToZigzag(nat), 2), opt(dqo, ToZigzag(nat), 2));
  // Signed quarter-resolution output is one form for both classes: the
  // luma line pairs averaged, the chroma lines kept.
  Cfg qs = sgn;
  qs.resolution = 4;
  for (int t = 0; t < 50; ++t) {
    const Block c = Random(rng, -200, 200);
    for (uint8_t k : {1, 2}) EXPECT_EQ(base(qs, c, k), opt(qs, c, k));
  }
  const auto q = base(qs, Single(0, 64), 1);
  EXPECT_EQ(Row(q, 0, 8, 1), V(8, 8));   // line 0: the pair (0, 2)
  EXPECT_EQ(Row(q, 32, 8, 1), V(8, 8));  // line 4: the pair (4, 6)
  EXPECT_EQ(Row(q, 16, 8, 1), V(8, 0x7F7F));  // line 2 not written
}

namespace {

enum ReducedFamily { k10Plain, k10Simd, k8Plain, k8Simd };

std::unique_ptr<CInverseDCT> MakeReduced(ReducedFamily f) {
  switch (f) {
    case k10Plain: return std::make_unique<CBaseIDCT_10Bit_Half_QuartRes_IEEE>();
    case k10Simd: return std::make_unique<COptIDCT_10Bit_Half_QuartRes_IEEE>();
    case k8Plain: return std::make_unique<CBaseIDCT_8Bit_Half_QuartRes_IEEE>();
    default: return std::make_unique<COptIDCT_8Bit_Half_QuartRes_IEEE>();
  }
}

const char* const kReducedNames[4] = {"10-bit plain", "10-bit SIMD", "8-bit plain", "8-bit SIMD"};

}  // namespace

// Signed output of a frame macroblock, a DC of 64 alone, block mode: a luma
// block writes the lines of the field its `fieldOrder` names and no line
// for any other code (0 and 1 among them); a chroma block writes all eight
// lines whatever the code. The value is the signed 8 (the 8-bit SIMD
// class's write-back: 64 x 136); quarter-resolution luma writes lines p and
// p + 4 (the plain 8-bit class: the lines of its field, which its in-place
// combination leaves as they are for a flat block); the other lines keep
// the slot's fill.
TEST(InverseDctReduced, SignedLumaWritesOnlyTheLinesOfANamedField) {
  struct Case {
    uint32_t fieldOrder;
    uint8_t kind;
    uint32_t resolution;
    uint8_t lines;       // bit m: line m written
    uint8_t plain8Lines; // the same for the plain 8-bit class, where it differs at quarter resolution
  };
  const Case cases[] = {
      {16, 1, 2, 0x55, 0x55},  {512, 1, 2, 0x55, 0x55}, {32, 1, 2, 0xAA, 0xAA}, {1024, 1, 2, 0xAA, 0xAA},
      {0, 1, 2, 0x00, 0x00},   {1, 1, 2, 0x00, 0x00},   {7, 1, 2, 0x00, 0x00},
      {16, 1, 4, 0x11, 0x55},  {32, 1, 4, 0x22, 0xAA},  {0, 1, 4, 0x00, 0x00}, {1, 1, 4, 0x00, 0x00},
      {0, 2, 2, 0xFF, 0xFF},   {1, 2, 2, 0xFF, 0xFF},   {32, 2, 4, 0xFF, 0xFF}, {0, 2, 4, 0xFF, 0xFF},
  };
  for (int f = k10Plain; f <= k8Simd; ++f)
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << kReducedNames[f] << " fieldOrder " << c.fieldOrder << " kind "
                                        << int(c.kind) << " resolution " << c.resolution);
      Cfg s;
      s.signedOutput = 1, s.fieldOrder = c.fieldOrder, s.resolution = c.resolution;
      auto o = MakeReduced(ReducedFamily(f));
      const auto w = Words(*o, s, Single(0, 64), c.kind);
      const uint8_t lines = f == k8Plain ? c.plain8Lines : c.lines;
      const int32_t value = f == k8Simd ? 64 * 136 : 8;
      for (int m = 0; m < 8; ++m)
        EXPECT_EQ(Row(w, 8 * m, 8, 1), V(8, (lines >> m) & 1 ? value : 0x7F7F)) << "line " << m;
    }
}

// Blocks of field macroblocks ignore `signedOutput`: unsigned samples, eight
// lines per block, as with `signedOutput` 0.
TEST(InverseDctReduced, FieldMacroblocksStoreUnsignedSamplesWhateverSignedOutputSays) {
  std::mt19937 rng(21);
  const Block c = Random(rng, -60, 60);
  for (int f = k10Plain; f <= k8Simd; ++f)
    for (uint8_t kind : {1, 2})
      for (uint32_t res : {2u, 4u}) {
        Cfg u, s;
        u.field = s.field = 1, u.resolution = s.resolution = res, s.signedOutput = 1;
        auto a = MakeReduced(ReducedFamily(f)), b = MakeReduced(ReducedFamily(f));
        EXPECT_EQ(Words(*a, s, c, kind), Words(*b, u, c, kind)) << kReducedNames[f] << " kind " << int(kind);
      }
}

// `resolution` 3: the SIMD classes take it as 4 for chroma blocks and for
// luma blocks of frame macroblocks, and write no luma block of a field
// macroblock (its slot or raster place keeps its bytes). The plain classes
// take it as 4 everywhere.
TEST(InverseDctReduced, ResolutionThreeIsQuarterButTheSimdClassesSkipFieldLuma) {
  std::mt19937 rng(23);
  std::vector<int16_t> coef(8 * 64);
  for (auto& x : coef) x = int16_t(int(rng() % 121) - 60);
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  for (int f = k10Plain; f <= k8Simd; ++f)
    for (uint32_t fieldLayout : {0u, 1u})
      for (uint32_t raster : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << kReducedNames[f] << " fieldLayout " << fieldLayout << " raster "
                                          << raster);
        auto run = [&](uint32_t resolution, const uint8_t* k) {
          auto o = MakeReduced(ReducedFamily(f));
          o->ready = 1, o->resolution = resolution, o->rasterOutput = raster, o->width = 64, o->height = 32;
          o->fieldOnly = 1, o->fieldOrder = 16;
          const MacroblockPlacement_t p{0, 0, fieldLayout};
          std::vector<uint8_t> out(8 * 128, 0x3C);
          EXPECT_EQ(o->Transform(coef.data(), out.data(), 8, k, &p), kDctOk);
          return out;
        };
        const bool skipsLuma = fieldLayout && (f == k10Simd || f == k8Simd);
        const uint8_t chromaOnly[8] = {0, 0, 0, 0, 2, 2, 3, 3};
        EXPECT_EQ(run(3, kinds), run(4, skipsLuma ? chromaOnly : kinds));
        EXPECT_NE(run(3, kinds), std::vector<uint8_t>(8 * 128, 0x3C));
      }
}

// The plain 8-bit class forms its products by the
// network's constants exactly. A chroma block with only butterfly element
// 42 (vertical index 2, horizontal index 5) at 32767 has X5 = 524272; a
// product kept in 32 bits would wrap to -1048560 and flatten the block to
// 128 everywhere.
TEST(InverseDctReduced, PlainEightBitProductsAreExact) {
  Cfg all;
  all.fieldOnly = 0;
  EXPECT_NE(Row(W<CBaseIDCT_8Bit_Half_QuartRes_IEEE>(all, Single(42, 32767), 2), 0, 32, 64), V(32, 128));
}

// The plain classes saturate the product of a level and its
// weight, as the SIMD classes do, where their arithmetic keeps its low 16
// bits: a level of 300 with a weight of 300 acts as 32767 (the largest
// product), not as 24464 (90000 reduced to 16 bits).
TEST(InverseDctFrame, PlainDequantisationSaturates) {
  std::vector<std::pair<const char*, std::function<std::unique_ptr<CInverseDCT>()>>> plain = {
      {"10-bit full", [] { return std::make_unique<CBaseIDCT_10Bit_FullRes_IEEE>(); }},
      {"8-bit full", [] { return std::make_unique<CBaseIDCT_8Bit_FullRes_IEEE>(); }},
      {"10-bit reduced", [] { return std::make_unique<CBaseIDCT_10Bit_Half_QuartRes_IEEE>(); }},
      {"8-bit reduced", [] { return std::make_unique<CBaseIDCT_8Bit_Half_QuartRes_IEEE>(); }},
  };
  const std::vector<uint16_t> w300(64, 300), w1(64, 1);
  for (auto& [name, make] : plain)
    for (uint8_t kind : {1, 2}) {
      auto run = [&](int16_t level, const std::vector<uint16_t>& w) {
        Cfg s;
        s.dequantize = 1, s.matrix = w.data(), s.signedOutput = 1;
        auto o = make();
        return Words(*o, s, Single(0, level), kind);
      };
      EXPECT_EQ(run(300, w300), run(32767, w1)) << name << " kind " << int(kind);
      EXPECT_NE(run(300, w300), run(24464, w1)) << name << " kind " << int(kind);
    }
}

// No class needs aligned buffers. The SIMD classes give
// the same results from coefficients (samples), matrices (divisors) and
// destinations that start 2 bytes past a 16-byte boundary as from aligned
// ones.
TEST(DctFrame, SimdClassesTakeUnalignedBuffers) {
  std::mt19937 rng(31);
  alignas(16) int16_t inA[8 * 64], inU[8 * 64 + 8], outA[8 * 64], outU[8 * 64 + 8];
  alignas(16) uint16_t matA[64], matU[64 + 8];
  alignas(16) float divA[64], divU[64 + 4];
  for (int n = 0; n < 8 * 64; ++n) inA[n] = inU[n + 1] = int16_t(int(rng() % 201) - 100);
  for (int n = 0; n < 64; ++n) matA[n] = matU[n + 1] = uint16_t(1 + rng() % 20);
  for (int n = 0; n < 64; ++n) divA[n] = divU[n + 1] = 0.5f + float(rng() % 40);
  const uint8_t kinds[8] = {1, 1, 1, 1, 2, 2, 3, 3};
  const MacroblockPlacement_t p{0, 0, 0};
  auto compare = [&](const char* name, auto transform) {
    std::memset(outA, 0x3C, sizeof outA);
    std::memset(outU, 0x3C, sizeof outU);
    ASSERT_EQ(transform(inA, outA, matA, divA), kDctOk) << name;
    ASSERT_EQ(transform(inU + 1, outU + 1, matU + 1, divU + 1), kDctOk) << name;
    EXPECT_EQ(0, std::memcmp(outA, outU + 1, sizeof outA)) << name;
  };
  std::vector<std::pair<const char*, std::function<std::unique_ptr<CInverseDCT>()>>> inverse = {
      {"COptIDCT_10Bit_FullRes_IEEE", [] { return std::make_unique<COptIDCT_10Bit_FullRes_IEEE>(); }},
      {"COptIDCT_8Bit_FullRes_IEEE", [] { return std::make_unique<COptIDCT_8Bit_FullRes_IEEE>(); }},
      {"COptIDCT_10Bit_Half_QuartRes_IEEE", [] { return std::make_unique<COptIDCT_10Bit_Half_QuartRes_IEEE>(); }},
      {"COptIDCT_8Bit_Half_QuartRes_IEEE", [] { return std::make_unique<COptIDCT_8Bit_Half_QuartRes_IEEE>(); }},
  };
  for (auto& [name, make] : inverse)
    for (uint32_t dequantize : {0u, 1u})
      compare(name, [&](const int16_t* in, int16_t* out, const uint16_t* m, const float*) {
        auto o = make();
        o->ready = 1, o->kindPeriod = 8, o->resolution = 2, o->naturalOrder = 1, o->dequantize = dequantize;
        o->lumaMatrix = o->chromaMatrix = m;
        return o->Transform(in, reinterpret_cast<uint8_t*>(out), 8, kinds, &p);
      });
  for (int kernel : {0, 1, 2})
    compare("forward", [&](const int16_t* in, int16_t* out, const uint16_t*, const float* d) {
      std::unique_ptr<CForwardDCT> o;
      if (kernel < 2)
        o = std::make_unique<COptFDCT_8Bit_FullRes_IEEE>();
      else
        o = std::make_unique<COptFDCT_10Bit_FullRes_IEEE>();
      o->SelectKernel(kernel);
      o->ready = 1, o->blocksPerUnit = 8, o->zigzagOutput = 0;  // the scaled kernel divides
      const FdctQuantTables q{d, d};
      return o->Transform(in, out, 1, kinds, &q);
    });
}
