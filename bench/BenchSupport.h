// What the per-frame benchmarks share: the long streams bench/compare.sh
// makes (120 frames of each family), their access units, the in-process
// reference decoder (libavcodec, linked by the benchmarks alone) and our
// engine set up through the plug-in's implementor.
//
// Every timing here is of decoding only: the streams are read and split
// before, decoders are opened and warmed up with one whole pass before the
// timed rounds, and a round is one pass over every access unit.
#pragma once

#include <algorithm>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "../tools/AvciStreamDecoder.h"
#include "H264IFrameDecoder/H264IFrameDecoderEngine.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "formats/CompInfo.h"
#include "formats/UncompInfo.h"

namespace avci_bench {

// The families the benchmarks run: format id, stream stem, raster.
struct Family {
  uint32_t id;
  const char* name;
  uint32_t width, height, fields, chroma, codedWidth, codedHeight;
};
inline const Family kFamilies[] = {
    {3417, "c100_1080p", 1920, 1080, 1, 1, 1920, 1080},  {3415, "c100_1080i", 1920, 540, 2, 1, 1920, 540},
    {3407, "c50_1080p", 1920, 1080, 1, 256, 1440, 1080}, {3405, "c50_1080i", 1920, 540, 2, 256, 1440, 540},
    {3410, "c100_720p", 1280, 720, 1, 1, 1280, 720},     {3400, "c50_720p", 1280, 720, 1, 256, 960, 720},
};
constexpr int kFamilyCount = static_cast<int>(sizeof(kFamilies) / sizeof(kFamilies[0]));

inline std::string StreamDir() {
  const char* dir = std::getenv("AVCI_BENCH_STREAMS");
  return dir ? dir : std::string(AVCI_SOURCE_DIR) + "/build/bench-streams";
}
inline std::string StreamPath(const Family& f) { return StreamDir() + "/" + std::to_string(f.id) + ".264"; }

// The whole file, read into a buffer of its size (no growing buffer, whose
// copies would set the process's peak memory).
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
  return bytes;
}

// A stream in memory: its bytes, its access units as NAL lists (for the
// core) and as the contiguous bytes from one AUD to the next (for the
// engine and the reference).
struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<avci_tool::NalUnit>> units;
  std::vector<std::pair<const uint8_t*, size_t>> frames;
};

inline bool LoadStream(const Family& f, Stream* s) {
  s->bytes = ReadFile(StreamPath(f));
  if (s->bytes.empty()) return false;
  s->units = avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(s->bytes.data(), s->bytes.size()));
  std::vector<size_t> starts;
  const std::vector<uint8_t>& b = s->bytes;
  for (size_t i = 0; i + 4 < b.size(); ++i)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 31) == 9) starts.push_back(i);
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t e = k + 1 < starts.size() ? starts[k + 1] : b.size();
    s->frames.emplace_back(b.data() + starts[k], e - starts[k]);
  }
  return !s->units.empty() && s->units.size() == s->frames.size();
}

// Timed rounds of a per-frame benchmark: AVCI_BENCH_ROUNDS (1..100) when
// set, else the benchmark's own count.
inline int BenchRounds(int fallback) {
  const char* v = std::getenv("AVCI_BENCH_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 1 && n <= 100 ? n : fallback;
}

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Processor time of the calling thread: the clock of the one-thread
// comparisons (both decoders then run on this thread alone), which other
// work on a shared machine disturbs far less than the wall clock.
inline double ThreadNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Best and median of a set of per-frame times.
struct Rounds {
  std::vector<double> perFrame;
  void Add(double seconds, size_t frames) { perFrame.push_back(seconds / static_cast<double>(frames)); }
  double Best() const { return perFrame.empty() ? 0 : *std::min_element(perFrame.begin(), perFrame.end()); }
  double Median() const {
    if (perFrame.empty()) return 0;
    std::vector<double> v = perFrame;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

// ---------------------------------------------------------------------------
// The reference: libavcodec's H.264 decoder, fed the same access units.
// ---------------------------------------------------------------------------

enum class RefThreads { kOne, kSlice, kFrame };

class ReferenceDecoder {
 public:
  ReferenceDecoder(RefThreads kind, int threads) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (ctx_ == nullptr || frame_ == nullptr || packet_ == nullptr) return;
    ctx_->thread_count = kind == RefThreads::kOne ? 1 : threads;
    ctx_->thread_type = kind == RefThreads::kFrame ? FF_THREAD_FRAME : FF_THREAD_SLICE;
    ok_ = avcodec_open2(ctx_, codec, nullptr) == 0;
  }
  ~ReferenceDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
  }
  ReferenceDecoder(const ReferenceDecoder&) = delete;
  ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;
  bool Ok() const { return ok_; }

  // One pass over the frames, drained at the end (frame threads hold
  // frames back) and flushed for the next pass: the pictures it gave.
  size_t Pass(const Stream& s) {
    size_t pictures = 0;
    for (const auto& fr : s.frames) {
      packet_->data = const_cast<uint8_t*>(fr.first);
      packet_->size = static_cast<int>(fr.second);
      if (avcodec_send_packet(ctx_, packet_) < 0) return 0;
      pictures += Receive();
    }
    avcodec_send_packet(ctx_, nullptr);
    pictures += Receive();
    avcodec_flush_buffers(ctx_);
    return pictures;
  }

 private:
  size_t Receive() {
    size_t n = 0;
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      ++n;
      av_frame_unref(frame_);
    }
    return n;
  }
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool ok_ = false;
};

