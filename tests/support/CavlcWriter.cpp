/*
 * Turns a SyntheticPicture into the bytes of an H.264 CAVLC intra stream, and can fill such a
 * picture with random content first. The slice writer walks macroblocks in address order and
 * records each one's coefficient counts and prediction modes in a picture-wide MbState array.
 * Later blocks read that array through Geometry, which hides neighbours in other slices, to pick
 * their coeff_token table and predicted mode. Counts must therefore be stored before the next
 * block is written. MBAFF pictures take a separate path that handles I_PCM and needs no neighbour
 * state.
 */
#include "CavlcWriter.h"

#include "ParamSetWriter.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "H264IFrameDecoder/H264CoreCodec/CavlcTables.h"

namespace avcitest {

// With both neighbours present, nC is their average rounded up: counts 1 and 2 give (1 + 2 + 1) >>
// 1 = 2, hence class 1. With one present its count is used alone, and with none nC is 0.
uint32_t CavlcClassOf(int32_t nA, int32_t nB) {
  int32_t nC = 0;
  if (nA >= 0 && nB >= 0) {
    nC = (nA + nB + 1) >> 1;
  } else if (nA >= 0) {
    nC = nA;
  } else if (nB >= 0) {
    nC = nB;
  }
  return nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3;
}

// A level_prefix of p is p zero bits and a one, written as the value 1 in p + 1 bits. Short codes
// are tried first, then the 12-bit escape, then longer escapes.
void WriteLevelCode(BitWriter& bw, uint32_t levelCode, uint32_t suffixLength) {
  uint32_t base;
  if (suffixLength == 0) {
    if (levelCode < 14) {
      bw.U(levelCode + 1, 1);
      return;
    }
    // Without a suffix length, prefix 14 carries a 4-bit suffix for codes 14..29. Code 20 is
    // written as prefix 14 with suffix 6.
    if (levelCode < 30) {
      bw.U(15, 1);
      bw.U(4, levelCode - 14);
      return;
    }
    base = 30;
  } else {
    if (levelCode < (15u << suffixLength)) {
      bw.U((levelCode >> suffixLength) + 1, 1);
      bw.U(suffixLength, levelCode & ((1u << suffixLength) - 1));
      return;
    }
    base = 15u << suffixLength;
  }
  const uint32_t rest = levelCode - base;
  if (rest < 4096) {
    bw.U(16, 1);
    bw.U(12, rest);
    return;
  }
  // Each prefix from 16 up has prefix - 3 suffix bits and starts where the previous range ended.
  // Prefix 16 covers rest 4096..12287 and prefix 17 starts at 12288, so the first range that fits
  // is the right one and the subtraction for suffix never wraps.
  for (uint32_t prefix = 16;; ++prefix) {
    const uint32_t add = (1u << (prefix - 3)) - 4096;
    const uint32_t suffix = rest - add;
    if (suffix < (1u << (prefix - 3))) {
      bw.U(prefix + 1, 1);
      bw.U(prefix - 3, suffix);
      return;
    }
  }
}

namespace {

void WriteToken(BitWriter& bw, uint32_t kind, uint32_t t1, uint32_t tc) {
  if (kind < 3) {
    bw.U(kCoeffTokenLength[kind][t1][tc], kCoeffTokenCode[kind][t1][tc]);
  } else if (kind == 3) {
    // Class 3 is a fixed 6-bit code. The value 3 is free to mean "no coefficients" because it
    // would otherwise be one coefficient with three trailing ones, which cannot occur.
    bw.U(6, tc == 0 ? 3 : ((tc - 1) << 2) | t1);
  } else {
    const CavlcCode* codes = kind == kWriteDc422 ? kChromaDc422CoeffToken : kChromaDc420CoeffToken;
    const uint32_t count = kind == kWriteDc422 ? 30 : 14;
    // The chroma DC tables are laid out for decoding, so the entry is found by searching for its
    // packed value, t1 in the high bits and tc in the low four.
    for (uint32_t i = 0; i < count; ++i) {
      if (codes[i].value == ((t1 << 4) | tc)) {
        bw.U(codes[i].length, codes[i].code);
        return;
      }
    }
    std::abort();
  }
}

}  // namespace

// Writes coeff_token, trailing-one signs, remaining levels, total_zeros and run_before in that
// order, with levels and runs going from the highest frequency down. maxNumCoeff may be at most
// 16, the size of the local arrays. An all-zero list ends after coeff_token and returns 0.
uint32_t WriteResidualBlock(BitWriter& bw, uint32_t kind, const int32_t* coeff, uint32_t maxNumCoeff) {
  // Nonzero positions from the highest frequency down.
  uint32_t pos[16];
  int32_t lev[16];
  uint32_t tc = 0;
  for (uint32_t i = maxNumCoeff; i-- > 0;) {
    if (coeff[i] != 0) {
      pos[tc] = i;
      lev[tc] = coeff[i];
      ++tc;
    }
  }
  // Trailing ones are the run of +1/-1 levels at the high-frequency end, capped at three; a
  // further one is coded as an ordinary level.
  uint32_t t1 = 0;
  while (t1 < tc && t1 < 3 && (lev[t1] == 1 || lev[t1] == -1)) ++t1;
  WriteToken(bw, kind, t1, tc);
  if (tc == 0) return 0;
  for (uint32_t i = 0; i < t1; ++i) bw.U(1, lev[i] < 0 ? 1 : 0);
  uint32_t suffixLength = (tc > 10 && t1 < 3) ? 1 : 0;
  for (uint32_t i = t1; i < tc; ++i) {
    const int32_t level = lev[i];
    // Positive levels map to even codes and negative ones to odd codes: 1, -1, 2, -2 become 0, 1,
    // 2, 3.
    uint32_t code = level > 0 ? static_cast<uint32_t>(2 * level - 2)
                              : static_cast<uint32_t>(-2 * level - 1);
    // With fewer than three trailing ones, the next level cannot be 1 or -1, or it would have been
    // counted among them. The two codes freed are skipped, so 2 is sent as code 0; the code is at
    // least 2 here and cannot wrap.
    if (i == t1 && t1 < 3) code -= 2;
    WriteLevelCode(bw, code, suffixLength);
    // The suffix length adapts to the magnitudes already sent, and the decoder repeats the same
    // steps. A first level of 5 moves it from 0 to 1 and, as 5 > 3, straight on to 2.
    if (suffixLength == 0) suffixLength = 1;
    if (suffixLength < 6 && static_cast<uint32_t>(std::abs(level)) > (3u << (suffixLength - 1)))
      ++suffixLength;
  }
  // A full list has no room for zeros, so total_zeros is left out and the runs with it.
  if (tc < maxNumCoeff) {
    // Counts the zeros below the highest nonzero position. Nonzero positions 0, 2 and 5 give 5 + 1
    // - 3 = 3 zeros, followed by runs 2 and 1.
    const uint32_t tz = pos[0] + 1 - tc;
    if (kind < 4) {
      bw.U(kTotalZeros4x4Length[tc - 1][tz], kTotalZeros4x4Code[tc - 1][tz]);
    } else if (kind == kWriteDc422) {
      bw.U(kTotalZerosDc422Length[tc - 1][tz], kTotalZerosDc422Code[tc - 1][tz]);
    } else {
      bw.U(kTotalZerosDc420Length[tc - 1][tz], kTotalZerosDc420Code[tc - 1][tz]);
    }
    uint32_t zerosLeft = tz;
    // The lowest coefficient's run is never written, since it equals the zeros left over. The loop
    // also stops once no zeros remain, because the decoder then expects no more run_before codes.
    for (uint32_t i = 0; i + 1 < tc && zerosLeft > 0; ++i) {
      const uint32_t run = pos[i] - pos[i + 1] - 1;
      // More than six zeros left share the last table row.
      const uint32_t row = std::min<uint32_t>(zerosLeft, 7) - 1;
      bw.U(kRunBeforeLength[row][run], kRunBeforeCode[row][run]);
      zerosLeft -= run;
    }
  }
  return tc;
}

namespace {

// What later blocks need to know about a written macroblock. totalCoeff holds luma blocks at
// 0..15, the two chroma DC counts at 16 and 17, and chroma AC from 18, up to eight blocks per
// component. The modes start as 2 (DC), the value prediction uses for macroblocks without Intra
// 8x8 modes.
struct MbState {
  uint32_t totalCoeff[34] = {};
  bool pcm = false;
  uint8_t mode[4] = {2, 2, 2, 2};
  uint32_t slice = 0;
};

// Maps each macroblock to its slice, the last one whose first address is not above it. It keeps a
// reference to the picture, which must outlive it.
struct Geometry {
  const SyntheticPicture& pic;
  std::vector<uint32_t> sliceOf;
  explicit Geometry(const SyntheticPicture& p) : pic(p) {
    const uint32_t n = p.widthMbs * p.heightMbs;
    sliceOf.assign(n, 0);
    for (uint32_t a = 0; a < n; ++a) {
      uint32_t s = 0;
      for (uint32_t i = 0; i < p.sliceFirstMb.size(); ++i)
        if (p.sliceFirstMb[i] <= a) s = i;
      sliceOf[a] = s;
    }
  }
  // Neighbour address of a in direction (dx, dy) within the slice, or -1.
  int32_t Neighbour(uint32_t a, int32_t dx, int32_t dy) const {
    const int32_t x = static_cast<int32_t>(a % pic.widthMbs) + dx;
    const int32_t y = static_cast<int32_t>(a / pic.widthMbs) + dy;
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(pic.widthMbs)) return -1;
    const int32_t n = y * static_cast<int32_t>(pic.widthMbs) + x;
    // An address not below a has not been coded yet, so it counts as unavailable, as does one in
    // another slice.
    if (n >= static_cast<int32_t>(a) || sliceOf[n] != sliceOf[a]) return -1;
    return n;
  }
};

// Converts a 4x4 block position inside the macroblock to its coding-order index: x = 3, y = 1
// gives 4 + 2 + 1 = 7.
inline uint32_t LumaBlkIdx(uint32_t x, uint32_t y) {
  return 8 * (y / 2) + 4 * (x / 2) + 2 * (y % 2) + (x % 2);
}

// Returns -1 for a missing macroblock, as CavlcClassOf expects, and 16 for each block of an I_PCM
// one.
int32_t CountOf(const std::vector<MbState>& st, int32_t mb, uint32_t block) {
  if (mb < 0) return -1;
  if (st[mb].pcm) return 16;
  return static_cast<int32_t>(st[mb].totalCoeff[block]);
}

uint32_t LumaClass(const Geometry& g, const std::vector<MbState>& st, uint32_t a, uint32_t blk) {
  // Inverse of LumaBlkIdx: block 7 gives x = 3, y = 1. Neighbours outside the macroblock are taken
  // from column 3 of the left one or row 3 of the upper one.
  const uint32_t x = (blk / 4 % 2) * 2 + blk % 2, y = (blk / 8) * 2 + blk / 2 % 2;
  const int32_t self = static_cast<int32_t>(a);
  const int32_t nA = x > 0 ? CountOf(st, self, LumaBlkIdx(x - 1, y))
                           : CountOf(st, g.Neighbour(a, -1, 0), LumaBlkIdx(3, y));
  const int32_t nB = y > 0 ? CountOf(st, self, LumaBlkIdx(x, y - 1))
                           : CountOf(st, g.Neighbour(a, 0, -1), LumaBlkIdx(x, 3));
  return CavlcClassOf(nA, nB);
}

// k counts the component's AC blocks in raster order, two per row, with two rows in 4:2:0 and four
// in 4:2:2. For 4:2:2, c = 1 and k = 0, base is 26, so the left neighbour's block is 27 and the
// upper one's is 32.
uint32_t ChromaClass(const Geometry& g, const std::vector<MbState>& st, uint32_t a, uint32_t c,
                     uint32_t k, uint32_t perComponent) {
  const uint32_t rows = perComponent / 2;
  const uint32_t x = k % 2, y = k / 2;
  const uint32_t base = 18 + c * perComponent;
  const int32_t self = static_cast<int32_t>(a);
  const int32_t nA = x > 0 ? CountOf(st, self, base + 2 * y)
                           : CountOf(st, g.Neighbour(a, -1, 0), base + 2 * y + 1);
  const int32_t nB = y > 0 ? CountOf(st, self, base + 2 * (y - 1) + x)
                           : CountOf(st, g.Neighbour(a, 0, -1), base + 2 * (rows - 1) + x);
  return CavlcClassOf(nA, nB);
}

uint32_t PredictedMode(const Geometry& g, const std::vector<MbState>& st, uint32_t a, uint32_t b8) {
  const uint32_t bx = b8 % 2, by = b8 / 2;
  int32_t mbA = static_cast<int32_t>(a), mbB = static_cast<int32_t>(a);
  // These wrap for blocks in the left column or top row, and the branches below replace them
  // before use.
  uint32_t blkA = b8 - 1, blkB = b8 - 2;
  if (bx == 0) {
    mbA = g.Neighbour(a, -1, 0);
    blkA = b8 + 1;
  }
  if (by == 0) {
    mbB = g.Neighbour(a, 0, -1);
    blkB = b8 + 2;
  }
  // One missing neighbour is enough to make the prediction DC; the other's mode is then ignored.
  if (mbA < 0 || mbB < 0) return 2;
  const uint32_t mA = st[mbA].pcm ? 2 : st[mbA].mode[blkA];
  const uint32_t mB = st[mbB].pcm ? 2 : st[mbB].mode[blkB];
  return std::min(mA, mB);
}

// Searches the decoder's table for the intra codeNum that maps to cbp. A cbp not in the table
// aborts.
uint32_t CbpCodeNum(uint32_t chromaFormat, uint32_t cbp) {
  const uint32_t variant = chromaFormat != 0 ? 1 : 0;
  for (uint32_t k = 0; k < 48; ++k)
    if (kCodedBlockPatternMap[variant][k][0] == cbp) return k;
  std::abort();
}

}  // namespace

