// The plain 8-bit RGB row kernels: the models of the SSE2 plane and line
// kernels, the plain classes' planes and line rows, and the matrix tables.
#include "transform/formatters/rgb/Rgb8Kernels.h"

#include <algorithm>
#include <cstddef>

namespace avci {

namespace {

// Outside rows 3, 4 and 6 each weight is the 16.16 word of the same row in kPlainMatrix divided by
// 8 with the fraction dropped: 138453 / 8 = 17306.6 gives 17306. In those three rows only the two
// green weights break this relation, so a change to one table usually needs the matching change in
// the other.
const RgbCoefficients kLineMatrix[kRgb8MatrixRows] = {
    {14688, 1744, 4362, 17306}, {12613, 1500, 3749, 14862}, {13074, 3209, 6659, 16525},
    {13074, 3094, 6638, 16525}, {13056, 3209, 6659, 16599}, {13074, 3209, 6659, 16525},
    {13074, 3094, 6638, 16525}, {14697, 2113, 4444, 17028}, {11229, 2756, 5719, 14192},
};

#define AVCI_Q16_ROW(cr, gb, gr, cb) {65536, 0, cr, 65536, gb, gr, 65536, cb, 0}
// Rows 2, 3, 5 and 6 hold the same words, so these selectors give equal results in the plain line
// kernel although the line kernel's table tells some of them apart.
const int32_t kPlainMatrix[kRgb8MatrixRows][9] = {
    AVCI_Q16_ROW(117504, 13954, 34903, 138453),  // Rec.709, 255/224
    AVCI_Q16_ROW(100904, 12004, 29996, 118896),  // Rec.709, 219/224
    AVCI_Q16_ROW(104597, 25675, 53279, 132201),  // Rec.601, 255/224
    AVCI_Q16_ROW(104597, 25675, 53279, 132201),
    AVCI_Q16_ROW(104448, 24759, 53109, 132798),  // FCC, 255/224
    AVCI_Q16_ROW(104597, 25675, 53279, 132201),
    AVCI_Q16_ROW(104597, 25675, 53279, 132201),
    AVCI_Q16_ROW(117579, 16907, 35559, 136230),  // SMPTE 240M, 255/224
    AVCI_Q16_ROW(89832, 22048, 45756, 113536),   // Rec.601, 219/224
};
#undef AVCI_Q16_ROW

// An 8-bit result of the plain kernels (RGB_UCHAR and RGB_USHORT_2_14).
template <RgbRaster R> uint16_t Map8(int64_t v) {
  // The clamp has to come before the cast, since a negative v would otherwise become a huge
  // unsigned number and end as 255 instead of 0.
  const uint32_t b = uint32_t(std::min<int64_t>(255, std::max<int64_t>(0, v)));
  // The 2.14 map gets b in the high byte with a zero low byte, so full white enters it as 65280
  // and not as 65535.
  return R == RgbRaster::kUchar ? uint16_t(b) : MapTo214(b << 8);
}


// Chroma bytes of pair j (vertical mean taken): planar or interleaved.
struct Pair { int32_t cb, cr; };
// Only cb2 decides whether two rows are averaged, so a planar row that sets cb2 must set cr2 as
// well. roundUp picks the rounding of that mean: bytes 10 and 13 give 12 with it and 11 without.
inline Pair ChromaAt(const Rgb8Row& r, uint32_t j, bool interleaved, bool roundUp) {
  const uint8_t* b = interleaved ? r.cb + 2 * j : r.cb + j;
  const uint8_t* c = interleaved ? r.cb + 2 * j + 1 : r.cr + j;
  Pair p{*b, *c};
  if (r.cb2) {
    const uint8_t* b2 = interleaved ? r.cb2 + 2 * j : r.cb2 + j;
    const uint8_t* c2 = interleaved ? r.cb2 + 2 * j + 1 : r.cr2 + j;
    const int32_t up = roundUp ? 1 : 0;
    p.cb = (p.cb + *b2 + up) >> 1;
    p.cr = (p.cr + *c2 + up) >> 1;
  }
  return p;
}

// The model of both SSE2 kernels (Line: the line kernel, else the plane kernel).
template <bool Line, RgbRaster R>
void Model(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  const RgbCoefficients& k = *p.k;
  // A factor of 257 takes luma 255 to 65535, the full 16-bit range; 256 takes it to 65280.
  const int64_t s = R == RgbRaster::kShort ? 257 : 256;
  const int shift = Line ? 13 : 14;
  const int64_t round = int64_t(1) << (shift - 1);
  const uint32_t pairs = n / 2;
  auto terms = [&](uint32_t j, int64_t t[3]) {
    const Pair c = ChromaAt(row, j, Line, true);
    // The line form spreads a byte over -32768..32767, so neutral 128 becomes 128 * 257 - 32768 =
    // 128. With row 0 of the table that adds 14688 * 128 to red: luma 100 at s = 256 gives 25830
    // instead of 25600.
    const int64_t u = Line ? c.cb * 257 - 32768 : (c.cb - 128) * s;
    const int64_t v = Line ? c.cr * 257 - 32768 : (c.cr - 128) * s;
    t[0] = k.kR * v;
    t[1] = k.kGb * u + k.kGr * v;
    t[2] = k.kB * u;
  };
  // cur and next slide along the row so that the chroma of each pair is read and weighted once,
  // though the odd pixel before it needs it too.
  int64_t cur[3] = {}, next[3] = {};
  if (pairs) terms(0, cur);
  for (uint32_t j = 0; j < pairs; ++j) {
    const bool hasNext = j + 1 < pairs;
    if (hasNext) terms(j + 1, next);
    for (uint32_t e = 0; e < 2; ++e) {
      const uint32_t i = 2 * j + e;
      // The plane kernel treats 16 pixels as a closed group, so pixel 15 does not look at pair 8
      // even when it exists. The index counts from the start of the row passed in, so a caller
      // that splits a row must split it at a multiple of 16.
      const bool own = e == 0 || !hasNext || (!Line && (i & 15) == 15);
      int64_t t[3];
      // Weighted terms are averaged here, not chroma bytes, and the shift rounds negative sums
      // down just as the SSE2 arithmetic shift does. Dividing by 2 would break the byte equality.
      for (int c = 0; c < 3; ++c) t[c] = own ? cur[c] : (cur[c] + next[c] + (Line ? 1 : 0)) >> 1;
      const int64_t L = (int64_t(row.y[i]) * s) << shift;
      const uint32_t rv = uint32_t(ClampComponent((L + t[0] + round) >> shift));
      const uint32_t gv = uint32_t(ClampComponent((L - t[1] + round) >> shift));
      const uint32_t bv = uint32_t(ClampComponent((L + t[2] + round) >> shift));
      StoreRgbPixel(R, dst + size_t(i) * RgbBytesPerPixel(R), p.order, MapComponent<R>(rv), MapComponent<R>(gv),
                    MapComponent<R>(bv), p.alpha);
    }
    for (int c = 0; c < 3; ++c) cur[c] = next[c];
  }
}

}  // namespace

// An index past the table falls back to row 1 instead of reading outside it; FormatLinesRgb8
// refuses such a selector before it gets here.
const RgbCoefficients& Rgb8LineMatrix(uint32_t index) {
  return kLineMatrix[index < kRgb8MatrixRows ? index : 1];
}
const int32_t* Rgb8PlainMatrix(uint32_t index) {
  return kPlainMatrix[index < kRgb8MatrixRows ? index : 1];
}

template <RgbRaster R>
void Rgb8PlaneModel(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  Model<false, R>(row, dst, n, p);
}
template <RgbRaster R>
void Rgb8LineModel(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  Model<true, R>(row, dst, n, p);
}

template <RgbRaster R>
void Rgb8PlainPlaneRow(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  const RgbCoefficients& k = *p.k;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t j = i / 2;
    Pair c = ChromaAt(row, j, false, true);
    // The test i + 1 < n keeps pair j + 1 inside the row: pixel i + 1 belongs to that pair, so its
    // chroma must exist.
    if ((i & 1) && (i & 15) != 15 && i + 1 < n) {
      const Pair d = ChromaAt(row, j + 1, false, true);
      c.cb = (c.cb + d.cb + 1) >> 1;
      c.cr = (c.cr + d.cr + 1) >> 1;
    }
    // Unlike Model, this row averages the chroma bytes first and weights them afterwards, and
    // works in 8-bit units, so its results are not the SIMD results cut to a byte.
    const int64_t Y = int64_t(row.y[i]) << 14;
    const int64_t rv = (Y + int64_t(k.kR) * (c.cr - 128) + 8192) >> 14;
    const int64_t gv = (Y - int64_t(k.kGb) * (c.cb - 128) - int64_t(k.kGr) * (c.cr - 128) + 8192) >> 14;
    const int64_t bv = (Y + int64_t(k.kB) * (c.cb - 128) + 8192) >> 14;
    StoreRgbPixel(R, dst + size_t(i) * RgbBytesPerPixel(R), p.order, Map8<R>(rv), Map8<R>(gv),
                  Map8<R>(bv), p.alpha);
  }
}

