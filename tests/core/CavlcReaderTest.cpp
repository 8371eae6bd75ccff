// The CAVLC code readers in isolation: the lookup tables against the plain
// table search over every bit pattern, levels and their escapes, whole
// coefficient lists written by the test writer, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "H264IFrameDecoder/H264CoreCodec/CavlcSliceData.h"
#include "H264IFrameDecoder/H264CoreCodec/CavlcTables.h"
#include "tests/support/CavlcWriter.h"

namespace {

using avcitest::BitWriter;

// A reader over some bytes (the four readable zero bytes appended).
struct Reader {
  std::vector<uint8_t> buf;
  H264_DECODER_STRUCTURE s{};
  explicit Reader(std::vector<uint8_t> bytes, bool stopBit = false) : buf(std::move(bytes)) {
    if (stopBit) buf.push_back(0x80);
    const uint32_t n = static_cast<uint32_t>(buf.size());
    buf.resize(buf.size() + 4, 0);
    InitBitReader(nullptr, &s, buf.data(), n);
  }
  static Reader Of(const BitWriter& bw) { return Reader(bw.Data()); }
  static Reader Window(uint32_t w16) {
    return Reader({static_cast<uint8_t>(w16 >> 8), static_cast<uint8_t>(w16), 0, 0});
  }
  uint64_t Pos() const { return BitPosition(&s); }
};

BitWriter Bits(const std::string& bits) {
  BitWriter bw;
  for (char c : bits)
    if (c == '0' || c == '1') bw.U(1, c == '1');
  return bw;
}

// ---------------------------------------------------------------------------
// Lookup tables against the plain search, every 16-bit window.
// ---------------------------------------------------------------------------

TEST(CavlcCoeffToken, LookupAgreesWithSearchForEveryWindow) {
  for (uint32_t kind = 0; kind < 6; ++kind) {
    uint32_t matched = 0;
    for (uint32_t w = 0; w < 65536; ++w) {
      Reader fast = Reader::Window(w), plain = Reader::Window(w);
      uint32_t t1 = 99, tc = 99, pt1 = 77, ptc = 77;
      const int32_t rf = CavlcReadCoeffTokenFast(&fast.s, kind, &t1, &tc);
      int32_t rp;
      if (kind < 3) {
        rp = ReadCoeffToken(nullptr, &plain.s, &kCoeffTokenLength[kind][0][0], &kCoeffTokenCode[kind][0][0],
                            17, 4, kCavlcLookup.coeffTokenFast[kind], &pt1, &ptc);
      } else if (kind == 3) {
        // six bits: TotalCoeff - 1 and TrailingOnes, 000011 for no coefficient
        const uint32_t v = w >> 10;
        ptc = v == 3 ? 0 : (v >> 2) + 1;
        pt1 = v == 3 ? 0 : v & 3;
        rp = pt1 > ptc ? -32 : 1;
        SkipBits(&plain.s, 6);
      } else {
        rp = ReadChromaDcCoeffToken(nullptr, &plain.s,
                                    kind == 4 ? kChromaDc422CoeffToken : kChromaDc420CoeffToken,
                                    kind == 4 ? 30 : 14, &pt1, &ptc);
      }
      ASSERT_EQ(rf, rp) << "kind " << kind << " window " << w;
      if (rp != 1) continue;
      ++matched;
      ASSERT_EQ(t1, pt1) << "kind " << kind << " window " << w;
      ASSERT_EQ(tc, ptc) << "kind " << kind << " window " << w;
      ASSERT_EQ(fast.Pos(), plain.Pos()) << "kind " << kind << " window " << w;
    }
    EXPECT_GT(matched, 60000u) << "kind " << kind;
  }
}

TEST(CavlcCoeffToken, KnownCodes) {
  struct Case {
    uint32_t kind;
    const char* bits;
    uint32_t t1, tc;
  } cases[] = {
      {0, "1", 0, 0},
      {0, "01", 1, 1},
      {0, "001", 2, 2},
      {0, "00011", 3, 3},
      {0, "0000 0000 111", 0, 5},            // an 11-bit code through the second level
      {0, "0000 0000 0000 1000", 3, 16},      // the longest codes
      {0, "0000 0000 0000 0100", 0, 16},
      {1, "11", 0, 0},
      {1, "0000 0000 0010 01", 0, 15},
      {2, "1111", 0, 0},
      {2, "0000 0000 01", 0, 16},
      {3, "0000 11", 0, 0},
      {3, "0000 00", 0, 1},
      {3, "1111 11", 3, 16},
      {4, "1", 0, 0},
      {4, "0000 0000 0011 1", 0, 8},          // chroma DC 4:2:2, 13 bits
      {5, "01", 0, 0},
      {5, "0000 000", 3, 4},
  };
  for (const Case& c : cases) {
    BitWriter bw = Bits(c.bits);
    const uint64_t len = bw.BitCount();
    bw.U(16, 0xA5A5);
    Reader r = Reader::Of(bw);
    uint32_t t1 = 0, tc = 0;
    ASSERT_EQ(CavlcReadCoeffTokenFast(&r.s, c.kind, &t1, &tc), 1) << c.bits;
    EXPECT_EQ(t1, c.t1) << c.bits;
    EXPECT_EQ(tc, c.tc) << c.bits;
    EXPECT_EQ(r.Pos(), len) << c.bits;
  }
}

TEST(CavlcCoeffToken, Refusals) {
  struct Case {
    uint32_t kind;
    const char* bits;
  } cases[] = {
      {3, "0000 10"},                  // TotalCoeff 1 with TrailingOnes 2
      {3, "0001 11"},                  // TotalCoeff 2 with TrailingOnes 3
      {0, "0000 0000 0000 0000"},      // no code of class 0 begins with 15 zeros
      {1, "0000 0000 0000 0000"},
      {2, "0000 0000 0000 0000"},
      {4, "0000 0000 0000 0000"},
  };
  for (const Case& c : cases) {
    BitWriter bw = Bits(c.bits);
    bw.U(16, 0);
    Reader r = Reader::Of(bw);
    uint32_t t1 = 0, tc = 0;
    EXPECT_EQ(CavlcReadCoeffTokenFast(&r.s, c.kind, &t1, &tc), -32) << c.kind << " " << c.bits;
  }
}

TEST(CavlcTotalZerosRunBefore, LookupAgreesWithSearchForEveryWindow) {
  struct Table {
    uint32_t kind, rows, entries;
    const uint32_t* lengths;
    const uint32_t* codes;
  } tables[] = {
      {0, 15, 16, &kTotalZeros4x4Length[0][0], &kTotalZeros4x4Code[0][0]},
      {4, 7, 8, &kTotalZerosDc422Length[0][0], &kTotalZerosDc422Code[0][0]},
      {5, 3, 4, &kTotalZerosDc420Length[0][0], &kTotalZerosDc420Code[0][0]},
  };
  for (const Table& t : tables) {
    for (uint32_t tc = 1; tc <= t.rows; ++tc) {
      for (uint32_t w = 0; w < 65536; w += 7) {
        Reader fast = Reader::Window(w), plain = Reader::Window(w);
        uint32_t tz = 99, ptz = 77;
        const int32_t rf = CavlcReadTotalZerosFast(&fast.s, t.kind, tc, &tz);
        const int32_t rp = ReadTotalZeros(nullptr, &plain.s, t.lengths + (tc - 1) * t.entries,
                                          t.codes + (tc - 1) * t.entries, t.entries, &ptz);
        ASSERT_EQ(rf, rp) << "kind " << t.kind << " tc " << tc << " window " << w;
        if (rp != 1) continue;
        ASSERT_EQ(tz, ptz) << "kind " << t.kind << " tc " << tc << " window " << w;
        ASSERT_EQ(fast.Pos(), plain.Pos());
      }
    }
  }
  for (uint32_t zerosLeft = 1; zerosLeft <= 16; ++zerosLeft) {
    const uint32_t row = (zerosLeft < 7 ? zerosLeft : 7) - 1;
    for (uint32_t w = 0; w < 65536; w += 3) {
      Reader fast = Reader::Window(w), plain = Reader::Window(w);
      uint32_t run = 99, prun = 77;
      const int32_t rf = CavlcReadRunBeforeFast(&fast.s, zerosLeft, &run);
      const int32_t rp = ReadRunBefore(nullptr, &plain.s, kRunBeforeLength[row], kRunBeforeCode[row], &prun);
      ASSERT_EQ(rf, rp) << "zerosLeft " << zerosLeft << " window " << w;
      if (rp != 1) continue;
      ASSERT_EQ(run, prun);
      ASSERT_EQ(fast.Pos(), plain.Pos());
    }
  }
}

TEST(CavlcTotalZerosRunBefore, LongestCodesAndMissingCodes) {
  uint32_t v = 0;
  // zerosLeft > 6: ten zeros and a one is run_before 14 (11 bits)
  Reader r1 = Reader::Of(Bits("0000 0000 001"));
  ASSERT_EQ(CavlcReadRunBeforeFast(&r1.s, 7, &v), 1);
  EXPECT_EQ(v, 14u);
  EXPECT_EQ(r1.Pos(), 11u);
  Reader r2 = Reader::Of(Bits("0000 0000 0000"));
  EXPECT_EQ(CavlcReadRunBeforeFast(&r2.s, 9, &v), -35);
  // TotalCoeff 1: nine zeros begin no total_zeros code
  Reader r3 = Reader::Of(Bits("0000 0000 0"));
  EXPECT_EQ(CavlcReadTotalZerosFast(&r3.s, 0, 1, &v), -34);
  Reader r4 = Reader::Of(Bits("0000 0000 1"));
  ASSERT_EQ(CavlcReadTotalZerosFast(&r4.s, 0, 1, &v), 1);
  EXPECT_EQ(v, 15u);
}

// ---------------------------------------------------------------------------
// Levels
// ---------------------------------------------------------------------------

TEST(CavlcLevel, PrefixSuffixAndEscapes) {
  struct Case {
    uint32_t suffixLength;
    const char* bits;
    int32_t level;
  } cases[] = {
      {0, "1", 1},
      {0, "01", -1},
      {0, "001", 2},
      {0, "0000 0000 0000 01", -7},                         // level_prefix 13
      {0, "0000 0000 0000 001 0000", 8},                    // 14: 4-bit suffix
      {0, "0000 0000 0000 001 1111", -15},
      {0, "0000 0000 0000 0001 0000 0000 0000", 16},        // 15: 12-bit suffix, levelCode 30
      {0, "0000 0000 0000 0001 1111 1111 1111", -2063},
      {0, "0000 0000 0000 0000 1 0000 0000 0000 0", 2064},  // 16: 13 bits, + 4096
      {1, "1 0", 1},
      {1, "1 1", -1},
      {1, "01 1", -2},
      {1, "0000 0000 0000 001 1", -15},                     // prefix 14 takes the normal suffix
      {1, "0000 0000 0000 0001 0000 0000 0001", -16},       // (15 << 1) + 1
      {6, "1 111111", -32},
      {6, "0000 0000 0000 001 000000", 449},                // (14 << 6) = 896
  };
  for (const Case& c : cases) {
    BitWriter bw = Bits(c.bits);
    const uint64_t len = bw.BitCount();
    bw.U(8, 0xFF);
    Reader r = Reader::Of(bw);
    int32_t level = 0;
    const int32_t res = c.suffixLength == 0 ? ReadLevel0(nullptr, &r.s, 21, &level)
                                            : ReadLevel(nullptr, &r.s, c.suffixLength, 21, &level);
    ASSERT_EQ(res, 1) << c.bits;
    EXPECT_EQ(level, c.level) << c.bits;
    EXPECT_EQ(r.Pos(), len) << c.bits;
  }
}

// The lookup of the short level codes against the prefix and suffix read
// (ReadLevel), every 8-bit window of every row: level, length and the
// suffixLength that follows.
TEST(CavlcLevel, ShortCodeLookupAgreesWithPrefixAndSuffix) {
  uint32_t entries = 0;
  for (uint32_t row = 0; row < 9; ++row) {
    const uint32_t suffixLength = row < 7 ? row : row - 7;
    for (uint32_t w = 0; w < 256; ++w) {
      BitWriter bw;
      bw.U(8, w);
      bw.U(32, 0xFFFFFFFFu);
      Reader r = Reader::Of(bw);
      int32_t level = 0;
      ASSERT_EQ(ReadLevel(nullptr, &r.s, suffixLength, 21, &level), 1);
      const uint32_t e = kCavlcLookup.level[row][w];
      if (e == 0) {
        EXPECT_GT(r.Pos(), 8u) << "row " << row << " window " << w;
        continue;
      }
      ++entries;
      ASSERT_EQ(r.Pos(), e & 15u) << "row " << row << " window " << w;
      int32_t code = level > 0 ? 2 * level - 2 : -2 * level - 1;
      if (row >= 7) code += 2;
      const int32_t expected = (code & 1) ? -((code + 1) >> 1) : (code + 2) >> 1;
      EXPECT_EQ(static_cast<int8_t>(e >> 8), expected) << "row " << row << " window " << w;
      uint32_t next = suffixLength == 0 ? 1 : suffixLength;
      const int32_t magnitude = expected < 0 ? -expected : expected;
      if (next < 6 && magnitude > (3 << (next - 1))) ++next;
      EXPECT_EQ((e >> 4) & 7u, next) << "row " << row << " window " << w;
    }
  }
  EXPECT_GT(entries, 9u * 128u);  // every row covers most windows
}

TEST(CavlcLevel, PrefixBoundedAtElevenPlusBitDepth) {
  // The largest prefix a 10-bit stream can carry (21) decodes, with its 18-bit
  // suffix; 22 fails with -33 before reading a suffix.
  for (uint32_t suffixLength = 0; suffixLength <= 6; ++suffixLength) {
    BitWriter ok;
    ok.U(22, 1);  // 21 zeros and the 1
    ok.U(18, 0x3FFFF);
    Reader r = Reader::Of(ok);
    int32_t level = 0;
    ASSERT_EQ(ReadLevel(nullptr, &r.s, suffixLength, 21, &level), 1);
    const int32_t code = static_cast<int32_t>((15u << suffixLength) + (suffixLength == 0 ? 15 : 0) +
                                              0x3FFFF + (1u << 18) - 4096);
    EXPECT_EQ(level, (code & 1) ? -((code + 1) >> 1) : (code + 2) >> 1);
    EXPECT_EQ(r.Pos(), 40u);

    BitWriter bad;
    bad.U(23, 1);
    bad.U(19, 0);
    Reader rb = Reader::Of(bad);
    EXPECT_EQ(ReadLevel(nullptr, &rb.s, suffixLength, 21, &level), -33);
  }
  // 8-bit samples: 19 is the bound
  BitWriter b8;
  b8.U(21, 1);  // prefix 20
  b8.U(17, 0);
  Reader r8 = Reader::Of(b8);
  int32_t level = 0;
  EXPECT_EQ(ReadLevel0(nullptr, &r8.s, 19, &level), -33);
}

TEST(CavlcLevel, ZerosPastTheDataEndInBoundedTime) {
  // Nothing but zero bits (the reader yields zeros past the buffer): refused.
  Reader r(std::vector<uint8_t>(2, 0));
  int32_t level = 0;
  EXPECT_EQ(ReadLevel(nullptr, &r.s, 3, 21, &level), -33);
}

// ---------------------------------------------------------------------------
// Whole lists: the writer's encoding decodes back.
// ---------------------------------------------------------------------------

struct ListCase {
  uint32_t kind, maxNumCoeff;
};

// offset: the list starts after that many one bits (the reader's fill level
// at the list differs with it).
void ExpectRoundTrip(uint32_t kind, uint32_t maxNumCoeff, const int32_t* coeff, const std::string& what,
                     uint32_t offset = 0) {
  BitWriter bw;
  if (offset != 0) bw.U(offset, (1u << offset) - 1u);
  const uint32_t written = avcitest::WriteResidualBlock(bw, kind, coeff, maxNumCoeff);
  const uint64_t len = bw.BitCount();
  bw.U(32, 0xFFFFFFFFu);
  Reader r = Reader::Of(bw);
  if (offset != 0) SkipBits(&r.s, offset);
  int32_t levels[16];
  uint32_t runs[16], tc = 99;
  ASSERT_EQ(CavlcDecodeResidualList(&r.s, kind, maxNumCoeff, 21, levels, runs, &tc), 1) << what;
  ASSERT_EQ(tc, written) << what;
  ASSERT_EQ(r.Pos(), len) << what;
  int32_t rebuilt[16] = {};
  int32_t p = -1;
  for (uint32_t i = 0; i < tc; ++i) {
    p += static_cast<int32_t>(runs[i]) + 1;
    ASSERT_LT(p, static_cast<int32_t>(maxNumCoeff)) << what;
    rebuilt[p] = levels[i];
  }
  for (uint32_t i = 0; i < maxNumCoeff; ++i) ASSERT_EQ(rebuilt[i], coeff[i]) << what << " position " << i;
}

// A random list: each coefficient present with a chance of density / 5,
// magnitudes mostly small, some escapes.
void RandomList(std::mt19937& rng, uint32_t maxNumCoeff, int32_t* coeff) {
  const uint32_t density = rng() % 5;
  for (uint32_t i = 0; i < maxNumCoeff; ++i) {
    coeff[i] = 0;
    if (rng() % 5 >= density) continue;
    const uint32_t r = rng() % 100;
    const int32_t mag = r < 50 ? 1 : r < 80 ? 2 + rng() % 4 : r < 97 ? 6 + rng() % 200 : 1000 + rng() % 60000;
    coeff[i] = (rng() & 1) ? -mag : mag;
  }
}

TEST(CavlcResidualList, RandomListsRoundTrip) {
  const ListCase kinds[] = {{0, 16}, {1, 16}, {2, 16}, {3, 16}, {0, 15}, {2, 15}, {3, 15}, {4, 8}, {5, 4}};
  std::mt19937 rng(1234);
  for (const ListCase& k : kinds) {
    for (int iter = 0; iter < 3000; ++iter) {
      int32_t coeff[16] = {};
      RandomList(rng, k.maxNumCoeff, coeff);
      ExpectRoundTrip(k.kind, k.maxNumCoeff, coeff,
                      "kind " + std::to_string(k.kind) + " max " + std::to_string(k.maxNumCoeff) + " iter " +
                          std::to_string(iter));
    }
  }
}

// The parse refills once for total_zeros and every run_before of a list, and
// not at all after trailing ones alone: every placement of levels +-1 (the
// longest run_before sequences), those of up to three levels at every fill
// level of the reader.
TEST(CavlcResidualList, EveryPlacementOfOnesRoundTrips) {
  const ListCase kinds[] = {{0, 16}, {3, 16}, {1, 15}, {4, 8}, {5, 4}};
  for (const ListCase& k : kinds) {
    for (uint32_t mask = 1; mask < (1u << k.maxNumCoeff); ++mask) {
      int32_t coeff[16] = {};
      for (uint32_t i = 0; i < k.maxNumCoeff; ++i)
        if (mask & (1u << i)) coeff[i] = ((mask * 2654435761u) >> (i + 7)) & 1u ? -1 : 1;
      const bool few = __builtin_popcount(mask) <= 3;
      for (uint32_t offset = few ? 0 : mask % 8; offset < (few ? 8u : mask % 8 + 1); ++offset) {
        ExpectRoundTrip(k.kind, k.maxNumCoeff, coeff,
                        "kind " + std::to_string(k.kind) + " mask " + std::to_string(mask), offset);
        if (HasFatalFailure()) return;
      }
    }
  }
}

struct ListResult {
  int32_t result;
  uint32_t tc;
  int32_t levels[16];
  uint32_t runs[16];
  uint64_t pos;
};

// The list after `prefix` bits of bytes, parsed with the reader's window
// holding 56 - prefix valid bits (64 - prefix in a short buffer; no refill
// after the prefix), or refilled to 56 or more first.
ListResult ParseAfter(const std::vector<uint8_t>& bytes, uint32_t prefix, uint32_t kind, uint32_t maxNumCoeff,
                      bool refill) {
  Reader r(bytes);
  EXPECT_EQ(r.s.bits.avail, bytes.size() >= 4 ? 56 : 64);
  BitReaderSkip(r.s.bits, prefix);
  if (refill) BitReaderRefill(r.s.bits);
  ListResult out{};
  out.tc = 99;
  out.result = CavlcDecodeResidualList(&r.s, kind, maxNumCoeff, 21, out.levels, out.runs, &out.tc);
  out.pos = r.Pos();
  return out;
}

// The block parse refills at its start only when fewer bits are valid than
// its token, signs and first level can take: from any fill level of the
// window, and with the data cut at any bit near the list's end, it decodes
// as from a refilled window.
TEST(CavlcResidualList, AnyFillLevelDecodesAsARefilledWindow) {
  const ListCase kinds[] = {{0, 16}, {1, 16}, {2, 16}, {3, 16}, {0, 15}, {4, 8}, {5, 4}};
  std::mt19937 rng(4321);
  uint32_t compared = 0, failing = 0;
  for (const ListCase& k : kinds) {
    for (int iter = 0; iter < 60; ++iter) {
      int32_t coeff[16];
      RandomList(rng, k.maxNumCoeff, coeff);
      for (uint32_t prefix = 0; prefix <= 56; ++prefix) {
        BitWriter bw;
        for (uint32_t i = 0; i < prefix; ++i) bw.U(1, (i * 5 >> 1) & 1u);
        avcitest::WriteResidualBlock(bw, k.kind, coeff, k.maxNumCoeff);
        const uint64_t end = bw.BitCount();
        // whole, then cut at each of the last 40 bits (the rest zero)
        for (uint64_t cut = end + 1; cut-- > (end > prefix + 40 ? end - 40 : prefix);) {
          std::vector<uint8_t> bytes(bw.Data().begin(), bw.Data().begin() + static_cast<long>((cut + 7) / 8));
          if (cut % 8 != 0) bytes.back() &= static_cast<uint8_t>(0xFF00u >> (cut % 8));
          const std::string what = "kind " + std::to_string(k.kind) + " iter " + std::to_string(iter) +
                                   " prefix " + std::to_string(prefix) + " cut " + std::to_string(cut);
          const ListResult low = ParseAfter(bytes, prefix, k.kind, k.maxNumCoeff, false);
          const ListResult full = ParseAfter(bytes, prefix, k.kind, k.maxNumCoeff, true);
          ASSERT_EQ(low.result, full.result) << what;
          ++compared;
          if (full.result != 1) {
            ++failing;
            continue;
          }
          ASSERT_EQ(low.tc, full.tc) << what;
          ASSERT_EQ(low.pos, full.pos) << what;
          for (uint32_t i = 0; i < full.tc; ++i) {
            ASSERT_EQ(low.levels[i], full.levels[i]) << what << " level " << i;
            ASSERT_EQ(low.runs[i], full.runs[i]) << what << " run " << i;
          }
          if (cut == end) {
            ASSERT_EQ(full.pos, end) << what;
          }
        }
      }
    }
  }
  // the cuts leave both decodable and refused lists
  EXPECT_GT(failing, compared / 20);
  EXPECT_LT(failing, compared - compared / 10);
}

TEST(CavlcResidualList, Extremes) {
  struct Case {
    const char* what;
    uint32_t kind, maxNumCoeff;
    std::vector<int32_t> coeff;
  } cases[] = {
      {"empty", 0, 16, {}},
      {"full block, no total_zeros", 1, 16, {5, -3, 2, 2, 1, -1, 4, 9, -7, 1, 1, 2, 3, -1, 1, -1}},
      {"full AC block", 2, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"full chroma DC 4:2:2", 4, 8, {1, -1, 1, -1, 2, -2, 3, 300}},
      {"trailing ones only", 0, 16, {0, 0, 1, 0, -1, 0, 0, 1}},
      {"three trailing ones then a 1 that is a level", 0, 16, {1, 1, -1, 1}},
      {"last position only", 0, 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}},
      {"first position only", 3, 16, {-2}},
      {"eleven levels start suffixLength at 1", 0, 16, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"zerosLeft above 6, long run", 0, 16, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}},
      {"escape levels", 0, 16, {32767, -32768, 4100, -12000, 20000}},
  };
  for (const Case& c : cases) {
    int32_t coeff[16] = {};
    for (size_t i = 0; i < c.coeff.size(); ++i) coeff[i] = c.coeff[i];
    ExpectRoundTrip(c.kind, c.maxNumCoeff, coeff, c.what);
  }
}

