// Decoding an AVC-Intra elementary stream (Annex B byte stream) frame by
// frame straight through the core decoder's entry points: splitting the
// stream into NAL units and access units, driving one core context with the
// parameter sets found in the stream, and writing the cropped planes.
//
// Header-only: shared by the avcidec tool, the oracle tests and the
// benchmarks. Nothing here belongs to the module itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"

namespace avci_tool {

struct NalUnit {
  const uint8_t* data;  // its 3-byte start code 00 00 01 first
  size_t size;          // start code included, trailing zero bytes not
  uint32_t type;        // nal_unit_type
  bool firstMbZero;     // a slice whose first_mb_in_slice is 0
};

// Splits a byte stream at its start codes. Bytes before the first start
// code are ignored.
inline std::vector<NalUnit> SplitNalUnits(const uint8_t* data, size_t size) {
  std::vector<NalUnit> out;
  size_t i = 0;
  auto findStart = [&](size_t from) {
    for (size_t k = from; k + 3 <= size;) {
      const void* one = std::memchr(data + k + 2, 1, size - k - 2);
      if (one == nullptr) break;
      const size_t j = static_cast<size_t>(static_cast<const uint8_t*>(one) - data);  // data[j] == 1
      if (data[j - 1] == 0 && data[j - 2] == 0) return j - 2;
      k = j - 1;
    }
    return size;
  };
  i = findStart(0);
  while (i < size) {
    const size_t next = findStart(i + 3);
    size_t end = next;
    while (end > i + 3 && data[end - 1] == 0) --end;  // trailing_zero_8bits / zero_byte
    if (end > i + 3) {
      NalUnit n;
      n.data = data + i;
      n.size = end - i;
      n.type = data[i + 3] & 31u;
      n.firstMbZero = (n.type == 1 || n.type == 5) && n.size > 4 && (data[i + 4] & 0x80u) != 0;
      out.push_back(n);
    }
    i = next;
  }
  return out;
}

inline bool IsSlice(const NalUnit& n) { return n.type == 1 || n.type == 5; }

// Groups NAL units into access units: a new one begins at an access unit
// delimiter, SPS, PPS or SEI that follows a slice, or at a slice with
// first_mb_in_slice 0 when the current one already has a slice.
inline std::vector<std::vector<NalUnit>> GroupAccessUnits(const std::vector<NalUnit>& nals) {
  std::vector<std::vector<NalUnit>> aus;
  bool haveSlice = false;
  for (const NalUnit& n : nals) {
    const bool leader = n.type == 9 || n.type == 7 || n.type == 8 || n.type == 6;
    if (aus.empty() || (haveSlice && (leader || (IsSlice(n) && n.firstMbZero)))) {
      aus.emplace_back();
      haveSlice = false;
    }
    aus.back().push_back(n);
    if (IsSlice(n)) haveSlice = true;
  }
  return aus;
}

// One core context fed with the stream's own parameter sets, and the
// picture it decodes into.
class FrameDecoder {
 public:
  // Bytes of guard pattern before and after each plane (checked by GuardsIntact).
  static constexpr size_t kGuardBytes = 64;
  static constexpr uint8_t kGuardValue = 0xA7;

  FrameDecoder() { std::memset(&ctx_, 0, sizeof(ctx_)); std::memset(&format_, 0, sizeof(format_)); }
  ~FrameDecoder() { Release(); }
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Decodes one access unit into the planes: 1, or the first negative code
  // of its NAL units (the remaining slices are still decoded).
  int32_t DecodeAccessUnit(const std::vector<NalUnit>& au) {
    int32_t result = 1;
    int32_t sliceIndex = 0;
    auto note = [&](int32_t rc) {
      if (rc != 1 && result == 1) result = rc;
    };
    for (const NalUnit& n : au) {
      if (n.type == 7) {
        note(TakeSps(n));
      } else if (n.type == 8) {
        note(ready_ ? H264DecodeNalUnit(&ctx_, n.data, static_cast<uint32_t>(n.size), 0, nullptr) : -10);
      } else if (IsSlice(n)) {
        if (!ready_) {
          note(-10);
          continue;
        }
        if (sliceIndex == 0) {
          H264SetFrameBuffer(&ctx_, mbInfo_);
          if (clearPlanes_)
            for (int p = 0; p < 3; ++p) std::memset(Plane(p), 0, PlaneSamples(p) * 2);
        }
        SliceDescriptor d;
        std::memset(&d, 0, sizeof(d));
        d.nal = n.data;
        d.nalBytes = static_cast<uint32_t>(n.size);
        d.planeY = Plane(0);
        d.planeCb = Plane(1);
        d.planeCr = Plane(2);
        d.sliceIndex = sliceIndex++;
        note(H264DecodeNalUnit(&ctx_, n.data, static_cast<uint32_t>(n.size), d.sliceIndex, &d));
      }
    }
    if (sliceIndex == 0 && result == 1) result = -1;  // an access unit without a slice
    return result;
  }