void FillRandomPicture(SyntheticPicture& pic, uint32_t seed, double pcmShare, bool randomModes) {
  std::mt19937 rng(seed);
  // Plain modulo on mt19937 output avoids uniform_int_distribution, whose mapping is left to the
  // library.
  auto uni = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const Geometry g(pic);
  const uint32_t n = pic.widthMbs * pic.heightMbs;
  const uint32_t perComponent = pic.chromaFormat == 1 ? 4 : 8;
  const uint32_t maxSample = (1u << pic.bitDepth) - 1;
  pic.mbs.assign(n, SyntheticMb());
  int32_t qp = pic.picInitQp;
  uint32_t slice = 0;
  auto level = [&]() {
    // About 60% of levels have magnitude 1, 25% have 2..4, 13% have 5..44 and 2% have 50..299, so
    // long codes turn up too.
    const uint32_t r = uni(100);
    int32_t mag = r < 60 ? 1 : r < 85 ? 2 + static_cast<int32_t>(uni(3)) : r < 98 ? 5 + static_cast<int32_t>(uni(40))
                                                                        : 50 + static_cast<int32_t>(uni(250));
    return uni(2) ? -mag : mag;
  };
  for (uint32_t a = 0; a < n; ++a) {
    SyntheticMb& mb = pic.mbs[a];
    if (slice + 1 < pic.sliceFirstMb.size() && pic.sliceFirstMb[slice + 1] == a) {
      ++slice;
    }
    if (a == pic.sliceFirstMb[slice]) {
      // qp follows the running QP from the slice's starting value, so that the deltas chosen below
      // can be kept in range.
      qp = pic.picInitQp + (slice < pic.sliceQpDelta.size() ? pic.sliceQpDelta[slice] : 0);
    }
    if (uni(1000) < static_cast<uint32_t>(pcmShare * 1000)) {
      mb.pcm = true;
      mb.pcmSamples.resize(256 + 2 * 16 * perComponent);
      for (auto& v : mb.pcmSamples) v = static_cast<uint16_t>(uni(maxSample + 1));
      continue;
    }
    const bool left = g.Neighbour(a, -1, 0) >= 0, top = g.Neighbour(a, 0, -1) >= 0;
    const bool topLeft = g.Neighbour(a, -1, -1) >= 0;
    for (uint32_t b8 = 0; b8 < 4; ++b8) {
      if (!randomModes) break;
      const uint32_t bx = b8 % 2, by = b8 / 2;
      const bool l = bx == 1 || left, t = by == 1 || top;
      // The top-left corner of block 3 lies inside this macroblock, that of block 1 in the upper
      // one and that of block 2 in the left one; block 0 alone needs the diagonal macroblock.
      const bool tl = b8 == 3 || (b8 == 1 && top) || (b8 == 2 && left) || (b8 == 0 && topLeft);
      uint32_t choices[9], count = 0;
      for (uint32_t m = 0; m < 9; ++m) {
        const bool ok = m == 2 || ((m == 0 || m == 3 || m == 7) && t) || ((m == 1 || m == 8) && l) ||
                        ((m == 4 || m == 5 || m == 6) && l && t && tl);
        if (ok) choices[count++] = m;
      }
      mb.lumaMode[b8] = static_cast<uint8_t>(choices[uni(count)]);
    }
    if (randomModes) {
      uint32_t choices[4] = {0, 0, 0, 0}, count = 1;
      if (left) choices[count++] = 1;
      if (top) choices[count++] = 2;
      if (left && top && topLeft) choices[count++] = 3;
      mb.chromaMode = static_cast<uint8_t>(choices[uni(count)]);
    }
    mb.cbp = uni(16) | (uni(3) << 4);
    for (uint32_t b8 = 0; b8 < 4; ++b8) {
      if (!(mb.cbp & (1u << b8))) continue;
      // About a fifth of the blocks flagged in cbp stay empty, so flagged blocks with no levels
      // are covered. Positions may repeat, in which case the later level replaces the earlier one.
      const uint32_t count = uni(10) < 2 ? 0 : 1 + uni(uni(4) == 0 ? 40 : 8);
      for (uint32_t i = 0; i < count; ++i) mb.luma[b8][uni(i < 2 ? 6 : 64)] = level();
    }
    if (mb.cbp >= 16) {
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0, k = uni(4); i < k; ++i) mb.chromaDc[c][uni(perComponent)] = level();
    }
    if (mb.cbp >= 32) {
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < perComponent; ++k)
          for (uint32_t i = 0, m = uni(3); i < m; ++i) mb.chromaAc[c][k][1 + uni(15)] = level();
    }
    if (mb.cbp != 0) {
      int32_t d = static_cast<int32_t>(uni(9)) - 4;
      // Flips a step that would leave 12..44: from QP 43 a delta of +3 becomes -3 and gives 40.
      if (qp + d < 12 || qp + d > 44) d = -d;
      mb.qpDelta = d;
      qp += d;
    }
  }
}

