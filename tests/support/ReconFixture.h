// Fixtures for the reconstruction stage, shared by the core tests and the
// benchmarks (header only, no test framework): a seeded generator of kernel
// inputs, and a small picture with its core records set up the way the
// macroblock walk sets them, on which the drivers can run.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/H264CoreTypes.h"
#include "H264IFrameDecoder/H264CoreCodec/Reconstruct.h"

namespace avcitest {

// splitmix64: fixed seeds give the same inputs everywhere.
class KernelRng {
 public:
  explicit KernelRng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi (inclusive).
  int32_t Range(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1));
  }
  bool Chance(int percent) { return Range(0, 99) < percent; }

 private:
  uint64_t s_;
};

// Level patterns of the differential tests: what a conforming stream sends,
// and the extremes a corrupt one can.
// kUpperRows: levels only in the first 32 positions (rows 0..3 of an 8x8);
// kDcPlusOne: one level besides the DC, the DC set or not (the edges of the
// shortcuts).
enum class LevelKind { kZero, kSmall, kMedium, kFull, kExtreme, kSparse, kDcOnly, kUpperRows, kDcPlusOne };
inline const LevelKind kAllLevelKinds[] = {LevelKind::kZero,    LevelKind::kSmall,     LevelKind::kMedium,
                                           LevelKind::kFull,    LevelKind::kExtreme,   LevelKind::kSparse,
                                           LevelKind::kDcOnly,  LevelKind::kUpperRows, LevelKind::kDcPlusOne};

inline void FillLevels(KernelRng& rng, LevelKind kind, int16_t* out, int n) {
  const int other = rng.Range(1, n - 1);
  for (int i = 0; i < n; ++i) {
    int32_t v = 0;
    switch (kind) {
      case LevelKind::kZero: break;
      case LevelKind::kSmall: v = rng.Range(-16, 16); break;
      case LevelKind::kMedium: v = rng.Range(-600, 600); break;
      case LevelKind::kFull: v = rng.Range(-32768, 32767); break;
      case LevelKind::kExtreme: v = rng.Chance(50) ? -32768 : 32767; break;
      case LevelKind::kSparse: v = rng.Chance(10) ? rng.Range(-2000, 2000) : 0; break;
      case LevelKind::kDcOnly: v = i == 0 ? rng.Range(-32768, 32767) : 0; break;
      case LevelKind::kUpperRows: v = i < 32 ? rng.Range(-32768, 32767) : 0; break;
      case LevelKind::kDcPlusOne:
        v = i == other ? rng.Range(-3000, 3000) : (i == 0 && rng.Chance(50) ? rng.Range(-3000, 3000) : 0);
        break;
    }
    out[i] = static_cast<int16_t>(v);
  }
}

// LevelScale entries: random over the whole documented range 0..32767, or
// the extremes.
inline void FillScale(KernelRng& rng, int kind, uint16_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case 0: out[i] = static_cast<uint16_t>(rng.Range(0, 32767)); break;
      case 1: out[i] = 32767; break;
      case 2: out[i] = static_cast<uint16_t>(rng.Range(10, 58) * rng.Range(1, 255)); break;
      default: out[i] = static_cast<uint16_t>(rng.Range(1, 255) * 16); break;
    }
  }
}

// Predictions: random, all 0, all maximum, alternating extremes.
template <typename Pixel>
inline void FillSamples(KernelRng& rng, int kind, Pixel* out, int n, int32_t maxValue) {
  for (int i = 0; i < n; ++i) {
    int32_t v = 0;
    switch (kind) {
      case 0: v = rng.Range(0, maxValue); break;
      case 1: v = 0; break;
      case 2: v = maxValue; break;
      default: v = ((i ^ (i >> 3)) & 1) ? maxValue : 0; break;
    }
    out[i] = static_cast<Pixel>(v);
  }
}

