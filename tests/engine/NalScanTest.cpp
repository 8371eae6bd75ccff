// The engine's NAL scan over small synthetic frames: which units become
// descriptors, their indexes, extents and slice bounds, and the exact codes
// of the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/BitWriter.h"
#include "EngineTestUtil.h"
#include "H264IFrameDecoder/StartCodeScan.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A unit with a three-byte start code and the given header byte.
Bytes Unit(uint8_t header, uint32_t firstMb = 0, uint32_t payloadBytes = 6) {
  avcitest::BitWriter w;
  w.Ue(firstMb);
  w.Ue(7);  // slice_type, a little more payload
  w.TrailingBits();
  Bytes rbsp = w.Data();
  while (rbsp.size() < payloadBytes) rbsp.push_back(0x5A);
  Bytes u = {0, 0, 1, header};
  Bytes ep = avcitest::AddEmulationPrevention(rbsp);
  u.insert(u.end(), ep.begin(), ep.end());
  return u;
}
Bytes Sei() { return Unit(0x06); }
Bytes Slice(uint32_t firstMb) { return Unit(0x65, firstMb); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class NalScan : public ::testing::Test {
 protected:
  void SetUp() override {
    imp = enginetest::MakeImplementor();
    ASSERT_NE(imp.engine, nullptr);
    // 3410: 80 x 45 macroblocks, 3600 slice addresses.
    ASSERT_EQ(0, enginetest::Configure(imp.object.get(), 3410,
                                       enginetest::MakeUncompInfo(8, 4, 1, 64), 1));
  }
  enginetest::Implementor imp;
};

struct ScanCase {
  const char* name;
  Bytes input;
  int32_t code;
  int32_t units;                 // descriptors filled on success
  std::vector<int32_t> indexes;  // their slice indexes
  std::vector<uint32_t> bounds;  // endMbAddr of the slices
};

TEST_F(NalScan, TableOfFrames) {
  const std::vector<ScanCase> cases = {
      {"two SEI and one slice", Cat({Sei(), Sei(), Slice(0)}), 0, 3, {-2, -1, 0}, {3600}},
      {"slices split the picture", Cat({Sei(), Sei(), Slice(0), Slice(100), Slice(3599)}), 0, 5,
       {-2, -1, 0, 1, 2}, {100, 3599, 3600}},
      {"parameter sets, AUD and filler skipped",
       Cat({Unit(0x09), Unit(0x67), Unit(0x68), Unit(0x0C), Sei(), Unit(0x67), Sei(), Unit(0x25),
            Slice(0)}),
       0, 3, {-2, -1, 0}, {3600}},
      {"SEI after a slice", Cat({Sei(), Sei(), Slice(0), Sei()}), -48, 0, {}, {}},
      {"slice before the second SEI", Cat({Sei(), Slice(0), Sei()}), -48, 0, {}, {}},
      {"slice first", Cat({Slice(0), Sei(), Sei()}), -48, 0, {}, {}},
      {"three SEI", Cat({Sei(), Sei(), Sei(), Slice(0)}), -48, 0, {}, {}},
      {"no start code", Bytes{0x06, 0x65, 0x00, 0x00, 0x02, 0x65, 0x11}, -1, 0, {}, {}},
      {"start code at the very end", Bytes{0x12, 0x00, 0x00, 0x01}, -1, 0, {}, {}},
      {"no slice", Cat({Sei(), Sei(), Unit(0x67)}), -1, 0, {}, {}},
      {"first slice not at macroblock 0", Cat({Sei(), Sei(), Slice(5)}), -1, 0, {}, {}},
      {"slices not increasing", Cat({Sei(), Sei(), Slice(0), Slice(200), Slice(200)}), -1, 0, {}, {}},
      {"slice outside the picture", Cat({Sei(), Sei(), Slice(0), Slice(3600)}), -1, 0, {}, {}},
      // A frame holds one picture: a slice at macroblock 0 after the
      // picture's slices starts another one, and bare slices (no SEI) are
      // no AVC-Intra frame.
      {"a second picture's first slice", Cat({Sei(), Sei(), Slice(0), Slice(1800), Slice(0)}), -1, 0, {}, {}},
      {"bare slices", Cat({Slice(0), Slice(1800)}), -48, 0, {}, {}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t rc = imp.engine->ScanNalUnits(c.input.data(), static_cast<uint32_t>(c.input.size()));
    EXPECT_EQ(c.code, rc);
    if (rc != 0 || c.code != 0) continue;
    ASSERT_EQ(c.units, imp.engine->UnitCount());
    size_t s = 0;
    for (int32_t i = 0; i < c.units; ++i) {
      const SliceDescriptor* d = imp.engine->Descriptor(i);
      EXPECT_EQ(c.indexes[i], d->sliceIndex) << "unit " << i;
      EXPECT_EQ(d->nal[0], 0);
      EXPECT_EQ(d->nal[2], 1);
      EXPECT_EQ(d->planeY, imp.engine->PlaneY());
      if (d->sliceIndex >= 0) {
        EXPECT_EQ(c.bounds[s++], d->endMbAddr) << "unit " << i;
      }
    }
    // The last unit runs to the end of the input.
    const SliceDescriptor* last = imp.engine->Descriptor(c.units - 1);
    EXPECT_EQ(c.input.data() + c.input.size(), last->nal + last->nalBytes);
  }
}

TEST_F(NalScan, FourByteStartCodeZeroBelongsToThePreviousUnit) {
  const Bytes sei1 = Sei();
  const Bytes input = Cat({sei1, Bytes{0}, Sei(), Bytes{0}, Slice(0)});
  ASSERT_EQ(0, imp.engine->ScanNalUnits(input.data(), static_cast<uint32_t>(input.size())));
  EXPECT_EQ(sei1.size() + 1, imp.engine->Descriptor(0)->nalBytes);
  EXPECT_EQ(input.data() + sei1.size() + 1, imp.engine->Descriptor(1)->nal);
}

TEST_F(NalScan, TwelveUnitsAndOneMore) {
  Bytes ten = Cat({Sei(), Sei()});
  for (uint32_t i = 0; i < 10; ++i) {
    const Bytes s = Slice(i * 360);
    ten.insert(ten.end(), s.begin(), s.end());
  }
  ASSERT_EQ(0, imp.engine->ScanNalUnits(ten.data(), static_cast<uint32_t>(ten.size())));
  EXPECT_EQ(12, imp.engine->UnitCount());
  EXPECT_EQ(3600u, imp.engine->Descriptor(11)->endMbAddr);
  // A slice beyond the twelfth unit would leave its macroblocks undecoded.
  Bytes eleven = ten;
  const Bytes extra = Slice(3599);
  eleven.insert(eleven.end(), extra.begin(), extra.end());
  EXPECT_EQ(-1, imp.engine->ScanNalUnits(eleven.data(), static_cast<uint32_t>(eleven.size())));
  // Units of other types beyond it are skipped.
  Bytes tail = ten;
  const Bytes filler = Unit(0x0C);
  tail.insert(tail.end(), filler.begin(), filler.end());
  EXPECT_EQ(0, imp.engine->ScanNalUnits(tail.data(), static_cast<uint32_t>(tail.size())));
}

TEST_F(NalScan, FirstMbReadAcrossEmulationPrevention) {
  // first_mb_in_slice 0 is a single 1 bit; 0x00 0x00 0x03 before it is a
  // prevention byte only when the encoder put it there: build a slice whose
  // RBSP begins with two zero bytes (ue of a large value).
  const Bytes big = Slice(3000);  // ue(3000): 11 leading zero bits
  const Bytes input = Cat({Sei(), Sei(), Slice(0), big});
  ASSERT_EQ(0, imp.engine->ScanNalUnits(input.data(), static_cast<uint32_t>(input.size())));
  EXPECT_EQ(3000u, imp.engine->Descriptor(2)->endMbAddr);
}

TEST_F(NalScan, DecodeReportsTheScanCode) {
  std::vector<uint8_t> out(1 << 20);
  const Bytes noSlice = Cat({Sei(), Sei()});
  EXPECT_EQ(-1, imp.object->Decode(noSlice.data(), out.data(), static_cast<uint32_t>(noSlice.size())));
  EXPECT_EQ(-1, imp.object->GetLastErrorCode());
  const Bytes order = Cat({Slice(0), Sei(), Sei()});
  EXPECT_EQ(-48, imp.object->Decode(order.data(), out.data(), static_cast<uint32_t>(order.size())));
  EXPECT_EQ(-48, imp.object->GetLastErrorCode());
}

// The start codes of any chunk split of an input, put together in chunk
// order, are the ones the scan finds one after the other: codes straddling a
// chunk's end, codes right at a chunk's start, a four-byte start code, a code
// with nothing behind it at the very end; and a chunk with more codes than
// its records take says so.
TEST(StartCodeChunks, AnySplitFindsWhatTheSerialScanFinds) {
  Bytes input(3000, 0x5A);
  const std::vector<uint32_t> at = {0, 5, 97, 101, 299, 302, 305, 599, 1000, 1499, 2997};
  for (uint32_t q : at) {
    input[q] = 0;
    input[q + 1] = 0;
    input[q + 2] = 1;
  }
  input[999] = 0;  // 00 00 00 01: the code starts at 1000
  std::vector<uint32_t> serial;
  const uint32_t n = static_cast<uint32_t>(input.size());
  for (uint32_t q = FindStartCode(input.data(), n, 0); q < n; q = FindStartCode(input.data(), n, q + 3))
    serial.push_back(q);
  ASSERT_EQ(at.size() - 1, serial.size());  // the last code has no byte behind it
  for (uint32_t chunks : {1u, 2u, 3u, 7u, 10u, 16u, 1000u}) {
    SCOPED_TRACE(chunks);
    std::vector<uint32_t> joined;
    for (uint32_t k = 0; k < chunks; ++k) {
      const uint32_t b = static_cast<uint32_t>(uint64_t(n) * k / chunks);
      const uint32_t e = static_cast<uint32_t>(uint64_t(n) * (k + 1) / chunks);
      uint32_t codes[StartCodeChunk::kCodes];
      const uint32_t c = FindStartCodesIn(input.data(), n, b, e, codes, StartCodeChunk::kCodes);
      ASSERT_LE(c, StartCodeChunk::kCodes);
      joined.insert(joined.end(), codes, codes + c);
    }
    EXPECT_EQ(serial, joined);
  }
  uint32_t few[3];
  EXPECT_EQ(4u, FindStartCodesIn(input.data(), n, 0, n, few, 3));
  EXPECT_EQ(0u, FindStartCodesIn(input.data(), n, 1500, 2997, few, 3));
}

// The scan's job: a null job and a job that names no chunks are refused by
// name; a job over chunks finds their codes and ends done.
TEST(StartCodeChunks, ScannerJobResults) {
  H264StartCodeScanner scanner;
  EXPECT_EQ(scanner.DoJob(nullptr), H264StartCodeScanner::kScanNoJob);
  EXPECT_EQ(H264StartCodeScanner::kScanNoJob, -1);
  JobParam empty;
  EXPECT_EQ(scanner.DoJob(&empty), H264StartCodeScanner::kScanNoChunks);
  EXPECT_EQ(H264StartCodeScanner::kScanNoChunks, -1);
  EXPECT_EQ(empty.GetState(), kJobNoData);
  const Bytes input = {0x5A, 0, 0, 1, 0x65, 0x80, 0, 0, 1, 0x06, 0x11};
  StartCodeChunk chunk;
  chunk.input = input.data();
  chunk.bytes = uint32_t(input.size());
  chunk.end = chunk.bytes;
  StartCodeChunks work;
  work.chunks = &chunk;
  work.count = 1;
  JobParam job;
  job.SetOwner(&work);
  EXPECT_EQ(scanner.DoJob(&job), 0);
  EXPECT_EQ(job.GetState(), kJobDone);
  ASSERT_EQ(chunk.count, 2u);
  EXPECT_EQ(chunk.codes[0], 1u);
  EXPECT_EQ(chunk.codes[1], 6u);
}

// A frame of the table's kind, large enough for the scan on the pool, gives
// the same descriptors with one lane (one code after the other) and with
// several (chunks on the pool, fewer or more chunks than lanes), whole or
// cut short.
TEST(NalScanLanes, PoolScanGivesTheSerialDescriptors) {
  Bytes frame = Cat({Unit(0x09), Sei(), Sei(), Unit(0x0C, 0, 30000)});
  for (uint32_t i = 0; i < 10; ++i) frame = Cat({frame, Unit(0x65, i * 360, 9000 + 777 * i)});
  ASSERT_GE(frame.size(), StartCodeStage::kMinParallelBytes);
  std::vector<std::vector<std::pair<uint32_t, int32_t>>> seen;
  for (uint32_t lanes : {1u, 4u, 10u, 16u}) {
    SCOPED_TRACE(lanes);
    enginetest::Implementor imp = enginetest::MakeImplementor();
    ASSERT_NE(imp.engine, nullptr);
    ASSERT_EQ(0, enginetest::Configure(imp.object.get(), 3410, enginetest::MakeUncompInfo(8, 4, 1, 64), lanes));
    for (size_t cut : {frame.size(), frame.size() - 5000}) {
      ASSERT_EQ(0, imp.engine->ScanNalUnits(frame.data(), static_cast<uint32_t>(cut)));
      std::vector<std::pair<uint32_t, int32_t>> units;
      for (int32_t i = 0; i < imp.engine->UnitCount(); ++i) {
        const SliceDescriptor* d = imp.engine->Descriptor(i);
        units.emplace_back(static_cast<uint32_t>(d->nal - frame.data()), d->sliceIndex);
        units.emplace_back(d->nalBytes, static_cast<int32_t>(d->endMbAddr));
      }
      seen.push_back(units);
    }
  }
  EXPECT_EQ(12u * 2, seen[0].size());
  for (size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i % 2], seen[i]);
}

}  // namespace