// Levels across the code boundaries of every suffixLength (level_prefix 13,
// 14, 15 and 16 and the short codes' limit), each as the first level of a
// list and after levels that raise suffixLength to 1..6, at several fill
// levels of the reader: the in-line codes of the list parse against the
// writer.
TEST(CavlcResidualList, LevelsAtEveryCodeBoundaryRoundTrip) {
  const int32_t leads[][3] = {{0, 0, 0}, {2, 0, 0}, {5, 0, 0}, {5, 9, 0}, {5, 14, 30}, {5, 30, 60}, {40, 90, 200}};
  std::vector<int32_t> targets;
  for (int32_t m = 1; m <= 300; ++m) targets.push_back(m);
  for (int32_t m = 301; m <= 4200; m += 7) targets.push_back(m);
  for (int32_t m : {2063, 2064, 2065, 4110, 4111, 4112, 8000, 32767}) targets.push_back(m);
  uint32_t n = 0;
  for (const auto& lead : leads) {
    for (int32_t t : targets) {
      for (int32_t sign : {1, -1}) {
        // scan order: the target first, so that it is coded after the leads
        int32_t coeff[16] = {};
        coeff[0] = sign * t;
        uint32_t k = 1;
        for (int32_t l : lead)
          if (l != 0) coeff[k++] = (t & 1) ? -l : l;
        const uint32_t offset = n++ % 8;
        ExpectRoundTrip(0, 16, coeff, "target " + std::to_string(sign * t) + " after " + std::to_string(k - 1), offset);
        if (HasFatalFailure()) return;
        // more than ten levels: suffixLength starts at 1
        int32_t many[16] = {};
        many[0] = sign * t;
        for (uint32_t i = 1; i < 12; ++i) many[i] = i < k ? coeff[i] : 2;
        ExpectRoundTrip(1, 16, many, "target " + std::to_string(sign * t) + " in eleven", offset);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(CavlcResidualList, Refusals) {
  int32_t levels[16];
  uint32_t runs[16], tc = 0;
  // TotalCoeff 16 in a 15-coefficient AC list
  {
    BitWriter bw;
    bw.U(6, (15u << 2) | 0);  // nC >= 8: TotalCoeff 16, TrailingOnes 0
    bw.U(32, 0xFFFFFFFFu);
    Reader r = Reader::Of(bw);
    EXPECT_EQ(CavlcDecodeResidualList(&r.s, 3, 15, 21, levels, runs, &tc), -1);
  }
  // TotalCoeff 1 + total_zeros 15 in a 15-coefficient list
  {
    BitWriter bw;
    bw.U(kCoeffTokenLength[0][1][1], kCoeffTokenCode[0][1][1]);  // one trailing one
    bw.U(1, 0);                                                // its sign
    bw.U(kTotalZeros4x4Length[0][15], kTotalZeros4x4Code[0][15]);
    bw.U(16, 0xFFFF);
    Reader r = Reader::Of(bw);
    EXPECT_EQ(CavlcDecodeResidualList(&r.s, 0, 15, 21, levels, runs, &tc), -1);
  }
  // run_before 14 with only 7 zeros left
  {
    BitWriter bw;
    bw.U(kCoeffTokenLength[0][2][2], kCoeffTokenCode[0][2][2]);  // two trailing ones
    bw.U(2, 0);
    bw.U(kTotalZeros4x4Length[1][7], kTotalZeros4x4Code[1][7]);
    bw.U(11, 1);  // run_before 14
    bw.U(16, 0xFFFF);
    Reader r = Reader::Of(bw);
    EXPECT_EQ(CavlcDecodeResidualList(&r.s, 0, 16, 21, levels, runs, &tc), -1);
  }
  // a level_prefix beyond the bound
  {
    BitWriter bw;
    bw.U(kCoeffTokenLength[0][0][1], kCoeffTokenCode[0][0][1]);
    bw.U(24, 1);
    Reader r = Reader::Of(bw);
    EXPECT_EQ(CavlcDecodeResidualList(&r.s, 0, 16, 21, levels, runs, &tc), -33);
  }
}

}  // namespace
