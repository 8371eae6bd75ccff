// avcidec: decodes an AVC-Intra elementary stream frame by frame through the
// plug-in module (the output buffers of the chosen kind), or with --planes
// straight through the core decoder (its decoded 10-bit planes).
//
//   avcidec [options] INPUT.264 -o OUTPUT      (avcidec --help lists them)
//
// Raw planes: 16-bit little-endian Y, Cb, Cr per frame, cropped as the SPS
// says. Y4M: the same samples in a yuv4mpeg2 stream (C422p10 / C420p10) at
// the VUI's frame rate and sample aspect. The input (a file, or - for
// standard input) is read one access unit at a time and each frame is
// written as it is decoded, one output frame per input frame, all of the
// stream's size: a frame that fails is written as the last good one
// (black before the first). A format
// change (an SPS of another raster) stops the decode before its frame. Exit
// status: 0 every frame decoded, 1 a frame failed or the format changed,
// 2 usage error (an output that is the input file too), unreadable input or
// an input without an AVC-Intra stream.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AvciStreamDecoder.h"
#include "H264IFrameDecoder/ErrorTextTable.h"
#include "host/PluginCommand.h"

namespace {

// The help text's lines of --threads and --instances: the default rule.
void ThreadsUsage(FILE* f) {
  std::fprintf(f,
               "  --threads N       busy threads in all, 1..256 (default: the processors this\n"
               "                    process may run on, its affinity mask); each instance's\n"
               "                    lanes count, its calling thread one of them, and with Y4M\n"
               "                    output the writer (it converts each picture) from 3 on\n"
               "  --instances K     codec instances, 1..16, each decoding whole frames, the\n"
               "                    next frame going to the first idle one (default: one\n"
               "                    per thread, at most %s, then more threads each; the\n"
               "                    same for every format); the threads are shared out\n"
               "                    evenly, the first instances taking any left over.\n"
               "                    A request the split cannot take is said on stderr\n",
               avcihost::DefaultInstancesText());
}

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: avcidec [options] INPUT.264 -o OUTPUT   (INPUT - reads standard input)\n"
               "  Decodes an AVC-Intra elementary stream (Annex B) frame by frame through the\n"
               "  plug-in module, as a host application would. OUTPUT ending in .y4m gets a\n"
               "  yuv4mpeg2 stream (8-bit or 10-bit 4:2:2 at the raster size); any other name\n"
               "  the raw output buffers.\n"
               "  --format ID       compressed format 3400..3419 (default: from the stream's SPS)\n");
  ThreadsUsage(f);
  std::fprintf(f,
               "  --output KIND     8bit-cbycr (default), 8bit-ycbcr, 10bit (10-bit in 16),\n"
               "                    2.14 (signed 2.14 fixed point), split (10-bit split planes:\n"
               "                    LSB plane, then MSB plane), float (32-bit float) or v210,\n"
               "                    all Cb Y0 Cr Y1 (Y4M takes 8bit-* and 10bit only);\n"
               "                    RGB (Rec.709, video range): rgb8 (bytes), rgb16 (16-bit words),\n"
               "                    rgb10 (10 bits at the top of 16) or rgb2.14 (signed 2.14)\n"
               "  --rgb-order O     bgra (default) or argb\n"
               "  --resolution R    1 full, 2 half, 4 quarter; half and quarter write\n"
               "                    8bit-cbycr and 8bit-ycbcr only, and 1080i as progressive\n"
               "                    pictures (Y4M Ip) of half or a quarter of the lines\n"
               "  --module PATH     the module (default: next to this program, else where\n"
               "                    cmake --install puts it)\n"
               "  --verbose         print the module's log and debug lines\n"
               "  --planes    decode straight through the core and write its 16-bit\n"
               "              little-endian planar frames (Y, Cb, Cr), cropped; takes\n"
               "              --y4m, --frames and -o only (refuses the module's options)\n"
               "  --y4m       a yuv4mpeg2 stream whatever OUTPUT is called (with --planes\n"
               "              10-bit 4:2:2 or 4:2:0 at the stream's sample aspect)\n"
               "  --frames N  stop after N frames (0: decode nothing, write an empty output,\n"
               "              Y4M too)\n"
               "  -o OUTPUT   output file, - for standard output; never the input file\n"
               "  --version   the tool's version and the module's\n"
               "  --help      this text\n"
               "OUTPUT's .y4m is matched in any case (.Y4M too).\n"
               "A frame that fails is named on standard error and written as the last good\n"
               "picture (black before the first), one output frame per input frame.\n"
               "A format change (an SPS of another raster than the decode's, or than --format)\n"
               "is named with the frame and both formats; the decode stops there, keeping the\n"
               "frames written before it.\n"
               "Video range: 10bit clamps its words to 0x0100..0xFEFF (samples 4..1019, the\n"
               "top word 0xFEFF), 2.14 and split their samples to 4..1019, 8bit-* to 1..254\n"
               "in class 50 (class 100: 0..255); v210, float and --planes carry the decoded\n"
               "samples unclamped (0..1023).\n"
               "Exit status: 0 all frames decoded, 1 some frame failed or the format changed,\n"
               "2 usage or input error.\n");
}