  // Whether each frame starts from zeroed planes (so that the macroblocks a
  // failed slice leaves undecoded read as 0); on by default.
  void SetClearPlanes(bool clear) { clearPlanes_ = clear; }
  bool Ready() const { return ready_; }
  const H264DecoderState* State() const {
    return ctx_.decoderStructure ? ctx_.decoderStructure->decoder_state : nullptr;
  }
  const H264CoreContext& Context() const { return ctx_; }
  uint32_t ChromaFormat() const { return chromaFormat_; }
  // Plane p (0 Y, 1 Cb, 2 Cr) with its full decoded size.
  int16_t* Plane(int p) { return reinterpret_cast<int16_t*>(planes_[p].data() + kGuardBytes); }
  const int16_t* Plane(int p) const {
    return reinterpret_cast<const int16_t*>(planes_[p].data() + kGuardBytes);
  }
  uint32_t PlaneWidth(int p) const { return p == 0 ? ctx_.LumaWidth : ctx_.ChromaWidth; }
  uint32_t PlaneHeight(int p) const { return p == 0 ? ctx_.LumaHeight : ctx_.ChromaHeight; }
  size_t PlaneSamples(int p) const { return static_cast<size_t>(PlaneWidth(p)) * PlaneHeight(p); }
  bool GuardsIntact() const {
    for (int p = 0; p < 3; ++p) {
      const std::vector<uint8_t>& v = planes_[p];
      if (v.empty()) continue;
      for (size_t i = 0; i < kGuardBytes; ++i)
        if (v[i] != kGuardValue || v[v.size() - 1 - i] != kGuardValue) return false;
    }
    if (!mbInfoStore_.empty()) {
      for (size_t i = 0; i < kGuardBytes; ++i)
        if (mbInfoStore_[mbInfoStore_.size() - 1 - i] != kGuardValue) return false;
    }
    return true;
  }

  // The visible window (the SPS's cropping) in luma samples.
  struct Crop {
    uint32_t left, top, width, height;
  };
  Crop Visible() const {
    Crop c{0, 0, ctx_.LumaWidth, ctx_.LumaHeight};
    const H264DecoderState* st = State();
    if (st == nullptr || st->activeSps == nullptr || !st->activeSps->frame_cropping_flag) return c;
    const SEQ_PARAMETER_SET_STRUCTURE* sps = st->activeSps;
    const uint32_t unitX = 2;  // SubWidthC of 4:2:0 and 4:2:2
    const uint32_t unitY = (sps->chroma_format_idc == 1 ? 2 : 1) * (2 - sps->frame_mbs_only_flag);
    const uint64_t l = uint64_t(unitX) * sps->frame_crop_left_offset,
                   r = uint64_t(unitX) * sps->frame_crop_right_offset;
    const uint64_t t = uint64_t(unitY) * sps->frame_crop_top_offset,
                   b = uint64_t(unitY) * sps->frame_crop_bottom_offset;
    if (l + r < c.width && t + b < c.height) {
      c.left = static_cast<uint32_t>(l);
      c.top = static_cast<uint32_t>(t);
      c.width -= static_cast<uint32_t>(l + r);
      c.height -= static_cast<uint32_t>(t + b);
    }
    return c;
  }

  // Frame rate from the VUI timing (time_scale / (2 num_units_in_tick)), or 0/0.
  void FrameRate(uint32_t* num, uint32_t* den) const {
    *num = *den = 0;
    const H264DecoderState* st = State();
    if (st == nullptr || !st->storedVui.valid || !st->storedVui.timing_info_present_flag) return;
    uint64_t n = st->storedVui.time_scale, d = 2ull * st->storedVui.num_units_in_tick;
    if (n == 0 || d == 0) return;
    uint64_t a = n, b = d;
    while (b) {
      const uint64_t t = a % b;
      a = b;
      b = t;
    }
    n /= a;
    d /= a;
    if (n > 0xFFFFFFFFull || d > 0xFFFFFFFFull) return;
    *num = static_cast<uint32_t>(n);
    *den = static_cast<uint32_t>(d);
  }
  bool Progressive() const {
    const H264DecoderState* st = State();
    return st == nullptr || st->activeSps == nullptr || st->activeSps->frame_mbs_only_flag;
  }

