/*
 * Turns rows of 8-bit samples, with chroma in two planes or interleaved, into packed output rows.
 * FormatPlanes8 and FormatLumaChromaLines8 check the call, settle the pitch, the source rows and
 * the stages, and pass one Row8 per output row to EmitRow8. They loop over 4:2:2 rows themselves,
 * while 4:2:0 goes through Lines420, which asks a schedule function for the chroma rows of each
 * line. Nothing is kept between calls except the row stride and line size that FormatPlanes8 may
 * store in its Formatter.
 */
#include "transform/formatters/Planes8Pipeline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transform/OutputGeometry.h"

namespace avci {

namespace {

// Must stay a multiple of every raster's pairsPerGroup: a chunk ending inside a group would make
// the next chunk start at the wrong byte.
constexpr uint32_t kChunkPairs = 126;  // output pixel pairs per chunk: whole v210 groups, at most 1,008 source pixels

// Clamps the part of a chunk that lies before sample `limit` of the row, v[0] being sample
// `first`. With n = 252, first = 252 and limit = 300 the first 48 samples are clamped. The test
// for limit <= first keeps the unsigned subtraction from wrapping.
inline void ClampRun(uint8_t* v, uint32_t n, uint32_t first, uint32_t limit, uint8_t lo, uint8_t hi) {
  const uint32_t end = limit <= first ? 0 : std::min(n, limit - first);
  for (uint32_t i = 0; i < end; ++i) v[i] = std::min(hi, std::max(lo, v[i]));
}

}  // namespace

// Each chunk is copied to the stack, so the sources are never modified, and runs through the
// stages in a fixed order: raw conversion, clamp, mean, clamp, conversion, clamp, decimation,
// pack. The divisor d must not exceed 4, which is what the stack arrays are sized for.
void EmitRow8(const Row8& r, const Row8Stages& s, const MatrixCoefs& coefs, uint32_t d,
              uint32_t pairs, const Row8Kernels& k, uint8_t* out, uint32_t order) {
  uint8_t y8[2 * 4 * kChunkPairs], cb8[4 * kChunkPairs], cr8[4 * kChunkPairs];
  uint8_t cb8b[4 * kChunkPairs], cr8b[4 * kChunkPairs];
  uint16_t y16[2 * kChunkPairs], cb16[kChunkPairs], cr16[kChunkPairs];
  const bool mean = r.cbB != nullptr;
  const uint32_t source = 2 * pairs * d;
  // The end of the whole groups is counted from the row's start, not the chunk's, so chunking does
  // not move it: 1000 source pixels in groups of 32 give 992, and 496 for each chroma line.
  const uint32_t clampEnd = s.clampGroup ? source / s.clampGroup * s.clampGroup : source;
  for (uint32_t m0 = 0; m0 < pairs; m0 += kChunkPairs) {
    const uint32_t np = std::min(kChunkPairs, pairs - m0);
    const uint32_t l0 = 2 * d * m0, nl = 2 * d * np, c0 = d * m0, nc = d * np;
    std::copy(r.y + l0, r.y + l0 + nl, y8);
    auto fetch = [&](const uint8_t* cb, const uint8_t* cr, uint8_t* ob, uint8_t* orr) {
      if (r.interleaved) {
        // Interleaved chroma is split here, so the later stages see one layout; the cr pointer is
        // not touched and may be null.
        for (uint32_t i = 0; i < nc; ++i) {
          ob[i] = cb[2 * (c0 + i)];
          orr[i] = cb[2 * (c0 + i) + 1];
        }
      } else {
        std::copy(cb + c0, cb + c0 + nc, ob);
        std::copy(cr + c0, cr + c0 + nc, orr);
      }
    };
    fetch(r.cbA, r.crA, cb8, cr8);
    if (mean) fetch(r.cbB, r.crB, cb8b, cr8b);
    // withSecond also clamps the second chroma row, which matters only while the mean is still to
    // be taken.
    auto clampAll = [&](bool withSecond) {
      uint8_t* lines[4] = {cb8, cr8, cb8b, cr8b};
      ClampRun(y8, nl, l0, clampEnd, s.lo, s.hi);
      for (int q = 0; q < (withSecond ? 4 : 2); ++q) ClampRun(lines[q], nc, c0, clampEnd / 2, s.lo, s.hi);
      if (clampEnd < source) {  // the tail past the whole groups
        auto tail = [&](uint8_t* v, uint32_t n, uint32_t first, uint32_t end) {
          // Starts at the first sample of this chunk past the whole groups, or at 0 when the chunk
          // lies wholly beyond them.
          for (uint32_t i = first < end ? end - first : 0; i < n; ++i)
            v[i] = std::min(s.tailHi, std::max(s.tailLo, v[i]));
        };
        tail(y8, nl, l0, clampEnd);
        for (int q = 0; q < (withSecond ? 4 : 2); ++q) tail(lines[q], nc, c0, clampEnd / 2);
      }
    };
    // The conversion runs in place, so a convert kernel has to accept outputs that are its own
    // inputs.
    if (s.convertAt == Convert8At::kRaw) k.convert(coefs, nl, y8, cb8, cr8, y8, cb8, cr8);
    if (s.clampAt == Clamp8At::kBeforeMean) clampAll(mean);
    // An exact mean is put off to the widening below, where the half step still fits; until then
    // both chroma rows stay separate.
    const bool exact = mean && s.exactMean;
    if (mean && !exact) {
      for (uint32_t i = 0; i < nc; ++i) {
        cb8[i] = uint8_t((cb8[i] + cb8b[i] + 1) >> 1);
        cr8[i] = uint8_t((cr8[i] + cr8b[i] + 1) >> 1);
      }
    }
    if (s.clampAt == Clamp8At::kBeforeConvert) clampAll(false);
    if (s.convertAt == Convert8At::kAfterMean) k.convert(coefs, nl, y8, cb8, cr8, y8, cb8, cr8);
    if (s.clampAt == Clamp8At::kAfterConvert) clampAll(false);
    // Decimation comes last: clamp and conversion have already run on every source sample, and
    // only each d-th is kept. The largest value, 4 * 255 = 1020, fits 10 bits.
    for (uint32_t i = 0; i < 2 * np; ++i) y16[i] = uint16_t(4 * y8[d * i]);
    for (uint32_t m = 0; m < np; ++m) {
      const uint32_t c = d * m;
      // For chroma 10 and 11 the exact mean gives 2 * 21 = 42, that is 10.5 in 8-bit steps; the
      // rounded mean gives 11 and so 44.
      cb16[m] = uint16_t(exact ? 2 * (cb8[c] + cb8b[c]) : 4 * cb8[c]);
      cr16[m] = uint16_t(exact ? 2 * (cr8[c] + cr8b[c]) : 4 * cr8[c]);
    }
    // m0 is a multiple of 126, so the division is exact: for v210 the second chunk starts 42
    // groups into the row.
    k.pack(y16, cb16, cr16, np, out + size_t(m0 / k.pairsPerGroup) * k.bytesPerGroup, order, k.packPolicy);
  }
}

// Rows are relative to the call's chroma pointer. The special cases are tested first and whatever
// they leave goes to the 10-bit schedule.
ChromaRows Chroma8For420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                         bool secondField, bool firstBand, bool lastBand) {
  const int32_t J = int32_t(j);
  auto one = [](int32_t a) { return ChromaRows{a, a, false}; };
  if (progressive && secondField && firstBand && j == 0 && d != 4) return one(0);
  if (!progressive && d == 2) {
    if (!secondField) {
      if ((j & 1) == 0) return one(J);
      return lastBand && j + 1 == lines ? one(J - 1) : one(J + 1);
    }
    return one((j & 1) ? J - 1 : J);
  }
  if (!progressive && d == 4 && secondField)
    return j == 0 ? one(0) : ChromaRows{2 * J - 2, 2 * J, true};
  return ChromaFor420(j, lines, d, progressive, secondField, firstBand, lastBand);
}

