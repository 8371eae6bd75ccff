#include "PluginCommand.h"
#include "formats/DataFormats.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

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
// little-endian words for the 16-bit output).
void AppendPlanar(const uint8_t* picture, const OutputGeometry& g, const OutputChoice& c,
                  std::vector<uint8_t>& out) {
  const bool wide = c.componentType != 1;
  const bool lumaFirst = c.componentOrder == kDfOrderYCbYCr;
  const size_t sample = wide ? 2 : 1;
  const size_t w = g.width, h = g.lines;
  std::vector<uint8_t> y(w * h * sample), cb(w / 2 * h * sample), cr(w / 2 * h * sample);
  auto put = [&](std::vector<uint8_t>& plane, size_t index, const uint8_t* src) {
    if (wide) {
      const uint16_t v = uint16_t((src[0] | src[1] << 8) >> 6);
      plane[2 * index] = uint8_t(v);
      plane[2 * index + 1] = uint8_t(v >> 8);
    } else {
      plane[index] = src[0];
    }
  };
  for (size_t row = 0; row < h; ++row) {
    const uint8_t* line = picture + row * g.rowBytes;
    for (size_t pair = 0; pair < w / 2; ++pair) {
      const uint8_t* p = line + pair * 4 * sample;
      const uint8_t* s0 = p;
      const uint8_t* s1 = p + sample;
      const uint8_t* s2 = p + 2 * sample;
      const uint8_t* s3 = p + 3 * sample;
      put(cb, row * (w / 2) + pair, lumaFirst ? s1 : s0);
      put(cr, row * (w / 2) + pair, lumaFirst ? s3 : s2);
      put(y, row * w + 2 * pair, lumaFirst ? s0 : s1);
      put(y, row * w + 2 * pair + 1, lumaFirst ? s2 : s3);
    }
  }
  out.insert(out.end(), y.begin(), y.end());
  out.insert(out.end(), cb.begin(), cb.end());
  out.insert(out.end(), cr.begin(), cr.end());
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

void PrintLog(HostDecoder& decoder, bool verbose) {
  const std::vector<std::string> lines = decoder.TakeLogLines();
  if (!verbose) return;
  for (const std::string& l : lines) std::fprintf(stderr, "avcidec: %s%s", l.c_str(), l.empty() || l.back() != '\n' ? "\n" : "");
}

}  // namespace

int RunPluginDecode(const PluginCommandOptions& o, long long failedBefore, const FrameSource& source) {
  HostDecoder decoder;
  std::string error;
  if (!decoder.Open(o.modulePath, o.formatId, o.choice, o.threads, &error)) {
    PrintLog(decoder, true);
    std::fprintf(stderr, "avcidec: %s\n", error.c_str());
    return 2;
  }
  PrintLog(decoder, o.verbose);
  if (o.y4m && (o.choice.colorSpace == 2 || (o.choice.componentType != 1 && o.choice.componentType != 4))) {
    std::fprintf(stderr, "avcidec: Y4M needs an 8-bit or 10-bit-in-16 YCbCr output\n");
    return 2;
  }
  FILE* out = o.outputPath == "-" ? stdout : std::fopen(o.outputPath.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "avcidec: cannot write '%s'\n", o.outputPath.c_str());
    return 2;
  }
  const OutputGeometry g = decoder.Geometry();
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
  std::vector<uint8_t> lastGood = BlackPicture(g, o.choice);
  auto write = [&](const uint8_t* picture) {
    bool ok = true;
    if (o.y4m) {
      planar.clear();
      AppendPlanar(picture, g, o.choice, planar);
      ok = std::fputs("FRAME\n", out) >= 0 && std::fwrite(planar.data(), 1, planar.size(), out) == planar.size();
    } else {
      ok = std::fwrite(picture, 1, g.Bytes(), out) == g.Bytes();
    }
    if (!ok) {
      std::fprintf(stderr, "avcidec: write error on '%s'\n", o.outputPath.c_str());
      if (out != stdout) std::fclose(out);
    }
    return ok;
  };
  std::vector<uint8_t> frame;
  for (;;) {
    if (o.maxFrames >= 0 && count >= o.maxFrames) break;
    if (count < failedBefore) {
      if (!write(lastGood.data())) return 2;
      ++count;
      continue;
    }
    if (!source(&frame)) break;
    const uint32_t r = decoder.Decode(frame.data(), frame.size());
    PrintLog(decoder, o.verbose);
    if (r != 0) {
      std::string text;
      const int32_t code = decoder.LastError(&text);
      std::fprintf(stderr, "%savcidec: frame %lld failed: %u (decoder %d %s)\n", progress ? "\n" : "",
                   count, r, code, text.c_str());
      anyFailed = true;
    } else {
      std::memcpy(lastGood.data(), decoder.Picture(), g.Bytes());
    }
    if (!write(lastGood.data())) return 2;
    ++count;
    if (progress) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport > std::chrono::milliseconds(500)) {
        const double s = std::chrono::duration<double>(now - start).count();
        std::fprintf(stderr, "\r%lld frames, %.1f frames/s", count, s > 0 ? count / s : 0.0);
        lastReport = now;
      }
    }
  }
  if (progress) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\r%lld frames, %.1f frames/s\n", count, s > 0 ? count / s : 0.0);
  }
  if (out != stdout) {
    if (std::fclose(out) != 0) {
      std::fprintf(stderr, "avcidec: write error on '%s'\n", o.outputPath.c_str());
      return 2;
    }
  } else {
    std::fflush(out);
  }
  decoder.Close();
  return anyFailed ? 1 : 0;
}

}  // namespace avcihost
