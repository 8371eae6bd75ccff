// Direct output of real interlaced (MBAFF) class-100 decodes: every frame
// of the 1080i streams written straight into the caller's buffer at full
// resolution (interleaved, and field split in both field orders), half and
// quarter resolution, in both component orders, equals bytes built here from
// the reference decoder's planes with min(255, (x + 2) >> 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "H264IFrameDecoder/H264CoreCodec/DirectOutput.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "tests/support/TestPaths.h"
#include "H264IFrameDecoder/H264CoreCodec/CoreOutputFormat.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// Rounds a little-endian 10-bit sample to 8 bits. The clamp is needed at the top of the range:
// 1022 and 1023 give 1024 >> 2 = 256 and 1025 >> 2 = 256, which would wrap to 0 in a byte.
uint8_t Narrow(const uint8_t* le16) { return static_cast<uint8_t>(std::min(255, ((le16[0] | le16[1] << 8) + 2) >> 2)); }

// One output geometry. A resolution of 2 or 4 divides both width and height; in Expected,
// fieldOrder 1 keeps the rows interleaved, and 256 puts the bottom field first when fields are
// split.
struct Layout {
  const char* name;
  uint32_t resolution, fieldOrder;
};
const Layout kLayouts[] = {{"interleaved", 1, 1},
                           {"split top first", 1, 4},
                           {"split bottom first", 1, 256},
                           {"half", 2, 1},
                           {"quarter", 4, 1}};

// The expected buffer for one frame of reference planes (yuv422p10le).
std::vector<uint8_t> Expected(const uint8_t* frame, const Layout& l, uint32_t componentOrder) {
  const uint8_t* Y = frame;
  // Samples take two bytes. Chroma has half the width but full height, so each chroma plane is
  // kWidth * kHeight bytes, and a whole frame is 4 * kWidth * kHeight.
  const uint8_t* Cb = Y + 2 * size_t(kWidth) * kHeight;
  const uint8_t* Cr = Cb + size_t(kWidth) * kHeight;
  // Two pixels share four output bytes, hence 2 bytes per pixel: 3840 x 1080 at full size, 1920 x
  // 540 at half, 960 x 270 at quarter.
  const uint32_t step = l.resolution, lines = kHeight / step, lineBytes = 2 * kWidth / step;
  const bool split = l.resolution == 1 && l.fieldOrder != 1;
  const bool bottomFirst = l.fieldOrder == 256;
  std::vector<uint8_t> out(size_t(lines) * lineBytes);
  for (uint32_t line = 0; line < lines; ++line) {
    uint32_t row = line * step;
    if (split) {
      const uint32_t area = kHeight / 2;
      const uint32_t parity = (line >= area) != bottomFirst ? 1 : 0;
      row = 2 * (line % area) + parity;
    }
    uint8_t* d = out.data() + size_t(line) * lineBytes;
    // Reduced sizes pick samples without averaging. With step 2 and k = 1, luma comes from columns
    // 4 and 6 and chroma from column 2.
    for (uint32_t k = 0; k < kWidth / (2 * step); ++k) {
      const size_t yl = size_t(row) * kWidth, cl = size_t(row) * (kWidth / 2);
      const uint8_t y0 = Narrow(Y + 2 * (yl + 2 * k * step)), y1 = Narrow(Y + 2 * (yl + (2 * k + 1) * step));
      const uint8_t u = Narrow(Cb + 2 * (cl + k * step)), v = Narrow(Cr + 2 * (cl + k * step));
      const uint8_t lumaFirst[4] = {y0, u, y1, v}, chromaFirst[4] = {u, y0, v, y1};
      std::memcpy(d + 4 * k, componentOrder == 1 ? lumaFirst : chromaFirst, 4);
    }
  }
  return out;
}

// One core context set up with a direct-output format, fed the stream's
// access units.
class DirectDecoder {
 public:
  // Zeroing the context makes decoderStructure null, which Decode and the destructor both read as
  // "not initialised yet".
  explicit DirectDecoder(const CoreOutputFormat_t& fmt) : fmt_(fmt) { std::memset(&ctx_, 0, sizeof(ctx_)); }
  ~DirectDecoder() {
    if (ctx_.decoderStructure == nullptr) return;
    // The cache pointer lives inside the decoder structure, so it is released and cleared before
    // the structure itself goes.
    if (ctx_.decoderStructure->mb_data_cache) H264MemFree(&ctx_, ctx_.decoderStructure->mb_data_cache);
    ctx_.decoderStructure->mb_data_cache = nullptr;
    H264DecodeDeinit(&ctx_, ctx_.decoderStructure);
  }
  // A copy would share decoderStructure, and both destructors would release it.
  DirectDecoder(const DirectDecoder&) = delete;
  DirectDecoder& operator=(const DirectDecoder&) = delete;