template <RgbRaster R>
void Rgb8PlainLineRow(const Rgb8Row& row, uint8_t* dst, uint32_t n, const Rgb8Params& p) {
  const int32_t* m = p.m;
  const uint32_t pairs = n / 2;
  const uint32_t bpp = RgbBytesPerPixel(R);
  // A shift would round negative odd products differently: 34903 * -1 gives -17451 here but -17452
  // with >> 1.
  auto half = [](int64_t x) { return x / 2; };  // truncated toward zero
  for (uint32_t q = 0; q < pairs; ++q) {
    const Pair c = ChromaAt(row, q, true, false);
    // With no pair to the right c1 repeats c, so s = 2d and t = 2e, and the halved products below
    // are exactly the pair's own.
    const Pair c1 = q + 1 < pairs ? ChromaAt(row, q + 1, true, false) : c;
    const int64_t y0 = row.y[2 * q], y1 = row.y[2 * q + 1];
    const int64_t d = c.cb - 128, e = c.cr - 128;
    const int64_t s = c.cb + c1.cb - 256, t = c.cr + c1.cr - 256;
    // With matrix row 0, y0 = 100 and e = 10 this is (6553600 + 1175040 + 32768) >> 16 = 118.
    const int64_t r0 = (m[0] * y0 + m[1] * d + m[2] * e + 32768) >> 16;
    const int64_t g0 = (m[3] * y0 - m[4] * d - m[5] * e + 32768) >> 16;
    const int64_t b0 = (m[6] * y0 + m[7] * d + m[8] * e + 32768) >> 16;
    const int64_t r1 = (half(m[1] * s) + m[0] * y1 + half(m[2] * t) + 32768) >> 16;
    const int64_t g1 = (m[3] * y1 - half(m[4] * s) - half(m[5] * t) + 32768) >> 16;
    const int64_t b1 = (half(m[7] * s) + m[6] * y1 + half(m[8] * t) + 32768) >> 16;
    StoreRgbPixel(R, dst + size_t(2 * q) * bpp, p.order, Map8<R>(r0), Map8<R>(g0), Map8<R>(b0), p.alpha);
    StoreRgbPixel(R, dst + size_t(2 * q + 1) * bpp, p.order, Map8<R>(r1), Map8<R>(g1), Map8<R>(b1),
                  p.alpha);
  }
}

