/*
 * Turns rows of 10-bit planes into packed 4:2:2 lines. FormatPlanes10 checks the call, settles
 * divisor and pitch, then walks the output lines; BandPlan places the rows of full-size 4:2:2
 * calls, and ChromaFor420 picks the chroma rows of 4:2:0 calls. Each line passes through EmitRow,
 * which keeps intermediate results in the scratch lines and ends in a kernel. Every row reuses
 * those lines, so calls running at the same time need separate scratch objects, and Allocate must
 * come first with at least the formatter's width. A failed conversion ends the call with the
 * earlier lines already written.
 */
#include "YuvPlanes10.h"

#include <algorithm>

namespace avci {

// ---------------------------------------------------------------- kernels

void PackUcharPlain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                    uint8_t* out, uint32_t order, PackPolicy p) {
  // Rounding can carry past a byte: 1023 gives 1025 >> 2 = 256, which would narrow to 0, so the
  // value is held to 255 first.
  auto n = [p](uint16_t x) {
    uint32_t v = (uint32_t(x) + 2u) >> 2;
    v = std::min<uint32_t>(v, 255u);
    return uint8_t(std::min<uint32_t>(std::max<uint32_t>(v, p.lo), p.hi));
  };
  for (uint32_t m = 0; m < pairs; ++m, out += 4) {
    const uint8_t y0 = n(y[2 * m]), y1 = n(y[2 * m + 1]), u = n(cb[m]), v = n(cr[m]);
    if (order == 2) {
      out[0] = u; out[1] = y0; out[2] = v; out[3] = y1;
    } else {
      out[0] = y0; out[1] = u; out[2] = y1; out[3] = v;
    }
  }
}

void PackUshort106Plain(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint32_t pairs, uint8_t* out, uint32_t order, PackPolicy p) {
  // The clamp sees the shifted word, so lo and hi are in that scale: 1023 becomes 65472, while
  // 1024 would wrap to 0.
  auto w = [p](uint16_t x) {
    const uint16_t v = uint16_t(x << 6);
    return std::min<uint16_t>(std::max<uint16_t>(v, p.lo), p.hi);
  };
  // Writes the low byte first whatever the host's byte order, and needs no alignment of the
  // output.
  auto put = [](uint8_t* o, uint16_t v) {
    o[0] = uint8_t(v);
    o[1] = uint8_t(v >> 8);
  };
  for (uint32_t m = 0; m < pairs; ++m, out += 8) {
    const uint16_t y0 = w(y[2 * m]), y1 = w(y[2 * m + 1]), u = w(cb[m]), v = w(cr[m]);
    if (order == 2) {
      put(out, u); put(out + 2, y0); put(out + 4, v); put(out + 6, y1);
    } else {
      put(out, y0); put(out + 2, u); put(out + 4, y1); put(out + 6, v);
    }
  }
}

namespace {

// The sum is taken in 32 bits so that it cannot overflow, and a half rounds up: 5 and 6 give 6.
void AveragePlain(const uint16_t* a, const uint16_t* b, uint16_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = uint16_t((uint32_t(a[i]) + b[i] + 1u) >> 1);
}

const YuvKernels kPlainUchar = {PackUcharPlain, AveragePlain};
const YuvKernels kPlain106 = {PackUshort106Plain, AveragePlain};

}  // namespace

const YuvKernels& PlainKernels(YuvRaster r) {
  return r == YuvRaster::kUchar ? kPlainUchar : kPlain106;
}

// ---------------------------------------------------------------- planner

uint32_t Lines420(uint32_t rows, uint32_t d) { return d == 4 ? rows / 2 : rows & ~1u; }

// Rows are counted in the whole plane, where one field's rows lie two apart. For 8 field rows,
// divisors 1 and 2 give 8 lines from rows 0, 2 up to 14, and divisor 4 gives 4 lines from rows 0,
// 4, 8 and 12.
uint32_t LumaRow420(uint32_t j, uint32_t d) { return d == 4 ? 4 * j : 2 * j; }

