// Differential tests of the transform kernels: every SSE2 form against its
// plain twin over fixed-seed random inputs and the extremes (levels at the
// largest magnitudes, scales up to 32767, every qP / 6 from 0 to 14 and so
// both sides of each scaling switch, predictions at 0 and at the maximum),
// compared sample for sample, with the samples around the block checked
// untouched. The chroma AC kernels of a component (4 blocks of 4:2:0, 8 of
// 4:2:2) are checked against plain single-block calls, with each block coded
// or not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ReconFixture.h"
#include "H264IFrameDecoder/H264CoreCodec/Reconstruct.h"
#include "H264IFrameDecoder/H264CoreCodec/Transform.h"

namespace {

using avcitest::FillLevels;
using avcitest::FillSamples;
using avcitest::FillScale;
using avcitest::KernelRng;
using avcitest::LevelKind;

constexpr uint32_t kPitch = 24;  // wider than any block: writes past it show
constexpr uint32_t kRows = 18;

// One kernel input: levels, scales, qP / 6, dc and the prediction area.
template <typename Pixel>
struct KernelInput {
  int16_t levels[128];  // the 8x8 kernels read 64, the 4x4 ones 16 a block
  uint16_t scale[64];
  int32_t qpDiv6;
  int32_t dc;
  int32_t blockDc[8];  // the chroma AC kernels': the dc of each block
  uint32_t coded;      // the chroma AC kernels': which blocks are transformed
  Pixel area[kPitch * kRows];
};

// A kernel call on a copy of the input: the block starts at row 1, column 2.
template <typename Pixel>
using KernelCall = std::function<void(KernelInput<Pixel>&, Pixel* dst)>;

template <typename Pixel>
struct KernelPair {
  std::string name;
  KernelCall<Pixel> plain;
  KernelCall<Pixel> simd;
  int blockSize;  // 4 or 8: the samples it may write
  int blockRows = 0;  // the rows it may write when not blockSize (a 4:2:2 component: 16)
};

template <typename Pixel>
void RunDifferential(const KernelPair<Pixel>& k, int32_t maxSample) {
  KernelRng rng(0x5EEDu + static_cast<uint64_t>(k.blockSize) * 977u + sizeof(Pixel));
  int cases = 0;
  for (LevelKind lk : avcitest::kAllLevelKinds)
    for (int sk = 0; sk < 4; ++sk)
      for (int pk = 0; pk < 4; ++pk)
        for (int32_t q = 0; q <= 14; ++q)
          for (int rep = 0; rep < (lk == LevelKind::kDcPlusOne ? 24 : 3); ++rep) {
            KernelInput<Pixel> in;
            FillLevels(rng, lk, in.levels, 64);
            FillLevels(rng, lk, in.levels + 64, 64);
            FillScale(rng, sk, in.scale, 64);
            FillSamples(rng, pk, in.area, kPitch * kRows, maxSample);
            in.qpDiv6 = q;
            const int32_t dcKinds[4] = {rng.Range(-40000, 40000), INT32_MAX, INT32_MIN,
                                        static_cast<int32_t>(rng.Next())};
            in.dc = dcKinds[rep % 4];
            for (int b = 0; b < 8; ++b) in.blockDc[b] = b == 0 ? in.dc : dcKinds[(rep + b + rng.Range(0, 2)) % 4];
            in.coded = static_cast<uint32_t>(rng.Range(0, 255));
            KernelInput<Pixel> a = in, b = in;
            k.plain(a, a.area + kPitch + 2);
            k.simd(b, b.area + kPitch + 2);
            ++cases;
            for (uint32_t i = 0; i < kPitch * kRows; ++i) {
              const uint32_t row = i / kPitch, col = i % kPitch;
              const bool inside = row >= 1 && row < 1u + (k.blockRows ? k.blockRows : k.blockSize) && col >= 2 && col < 2u + k.blockSize;
              if (!inside) {
                ASSERT_EQ(a.area[i], in.area[i]) << k.name << ": plain wrote outside its block";
              }
              ASSERT_EQ(a.area[i], b.area[i]) << k.name << " levels " << static_cast<int>(lk) << " scale " << sk
                                              << " pred " << pk << " qpDiv6 " << q << " dc " << in.dc
                                              << " at row " << row << " col " << col;
            }
            ASSERT_EQ(0, std::memcmp(a.levels, in.levels, sizeof(in.levels))) << k.name << " changed its levels";
          }
  EXPECT_GT(cases, 1000);
}

TEST(TransformDifferential, SixteenBitKernelsEqualTheirPlainTwins) {
  std::vector<KernelPair<uint16_t>> table = {
      {"InverseTransform8x8Add",
       [](KernelInput<uint16_t>& in, uint16_t* d) {
         InverseTransform8x8AddRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
       },
       [](KernelInput<uint16_t>& in, uint16_t* d) {
         InverseTransform8x8Add(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
       },
       8},
      {"InverseTransform4x4Add",
       [](KernelInput<uint16_t>& in, uint16_t* d) {
         InverseTransform4x4AddRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6, in.dc);
       },
       [](KernelInput<uint16_t>& in, uint16_t* d) {
         InverseTransform4x4Add(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6, in.dc);
       },
       4},
      {"DcOnlyAdd4x4", [](KernelInput<uint16_t>& in, uint16_t* d) { DcOnlyAdd4x4Ref(nullptr, in.dc, d, kPitch); },
       [](KernelInput<uint16_t>& in, uint16_t* d) { DcOnlyAdd4x4(nullptr, in.dc, d, kPitch); }, 4},
  };
  // The chroma AC blocks of a 4:2:0 (2 x 2 blocks) or a 4:2:2 component (2 x
  // 4), levels[16 i..] of block i, each coded or not: every form against plain
  // single-block calls.
  auto singles = [](uint32_t blocks) {
    return [blocks](KernelInput<uint16_t>& in, uint16_t* d) {
      for (uint32_t b = 0; b < blocks; ++b) {
        uint16_t* block = d + 4 * kPitch * (b >> 1) + 4 * (b & 1);
        if ((in.coded >> b) & 1)
          InverseTransform4x4AddRef(nullptr, in.levels + 16 * b, block, kPitch, in.scale, in.qpDiv6, in.blockDc[b]);
        else
          DcOnlyAdd4x4Ref(nullptr, in.blockDc[b], block, kPitch);
      }
    };
  };
  auto componentForm = [](ChromaAcFn f, uint32_t blocks) {
    return [f, blocks](KernelInput<uint16_t>& in, uint16_t* d) {
      f(nullptr, reinterpret_cast<int16_t(*)[16]>(in.levels), d, kPitch, in.scale, in.qpDiv6, in.blockDc,
        in.coded & ((1u << blocks) - 1), blocks);
    };
  };
  std::vector<std::pair<std::string, ChromaAcFn>> chroma = {{"ChromaAcAddRef", ChromaAcAddRef},
                                                            {"ChromaAcAdd", ChromaAcAdd}};
  if (ProcessorHasAvx2()) chroma.push_back({"ChromaAcAddAvx2", ChromaAcAddAvx2});
  for (const auto& c : chroma) {
    table.push_back({c.first + " 4:2:0", singles(4), componentForm(c.second, 4), 8});
    table.push_back({c.first + " 4:2:2", singles(8), componentForm(c.second, 8), 8, 16});
  }
  if (ProcessorHasAvx2()) {
    table.push_back({"InverseTransform8x8AddAvx2",
                     [](KernelInput<uint16_t>& in, uint16_t* d) {
                       InverseTransform8x8AddRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
                     },
                     [](KernelInput<uint16_t>& in, uint16_t* d) {
                       InverseTransform8x8AddAvx2(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
                     },
                     8});
  }
  for (const auto& k : table) {
    SCOPED_TRACE(k.name);
    RunDifferential(k, 1023);
  }
}

TEST(TransformDifferential, EightBitKernelsEqualTheirPlainTwins) {
  std::vector<KernelPair<uint8_t>> table = {
      {"InverseTransform8x8Add_8Bit",
       [](KernelInput<uint8_t>& in, uint8_t* d) {
         InverseTransform8x8Add_8BitRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
       },
       [](KernelInput<uint8_t>& in, uint8_t* d) {
         InverseTransform8x8Add_8Bit(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
       },
       8},
      {"InverseChromaAc4x4Add_8Bit",
       [](KernelInput<uint8_t>& in, uint8_t* d) {
         InverseChromaAc4x4Add_8BitRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6, in.dc);
       },
       [](KernelInput<uint8_t>& in, uint8_t* d) {
         InverseChromaAc4x4Add_8Bit(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6, in.dc);
       },
       4},
      {"InverseLuma4x4Add_8Bit",
       [](KernelInput<uint8_t>& in, uint8_t* d) {
         InverseLuma4x4Add_8BitRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
       },
       [](KernelInput<uint8_t>& in, uint8_t* d) {
         InverseLuma4x4Add_8Bit(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
       },
       4},
      {"DcOnlyAdd4x4_8Bit",
       [](KernelInput<uint8_t>& in, uint8_t* d) { DcOnlyAdd4x4_8BitRef(nullptr, in.dc, d, kPitch); },
       [](KernelInput<uint8_t>& in, uint8_t* d) { DcOnlyAdd4x4_8Bit(nullptr, in.dc, d, kPitch); }, 4},
  };
  if (ProcessorHasAvx2()) {
    table.push_back({"InverseTransform8x8Add_8BitAvx2",
                     [](KernelInput<uint8_t>& in, uint8_t* d) {
                       InverseTransform8x8Add_8BitRef(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
                     },
                     [](KernelInput<uint8_t>& in, uint8_t* d) {
                       InverseTransform8x8Add_8BitAvx2(nullptr, in.levels, d, kPitch, in.scale, in.qpDiv6);
                     },
                     8});
  }
  for (const auto& k : table) {
    SCOPED_TRACE(k.name);
    RunDifferential(k, 255);
  }
}

// The chroma DC transforms of both components (4:2:0 and 4:2:2): the AVX2
// forms against the plain ones over every qP / 6 (and beyond the range, which
// both clamp), scales over the whole range and the int32 extremes, levels of
// every kind: the results reach far past int32 (saturated) and the rounding of
// each shift.
TEST(TransformDifferential, ChromaDcAvx2EqualsThePlainForms) {
  if (!ProcessorHasAvx2()) GTEST_SKIP() << "no AVX2";
  KernelRng rng(0xDC422u);
  int16_t levels[34][16] = {};
  for (LevelKind lk : avcitest::kAllLevelKinds)
    for (int32_t q = -2; q <= 16; ++q)
      for (int rep = 0; rep < 12; ++rep) {
        FillLevels(rng, lk, levels[16], 16);
        FillLevels(rng, lk, levels[17], 16);
        const int32_t scales[4] = {rng.Range(0, 32767), 32767, INT32_MAX, INT32_MIN};
        const int32_t cb = scales[rep % 4], cr = scales[(rep + 1 + rng.Range(0, 2)) % 4];
        const int32_t qcr = rng.Range(-2, 16);
        int32_t plain[16], simd[16];
        InverseChromaDc422(nullptr, levels, plain, cb, cr, q, qcr, 6 * q, 6 * qcr);
        InverseChromaDc422Avx2(nullptr, levels, simd, cb, cr, q, qcr, 6 * q, 6 * qcr);
        for (int i = 0; i < 16; ++i)
          ASSERT_EQ(plain[i], simd[i]) << "4:2:2 levels " << static_cast<int>(lk) << " qpDc / 6 " << q << ", " << qcr
                                       << " scales " << cb << ", " << cr << " at " << i;
        InverseChromaDc420(nullptr, levels, plain, cb, cr, q, qcr);
        InverseChromaDc420Avx2(nullptr, levels, simd, cb, cr, q, qcr);
        for (int i = 0; i < 8; ++i)
          ASSERT_EQ(plain[i], simd[i]) << "4:2:0 levels " << static_cast<int>(lk) << " qp / 6 " << q << ", " << qcr
                                       << " scales " << cb << ", " << cr << " at " << i;
      }
}

}  // namespace
