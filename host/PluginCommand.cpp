#include "PluginCommand.h"
#include "formats/DataFormats.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace avcihost {

std::string DefaultModulePath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "KXMirelH264IFrameDecoder.hxp";
  self[n] = 0;
  std::string dir(self);
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/KXMirelH264IFrameDecoder.hxp";
}

namespace {

// Unpacks one packed 4:2:2 picture into planar Y, Cb, Cr (8-bit, or 10-bit
// little-endian words for the 16-bit output) in out, which keeps its size
// from one picture to the next.
template <class Sample, bool kLumaFirst>
void UnpackPlanar(const uint8_t* picture, const OutputGeometry& g, uint8_t* out) {
  static_assert(sizeof(Sample) == 2, "the 8-bit form is UnpackPlanar8");
  const size_t w = g.width, h = g.lines, half = w / 2;
  Sample* y = reinterpret_cast<Sample*>(out);
  Sample* cb = y + w * h;
  Sample* cr = cb + half * h;
  for (size_t row = 0; row < h; ++row) {
    Sample line[4];
    const uint8_t* p = picture + row * g.rowBytes;
    Sample* yRow = y + row * w;
    Sample* cbRow = cb + row * half;
    Sample* crRow = cr + row * half;
    for (size_t pair = 0; pair < half; ++pair, p += sizeof(line)) {
      std::memcpy(line, p, sizeof(line));
      for (Sample& v : line) v = static_cast<Sample>(v >> 6);
      cbRow[pair] = line[kLumaFirst ? 1 : 0];
      crRow[pair] = line[kLumaFirst ? 3 : 2];
      yRow[2 * pair] = line[kLumaFirst ? 0 : 1];
      yRow[2 * pair + 1] = line[kLumaFirst ? 2 : 3];
    }
  }
}
// The 8-bit form two pairs at a time: the eight bytes of two pairs as one
// little-endian word, their luma and chroma bytes gathered by shifts and
// masks (byte stores one at a time cost three times as long).
template <bool kLumaFirst>
void UnpackPlanar8(const uint8_t* picture, const OutputGeometry& g, uint8_t* out) {
  const size_t w = g.width, h = g.lines, half = w / 2;
  uint8_t* y = out;
  uint8_t* cb = y + w * h;
  uint8_t* cr = cb + half * h;
  constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
  for (size_t row = 0; row < h; ++row) {
    const uint8_t* p = picture + row * g.rowBytes;
    uint8_t* yRow = y + row * w;
    uint8_t* cbRow = cb + row * half;
    uint8_t* crRow = cr + row * half;
    size_t pair = 0;
    for (; pair + 2 <= half; pair += 2, p += 8) {
      uint64_t x;
      std::memcpy(&x, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      x = __builtin_bswap64(x);
#endif
      uint64_t luma = (kLumaFirst ? x : x >> 8) & kEven;
      const uint64_t chroma = (kLumaFirst ? x >> 8 : x) & kEven;
      luma = (luma | luma >> 8) & 0x0000FFFF0000FFFFull;
      luma = (luma | luma >> 16) & 0xFFFFFFFFull;
      const uint8_t ys[4] = {uint8_t(luma), uint8_t(luma >> 8), uint8_t(luma >> 16), uint8_t(luma >> 24)};
      std::memcpy(yRow + 2 * pair, ys, 4);
      cbRow[pair] = uint8_t(chroma);
      cbRow[pair + 1] = uint8_t(chroma >> 32);
      crRow[pair] = uint8_t(chroma >> 16);
      crRow[pair + 1] = uint8_t(chroma >> 48);
    }
    for (; pair < half; ++pair, p += 4) {
      cbRow[pair] = p[kLumaFirst ? 1 : 0];
      crRow[pair] = p[kLumaFirst ? 3 : 2];
      yRow[2 * pair] = p[kLumaFirst ? 0 : 1];
      yRow[2 * pair + 1] = p[kLumaFirst ? 2 : 3];
    }
  }
}

void UnpackPlanar(const uint8_t* picture, const OutputGeometry& g, const OutputChoice& c,
                  std::vector<uint8_t>& out) {
  const bool wide = c.componentType != 1;
  const bool lumaFirst = c.componentOrder == kDfOrderYCbYCr;
  out.resize(size_t(g.width) * g.lines * 2 * (wide ? 2 : 1));
  if (wide)
    (lumaFirst ? UnpackPlanar<uint16_t, true> : UnpackPlanar<uint16_t, false>)(picture, g, out.data());
  else
    (lumaFirst ? UnpackPlanar8<true> : UnpackPlanar8<false>)(picture, g, out.data());
}

// A black picture of the output: 8-bit (16, 128) or 10-bit in 16 (64, 512
// shifted up by 6) in either component order; zeros for other kinds.
std::vector<uint8_t> BlackPicture(const OutputGeometry& g, const OutputChoice& c) {
  std::vector<uint8_t> picture(g.Bytes(), 0);
  if (c.componentType != 1 && c.componentType != 4) return picture;
  const size_t sample = c.componentType == 1 ? 1 : 2;
  const uint16_t y = c.componentType == 1 ? 16 : 64 << 6, chroma = c.componentType == 1 ? 128 : 512 << 6;
  for (size_t row = 0; row < g.lines; ++row) {
    uint8_t* line = picture.data() + row * g.rowBytes;
    for (size_t i = 0; i < g.width * 2; ++i) {
      const uint16_t v = (i % 2 == 0) == (c.componentOrder == 1) ? y : chroma;
      line[i * sample] = static_cast<uint8_t>(v);
      if (sample == 2) line[i * sample + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return picture;
}


}  // namespace

ThreadSplit SplitThreads(uint32_t threads, uint32_t instances) {
  ThreadSplit t;
  if (threads < 1) threads = 1;
  uint32_t n = instances != 0 ? instances : (threads + kThreadsPerInstance - 1) / kThreadsPerInstance;
  const uint32_t least = (threads + kMaxThreadsPerInstance - 1) / kMaxThreadsPerInstance;
  if (n < least) n = least;
  if (n > threads) n = threads;
  if (n > kMaxInstances) n = kMaxInstances;
  if (n < 1) n = 1;
  t.instances = n;
  t.lanes = threads / n;
  t.extra = threads % n;
  if (t.lanes >= kMaxThreadsPerInstance) t.lanes = kMaxThreadsPerInstance, t.extra = 0;
  return t;
}

uint32_t ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<uint32_t>(n);
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1u : static_cast<uint32_t>(n);
}

uint32_t DefaultInstancesAtMost(uint32_t /*formatId*/) { return 12; }

const char* DefaultInstancesText() { return "12"; }

ThreadChoice ChooseThreads(uint32_t processors, uint32_t formatId, uint32_t threads, uint32_t instances,
                           bool busyWriter) {
  ThreadChoice c;
  const uint32_t most = kMaxThreadsPerInstance * kMaxInstances;
  if (processors < 1) processors = 1;
  uint32_t budget = threads != 0 ? threads : processors;
  c.writer = busyWriter && budget >= 3;
  if (c.writer) --budget;
  // Asked instances with the default budget: each gets one lane at least.
  if (threads == 0 && instances > budget) budget = instances;
  if (budget > most) budget = most;
  uint32_t want = instances;
  if (want == 0) want = std::min(budget, DefaultInstancesAtMost(formatId));
  c.split = SplitThreads(budget, want);
  c.budget = 0;
  for (uint32_t k = 0; k < c.split.instances; ++k) c.budget += c.split.ThreadsOf(k);
  if (c.writer) ++c.budget;
  if (instances != 0 && c.split.instances != instances) {
    c.refused = std::to_string(budget) + (c.writer ? " threads beside the writer" : " threads") + " cannot run " + std::to_string(instances) + " instances (" +
                (instances > budget ? "one thread each at least" :
                                      "at most " + std::to_string(kMaxThreadsPerInstance) + " threads each") +
                "): " + std::to_string(c.split.instances) + " instances";
  }
  return c;
}

std::string ThreadChoice::Describe(uint32_t processors, uint32_t formatId) const {
  std::string d = std::to_string(budget) + " threads (" + std::to_string(processors) + " processors), format " +
                  std::to_string(formatId) + ": " + std::to_string(split.instances) + " instance" +
                  (split.instances == 1 ? "" : "s") + " of " + std::to_string(split.lanes) + " lane" +
                  (split.lanes == 1 ? "" : "s");
  if (split.extra != 0) d += " (" + std::to_string(split.extra) + " of them " + std::to_string(split.lanes + 1) + ")";
  if (writer) d += ", and the writer";
  return d;
}

namespace {

// A picture buffer of the output's size on a 64-byte line.
struct PictureBuffer {
  explicit PictureBuffer(size_t bytes) {
    const size_t rounded = (bytes + 63) / 64 * 64;
    data = static_cast<uint8_t*>(std::aligned_alloc(64, rounded == 0 ? 64 : rounded));
  }
  ~PictureBuffer() { std::free(data); }
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;
  uint8_t* data;
};

// Frames read and waiting for the first idle instance (a few, so that an
// instance that finishes finds its next frame read); frames started ahead
// of the one the writer waits for (one for each instance and one more, so
// that an instance that finishes can start its next while a picture is
// written). The picture buffers are shared: one for each frame in flight,
// and one more once a failed frame holds the last good picture (see
// LastGoodPicture). The frame the writer waits for then always finds a
// buffer: the others hold the last good picture and frames after it, fewer
// than the window.
size_t FramesWaiting(uint32_t instances) { return 2 + size_t(instances) / 4; }
size_t FramesInFlight(uint32_t instances) { return size_t(instances) + 1; }

// The frames between the reader, the instances and the writer, under one
// lock: every step is once per frame.
class FramePipeline {
 public:
  struct Job {
    long long index = 0;
    std::vector<uint8_t> bytes;
  };
  struct Done {
    uint8_t* picture = nullptr;
    std::vector<uint8_t> bytes;  // the coded frame
    uint32_t result = 0;
    int32_t code = 0;
    std::string text;
    std::vector<std::string> log;
  };

  explicit FramePipeline(uint32_t instances)
      : waitingLimit_(FramesWaiting(instances)), window_(FramesInFlight(instances)) {}

  void AddBuffer(uint8_t* picture) { free_.push_back(picture); }

  // The reader: a spent input vector to fill (or an empty one).
  std::vector<uint8_t> SpareInput() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<uint8_t> v;
    if (!spare_.empty()) {
      v.swap(spare_.back());
      spare_.pop_back();
    }
    return v;
  }
  // Hands frame index on to the instances; false when the run is stopping.
  bool Put(long long index, std::vector<uint8_t>* bytes) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return stop_ || waiting_.size() < waitingLimit_; });
    if (stop_) return false;
    waiting_.push_back(Job{index, std::move(*bytes)});
    cv_.notify_all();
    return true;
  }
  void EndInput(long long frames) {
    std::lock_guard<std::mutex> lock(m_);
    ended_ = true;
    frames_ = frames;
    cv_.notify_all();
  }
  // An idle instance: the next frame and a buffer for it; false at the end.
  bool Take(Job* job, uint8_t** picture) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] {
      if (stop_ || (waiting_.empty() && ended_)) return true;
      return !waiting_.empty() && !free_.empty() &&
             waiting_.front().index < written_ + static_cast<long long>(window_);
    });
    if (stop_ || waiting_.empty()) return false;
    *job = std::move(waiting_.front());
    waiting_.pop_front();
    *picture = free_.back();
    free_.pop_back();
    cv_.notify_all();
    return true;
  }
  void Finish(Job* job, Done done) {
    std::lock_guard<std::mutex> lock(m_);
    done.bytes = std::move(job->bytes);
    done_.emplace(job->index, std::move(done));
    cv_.notify_all();
  }
  // The writer: a spent input vector, for the reader to fill again.
  void Recycle(std::vector<uint8_t>* bytes) {
    std::lock_guard<std::mutex> lock(m_);
    spare_.push_back(std::move(*bytes));
  }
  // The writer: frame index once finished; false after the last.
  bool Next(long long index, Done* done) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return stop_ || done_.count(index) != 0 || (ended_ && index >= frames_); });
    auto it = done_.find(index);
    if (it == done_.end()) return false;
    *done = std::move(it->second);
    done_.erase(it);
    return true;
  }
  // The writer: frame index is written, and the buffer it no longer needs
  // (or nullptr).
  void Written(long long index, uint8_t* spent, uint8_t* alsoSpent) {
    std::lock_guard<std::mutex> lock(m_);
    written_ = index + 1;
    if (spent) free_.push_back(spent);
    if (alsoSpent) free_.push_back(alsoSpent);
    cv_.notify_all();
  }
  void AddBufferWhileRunning(uint8_t* picture) {
    std::lock_guard<std::mutex> lock(m_);
    free_.push_back(picture);
    cv_.notify_all();
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  const size_t waitingLimit_;
  std::deque<Job> waiting_;
  std::vector<uint8_t*> free_;
  const size_t window_;
  long long written_ = 0;
  std::map<long long, Done> done_;
  std::vector<std::vector<uint8_t>> spare_;
  bool ended_ = false, stop_ = false;
  long long frames_ = 0;
};

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    std::fprintf(stderr, "avcidec: %s%s", l.c_str(), l.empty() || l.back() != '\n' ? "\n" : "");
}

