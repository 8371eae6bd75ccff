// The RBSP bit reader: emulation-prevention removal, Exp-Golomb codes,
// more_rbsp_data, byte alignment and its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/support/BitWriter.h"
#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"

namespace {

struct Reader {
  H264CoreContext ctx{};
  H264_DECODER_STRUCTURE s{};
  explicit Reader(const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(convertEBSPtoRBSP(&ctx, bytes.data(), static_cast<uint32_t>(bytes.size()), &s), 1);
    InitBitReader(&ctx, &s, s.nalu_packet_data, s.nalu_length);
  }
  ~Reader() {
    if (s.nalu_packet_data) H264MemFree(&ctx, s.nalu_packet_data);
  }
  std::vector<uint8_t> Rbsp() const { return {s.nalu_packet_data, s.nalu_packet_data + s.nalu_length}; }
};

struct EbspCase {
  std::vector<uint8_t> in, out;
};

TEST(BitReader, EmulationPreventionRemoval) {
  const EbspCase cases[] = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x05}, {0x00, 0x00, 0x00, 0x00, 0x05}},
      {{0x11, 0x00, 0x00, 0x03}, {0x11, 0x00, 0x00}},  // a trailing 0x03 is dropped too
      {{0x00, 0x00, 0x03, 0xFF}, {0x00, 0x00, 0xFF}},
      {{0x00, 0x03}, {0x00, 0x03}},                    // fewer than three bytes: unchanged
      {{0x00, 0x00, 0x00, 0x01, 0x67}, {0x00, 0x00, 0x00, 0x01, 0x67}},  // a start code passes
      {{}, {}},
  };
  for (const EbspCase& c : cases) {
    Reader r(c.in);
    EXPECT_EQ(r.Rbsp(), c.out);
    // Four zero bytes always follow the data.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.s.nalu_packet_data[r.s.nalu_length + i], 0);
  }
}

TEST(BitReader, ExpGolombCodes) {
  struct Case {
    const char* bits;
    bool isSigned;
    int64_t value;
  };
  const Case cases[] = {
      {"1", false, 0},         {"010", false, 1},      {"011", false, 2},     {"00111", false, 6},
      {"00000000000000001" "1111111111111111", false, 131070},
      {"010", true, 1},        {"011", true, -1},      {"00100", true, 2},    {"00101", true, -2},
      // 31 leading zeros still fit 32 bits.
      {"0000000000000000000000000000000" "1" "1111111111111111111111111111111", false, 4294967294LL},
  };
  for (const Case& c : cases) {
    avcitest::BitWriter w;
    for (const char* p = c.bits; *p; ++p) w.U(1, *p == '1');
    w.TrailingBits();
    Reader r(w.Data());
    if (c.isSigned) {
      EXPECT_EQ(ReadSe(&r.ctx, &r.s), c.value) << c.bits;
    } else {
      EXPECT_EQ(ReadUe(&r.ctx, &r.s), static_cast<uint32_t>(c.value)) << c.bits;
    }
    EXPECT_FALSE(ReadPastEnd(&r.s)) << c.bits;
  }
}

TEST(BitReader, OverlongExpGolombFailsWithoutHanging) {
  // 40 zero bits, then a one: more than 31 leading zeros.
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0x80};
  Reader r(bytes);
  EXPECT_EQ(ReadUe(&r.ctx, &r.s), 0xFFFFFFFFu);
  EXPECT_TRUE(ReadPastEnd(&r.s));
  // All zeros to the end of the buffer: no hang either.
  Reader z(std::vector<uint8_t>(8, 0));
  ReadUe(&z.ctx, &z.s);
  EXPECT_TRUE(ReadPastEnd(&z.s));
}