// normAdjust of clause 8.5.9 for a flat weight of 16: the LevelScale tables
// of a stream without scaling matrices.
inline void FillFlatLevelScales(H264DecoderState* st) {
  static const int v4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
  static const int v8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                               {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
  for (int m = 0; m < 6; ++m) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        const int v = (i % 2 == 0 && j % 2 == 0) ? v4[m][0] : (i % 2 == 1 && j % 2 == 1) ? v4[m][1] : v4[m][2];
        for (int k = 0; k < 3; ++k) st->LevelScale4x4[k][m][4 * i + j] = static_cast<uint16_t>(16 * v);
      }
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        int v;
        if (i % 4 == 0 && j % 4 == 0) v = v8[m][0];
        else if (i % 2 == 1 && j % 2 == 1) v = v8[m][1];
        else if (i % 4 == 2 && j % 4 == 2) v = v8[m][2];
        else if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) v = v8[m][3];
        else if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) v = v8[m][4];
        else v = v8[m][5];
        for (int k = 0; k < 2; ++k) st->LevelScale8x8[k][m][8 * i + j] = static_cast<uint16_t>(16 * v);
      }
  }
}

// A picture of widthMbs x heightMbs macroblocks (frame rows) with its planes,
// lane context, decoder state, MbInfo records and work area.
class ReconPicture {
 public:
  ReconPicture(uint32_t widthMbs, uint32_t heightMbs, uint32_t chroma_format_idc, bool simd)
      : widthMbs_(widthMbs), heightMbs_(heightMbs), cfi_(chroma_format_idc),
        ctx_(new H264CoreContext()), state_(new H264DecoderState()), work_(new MB_DATA_CACHE_STRUCTURE()),
        mbs_(widthMbs * heightMbs) {
    H264DecoderState* st = state_.get();
    st->PicWidthInMbs = widthMbs;
    st->FrameHeightInMbs = heightMbs;
    st->PicSizeInMbs = widthMbs * heightMbs;
    st->LumaWidth = 16 * widthMbs;
    st->LumaHeight = 16 * heightMbs;
    st->ChromaWidth = 8 * widthMbs;
    st->ChromaHeight = chroma_format_idc == 1 ? 8 * heightMbs : 16 * heightMbs;
    st->FrameLumaStride = st->CurLumaStride = st->LumaWidth;
    st->FrameChromaStride = st->CurChromaStride = st->ChromaWidth;
    st->FieldLumaStride = 2 * st->LumaWidth;
    st->FieldChromaStride = 2 * st->ChromaWidth;
    st->chroma_format_idc = chroma_format_idc;
    st->MbInfoArray = mbs_.data();
    FillFlatLevelScales(st);
    y_.assign(size_t{st->LumaWidth} * st->LumaHeight, 0);
    cb_.assign(size_t{st->ChromaWidth} * st->ChromaHeight, 0);
    cr_.assign(cb_.size(), 0);
    std::memset(&slice_, 0, sizeof(slice_));
    slice_.planeY = reinterpret_cast<int16_t*>(y_.data());
    slice_.planeCb = reinterpret_cast<int16_t*>(cb_.data());
    slice_.planeCr = reinterpret_cast<int16_t*>(cr_.data());
    FillReconstructionFunctions(&ctx_->functions, simd);
    SetChromaFormatFunctions(&ctx_->functions, chroma_format_idc);
  }

  H264CoreContext* Context() { return ctx_.get(); }
  H264DecoderState* State() { return state_.get(); }
  MB_DATA_CACHE_STRUCTURE* Work() { return work_.get(); }
  const SliceDescriptor* Slice() const { return &slice_; }
  std::vector<uint16_t>& Y() { return y_; }
  std::vector<uint16_t>& Cb() { return cb_; }
  std::vector<uint16_t>& Cr() { return cr_; }
  uint32_t LumaStride() const { return 16 * widthMbs_; }
  uint32_t ChromaStride() const { return 8 * widthMbs_; }
  uint32_t ChromaFormat() const { return cfi_; }
  MbInfo& Mb(uint32_t x, uint32_t y) { return mbs_[y * widthMbs_ + x]; }

  // A frame macroblock of a frame picture at (x, y), neighbours available
  // where they exist in the picture (one slice), as the walk sets them.
  MbInfo& PlaceFrameMb(uint32_t x, uint32_t y) {
    MbInfo& mb = Mb(x, y);
    ResetMb(mb, x, y);
    mb.FieldPosition = 0;
    mb.LumaOffset = 16 * y * LumaStride() + 16 * x;
    mb.MbTopRow = 16 * y;
    SetAvailability(mb, x > 0, y > 0, y > 0 && x + 1 < widthMbs_, x > 0 && y > 0);
    return mb;
  }

