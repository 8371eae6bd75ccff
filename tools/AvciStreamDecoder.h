// Decoding an AVC-Intra elementary stream (Annex B byte stream) frame by
// frame straight through the core decoder's entry points: splitting the
// stream into NAL units and access units (whole in memory, or read as they
// come from a file or a pipe), driving one core context with the parameter
// sets found in the stream, and writing the cropped planes.
//
// Header-only: shared by the avcidec tool, the oracle tests and the
// benchmarks. Nothing here belongs to the module itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264IFrameDecoder/H264CoreCodec/ParameterSets.h"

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

// The slice header fields that tell one picture from the next, and where
// the slice starts.
struct SliceKey {
  uint32_t firstMb = 0;
  uint32_t fields = 0;  // how many of the fields below were read (the rest need unknown sets)
  uint32_t ppsId = 0, frameNum = 0, fieldPic = 0, bottomField = 0, idrPicId = 0, pocLsb = 0;
  int32_t deltaPocBottom = 0, deltaPoc0 = 0, deltaPoc1 = 0;
  uint32_t refIdcZero = 0, idr = 0;
};

// What slice headers need of the parameter sets seen so far, read with the
// core's bit reader and its SPS parser.
class StreamSyntax {
 public:
  StreamSyntax() {
    std::memset(&ctx_, 0, sizeof(ctx_));
    std::memset(&reader_, 0, sizeof(reader_));
    std::memset(sps_, 0, sizeof(sps_));
    std::memset(pps_, 0, sizeof(pps_));
  }
  ~StreamSyntax() {
    if (reader_.nalu_packet_data != nullptr) H264MemFree(&ctx_, reader_.nalu_packet_data);
  }
  StreamSyntax(const StreamSyntax&) = delete;
  StreamSyntax& operator=(const StreamSyntax&) = delete;

  // Remembers an SPS or a PPS (an unreadable one is ignored).
  void Take(const NalUnit& n) {
    if (n.type == 7) {
      SEQ_PARAMETER_SET_STRUCTURE s;
      VUI_PARAMETERS_STRUCTURE vui;
      if (!Load(n, 0) || ParseSeqParameterSetInto(&ctx_, &s, &vui, &reader_) != 1 ||
          s.seq_parameter_set_id > 31)
        return;
      Sps& d = sps_[s.seq_parameter_set_id];
      d.valid = true;
      d.log2MaxFrameNum = s.log2_max_frame_num_minus4 + 4;
      d.pocType = s.pic_order_cnt_type;
      d.log2MaxPocLsb = s.log2_max_pic_order_cnt_lsb_minus4 + 4;
      d.deltaAlwaysZero = s.delta_pic_order_always_zero_flag;
      d.frameMbsOnly = s.frame_mbs_only_flag;
      d.separateColourPlane = s.separate_colour_plane_flag;
    } else if (n.type == 8) {
      if (!Load(n, 64)) return;
      const uint32_t id = ReadUe(&ctx_, &reader_), sps = ReadUe(&ctx_, &reader_);
      ReadFlag(&reader_);  // entropy_coding_mode_flag
      const uint32_t bottomFieldPicOrder = ReadFlag(&reader_);
      if (ReadPastEnd(&reader_) || id > 255 || sps > 31) return;
      pps_[id] = Pps{true, sps, bottomFieldPicOrder};
    }
  }