// Results may lie outside the band. A progressive second field starts at row -1 whatever firstBand
// says, and an interlaced first field can ask for the row just after the band, so the caller's
// planes must be readable there.
ChromaRows ChromaFor420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                        bool secondField, bool firstBand, bool lastBand) {
  const int32_t J = int32_t(j);
  const bool last = lastBand && j + 1 == lines;
  const bool first = firstBand && j == 0;
  auto one = [](int32_t a) { return ChromaRows{a, a, false}; };
  auto two = [](int32_t a, int32_t b) { return ChromaRows{a, b, true}; };
  if (d == 1) {
    if (progressive) {
      if (!secondField) return one(J);
      return last ? one(J - 1) : two(J - 1, J);
    }
    // Interlaced: the field's chroma rows are every second plane row.
    const int32_t i = J / 2;
    if (!secondField) {
      if ((j & 1) == 0) return one(2 * i);
      return last ? one(2 * i) : two(2 * i, 2 * i + 2);
    }
    if (j & 1) return one(2 * i);
    return first ? one(0) : two(2 * i - 2, 2 * i);
  }
  if (d == 2) {
    if (progressive) return one(secondField ? J - 1 : J);
    if (!secondField) return one(2 * (J / 2));
    return one(J == 0 ? 0 : 2 * ((J - 1) / 2));
  }
  // Quarter resolution.
  if (progressive && secondField) return two(2 * J - 1, 2 * J);
  return one(2 * J);
}

bool PlanFullResolution422(uint32_t fieldOrder, uint32_t rows, uint32_t firstLine,
                           int64_t pitch, uint32_t height, uint32_t secondFieldOffset,
                           BandPlan& plan) {
  plan.pitch = pitch;
  const uint32_t fo = rows < 2 ? 1u : fieldOrder;  // a one-row call is a frame line
  switch (fo) {
    case 1: case 2: case 16: case 32: case 64: case 512: case 1024:
      plan.kind = BandPlan::kFrame;
      plan.base0 = int64_t(firstLine) * pitch;
      plan.base1 = 0;
      return true;
    case 4: case 128: case 8: case 256: {
      // Each field block takes half the lines, so the band starts half as far down in it. With
      // pitch 3840, height 1080, firstLine 16 and no extra offset, b0 is 30720 and b1 is 2104320;
      // top first, row 3 then lands at 2104320 + 3840.
      const int64_t b0 = (int64_t(firstLine) * pitch) / 2;
      const int64_t b1 = b0 + int64_t(height / 2) * pitch + secondFieldOffset;
      const bool top = fo == 4 || fo == 128;
      plan.kind = top ? BandPlan::kTopFirst : BandPlan::kBottomFirst;
      plan.base0 = top ? b0 : b1;
      plan.base1 = top ? b1 : b0;
      return true;
    }
    // Only the pitch of the plan is set at this point, so a caller must not use it after false.
    default:
      return false;
  }
}

// ---------------------------------------------------------------- scratch

bool Planes10Scratch::Allocate(uint32_t width) {
  // Rounding to 8 words and adding 8 leaves spare room after each line and keeps every line a
  // multiple of 16 bytes from the block's start. Width 1920 gives 1928 luma and 968 chroma words.
  const uint32_t luma = ((width + 7u) & ~7u) + 8u;
  const uint32_t chroma = ((width / 2u + 7u) & ~7u) + 8u;
  // Indexed by the line enum, so the two must change together; a luma line marked false would be
  // about half the length it needs.
  static const bool isLuma[kCount] = {true, false, false, false, false, true,
                                      false, false, true, false, false};
  uint64_t words = 0;
  for (bool l : isLuma) words += l ? luma : chroma;
  AlignedBuffer fresh;
  if (!fresh.Allocate(words * 2u)) return false;
  block_.Swap(fresh);  // the old block goes with `fresh`
  uint16_t* p = reinterpret_cast<uint16_t*>(block_.data());
  for (int i = 0; i < kCount; ++i) {
    lines_[i] = p;
    p += isLuma[i] ? luma : chroma;
  }
  width_ = width;
  return true;
}