// An output named *.y4m, in any case (.Y4M too), gets a yuv4mpeg2 stream.
bool HasY4mExtension(const std::string& path) {
  static const char kExt[] = ".y4m";
  const size_t n = sizeof(kExt) - 1;
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != kExt[i]) return false;
  return true;
}

// Said when the input holds no stream the decoder can take (empty, random
// or without a sequence parameter set it accepts), on both roads.
const char kNoStream[] = "avcidec: the input holds no AVC-Intra stream\n";

// An access unit that stands for a frame: it has a slice or a delimiter.
bool IsFrame(const std::vector<avci_tool::NalUnit>& au) {
  for (const auto& n : au)
    if (avci_tool::IsSlice(n) || n.type == 9) return true;
  return false;
}

// The six rasters of the built-in formats: macroblock columns, map-unit
// rows and frame_mbs_only of the SPS, the first id and how many ids (one
// per frame rate) share the raster, and how a message names it.
struct FormatRaster {
  uint32_t w, h, frameMbsOnly, first, count;
  const char* name;
};
const FormatRaster kRasters[] = {
    {60, 45, 1, 3400, 5, "class 50 960x720p"},     {90, 34, 0, 3405, 2, "class 50 1440x1080i"},
    {90, 68, 1, 3407, 3, "class 50 1440x1080p"},   {80, 45, 1, 3410, 5, "class 100 1280x720p"},
    {120, 34, 0, 3415, 2, "class 100 1920x1080i"}, {120, 68, 1, 3417, 3, "class 100 1920x1080p"}};

// The raster of a format id, or nullptr.
const FormatRaster* RasterOfFormat(uint32_t id) {
  for (const FormatRaster& r : kRasters)
    if (id >= r.first && id < r.first + r.count) return &r;
  return nullptr;
}

// The raster of an SPS (class 100: profile 122), or nullptr.
const FormatRaster* RasterOfSps(const SEQ_PARAMETER_SET_STRUCTURE* s) {
  const uint32_t w = s->pic_width_in_mbs_minus1 + 1, h = s->pic_height_in_map_units_minus1 + 1;
  const bool c100 = s->profile_idc == 122;
  for (const FormatRaster& r : kRasters)
    if (r.w == w && r.h == h && r.frameMbsOnly == s->frame_mbs_only_flag && (r.first >= 3410) == c100) return &r;
  return nullptr;
}