  // Reads a slice's header as far as the known sets allow; false when not
  // even first_mb_in_slice can be read.
  bool ReadSlice(const NalUnit& n, SliceKey* k) {
    *k = SliceKey();
    if (!Load(n, 64)) return false;
    const uint32_t refIdc = (n.data[3] >> 5) & 3;
    k->firstMb = ReadUe(&ctx_, &reader_);
    if (ReadPastEnd(&reader_)) return false;
    k->refIdcZero = refIdc == 0;
    k->idr = n.type == 5;
    ReadUe(&ctx_, &reader_);  // slice_type
    k->ppsId = ReadUe(&ctx_, &reader_);
    k->fields = 1;
    if (ReadPastEnd(&reader_) || k->ppsId > 255 || !pps_[k->ppsId].valid) return true;
    const Pps& p = pps_[k->ppsId];
    const Sps& s = sps_[p.spsId];
    if (!s.valid) return true;
    if (s.separateColourPlane) ReadBits(&reader_, 2);
    k->frameNum = ReadBitsLong(&reader_, s.log2MaxFrameNum);
    if (!s.frameMbsOnly) {
      k->fieldPic = ReadFlag(&reader_);
      if (k->fieldPic) k->bottomField = ReadFlag(&reader_);
    }
    if (k->idr) k->idrPicId = ReadUe(&ctx_, &reader_);
    if (s.pocType == 0) {
      k->pocLsb = ReadBitsLong(&reader_, s.log2MaxPocLsb);
      if (p.bottomFieldPicOrder && !k->fieldPic) k->deltaPocBottom = ReadSe(&ctx_, &reader_);
    } else if (s.pocType == 1 && !s.deltaAlwaysZero) {
      k->deltaPoc0 = ReadSe(&ctx_, &reader_);
      if (p.bottomFieldPicOrder && !k->fieldPic) k->deltaPoc1 = ReadSe(&ctx_, &reader_);
    }
    if (!ReadPastEnd(&reader_)) k->fields = 2;
    return true;
  }

  // Whether slice b belongs to another picture than slice a (the fields
  // the standard compares, as far as both were read).
  static bool NewPicture(const SliceKey& a, const SliceKey& b) {
    if (a.refIdcZero != b.refIdcZero || a.idr != b.idr) return true;
    if (a.fields < 1 || b.fields < 1) return false;
    if (a.ppsId != b.ppsId) return true;
    if (a.fields < 2 || b.fields < 2) return false;
    return a.frameNum != b.frameNum || a.fieldPic != b.fieldPic || a.bottomField != b.bottomField ||
           (a.idr && a.idrPicId != b.idrPicId) || a.pocLsb != b.pocLsb ||
           a.deltaPocBottom != b.deltaPocBottom || a.deltaPoc0 != b.deltaPoc0 || a.deltaPoc1 != b.deltaPoc1;
  }

 private:
  struct Sps {
    bool valid;
    uint32_t log2MaxFrameNum, pocType, log2MaxPocLsb, deltaAlwaysZero, frameMbsOnly, separateColourPlane;
  };
  struct Pps {
    bool valid;
    uint32_t spsId, bottomFieldPicOrder;
  };

  // The unit's RBSP (its first maxBytes bytes, 0: all) on the reader, past the header byte.
  bool Load(const NalUnit& n, size_t maxBytes) {
    const size_t bytes = maxBytes != 0 && n.size > maxBytes ? maxBytes : n.size;
    if (n.size < 4 || convertEBSPtoRBSP(&ctx_, n.data, static_cast<uint32_t>(bytes), &reader_) != 1) return false;
    InitBitReader(&ctx_, &reader_, reader_.nalu_packet_data, reader_.nalu_length);
    reader_.read_overrun = 0;
    uint32_t refIdc = 0, type = 0;
    ReadNalHeader(&reader_, &refIdc, &type);
    return true;
  }

  H264CoreContext ctx_;
  H264_DECODER_STRUCTURE reader_;
  Sps sps_[32];
  Pps pps_[256];
};

