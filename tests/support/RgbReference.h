// The RGB rasters of the SIMD RGB classes, stated independently in frame
// terms from whole 16-bit planes of 10-bit samples: per component the closed
// form V = clamp(floor((16384 y + k (c - 512) + 128) / 256), 0, 65535) with c
// the exact chroma of the pixel, then the raster's map of V; rows placed by
// the buffer field order; 4:2:0 chroma brought to every frame row by the
// progressive or the field rule.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rgbref {

enum Raster { kUchar = 1, kShort = 16, k106 = 4, k214 = 8 };  // component types

inline uint32_t BytesPerPixel(Raster r) { return r == kUchar ? 4 : 8; }

struct Planes {
  uint32_t width = 0, height = 0;
  bool is420 = false;
  std::vector<uint16_t> y, cb, cr;  // frame planes, rows back to back
};

struct Output {
  Raster raster = kShort;
  uint32_t order = 8;        // 8 B G R A, 4 A R G B
  uint32_t fieldOrder = 1;
  uint32_t pitch = 0;        // 0: width * bytes a pixel
  uint32_t secondFieldOffset = 0;
  bool rec601 = false;
  bool progressive = true;   // 4:2:0 chroma rule
  uint32_t Pitch(uint32_t w) const { return pitch ? pitch : w * BytesPerPixel(raster); }
};

inline bool SeparateFields(uint32_t fo) { return fo == 4 || fo == 128 || fo == 8 || fo == 256; }

// Byte offset of frame row r.
inline int64_t FrameRowOffset(const Output& o, uint32_t w, uint32_t h, uint32_t r) {
  const int64_t S = o.Pitch(w);
  if (!SeparateFields(o.fieldOrder)) return int64_t(r) * S;
  const bool bottomFirst = o.fieldOrder == 8 || o.fieldOrder == 256;
  const bool firstBlock = bottomFirst ? (r & 1) == 1 : (r & 1) == 0;
  return (firstBlock ? 0 : int64_t(h / 2) * S + o.secondFieldOffset) + int64_t(r / 2) * S;
}

inline size_t RasterBytes(const Output& o, uint32_t w, uint32_t h) {
  return size_t(o.Pitch(w)) * h + (SeparateFields(o.fieldOrder) ? o.secondFieldOffset : 0);
}

// Chroma of frame row r in 1/8 sample units, one value per pair.
inline std::vector<int32_t> ChromaRow8(const Planes& p, const std::vector<uint16_t>& c, uint32_t r,
                                       const Output& o) {
  const uint32_t cw = p.width / 2;
  auto at = [&](uint32_t row, uint32_t j) { return int32_t(c[size_t(row) * cw + j]); };
  std::vector<int32_t> out(cw);
  // The SIMD RGB_UCHAR class keeps the exact vertical mean, the others round it.
  auto mean = [&](uint32_t ra, uint32_t rb, uint32_t j) {
    const int32_t a = at(ra, j), b = at(rb, j);
    return o.raster == kUchar ? 4 * (a + b) : 8 * ((a + b + 1) >> 1);
  };
  for (uint32_t j = 0; j < cw; ++j) {
    if (!p.is420) {
      out[j] = 8 * at(r, j);
    } else if (o.progressive) {
      const uint32_t lastRow = p.height - 1;
      out[j] = (r & 1) == 0 || r == lastRow ? 8 * at(r / 2, j) : mean(r / 2, r / 2 + 1, j);
    } else {
      const uint32_t f = r & 1, fr = r / 2, fieldRows = p.height / 2;  // field row
      auto C = [&](uint32_t k) { return 2 * k + f; };  // frame chroma row of field chroma row k
      if (f == 0) {
        const uint32_t k = fr / 2;
        out[j] = (fr & 1) == 0 || fr + 1 == fieldRows ? 8 * at(C(k), j) : mean(C(k), C(k + 1), j);
      } else {
        const uint32_t k = fr / 2;
        out[j] = (fr & 1) == 1 ? 8 * at(C(k), j) : fr == 0 ? 8 * at(C(0), j) : mean(C(k - 1), C(k), j);
      }
    }
  }
  return out;
}

inline uint16_t MapV(Raster r, uint32_t v) {
  switch (r) {
    case kShort: return uint16_t(v);
    case k106: return uint16_t(v & 0xFFC0);
    case k214: return uint16_t((int32_t(v >> 1) * 2394 - 4900743) >> 12);
    case kUchar: return uint16_t(std::min<uint32_t>(255, (v + 128) >> 8));
  }
  return 0;
}

inline uint16_t Alpha(Raster r) { return r == kUchar ? 255 : r == k214 ? 16384 : 65535; }

// floor(n / d) for d > 0.
inline int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// The whole picture into out (RasterBytes); bytes outside the rows untouched.
inline void Reference(const Planes& p, const Output& o, uint8_t* out) {
  const int64_t kR = o.rec601 ? 22458 : 25226, kGb = o.rec601 ? 5512 : 3001,
                kGr = o.rec601 ? 11439 : 7499, kB = o.rec601 ? 28384 : 29724;
  const uint32_t w = p.width, bpp = BytesPerPixel(o.raster);
  for (uint32_t r = 0; r < p.height; ++r) {
    const std::vector<int32_t> u8 = ChromaRow8(p, p.cb, r, o), v8 = ChromaRow8(p, p.cr, r, o);
    uint8_t* row = out + FrameRowOffset(o, w, p.height, r);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t j = x / 2;
      const bool own = (x & 1) == 0 || (x & 15) == 15 || x + 1 == w;
      // Chroma in 1/16 sample units.
      const int64_t u = own ? 2 * u8[j] : u8[j] + u8[j + 1];
      const int64_t v = own ? 2 * v8[j] : v8[j] + v8[j + 1];
      const int64_t Y = int64_t(p.y[size_t(r) * w + x] & 1023) * 16384 * 16;
      auto comp = [&](int64_t n) {
        return uint32_t(std::min<int64_t>(65535, std::max<int64_t>(0, FloorDiv(n + 128 * 16, 256 * 16))));
      };
      const uint16_t R = MapV(o.raster, comp(Y + kR * (v - 8192)));
      const uint16_t G = MapV(o.raster, comp(Y - kGb * (u - 8192) - kGr * (v - 8192)));
      const uint16_t B = MapV(o.raster, comp(Y + kB * (u - 8192)));
      const uint16_t A = Alpha(o.raster);
      const uint16_t e[4] = {o.order == 8 ? B : A, o.order == 8 ? G : R, o.order == 8 ? R : G,
                             o.order == 8 ? A : B};
      uint8_t* px = row + size_t(x) * bpp;
      for (int i = 0; i < 4; ++i) {
        if (o.raster == kUchar) {
          px[i] = uint8_t(e[i]);
        } else {
          px[2 * i] = uint8_t(e[i]);
          px[2 * i + 1] = uint8_t(e[i] >> 8);
        }
      }
    }
  }
}

}  // namespace rgbref
