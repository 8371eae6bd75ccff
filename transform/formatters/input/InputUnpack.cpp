// The plain unpackers of the six rasters and the plain reduce / clamp /
// level-shift step: the readable statement of what the SSE2 kernels do.
#include <cmath>
#include <cstring>

#include "transform/formatters/input/InputFormatter.h"
#include "transform/formatters/input/InputKernels.h"

namespace avci {

namespace {

uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Pixel-pair byte position of Y0, Cb, Y1, Cr (units of one sample).
struct PairOrder {
  uint32_t y0, cb, y1, cr;
};
PairOrder OrderOf(uint32_t order) {
  return order == 2 ? PairOrder{1, 0, 3, 2} : PairOrder{0, 1, 2, 3};
}

// Pair j gives sample q of its four through get(j, q).
template <class Get>
void Deal(uint32_t pair0, uint32_t pairs, PairOrder o, uint16_t* y, uint16_t* cb, uint16_t* cr,
          Get get) {
  for (uint32_t i = 0; i < pairs; ++i) {
    const uint32_t j = pair0 + i;
    y[2 * i] = get(j, o.y0, true);
    y[2 * i + 1] = get(j, o.y1, true);
    cb[i] = get(j, o.cb, false);
    cr[i] = get(j, o.cr, false);
  }
}

void UnpackUchar(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t order, uint32_t,
                 uint16_t* y, uint16_t* cb, uint16_t* cr) {
  Deal(pair0, pairs, OrderOf(order), y, cb, cr,
       [&](uint32_t j, uint32_t q, bool) { return uint16_t(l.p[4 * j + q]); });
}

void UnpackUshort106(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t order, uint32_t,
                     uint16_t* y, uint16_t* cb, uint16_t* cr) {
  Deal(pair0, pairs, OrderOf(order), y, cb, cr,
       [&](uint32_t j, uint32_t q, bool) { return uint16_t(Word(l.p + 8 * j + 2 * q) >> 6); });
}

void UnpackShort214(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t order, uint32_t,
                    uint16_t* y, uint16_t* cb, uint16_t* cr) {
  Deal(pair0, pairs, OrderOf(order), y, cb, cr, [&](uint32_t j, uint32_t q, bool luma) {
    return Code214(int16_t(Word(l.p + 8 * j + 2 * q)), luma);
  });
}

void UnpackSplit(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t order, uint32_t,
                 uint16_t* y, uint16_t* cb, uint16_t* cr) {
  Deal(pair0, pairs, OrderOf(order), y, cb, cr, [&](uint32_t j, uint32_t q, bool) {
    return uint16_t(l.p[4 * j + q] * 4u + ((l.lsb[j] >> (2 * q)) & 3u));
  });
}

void UnpackFloat(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t order, uint32_t mode,
                 uint16_t* y, uint16_t* cb, uint16_t* cr) {
  Deal(pair0, pairs, OrderOf(order), y, cb, cr, [&](uint32_t j, uint32_t q, bool luma) {
    float v;
    std::memcpy(&v, l.p + 16 * j + 4 * q, 4);
    return CodeFloat(v, luma, mode == 1);
  });
}

// The stream of a pair is Cb Y0 Cr Y1, three 10-bit samples to a word, low
// bits first; three pairs to a group of four words.
void UnpackV210(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t, uint32_t, uint16_t* y,
                uint16_t* cb, uint16_t* cr) {
  auto sample = [](const uint32_t* w, uint32_t s) { return uint16_t((w[s / 3] >> (10 * (s % 3))) & 0x3FFu); };
  auto alone = [&](uint32_t i) {  // pair i of the run, wherever it lies in its group
    const uint32_t j = pair0 + i, t = 4 * (j % 3);
    uint32_t w[4];
    std::memcpy(w, l.p + 16 * uint64_t(j / 3), 16);
    cb[i] = sample(w, t);
    y[2 * i] = sample(w, t + 1);
    cr[i] = sample(w, t + 2);
    y[2 * i + 1] = sample(w, t + 3);
  };
  uint32_t i = 0;
  for (; i < pairs && (pair0 + i) % 3 != 0; ++i) alone(i);
  for (; i + 3 <= pairs; i += 3) {
    uint32_t w[4];
    std::memcpy(w, l.p + 16 * uint64_t((pair0 + i) / 3), 16);
    for (uint32_t t = 0; t < 3; ++t) {
      cb[i + t] = sample(w, 4 * t);
      y[2 * (i + t)] = sample(w, 4 * t + 1);
      cr[i + t] = sample(w, 4 * t + 2);
      y[2 * (i + t) + 1] = sample(w, 4 * t + 3);
    }
  }
  for (; i < pairs; ++i) alone(i);
}

}  // namespace

void ConvertPlain(const uint16_t* x, int16_t* out, uint32_t n, SampleRule r) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = r.up ? uint32_t(x[i]) << r.up : (uint32_t(x[i]) + r.add) >> r.down;
    v = v > r.hi ? r.hi : (v < r.lo ? r.lo : v);
    out[i] = int16_t(uint16_t(v - r.shift));
  }
}

const UnpackFn kPlainUnpack[6] = {UnpackUchar, UnpackUshort106, UnpackShort214,
                                  UnpackSplit, UnpackFloat,     UnpackV210};

const InputKernels& PlainInputKernels(InRaster r) {
  static const InputKernels k[6] = {
      {UnpackUchar, ConvertPlain}, {UnpackUshort106, ConvertPlain}, {UnpackShort214, ConvertPlain},
      {UnpackSplit, ConvertPlain}, {UnpackFloat, ConvertPlain},     {UnpackV210, ConvertPlain}};
  return k[int(r)];
}

}  // namespace avci