// Tells where access units begin, as the standard does: at every access
// unit delimiter, at an SPS, PPS, SEI or prefix unit that follows the
// picture's slices, at a slice whose header says it belongs to another
// picture, and after an end of sequence or of stream.
class AccessUnitGrouper {
 public:
  // Whether n begins a new access unit (never for the first unit); takes n in.
  bool Begins(const NalUnit& n) {
    bool begins = ended_;
    ended_ = false;
    SliceKey key;
    const bool slice = IsSlice(n);
    if (n.type == 7 || n.type == 8) syntax_.Take(n);
    if (slice) {
      syntax_.ReadSlice(n, &key);
      // A slice at the picture's first macroblock starts a picture even
      // while the parameter sets its header needs are unknown.
      if (haveSlice_ && (n.firstMbZero || StreamSyntax::NewPicture(last_, key))) begins = true;
    } else if (n.type == 9) {
      begins = true;
    } else if (n.type == 6 || n.type == 7 || n.type == 8 || (n.type >= 14 && n.type <= 18)) {
      if (haveSlice_) begins = true;
    } else if (n.type == 10 || n.type == 11) {
      ended_ = true;
    }
    if (begins) haveSlice_ = false;
    if (slice) {
      haveSlice_ = true;
      last_ = key;
    }
    const bool first = !any_;
    any_ = true;
    return begins && !first;
  }

 private:
  StreamSyntax syntax_;
  SliceKey last_;
  bool any_ = false, haveSlice_ = false, ended_ = false;
};

inline std::vector<std::vector<NalUnit>> GroupAccessUnits(const std::vector<NalUnit>& nals) {
  std::vector<std::vector<NalUnit>> aus;
  AccessUnitGrouper grouper;
  for (const NalUnit& n : nals) {
    if (grouper.Begins(n) || aus.empty()) aus.emplace_back();
    aus.back().push_back(n);
  }
  return aus;
}

// Reads access units from a file or a pipe as they come: only the access
// unit being read (and the input's next chunk) is held, whatever the
// stream's length. An access unit that grows beyond kMaxBytes is handed on
// as it is (it is damaged) and reading goes on after it.
class AccessUnitReader {
 public:
  static constexpr size_t kChunk = 1 << 20;
  static constexpr size_t kMaxBytes = 64u << 20;

  // Reads chunk bytes at a time.
  explicit AccessUnitReader(FILE* input, size_t chunk = kChunk) : file_(input), chunk_(chunk) {}