std::vector<uint8_t> WriteSyntheticSps(const SyntheticPicture& pic) {
  BitWriter bw;
  bw.U(8, 122);  // High 4:2:2 (Intra)
  bw.U(8, 0x10);
  bw.U(8, 41);
  bw.Ue(0);  // seq_parameter_set_id
  bw.Ue(pic.chromaFormat);
  bw.Ue(pic.bitDepth - 8);
  bw.Ue(pic.bitDepth - 8);
  bw.U(1, 0);  // qpprime_y_zero_transform_bypass_flag
  bw.U(1, 0);  // seq_scaling_matrix_present_flag
  // This zero and the one for log2_max_pic_order_cnt_lsb_minus4 make frame_num and
  // pic_order_cnt_lsb 4 bits wide, which the slice headers rely on.
  bw.Ue(0);    // log2_max_frame_num_minus4
  bw.Ue(0);    // pic_order_cnt_type
  bw.Ue(0);    // log2_max_pic_order_cnt_lsb_minus4
  bw.Ue(0);    // max_num_ref_frames
  bw.U(1, 0);  // gaps_in_frame_num_value_allowed_flag
  bw.Ue(pic.widthMbs - 1);
  if (pic.mbaff) {
    bw.Ue(pic.heightMbs / 2 - 1);  // pair rows
    bw.U(1, 0);                    // frame_mbs_only_flag
    bw.U(1, 1);                    // mb_adaptive_frame_field_flag
  } else {
    bw.Ue(pic.heightMbs - 1);
    bw.U(1, 1);  // frame_mbs_only_flag
  }
  bw.U(1, 1);  // direct_8x8_inference_flag
  bw.U(1, 0);  // frame_cropping_flag
  bw.U(1, 0);  // vui_parameters_present_flag
  bw.TrailingBits();
  return MakeNal(3, 7, bw.Data());
}