// The header only declares these templates, so the SSE2 code, which finishes its rows with the
// models, links against these instantiations.
#define AVCI_RGB8_MODELS(R)                                                                     \
  template void Rgb8PlaneModel<R>(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);     \
  template void Rgb8LineModel<R>(const Rgb8Row&, uint8_t*, uint32_t, const Rgb8Params&);
AVCI_RGB8_MODELS(RgbRaster::kUchar)
AVCI_RGB8_MODELS(RgbRaster::kShort)
AVCI_RGB8_MODELS(RgbRaster::kUshort106)
AVCI_RGB8_MODELS(RgbRaster::kUshort214)
#undef AVCI_RGB8_MODELS

const Rgb8Kernels& Rgb8KernelsFor(RgbRaster r) {
  using R = RgbRaster;
  using S = Rgb8Store;
// The initializers are positional and must follow the field order of Rgb8Kernels. The pointer
// types are all the same, so the compiler would not notice a swap.
#define AVCI_RGB8_SET(X, plainPlane, plainLine)                                                \
  {Rgb8PlaneSse2<X, S::kCached>, Rgb8PlaneModel<X>, Rgb8LineSse2<X, S::kStream>,              \
   Rgb8LineSse2<X, S::kCached>, Rgb8LineModel<X>, plainPlane, plainLine}
  static const Rgb8Kernels kUchar =
      AVCI_RGB8_SET(R::kUchar, Rgb8PlainPlaneRow<R::kUchar>, Rgb8PlainLineRow<R::kUchar>);
  static const Rgb8Kernels kShort = AVCI_RGB8_SET(R::kShort, nullptr, nullptr);
  static const Rgb8Kernels k106 = AVCI_RGB8_SET(R::kUshort106, nullptr, nullptr);
  static const Rgb8Kernels k214 =
      AVCI_RGB8_SET(R::kUshort214, Rgb8PlainPlaneRow<R::kUshort214>, Rgb8PlainLineRow<R::kUshort214>);
#undef AVCI_RGB8_SET
  switch (r) {
    case R::kUchar: return kUchar;
    case R::kShort: return kShort;
    case R::kUshort106: return k106;
    case R::kUshort214: return k214;
  }
  return kShort;
}

}  // namespace avci
