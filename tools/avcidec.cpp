// avcidec: decodes an AVC-Intra elementary stream frame by frame through the
// core decoder and writes the decoded 10-bit planes.
//
//   avcidec [--planes | --y4m] [--frames N] INPUT.264 -o OUTPUT
//
// Raw planes: 16-bit little-endian Y, Cb, Cr per frame, cropped as the SPS
// says. Y4M: the same samples in a yuv4mpeg2 stream (C422p10 / C420p10) at
// the VUI's frame rate. The input (a file, or - for standard input) is read
// one access unit at a time and each frame is written as it is decoded, one
// output frame per input frame, all of the stream's size: a frame that
// fails is written as the last good one (black before the first). Exit
// status: 0 every frame decoded, 1 a frame failed, 2 usage error,
// unreadable input or an input without an AVC-Intra stream.
#include <unistd.h>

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
               "  --resolution R    1 full, 2 half, 4 quarter\n"
               "  --module PATH     the module (default: next to this program)\n"
               "  --verbose         print the module's log and debug lines\n"
               "  --planes    decode straight through the core and write its 16-bit\n"
               "              little-endian planar frames (Y, Cb, Cr), cropped\n"
               "  --y4m       with --planes: a yuv4mpeg2 stream (10-bit 4:2:2 or 4:2:0);\n"
               "              alone: Y4M through the plug-in whatever OUTPUT is called\n"
               "  --frames N  stop after N frames\n"
               "  -o OUTPUT   output file, - for standard output\n"
               "  --help      this text\n"
               "Exit status: 0 all frames decoded, 1 some frame failed, 2 usage or input error.\n");
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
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
  const SEQ_PARAMETER_SET_STRUCTURE* s = st->activeSps;
  probe.FrameRate(num, den);
  const uint32_t w = s->pic_width_in_mbs_minus1 + 1, h = s->pic_height_in_map_units_minus1 + 1;
  const bool c100 = s->profile_idc == 122;
  // Rows of one raster, and their VUI rates (num/den), in table order.
  struct Raster { uint32_t w, h, frameMbsOnly, first, count; };
  static const Raster kRasters[] = {{60, 45, 1, 3400, 5}, {90, 34, 0, 3405, 2}, {90, 68, 1, 3407, 3},
                                    {80, 45, 1, 3410, 5}, {120, 34, 0, 3415, 2}, {120, 68, 1, 3417, 3}};
  static const uint32_t kRates[20][2] = {
      {50, 1}, {30000, 1001}, {25, 1}, {24000, 1001}, {60000, 1001}, {30000, 1001}, {25, 1},
      {25, 1}, {30000, 1001}, {24000, 1001}, {50, 1}, {30000, 1001}, {25, 1}, {24000, 1001},
      {60000, 1001}, {30000, 1001}, {25, 1}, {25, 1}, {30000, 1001}, {24000, 1001}};
  for (const Raster& r : kRasters) {
    if (r.w != w || r.h != h || r.frameMbsOnly != s->frame_mbs_only_flag || (r.first >= 3410) != c100)
      continue;
    for (uint32_t k = 0; k < r.count; ++k) {
      const uint32_t row = r.first - 3400 + k;
      if (uint64_t(*num) * kRates[row][1] == uint64_t(kRates[row][0]) * *den) return r.first + k;
    }
    return r.first;
  }
  return 0;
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
  while (!held && (maxFrames < 0 || failedBefore < maxFrames) && reader.Next(&bytes, &au)) {
    uint32_t n = 0, d = 0;
    const uint32_t id = FormatOfAccessUnit(au, &n, &d);
    if (id != 0 && num == 0) num = n, den = d;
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
  plugin.y4m = y4m || EndsWith(output, ".y4m");
  plugin.maxFrames = maxFrames;
  const int rc = avcihost::RunPluginDecode(plugin, failedBefore, [&](std::vector<uint8_t>* frame) {
    if (held) {
      held = false;
      frame->swap(bytes);
      return true;
    }
    while (reader.Next(frame, &au))
      if (IsFrame(au)) return true;
    return false;
  });
  if (reader.Failed()) {
    std::fprintf(stderr, "avcidec: read error\n");
    return 2;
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
        std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u %s A1:1 %s\n", size.width, size.height, num, den,
                     decoder.Progressive() ? "Ip" : "It", c420 ? "C420p10 XYSCSS=420P10" : "C422p10 XYSCSS=422P10");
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
  if (!known) {
    std::fputs(kNoStream, stderr);
    return 2;
  }
  return anyFailed ? 1 : 0;
}

}  // namespace

namespace {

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
};

// ParseArguments' answer when the command line asks for a decode.
constexpr int kGoOn = -1;

// Reads the command line into o: kGoOn, or the exit status.
int ParseArguments(int argc, char** argv, Options& o) {
  OutputMode& mode = o.mode;
  const char*& input = o.input;
  const char*& output = o.output;
  uint32_t& rgbOrder = o.rgbOrder;
  long long& maxFrames = o.maxFrames;
  bool& viaCore = o.viaCore;
  avcihost::PluginCommandOptions& plugin = o.plugin;
  plugin.modulePath = avcihost::DefaultModulePath();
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
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--planes") {
      mode = kPlanes;
      viaCore = true;
    } else if ((a == "--format" || a == "--threads" || a == "--instances" || a == "--resolution") && i + 1 < argc) {
      long v = 0;
      if (a == "--format" && !number(i, 3400, 3419, &v)) return 2;
      if (a == "--threads" && !number(i, 1, long(avcihost::kMaxThreadsPerInstance * avcihost::kMaxInstances), &v))
        return 2;
      if (a == "--instances" && !number(i, 1, long(avcihost::kMaxInstances), &v)) return 2;
      if (a == "--resolution" && (!number(i, 1, 4, &v) || v == 3)) return 2;
      if (a == "--format") plugin.formatId = static_cast<uint32_t>(v);
      if (a == "--threads") plugin.threads = static_cast<uint32_t>(v);
      if (a == "--instances") plugin.instances = static_cast<uint32_t>(v);
      if (a == "--resolution") plugin.choice.resolution = static_cast<uint32_t>(v);
    } else if (a == "--output" && i + 1 < argc) {
      const std::string kind = argv[++i];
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
  if (input == nullptr || output == nullptr) {
    Usage(stderr);
    return 2;
  }
  if (mode == kAuto) mode = EndsWith(output, ".y4m") ? kY4m : kPlanes;
  return kGoOn;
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