  // Decodes one access unit into out (bytes of it, 16 guard bytes after);
  // 1 or the first failing code.
  int32_t Decode(const std::vector<avci_tool::NalUnit>& au, std::vector<uint8_t>& out) {
    int32_t sliceIndex = 0;
    for (const avci_tool::NalUnit& n : au) {
      // NAL types not handled below keep this 1 and are skipped.
      int32_t rc = 1;
      // The first SPS creates the decoder. The picture size is known only after that, so the
      // macroblock info, planes and output size are set up here; later parameter sets go through
      // H264DecodeNalUnit.
      if (n.type == 7 && ctx_.decoderStructure == nullptr) {
        rc = H264DecodeInit(&ctx_, n.data, uint32_t(n.size), 0, nullptr, &fmt_);
        if (rc == 1) {
          const H264DecoderState* st = ctx_.decoderStructure->decoder_state;
          mbInfo_.assign(H264MbInfoBytes(st->PicSizeInMbs), 0);
          for (int p = 0; p < 3; ++p) planes_[p].assign(p ? size_t(ctx_.ChromaWidth) * ctx_.ChromaHeight
                                                         : size_t(ctx_.LumaWidth) * ctx_.LumaHeight, 0);
          DirectOutputLayout geo;
          // Pitch 0 asks for packed lines, which the test confirms through Bytes(). The -100 is
          // this helper's own code for a failed geometry call.
          if (DirectOutputGeometry(SelectDirectOutput(&fmt_, 2), st, 0, &geo) != 1) return -100;
          bytes_ = geo.bytesNeeded;
          pitch_ = geo.pitch;
        }
      } else if (n.type == 7 || n.type == 8) {
        rc = H264DecodeNalUnit(&ctx_, n.data, uint32_t(n.size), 0, nullptr);
      } else if (avci_tool::IsSlice(n)) {
        // Done once per access unit, so its slices share one macroblock info array and one output
        // buffer. Refilling with 0x5A keeps an earlier frame from hiding macroblocks that were not
        // written.
        if (sliceIndex == 0) {
          // Rounds the start up to a 16-byte boundary, moving it by at most 15 bytes.
          uintptr_t a = (reinterpret_cast<uintptr_t>(mbInfo_.data()) + 15) & ~uintptr_t{15};
          H264SetFrameBuffer(&ctx_, reinterpret_cast<MbInfo*>(a));
          out.assign(bytes_ + 16, 0x5A);
        }
        SliceDescriptor d{};
        d.nal = n.data;
        d.nalBytes = uint32_t(n.size);
        d.planeY = planes_[0].data();
        d.planeCb = planes_[1].data();
        d.planeCr = planes_[2].data();
        d.sliceIndex = sliceIndex++;
        d.output = out.data();
        // The size passed on leaves out the 16 guard bytes, so a write there is an overrun.
        d.outputBytes = bytes_;
        d.outputPitch = pitch_;
        rc = H264DecodeNalUnit(&ctx_, n.data, uint32_t(n.size), d.sliceIndex, &d);
      }
      if (rc != 1) return rc;
    }
    // An access unit without a slice never filled out, so it counts as a failure.
    return sliceIndex > 0 ? 1 : -1;
  }
  uint64_t Bytes() const { return bytes_; }

 private:
  // Its address is passed to H264DecodeInit, so it is kept beside the context for the same
  // lifetime.
  CoreOutputFormat_t fmt_;
  H264CoreContext ctx_;
  std::vector<uint8_t> mbInfo_;
  std::vector<int16_t> planes_[3];
  uint64_t bytes_ = 0;
  uint32_t pitch_ = 0;
};

class DirectOutputStream : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectOutputStream, EveryLayoutEqualsTheReferencePlanes) {
  const std::string stem = GetParam();
  const std::vector<uint8_t> stream = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".264"));
  const std::vector<uint8_t> reference = avcitest::ReadFileOrFail(avcitest::StreamPath(stem, ".yuv"));
  ASSERT_FALSE(stream.empty());
  ASSERT_FALSE(reference.empty());
  const auto aus = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()));
  const size_t frameBytes = 4 * size_t(kWidth) * kHeight;
  // One reference frame per access unit is what lets f index both below.
  ASSERT_EQ(reference.size(), aus.size() * frameBytes);
  for (const Layout& l : kLayouts) {
    for (uint32_t order : {1u, 2u}) {
      SCOPED_TRACE(stem + " " + l.name + " component order " + std::to_string(order));
      CoreOutputFormat_t fmt{};
      fmt.colorSpace = 8;
      fmt.componentType = 1;
      fmt.resolution = l.resolution;
      fmt.fieldOrder = l.fieldOrder;
      fmt.componentOrder = order;
      // A fresh decoder for each combination, because the format is given at initialisation.
      DirectDecoder decoder(fmt);
      for (size_t f = 0; f < aus.size(); ++f) {
        std::vector<uint8_t> out;
        ASSERT_EQ(decoder.Decode(aus[f], out), 1) << "frame " << f;
        ASSERT_EQ(decoder.Bytes(), uint64_t(2 * kWidth / l.resolution) * (kHeight / l.resolution));
        for (size_t i = decoder.Bytes(); i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << "written past the end";
        // Dropping the guard bytes gives out the same length as want, which the three-iterator
        // mismatch relies on.
        out.resize(decoder.Bytes());
        const std::vector<uint8_t> want = Expected(reference.data() + f * frameBytes, l, order);
        const auto m = std::mismatch(out.begin(), out.end(), want.begin());
        if (m.first != out.end()) {
          // Turns the offset of the first difference into an output line and a byte within it.
          const size_t at = size_t(m.first - out.begin()), lineBytes = 2 * kWidth / l.resolution;
          FAIL() << "frame " << f << ": line " << at / lineBytes << " byte " << at % lineBytes << ": got "
                 << int(*m.first) << ", expected " << int(*m.second);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DirectOutputStream,
                         ::testing::Values("3415_testsrc", "3415_testsrc_bff", "3415_noise", "3415_noise_bff",
                                           "3416_testsrc", "3416_testsrc_bff", "3416_noise", "3416_noise_bff"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
