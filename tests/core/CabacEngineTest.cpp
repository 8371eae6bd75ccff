// The CABAC engine: context initialisation, decision/bypass/terminate bins
// against a reference arithmetic encoder, the helpers and the bounds of its
// reads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "tests/support/CabacEncoder.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacEngine.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacReader.h"
#include "H264IFrameDecoder/H264CoreCodec/CabacTables.h"

namespace {

using avcitest::CabacEncoder;

// The engine over `payload`, which follows `headerBits` bits of slice header
// (ones) in an RBSP of exactly those bytes (plus the reader's four zero bytes).
struct EngineOver {
  std::vector<uint8_t> buffer;
  H264_DECODER_STRUCTURE reader{};
  CabacEngine engine{};
  explicit EngineOver(const std::vector<uint8_t>& payload, uint32_t headerBits = 0) {
    const uint32_t headerBytes = (headerBits + 7) / 8;
    buffer.assign(headerBytes, 0xFF);
    buffer.insert(buffer.end(), payload.begin(), payload.end());
    const uint32_t length = static_cast<uint32_t>(buffer.size());
    buffer.resize(length + 4, 0);
    InitBitReader(nullptr, &reader, buffer.data(), length);
    for (uint32_t b = headerBits; b > 0;) {
      const uint32_t n = b > 16 ? 16 : b;
      ReadBits(&reader, n);
      b -= n;
    }
    CabacInitEngine(nullptr, &engine, &reader);
  }
};

struct InitCase {
  int32_t m, n, qp;
  uint8_t pStateIdx, valMPS;
};

TEST(CabacEngine, ContextInitialisationClipsAndRoundsDown) {
  const InitCase cases[] = {
      {0, 127, 26, 62, 1},    // preCtxState 127 clipped to 126
      {0, 126, 26, 62, 1},
      {0, -5, 26, 62, 0},     // clipped up to 1
      {0, 1, 26, 62, 0},
      {0, 63, 26, 0, 0},
      {0, 64, 26, 0, 1},
      {0, 40, 26, 23, 0},
      {0, 100, 26, 36, 1},
      {-1, 64, 1, 0, 0},      // (-1 * 1) >> 4 is -1: rounds towards minus infinity
      {-28, 127, 51, 26, 0},  // -1428 >> 4 = -90: 37
      {-28, 127, 60, 26, 0},  // QP above 51 acts as 51
      {20, -15, -12, 62, 0},  // negative QP acts as 0: -15 clipped to 1
      {20, -15, 0, 62, 0},
      {20, -15, 51, 15, 0},   // 1020 >> 4 = 63: 48
  };
  for (const InitCase& c : cases) {
    CabacContext ctx{0xFFFF};
    const int32_t mn[2] = {c.m, c.n};
    EXPECT_EQ(CabacInitContext(nullptr, c.qp, &ctx, mn), 1);
    EXPECT_EQ(CabacStateOf(ctx), c.pStateIdx) << "m " << c.m << " n " << c.n << " qp " << c.qp;
    EXPECT_EQ(CabacMpsOf(ctx), c.valMPS) << "m " << c.m << " n " << c.n << " qp " << c.qp;
  }
}

TEST(CabacEngine, StoreTakesTheStandardsValuesForItsSlots) {
  // A few slots of every kind against the standard's ctxIdx and its I-slice
  // (m, n) (Tables 9-12 to 9-25).
  struct Slot { uint32_t slot; int16_t ctxIdx; int32_t m, n; };
  const Slot slots[] = {
      {0, 3, 20, -15},   {8, 10, 7, 51},     {62, 60, 0, 41},    {66, 70, 0, 11},
      {70, 399, 31, 21}, {665, 68, 13, 41},  {666, 69, 3, 62},   {667, 64, -9, 83},
      {671, 73, -17, 127}, {682, 84, -30, 127},
      {73 + 74 * 2 + 0, 402, -17, 120},      // 8x8 significance, frame, first slot
      {73 + 74 * 2 + 15, 417, 23, -13},       // 8x8 last, frame
      {73 + 74 * 2 + 30, 436, -14, 106},     // 8x8 significance, field
      {73 + 74 * 2 + 64, 426, -3, 75},       // 8x8 level, first bin
      {73 + 74 * 5 + 60, 97, -1, 74},        // chroma DC coded_block_flag
      {73 + 74 * 6 + 0, 149, -8, 102},       // chroma DC significance
      {73 + 74 * 7 + 1, 152, -4, 75},        // chroma AC significance, from the second slot
      {73 + 74 * 6 + 60, 101, -4, 56},       // chroma AC coded_block_flag
  };
  for (const Slot& s : slots) {
    EXPECT_EQ(kCabacSlotCtxIdx[s.slot], s.ctxIdx) << "slot " << s.slot;
    EXPECT_EQ(kCabacInitMn[0][s.slot][0], s.m) << "slot " << s.slot;
    EXPECT_EQ(kCabacInitMn[0][s.slot][1], s.n) << "slot " << s.slot;
  }
  EXPECT_EQ(kCabacSlotCtxIdx[3], -1);
  EXPECT_EQ(kCabacInitMn[0][3][0], 0);
  EXPECT_EQ(kCabacInitMn[0][3][1], 64);
  EXPECT_EQ(kCabacRenormShift[1], 8);
  EXPECT_EQ(kCabacRenormShift[3], 7);
  EXPECT_EQ(kCabacRenormShift[255], 1);
  EXPECT_EQ(kCabacRenormShift[256], 0);
}

TEST(CabacEngine, DerivedTablesAgreeWithTheStandardTables) {
  // The decision's folded rows against rangeTabLPS, the transitions and
  // Table 9-43 as the standard gives them.
  for (uint32_t s = 0; s < 63; ++s) {
    for (uint32_t mps = 0; mps < 2; ++mps) {
      const CabacContext c = CabacContextOf(s, mps);
      EXPECT_EQ(CabacStateOf(c), s);
      EXPECT_EQ(CabacMpsOf(c), mps);
      const CabacStateRow& row = kCabacTables.rows[mps * 64 + s];
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(&row) - reinterpret_cast<const uint8_t*>(&kCabacTables), c.word);
      EXPECT_EQ(row.next[0], CabacWordOf(kCabacTransIdxMps[s], mps));
      EXPECT_EQ(row.next[1], CabacWordOf(kCabacTransIdxLps[s], s == 0 ? 1 - mps : mps));
      for (uint32_t q = 0; q < 4; ++q) {
        // A range of 128..255 (index 4 + q) and one of 256..511 (8 + 2q, 9 + 2q).
        for (uint32_t idx : {4 + q, 8 + 2 * q, 9 + 2 * q}) {
          const CabacLpsEntry& e = row.lps[idx - kCabacRowFirstQ];
          EXPECT_EQ(reinterpret_cast<const uint8_t*>(&e) - reinterpret_cast<const uint8_t*>(&row), static_cast<ptrdiff_t>(4 * idx));
          EXPECT_EQ(e.lps, kCabacRangeLps[s][q]);
          EXPECT_EQ(e.shift, kCabacRenormShift[kCabacRangeLps[s][q]]);
          EXPECT_EQ(e.shifted, kCabacRangeLps[s][q] << e.shift);
          EXPECT_GE(e.shifted, 256);
        }
      }
    }
  }
  // The 8x8 steps walk the significance slots from index 0's (slot 0) and
  // reach each index's last slot, from its own slot and from the next one;
  // the low byte of each step's address is its index.
  for (uint32_t f = 0; f < 2; ++f) {
    const uint8_t* sigInc = f ? kCabacSigInc8x8Field : kCabacSigInc8x8Frame;
    const CabacSteps8x8& steps = kCabacSteps8x8[f];
    int32_t slot = 0;
    for (uint32_t i = 0; i < 63; ++i) {
      EXPECT_EQ(slot, sigInc[i]) << f << " " << i;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(&steps.next[i]) & 0xFF, i);
      const int32_t last = static_cast<int32_t>(kResLastFrame + kCabacLastInc8x8[i]);
      EXPECT_EQ(slot + steps.last[i], last);
      slot += steps.next[i];
      EXPECT_EQ(slot + steps.lastFromNext[i], last);
    }
    EXPECT_EQ(slot, 0);
  }
}

