// Direct macroblock output: the packing kernel (SIMD against plain), the
// placement of frame and field macroblocks at every resolution and layout,
// the crop, the caller's pitch, and refusal of a buffer that cannot hold
// the picture.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/DirectOutput.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "tests/support/ParamSetWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/Reconstruct.h"

namespace {

// The fixed seed repeats the same rows on every run, so a reported iteration number can be
// reproduced.
TEST(DirectOutput, SimdPackEqualsPlain) {
  std::mt19937 rng(7);
  // 0xFFFF lies outside the 10-bit range. In 32-bit arithmetic it gives 65537 >> 2 and clamps to
  // 255, while a wrapping 16-bit add would give 1 >> 2 = 0, so this row checks that the SIMD code
  // saturates as the plain code does.
  std::vector<std::vector<uint16_t>> extremes = {
      std::vector<uint16_t>(16, 0), std::vector<uint16_t>(16, 1), std::vector<uint16_t>(16, 2),
      std::vector<uint16_t>(16, 1021), std::vector<uint16_t>(16, 1023), std::vector<uint16_t>(16, 0xFFFF)};
  for (int iter = 0; iter < 2000; ++iter) {
    uint16_t y[16], cb[8], cr[8];
    for (int i = 0; i < 16; ++i) y[i] = static_cast<uint16_t>(rng() % 1024);
    for (int i = 0; i < 8; ++i) {
      cb[i] = static_cast<uint16_t>(rng() % 1024);
      cr[i] = static_cast<uint16_t>(rng() % 1024);
    }
    // The first six iterations replace the random samples with the constant rows.
    if (iter < static_cast<int>(extremes.size())) {
      for (int i = 0; i < 16; ++i) y[i] = extremes[iter][i];
      for (int i = 0; i < 8; ++i) cb[i] = cr[i] = extremes[iter][i];
    }
    // The kernels take 1 for luma first and 0 for chroma first, unlike the format's
    // componentOrder, where these tests use 1 and 2.
    for (uint32_t order : {0u, 1u}) {
      uint8_t a[32], b[32];
      // Eight groups of Y, Cb, Y, Cr make 32 bytes from 16 luma and 8 + 8 chroma samples.
      PackRow422Plain(a, y, cb, cr, 8, 1, order);
      PackRow422x8Sse2(b, y, cb, cr, order);
      ASSERT_EQ(std::vector<uint8_t>(a, a + 32), std::vector<uint8_t>(b, b + 32)) << iter;
    }
  }
}

TEST(DirectOutput, NarrowingAndComponentOrder) {
  // With rounding, 1023 gives 256 and is clamped to 255, 1021 gives exactly 255, 2 gives 1, and 1
  // gives 0.
  uint16_t y[2] = {1023, 1021}, cb[1] = {2}, cr[1] = {1};
  uint8_t o[4];
  PackRow422Plain(o, y, cb, cr, 1, 1, 1);
  EXPECT_EQ(std::vector<uint8_t>(o, o + 4), (std::vector<uint8_t>{255, 1, 255, 0}));
  PackRow422Plain(o, y, cb, cr, 1, 1, 0);
  EXPECT_EQ(std::vector<uint8_t>(o, o + 4), (std::vector<uint8_t>{1, 255, 0, 255}));
}

// The sum is computed as int, so even large 16-bit samples do not wrap before the clamp.
uint8_t N(uint16_t s) { return static_cast<uint8_t>(std::min(255, (s + 2) >> 2)); }

// A picture of W x H (4:2:2) decoded as frame or field macroblock pairs is
// written by the direct writers; the result must equal the layout built
// straight from the picture.
struct Layout {
  const char* name;
  uint32_t resolution;
  uint32_t fieldOrder;
};

TEST(DirectOutput, PlacementEqualsThePictureForEveryLayout) {
  // The picture is 48 x 96 with 88 visible lines. A crop of 8 cuts through the last macroblock
  // row, so the writers must drop half of its lines rather than a whole macroblock.
  const uint32_t wMbs = 3, hMbs = 6, crop = 8;
  const uint32_t W = 16 * wMbs, H = 16 * hMbs, visible = H - crop;
  std::mt19937 rng(11);
  std::vector<uint16_t> Y(W * H), Cb(W / 2 * H), Cr(W / 2 * H);
  for (auto& v : Y) v = static_cast<uint16_t>(rng() % 1024);
  for (auto& v : Cb) v = static_cast<uint16_t>(rng() % 1024);
  for (auto& v : Cr) v = static_cast<uint16_t>(rng() % 1024);
  // One flag per macroblock pair, since both macroblocks of an MBAFF pair share the frame or field
  // choice. Random flags put the two kinds side by side.
  std::vector<uint32_t> pairField(wMbs * hMbs / 2);
  for (auto& f : pairField) f = rng() & 1;

  // Field orders 1 and 64 both mean interleaved here, and 8 is expected to act like 256.
  const Layout layouts[] = {{"interleaved", 1, 1},   {"interleaved 64", 1, 64}, {"split top first", 1, 4},
                            {"split bottom first", 1, 256}, {"split bottom 8", 1, 8}, {"half", 2, 1},
                            {"quarter", 4, 1}};
  for (const Layout& l : layouts) {
    for (uint32_t order : {1u, 2u}) {
      // With extra pitch, each line is followed by 24 bytes that must keep their fill value.
      for (uint32_t extraPitch : {0u, 24u}) {
        CoreOutputFormat_t fmt{};
        fmt.colorSpace = 8;
        fmt.componentType = 1;
        fmt.resolution = l.resolution;
        fmt.fieldOrder = l.fieldOrder;
        fmt.componentOrder = order;
        DirectOutputFn writer = SelectDirectOutput(&fmt, 2);
        ASSERT_NE(writer, nullptr) << l.name;
        H264CoreContext ctx{};
        ctx.outputFormat = &fmt;
        // The context is built by hand without H264DecodeInit, so its function table has to be
        // filled here.
        FillReconstructionFunctions(&ctx.functions);
        static H264DecoderState state;  // large: not on the stack
        // The static object outlives each pass, so the fields of the previous layout are cleared
        // first.
        state = H264DecoderState{};
        state.PicWidthInMbs = wMbs;
        state.FrameHeightInMbs = hMbs;
        state.LumaHeight = H;
        state.CropBottom = crop;
        DirectOutputLayout geo;
        const uint32_t lineBytes = 2 * W / l.resolution;
        ASSERT_EQ(DirectOutputGeometry(writer, &state, extraPitch ? lineBytes + extraPitch : 0, &geo), 1);
        const uint32_t guard = 64;
        // The fill covers 64 guard bytes on both sides as well as line padding. The expected
        // buffer starts with the same value, so one comparison also catches stray writes.
        std::vector<uint8_t> out(geo.bytesNeeded + 2 * guard, 0xA5);
        SliceDescriptor desc{};
        desc.output = out.data() + guard;
        desc.outputBytes = geo.bytesNeeded;
        desc.outputPitch = geo.pitch;
        MB_DATA_CACHE_STRUCTURE work{};
        for (uint32_t pr = 0; pr < hMbs / 2; ++pr) {
          for (uint32_t mx = 0; mx < wMbs; ++mx) {
            for (uint32_t bottom = 0; bottom < 2; ++bottom) {
              MbInfo mb{};
              mb.MbX = mx;
              mb.MbY = 2 * pr + bottom;
              mb.mb_field_decoding_flag = pairField[pr * wMbs + mx];
              for (uint32_t r = 0; r < 16; ++r) {
                // Finds the picture row behind row r of the macroblock. For pair row 1, bottom
                // macroblock, r = 3, a field macroblock takes row 32 + 1 + 6 = 39, while a frame
                // macroblock takes 48 + 3 = 51.
                uint32_t row = mb.mb_field_decoding_flag ? 32 * pr + bottom + 2 * r : 16 * mb.MbY + r;
                for (uint32_t c = 0; c < 16; ++c) work.luma[16 * r + c] = Y[row * W + 16 * mx + c];
                for (uint32_t c = 0; c < 8; ++c) {
                  work.cb[8 * r + c] = Cb[row * W / 2 + 8 * mx + c];
                  work.cr[8 * r + c] = Cr[row * W / 2 + 8 * mx + c];
                }
              }
              // The top macroblock of a pair is written before the bottom one, pair by pair from
              // left to right.
              writer(&ctx, &mb, &state, &work, &desc);
            }
          }
        }
        // Expected bytes: which picture row feeds each output line.
        const uint32_t step = l.resolution;
        std::vector<uint8_t> want(out.size(), 0xA5);
        for (uint32_t line = 0; line < geo.lines; ++line) {
          uint32_t row;
          // Half size gives 44 lines, the last reading row 86; quarter size gives 22, the last
          // reading row 84.
          if (l.resolution != 1) {
            row = line * l.resolution;
          } else if (writer == WriteMbDirect) {
            row = line;
          } else {
            const uint32_t area = visible / 2;
            const bool bottomFirst = l.fieldOrder == 256 || l.fieldOrder == 8;
            const uint32_t parity = (line >= area) != bottomFirst ? 1 : 0;
            row = 2 * (line % area) + parity;
          }
          uint8_t* d = want.data() + guard + static_cast<size_t>(line) * geo.pitch;
          for (uint32_t k = 0; k < W / (2 * step); ++k) {
            uint8_t y0 = N(Y[row * W + 2 * k * step]), y1 = N(Y[row * W + (2 * k + 1) * step]);
            uint8_t u = N(Cb[row * W / 2 + k * step]), v = N(Cr[row * W / 2 + k * step]);
            uint8_t px[4] = {y0, u, y1, v};
            // Order 2 swaps luma and chroma within each byte pair.
            if (order != 1) {
              px[0] = u;
              px[1] = y0;
              px[2] = v;
              px[3] = y1;
            }
            for (int b = 0; b < 4; ++b) d[4 * k + b] = px[b];
          }
        }
        ASSERT_EQ(out, want) << l.name << " order " << order << " pitch +" << extraPitch;
      }
    }
  }
}

TEST(DirectOutput, ExactLineCountsOfA1080LinePicture) {
  struct Case {
    uint32_t resolution, fieldOrder, lines;
  };
  // 68 macroblock rows give 1088 lines, and the crop of 8 leaves 1080. The split layout reorders
  // lines without changing their number.
  const Case cases[] = {{1, 1, 1080}, {1, 4, 1080}, {2, 1, 540}, {4, 1, 270}};
  for (const Case& c : cases) {
    CoreOutputFormat_t fmt{};
    fmt.colorSpace = 8;
    fmt.componentType = 1;
    fmt.resolution = c.resolution;
    fmt.fieldOrder = c.fieldOrder;
    static H264DecoderState state;
    state = H264DecoderState{};
    state.PicWidthInMbs = 120;
    state.FrameHeightInMbs = 68;
    state.LumaHeight = 1088;
    state.CropBottom = 8;
    DirectOutputLayout geo;
    ASSERT_EQ(DirectOutputGeometry(SelectDirectOutput(&fmt, 2), &state, 0, &geo), 1);
    EXPECT_EQ(geo.lines, c.lines);
    // 1920 pixels at two bytes each, divided by the horizontal reduction.
    EXPECT_EQ(geo.lineBytes, 3840u / c.resolution);
  }
}

// The second argument is the chroma format, 2 for 4:2:2. Changing one setting at a time shows
// which one makes the selection return null.
TEST(DirectOutput, SelectionFollowsTheOutputFormat) {
  CoreOutputFormat_t f{};
  f.colorSpace = 8;
  f.componentType = 1;
  f.resolution = 2;
  EXPECT_EQ(SelectDirectOutput(&f, 2), &WriteMbDirectHalf);
  EXPECT_EQ(SelectDirectOutput(&f, 1), nullptr);  // 4:2:0 never
  f.resolution = 3;
  EXPECT_EQ(SelectDirectOutput(&f, 2), nullptr);
  f.resolution = 1;
  f.colorSpace = 4;
  EXPECT_EQ(SelectDirectOutput(&f, 2), nullptr);
}

TEST(DirectOutput, BufferThatCannotHoldThePictureIsRefusedBeforeWriting) {
  avcitest::SpsSpec s;  // 4x3 macroblocks, 4:2:2
  avcitest::PpsSpec p;
  CoreOutputFormat_t fmt{};
  fmt.colorSpace = 8;
  fmt.componentType = 1;
  fmt.resolution = 1;
  fmt.fieldOrder = 1;
  fmt.componentOrder = 1;
  std::vector<uint8_t> sps = avcitest::SpsNal(s), pps = avcitest::PpsNal(p);
  H264CoreContext ctx{};
  // Sized for the 4 x 3 = 12 macroblocks of the test SPS.
  std::vector<uint8_t> mbInfo(H264MbInfoBytes(12));
  ASSERT_EQ(H264DecodeInit(&ctx, sps.data(), static_cast<uint32_t>(sps.size()), 0,
                           reinterpret_cast<MbInfo*>(mbInfo.data()), &fmt), 1);
  // The slice refers to this PPS, so it has to be decoded first.
  ASSERT_EQ(H264DecodeNalUnit(&ctx, pps.data(), static_cast<uint32_t>(pps.size()), 0, nullptr), 1);
  avcitest::BitWriter w;
  // The slice has a header but no macroblock data. Each case expects its buffer code, not a
  // bitstream error, so the check has to come before macroblock decoding.
  avcitest::WriteSliceHeader(w, avcitest::SliceSpec{}, s, p);
  w.TrailingBits();
  std::vector<uint8_t> slice = avcitest::MakeNal(3, 5, w.Data());
  std::vector<int16_t> y(64 * 48), cb(32 * 48), cr(32 * 48);
  // 64 pixels at 2 bytes give 128 bytes per line, so the packed picture needs 6144 bytes.
  const uint32_t lineBytes = 128, lines = 48;
  std::vector<uint8_t> out(lineBytes * lines + 16, 0x5A);
  struct Case {
    uint32_t pitch;
    uint64_t bytes;
    bool withBuffer;
    int32_t result;
  };
  // The first case offers 6143 bytes. In the third, a pitch of 144 pushes the need well past 6144,
  // although the packed picture would fit.
  const Case cases[] = {
      {0, lineBytes * lines - 1, true, -50},          // one byte short
      {lineBytes - 2, lineBytes * lines, true, -50},  // pitch below the line
      {lineBytes + 16, lineBytes * lines, true, -50}, // padded pitch needs more
      {0, 0, true, -50},                              // no size given
      {0, lineBytes * lines, false, -5},              // no buffer
  };
  for (const Case& c : cases) {
    SliceDescriptor d{};
    d.planeY = y.data();
    d.planeCb = cb.data();
    d.planeCr = cr.data();
    d.output = c.withBuffer ? out.data() : nullptr;
    d.outputBytes = c.bytes;
    d.outputPitch = c.pitch;
    EXPECT_EQ(H264DecodeNalUnit(&ctx, slice.data(), static_cast<uint32_t>(slice.size()), 0, &d), c.result);
    // Checked after each case and over the 16 extra bytes too, so even a partial write before the
    // refusal fails.
    for (uint8_t b : out) ASSERT_EQ(b, 0x5A);
  }
  H264MemFree(&ctx, ctx.decoderStructure->mb_data_cache);
  H264DecodeDeinit(&ctx, ctx.decoderStructure);
}

}  // namespace
