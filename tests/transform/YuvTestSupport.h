// Test support of the YUV formatter tests: an independent statement of the
// output rules (whole pictures, in frame terms), the engine's band scheme,
// and guarded output buffers.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "transform/ColorConversion.h"
#include "transform/OutputGeometry.h"
#include "transform/Formatter.h"

namespace yuvtest {

// The rasters by component type.
enum Raster { kUchar = 1, kWord106 = 4, k214 = 8, kFloat = 32, kSplit = 64, kV210 = 1024 };

struct Picture {
  uint32_t width = 0, height = 0;
  bool is420 = false;
  std::vector<uint16_t> y, cb, cr;  // frame planes, rows back to back
  uint32_t chromaRows() const { return is420 ? height / 2 : height; }
};

inline Picture RandomPicture(uint32_t w, uint32_t h, bool is420, uint32_t seed) {
  Picture p;
  p.width = w;
  p.height = h;
  p.is420 = is420;
  std::mt19937 rng(seed);
  p.y.resize(size_t(w) * h);
  p.cb.resize(size_t(w / 2) * p.chromaRows());
  p.cr.resize(p.cb.size());
  auto fill = [&](std::vector<uint16_t>& v) {
    for (auto& x : v) {
      const uint32_t r = rng();
      x = uint16_t((r & 31) == 0 ? ((r >> 5) & 1 ? 1023 : 0) : (r >> 8) % 1024);
    }
  };
  fill(p.y);
  fill(p.cb);
  fill(p.cr);
  return p;
}

// A 2x1 4:2:2 picture: one pixel pair.
inline Picture PairPicture(uint16_t y0, uint16_t y1, uint16_t cb, uint16_t cr) {
  Picture p;
  p.width = 2;
  p.height = 1;
  p.y = {y0, y1};
  p.cb = {cb};
  p.cr = {cr};
  return p;
}

struct Layout {
  Raster raster = kUchar;
  uint32_t order = 1;          // component order
  uint32_t d = 1;              // resolution divisor
  uint32_t fieldOrder = 1;
  uint32_t pitch = 0;          // bytes per line as given (0: derived)
  uint32_t secondFieldOffset = 0;
  uint32_t colorSpace = 8;     // 4 converts Rec.709 -> Rec.601
  bool convert = false;
  bool progressive = true;     // 4:2:0 pictures
  bool simdClamp = false;
  bool inClamp = false;        // inputs clamped to 4..1019 before averaging (reference only)
};

inline uint32_t LineBytes(const Layout& l, uint32_t w) {
  return uint32_t(avci::YuvRowBytes(l.raster, w / l.d));
}
inline uint32_t Pitch(const Layout& l, uint32_t w) { return l.pitch ? l.pitch : LineBytes(l, w); }
inline uint32_t OutLines(const Layout& l, uint32_t h) { return l.d == 1 ? h : h / l.d; }

inline bool SeparateFields(uint32_t fo) { return fo == 4 || fo == 128 || fo == 8 || fo == 256; }
inline bool BottomFirst(uint32_t fo) { return fo == 8 || fo == 256; }

// Byte offset of the output line of frame row r (full resolution). With
// separate fields the first field (even rows) has h - h / 2 lines, the
// second h / 2; the other block follows the lines of the first one.
inline int64_t FrameRowOffset(const Layout& l, uint32_t h, uint32_t S, uint32_t r) {
  if (!SeparateFields(l.fieldOrder)) return int64_t(r) * S;
  const uint32_t field = r & 1;
  const bool firstBlock = BottomFirst(l.fieldOrder) ? field == 1 : field == 0;
  const uint32_t firstLines = BottomFirst(l.fieldOrder) ? h / 2 : h - h / 2;
  const int64_t block = firstBlock ? 0 : int64_t(firstLines) * S + l.secondFieldOffset;
  return block + int64_t(r / 2) * S;
}

// The 10-bit samples of every output line of a whole picture by the rules,
// in frame terms: line(offset, samples) with samples Y0 Cb Y1 Cr per pixel
// pair, after conversion and averaging, before the raster's clamp.
using LineSink = std::function<void(int64_t offset, const std::vector<int32_t>& samples)>;
inline void ReferenceLines(const Picture& p, const Layout& l, uint32_t S, const LineSink& line);

// The output raster of a whole picture by the rules, in frame terms.
inline void Reference(const Picture& p, const Layout& l, uint8_t* out) {
  ReferenceLines(p, l, Pitch(l, p.width), [&](int64_t off, const std::vector<int32_t>& s) {
    uint8_t* line = out + off;
    for (size_t m = 0; m < s.size() / 4; ++m) {
      const int idx[4] = {l.order == 2 ? 1 : 0, l.order == 2 ? 0 : 1, l.order == 2 ? 3 : 2,
                          l.order == 2 ? 2 : 3};
      for (int q = 0; q < 4; ++q) {
        const int32_t x = s[4 * m + idx[q]];
        if (l.raster == kUchar) {
          int32_t b = std::min(255, (x + 2) >> 2);
          if (l.simdClamp) b = std::min(254, std::max(1, b));
          line[4 * m + q] = uint8_t(b);
        } else {
          uint32_t wv = uint32_t(x << 6) & 0xFFFF;
          if (l.simdClamp) wv = std::min(0xFEFFu, std::max(0x100u, wv));
          line[8 * m + 2 * q] = uint8_t(wv);
          line[8 * m + 2 * q + 1] = uint8_t(wv >> 8);
        }
      }
    }
  });
}

inline void ReferenceLines(const Picture& p, const Layout& l, uint32_t S, const LineSink& sink) {
  const uint32_t w = p.width, h = p.height;
  const avci::MatrixCoefs& k = avci::CoefsForColorSpace(l.colorSpace);
  auto cbAt = [&](uint32_t row, uint32_t i) { return int32_t(p.cb[size_t(row) * (w / 2) + i]); };
  auto crAt = [&](uint32_t row, uint32_t i) { return int32_t(p.cr[size_t(row) * (w / 2) + i]); };
  auto emit = [&](uint32_t lumaRow, int32_t cA, int32_t cB, int64_t off) {
    // cB < 0: one chroma row; otherwise the average of rows cA and cB (cB later).
    const uint32_t pixels = w / l.d;
    std::vector<int32_t> samples(2 * (pixels / 2) * 2);
    for (uint32_t m = 0; m < pixels / 2; ++m) {
      const uint32_t c = l.d * m;
      const uint32_t i0 = 2 * l.d * m, i1 = 2 * l.d * m + l.d;
      int32_t y0 = p.y[size_t(lumaRow) * w + i0];
      int32_t y1 = p.y[size_t(lumaRow) * w + i1];
      const int32_t lumaChroma = cB >= 0 ? cB : cA;  // the row the luma is converted with
      auto convLuma = [&](int32_t yv, uint32_t idx) {
        int32_t other = yv, u = cbAt(lumaChroma, idx / 2), v = crAt(lumaChroma, idx / 2);
        avci::ConvertPair(k, 512, 1023, yv, other, u, v);
        return yv;
      };
      auto convChroma = [&](int32_t row, int32_t& u, int32_t& v) {
        u = cbAt(row, c);
        v = crAt(row, c);
        if (l.convert) {
          int32_t d0 = 0, d1 = 0;
          avci::ConvertPair(k, 512, 1023, d0, d1, u, v);
        }
        if (l.inClamp) {
          u = std::min(1019, std::max(4, u));
          v = std::min(1019, std::max(4, v));
        }
      };
      if (l.convert) {
        y0 = convLuma(y0, i0);
        y1 = convLuma(y1, i1);
      }
      int32_t u, v;
      convChroma(cA, u, v);
      if (cB >= 0) {
        int32_t u2, v2;
        convChroma(cB, u2, v2);
        u = (u + u2 + 1) >> 1;
        v = (v + v2 + 1) >> 1;
      }
      const int32_t s[4] = {y0, u, y1, v};
      for (int q = 0; q < 4; ++q) samples[4 * m + q] = s[q];
    }
    sink(off, samples);
  };
  if (!p.is420) {
    if (l.d == 1) {
      for (uint32_t r = 0; r < h; ++r) emit(r, int32_t(r), -1, FrameRowOffset(l, h, S, r));
    } else {
      for (uint32_t k2 = 0; k2 < h / l.d; ++k2)
        emit(l.d * k2, int32_t(l.d * k2), -1, int64_t(k2) * S);
    }
    return;
  }
  if (l.d == 1) {
    for (uint32_t r = 0; r < h; ++r) {
      int32_t a, b = -1;
      if (l.progressive) {
        if (r % 2 == 0) a = int32_t(r / 2);
        else if (r == h - 1) a = int32_t(r / 2);
        else { a = int32_t(r / 2); b = a + 1; }
      } else {
        const uint32_t f = r & 1, j = r >> 1, fieldRows = h / 2;
        auto fc = [&](int32_t i) { return 2 * i + int32_t(f); };
        if (f == 0) {
          if (j % 2 == 0) a = fc(int32_t(j / 2));
          else if (j == fieldRows - 1) a = fc(int32_t(j / 2));
          else { a = fc(int32_t(j / 2)); b = fc(int32_t(j / 2) + 1); }
        } else {
          if (j % 2 == 1) a = fc(int32_t(j / 2));
          else if (j == 0) a = fc(0);
          else { a = fc(int32_t(j / 2) - 1); b = fc(int32_t(j / 2)); }
        }
      }
      emit(r, a, b, FrameRowOffset(l, h, S, r));
    }
    return;
  }
  // Reduced resolution: the first field's rows, one progressive raster.
  if (l.d == 2) {
    for (uint32_t j = 0; j < h / 2; ++j)
      emit(2 * j, l.progressive ? int32_t(j) : int32_t(2 * (j / 2)), -1, int64_t(j) * S);
  } else {
    for (uint32_t k2 = 0; k2 < h / 4; ++k2) emit(4 * k2, int32_t(2 * k2), -1, int64_t(k2) * S);
  }
}

// A guarded raster: canaries before, after and in every line's padding.
struct GuardedOutput {
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kCanary = 0xA7;
  std::vector<uint8_t> buf;
  size_t bytes = 0;
  explicit GuardedOutput(size_t n) : buf(n + 2 * kGuard, kCanary), bytes(n) {}
  uint8_t* data() { return buf.data() + kGuard; }
  std::vector<uint8_t> raster() const {
    return std::vector<uint8_t>(buf.begin() + kGuard, buf.begin() + kGuard + bytes);
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (buf[i] != kCanary || buf[kGuard + bytes + i] != kCanary) return false;
    return true;
  }
  bool Untouched() const {
    for (uint8_t v : buf)
      if (v != kCanary) return false;
    return true;
  }
};

inline size_t RasterBytes(const Layout& l, uint32_t w, uint32_t h) {
  if (l.raster == kSplit) {  // LSB plane, then MSB plane (of each field area), then the offset
    const size_t lines = size_t(Pitch(l, w)) * h;
    return lines + lines / 4 + (SeparateFields(l.fieldOrder) ? l.secondFieldOffset : 0);
  }
  return size_t(Pitch(l, w)) * OutLines(l, h) + (SeparateFields(l.fieldOrder) && l.d == 1 ? l.secondFieldOffset : 0);
}

// Line padding and gaps must keep the canary: every byte outside the lines
// the picture writes.
inline bool PaddingIntact(const Layout& l, uint32_t w, uint32_t h, const std::vector<uint8_t>& r) {
  std::vector<bool> written(r.size(), false);
  const uint32_t S = Pitch(l, w), lb = LineBytes(l, w);
  for (uint32_t k2 = 0; k2 < OutLines(l, h); ++k2) {
    const int64_t off = l.d == 1 ? FrameRowOffset(l, h, S, k2) : int64_t(k2) * S;
    for (uint32_t b = 0; b < lb; ++b) written[size_t(off) + b] = true;
  }
  for (size_t i = 0; i < r.size(); ++i)
    if (!written[i] && r[i] != GuardedOutput::kCanary) return false;
  return true;
}

inline FormatterInfo_t InfoFor(const Layout& l, const Picture& p) {
  FormatterInfo_t i;
  i.chromaSubSampling = p.is420 ? 256 : 1;
  i.fieldOrder = l.fieldOrder;
  i.componentOrder = l.order;
  i.resolution = l.d;
  i.lumaMax = i.chromaMax = 1023;
  i.bitDepth = l.raster == kUchar ? 8 : 10;
  i.lineBytes = l.pitch;
  i.secondFieldOffset = l.secondFieldOffset;
  i.height = uint16_t(p.height);
  i.width = uint16_t(p.width);
  i.mbRows = uint16_t((p.height + 15) / 16);
  i.mbColumns = uint16_t((p.width + 15) / 16);
  i.convertMatrix = l.convert ? 1 : 0;
  i.colourSpace = l.colorSpace;
  return i;
}

// The engine's bands over a picture: 4:2:2 in bands of `band` rows (8 at
// quarter resolution), 4:2:0 in two field passes of bands of `band` field
// rows at full resolution, one pass at reduced resolution. bandOrder
// permutes the calls. Returns the first nonzero status.
inline int32_t FormatInBands(CDCTOutputFormatter& f, Picture& p, const Layout& l, uint8_t* out,
                             uint32_t band, uint32_t seedOrder) {
  const uint32_t w = p.width, h = p.height, S = Pitch(l, w);
  struct Call { const uint16_t *y, *cb, *cr; uint8_t* dst; uint32_t rows; OutputPlacement pl; };
  std::vector<Call> calls;
  if (!p.is420) {
    const uint32_t b = l.d == 4 ? 8 : band;
    for (uint32_t r0 = 0; r0 < h; r0 += b) {
      Call c{p.y.data() + size_t(r0) * w, p.cb.data() + size_t(r0) * (w / 2),
             p.cr.data() + size_t(r0) * (w / 2), nullptr, std::min(b, h - r0), {}};
      c.dst = out + (l.d != 1 ? int64_t(r0 / l.d) * S
                     : SeparateFields(l.fieldOrder) ? int64_t(r0 / 2) * S : int64_t(r0) * S);
      calls.push_back(c);
    }
  } else {
    const uint32_t fieldRows = h / 2;
    const uint32_t passes = l.d == 1 ? 2 : 1;
    for (uint32_t f = 0; f < passes; ++f) {
      for (uint32_t j0 = 0; j0 < fieldRows; j0 += band) {
        Call c{p.y.data() + size_t(f) * w + size_t(j0) * 2 * w,
               p.cb.data() + size_t(f) * (w / 2) + size_t(j0) * (w / 2),
               p.cr.data() + size_t(f) * (w / 2) + size_t(j0) * (w / 2), nullptr,
               std::min(band, fieldRows - j0), {}};
        c.pl.fieldIndex = f;
        c.pl.progressive = l.progressive ? 1 : 0;
        c.pl.firstBand = j0 == 0;
        c.pl.lastBand = j0 + band >= fieldRows;
        if (l.d == 1) {
          const bool sep = SeparateFields(l.fieldOrder);
          c.pl.lineStep = sep ? 1 : 2;
          c.dst = out + FrameRowOffset(l, h, S, 2 * j0 + f);
        } else {
          c.pl.lineStep = 1;
          c.dst = out + int64_t(l.d == 2 ? j0 : j0 / 2) * S;
        }
        calls.push_back(c);
      }
    }
  }
  if (l.raster == kSplit) {
    // The engine's planes: the LSB plane first, the MSB plane behind it, per
    // field block for separate fields; both fields' calls get the same pointers.
    const bool sep = SeparateFields(l.fieldOrder);
    uint8_t* msb = out + size_t(sep ? h / 2 : h) * S / 4;
    for (Call& c : calls) {
      const int64_t at = c.dst - out;  // the call's first line in the packed terms
      const int64_t block = sep && at >= int64_t(h / 2) * S ? int64_t(h / 2) * S + l.secondFieldOffset : 0;
      int64_t row = (at - block) / S;
      if (p.is420 && !sep) row &= ~int64_t(1);  // both fields from the frame row of field 0
      c.pl.auxOutput1 = out + row * S / 4;
      c.pl.auxOutput2 = msb + row * S;
      c.pl.splitPlanes = 0;
    }
  }
  std::vector<size_t> order(calls.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (seedOrder) std::shuffle(order.begin(), order.end(), std::mt19937(seedOrder));
  for (size_t i : order) {
    const Call& c = calls[i];
    const int32_t st = f.FormatPlanes(c.y, c.cb, c.cr, c.dst, 0, c.rows, &c.pl);
    if (st) return st;
  }
  return 0;
}

}  // namespace yuvtest