// What a failed frame is written as: the last good picture, black before
// the first. The last good frame is kept coded, not decoded: a failed frame
// decodes it again (on an instance of one lane made at the first failure)
// into the failed frame's buffer, which then holds it until the next good
// frame. Without failures no picture is held beside those in flight.
class LastGoodPicture {
 public:
  LastGoodPicture(const HostModule& module, const PluginCommandOptions& o, const OutputGeometry& g)
      : module_(module), o_(o), g_(g) {}

  // Frame d was good and is written: its coded bytes are kept (the ones
  // kept before go back to the pipeline), and the buffer the last good
  // picture held, if any, is spent.
  uint8_t* Good(FramePipeline& pipeline, FramePipeline::Done* d) {
    lastBytes_.swap(d->bytes);
    pipeline.Recycle(&d->bytes);
    haveBytes_ = true;
    uint8_t* spent = held_;
    held_ = nullptr;
    return spent;
  }
  // Frame d failed: the picture to write for it, nullptr when the module
  // fails to decode the last good frame again (said on standard error).
  // *keep tells whether d's buffer now holds that picture (and is not spent).
  const uint8_t* Failed(FramePipeline& pipeline, FramePipeline::Done* d, bool* keep) {
    *keep = false;
    pipeline.Recycle(&d->bytes);
    if (held_ != nullptr) return held_;
    if (!haveBytes_) return Black();
    std::string error;
    if (!again_) {
      again_.reset(new HostCodec());
      if (!again_->Open(module_, nullptr, o_.formatId, o_.choice, 1, &error)) {
        std::fprintf(stderr, "avcidec: %s\n", error.c_str());
        return nullptr;
      }
    }
    const uint32_t rc = again_->Decode(lastBytes_.data(), lastBytes_.size(), d->picture);
    if (o_.verbose) PrintLines(again_->TakeLogLines());
    if (rc != 0) {
      std::fprintf(stderr, "avcidec: the last good frame did not decode again: %u\n", rc);
      return nullptr;
    }
    // The pipeline's window needs one buffer more while this one is held.
    if (!extra_) {
      extra_.reset(new PictureBuffer(g_.Bytes()));
      if (extra_->data == nullptr) {
        std::fprintf(stderr, "avcidec: out of memory\n");
        return nullptr;
      }
      pipeline.AddBufferWhileRunning(extra_->data);
    }
    held_ = d->picture;
    *keep = true;
    return held_;
  }
  // Releases the instance made for decoding again (before the module closes).
  void Release() { again_.reset(); }
  // Black, made when first needed.
  const uint8_t* Black() {
    if (black_.empty()) black_ = BlackPicture(g_, o_.choice);
    return black_.data();
  }