// ---------------------------------------------------------------------------
// Our engine through the plug-in's implementor.
// ---------------------------------------------------------------------------

// The output families: colour space, component type and component order of
// the output (as the stand-in host negotiates them).
struct Output {
  const char* name;
  uint32_t colorSpace, componentType, componentOrder;
};
inline const Output kOutputs[] = {
    {"direct8", 8, 1, 1},    // 8-bit 4:2:2 (class 100: written by the core itself)
    {"yuv16", 8, 4, 1},      // 10-bit in 16, through the formatters
    {"yuv16_601", 4, 4, 1},  // the same with the matrix conversion to Rec.601
    {"v210", 8, 1024, 1},    // 10-bit packed, six pixels in sixteen bytes
    {"float", 8, 32, 1},     // 32-bit floating point 4:2:2
    {"bgra8", 2, 1, 8},      // 8-bit RGB, B G R A (Rec.709)
};
constexpr int kOutputCount = static_cast<int>(sizeof(kOutputs) / sizeof(kOutputs[0]));
// The outputs from here on run at 1 and 10 threads only, without the
// reference beside them (it decodes the same way whatever our output).
constexpr int kRasterOutputsFrom = 3;

class EngineDecoder {
 public:
  EngineDecoder(const Family& f, const Output& o, int threads) {
    MirelH264IFrameDecoder::StaticInit();
    codec_.reset(MirelH264IFrameDecoder::CreateImplementor(nullptr));
    if (!codec_) return;
    CompInfo_t comp;
    std::memset(&comp, 0, sizeof comp);
    comp.id = f.id;
    comp.fieldCount = f.fields;
    comp.width = comp.rasterWidth = f.width;
    comp.height = comp.rasterHeight = f.height;
    comp.frameLayout = static_cast<DF_FrameLayout_t>(f.fields == 2 ? 2 : 1);
    comp.chromaSubSampling = static_cast<DF_ChromaSubSampling_t>(f.chroma);
    comp.codedWidth = f.codedWidth;
    comp.codedHeight = f.codedHeight;
    UncompInfo_t out;
    std::memset(&out, 0, sizeof out);
    out.colorSpace = o.colorSpace;
    out.componentOrder = o.componentOrder;
    out.resolution = 1;
    out.componentType = o.componentType;
    out.fieldOrder = f.fields == 2 ? 1 : 64;
    out.rasterGeometry = 1;  // class 50 stretched to the raster
    code_ = codec_->SetInputOutputTypes(&out, &comp, 0);
    if (code_ == 0) code_ = codec_->SetNumThreads(threads);
    if (code_ != 0) return;
    // Room for the widest output: 8 bytes per pixel.
    buffer_.assign(static_cast<size_t>(f.width) * 8 * f.height * f.fields + 64, 0);
    out_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer_.data()) + 63) & ~uintptr_t{63});
    ok_ = true;
  }
  bool Ok() const { return ok_; }
  // The first non-zero result of the configuration or of a decode.
  int32_t Code() const { return code_; }
  // One pass: the frames that decoded.
  size_t Pass(const Stream& s) {
    size_t n = 0;
    for (const auto& fr : s.frames) n += Frame(fr) ? 1 : 0;
    return n;
  }
  // One frame: whether it decoded.
  bool Frame(const std::pair<const uint8_t*, size_t>& fr) {
    const int32_t rc = codec_->Decode(fr.first, out_, static_cast<uint32_t>(fr.second));
    if (rc != 0 && code_ == 0) code_ = rc;
    return rc == 0;
  }

 private:
  std::unique_ptr<IMirelCodecInterface> codec_;
  std::vector<uint8_t> buffer_;
  uint8_t* out_ = nullptr;
  int32_t code_ = 0;
  bool ok_ = false;
};

// Our core alone, one context on the calling thread.
class CoreDecoder {
 public:
  CoreDecoder() { decoder_.SetClearPlanes(false); }
  size_t Pass(const Stream& s) {
    size_t n = 0;
    for (const auto& au : s.units) n += decoder_.DecodeAccessUnit(au) == 1 ? 1 : 0;
    return n;
  }

 private:
  avci_tool::FrameDecoder decoder_;
};

}  // namespace avci_bench