// One bin of a random fixture: kind 0 decision, 1 bypass, 2 terminate 0.
struct Bin {
  int kind;
  uint32_t ctx;
  uint32_t value;
};

std::vector<Bin> RandomBins(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<Bin> bins;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t r = rng() % 100;
    Bin b{};
    b.kind = r < 80 ? 0 : (r < 97 ? 1 : 2);
    b.ctx = rng() % 8;
    // Skewed per context so that states move far from the middle.
    b.value = b.kind == 2 ? 0 : ((rng() % 100) < (b.ctx * 12 + 2) ? 1u : 0u);
    bins.push_back(b);
  }
  return bins;
}

// Eight contexts initialised at qp with m = m0 + i x mStep, n = n0 + i x
// nStep (into encCtx, copied to decCtx), and bins encoded over them,
// ended by a terminating 1.
struct ContextLine {
  int32_t m0, mStep, n0, nStep;
};
void EncodeBins(CabacEncoder& enc, const std::vector<Bin>& bins, CabacContext* encCtx, CabacContext* decCtx,
                int32_t qp, ContextLine line) {
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t mn[2] = {line.m0 + i * line.mStep, line.n0 + i * line.nStep};
    CabacInitContext(nullptr, qp, &encCtx[i], mn);
    decCtx[i] = encCtx[i];
  }
  for (const Bin& b : bins) {
    if (b.kind == 0) enc.Decision(&encCtx[b.ctx], b.value);
    if (b.kind == 1) enc.Bypass(b.value);
    if (b.kind == 2) enc.Terminate(0);
  }
  enc.Terminate(1);
}