// The compressed format of an access unit's SPS: profile, coded size,
// frame_mbs_only and VUI frame rate against the built-in formats; 0 without
// one.
uint32_t FormatOfAccessUnit(const std::vector<avci_tool::NalUnit>& au, uint32_t* num, uint32_t* den) {
  avci_tool::FrameDecoder probe;
  std::vector<avci_tool::NalUnit> sps;
  for (const auto& n : au)
    if (n.type == 7) sps.push_back(n);
  if (sps.empty()) return 0;
  probe.DecodeAccessUnit(sps);
  const H264DecoderState* st = probe.State();
  if (st == nullptr || st->activeSps == nullptr) return 0;
  probe.FrameRate(num, den);
  const FormatRaster* r = RasterOfSps(st->activeSps);
  if (r == nullptr) return 0;
  // The VUI rates (num/den) of the twenty formats, in table order.
  static const uint32_t kRates[20][2] = {
      {50, 1}, {30000, 1001}, {25, 1}, {24000, 1001}, {60000, 1001}, {30000, 1001}, {25, 1},
      {25, 1}, {30000, 1001}, {24000, 1001}, {50, 1}, {30000, 1001}, {25, 1}, {24000, 1001},
      {60000, 1001}, {30000, 1001}, {25, 1}, {25, 1}, {30000, 1001}, {24000, 1001}};
  for (uint32_t k = 0; k < r->count; ++k) {
    const uint32_t row = r->first - 3400 + k;
    if (uint64_t(*num) * kRates[row][1] == uint64_t(kRates[row][0]) * *den) return r->first + k;
  }
  return r->first;
}

// Follows the compressed format that a stream's sequence parameter sets
// give. A decode is set up for one raster (the first SPS's, or --format's):
// an SPS that gives a known format of another raster is a format change,
// which neither road can follow, so the decode stops before that frame.
// An SPS of no known format (a damaged one) changes nothing: it fails its
// frame on the core road and is not used on the plug-in road; nor does a
// frame rate alone (same raster, another id).
class FormatWatch {
 public:
  // format: --format's id, or 0 (the first SPS of a known format sets it).
  explicit FormatWatch(uint32_t format) : format_(format), forced_(format != 0) {}

  // Takes an access unit's SPS: true when it gives a format of another
  // raster than the decode's (the unit's frame is then not decoded).
  bool Changes(const std::vector<avci_tool::NalUnit>& au) {
    for (const avci_tool::NalUnit& n : au) {
      if (n.type != 7) continue;
      // A stream repeats its SPS in every frame: only a new one is read.
      if (n.size == lastSps_.size() && std::equal(lastSps_.begin(), lastSps_.end(), n.data)) continue;
      lastSps_.assign(n.data, n.data + n.size);
      uint32_t num = 0, den = 0;
      const uint32_t id = FormatOfAccessUnit({n}, &num, &den);
      if (id == 0) continue;
      if (format_ == 0) format_ = id;
      if (RasterOfFormat(id) != RasterOfFormat(format_)) {
        next_ = id;
        return true;
      }
      forced_ = false;  // the stream's own SPS agrees with --format
    }
    return false;
  }

  // Says on standard error where the format changed (frame: its index in
  // the output, the count of frames written before it).
  void Report(long long frame) const {
    const char* from = RasterOfFormat(format_)->name;
    const char* to = RasterOfFormat(next_)->name;
    if (forced_) {
      std::fprintf(stderr,
                   "avcidec: --format %u (%s) is not the stream's format: frame %lld has format %u (%s); "
                   "nothing is decoded\n",
                   format_, from, frame, next_, to);
    } else {
      std::fprintf(stderr,
                   "avcidec: frame %lld changes the format from %u (%s) to %u (%s): the decoder cannot follow, "
                   "so the decode stops there (the %lld frames before it are written)\n",
                   frame, format_, from, next_, to, frame);
    }
  }

 private:
  uint32_t format_ = 0, next_ = 0;
  bool forced_ = false;
  std::vector<uint8_t> lastSps_;
};

