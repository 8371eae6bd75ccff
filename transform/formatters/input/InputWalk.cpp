// The shared bodies of the input formatters: the line-pair walk, the
// macroblock line map, the plane geometry and the sample rules, over the
// raster's unpacker and the convert step of the class's kernel set.
#include <algorithm>
#include <cstring>

#include "transform/OutputGeometry.h"
#include "transform/formatters/input/InputFormatter.h"
#include "transform/formatters/input/InputKernels.h"

namespace avci {

namespace {

constexpr uint32_t kBitsOf[6] = {8, 10, 16, 10, 16, 10};  // wide code of each raster

// ------------------------------------------------------------ raster lines
// The raster's packed line (the MSB plane's for the split raster).
uint64_t DefaultPitch(InRaster r, uint32_t w) {
  constexpr uint32_t kComponentType[6] = {1, 4, 8, 64, 32, 1024};
  return uint64_t(YuvRowBytes(kComponentType[int(r)], w));
}

RasterLines LinesFor(const InputContext& c, const uint8_t* msb, const uint8_t* lsb, bool frameMb) {
  const Formatter& f = *c.f;
  const uint64_t P = f.inputStride ? f.inputStride : DefaultPitch(c.raster, f.width);
  const uint32_t type = c.raster == InRaster::kSplit28 ? 0x40 : 0;
  return RasterLines{msb, lsb, P,
                     uint64_t(SecondFieldAreaBytes(type, f.height, f.fieldOrder, int64_t(P), f.secondFieldOffset)),
                     WalkFor(f.fieldOrder, frameMb)};
}

// ------------------------------------------------------------ sample rules
uint32_t EffectiveDepth(const InputContext& c) {
  const uint32_t d = c.f->bitDepth;
  return c.policy.depth10Or8 ? (d == 10 ? 10u : 8u) : d;
}

SampleRule RuleFor(const InputContext& c, bool luma, bool raw) {
  const uint32_t bits = kBitsOf[int(c.raster)], d = EffectiveDepth(c);
  SampleRule r;
  if (d >= bits) {
    r.up = uint8_t(d - bits);
  } else {
    r.down = uint8_t(bits - d);
    const bool floorTo10 = c.policy.floatRoundEven && d == 10;
    r.add = floorTo10 ? 0 : uint16_t(1u << (r.down - 1));
  }
  r.lo = luma ? c.f->lumaMin : c.f->chromaMin;
  r.hi = luma ? c.f->lumaMax : c.f->chromaMax;
  r.shift = raw ? 0 : uint16_t(1u << (d - 1));
  return r;
}

// ------------------------------------------------------------ macroblock map
}  // namespace

bool MapFor(const Formatter& f, const InputPolicy& p, MacroblockMap& m) {
  const uint32_t code = f.chromaSubsampling;
  const uint16_t* e = f.blockOffsets;
  const bool half = f.mbLayoutType == 2 || f.mbLayoutType == 8;
  for (int i = 0; i < 8; ++i) m.pos[i] = 8 * int32_t(e[i]);
  if (code == 1) {
    m.kind = MacroblockMap::k422;
    m.pairs = 8;
    m.lines = half ? 8 : 16;
    m.area = half ? 256 : 512;
    m.used = half ? 0x53u : 0xFFu;
  } else if (!p.only422Blocks && (code == 8 || code == 32 || (p.code256Is420 && code == 256))) {
    m.kind = code == 32 ? MacroblockMap::k411 : MacroblockMap::k420;
    m.pairs = code == 32 ? 16 : 8;
    m.lines = code == 32 ? 8 : 16;
    m.area = 384;
    m.used = 0x5Fu;
    if (!p.cbAtUpper) m.pos[4] -= 64;
  } else {
    return false;
  }
  if (p.stride512) m.area = 512;
  // Every block inside the macroblock's area, no two overlapping.
  for (int i = 0; i < 8; ++i) {
    if (!(m.used >> i & 1)) continue;
    if (m.pos[i] < 0 || uint32_t(m.pos[i]) + 64 > m.area) return false;
    for (int j = 0; j < i; ++j)
      if ((m.used >> j & 1) && std::abs(m.pos[i] - m.pos[j]) < 64) return false;
  }
  return true;
}

namespace {

// Bytes from a line's start that `pairs` pixel pairs of the raster take.
uint64_t PairBytes(InRaster r, uint64_t pairs) {
  return DefaultPitch(r, uint32_t(std::min<uint64_t>(2 * pairs, 0xFFFFFFFFu)));
}

// A tall v210 4:1:1 macroblock: its lower half is the 8 pairs from the
// macroblock's own first pair (its word and phase) on the line 8 lines
// (interleaved fields) or 4 lines (separate fields) of the pitch below its
// upper row: the same pixels eight frame rows down. (A fixed phase would
// read luma from chroma samples for a macroblock that starts at another
// phase.)
uint32_t V210LowerSkip(const Formatter& f) { return Interleaved(f.fieldOrder) ? 8 : 4; }
LineRef V210Lower(LineRef upper, uint64_t skip) { return {upper.p + skip, nullptr}; }

}  // namespace

bool PlacedFieldOrder(uint32_t fieldOrder) { return Placed(fieldOrder); }

uint32_t InputLineStep(const Formatter& f, InRaster r) {
  const uint64_t P = f.inputStride ? f.inputStride : DefaultPitch(r, f.width);
  return uint32_t(f.blockMode ? P : 2 * P);
}

uint32_t MacroblockArea(const Formatter& f, const InputPolicy& p) {
  MacroblockMap m;
  return MapFor(f, p, m) ? m.area : 0;
}

// ------------------------------------------------------------ FillBlocks
int32_t FillBlocksBody(const InputContext& c, const uint8_t* raster, int16_t* blocks,
                       uint32_t count, const InputCallFlags* flags) {
  const Formatter& f = *c.f;
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  const bool split = c.raster == InRaster::kSplit28;
  if (!blocks || (split ? !fl.msbPlane || !fl.lsbPlane : !raster)) return kFmtNullPointer;
  if (f.bitDepth == 0 || f.bitDepth > 16) return kFmtBadGeometry;
  if (!Placed(f.fieldOrder)) return kFmtBadFieldOrder;
  MacroblockMap m;
  if (!MapFor(f, c.policy, m)) return kFmtNotOffered;
  if (count == 0) return kFmtOk;

  const bool frameMb = f.blockMode == 1;
  const bool v210 = c.raster == InRaster::kV210;
  uint32_t t0 = 0;  // v210: pair of its group a lone macroblock starts at
  if (v210 && count == 1) t0 = fl.startPhase == 10 ? 1 : fl.startPhase == 20 ? 2 : 0;
  const RasterLines rl = split ? LinesFor(c, fl.msbPlane, fl.lsbPlane, frameMb)
                               : LinesFor(c, raster - 4 * t0, nullptr, frameMb);
  const LinePairWalk& walk = rl.walk;

  // A cut last row: only the lines above the cut are read, every sample
  // first holding 2^(D-1) - 1.
  const bool cut = fl.lastBand && f.cutLines;
  const uint32_t readLines = cut ? 16 - std::min<uint32_t>(f.cutLines, 16) : 16;
  const bool raw = fl.rawSamples != 0;
  const SampleRule ly = RuleFor(c, true, raw), lc = RuleFor(c, false, raw);
  const bool tall = m.kind == MacroblockMap::k411 && fl.tallMacroblock != 0;
  // The reads: the upper lines of the walk, and the lower half of a tall
  // macroblock (lines 8.. of the walk, or for v210 the upper lines moved
  // down by its skip), all checked before the fill writes.
  const uint32_t upperLines = std::min(m.lines, readLines);
  const uint32_t lowerLines = tall && readLines > 8 ? readLines - 8 : 0;
  const uint64_t skip = uint64_t(V210LowerSkip(f)) * rl.pitch;
  const BlockRun run{walk, tall && !v210 ? upperLines + lowerLines : upperLines,
                     PairBytes(c.raster, t0 + uint64_t(count) * m.pairs), rl.pitch};
  if (v210 && lowerLines) {
    LinePairWalk moved = walk;
    moved.a.line += V210LowerSkip(f);
    moved.b.line += V210LowerSkip(f);
    // The first 8 pairs of the last macroblock.
    const uint32_t last = t0 + (count - 1) * m.pairs;
    const BlockRun low{moved, lowerLines, PairBytes(c.raster, last + 8ull), rl.pitch};
    if (!RunFits(low, f.height)) return kFmtBadGeometry;
  }
  const int32_t started = StartBlockRun(run, f.height, blocks, size_t(count) * m.area, cut,
                                        int16_t((1u << (EffectiveDepth(c) - 1)) - 1));
  if (started != kFmtOk) return started;

  // Each line of a macroblock unpacked and converted (a tall 4:1:1
  // macroblock takes its two halves from two lines; 4:1:1 keeps the chroma
  // of its even pixel pairs).
  const uint32_t order = f.componentOrder, mode = c.policy.floatRoundEven;
  WalkLines(m, blocks, count, upperLines, [&](uint32_t mb, uint32_t k, LineSamples& s) {
    const LineRef line = rl.Line(k);
    const uint32_t pair0 = t0 + mb * m.pairs;
    uint16_t wy[32], wcb[16], wcr[16];
    uint32_t pairs = m.pairs;
    if (tall) {
      const bool lower = k + 8 < readLines;  // the lower half's line is read
      c.k->unpack(line, pair0, 8, order, mode, wy, wcb, wcr);
      if (lower && v210)
        c.k->unpack(V210Lower(line, skip), pair0, 8, order, mode, wy + 16, wcb + 8, wcr + 8);
      else if (lower)
        c.k->unpack(rl.Line(k + 8), pair0, 8, order, mode, wy + 16, wcb + 8, wcr + 8);
      pairs = lower ? 16 : 8;
    } else {
      c.k->unpack(line, pair0, pairs, order, mode, wy, wcb, wcr);
    }
    c.k->convert(wy, s.y, 2 * pairs, ly);
    if (m.kind != MacroblockMap::k411) {
      c.k->convert(wcb, s.cb, pairs, lc);
      c.k->convert(wcr, s.cr, pairs, lc);
      return;
    }
    int16_t scb[16], scr[16];
    c.k->convert(wcb, scb, pairs, lc);
    c.k->convert(wcr, scr, pairs, lc);
    s.lumaBlocks = pairs / 4;
    s.chroma = pairs / 2;
    for (uint32_t i = 0; i < s.chroma; ++i) {
      s.cb[i] = scb[2 * i];
      s.cr[i] = scr[2 * i];
    }
  });
  return kFmtOk;
}

// ------------------------------------------------------------ ExtractPlanes
namespace {

// The plane buffer: Y, then Cb, then Cr, each plane's lines back to back.
struct PlaneGeometry {
  uint32_t sample;  // bytes per plane sample
  uint64_t yLine;   // bytes per Y line (P); chroma lines P / 2
  uint32_t v;       // 1: a chroma line per luma line, 2: half as many
  uint64_t lines;   // N, luma lines per plane
  uint64_t cbStart, crStart;
};

PlaneGeometry GeometryOf(const Formatter& f) {
  PlaneGeometry g;
  g.sample = f.planeSampleSize == 3 ? 4 : f.planeSampleSize == 2 ? 2 : 1;
  g.yLine = uint64_t(g.sample) * f.width;
  g.v = f.chromaSubsampling == 1 ? 1 : 2;
  g.lines = uint64_t(f.option1 ? f.height / 2u : f.height) + f.cutLines;
  g.cbStart = g.yLine * g.lines;
  g.crStart = g.cbStart + (g.yLine / 2) * (g.lines / g.v);
  return g;
}

constexpr uint32_t kChunkPairs = 48;  // pixels per unpack step: a multiple of 6 and of 16

}  // namespace

uint64_t PlaneBufferBytes(const Formatter& f) {
  const PlaneGeometry g = GeometryOf(f);
  return g.crStart + (g.yLine / 2) * (g.lines / g.v);
}

int32_t ExtractPlanesBody(const InputContext& c, const uint8_t* raster, uint8_t* planes,
                          uint32_t firstLine, uint32_t endLine, const InputCallFlags* flags) {
  const Formatter& f = *c.f;
  const InputCallFlags none;
  const InputCallFlags& fl = flags ? *flags : none;
  const bool frameMb = f.blockMode != 0;
  const uint8_t* msb = raster;
  const uint8_t* lsb = nullptr;
  if (c.raster == InRaster::kSplit28) {
    const bool record = !frameMb || (!c.policy.splitFirstLayouts && fl.msbPlane && fl.lsbPlane);
    if (!planes || (c.policy.splitFirstLayouts && !raster)) return kFmtNullPointer;
    if (record) {
      msb = fl.msbPlane;
      lsb = fl.lsbPlane;
      if (!msb || !lsb) return kFmtNullPointer;
    } else {
      if (!raster) return kFmtNullPointer;
      // The combined buffer: the LSB plane, then the MSB plane, of each field area.
      const uint64_t P = f.inputStride ? f.inputStride : DefaultPitch(c.raster, f.width);
      lsb = raster;
      msb = raster + SplitAreaLsbBytes(f.height, f.fieldOrder, P);
    }
  } else if (!raster || !planes) {
    return kFmtNullPointer;
  }
  if (f.bitDepth == 0 || f.bitDepth > 16) return kFmtBadGeometry;
  const uint32_t fo = f.fieldOrder;
  if (!Placed(fo) || (c.policy.splitFirstLayouts && fo != 1 && fo != 4 && fo != 8))
    return kFmtBadFieldOrder;
  const uint32_t code = f.chromaSubsampling;
  if (f.planeSampleSize != 1 && f.planeSampleSize != 2) return kInBadSampleSize;
  const bool bytes = f.planeSampleSize == 1;
  if (bytes ? (code != 1 && code != 256 && code != 512) || EffectiveDepth(c) != 8 : code != 1)
    return kFmtLayoutNotHandled;
  if (firstLine & 1) return kInOddLines;
  if (endLine <= firstLine) return kFmtOk;

  const PlaneGeometry g = GeometryOf(f);
  const bool one = f.option1 != 0;
  const RasterLines rl = LinesFor(c, msb, lsb, frameMb);
  const LinePairWalk& walk = rl.walk;
  // Every check before the first write: the count, the lines each plane
  // receives, the raster lines read (inside the picture) and a whole line
  // inside the pitch.
  if (DefaultPitch(c.raster, f.width) > rl.pitch) return kFmtBadGeometry;
  PlaneRange range;
  const int32_t planned = PlanRange(bytes, one, code == 1, firstLine, endLine - firstLine, g.lines, g.v,
                                    walk, f.height, range);
  if (planned != kFmtOk) return planned;
  const uint32_t groups = range.groups, pairsOf16 = range.pairs;
  const bool lastPair = range.lastPair;
  const uint32_t pair0 = firstLine / 2;
  uint8_t* yOut = planes + uint64_t(firstLine) * g.yLine;
  uint8_t* cbOut = planes + g.cbStart + uint64_t(firstLine / g.v) * (g.yLine / 2);
  uint8_t* crOut = planes + g.crStart + uint64_t(firstLine / g.v) * (g.yLine / 2);
  const uint32_t linePairs = f.width / 2u;
  const bool raw = fl.rawSamples == 1;
  const uint32_t order = f.componentOrder, mode = c.policy.floatRoundEven;

  if (!bytes) {
    const SampleRule ly = RuleFor(c, true, raw), lc = RuleFor(c, false, raw);
    uint16_t wy[2 * kChunkPairs], wcb[kChunkPairs], wcr[kChunkPairs];
    int16_t sy[2 * kChunkPairs], scb[kChunkPairs], scr[kChunkPairs];
    for (uint32_t k = 0; k < 2 * pairsOf16; ++k) {
      const LineRef line = rl.At((k & 1) ? walk.B(pair0 + k / 2) : walk.A(pair0 + k / 2));
      for (uint32_t p = 0; p < linePairs; p += kChunkPairs) {
        const uint32_t np = std::min(kChunkPairs, linePairs - p);
        c.k->unpack(line, p, np, order, mode, wy, wcb, wcr);
        c.k->convert(wy, sy, 2 * np, ly);
        c.k->convert(wcb, scb, np, lc);
        c.k->convert(wcr, scr, np, lc);
        std::memcpy(yOut + 4ull * p, sy, 4ull * np);
        std::memcpy(cbOut + 2ull * p, scb, 2ull * np);
        std::memcpy(crOut + 2ull * p, scr, 2ull * np);
      }
      yOut += g.yLine;
      cbOut += g.yLine / 2;
      crOut += g.yLine / 2;
    }
    return kFmtOk;
  }

  // 8-bit planes: 10-bit codes, 4:2:0 chroma averaged, then to 8 bits,
  // clamped, shifted and saturated to 0..255.
  // Both steps are the class's convert kernel: wide codes to 10 bits
  // (unclamped), then (v + 2) >> 2 with the limits and the level shift.
  const uint32_t bits = kBitsOf[int(c.raster)];
  SampleRule ten;
  ten.up = uint8_t(bits < 10 ? 10 - bits : 0);
  ten.down = uint8_t(bits > 10 ? bits - 10 : 0);
  SampleRule lumaByte;
  lumaByte.down = 2;
  lumaByte.add = 2;
  lumaByte.shift = raw ? 0 : 128;
  SampleRule chromaByte = lumaByte;
  lumaByte.lo = f.lumaMin;
  lumaByte.hi = f.lumaMax;
  chromaByte.lo = f.chromaMin;
  chromaByte.hi = f.chromaMax;
  auto to10 = [&](uint16_t* x, uint32_t cnt) { c.k->convert(x, reinterpret_cast<int16_t*>(x), cnt, ten); };
  int16_t shifted[2 * kChunkPairs];
  auto store = [&](const uint16_t* x, uint32_t cnt, const SampleRule& r, uint8_t* o) {
    c.k->convert(x, shifted, cnt, r);
    for (uint32_t i = 0; i < cnt; ++i) o[i] = uint8_t(std::min<int16_t>(255, std::max<int16_t>(0, shifted[i])));
  };
  const bool nearPairs = fo == 64 || fo == 128 || fo == 256;  // average A with B, else A0 with A1
  uint16_t wy[4][2 * kChunkPairs], wcb[4][kChunkPairs], wcr[4][kChunkPairs];
  uint16_t acb[kChunkPairs], acr[kChunkPairs];
  // One step over nl lines (4: A0 B0 A1 B1; 2: the remainder pair).
  auto step = [&](uint32_t pa, uint32_t nl) {
    LineRef lines[4];
    for (uint32_t i = 0; i < nl; ++i) lines[i] = rl.At((i & 1) ? walk.B(pa + i / 2) : walk.A(pa + i / 2));
    const uint32_t yKeep = one ? (nl == 4 ? 0x5u : 0x1u) : (nl == 4 ? 0xFu : 0x3u);  // A lines only
    // 4:2:0 means: (first, second) line of each mean, in the order written.
    uint32_t means[2][2];
    uint32_t nm = 0;
    if (code != 1) {
      if (nl == 2 || nearPairs) {
        means[0][0] = 0; means[0][1] = 1; means[1][0] = 2; means[1][1] = 3;
      } else {
        means[0][0] = 0; means[0][1] = 2; means[1][0] = 1; means[1][1] = 3;
      }
      nm = (nl == 2 || one) ? 1 : 2;
    }
    for (uint32_t p = 0; p < linePairs; p += kChunkPairs) {
      const uint32_t np = std::min(kChunkPairs, linePairs - p);
      for (uint32_t i = 0; i < nl; ++i) {
        c.k->unpack(lines[i], p, np, order, mode, wy[i], wcb[i], wcr[i]);
        to10(wy[i], 2 * np);
        to10(wcb[i], np);
        to10(wcr[i], np);
      }
      uint32_t yl = 0, cl = 0;
      for (uint32_t i = 0; i < nl; ++i) {
        if (!(yKeep >> i & 1)) continue;
        store(wy[i], 2 * np, lumaByte, yOut + yl * g.yLine + 2 * p);
        if (code == 1) {
          store(wcb[i], np, chromaByte, cbOut + cl * (g.yLine / 2) + p);
          store(wcr[i], np, chromaByte, crOut + cl * (g.yLine / 2) + p);
          ++cl;
        }
        ++yl;
      }
      for (uint32_t q = 0; q < nm; ++q) {
        const uint32_t a = means[q][0], b = means[q][1];
        for (uint32_t i = 0; i < np; ++i) {
          acb[i] = uint16_t((wcb[a][i] + wcb[b][i] + 1u) >> 1);
          acr[i] = uint16_t((wcr[a][i] + wcr[b][i] + 1u) >> 1);
        }
        store(acb, np, chromaByte, cbOut + q * (g.yLine / 2) + p);
        store(acr, np, chromaByte, crOut + q * (g.yLine / 2) + p);
      }
    }
    yOut += uint64_t(__builtin_popcount(yKeep)) * g.yLine;
    const uint32_t written = code == 1 ? uint32_t(__builtin_popcount(yKeep)) : nm;
    cbOut += uint64_t(written) * (g.yLine / 2);
    crOut += uint64_t(written) * (g.yLine / 2);
  };
  for (uint32_t s = 0; s < groups; ++s) step(pair0 + 2 * s, 4);
  if (lastPair) step(pair0 + 2 * groups, 2);
  return kFmtOk;
}

}  // namespace avci