TEST(CabacEngine, DecodesWhatTheEncoderWroteAndEndsAtTheStopBit) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::vector<Bin> bins = RandomBins(seed, 200 + seed * 97);
    CabacEncoder enc;
    CabacContext encCtx[8], decCtx[8];
    EncodeBins(enc, bins, encCtx, decCtx, static_cast<int32_t>(seed), {-20, 7, 20, 12});
    const uint32_t headerBits = seed % 17;
    EngineOver e(enc.Bytes(), headerBits);
    for (size_t i = 0; i < bins.size(); ++i) {
      const Bin& b = bins[i];
      uint32_t got = 0;
      if (b.kind == 0) got = CabacDecodeDecision(nullptr, &e.engine, &decCtx[b.ctx]);
      if (b.kind == 1) got = CabacDecodeBypass(nullptr, &e.engine);
      if (b.kind == 2) got = CabacDecodeTerminate(nullptr, &e.engine);
      ASSERT_EQ(got, b.value) << "seed " << seed << " bin " << i;
      ASSERT_GE(e.engine.codIRange, 256u);
      ASSERT_LE(e.engine.codIRange, 510u);
      ASSERT_LT(e.engine.codIOffset, e.engine.codIRange);
    }
    EXPECT_EQ(CabacDecodeTerminate(nullptr, &e.engine), 1u);
    // The last bit the engine takes is the rbsp_stop_one_bit.
    EXPECT_EQ(e.engine.bitPosition, enc.BitCount()) << "seed " << seed;
    EXPECT_EQ(e.engine.overrun, 0u);
    EXPECT_EQ(std::memcmp(encCtx, decCtx, sizeof encCtx), 0);
    // The register form run over the same data agrees bin for bin.
    EngineOver e2(enc.Bytes(), headerBits);
    CabacReader r;
    CabacReaderLoad(r, e2.engine);
    for (uint32_t i = 0; i < 8; ++i) {
      const int32_t mn[2] = {static_cast<int32_t>(i * 7) - 20, static_cast<int32_t>(20 + i * 12)};
      CabacInitContext(nullptr, static_cast<int32_t>(seed), &decCtx[i], mn);
    }
    for (const Bin& b : bins) {
      uint32_t got = b.kind == 0 ? CabacDecide(r, &decCtx[b.ctx]) : b.kind == 1 ? CabacBypass(r) : CabacTerminate(r);
      ASSERT_EQ(got, b.value);
    }
    EXPECT_EQ(CabacTerminate(r), 1u);
    EXPECT_EQ(CabacConsumed(r), enc.BitCount());
  }
}