// The sample aspect of the stream's pictures: the SPS's VUI, or without one
// there the format's (the class 50 rasters, 960 and 1440 samples wide for
// 1280 and 1920, are 4:3; every other raster is square).
void SampleAspect(const avci_tool::FrameDecoder& d, uint32_t* num, uint32_t* den) {
  // aspect_ratio_idc 1..16.
  static const uint32_t kIdc[17][2] = {{0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11},  {40, 33},
                                       {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11},  {15, 11},
                                       {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};
  *num = *den = 1;
  const H264DecoderState* st = d.State();
  if (st == nullptr) return;
  const VUI_PARAMETERS_STRUCTURE& vui = st->storedVui;
  if (vui.valid && vui.aspect_ratio_info_present_flag) {
    const uint32_t idc = vui.aspect_ratio_idc;
    if (idc == 255 && vui.sar_width != 0 && vui.sar_height != 0) {
      *num = vui.sar_width, *den = vui.sar_height;
      return;
    }
    if (idc >= 1 && idc <= 16) {
      *num = kIdc[idc][0], *den = kIdc[idc][1];
      return;
    }
  }
  const FormatRaster* r = st->activeSps != nullptr ? RasterOfSps(st->activeSps) : nullptr;
  if (r != nullptr && r->first < 3410) *num = 4, *den = 3;
}

void ReportFailure(bool progress, long long frame, int32_t rc) {
  const char* text = ErrorText(rc);
  std::fprintf(stderr, "%savcidec: frame %lld failed: %d %s\n", progress ? "\n" : "", frame, rc,
               text ? text : "(unknown code)");
}

int DecodeThroughPlugin(avci_tool::AccessUnitReader& reader, avcihost::PluginCommandOptions plugin,
                        const char* output, bool y4m, long long maxFrames) {
  // Frames up to the first SPS of a known format fail: the decode cannot
  // start before it.
  std::vector<uint8_t> bytes;
  std::vector<avci_tool::NalUnit> au;
  long long failedBefore = 0;
  bool held = false;
  uint32_t num = 0, den = 0;
  const bool progress = isatty(2) != 0;
  FormatWatch watch(plugin.formatId);
  while (!held && (maxFrames < 0 || failedBefore < maxFrames) && reader.Next(&bytes, &au)) {
    uint32_t n = 0, d = 0;
    const uint32_t id = FormatOfAccessUnit(au, &n, &d);
    if (id != 0 && num == 0) num = n, den = d;
    if (watch.Changes(au)) {
      watch.Report(failedBefore);
      return 1;
    }
    if (plugin.formatId == 0) plugin.formatId = id;
    if (!IsFrame(au)) continue;
    if (plugin.formatId != 0) {
      held = true;
    } else {
      ReportFailure(progress, failedBefore++, kH264ErrSeqParameterSet);
    }
  }
  if (reader.Failed()) {
    std::fprintf(stderr, "avcidec: read error\n");
    return 2;
  }
  if ((!held && failedBefore == 0) || plugin.formatId == 0) {
    std::fputs(kNoStream, stderr);
    return 2;
  }
  if (num != 0) plugin.rateNum = num, plugin.rateDen = den;
  plugin.outputPath = output;
  plugin.y4m = y4m || HasY4mExtension(output);
  plugin.maxFrames = maxFrames;
  // Frames handed to the decode (the output's frame count), and the frame
  // at which the format changed (-1: it did not).
  long long handed = failedBefore, changeAt = -1;
  int rc = avcihost::RunPluginDecode(plugin, failedBefore, [&](std::vector<uint8_t>* frame) {
    if (held) {
      held = false;
      frame->swap(bytes);
      ++handed;
      return true;
    }
    while (reader.Next(frame, &au)) {
      if (watch.Changes(au)) {
        changeAt = handed;
        return false;
      }
      if (IsFrame(au)) {
        ++handed;
        return true;
      }
    }
    return false;
  });
  if (reader.Failed()) {
    std::fprintf(stderr, "avcidec: read error\n");
    return 2;
  }
  if (changeAt >= 0) {
    watch.Report(changeAt);
    if (rc != 2) rc = 1;
  }
  return rc;
}

// Writes the visible rows straight from the decoder's planes (the picture
// decoded last, or the kept one): one write per plane where its rows are
// whole, else one per row.
bool WriteVisiblePlanes(const avci_tool::FrameDecoder& decoder, bool kept, bool y4m, FILE* out,
                        const char* output) {
  bool ok = !y4m || std::fputs("FRAME\n", out) >= 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  decoder.ForEachVisibleRun(kept, [&](const int16_t* samples, size_t count) {
    ok = ok && std::fwrite(samples, 2, count, out) == count;
  });
#else
  std::vector<uint8_t> row;
  decoder.ForEachVisibleRun(kept, [&](const int16_t* samples, size_t count) {
    row.resize(2 * count);
    avci_tool::FrameDecoder::StoreLittleEndian(samples, count, row.data());
    ok = ok && std::fwrite(row.data(), 1, row.size(), out) == row.size();
  });
#endif
  if (!ok) std::fprintf(stderr, "avcidec: write error on '%s'\n", output);
  return ok;
}

// A black picture of the visible size: Y 64, Cb and Cr 512 (10-bit),
// little-endian.
std::vector<uint8_t> BlackPlanes(const avci_tool::FrameDecoder& decoder) {
  const size_t luma = size_t(decoder.Visible().width) * decoder.Visible().height;
  const size_t samples = decoder.VisibleBytes() / 2;
  std::vector<uint8_t> black(2 * samples);
  for (size_t i = 0; i < samples; ++i) {
    const uint16_t v = i < luma ? 64 : 512;
    black[2 * i] = static_cast<uint8_t>(v);
    black[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return black;
}

// The core road: the decoded planes, cropped, one frame per input frame.
int DecodeThroughCore(avci_tool::AccessUnitReader& reader, FILE* out, const char* output, bool y4m,
                      long long maxFrames) {
  // A failed frame writes the last good picture, so the planes need no
  // clearing before a frame.
  avci_tool::FrameDecoder decoder;
  decoder.SetClearPlanes(false);
  const bool progress = isatty(2) != 0;
  const auto start = std::chrono::steady_clock::now();
  auto lastReport = start;
  bool anyFailed = false;
  long long frames = 0, failedBefore = 0;
  // The stream's picture, set by the first SPS the decoder takes.
  bool known = false;
  avci_tool::FrameDecoder::Crop size{0, 0, 0, 0};
  std::vector<uint8_t> bytes, black;
  std::vector<avci_tool::NalUnit> au;
  FormatWatch watch(0);
  long long changeAt = -1;  // the frame at which the format changed
  auto write = [&](const std::vector<uint8_t>& picture) {
    if ((y4m && std::fputs("FRAME\n", out) < 0) ||
        std::fwrite(picture.data(), 1, picture.size(), out) != picture.size()) {
      std::fprintf(stderr, "avcidec: write error on '%s'\n", output);
      return false;
    }
    return true;
  };
  // A good picture is written straight from the planes it was decoded
  // into, a failed frame as the kept picture (black, made when first
  // needed, before the first good one).
  auto writePicture = [&](bool decoded) {
    if (decoded || decoder.HasKeptPicture()) return WriteVisiblePlanes(decoder, !decoded, y4m, out, output);
    if (black.empty()) black = BlackPlanes(decoder);
    return write(black);
  };
  while ((maxFrames < 0 || frames < maxFrames) && reader.Next(&bytes, &au)) {
    if (watch.Changes(au)) {
      changeAt = frames;
      break;
    }
    int32_t rc = decoder.DecodeAccessUnit(au);
    if (!IsFrame(au)) continue;  // parameter sets alone make no frame
    if (!known && decoder.Ready()) {
      known = true;
      size = decoder.Visible();
      if (y4m) {
        uint32_t num, den;
        decoder.FrameRate(&num, &den);
        if (num == 0) num = 25, den = 1;
        const bool c420 = decoder.ChromaFormat() == 1;
        uint32_t sarNum, sarDen;
        SampleAspect(decoder, &sarNum, &sarDen);
        std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u %s A%u:%u %s\n", size.width, size.height, num, den,
                     decoder.Progressive() ? "Ip" : "It", sarNum, sarDen,
                     c420 ? "C420p10 XYSCSS=420P10" : "C422p10 XYSCSS=422P10");
      }
      for (; failedBefore > 0; --failedBefore)
        if (!writePicture(false)) return 2;
    }
    const avci_tool::FrameDecoder::Crop c = decoder.Visible();
    const bool resized = rc == kH264CoreOk && (c.width != size.width || c.height != size.height);
    if (resized) {
      std::fprintf(stderr, "%savcidec: frame %lld failed: its picture is %ux%u, the stream's %ux%u\n",
                   progress ? "\n" : "", frames, c.width, c.height, size.width, size.height);
      rc = kH264ErrBitstream;
    } else if (rc != kH264CoreOk) {
      ReportFailure(progress, frames, rc);
    }
    anyFailed |= rc != kH264CoreOk;
    if (!known) {
      ++failedBefore;
    } else {
      if (!writePicture(rc == kH264CoreOk)) return 2;
      if (rc == kH264CoreOk) {
        decoder.KeepPicture();
        std::vector<uint8_t>().swap(black);
      }
    }
    ++frames;
    if (progress) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport > std::chrono::milliseconds(500)) {
        const double s = std::chrono::duration<double>(now - start).count();
        std::fprintf(stderr, "\r%lld frames, %.1f frames/s", frames, s > 0 ? frames / s : 0.0);
        lastReport = now;
      }
    }
  }
  if (progress) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\r%lld frames, %.1f frames/s\n", frames, s > 0 ? frames / s : 0.0);
  }
  if (reader.Failed()) {
    std::fprintf(stderr, "avcidec: read error\n");
    return 2;
  }
  if (changeAt >= 0) {
    watch.Report(changeAt);
    return 1;
  }
  if (!known) {
    std::fputs(kNoStream, stderr);
    return 2;
  }
  return anyFailed ? 1 : 0;
}

}  // namespace