// Its own cases come before the call to Chroma8For420 and so replace that function's rules for the
// same modes.
ChromaRows ChromaLines8For420(uint32_t j, uint32_t lines, uint32_t d, bool progressive,
                              bool secondField, bool firstBand, bool lastBand) {
  const int32_t J = int32_t(j);
  if (d == 2 && progressive && secondField)
    return ChromaRows{lastBand && j + 1 == lines ? J - 1 : J, 0, false};
  if (d == 4 && !progressive && secondField) {
    if (j == 0) return firstBand ? ChromaRows{0, 0, false} : ChromaRows{-2, 0, true};
    return ChromaRows{(j & 1) ? 2 * J - 2 : 2 * J - 4, 2 * J, true};
  }
  return Chroma8For420(j, lines, d, progressive, secondField, firstBand, lastBand);
}

namespace {

// The pitch of a call: the row stride, or the line when the stride is 0 or
// the class spaces rows a line apart; -1 for a nonzero stride shorter than
// the line (the rows would overlap, or lie past the picture the stride
// describes).
int64_t Pitch8(const Formatter& f, bool pitchIsLine, uint32_t componentType, uint32_t pixels) {
  const int64_t line = YuvRowBytes(componentType, pixels);
  // Tested even where the class ignores the stride for spacing, so a short stride is refused in
  // either case.
  if (f.rowStride != 0 && int64_t(f.rowStride) < line) return -1;
  return pitchIsLine || f.rowStride == 0 ? line : int64_t(f.rowStride);
}

// The picture's lines that bound a call: the height, none for a height of 0.
uint32_t Bound(const Formatter& f) { return f.height == 0 ? UINT32_MAX : f.height; }

// Clears what the row's rest rule asks for before the row is packed.
void ClearRow(RowRest rest, uint8_t* out, int64_t S, uint32_t pairs) {
  // The partial test counts groups of three pairs: 1280 pixels are 640 pairs, one over, so the row
  // is cleared; 1920 pixels are 960 pairs and it is not.
  if (rest == RowRest::kClearedToPitch || (rest == RowRest::kClearedAfterPartial && pairs % 3 != 0))
    std::memset(out, 0, size_t(S));
}

// Runs the 4:2:0 lines of one call; chromaAt(row) gives a chroma row's
// Row8 sources (first or second of a mean).
using ScheduleFn = ChromaRows (*)(uint32_t, uint32_t, uint32_t, bool, bool, bool, bool);

// Shared by both entry points: rowAt hides how the chroma is stored, and schedule picks its rows.
// Width, divisor, line step and pitch must be checked by the caller; only the line counts are
// tested here.
template <class RowAt>
int32_t Lines420(const Formatter& f, const Row8Stages& s, const Row8Kernels& k, uint32_t d,
                 ScheduleFn schedule, bool bandFlags, bool lastBandRule, RowRest rest, uint32_t height,
                 int64_t S, uint32_t L, uint8_t* dst, uint32_t rows, const OutputPlacement& pl,
                 uint32_t order, RowAt rowAt) {
  const bool progressive = pl.progressive == 1, second = pl.fieldIndex != 0;
  const uint32_t lines = Lines8For420(rows, d, progressive);
  // Luma rows 2j (4j at quarter resolution) read, lines L apart written.
  if (!LinesFit(lines, d == 4 ? 4 : 2, height) || !LinesFit(lines, L, height)) return kFmtBadGeometry;
  const MatrixCoefs& coefs = CoefsForColorSpace(f.colorSpace);
  const uint32_t pairs = (f.width / d) / 2;
  // Without band flags every call is a whole field, but a progressive
  // second field reads the row before its first line on every band but the
  // first (the schedules' only use of the first-band flag there).
  const bool firstBand = bandFlags || progressive ? pl.firstBand != 0 : true;
  // A class without the last-band rule never sees the flag set; one without band flags has it set
  // on every call.
  const bool lastBand = lastBandRule && (!bandFlags || pl.lastBand != 0);
  for (uint32_t j = 0; j < lines; ++j) {
    const ChromaRows ch = schedule(j, lines, d, progressive, second, firstBand, lastBand);
    const Row8 r = rowAt(d == 4 ? 4 * j : 2 * j, ch);
    // Widened to 64 bits before multiplying, so large pictures do not overflow the offset.
    uint8_t* out = dst + int64_t(j) * L * S;
    // Clearing has to precede packing, since it covers the whole pitch, pixels included.
    ClearRow(rest, out, S, pairs);
    EmitRow8(r, s, coefs, d, pairs, k, out, order);
  }
  return kFmtOk;
}

}  // namespace