// A top-up at any point between bins, as the block decoders run it,
// changes neither the bins nor the position: over random bins, with top-ups
// at random points, up to the end of slice data short enough that the
// near-end path runs too.
TEST(CabacEngine, TopUpBetweenAnyBinsChangesNothingDecoded) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const std::vector<Bin> bins = RandomBins(seed + 500, 20 + seed * 23);
    CabacEncoder enc;
    CabacContext encCtx[8], decCtx[8];
    EncodeBins(enc, bins, encCtx, decCtx, static_cast<int32_t>(seed % 52), {-30, 9, 30, 10});
    EngineOver e(enc.Bytes(), seed % 13);
    CabacReader r;
    CabacReaderLoad(r, e.engine);
    std::mt19937 rng(seed);
    uint32_t topUps = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
      if (rng() % 3 == 0) {
        const uint32_t consumed = CabacConsumed(r);
        const uint64_t offset = r.window >> r.bits;
        CabacTopUp(r);
        ++topUps;
        ASSERT_EQ(CabacConsumed(r), consumed) << "seed " << seed << " bin " << i;
        ASSERT_EQ(r.window >> r.bits, offset) << "seed " << seed << " bin " << i;
        ASSERT_GE(r.bits, 46) << "seed " << seed << " bin " << i;
        ASSERT_LE(r.bits, 53) << "seed " << seed << " bin " << i;
      }
      const Bin& b = bins[i];
      const uint32_t got = b.kind == 0 ? CabacDecide(r, &decCtx[b.ctx]) : b.kind == 1 ? CabacBypass(r) : CabacTerminate(r);
      ASSERT_EQ(got, b.value) << "seed " << seed << " bin " << i;
    }
    EXPECT_GT(topUps, 0u);
    EXPECT_EQ(CabacTerminate(r), 1u);
    EXPECT_EQ(CabacConsumed(r), enc.BitCount()) << "seed " << seed;
    EXPECT_EQ(std::memcmp(encCtx, decCtx, sizeof encCtx), 0);
  }
}

// From a window of 0..15 bits, where the decoders refill, the top-up leaves
// the reader exactly as the refill does, at every distance from the end of
// the RBSP; from 16..53 bits it takes the data's next whole bytes up to 46
// bits or more, and none from 46 on.
TEST(CabacEngine, TopUpTakesTheBytesTheRefillTakes) {
  std::vector<uint8_t> data(64);
  std::mt19937 rng(7);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(rng());
  for (uint32_t left = 0; left <= 12; ++left) {
    for (int32_t bits = 0; bits <= 53; ++bits) {
      CabacReader r{};
      r.base = data.data();
      r.next = data.data() + 20;
      r.end = r.next + left;
      r.range = 256 + rng() % 255;
      const uint64_t offset = rng() % r.range;
      r.window = offset << bits | (bits ? rng() & ((uint64_t{1} << bits) - 1) : 0);
      r.bits = bits;
      CabacReader topped = r;
      CabacTopUp(topped);
      const uint32_t taken = static_cast<uint32_t>(53 - bits) >> 3;
      EXPECT_EQ(topped.bits, bits + static_cast<int32_t>(8 * taken)) << left << " " << bits;
      EXPECT_EQ(topped.window >> topped.bits, offset) << left << " " << bits;
      EXPECT_EQ(CabacConsumed(topped), CabacConsumed(r)) << left << " " << bits;
      // The new low bits are the next bytes, zeros past the end.
      uint64_t expected = 0;
      for (uint32_t k = 0; k < taken; ++k) expected = expected << 8 | (k < left ? r.next[k] : 0u);
      const uint64_t low = taken ? topped.window & ((uint64_t{1} << (8 * taken)) - 1) : 0;
      EXPECT_EQ(low, expected) << left << " " << bits;
      EXPECT_EQ(topped.next, r.next + (taken < left ? taken : left)) << left << " " << bits;
      EXPECT_EQ(topped.pastEnd, taken > left ? taken - left : 0u) << left << " " << bits;
      if (bits < 16) {
        CabacReader refilled = r;
        CabacRefill(refilled);
        EXPECT_EQ(topped.window, refilled.window) << left << " " << bits;
        EXPECT_EQ(topped.bits, refilled.bits) << left << " " << bits;
        EXPECT_EQ(topped.next, refilled.next) << left << " " << bits;
        EXPECT_EQ(topped.pastEnd, refilled.pastEnd) << left << " " << bits;
      }
    }
  }
}

TEST(CabacEngine, StartsAtTheByteBoundaryAfterTheHeader) {
  CabacEncoder enc;
  CabacContext c = CabacContextOf(10, 0);
  enc.Decision(&c, 1);
  enc.Terminate(1);
  for (uint32_t headerBits : {0u, 1u, 7u, 8u, 9u, 16u}) {
    EngineOver e(enc.Bytes(), headerBits);
    EXPECT_EQ(e.engine.base, e.buffer.data() + (headerBits + 7) / 8) << headerBits;
    EXPECT_EQ(e.engine.codIRange, 510u);
    EXPECT_EQ(e.engine.bitPosition, 9u);
    EXPECT_EQ(e.engine.codIOffset, (static_cast<uint32_t>(enc.Bytes()[0]) << 1) |
                                       (enc.Bytes().size() > 1 ? enc.Bytes()[1] >> 7 : 0u));
    EXPECT_EQ(e.engine.bitLimit, 8u * enc.Bytes().size());
  }
}