// ue(v) that refills only below 32 valid bits reads as the one that always
// refills: random codes (short, of 16 leading zeros and more, and too long
// ones) after a prefix that leaves the window at every fill level, with the
// data cut at every bit near its end (the bytes past the cut zero).
TEST(BitReader, UeTopUpReadsAsUeFromAnyFillLevel) {
  std::mt19937 rng(77);
  uint32_t compared = 0, overruns = 0;
  for (int iter = 0; iter < 200; ++iter) {
    avcitest::BitWriter w;
    const uint32_t prefix = rng() % 57;
    for (uint32_t i = 0; i < prefix; ++i) w.U(1, rng() & 1u);
    const uint32_t codes = 1 + rng() % 6;
    for (uint32_t c = 0; c < codes; ++c) {
      const uint32_t kind = rng() % 10;
      if (kind == 0) {
        w.U(32, 0);  // 32 leading zeros and more: too long
        w.U(8, 0x80);
      } else {
        const uint32_t bits = kind < 6 ? rng() % 4 : kind < 9 ? rng() % 16 : 16 + rng() % 16;
        w.Ue(bits == 0 ? 0 : (rng() & ((1u << bits) - 1)) | (1u << (bits - 1)));
      }
    }
    const uint64_t end = w.BitCount();
    for (uint64_t cut = end + 1; cut-- > (end > prefix + 48 ? end - 48 : prefix);) {
      std::vector<uint8_t> bytes(w.Data().begin(), w.Data().begin() + static_cast<long>((cut + 7) / 8));
      if (cut % 8 != 0) bytes.back() &= static_cast<uint8_t>(0xFF00u >> (cut % 8));
      bytes.resize(bytes.size() + 4, 0);
      BitReader low{}, full{};
      BitReaderInit(low, bytes.data(), bytes.data() + bytes.size());
      BitReaderSkip(low, prefix);  // leaves 56 - prefix valid (64 - prefix when short)
      BitReaderInit(full, bytes.data(), bytes.data() + bytes.size());
      BitReaderSkip(full, prefix);
      for (uint32_t c = 0; c < codes; ++c) {
        uint32_t lowOverrun = 0, fullOverrun = 0;
        const uint32_t a = BitReaderUeTopUp(low, &lowOverrun);
        const uint32_t b = BitReaderUe(full, &fullOverrun);
        ASSERT_EQ(a, b) << "iter " << iter << " cut " << cut << " code " << c;
        ASSERT_EQ(lowOverrun, fullOverrun) << "iter " << iter << " cut " << cut << " code " << c;
        ASSERT_EQ(BitReaderPosition(low), BitReaderPosition(full)) << "iter " << iter << " cut " << cut;
        ++compared;
        if (fullOverrun != 0) {
          ++overruns;
          break;
        }
      }
    }
  }
  EXPECT_GT(overruns, compared / 50);
}

TEST(BitReader, ReadsPastTheEndYieldZerosAndAreReported) {
  std::vector<uint8_t> bytes = {0xFF, 0xFF};
  Reader r(bytes);
  EXPECT_EQ(ReadBits(&r.s, 16), 0xFFFFu);
  EXPECT_FALSE(ReadPastEnd(&r.s));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ReadBits(&r.s, 16), 0u);
  EXPECT_TRUE(ReadPastEnd(&r.s));
}

TEST(BitReader, MoreRbspDataAndAlignment) {
  struct Case {
    const char* payload;  // bits before the stop bit
    int readBeforeTest;   // bits consumed before asking
    uint32_t expected;
  };
  const Case cases[] = {
      {"", 0, 0},          // next bit is the stop bit
      {"0", 0, 1},         // a zero payload bit precedes it
      {"1010", 3, 1}, {"1010", 4, 0},
      {"101010101", 8, 1}, {"101010101", 9, 0},
  };
  // Trailing zero bytes are not payload, however many (a frame's last slice
  // carries the frame's padding).
  for (const size_t padding : {0u, 5u, 7u, 8u, 9u, 23u, 50000u}) {
    for (const Case& c : cases) {
      avcitest::BitWriter w;
      for (const char* p = c.payload; *p; ++p) w.U(1, *p == '1');
      w.TrailingBits();
      std::vector<uint8_t> bytes = w.Data();
      bytes.resize(bytes.size() + padding, 0);
      Reader r(bytes);
      for (int i = 0; i < c.readBeforeTest; ++i) ReadBits(&r.s, 1);
      EXPECT_EQ(MoreRbspData(&r.ctx, &r.s), c.expected)
          << c.payload << " after " << c.readBeforeTest << ", " << padding << " zero bytes";
    }
  }
  for (const size_t zeros : {1u, 6u, 8u, 9u, 64u}) {
    Reader all0(std::vector<uint8_t>(zeros, 0));
    EXPECT_EQ(MoreRbspData(&all0.ctx, &all0.s), 0u) << zeros;
  }
}