namespace {

// The module: next to this program (as in the build tree), else where the
// install puts it, relative to the program's folder.
std::string DefaultModule() {
  const std::string beside = avcihost::DefaultModulePath();
#ifdef AVCI_MODULE_FROM_BIN
  if (access(beside.c_str(), F_OK) != 0) {
    const size_t slash = beside.rfind('/');
    const std::string installed = beside.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                                  AVCI_MODULE_FROM_BIN "/KXMirelH264IFrameDecoder.hxp";
    if (access(installed.c_str(), F_OK) == 0) return installed;
  }
#endif
  return beside;
}

// --version: the tool's version, and the module's as it registers itself
// with its host (its plug-in description's version and vendor).
int PrintVersion(const std::string& modulePath) {
  std::printf("avcidec %s\n", AVCI_VERSION);
  avcihost::HostModule module;
  std::string error;
  if (!module.Open(modulePath, &error)) {
    std::fprintf(stderr, "avcidec: %s\n", error.c_str());
    return 2;
  }
  const std::vector<avcihost::HostPluginDefinition*>& defs = module.Host()->factory->pluginDefinitions;
  if (defs.empty() || defs[0]->description.size() < 6 || defs[0]->nameEntry.size() < 3) {
    std::fprintf(stderr, "avcidec: the module '%s' did not describe itself\n", modulePath.c_str());
    return 2;
  }
  const std::vector<std::string>& d = defs[0]->description;
  std::printf("module %s: %s version %s.%s (%s, %s)\n", modulePath.c_str(), defs[0]->nameEntry[2].c_str(),
              d[1].c_str(), d[2].c_str(), d[3].c_str(), d[5].c_str());
  std::fflush(stdout);
  module.Close();
  return 0;
}

// Whether the output names the input file: the same device and inode,
// however it is spelt (another path, a hard link, a symbolic link, or
// standard output appending to it). Asked before the output is opened, so
// that nothing truncates the input.
bool OutputIsTheInput(FILE* in, const char* output) {
  struct stat a, b;
  if (fstat(fileno(in), &a) != 0 || !S_ISREG(a.st_mode)) return false;
  const int rc = std::strcmp(output, "-") == 0 ? fstat(1, &b) : stat(output, &b);
  return rc == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --frames 0: nothing is decoded and the output is left empty (a Y4M
// output too: no header without a frame).
int WriteNothing(const char* output) {
  if (std::strcmp(output, "-") == 0) return 0;
  FILE* out = std::fopen(output, "wb");
  if (out == nullptr || std::fclose(out) != 0) {
    std::fprintf(stderr, "avcidec: cannot write '%s'\n", output);
    return 2;
  }
  return 0;
}

enum OutputMode { kAuto, kPlanes, kY4m };

// What the command line asks for.
struct Options {
  OutputMode mode = kAuto;
  const char* input = nullptr;
  const char* output = nullptr;
  uint32_t rgbOrder = 8;  // B G R A
  long long maxFrames = -1;
  bool viaCore = false;
  avcihost::PluginCommandOptions plugin;
  std::string outputKind = "8bit-cbycr";  // --output's name
  std::vector<std::string> given;         // every option named, in order
  bool version = false;
};

// ParseArguments' answer when the command line asks for a decode.
constexpr int kGoOn = -1;

// The options that take a value.
bool TakesValue(const std::string& a) {
  for (const char* o : {"--format", "--threads", "--instances", "--output", "--rgb-order", "--resolution", "--module",
                        "--frames", "-o"})
    if (a == o) return true;
  return false;
}

// --resolution's value: 1, 2 or 4.
bool ResolutionValue(const char* text, long* v) {
  char* end = nullptr;
  *v = std::strtol(text, &end, 10);
  if (end != text && *end == 0 && (*v == 1 || *v == 2 || *v == 4)) return true;
  std::fprintf(stderr, "avcidec: bad value '%s' for --resolution: 1 (full), 2 (half) or 4 (quarter)\n", text);
  return false;
}

// Refuses what the chosen road does not do, before anything is read or
// written: the options of the module's road with --planes, and any output
// but the 8-bit packed one at half and quarter resolution (the only one the
// module's capability rows list there).
int RefuseChoices(const Options& o) {
  if (o.viaCore) {
    for (const std::string& a : o.given) {
      if (a == "--planes" || a == "--y4m" || a == "--frames" || a == "-o") continue;
      std::fprintf(stderr,
                   "avcidec: --planes decodes straight through the core and writes its planes: it takes "
                   "--y4m, --frames and -o only, not %s (without --planes the module decodes and takes it)\n",
                   a.c_str());
      return 2;
    }
  }
  const avcihost::OutputChoice& c = o.plugin.choice;
  if (c.resolution != 1 && (c.colorSpace == 2 || c.componentType != 1)) {
    std::fprintf(stderr,
                 "avcidec: --output %s is not written at --resolution %u: half and quarter resolution "
                 "write 8bit-cbycr or 8bit-ycbcr only\n",
                 o.outputKind.c_str(), c.resolution);
    return 2;
  }
  return kGoOn;
}

// Reads the command line into o: kGoOn, or the exit status.
int ParseArguments(int argc, char** argv, Options& o) {
  OutputMode& mode = o.mode;
  const char*& input = o.input;
  const char*& output = o.output;
  uint32_t& rgbOrder = o.rgbOrder;
  long long& maxFrames = o.maxFrames;
  bool& viaCore = o.viaCore;
  avcihost::PluginCommandOptions& plugin = o.plugin;
  plugin.modulePath = DefaultModule();
  auto number = [&](int& i, long lo, long hi, long* value) {
    char* end = nullptr;
    *value = std::strtol(argv[++i], &end, 10);
    if (end == argv[i] || *end != 0 || *value < lo || *value > hi) {
      std::fprintf(stderr, "avcidec: bad value '%s' for %s\n", argv[i], argv[i - 1]);
      return false;
    }
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-') o.given.push_back(a);
    if (TakesValue(a) && (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)) {
      std::fprintf(stderr, "avcidec: option '%s' needs a value\n", a.c_str());
      return 2;
    }

    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--planes") {
      viaCore = true;  // raw planes, or Y4M by --y4m or the output's name
    } else if ((a == "--format" || a == "--threads" || a == "--instances" || a == "--resolution") && i + 1 < argc) {
      long v = 0;
      if (a == "--format" && !number(i, 3400, 3419, &v)) return 2;
      if (a == "--threads" && !number(i, 1, long(avcihost::kMaxThreadsPerInstance * avcihost::kMaxInstances), &v))
        return 2;
      if (a == "--instances" && !number(i, 1, long(avcihost::kMaxInstances), &v)) return 2;
      if (a == "--resolution" && !ResolutionValue(argv[++i], &v)) return 2;
      if (a == "--format") plugin.formatId = static_cast<uint32_t>(v);
      if (a == "--threads") plugin.threads = static_cast<uint32_t>(v);
      if (a == "--instances") plugin.instances = static_cast<uint32_t>(v);
      if (a == "--resolution") plugin.choice.resolution = static_cast<uint32_t>(v);
    } else if (a == "--output" && i + 1 < argc) {
      const std::string kind = argv[++i];
      o.outputKind = kind;
      if (kind == "8bit-cbycr") {
        plugin.choice.componentType = 1, plugin.choice.componentOrder = 2;
      } else if (kind == "8bit-ycbcr") {
        plugin.choice.componentType = 1, plugin.choice.componentOrder = 1;
      } else if (kind == "10bit") {
        plugin.choice.componentType = 4, plugin.choice.componentOrder = 2;
      } else if (kind == "2.14" || kind == "split" || kind == "float" || kind == "v210") {
        plugin.choice.componentType = kind == "2.14" ? 8 : kind == "split" ? 0x40 : kind == "float" ? 0x20 : 0x400;
        plugin.choice.componentOrder = 2;
      } else if (kind == "rgb8" || kind == "rgb16" || kind == "rgb10" || kind == "rgb2.14") {
        plugin.choice.colorSpace = 2;
        plugin.choice.componentType = kind == "rgb8" ? 1 : kind == "rgb16" ? 16 : kind == "rgb10" ? 4 : 8;
      } else {
        std::fprintf(stderr, "avcidec: unknown output '%s'\n", kind.c_str());
        return 2;
      }
    } else if (a == "--rgb-order" && i + 1 < argc) {
      const std::string order = argv[++i];
      if (order != "bgra" && order != "argb") {
        std::fprintf(stderr, "avcidec: unknown RGB order '%s'\n", order.c_str());
        return 2;
      }
      rgbOrder = order == "bgra" ? 8 : 4;
    } else if (a == "--module" && i + 1 < argc) {
      plugin.modulePath = argv[++i];
    } else if (a == "--verbose") {
      plugin.verbose = true;
    } else if (a == "--y4m") {
      mode = kY4m;
    } else if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      maxFrames = std::strtoll(argv[++i], &end, 10);
      if (end == argv[i] || *end != 0 || maxFrames < 0) {
        std::fprintf(stderr, "avcidec: bad frame count '%s'\n", argv[i]);
        return 2;
      }
    } else if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "avcidec: unknown option '%s'\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (input == nullptr) {
      input = argv[i];
    } else {
      std::fprintf(stderr, "avcidec: more than one input\n");
      Usage(stderr);
      return 2;
    }
  }
  if (plugin.choice.colorSpace == 2) plugin.choice.componentOrder = rgbOrder;
  if (o.version) return PrintVersion(plugin.modulePath);
  if (input == nullptr || output == nullptr) {
    Usage(stderr);
    return 2;
  }
  if (mode == kAuto) mode = HasY4mExtension(output) ? kY4m : kPlanes;
  return RefuseChoices(o);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = ParseArguments(argc, argv, o);
  if (parsed != kGoOn) return parsed;