TEST(CabacEngine, LeastProbableSymbolInStateZeroFlipsTheMps) {
  for (uint8_t mps : {0, 1}) {
    CabacEncoder enc;
    CabacContext ec = CabacContextOf(0, mps);
    enc.Decision(&ec, 1u - mps);
    enc.Terminate(1);
    EXPECT_EQ(CabacStateOf(ec), 0);
    EXPECT_EQ(CabacMpsOf(ec), 1 - mps);
    EngineOver e(enc.Bytes());
    CabacContext dc = CabacContextOf(0, mps);
    EXPECT_EQ(CabacDecodeDecision(nullptr, &e.engine, &dc), 1u - mps);
    EXPECT_EQ(CabacStateOf(dc), 0);
    EXPECT_EQ(CabacMpsOf(dc), 1 - mps);
    // An LPS in another state keeps the MPS and follows transIdxLPS.
    CabacEncoder enc2;
    CabacContext ec2 = CabacContextOf(20, mps);
    enc2.Decision(&ec2, 1u - mps);
    enc2.Terminate(1);
    EngineOver e2(enc2.Bytes());
    CabacContext dc2 = CabacContextOf(20, mps);
    EXPECT_EQ(CabacDecodeDecision(nullptr, &e2.engine, &dc2), 1u - mps);
    EXPECT_EQ(CabacStateOf(dc2), kCabacTransIdxLps[20]);
    EXPECT_EQ(CabacMpsOf(dc2), mps);
  }
}

TEST(CabacEngine, TerminateAtTheBottomOfTheRange) {
  // Engine states set by hand over data whose next bit is 1.
  struct Case {
    uint32_t range, offset, bin, rangeAfter, offsetAfter, positionAfter;
  };
  const Case cases[] = {
      {256, 0, 0, 508, 1, 10},    // 254 doubled, one bit read
      {257, 0, 0, 510, 1, 10},    // 255 doubled
      {256, 253, 0, 508, 507, 10},
      {258, 3, 0, 256, 3, 9},     // 256: no renormalisation
      {256, 254, 1, 256, 254, 9}, // bin 1 leaves the engine as it was
      {257, 300 - 45, 1, 257, 255, 9},
      {510, 508, 1, 510, 508, 9},
  };
  for (const Case& c : cases) {
    EngineOver e({0x00, 0x40, 0x00, 0x00});  // bit 9 is 1
    e.engine.codIRange = c.range;
    e.engine.codIOffset = c.offset;
    EXPECT_EQ(CabacDecodeTerminate(nullptr, &e.engine), c.bin) << c.range << " " << c.offset;
    EXPECT_EQ(e.engine.codIRange, c.rangeAfter) << c.range << " " << c.offset;
    EXPECT_EQ(e.engine.codIOffset, c.offsetAfter) << c.range << " " << c.offset;
    EXPECT_EQ(e.engine.bitPosition, c.positionAfter) << c.range << " " << c.offset;
  }
}

TEST(CabacEngine, ExpGolombSuffixes) {
  struct Case {
    std::vector<uint32_t> bins;
    uint32_t k, value;
  };
  const Case cases[] = {
      {{0}, 0, 0},
      {{1, 0, 0}, 0, 1},
      {{1, 0, 1}, 0, 2},
      {{1, 1, 0, 0, 0}, 0, 3},
      {{1, 1, 0, 1, 1}, 0, 6},
      {{1, 1, 1, 0, 0, 0, 1}, 0, 8},
      {{0, 1, 0, 1}, 3, 5},
      {{1, 0, 0, 0, 0, 0}, 3, 8},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
        1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 0, 65535 + 0xAAAA},
  };
  for (const Case& c : cases) {
    CabacEncoder enc;
    for (uint32_t b : c.bins) enc.Bypass(b);
    enc.Terminate(1);
    EngineOver e(enc.Bytes());
    EXPECT_EQ(CabacDecodeBypassExpGolomb(nullptr, &e.engine, c.k), c.value) << c.value;
    EXPECT_EQ(CabacDecodeTerminate(nullptr, &e.engine), 1u) << c.value;
    // The encoder's binarization writes the same bins.
    CabacEncoder enc2;
    enc2.ExpGolombBypass(c.value, c.k);
    enc2.Terminate(1);
    EXPECT_EQ(enc2.Bytes(), enc.Bytes()) << c.value;
  }
}

