// Reconstruction kernels, SSE2 and plain side by side, on the inputs of the
// differential tests (tests/support/ReconFixture.h): the 8x8 inverse
// transform + add, the chroma 4x4 and DC-only paths, Intra 8x8 prediction per
// mode, chroma prediction per format and mode, and whole macroblocks through
// the drivers (4:2:0 and 4:2:2).
#include <benchmark/benchmark.h>

#include <cstring>

#include "../tests/support/ReconFixture.h"

namespace {

using avcitest::KernelRng;
using avcitest::LevelKind;
using avcitest::ReconPicture;

using Fn8x8 = void (*)(H264CoreContext*, int16_t*, uint16_t*, uint32_t, const uint16_t*, int32_t);
using Fn4x4 = void (*)(H264CoreContext*, int16_t*, uint16_t*, uint32_t, const uint16_t*, int32_t, int32_t);
using FnDc = void (*)(H264CoreContext*, int32_t, uint16_t*, uint32_t);

// Eight blocks of levels: dense, as a high-rate intra stream has them, or
// sparse (most rows empty, some blocks DC only).
struct TransformInputs {
  alignas(16) int16_t levels[8][64];
  alignas(16) uint16_t scale[64];
  alignas(16) uint16_t dst[16 * 16];
  explicit TransformInputs(bool sparse = false) {
    KernelRng rng(1);
    for (auto& block : levels) avcitest::FillLevels(rng, LevelKind::kMedium, block, 64);
    if (sparse)
      for (int b = 0; b < 8; ++b)
        for (int i = (b & 1) ? 1 : 20; i < 64; ++i) levels[b][i] = 0;
    avcitest::FillScale(rng, 3, scale, 64);
    avcitest::FillSamples(rng, 0, dst, 256, 1023);
  }
};

template <Fn8x8 kFn, bool kSparse>
void BM_Transform8x8(benchmark::State& s) {
  if (kFn == InverseTransform8x8AddAvx2 && !ProcessorHasAvx2()) return s.SkipWithError("no AVX2");
  TransformInputs in(kSparse);
  size_t i = 0;
  for (auto _ : s) {
    kFn(nullptr, in.levels[i++ & 7], in.dst, 16, in.scale, 5);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_Transform8x8<InverseTransform8x8Add, false>)->Name("InverseTransform8x8Add/sse2");
BENCHMARK(BM_Transform8x8<InverseTransform8x8AddRef, false>)->Name("InverseTransform8x8Add/plain");
BENCHMARK(BM_Transform8x8<InverseTransform8x8Add, true>)->Name("InverseTransform8x8Add/sparse/sse2");
BENCHMARK(BM_Transform8x8<InverseTransform8x8AddRef, true>)->Name("InverseTransform8x8Add/sparse/plain");
BENCHMARK(BM_Transform8x8<InverseTransform8x8AddAvx2, false>)->Name("InverseTransform8x8Add/avx2");

// The chroma AC blocks of one 4:2:2 component (eight blocks, pitch 8): all
// coded, or every other pair DC only.
template <ChromaAcFn kFn, uint32_t kCoded>
void BM_ChromaAc422(benchmark::State& s) {
  if (kFn == ChromaAcAddAvx2 && !ProcessorHasAvx2()) return s.SkipWithError("no AVX2");
  TransformInputs in;
  alignas(32) uint16_t area[8 * 16];
  std::memcpy(area, in.dst, sizeof(area));
  const int32_t dc[8] = {-700, 300, 12000, -5, 64, 0, 900, -2000};
  size_t i = 0;
  for (auto _ : s) {
    kFn(nullptr, reinterpret_cast<int16_t(*)[16]>(in.levels[i++ & 3]), area, 8, in.scale, 4, dc, kCoded, 8);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_ChromaAc422<ChromaAcAddAvx2, 0xFF>)->Name("ChromaAcAdd422/avx2");
BENCHMARK(BM_ChromaAc422<ChromaAcAdd, 0xFF>)->Name("ChromaAcAdd422/sse2");
BENCHMARK(BM_ChromaAc422<ChromaAcAddRef, 0xFF>)->Name("ChromaAcAdd422/plain");
BENCHMARK(BM_ChromaAc422<ChromaAcAddAvx2, 0x33>)->Name("ChromaAcAdd422/halfdc/avx2");

template <Fn4x4 kFn>
void BM_Transform4x4(benchmark::State& s) {
  TransformInputs in;
  size_t i = 0;
  for (auto _ : s) {
    kFn(nullptr, in.levels[i & 7] + 16 * ((i >> 3) & 3), in.dst, 8, in.scale, 4, 300);
    ++i;
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_Transform4x4<InverseTransform4x4Add>)->Name("InverseTransform4x4Add/sse2");
BENCHMARK(BM_Transform4x4<InverseTransform4x4AddRef>)->Name("InverseTransform4x4Add/plain");

template <FnDc kFn>
void BM_DcOnly(benchmark::State& s) {
  TransformInputs in;
  int32_t dc = -700;
  for (auto _ : s) {
    kFn(nullptr, dc, in.dst, 8);
    dc = -dc;
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_DcOnly<DcOnlyAdd4x4>)->Name("DcOnlyAdd4x4/sse2");
BENCHMARK(BM_DcOnly<DcOnlyAdd4x4Ref>)->Name("DcOnlyAdd4x4/plain");

// The chroma DC transforms of both components (levels 16 and 17 of a
// macroblock), plain and AVX2.
template <bool k422, bool kAvx2>
void BM_ChromaDc(benchmark::State& s) {
  if (kAvx2 && !ProcessorHasAvx2()) return s.SkipWithError("no AVX2");
  TransformInputs in;
  alignas(32) int32_t out[16];
  const int16_t(*blocks)[16] = reinterpret_cast<const int16_t(*)[16]>(in.levels[0]);
  for (auto _ : s) {
    if (k422)
      (kAvx2 ? InverseChromaDc422Avx2 : InverseChromaDc422)(nullptr, blocks, out, 5120, 4096, 5, 6, 35, 36);
    else
      (kAvx2 ? InverseChromaDc420Avx2 : InverseChromaDc420)(nullptr, blocks, out, 5120, 4096, 5, 4);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_ChromaDc<true, true>)->Name("InverseChromaDc422/avx2");
BENCHMARK(BM_ChromaDc<true, false>)->Name("InverseChromaDc422/plain");
BENCHMARK(BM_ChromaDc<false, true>)->Name("InverseChromaDc420/avx2");
BENCHMARK(BM_ChromaDc<false, false>)->Name("InverseChromaDc420/plain");

// Intra 8x8 of block 0 of an interior macroblock, all neighbours available;
// the argument is the mode.
using PredictFn = void (*)(H264CoreContext*, uint32_t, uint32_t, H264DecoderState*, MB_DATA_CACHE_STRUCTURE*, MbInfo*,
                           const SliceDescriptor*);
template <PredictFn kFn>
void BM_Intra8x8(benchmark::State& s) {
  ReconPicture pic(3, 3, 1, true);
  KernelRng rng(2);
  avcitest::FillSamples(rng, 0, pic.Y().data(), static_cast<int>(pic.Y().size()), 1023);
  MbInfo& mb = pic.PlaceFrameMb(1, 1);
  const uint32_t mode = static_cast<uint32_t>(s.range(0));
  for (auto _ : s) {
    kFn(pic.Context(), 0, mode, pic.State(), pic.Work(), &mb, pic.Slice());
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_Intra8x8<PredictIntra8x8Sse2>)->Name("PredictIntra8x8/sse2")->DenseRange(0, 8);
BENCHMARK(BM_Intra8x8<PredictIntra8x8>)->Name("PredictIntra8x8/plain")->DenseRange(0, 8);

// A whole macroblock through the driver: random modes, every 8x8 block and
// chroma block coded; the argument is chroma_format_idc.
void BM_ReconstructMb(benchmark::State& s, bool simd) {
  const uint32_t cfi = static_cast<uint32_t>(s.range(0));
  ReconPicture pic(3, 3, cfi, simd);
  KernelRng rng(3);
  avcitest::FillSamples(rng, 0, pic.Y().data(), static_cast<int>(pic.Y().size()), 1023);
  avcitest::FillSamples(rng, 0, pic.Cb().data(), static_cast<int>(pic.Cb().size()), 1023);
  avcitest::FillSamples(rng, 0, pic.Cr().data(), static_cast<int>(pic.Cr().size()), 1023);
  MbInfo& mb = pic.PlaceFrameMb(1, 1);
  pic.RandomiseMb(rng, mb, LevelKind::kSparse);
  mb.QPY = 20;
  mb.coded_block_pattern = 47;
  mb.CodedCoeffMask[0] = 0xFFFFFFFFu;
  mb.CodedCoeffMask[1] = 3;
  for (auto _ : s) {
    pic.Reconstruct(mb);
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
// A whole 1920x1088 4:2:2 picture through the driver in raster order, every
// block coded, so that the picture stores write planes larger than the caches
// as a decode does.
void BM_ReconstructPicture(benchmark::State& s) {
  ReconPicture pic(120, 68, 2, true);
  KernelRng rng(5);
  pic.RandomiseMb(rng, pic.Mb(0, 0), LevelKind::kSmall);
  const MbInfo model = pic.Mb(0, 0);
  for (uint32_t y = 0; y < 68; ++y)
    for (uint32_t x = 0; x < 120; ++x) {
      MbInfo& mb = pic.PlaceFrameMb(x, y);
      std::memcpy(mb.Intra8x8PredMode, model.Intra8x8PredMode, sizeof(mb.Intra8x8PredMode));
      mb.intra_chroma_pred_mode = model.intra_chroma_pred_mode;
      mb.QPY = 20;
      mb.coded_block_pattern = 47;
      mb.CodedCoeffMask[0] = 0xFFFFFFFFu;
      mb.CodedCoeffMask[1] = 3;
    }
  for (auto _ : s) {
    for (uint32_t y = 0; y < 68; ++y)
      for (uint32_t x = 0; x < 120; ++x) pic.Reconstruct(pic.Mb(x, y));
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations() * 120 * 68);
}
BENCHMARK(BM_ReconstructPicture)->Name("ReconstructPicture422/simd")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ReconstructMb, sse2, true)->Name("ReconstructMb/sse2")->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_ReconstructMb, plain, false)->Name("ReconstructMb/plain")->Arg(1)->Arg(2);

}  // namespace

namespace {

// Chroma prediction of one component of an interior macroblock; arguments:
// chroma_format_idc, mode.
template <bool kSimd>
void BM_PredictChroma(benchmark::State& s) {
  const uint32_t cfi = static_cast<uint32_t>(s.range(0));
  ReconPicture pic(3, 3, cfi, true);
  KernelRng rng(4);
  avcitest::FillSamples(rng, 0, pic.Cb().data(), static_cast<int>(pic.Cb().size()), 1023);
  MbInfo& mb = pic.PlaceFrameMb(1, 1);
  mb.intra_chroma_pred_mode = static_cast<uint8_t>(s.range(1));
  const PredictChromaFn fn = cfi == 1 ? (kSimd ? PredictIntraChroma420Sse2 : PredictIntraChroma420)
                                      : (kSimd ? PredictIntraChroma422Sse2 : PredictIntraChroma422);
  for (auto _ : s) {
    fn(pic.Context(), pic.State(), &mb, pic.Work()->cb, 8, 0, pic.Slice());
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations());
}
BENCHMARK(BM_PredictChroma<true>)->Name("PredictIntraChroma/sse2")->ArgsProduct({{1, 2}, {0, 1, 2, 3}});
BENCHMARK(BM_PredictChroma<false>)->Name("PredictIntraChroma/plain")->ArgsProduct({{1, 2}, {0, 1, 2, 3}});

}  // namespace