  const bool fromStdin = std::strcmp(o.input, "-") == 0;
  FILE* in = fromStdin ? stdin : std::fopen(o.input, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "avcidec: cannot read '%s'\n", o.input);
    return 2;
  }
  if (OutputIsTheInput(in, o.output)) {
    std::fprintf(stderr, "avcidec: the output '%s' is the input file: writing it would destroy the input\n",
                 o.output);
    if (!fromStdin) std::fclose(in);
    return 2;
  }
  if (o.maxFrames == 0) {
    if (!fromStdin) std::fclose(in);
    return WriteNothing(o.output);
  }
  avci_tool::AccessUnitReader reader(in);
  if (!o.viaCore) {
    const int rc = DecodeThroughPlugin(reader, o.plugin, o.output, o.mode == kY4m, o.maxFrames);
    if (!fromStdin) std::fclose(in);
    return rc;
  }
  FILE* out = std::strcmp(o.output, "-") == 0 ? stdout : std::fopen(o.output, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "avcidec: cannot write '%s'\n", o.output);
    if (!fromStdin) std::fclose(in);
    return 2;
  }
  int rc = DecodeThroughCore(reader, out, o.output, o.mode == kY4m, o.maxFrames);
  if (!fromStdin) std::fclose(in);
  if (out != stdout) {
    if (std::fclose(out) != 0 && rc != 2) {
      std::fprintf(stderr, "avcidec: write error on '%s'\n", o.output);
      rc = 2;
    }
  } else if (std::fflush(out) != 0 && rc != 2) {
    std::fprintf(stderr, "avcidec: write error on '%s'\n", o.output);
    rc = 2;
  }
  return rc;
}