TEST(CabacEngine, ExpGolombPrefixTooLongIsFlagged) {
  CabacEncoder enc;
  for (int i = 0; i < 40; ++i) enc.Bypass(1);
  enc.Terminate(1);
  EngineOver e(enc.Bytes());
  CabacDecodeBypassExpGolomb(nullptr, &e.engine, 0);
  EXPECT_EQ(e.engine.overrun, 1u);
}

TEST(CabacEngine, MultiBinHelpers) {
  // TruncUnary2: 0 / 1 0 / 1 1 on one context.
  for (uint32_t v : {0u, 1u, 2u}) {
    CabacEncoder enc;
    CabacContext ec = CabacContextOf(5, 1);
    enc.Decision(&ec, v > 0);
    if (v > 0) enc.Decision(&ec, v > 1);
    enc.Terminate(1);
    EngineOver e(enc.Bytes());
    CabacContext dc = CabacContextOf(5, 1);
    EXPECT_EQ(CabacDecodeTruncUnary2(nullptr, &e.engine, &dc), v);
    EXPECT_EQ(CabacDecodeTerminate(nullptr, &e.engine), 1u);
  }
  // UnaryTail: first bin on ctx[0], the rest on ctx[1]; bounded by maxBins.
  struct Tail { uint32_t ones, maxBins, result; bool ends; };
  const Tail tails[] = {{0, 10, 0, true}, {1, 10, 1, true}, {2, 10, 2, true},
                        {11, 10, 11, true}, {12, 10, 11, false}, {30, 10, 11, false}};
  for (const Tail& t : tails) {
    CabacEncoder enc;
    CabacContext ec[2] = {CabacContextOf(3, 0), CabacContextOf(7, 1)};
    for (uint32_t i = 0; i < t.ones; ++i) enc.Decision(&ec[i == 0 ? 0 : 1], 1);
    enc.Decision(&ec[t.ones == 0 ? 0 : 1], 0);
    enc.Terminate(1);
    EngineOver e(enc.Bytes());
    CabacContext dc[2] = {CabacContextOf(3, 0), CabacContextOf(7, 1)};
    EXPECT_EQ(CabacDecodeUnaryTail(nullptr, &e.engine, dc, t.maxBins), t.result) << t.ones;
    if (t.ends) {
      EXPECT_EQ(CabacDecodeTerminate(nullptr, &e.engine), 1u) << t.ones;
    }
  }
  // Unary prefix with a 3rd-order Exp-Golomb suffix after eight 1 bins.
  for (uint32_t v : {0u, 1u, 3u, 7u, 8u, 9u, 20u, 300u}) {
    CabacEncoder enc;
    CabacContext ec[4] = {CabacContextOf(1, 0), CabacContextOf(2, 0), CabacContextOf(3, 1), CabacContextOf(4, 1)};
    const uint32_t prefix = v < 8 ? v : 8;
    for (uint32_t i = 0; i < prefix; ++i) enc.Decision(&ec[i < 3 ? i : 3], 1);
    if (v < 8) enc.Decision(&ec[v < 3 ? v : 3], 0);
    else enc.ExpGolombBypass(v - 8, 3);
    enc.Terminate(1);
    EngineOver e(enc.Bytes());
    CabacContext dc[4] = {CabacContextOf(1, 0), CabacContextOf(2, 0), CabacContextOf(3, 1), CabacContextOf(4, 1)};
    EXPECT_EQ(CabacDecodeUnaryExpGolomb3(nullptr, &e.engine, dc), v);
    EXPECT_EQ(CabacDecodeTerminate(nullptr, &e.engine), 1u) << v;
  }
}