// The order of the checks decides which status a call with several problems gets, and which
// Formatter fields are already stored when it is refused.
int32_t FormatPlanes8(Formatter& f, const Planes8Policy& p, const Row8Kernels& k,
                      uint32_t componentType, const uint8_t* y, const uint8_t* cb,
                      const uint8_t* cr, uint8_t* dst, uint32_t firstLine, uint32_t rows,
                      const OutputPlacement* placement) {
  if (!p.offered) return kFmtNotOffered;
  // Without a field pass the chroma code is ignored and the rows are handled as 4:2:2.
  const bool is420 = p.fieldPass && f.chromaSubsampling == 256;
  // The split planes' 4:2:2 rows go to the placement's planes; every other
  // row is written at dst.
  const bool atDst = !(p.splitPlanes422 && (!p.fieldPass || f.chromaSubsampling == 1));
  if (!y || !cb || !cr || (!dst && atDst)) return kFmtNullPointer;
  // Taken at full width, so a later reduced 4:2:0 row also gets the full-width spacing unless the
  // class spaces rows a line apart. The stored stride is nonzero from then on, and a wider line
  // will be refused against it.
  if (p.storesDerivedPitch && f.rowStride == 0) f.rowStride = uint32_t(YuvRowBytes(componentType, f.width));
  const uint32_t w = f.width;
  const size_t lumaRow = w, chromaRow = w / 2;
  if (p.fieldPass && !is420 && f.chromaSubsampling != 1) return p.unknownChroma;
  const uint32_t height = Bound(f);
  if (!is420) {
    if (p.storesLineElements) f.lineElements = uint32_t(YuvRowBytes(componentType, w));
    // Pixel pairs need an even width; refused before anything is written.
    if (w & 1u) return kFmtOddWidth;
    const int64_t S = Pitch8(f, p.pitchIsLine, componentType, w);
    if (S < 0) return kFmtBadGeometry;
    if (rows == 0) return kFmtOk;
    // A one-row call under oneRowAtStart drops to the consecutive path: row 0, step 1, firstLine
    // unused.
    const bool field = p.fieldPass && !(p.oneRowAtStart && rows == 1);
    uint32_t step = 1;
    uint8_t* lsb = nullptr;
    if (p.splitPlanes422) {
      if (!placement || !placement->auxOutput1 || !placement->auxOutput2) return kFmtNullPointer;
      dst = placement->auxOutput2;
      lsb = placement->auxOutput1;
    }
    if (field) {
      if (!placement) return kFmtNullPointer;
      step = placement->lineStep;
      if (step != 1 && step != 2) return kFmtBadFieldOrder;
    }
    // A field pass reads rows 2 (firstLine + i); lines `step` apart are written.
    if (field ? !FieldPassFits(firstLine, rows, step, height) : !RowsFit(0, rows, height))
      return kFmtBadGeometry;
    const MatrixCoefs& coefs = CoefsForColorSpace(f.colorSpace);
    // A copy, so that switching the conversion off for this call leaves the class's policy
    // unchanged.
    Row8Stages s = p.rows422;
    const bool converts = p.convert422AnyFlag ? f.matrixConversion != 0 : f.matrixConversion == 1;
    if (s.convertAt != Convert8At::kNone && !converts) s.convertAt = Convert8At::kNone;
    for (uint32_t i = 0; i < rows; ++i) {
      // firstLine counts rows of the field: firstLine 10 and i = 3 read frame row 26.
      const size_t src = field ? 2 * (size_t(firstLine) + i) : i;
      const Row8 r{y + src * lumaRow, cb + src * chromaRow, cr + src * chromaRow, nullptr, nullptr,
                   false};
      uint8_t* out = dst + int64_t(i) * step * S;
      ClearRow(p.rowRest, out, S, w / 2);
      EmitRow8(r, s, coefs, 1, w / 2, k, out, f.componentOrder);
      // An 8-bit value v is packed as 4v, whose low two bits are zero, so the LSB plane needs only
      // zero bytes.
      if (lsb) std::memset(lsb + SplitLsbOffset(int64_t(i) * step * S), 0, w / 2);
    }
    return kFmtOk;
  }
  if (w & 1u) return kFmtOddWidth;
  if (p.reducedRefused && f.resolution != 1) return kFmtOk;
  const uint32_t d = p.reduced ? f.resolution : 1u;
  // Also protects EmitRow8's arrays, which hold a divisor of at most 4. The call reports success
  // and writes nothing.
  if (d != 1 && d != 2 && d != 4) return kFmtOk;
  if (!placement) return kFmtNullPointer;
  const uint32_t L = placement->lineStep;
  if (L != 1 && L != 2) return kFmtBadFieldOrder;
  // The pitch is worked out for the reduced line: width 1920 at divisor 2 is measured as 960
  // pixels.
  const int64_t S = Pitch8(f, p.pitchIsLine, componentType, w / d);
  if (S < 0) return kFmtBadGeometry;
  Row8Stages s = p.rows420;
  // Here any nonzero flag converts; convert422AnyFlag has no say in 4:2:0.
  if (!f.matrixConversion) s.convertAt = Convert8At::kNone;
  return Lines420(f, s, k, d, Chroma8For420, true, p.lastBandRule, p.rowRest, height, S, L, dst,
                  rows, *placement, OrderFor(f.componentOrder, p.otherOrder),
                  [&](uint32_t lumaLine, ChromaRows ch) {
                    // Signed arithmetic, because the schedule may name a row before the pointer.
                    const std::ptrdiff_t a = std::ptrdiff_t(ch.a) * std::ptrdiff_t(chromaRow);
                    const std::ptrdiff_t b = std::ptrdiff_t(ch.b) * std::ptrdiff_t(chromaRow);
                    // The second pair stays null without a mean: EmitRow8 decides by cbB alone.
                    return Row8{y + size_t(lumaLine) * lumaRow, cb + a, cr + a,
                                ch.averaged ? cb + b : nullptr, ch.averaged ? cr + b : nullptr,
                                false};
                  });
}