// The slice headers write disable_deblocking_filter_idc, so the PPS must signal deblocking control
// as present.
std::vector<uint8_t> WriteSyntheticPps(const SyntheticPicture& pic) {
  PpsSpec p;
  p.pic_init_qp_minus26 = pic.picInitQp - 26;
  p.chroma_qp_index_offset = pic.chromaQpOffset;
  p.transform_8x8 = pic.transform8x8Mode;
  p.second_chroma_qp_index_offset = pic.secondChromaQpOffset;
  return PpsNal(p);
}

namespace {

// MBAFF pictures of I_PCM macroblocks: pair order, a field flag per pair.
std::vector<std::vector<uint8_t>> WriteMbaffPcmSlices(const SyntheticPicture& pic) {
  const uint32_t pairs = pic.widthMbs * pic.heightMbs / 2;
  std::vector<std::vector<uint8_t>> slices;
  for (uint32_t s = 0; s < pic.sliceFirstMb.size(); ++s) {
    const uint32_t first = pic.sliceFirstMb[s];
    const uint32_t end = s + 1 < pic.sliceFirstMb.size() ? pic.sliceFirstMb[s + 1] : pairs;
    BitWriter bw;
    bw.Ue(first);
    bw.Ue(7);
    bw.Ue(0);
    bw.U(4, 0);  // frame_num
    bw.U(1, 0);  // field_pic_flag
    bw.Ue(pic.idrPicId);
    bw.U(4, 0);
    bw.U(1, 0);
    bw.U(1, 0);
    bw.Se(s < pic.sliceQpDelta.size() ? pic.sliceQpDelta[s] : 0);
    bw.Ue(1);
    // Slice bounds count pairs, so addresses are doubled: pairs 3 and 4 are macroblocks 6..9.
    for (uint32_t a = 2 * first; a < 2 * end; ++a) {
      if (pic.dropLastBottom && s + 1 == pic.sliceFirstMb.size() && a + 1 == 2 * end) break;
      // The field flag is sent once per pair, ahead of the top macroblock. Pairs beyond the end of
      // fieldPairs are frame-coded.
      if ((a & 1) == 0) bw.U(1, a / 2 < pic.fieldPairs.size() && pic.fieldPairs[a / 2] ? 1 : 0);
      const SyntheticMb& mb = pic.mbs[a];
      if (!mb.pcm) std::abort();
      bw.Ue(25);
      // I_PCM samples start on a byte boundary, so zero bits fill the gap after mb_type.
      bw.AlignZeros();
      for (uint16_t v : mb.pcmSamples) bw.U(pic.bitDepth, v);
    }
    bw.TrailingBits();
    slices.push_back(MakeNal(3, 5, bw.Data()));
  }
  return slices;
}

}  // namespace