  // Bytes of the visible part of the planes as 16-bit samples.
  size_t VisibleBytes() const {
    const Crop c = Visible();
    const uint32_t subY = chromaFormat_ == 1 ? 2 : 1;
    return 2 * (size_t(c.width) * c.height + 2 * size_t(c.width / 2) * (c.height / subY));
  }
  // Writes the visible part of the planes as 16-bit little-endian samples
  // (Y, Cb, Cr) to out (VisibleBytes() bytes).
  void CopyVisible(uint8_t* out) const {
    const Crop c = Visible();
    const uint32_t subY = chromaFormat_ == 1 ? 2 : 1;
    size_t at = 0;
    for (int p = 0; p < 3; ++p) {
      const uint32_t x0 = p ? c.left / 2 : c.left, w = p ? c.width / 2 : c.width;
      const uint32_t y0 = p ? c.top / subY : c.top, h = p ? c.height / subY : c.height;
      const int16_t* plane = Plane(p);
      const size_t pitch = PlaneWidth(p);
      for (uint32_t y = 0; y < h; ++y) {
        const int16_t* row = plane + (y0 + y) * pitch + x0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(out + at, row, 2 * size_t(w));
        at += 2 * size_t(w);
#else
        for (uint32_t x = 0; x < w; ++x) {
          const uint16_t v = static_cast<uint16_t>(row[x]);
          out[at++] = static_cast<uint8_t>(v);
          out[at++] = static_cast<uint8_t>(v >> 8);
        }
#endif
      }
    }
  }
  // Appends the same to out.
  void AppendVisible(std::vector<uint8_t>& out) const {
    const size_t at = out.size();
    out.resize(at + VisibleBytes());
    CopyVisible(out.data() + at);
  }

 private:
  int32_t TakeSps(const NalUnit& n) {
    const std::vector<uint8_t> bytes(n.data, n.data + n.size);
    if (ready_ && bytes == sps_) return 1;
    if (ready_ && H264DecodeNalUnit(&ctx_, n.data, static_cast<uint32_t>(n.size), 0, nullptr) == 1) {
      sps_ = bytes;
      return 1;
    }
    // First set, or one that changes the geometry: a new context.
    Release();
    const int32_t rc = H264DecodeInit(&ctx_, n.data, static_cast<uint32_t>(n.size), 0, nullptr, &format_);
    if (rc != 1) {
      std::memset(&ctx_, 0, sizeof(ctx_));
      return rc;
    }
    const H264DecoderState* st = State();
    chromaFormat_ = st->chroma_format_idc;
    for (int p = 0; p < 3; ++p) {
      planes_[p].assign(PlaneSamples(p) * 2 + 2 * kGuardBytes, kGuardValue);
    }
    // MbInfo records, 16-byte aligned, with a guard zone after them.
    const size_t bytes16 = H264MbInfoBytes(st->PicSizeInMbs);
    mbInfoStore_.assign(bytes16 + kGuardBytes, kGuardValue);
    uintptr_t a = reinterpret_cast<uintptr_t>(mbInfoStore_.data());
    a = (a + 15) & ~static_cast<uintptr_t>(15);
    mbInfo_ = reinterpret_cast<MbInfo*>(a);
    std::memset(mbInfo_, 0, static_cast<size_t>(st->PicSizeInMbs) * sizeof(MbInfo));
    sps_ = bytes;
    ready_ = true;
    return 1;
  }

  void Release() {
    if (ctx_.decoderStructure != nullptr) {
      if (ctx_.decoderStructure->mb_data_cache) H264MemFree(&ctx_, ctx_.decoderStructure->mb_data_cache);
      ctx_.decoderStructure->mb_data_cache = nullptr;
      H264DecodeDeinit(&ctx_, ctx_.decoderStructure);
    }
    std::memset(&ctx_, 0, sizeof(ctx_));
    ready_ = false;
  }

  H264CoreContext ctx_;
  CoreOutputFormat_t format_;
  bool ready_ = false;
  bool clearPlanes_ = true;
  uint32_t chromaFormat_ = 0;
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> planes_[3];
  std::vector<uint8_t> mbInfoStore_;
  MbInfo* mbInfo_ = nullptr;
};

}  // namespace avci_tool