// ---------------------------------------------------------------- pipeline

namespace {

// The pointers start in the caller's planes, and EmitRow may repoint them at converted scratch
// lines. cbB and crB are set or null together, because only cbB is tested.
struct Row {
  const uint16_t* y;
  const uint16_t* cbA;
  const uint16_t* crA;
  const uint16_t* cbB;  // null: no average
  const uint16_t* crB;
};

// Converts (optionally), averages (optionally), decimates and packs one line.
int32_t EmitRow(const Planes10Context& c, Row r, bool convertInPlace, uint32_t d, uint8_t* out) {
  const Formatter& f = *c.f;
  const Planes10Scratch& s = *c.scratch;
  const uint32_t w = f.width;
  if (f.matrixConversion) {
    if (convertInPlace) {
      // The results overwrite the caller's planes, so this path suits only rows that are used
      // once.
      uint16_t* y = const_cast<uint16_t*>(r.y);
      uint16_t* cb = const_cast<uint16_t*>(r.cbA);
      uint16_t* cr = const_cast<uint16_t*>(r.crA);
      if (c.convert(c.member, y, cb, cr, y, cb, cr)) return kFmtConvertFailed;
    } else if (r.cbB) {
      // The luma goes with the later chroma row; the earlier row is
      // converted on its own (its chroma does not depend on the luma).
      if (c.convert(c.member, r.y, r.cbB, r.crB, s.Line(s.kConvY), s.Line(s.kConvCbB),
                    s.Line(s.kConvCrB)))
        return kFmtConvertFailed;
      if (c.convert(c.member, r.y, r.cbA, r.crA, s.Line(s.kSpareY), s.Line(s.kConvCbA),
                    s.Line(s.kConvCrA)))
        return kFmtConvertFailed;
      r = {s.Line(s.kConvY), s.Line(s.kConvCbA), s.Line(s.kConvCrA), s.Line(s.kConvCbB),
           s.Line(s.kConvCrB)};
    } else {
      if (c.convert(c.member, r.y, r.cbA, r.crA, s.Line(s.kConvY), s.Line(s.kConvCbA),
                    s.Line(s.kConvCrA)))
        return kFmtConvertFailed;
      r = {s.Line(s.kConvY), s.Line(s.kConvCbA), s.Line(s.kConvCrA), nullptr, nullptr};
    }
  }
  const uint16_t* y = r.y;
  const uint16_t* cb = r.cbA;
  const uint16_t* cr = r.crA;
  // Averaging follows conversion, so both chroma rows are already in the output matrix when they
  // are mixed.
  if (r.cbB) {
    c.kernels->average(r.cbA, r.cbB, s.Line(s.kAvgCb), w / 2);
    c.kernels->average(r.crA, r.crB, s.Line(s.kAvgCr), w / 2);
    cb = s.Line(s.kAvgCb);
    cr = s.Line(s.kAvgCr);
  }
  uint32_t pairs = w / 2;
  if (d > 1) {
    // Decimation keeps every d-th sample without filtering. At d = 4, pair 1 takes luma 8 and 12
    // and chroma 4, which belongs to luma 8.
    const uint32_t outPixels = w / d;
    pairs = outPixels / 2;
    uint16_t* dy = s.Line(s.kDecY);
    uint16_t* dcb = s.Line(s.kDecCb);
    uint16_t* dcr = s.Line(s.kDecCr);
    for (uint32_t i = 0; i < 2 * pairs; ++i) dy[i] = y[d * i];
    for (uint32_t m = 0; m < pairs; ++m) {
      dcb[m] = cb[d * m];
      dcr[m] = cr[d * m];
    }
    y = dy;
    cb = dcb;
    cr = dcr;
  }
  c.kernels->pack(y, cb, cr, pairs, out, f.componentOrder, c.policy);
  return kFmtOk;
}

// Holds the same codes as PlanFullResolution422; a code added to one list needs adding to the
// other.
bool AcceptedFieldOrder(uint32_t fo) {
  switch (fo) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64: case 128: case 256: case 512:
    case 1024:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t FormatPlanes10(const Planes10Context& c, const uint16_t* y, const uint16_t* cb,
                       const uint16_t* cr, uint8_t* dst, uint32_t firstLine, uint32_t rows,
                       const OutputPlacement* placement) {
  const Formatter& f = *c.f;
  if (!y || !cb || !cr || !dst) return kFmtNullPointer;
  if (rows >= 2 && !AcceptedFieldOrder(f.fieldOrder)) return kFmtBadFieldOrder;
  const uint32_t w = f.width;
  if (w & 1u) return kFmtOddWidth;
  if (c.scratch->width() < w) return kFmtBadGeometry;
  const bool reducedAllowed = c.raster == YuvRaster::kUchar;
  const uint32_t d = reducedAllowed ? f.resolution : 1u;
  // Any other divisor counts as success with nothing written.
  if (d != 1 && d != 2 && d != 4) return kFmtOk;
  const uint32_t bytesPerPixel = c.raster == YuvRaster::kUchar ? 2u : 4u;
  const int64_t S = f.rowStride ? int64_t(f.rowStride) : int64_t(w / d) * bytesPerPixel;
  const size_t lumaRow = w, chromaRow = w / 2;

  if (f.chromaSubsampling == 1) {
    if (d == 1) {
      BandPlan plan;
      if (!PlanFullResolution422(f.fieldOrder, rows, firstLine, S, f.height,
                                 f.secondFieldOffset, plan))
        return kFmtBadFieldOrder;
      for (uint32_t r = 0; r < rows; ++r) {
        const int32_t st = EmitRow(c, {y + r * lumaRow, cb + r * chromaRow, cr + r * chromaRow,
                                       nullptr, nullptr},
                                   true, 1, dst + plan.Offset(r));
        if (st) return st;
      }
      return kFmtOk;
    }
    // Reduced resolution: one progressive raster, rows decimated by d.
    const uint32_t lines = rows / d;
    for (uint32_t k = 0; k < lines; ++k) {
      const size_t r = size_t(d) * k;
      const int32_t st = EmitRow(c, {y + r * lumaRow, cb + r * chromaRow, cr + r * chromaRow,
                                     nullptr, nullptr},
                                 true, d, dst + int64_t(k) * S);
      if (st) return st;
    }
    return kFmtOk;
  }
  if (f.chromaSubsampling == 256) {
    if (!placement) return kFmtNullPointer;
    // A step of 2 leaves every second output line untouched for the other field; reduced sizes use
    // consecutive lines.
    const uint32_t L = d == 1 ? placement->lineStep : 1u;
    if (L != 1 && L != 2) return kFmtBadFieldOrder;
    const bool progressive = placement->progressive == 1;
    const bool second = placement->fieldIndex != 0;
    const uint32_t lines = Lines420(rows, d);
    for (uint32_t j = 0; j < lines; ++j) {
      const ChromaRows ch = ChromaFor420(j, lines, d, progressive, second,
                                         placement->firstBand != 0, placement->lastBand != 0);
      // Chroma rows can be negative, so the product is taken in signed arithmetic.
      const ptrdiff_t a = ptrdiff_t(ch.a) * ptrdiff_t(chromaRow);
      const ptrdiff_t b = ptrdiff_t(ch.b) * ptrdiff_t(chromaRow);
      Row row{y + size_t(LumaRow420(j, d)) * lumaRow, cb + a, cr + a,
              ch.averaged ? cb + b : nullptr, ch.averaged ? cr + b : nullptr};
      // Conversion goes to scratch because neighbouring lines can share a chroma row, which would
      // otherwise be converted twice.
      const int32_t st = EmitRow(c, row, false, d, dst + int64_t(j) * L * S);
      if (st) return st;
    }
    return kFmtOk;
  }
  return c.policy.unknownChromaResult;
}

}  // namespace avci