std::vector<std::vector<uint8_t>> WriteSyntheticSlices(const SyntheticPicture& pic) {
  if (pic.mbaff) return WriteMbaffPcmSlices(pic);
  const Geometry g(pic);
  const uint32_t n = pic.widthMbs * pic.heightMbs;
  const uint32_t perComponent = pic.chromaFormat == 1 ? 4 : 8;
  const uint32_t dcKind = pic.chromaFormat == 1 ? kWriteDc420 : kWriteDc422;
  // Covers the whole picture and is not reset per slice; Geometry::Neighbour keeps entries of
  // other slices out of reach.
  std::vector<MbState> st(n);
  std::vector<std::vector<uint8_t>> slices;
  for (uint32_t s = 0; s < pic.sliceFirstMb.size(); ++s) {
    const uint32_t first = pic.sliceFirstMb[s];
    const uint32_t end = s + 1 < pic.sliceFirstMb.size() ? pic.sliceFirstMb[s + 1] : n;
    BitWriter bw;
    bw.Ue(first);
    bw.Ue(7);  // slice_type: I, all slices
    bw.Ue(0);  // pic_parameter_set_id
    bw.U(4, 0);  // frame_num
    bw.Ue(pic.idrPicId);
    bw.U(4, 0);  // pic_order_cnt_lsb
    bw.U(1, 0);  // no_output_of_prior_pics_flag
    bw.U(1, 0);  // long_term_reference_flag
    bw.Se(s < pic.sliceQpDelta.size() ? pic.sliceQpDelta[s] : 0);
    bw.Ue(1);  // disable_deblocking_filter_idc
    for (uint32_t a = first; a < end; ++a) {
      const SyntheticMb& mb = pic.mbs[a];
      MbState& me = st[a];
      me = MbState();
      me.slice = s;
      if (mb.pcm) {
        me.pcm = true;
        bw.Ue(25);
        bw.AlignZeros();
        for (uint16_t v : mb.pcmSamples) bw.U(pic.bitDepth, v);
        continue;
      }
      if (mb.mbTypeCode >= 0) {
        // Nothing more is written for this macroblock, and its state keeps zero counts and DC
        // modes for its neighbours.
        bw.Ue(static_cast<uint32_t>(mb.mbTypeCode));
        continue;
      }
      bw.Ue(0);  // I_NxN
      if (mb.intra4x4) {
        bw.U(1, 0);
        for (int i = 0; i < 16; ++i) bw.U(1, 1);
        bw.Ue(mb.chromaMode);
        bw.Ue(CbpCodeNum(pic.chromaFormat, 0));
        continue;
      }
      if (pic.transform8x8Mode) bw.U(1, 1);
      for (uint32_t b8 = 0; b8 < 4; ++b8) {
        const uint32_t predicted = PredictedMode(g, st, a, b8);
        const uint32_t mode = mb.lumaMode[b8];
        me.mode[b8] = static_cast<uint8_t>(mode);
        if (mode == predicted) {
          bw.U(1, 1);
        } else {
          bw.U(1, 0);
          // The predicted mode has its own flag, so modes above it move down by one to fit 3 bits:
          // with 2 predicted, mode 5 is sent as 4 and mode 1 as 1.
          bw.U(3, mode < predicted ? mode : mode - 1);
        }
      }
      bw.Ue(mb.chromaMode);
      // The override changes the codeNum alone; what follows still depends on mb.cbp.
      bw.Ue(mb.cbpCodeNum >= 0 ? static_cast<uint32_t>(mb.cbpCodeNum) : CbpCodeNum(pic.chromaFormat, mb.cbp));
      if (mb.cbp == 0) continue;
      bw.Se(mb.qpDelta);
      for (uint32_t b8 = 0; b8 < 4; ++b8) {
        if (!(mb.cbp & (1u << b8))) continue;
        for (uint32_t i4x4 = 0; i4x4 < 4; ++i4x4) {
          int32_t list[16];
          // CAVLC splits an 8x8 block into four interleaved lists: list 1 takes scan positions 1,
          // 5, 9 and so on up to 61.
          for (uint32_t k = 0; k < 16; ++k) list[k] = mb.luma[b8][4 * k + i4x4];
          const uint32_t blk = 4 * b8 + i4x4;
          me.totalCoeff[blk] = WriteResidualBlock(bw, LumaClass(g, st, a, blk), list, 16);
        }
      }
      if (mb.cbp < 16) continue;
      // Both components' DC lists come before any AC list. Their counts are stored but play no
      // part in choosing later tables.
      for (uint32_t c = 0; c < 2; ++c)
        me.totalCoeff[16 + c] = WriteResidualBlock(bw, dcKind, mb.chromaDc[c], perComponent);
      if (mb.cbp < 32) continue;
      // The + 1 skips the unused index 0, leaving the 15 AC levels. Each count must be stored
      // before the next block, whose class may depend on it.
      for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < perComponent; ++k)
          me.totalCoeff[18 + c * perComponent + k] = WriteResidualBlock(
              bw, ChromaClass(g, st, a, c, k, perComponent), mb.chromaAc[c][k] + 1, 15);
    }
    if (s + 1 == pic.sliceFirstMb.size()) {
      // These macroblocks run past the picture's last address, have no entry in st, and signal
      // every mode as predicted.
      for (uint32_t i = 0; i < pic.extraMbs; ++i) {
        bw.Ue(0);
        if (pic.transform8x8Mode) bw.U(1, 1);
        for (int b8 = 0; b8 < 4; ++b8) bw.U(1, 1);
        bw.Ue(0);
        bw.Ue(CbpCodeNum(pic.chromaFormat, 0));
      }
    }
    bw.TrailingBits();
    slices.push_back(MakeNal(3, 5, bw.Data()));
  }
  return slices;
}

// Parameter sets go first because the slices cannot be parsed without them.
std::vector<uint8_t> WriteSyntheticStream(const SyntheticPicture& pic) {
  std::vector<uint8_t> out = WriteSyntheticSps(pic);
  const std::vector<uint8_t> pps = WriteSyntheticPps(pic);
  out.insert(out.end(), pps.begin(), pps.end());
  for (const auto& s : WriteSyntheticSlices(pic)) out.insert(out.end(), s.begin(), s.end());
  return out;
}

}  // namespace avcitest
