// Differential test of the Intra 8x8 prediction: the SSE2 form against the
// plain form for every block, every mode (and an out-of-range one), every
// combination of the availability bits a block consults, in frame
// macroblocks and in the MBAFF placements (field macroblocks, frame
// macroblocks beside field pairs), over random samples and
// samples at 0 and the maximum (1023, and 4095 for Intra 8x8); the whole
// work area is compared. The same for the chroma prediction of both formats,
// at two pitches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/IntraPred.h"
#include "tests/support/ReconFixture.h"

namespace {

using avcitest::KernelRng;
using avcitest::ReconPicture;

struct Placement {
  const char* name;
  bool mbaff;
  bool field;       // the macroblock
  uint32_t mbY;     // its row (MBAFF: odd = bottom)
  bool leftField;   // MBAFF: the left pair is field coded
};

const Placement kPlacements[] = {
    {"frame", false, false, 1, false},
    {"MBAFF top frame", true, false, 2, false},
    {"MBAFF bottom frame, left pair frame", true, false, 3, false},
    {"MBAFF bottom frame, left pair field", true, false, 3, true},
    {"MBAFF top field", true, true, 2, false},
    {"MBAFF bottom field", true, true, 3, true},
};

// The placement's macroblock (in MBAFF with its left pair) in a 3 x 4
// picture of the chroma format, at the placement's current strides.
MbInfo& Place(ReconPicture& pic, const Placement& pl) {
  MbInfo& mb = pl.mbaff ? pic.PlaceMbaffMb(1, pl.mbY, pl.field) : pic.PlaceFrameMb(1, pl.mbY);
  if (pl.mbaff) pic.PlaceMbaffMb(0, pl.mbY & ~1u, pl.leftField);
  H264DecoderState* st = pic.State();
  st->CurLumaStride = pl.field ? st->FieldLumaStride : st->FrameLumaStride;
  st->CurChromaStride = pl.field ? st->FieldChromaStride : st->FrameChromaStride;
  return mb;
}

// The availability bits each block consults, as (mask, bit) pairs.
struct MaskBit {
  uint16_t MbInfo::*mask;
  uint16_t bit;
};

std::vector<MaskBit> BitsOfBlock(uint32_t k) {
  switch (k) {
    case 0:
      return {{&MbInfo::LeftAvailMask, 1}, {&MbInfo::TopAvailMask, 1}, {&MbInfo::TopRightAvailMask, 1},
              {&MbInfo::TopLeftAvailMask, 1}};
    case 4:
      return {{&MbInfo::TopAvailMask, 0x10}, {&MbInfo::TopRightAvailMask, 0x10}, {&MbInfo::TopLeftAvailMask, 0x10}};
    case 8:
      return {{&MbInfo::LeftAvailMask, 0x100}, {&MbInfo::TopLeftAvailMask, 0x100}};
    default:
      return {{&MbInfo::TopRightAvailMask, 0x1000}};
  }
}

TEST(IntraPredDifferential, Sse2Intra8x8EqualsPlainForEveryModeAndAvailability) {
  KernelRng rng(8080);
  int cases = 0;
  for (const Placement& pl : kPlacements) {
    ReconPicture pic(3, 4, 1, true);
    MbInfo& mb = Place(pic, pl);
    H264DecoderState* st = pic.State();
    // The planes hold 0..1023; the SSE2 form is exact up to 4095 (its 3-tap
    // and DC sums in 16-bit lanes).
    for (int32_t maxSample : {1023, 4095})
    for (int sampleKind = 0; sampleKind < 4; ++sampleKind) {
      avcitest::FillSamples(rng, sampleKind, pic.Y().data(), static_cast<int>(pic.Y().size()), maxSample);
      for (uint32_t k = 0; k < 16; k += 4) {
        const std::vector<MaskBit> bits = BitsOfBlock(k);
        for (uint32_t combo = 0; combo < (1u << bits.size()); ++combo) {
          MbInfo m = mb;
          for (size_t b = 0; b < bits.size(); ++b) {
            uint16_t& mask = m.*(bits[b].mask);
            mask = static_cast<uint16_t>((combo >> b) & 1 ? (mask | bits[b].bit) : (mask & ~bits[b].bit));
          }
          for (uint32_t mode = 0; mode <= 9; ++mode) {
            MB_DATA_CACHE_STRUCTURE plain, simd;
            avcitest::FillSamples(rng, sampleKind == 0 ? 0 : (rng.Chance(50) ? 1 : 2), plain.luma, 256, maxSample);
            std::memcpy(simd.luma, plain.luma, sizeof(plain.luma));
            PredictIntra8x8(pic.Context(), k, mode, st, &plain, &m, pic.Slice());
            PredictIntra8x8Sse2(pic.Context(), k, mode, st, &simd, &m, pic.Slice());
            ++cases;
            for (int i = 0; i < 256; ++i)
              ASSERT_EQ(plain.luma[i], simd.luma[i])
                  << pl.name << " samples " << sampleKind << " up to " << maxSample << " block " << k / 4 << " availability " << combo
                  << " mode " << mode << " at y " << i / 16 << " x " << i % 16;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 6 * 2 * 4 * (16 + 8 + 4 + 2) * 10);
}

TEST(IntraPredDifferential, Sse2ChromaEqualsPlainForEveryModeAndAvailability) {
  using Form = void (*)(H264CoreContext*, H264DecoderState*, MbInfo*, uint16_t*, uint32_t, uint32_t,
                        const SliceDescriptor*);
  struct Row {
    uint32_t cfi;
    Form plain, simd;
  };
  const Row table[] = {{1, PredictIntraChroma420, PredictIntraChroma420Sse2},
                       {2, PredictIntraChroma422, PredictIntraChroma422Sse2}};
  KernelRng rng(4242);
  for (const Row& r : table)
    for (const Placement& pl : kPlacements) {
      ReconPicture pic(3, 4, r.cfi, true);
      MbInfo& mb = Place(pic, pl);
      H264DecoderState* st = pic.State();
      for (int sampleKind = 0; sampleKind < 4; ++sampleKind) {
        avcitest::FillSamples(rng, sampleKind, pic.Cr().data(), static_cast<int>(pic.Cr().size()), 1023);
        for (uint32_t combo = 0; combo < 16; ++combo)
          for (uint8_t mode = 0; mode <= 4; ++mode) {
            MbInfo m = mb;
            m.TopAvailMask = static_cast<uint16_t>(combo & 1 ? m.TopAvailMask | 1 : m.TopAvailMask & ~1);
            m.LeftAvailMask = static_cast<uint16_t>(combo & 2 ? m.LeftAvailMask | 1 : m.LeftAvailMask & ~1);
            m.LeftAvailMask = static_cast<uint16_t>(combo & 4 ? m.LeftAvailMask | 0x100 : m.LeftAvailMask & ~0x100);
            m.TopLeftAvailMask = static_cast<uint16_t>(combo & 8 ? m.TopLeftAvailMask | 1 : m.TopLeftAvailMask & ~1);
            m.intra_chroma_pred_mode = mode;
            // The work area's pitch, and a wider one (the SIMD forms
            // specialise the first): the samples between rows stay.
            for (uint32_t pitch : {8u, 12u}) {
              uint16_t a[12 * 16], b[12 * 16];
              avcitest::FillSamples(rng, 0, a, 12 * 16, 1023);
              std::memcpy(b, a, sizeof(a));
              r.plain(pic.Context(), st, &m, a, pitch, 1, pic.Slice());
              r.simd(pic.Context(), st, &m, b, pitch, 1, pic.Slice());
              ASSERT_EQ(0, std::memcmp(a, b, sizeof(a)))
                  << "cfi " << r.cfi << " " << pl.name << " samples " << sampleKind << " availability "
                  << combo << " mode " << int(mode) << " pitch " << pitch;
            }
          }
      }
    }
}

}  // namespace