// The SSE2 escape search finds what the plain one finds, from every start
// and at every length, reading nothing at or past the end (the buffers are
// exactly their length, for the sanitizer tree).
TEST(BitReader, EscapeSearchFormsAgree) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  const uint8_t alphabet[] = {0, 0, 0, 0, 3, 3, 1, 0xFF};
  for (uint32_t size = 2; size <= 90; ++size) {
    for (int round = 0; round < 8; ++round) {
      std::vector<uint8_t> nal(size);
      for (uint8_t& b : nal) b = alphabet[next() % sizeof alphabet];
      for (uint32_t from = 2; from <= size; ++from)
        ASSERT_EQ(FindEscapeSse2(nal.data(), from, size), FindEscapePlain(nal.data(), from, size))
            << "size " << size << ", from " << from << ", round " << round;
    }
  }
}

// The copy through the SSE2 search gives the plain copy's bytes.
TEST(BitReader, EmulationPreventionRemovalFormsAgree) {
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  const uint8_t alphabet[] = {0, 0, 0, 3, 3, 2, 0x80};
  for (uint32_t size : {0u, 3u, 17u, 31u, 32u, 33u, 100u, 1000u, 4099u}) {
    std::vector<uint8_t> nal(size);
    for (uint8_t& b : nal) b = alphabet[next() % sizeof alphabet];
    std::vector<uint8_t> rbsp[2];
    for (int form = 0; form < 2; ++form) {
      H264CoreContext ctx{};
      ctx.functions.FindEscape = form == 0 ? FindEscapePlain : FindEscapeSse2;
      H264_DECODER_STRUCTURE s{};
      ASSERT_EQ(convertEBSPtoRBSP(&ctx, nal.data(), size, &s), 1);
      rbsp[form].assign(s.nalu_packet_data, s.nalu_packet_data + s.nalu_length);
      H264MemFree(&ctx, s.nalu_packet_data);
    }
    EXPECT_EQ(rbsp[0], rbsp[1]) << size;
  }
}

TEST(BitReader, StartCodesAndHeader) {
  const std::vector<std::vector<uint8_t>> forms = {
      {0x00, 0x00, 0x00, 0x01, 0x67, 0xAB}, {0x00, 0x00, 0x01, 0x67, 0xAB}, {0x67, 0xAB}};
  for (const auto& f : forms) {
    Reader r(f);
    uint32_t ref = 9, type = 9;
    ReadNalHeader(&r.s, &ref, &type);
    EXPECT_EQ(ref, 3u);
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(ByteAligned(&r.ctx, &r.s), 1u);
    EXPECT_EQ(ReadBits(&r.s, 8), 0xABu);
    ReadBits(&r.s, 1);
    EXPECT_EQ(ByteAligned(&r.ctx, &r.s), 0u);
  }
}

TEST(BitReader, BufferIsReusedAndGrows) {
  H264CoreContext ctx{};
  H264_DECODER_STRUCTURE s{};
  std::vector<uint8_t> small(10, 0x55), big(1000, 0x55);
  ASSERT_EQ(convertEBSPtoRBSP(&ctx, small.data(), 10, &s), 1);
  uint8_t* first = s.nalu_packet_data;
  ASSERT_EQ(convertEBSPtoRBSP(&ctx, small.data(), 6, &s), 1);
  EXPECT_EQ(s.nalu_packet_data, first);
  ASSERT_EQ(convertEBSPtoRBSP(&ctx, big.data(), 1000, &s), 1);
  EXPECT_GE(s.nalu_capacity, 1004u);
  EXPECT_EQ(convertEBSPtoRBSP(&ctx, big.data(), 0xFFFFFFFFu, &s), -12);  // wrapping size refused
  if (s.nalu_packet_data) H264MemFree(&ctx, s.nalu_packet_data);
}

}  // namespace