// Unlike FormatPlanes8 it stores nothing in the Formatter and needs a placement for 4:2:2 as well.
int32_t FormatLumaChromaLines8(const Formatter& f, const Lines8Policy& p, const Row8Kernels& k,
                               uint32_t componentType, const uint8_t* luma,
                               const uint8_t* chroma, uint8_t* dst, uint32_t rows,
                               const OutputPlacement* placement) {
  if (!luma || !chroma || !dst || !placement) return kFmtNullPointer;
  const uint32_t w = f.width;
  if (w & 1u) return kFmtOddWidth;
  if (p.reducedRefused && f.resolution != 1) return kFmtOk;
  const uint32_t d = p.reduced ? f.resolution : 1u;
  if (d != 1 && d != 2 && d != 4) return kFmtOk;
  const uint32_t L = placement->lineStep;
  if (L != 1 && L != 2) return kFmtBadFieldOrder;
  const int64_t S = Pitch8(f, p.pitchIsLine, componentType, w / d);
  if (S < 0) return kFmtBadGeometry;
  // luma bytes, or (Cb, Cr) bytes, of one source row: the width, or the
  // pixels of the pitch at full size (S d over the raster's bytes a pixel)
  const size_t row = p.sourceRowsAtPitch ? size_t(S) * d * 2 * k.pairsPerGroup / k.bytesPerGroup : size_t(w);
  const uint32_t height = Bound(f);
  const uint32_t co = f.componentOrder;
  const uint32_t order = OrderFor(co, p.otherOrder);
  const MatrixCoefs& coefs = CoefsForColorSpace(f.colorSpace);
  if (f.chromaSubsampling == 1) {
    Row8Stages s = p.rows422;
    if (!f.matrixConversion) s.convertAt = Convert8At::kNone;
    // Source rows: a field's rows (every second row; every fourth at quarter
    // resolution), or with singleSourceStep 1 at reduced resolution every
    // row (every second at quarter resolution).
    const bool single = f.singleSourceStep == 1 && d != 1;
    // At divisor 2 this is 1 or 2 rows, at divisor 4 it is 2 or 4, the smaller with
    // singleSourceStep 1.
    const size_t step = d == 4 ? (single ? 2 : 4) : (single ? 1 : 2);
    const uint32_t lines = d == 4 ? rows / 2 : rows;
    if (!LinesFit(lines, uint32_t(step), height) || !LinesFit(lines, L, height)) return kFmtBadGeometry;
    for (uint32_t i = 0; i < lines; ++i) {
      // Luma and chroma advance by the same byte count, as a row of w / 2 (Cb, Cr) pairs is as
      // long as w luma bytes.
      const Row8 r{luma + step * i * row, chroma + step * i * row, nullptr, nullptr, nullptr, true};
      uint8_t* out = dst + int64_t(i) * L * S;
      ClearRow(p.rowRest, out, S, (w / d) / 2);
      EmitRow8(r, s, coefs, d, (w / d) / 2, k, out, order);
    }
    return kFmtOk;
  }
  // Other chroma codes return success with nothing written.
  if (f.chromaSubsampling != 256) return kFmtOk;
  Row8Stages s = p.rows420;
  if (!f.matrixConversion) s.convertAt = Convert8At::kNone;
  return Lines420(f, s, k, d, ChromaLines8For420, p.bandFlags, p.lastBandRule, p.rowRest, height, S,
                  L, dst, rows, *placement, order,
                  [&](uint32_t lumaLine, ChromaRows ch) {
                    // Signed for the rows -2 and -1 that the schedules can ask for.
                    const std::ptrdiff_t a = std::ptrdiff_t(ch.a) * std::ptrdiff_t(row);
                    const std::ptrdiff_t b = std::ptrdiff_t(ch.b) * std::ptrdiff_t(row);
                    return Row8{luma + size_t(lumaLine) * row, chroma + a, nullptr,
                                ch.averaged ? chroma + b : nullptr, nullptr, true};
                  });
}

}  // namespace avci