  // The next access unit: its bytes (from its first start code to the end of
  // its last unit) and its units, which point into them. false at the end
  // of the input (or after a read error: Failed()).
  bool Next(std::vector<uint8_t>* bytes, std::vector<NalUnit>* units) {
    units->clear();
    std::vector<Span> au;
    if (havePending_) {
      au.push_back(pending_);
      havePending_ = false;
    }
    Span n;
    while (Unit(&n, au.empty())) {
      const NalUnit ref = Ref(n);
      if (grouper_.Begins(ref) && !au.empty()) {
        pending_ = n;
        havePending_ = true;
        break;
      }
      au.push_back(n);
      if (n.end - au.front().start > kMaxBytes) break;
    }
    if (au.empty()) return false;
    const size_t from = au.front().start;
    bytes->assign(buf_.begin() + static_cast<std::ptrdiff_t>(from),
                  buf_.begin() + static_cast<std::ptrdiff_t>(au.back().end));
    for (const Span& s : au) {
      NalUnit u = Ref(s);
      u.data = bytes->data() + (s.start - from);
      units->push_back(u);
    }
    // Drop what was handed on (keeping the unit that begins the next one).
    const size_t keep = havePending_ ? pending_.start : pos_;
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(keep));
    pos_ -= keep;
    if (havePending_) pending_.start -= keep, pending_.end -= keep;
    return true;
  }
  bool Failed() const { return failed_; }

 private:
  struct Span {
    size_t start = 0, end = 0;  // start code first; trailing zero bytes not included
  };

  NalUnit Ref(const Span& s) const {
    NalUnit n;
    n.data = buf_.data() + s.start;
    n.size = s.end - s.start;
    n.type = n.data[3] & 31u;
    n.firstMbZero = IsSlice(n) && n.size > 4 && (n.data[4] & 0x80u) != 0;
    return n;
  }

  bool Fill() {
    if (eof_) return false;
    const size_t at = buf_.size();
    buf_.resize(at + chunk_);
    const size_t got = std::fread(buf_.data() + at, 1, chunk_, file_);
    buf_.resize(at + got);
    if (got == 0) {
      eof_ = true;
      failed_ = std::ferror(file_) != 0;
    }
    return got != 0;
  }

  // The first start code at or after from (its first byte), or npos.
  size_t FindStart(size_t from) const {
    for (size_t k = from; k + 3 <= buf_.size();) {
      const void* one = std::memchr(buf_.data() + k + 2, 1, buf_.size() - k - 2);
      if (one == nullptr) break;
      const size_t j = static_cast<size_t>(static_cast<const uint8_t*>(one) - buf_.data());
      if (buf_[j - 1] == 0 && buf_[j - 2] == 0) return j - 2;
      k = j - 1;
    }
    return std::string::npos;
  }

  // The next non-empty unit from pos_ on. idle: no access unit is being
  // gathered, so that bytes before a start code can be dropped at once.
  bool Unit(Span* n, bool idle) {
    for (;;) {
      size_t start = FindStart(pos_);
      while (start == std::string::npos) {
        // Bytes before a start code are skipped (two may begin one).
        if (buf_.size() > pos_ + 2) pos_ = buf_.size() - 2;
        if (idle) {
          buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
          pos_ = 0;
        }
        if (!Fill()) return false;
        start = FindStart(pos_);
      }
      size_t next = FindStart(start + 3);
      while (next == std::string::npos && !eof_) {
        if (buf_.size() - start > kMaxBytes) break;  // an oversized unit ends here
        Fill();
        next = FindStart(start + 3);
      }
      if (next == std::string::npos) next = buf_.size();
      size_t end = next;
      while (end > start + 3 && buf_[end - 1] == 0) --end;
      pos_ = next;
      if (end > start + 3) {
        n->start = start;
        n->end = end;
        return true;
      }
      if (next >= buf_.size() && eof_) return false;
    }
  }

  FILE* file_;
  size_t chunk_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  bool eof_ = false, failed_ = false;
  AccessUnitGrouper grouper_;
  Span pending_;
  bool havePending_ = false;
};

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
  // of its NAL units (the remaining slices are still decoded). Its slices
  // must tile the picture in order from its first macroblock, each reaching
  // where the next begins and the last the picture's end: otherwise -1.
  // A sequence parameter set that does not parse, or that changes the
  // picture's geometry or chroma format, fails the access unit and leaves
  // the context as it was (the first one sets the geometry).
  int32_t DecodeAccessUnit(const std::vector<NalUnit>& au) {
    int32_t result = kH264CoreOk;
    auto note = [&](int32_t rc) {
      if (rc != kH264CoreOk && result == kH264CoreOk) result = rc;
    };
    // Where each slice starts, checked before any is decoded.
    std::vector<uint32_t> starts;
    for (const NalUnit& n : au) {
      if (n.type == 7) note(TakeSps(n));
      if (n.type == 8)
        note(ready_ ? H264DecodeNalUnit(&ctx_, n.data, static_cast<uint32_t>(n.size), 0, nullptr) : kH264ErrUninitialized);
      if (!IsSlice(n)) continue;
      SliceKey key;
      starts.push_back(syntax_.ReadSlice(n, &key) ? key.firstMb : ~0u);
    }
    if (starts.empty()) return result == kH264CoreOk ? kH264ErrBitstream : result;  // an access unit without a slice
    if (!ready_) return result == kH264CoreOk ? kH264ErrUninitialized : result;
    const H264DecoderState* st = State();
    const uint32_t units = st->PicSizeInMbs >> (SliceUnitsArePairs() ? 1 : 0);
    for (size_t i = 0; i < starts.size(); ++i)
      if (starts[i] >= units || (i == 0 ? starts[i] != 0 : starts[i] <= starts[i - 1])) return kH264ErrBitstream;

    int32_t sliceIndex = 0;
    for (const NalUnit& n : au) {
      if (IsSlice(n)) {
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
        d.sliceIndex = sliceIndex;
        d.endMbAddr = static_cast<size_t>(sliceIndex) + 1 < starts.size() ? starts[sliceIndex + 1] : units;
        ++sliceIndex;
        int32_t rc = H264DecodeNalUnit(&ctx_, n.data, static_cast<uint32_t>(n.size), d.sliceIndex, &d);
        if (rc == kH264CoreOk && !H264SliceReachedItsEnd(&ctx_)) rc = kH264ErrBitstream;
        note(rc);
      }
    }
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
  // Each plane starts on a 64-byte line, as the engine's planes do: a
  // macroblock row's stores then cross no more cache lines than they must.
  int16_t* Plane(int p) { return reinterpret_cast<int16_t*>(planes_[p].data() + planeStart_[p]); }
  const int16_t* Plane(int p) const {
    return reinterpret_cast<const int16_t*>(planes_[p].data() + planeStart_[p]);
  }
  uint32_t PlaneWidth(int p) const { return p == 0 ? ctx_.LumaWidth : ctx_.ChromaWidth; }
  uint32_t PlaneHeight(int p) const { return p == 0 ? ctx_.LumaHeight : ctx_.ChromaHeight; }
  size_t PlaneSamples(int p) const { return static_cast<size_t>(PlaneWidth(p)) * PlaneHeight(p); }
  bool GuardsIntact() const {
    for (int p = 0; p < 3; ++p) {
      const std::vector<uint8_t>& v = planes_[p];
      if (v.empty()) continue;
      const size_t end = planeStart_[p] + PlaneSamples(p) * 2;
      for (size_t i = 0; i < planeStart_[p]; ++i)
        if (v[i] != kGuardValue) return false;
      for (size_t i = end; i < v.size(); ++i)
        if (v[i] != kGuardValue) return false;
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
  // Calls run(samples, count) for the visible samples of the planes in
  // output order (Y, Cb, Cr, each row left to right, rows top to bottom):
  // once per plane where its visible rows are whole rows (no cropping left
  // or right), else once per row. kept: the picture KeepPicture kept
  // (which must exist) instead of the one decoded last.
  template <class Run>
  void ForEachVisibleRun(bool kept, Run run) const {
    const Crop c = Visible();
    const uint32_t subY = chromaFormat_ == 1 ? 2 : 1;
    for (int p = 0; p < 3; ++p) {
      const uint32_t x0 = p ? c.left / 2 : c.left, w = p ? c.width / 2 : c.width;
      const uint32_t y0 = p ? c.top / subY : c.top, h = p ? c.height / subY : c.height;
      const int16_t* plane = kept ? KeptPlane(p) : Plane(p);
      const size_t pitch = PlaneWidth(p);
      if (x0 == 0 && w == pitch) {
        run(plane + y0 * pitch, size_t(w) * h);
        continue;
      }
      for (uint32_t y = 0; y < h; ++y) run(plane + (y0 + y) * pitch + x0, size_t(w));
    }
  }
  // Stores count samples as 16-bit little-endian words at out.
  static void StoreLittleEndian(const int16_t* samples, size_t count, uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, samples, 2 * count);
#else
    for (size_t x = 0; x < count; ++x) {
      const uint16_t v = static_cast<uint16_t>(samples[x]);
      out[2 * x] = static_cast<uint8_t>(v);
      out[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
#endif
  }
  // Writes the visible part of the planes as 16-bit little-endian samples
  // (Y, Cb, Cr) to out (VisibleBytes() bytes).
  void CopyVisible(uint8_t* out) const {
    size_t at = 0;
    ForEachVisibleRun(false, [&](const int16_t* samples, size_t count) {
      StoreLittleEndian(samples, count, out + at);
      at += 2 * count;
    });
  }
  // Keeps the picture just decoded (for a later frame that fails) and
  // decodes the next into a second set of planes: the kept picture's set
  // and the decoding one change places, so nothing is copied. The second
  // set is made on the first call.
  void KeepPicture() {
    if (!ready_) return;
    if (kept_[0].empty()) MakePlanes(kept_, keptStart_);
    for (int p = 0; p < 3; ++p) {
      planes_[p].swap(kept_[p]);
      std::swap(planeStart_[p], keptStart_[p]);
    }
    haveKept_ = true;
  }
  // Whether KeepPicture kept a picture.
  bool HasKeptPicture() const { return haveKept_; }
  const int16_t* KeptPlane(int p) const {
    return reinterpret_cast<const int16_t*>(kept_[p].data() + keptStart_[p]);
  }
  // Appends the same to out.
  void AppendVisible(std::vector<uint8_t>& out) const {
    const size_t at = out.size();
    out.resize(at + VisibleBytes());
    CopyVisible(out.data() + at);
  }

 private:
  // Slices count macroblock pairs in an MBAFF picture.
  bool SliceUnitsArePairs() const {
    const SEQ_PARAMETER_SET_STRUCTURE& sps = State()->storedSps;
    return !sps.frame_mbs_only_flag && sps.mb_adaptive_frame_field_flag;
  }

  int32_t TakeSps(const NalUnit& n) {
    const std::vector<uint8_t> bytes(n.data, n.data + n.size);
    if (ready_) {
      if (bytes == sps_) return kH264CoreOk;
      // The core takes a set of the same geometry and refuses any other.
      const int32_t rc = H264DecodeNalUnit(&ctx_, n.data, static_cast<uint32_t>(n.size), 0, nullptr);
      sps_ = rc == kH264CoreOk ? bytes : std::vector<uint8_t>();
      return rc;
    }
    const int32_t rc = H264DecodeInit(&ctx_, n.data, static_cast<uint32_t>(n.size), 0, nullptr, &format_);
    if (rc != kH264CoreOk) {
      std::memset(&ctx_, 0, sizeof(ctx_));
      return rc;
    }
    const H264DecoderState* st = State();
    chromaFormat_ = st->chroma_format_idc;
    MakePlanes(planes_, planeStart_);
    // MbInfo records from a cache line on, as the engine's, with a guard
    // zone after them.
    const size_t recordBytes = H264MbInfoBytes(st->PicSizeInMbs);
    mbInfoStore_.assign(recordBytes + kGuardBytes, kGuardValue);
    uintptr_t a = reinterpret_cast<uintptr_t>(mbInfoStore_.data());
    a = (a + 63) & ~static_cast<uintptr_t>(63);
    mbInfo_ = reinterpret_cast<MbInfo*>(a);
    std::memset(mbInfo_, 0, static_cast<size_t>(st->PicSizeInMbs) * sizeof(MbInfo));
    sps_ = bytes;
    ready_ = true;
    return kH264CoreOk;
  }

  // A set of planes of the picture's size, each with guard bytes around it
  // and starting on a 64-byte line.
  void MakePlanes(std::vector<uint8_t> (&planes)[3], size_t (&start)[3]) const {
    for (int p = 0; p < 3; ++p) {
      planes[p].assign(PlaneSamples(p) * 2 + 2 * kGuardBytes + 64, kGuardValue);
      const uintptr_t first = reinterpret_cast<uintptr_t>(planes[p].data()) + kGuardBytes;
      start[p] = kGuardBytes + ((64 - first % 64) % 64);
    }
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
  size_t planeStart_[3] = {kGuardBytes, kGuardBytes, kGuardBytes};  // bytes before each plane
  std::vector<uint8_t> kept_[3];  // the picture KeepPicture kept, empty before
  size_t keptStart_[3] = {kGuardBytes, kGuardBytes, kGuardBytes};
  bool haveKept_ = false;
  std::vector<uint8_t> mbInfoStore_;
  MbInfo* mbInfo_ = nullptr;
  StreamSyntax syntax_;  // reads where each slice starts
};

}  // namespace avci_tool