 private:
  const HostModule& module_;
  const PluginCommandOptions& o_;
  const OutputGeometry& g_;
  std::vector<uint8_t> lastBytes_;
  bool haveBytes_ = false;
  uint8_t* held_ = nullptr;
  std::unique_ptr<HostCodec> again_;
  std::unique_ptr<PictureBuffer> extra_;
  std::vector<uint8_t> black_;
};

}  // namespace

int RunPluginDecode(const PluginCommandOptions& o, long long failedBefore, const FrameSource& source) {
  const uint32_t processors = ProcessorsAvailable();
  const ThreadChoice choice = ChooseThreads(processors, o.formatId, o.threads, o.instances, o.y4m);
  const ThreadSplit split = choice.split;
  if (!choice.refused.empty()) std::fprintf(stderr, "avcidec: %s\n", choice.refused.c_str());
  if (o.verbose) std::fprintf(stderr, "avcidec: %s\n", choice.Describe(processors, o.formatId).c_str());
  HostModule module;
  std::string error;
  if (!module.Open(o.modulePath, &error)) {
    std::fprintf(stderr, "avcidec: %s\n", error.c_str());
    return 2;
  }
  // The first instance is made with the module's own host, every further
  // one with a host of its own.
  std::vector<std::unique_ptr<HostCodec>> codecs;
  for (uint32_t k = 0; k < split.instances; ++k) {
    codecs.emplace_back(new HostCodec());
    const bool opened = codecs[k]->Open(module, k == 0 ? module.Host() : nullptr, o.formatId, o.choice,
                                        split.ThreadsOf(k), &error);
    const std::vector<std::string> lines = codecs[k]->TakeLogLines();
    if (!opened || o.verbose) PrintLines(lines);
    if (!opened) {
      std::fprintf(stderr, "avcidec: %s\n", error.c_str());
      return 2;
    }
  }
  if (o.y4m && (o.choice.colorSpace == 2 || (o.choice.componentType != 1 && o.choice.componentType != 4))) {
    std::fprintf(stderr, "avcidec: Y4M needs an 8-bit or 10-bit-in-16 YCbCr output\n");
    return 2;
  }
  FILE* out = o.outputPath == "-" ? stdout : std::fopen(o.outputPath.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "avcidec: cannot write '%s'\n", o.outputPath.c_str());
    return 2;
  }
  const OutputGeometry g = codecs[0]->Geometry();
  if (o.y4m) {
    const bool interlaced = g.fieldOrder == kDfOrderInterleavedTopFirst || g.fieldOrder == kDfOrderInterleavedBottomFirst;
    std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u %s A1:1 %s\n", g.width, g.lines, o.rateNum, o.rateDen,
                 interlaced ? (g.fieldOrder == kDfOrderInterleavedTopFirst ? "It" : "Ib") : "Ip",
                 o.choice.componentType == 1 ? "C422" : "C422p10 XYSCSS=422P10");
  }
  const bool progress = isatty(2) != 0;
  const auto start = std::chrono::steady_clock::now();
  auto lastReport = start;
  bool anyFailed = failedBefore > 0;
  long long count = 0;
  std::vector<uint8_t> planar;
  // The picture written for a failed frame: the last good one, black before it.
  LastGoodPicture lastGood(module, o, g);
  auto write = [&](const uint8_t* picture) {
    bool ok = true;
    if (o.y4m) {
      UnpackPlanar(picture, g, o.choice, planar);
      ok = std::fputs("FRAME\n", out) >= 0 && std::fwrite(planar.data(), 1, planar.size(), out) == planar.size();
    } else {
      ok = std::fwrite(picture, 1, g.Bytes(), out) == g.Bytes();
    }
    if (!ok) std::fprintf(stderr, "avcidec: write error on '%s'\n", o.outputPath.c_str());
    return ok;
  };
  auto report = [&](bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - lastReport <= std::chrono::milliseconds(500)) return;
    const double s = std::chrono::duration<double>(now - start).count();
    std::fprintf(stderr, "\r%lld frames, %.1f frames/s%s", count, s > 0 ? count / s : 0.0, last ? "\n" : "");
    lastReport = now;
  };

  bool writeFailed = false;
  for (; count < failedBefore && (o.maxFrames < 0 || count < o.maxFrames); ++count)
    if (!write(lastGood.Black())) {
      writeFailed = true;
      break;
    }
  const long long toRead = o.maxFrames < 0 ? -1 : o.maxFrames - count;

  FramePipeline pipeline(split.instances);
  std::vector<std::unique_ptr<PictureBuffer>> buffers;
  for (size_t b = 0; b < FramesInFlight(split.instances); ++b) {
    buffers.emplace_back(new PictureBuffer(g.Bytes()));
    if (!buffers.back()->data) {
      std::fprintf(stderr, "avcidec: out of memory\n");
      if (out != stdout) std::fclose(out);
      return 2;
    }
    pipeline.AddBuffer(buffers.back()->data);
  }
  std::vector<std::thread> threads;
  if (!writeFailed) {
    threads.emplace_back([&] {
      long long n = 0;
      for (; toRead < 0 || n < toRead; ++n) {
        std::vector<uint8_t> frame = pipeline.SpareInput();
        if (!source(&frame) || !pipeline.Put(n, &frame)) break;
      }
      pipeline.EndInput(n);
    });
    for (uint32_t k = 0; k < split.instances; ++k)
      threads.emplace_back([&, k] {
        HostCodec& codec = *codecs[k];
        FramePipeline::Job job;
        uint8_t* picture = nullptr;
        while (pipeline.Take(&job, &picture)) {
          FramePipeline::Done d;
          d.picture = picture;
          d.result = codec.Decode(job.bytes.data(), job.bytes.size(), picture);
          if (d.result != 0) d.code = codec.LastError(&d.text);
          d.log = codec.TakeLogLines();
          pipeline.Finish(&job, std::move(d));
        }
      });
  }
  FramePipeline::Done d;
  for (long long index = 0; !writeFailed && pipeline.Next(index, &d); ++index, ++count) {
    if (o.verbose) PrintLines(d.log);
    const bool ok = d.result == 0;
    if (!ok) {
      std::fprintf(stderr, "%savcidec: frame %lld failed: %u (decoder %d %s)\n", progress ? "\n" : "", count,
                   d.result, d.code, d.text.c_str());
      anyFailed = true;
    }
    bool keep = false;
    const uint8_t* picture = ok ? d.picture : lastGood.Failed(pipeline, &d, &keep);
    if (picture == nullptr || !write(picture)) writeFailed = true;
    uint8_t* alsoSpent = ok ? lastGood.Good(pipeline, &d) : nullptr;
    pipeline.Written(index, keep ? nullptr : d.picture, alsoSpent);
    if (progress) report(false);
  }
  pipeline.Stop();
  for (std::thread& t : threads) t.join();
  if (writeFailed) {
    if (out != stdout) std::fclose(out);
    return 2;
  }
  if (progress) report(true);
  if (out != stdout) {
    if (std::fclose(out) != 0) {
      std::fprintf(stderr, "avcidec: write error on '%s'\n", o.outputPath.c_str());
      return 2;
    }
  } else {
    std::fflush(out);
  }
  lastGood.Release();
  codecs.clear();
  module.Close();
  return anyFailed ? 1 : 0;
}

}  // namespace avcihost