TEST(CabacEngine, ReadsStopAtTheEndOfTheRbsp) {
  // One byte of slice data followed by bytes that are not the RBSP's: the
  // engine reads zeros past the RBSP, exactly as over data whose later
  // bytes are zero, and reports the overrun once it consumed beyond it.
  std::vector<uint8_t> rbsp = {0x5A, 0xC3, 0xFF, 0xFF, 0xFF};
  H264_DECODER_STRUCTURE reader{};
  InitBitReader(nullptr, &reader, rbsp.data(), 1);
  CabacEngine engine{};
  CabacInitEngine(nullptr, &engine, &reader);
  EXPECT_EQ(engine.bitLimit, 8u);
  EXPECT_EQ(engine.codIOffset, 0xB4u);
  EXPECT_EQ(engine.overrun, 1u);  // the initial 9 bits already pass the end
  std::vector<uint8_t> zeros(40, 0);
  zeros[0] = 0x5A;
  H264_DECODER_STRUCTURE zr{};
  InitBitReader(nullptr, &zr, zeros.data(), 36);
  CabacEngine same{};
  CabacInitEngine(nullptr, &same, &zr);
  EXPECT_EQ(same.overrun, 0u);
  CabacContext ctx = CabacContextOf(62, 0), sameCtx = CabacContextOf(62, 0);
  for (int i = 0; i < 3000; ++i) {
    if (i % 3 == 0) {
      ASSERT_EQ(CabacDecodeBypass(nullptr, &engine), CabacDecodeBypass(nullptr, &same)) << i;
    } else {
      ASSERT_EQ(CabacDecodeDecision(nullptr, &engine, &ctx), CabacDecodeDecision(nullptr, &same, &sameCtx)) << i;
    }
  }
  EXPECT_EQ(engine.bitPosition, same.bitPosition);
  EXPECT_EQ(same.overrun, 1u);  // 3000 bins consumed more than 36 bytes
  EXPECT_LT(engine.codIOffset, engine.codIRange);

  // A slice header that ends at the end of the RBSP leaves no slice data.
  std::vector<uint8_t> two = {0x5A, 0xC3, 0, 0, 0, 0};
  H264_DECODER_STRUCTURE r2{};
  InitBitReader(nullptr, &r2, two.data(), 2);
  ReadBits(&r2, 16);
  CabacEngine e2{};
  CabacInitEngine(nullptr, &e2, &r2);
  EXPECT_EQ(e2.overrun, 1u);
  EXPECT_EQ(e2.bitLimit, 0u);
}

TEST(CabacEngine, OffsetOf510AtTheStartIsRefused) {
  EngineOver e({0xFF, 0x00, 0x00});
  EXPECT_EQ(e.engine.overrun, 1u);
  EngineOver ok({0xFE, 0x80, 0x00});  // 509
  EXPECT_EQ(ok.engine.overrun, 0u);
  EXPECT_EQ(ok.engine.codIOffset, 509u);
}

TEST(CabacEngine, HandBackPutsTheReaderAtTheEnginesPosition) {
  CabacEncoder enc;
  CabacContext ec = CabacContextOf(30, 1);
  for (int i = 0; i < 37; ++i) enc.Decision(&ec, i % 5 == 0);
  enc.Terminate(1);
  std::vector<uint8_t> payload = enc.Bytes();
  // Something after the slice data to read back: 0xA5 at the next byte.
  payload.push_back(0xA5);
  payload.push_back(0x0F);
  EngineOver e(payload, 11);
  CabacContext dc = CabacContextOf(30, 1);
  for (int i = 0; i < 37; ++i) ASSERT_EQ(CabacDecodeDecision(nullptr, &e.engine, &dc), i % 5 == 0 ? 1u : 0u);
  ASSERT_EQ(CabacDecodeTerminate(nullptr, &e.engine), 1u);
  CabacHandBack(nullptr, &e.engine, &e.reader);
  const uint64_t expected = 8 * static_cast<uint64_t>(e.engine.base - e.buffer.data()) + e.engine.bitPosition;
  EXPECT_EQ(BitPosition(&e.reader), expected);
  // The stop bit was the engine's last bit: the rest of its byte is zero
  // padding, then 0xA5 0x0F.
  const uint32_t pad = (8 - expected % 8) % 8;
  if (pad) {
    EXPECT_EQ(ReadBits(&e.reader, pad), 0u);
  }
  EXPECT_EQ(ReadBits(&e.reader, 8), 0xA5u);
  EXPECT_EQ(ReadBits(&e.reader, 8), 0x0Fu);
  EXPECT_FALSE(ReadPastEnd(&e.reader));
}

}  // namespace