  // A macroblock of an MBAFF frame: pair row y / 2, bottom when y is odd.
  // Availability: as a one-slice picture gives it (left pair, pairs above).
  MbInfo& PlaceMbaffMb(uint32_t x, uint32_t y, bool field) {
    state_->MbaffFrameFlag = 1;
    MbInfo& mb = Mb(x, y);
    ResetMb(mb, x, y);
    const bool bottom = (y & 1) != 0;
    const uint32_t pair = y / 2;
    mb.mb_field_decoding_flag = field;
    if (field) {
      mb.FieldPosition = bottom ? 2 : 1;
      mb.LumaOffset = (bottom ? 16 * y - 15 : 16 * y) * LumaStride() + 16 * x;
      mb.MbTopRow = bottom ? 8 * y - 8 : 8 * y;
    } else {
      mb.FieldPosition = 0;
      mb.LumaOffset = 16 * y * LumaStride() + 16 * x;
      mb.MbTopRow = 16 * y;
    }
    const bool a = x > 0;
    const bool pairAbove = pair > 0;
    if (!field && bottom) {
      // Above: the pair's top macroblock; no top right; corner: pair A.
      SetAvailability(mb, a, true, false, a);
    } else {
      SetAvailability(mb, a, pairAbove, pairAbove && x + 1 < widthMbs_, a && pairAbove);
    }
    return mb;
  }

  // Masks from the availability of the neighbouring macroblocks A, B, C, D
  // (blocks inside the macroblock are always available, block 3 has no top
  // right).
  static void SetAvailability(MbInfo& mb, bool a, bool b, bool c, bool d) {
    mb.LeftAvailMask = static_cast<uint16_t>((a ? 0x0101 : 0) | 0x1010);
    mb.TopAvailMask = static_cast<uint16_t>((b ? 0x0011 : 0) | 0x1100);
    mb.TopRightAvailMask = static_cast<uint16_t>((b ? 0x0001 : 0) | (c ? 0x0010 : 0) | 0x0100);
    mb.TopLeftAvailMask = static_cast<uint16_t>((d ? 0x0001 : 0) | (b ? 0x0010 : 0) | (a ? 0x0100 : 0) | 0x1000);
  }

  int32_t Reconstruct(MbInfo& mb) {
    state_->CurrMbInfo = &mb;
    return ctx_->functions.ReconstructMb(ctx_.get(), state_.get(), work_.get(), &slice_);
  }

  // Random macroblock content: modes, QP, cbp, mask and levels.
  void RandomiseMb(KernelRng& rng, MbInfo& mb, LevelKind kind) {
    for (int n = 0; n < 4; ++n) {
      const uint8_t mode = static_cast<uint8_t>(rng.Range(0, 8));
      for (int i = 0; i < 4; ++i) mb.Intra8x8PredMode[4 * n + i] = mode;
    }
    mb.intra_chroma_pred_mode = static_cast<uint8_t>(rng.Range(0, 3));
    mb.QpBdOffsetY = mb.QpBdOffsetC = 12;
    mb.QPY = static_cast<int8_t>(rng.Range(-12, 51));
    mb.coded_block_pattern = static_cast<uint8_t>(rng.Range(0, 47));
    mb.CodedCoeffMask[0] = static_cast<uint32_t>(rng.Next());
    mb.CodedCoeffMask[1] = static_cast<uint32_t>(rng.Next() & 3);
    for (int b = 0; b < 34; ++b) FillLevels(rng, kind, state_->CoeffLevel[b], 16);
  }

 private:
  void ResetMb(MbInfo& mb, uint32_t x, uint32_t y) {
    std::memset(&mb, 0, sizeof(mb));
    mb.MbX = x;
    mb.MbY = y;
    mb.mb_type = kMbTypeINxN;
    mb.MbClass = kMbClassINxN;
    mb.QpBdOffsetY = mb.QpBdOffsetC = 12;
    for (int i = 0; i < 16; ++i) mb.Intra8x8PredMode[i] = 2;
  }

  uint32_t widthMbs_, heightMbs_, cfi_;
  std::unique_ptr<H264CoreContext> ctx_;
  std::unique_ptr<H264DecoderState> state_;
  std::unique_ptr<MB_DATA_CACHE_STRUCTURE> work_;
  std::vector<MbInfo> mbs_;
  std::vector<uint16_t> y_, cb_, cr_;
  SliceDescriptor slice_;
};

}  // namespace avcitest
