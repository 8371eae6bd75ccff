// avcidec: decodes an AVC-Intra elementary stream frame by frame through the
// core decoder and writes the decoded 10-bit planes.
//
//   avcidec [--planes | --y4m] [--frames N] INPUT.264 -o OUTPUT
//
// Raw planes: 16-bit little-endian Y, Cb, Cr per frame, cropped as the SPS
// says. Y4M: the same samples in a yuv4mpeg2 stream (C422p10 / C420p10) at
// the VUI's frame rate. Exit status: 0 every frame decoded, 1 a frame
// failed, 2 usage error or unreadable input.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AvciStreamDecoder.h"
#include "ErrorTextTable.h"

namespace {

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: avcidec [--planes | --y4m] [--frames N] INPUT.264 -o OUTPUT\n"
               "  Decodes an AVC-Intra elementary stream (Annex B) frame by frame.\n"
               "  --planes    write 16-bit little-endian planar frames (Y, Cb, Cr), cropped\n"
               "              (the default unless OUTPUT ends in .y4m)\n"
               "  --y4m       write a yuv4mpeg2 stream (10-bit 4:2:2 or 4:2:0)\n"
               "  --frames N  stop after N frames\n"
               "  -o OUTPUT   output file, - for standard output\n"
               "  --help      this text\n"
               "Exit status: 0 all frames decoded, 1 some frame failed, 2 usage or input error.\n");
}

bool EndsWith(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  enum { kAuto, kPlanes, kY4m } mode = kAuto;
  const char* input = nullptr;
  const char* output = nullptr;
  long long maxFrames = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--planes") {
      mode = kPlanes;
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
  if (input == nullptr || output == nullptr) {
    Usage(stderr);
    return 2;
  }
  if (mode == kAuto) mode = EndsWith(output, ".y4m") ? kY4m : kPlanes;

  std::vector<uint8_t> stream;
  if (!ReadWholeFile(input, &stream)) {
    std::fprintf(stderr, "avcidec: cannot read '%s'\n", input);
    return 2;
  }
  FILE* out = std::strcmp(output, "-") == 0 ? stdout : std::fopen(output, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "avcidec: cannot write '%s'\n", output);
    return 2;
  }

  const std::vector<avci_tool::NalUnit> nals = avci_tool::SplitNalUnits(stream.data(), stream.size());
  const std::vector<std::vector<avci_tool::NalUnit>> aus = avci_tool::GroupAccessUnits(nals);
  avci_tool::FrameDecoder decoder;
  const bool progress = isatty(2) != 0;
  const auto start = std::chrono::steady_clock::now();
  auto lastReport = start;
  bool headerWritten = false;
  bool anyFailed = false;
  long long frames = 0;
  std::vector<uint8_t> frame;
  for (const auto& au : aus) {
    if (maxFrames >= 0 && frames >= maxFrames) break;
    bool hasSlice = false;
    for (const auto& n : au) hasSlice |= avci_tool::IsSlice(n);
    const int32_t rc = decoder.DecodeAccessUnit(au);
    if (!hasSlice && rc == 1) continue;  // parameter sets alone make no frame
    if (rc != 1) {
      const char* text = ErrorText(rc);
      std::fprintf(stderr, "%savcidec: frame %lld failed: %d %s\n", progress ? "\n" : "", frames, rc,
                   text ? text : "(unknown code)");
      anyFailed = true;
    }
    if (decoder.Ready()) {
      if (mode == kY4m && !headerWritten) {
        const auto c = decoder.Visible();
        uint32_t num, den;
        decoder.FrameRate(&num, &den);
        if (num == 0) num = 25, den = 1;
        const bool c420 = decoder.ChromaFormat() == 1;
        std::fprintf(out, "YUV4MPEG2 W%u H%u F%u:%u %s A1:1 %s\n", c.width, c.height, num, den,
                     decoder.Progressive() ? "Ip" : "It",
                     c420 ? "C420p10 XYSCSS=420P10" : "C422p10 XYSCSS=422P10");
        headerWritten = true;
      }
      frame.clear();
      decoder.AppendVisible(frame);
      if (mode == kY4m) std::fputs("FRAME\n", out);
      if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) {
        std::fprintf(stderr, "avcidec: write error on '%s'\n", output);
        return 2;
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
  if (out != stdout) {
    if (std::fclose(out) != 0) {
      std::fprintf(stderr, "avcidec: write error on '%s'\n", output);
      return 2;
    }
  } else {
    std::fflush(out);
  }
  return anyFailed ? 1 : 0;
}
