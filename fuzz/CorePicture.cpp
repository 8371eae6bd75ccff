/*
 * Converts between fuzz input bytes, a small picture's configuration with its slices, and complete
 * H.264 NAL units. For decoding, ReadCoreInput parses the bytes and BuildCoreNalUnits wraps the
 * result in parameter sets and slice units. For making seeds the path runs backwards: ConfigOf and
 * SplitWrittenSlices take a written picture apart and WriteCoreInput stores it. Building and
 * splitting share WriteHeader, so only units with exactly that header form can be split.
 */
#include "CorePicture.h"

#include "tests/support/CabacWriter.h"
#include "FuzzInput.h"

namespace avcifuzz {

namespace {

// The slice header the test writers write: I slice, PPS 0, frame_num and
// pic_order_cnt_lsb 0, idr_pic_id 0, deblocking off.
void WriteHeader(avcitest::BitWriter& bw, const CoreConfig& c, const CoreSlice& s) {
  bw.Ue(s.firstMb);
  bw.Ue(7);
  bw.Ue(0);
  // The 4-bit frame_num here and pic_order_cnt_lsb below must agree with the lengths the SPS
  // declares, or every later field is misread.
  bw.U(4, 0);
  if (c.pic.mbaff) bw.U(1, 0);  // field_pic_flag
  bw.Ue(c.pic.idrPicId);
  bw.U(4, 0);
  // These two flags are the reference marking that an IDR slice carries, matching unit type 5 in
  // BuildCoreNalUnits.
  bw.U(1, 0);
  bw.U(1, 0);
  bw.Se(s.qpDelta);
  bw.Ue(1);
  // CABAC data must start on a byte boundary; CAVLC data follows the header directly, at any bit.
  if (c.cabac) bw.AlignOnes();
}

}  // namespace

bool ReadCoreInput(const uint8_t* data, size_t size, CoreConfig* c, std::vector<CoreSlice>* slices) {
  if (size < 5) return false;
  FuzzInput in(data, size);
  const uint8_t kind = in.Byte();
  c->cabac = kind & 1;
  c->pic.mbaff = (kind & 2) != 0;
  c->otherChroma = (kind & 4) != 0;
  // CABAC normally pairs with 4:2:0 (1) and CAVLC with 4:2:2 (2); bit 2 swaps them. Kind 1 gives
  // 1, kind 5 gives 2.
  c->pic.chromaFormat = c->cabac != c->otherChroma ? 1 : 2;
  c->pic.transform8x8Mode = (kind & 8) == 0;
  const uint8_t geometry = in.Byte();
  c->pic.widthMbs = 1 + (geometry & 7);
  // MBAFF needs an even height, so rows count pairs: geometry 0x21 is 2 wide and 3 high, or 6 high
  // with MBAFF.
  c->pic.heightMbs = (1 + ((geometry >> 4) & 7)) * (c->pic.mbaff ? 2 : 1);
  c->pic.picInitQp = in.Byte() % 52;
  c->pic.chromaQpOffset = in.Byte() % 25 - 12;
  c->pic.secondChromaQpOffset = in.Byte() % 25 - 12;
  slices->clear();
  while (in.Left() > 0 && slices->size() < 16) {
    CoreSlice s;
    // Not checked against the picture size, so a slice may start beyond the last macroblock.
    s.firstMb = in.Byte();
    s.qpDelta = static_cast<int8_t>(in.Byte());
    s.data = in.Take(in.Word());
    slices->push_back(s);
  }
  return true;
}

// Inverse of ReadCoreInput for values in its ranges: at most 8 macroblocks wide, 16 slices, and
// data lengths that fit 16 bits.
std::vector<uint8_t> WriteCoreInput(const CoreConfig& c, const std::vector<CoreSlice>& slices) {
  const avcitest::SyntheticPicture& p = c.pic;
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>((c.cabac ? 1 : 0) | (p.mbaff ? 2 : 0) | (c.otherChroma ? 4 : 0) |
                                     (p.transform8x8Mode ? 0 : 8)));
  const uint32_t rows = p.mbaff ? p.heightMbs / 2 : p.heightMbs;
  out.push_back(static_cast<uint8_t>((p.widthMbs - 1) | (rows - 1) << 4));
  out.push_back(static_cast<uint8_t>(p.picInitQp));
  out.push_back(static_cast<uint8_t>(p.chromaQpOffset + 12));
  out.push_back(static_cast<uint8_t>(p.secondChromaQpOffset + 12));
  for (const CoreSlice& s : slices) {
    out.push_back(static_cast<uint8_t>(s.firstMb));
    out.push_back(static_cast<uint8_t>(s.qpDelta));
    out.push_back(static_cast<uint8_t>(s.data.size() >> 8));
    out.push_back(static_cast<uint8_t>(s.data.size()));
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

CoreConfig ConfigOf(const avcitest::SyntheticPicture& pic, bool cabac) {
  CoreConfig c;
  c.cabac = cabac;
  c.pic.widthMbs = pic.widthMbs;
  c.pic.heightMbs = pic.heightMbs;
  c.pic.chromaFormat = pic.chromaFormat;
  // Solves ReadCoreInput's chroma rule for the flag: 4:2:0 with CABAC gives false, 4:2:0 with
  // CAVLC true.
  c.otherChroma = (pic.chromaFormat == 1) != cabac;
  c.pic.mbaff = pic.mbaff;
  c.pic.transform8x8Mode = pic.transform8x8Mode;
  c.pic.picInitQp = pic.picInitQp;
  c.pic.chromaQpOffset = pic.chromaQpOffset;
  c.pic.secondChromaQpOffset = pic.secondChromaQpOffset;
  return c;
}

std::vector<std::vector<uint8_t>> BuildCoreNalUnits(const CoreConfig& c, const std::vector<CoreSlice>& slices) {
  std::vector<std::vector<uint8_t>> nals;
  nals.push_back(avcitest::WriteSyntheticSps(c.pic));
  nals.push_back(c.cabac ? avcitest::WriteCabacPps(c.pic) : avcitest::WriteSyntheticPps(c.pic));
  for (const CoreSlice& s : slices) {
    avcitest::BitWriter bw;
    WriteHeader(bw, c, s);
    // Appended bit by bit, since a CAVLC header may end inside a byte. No stop bit is added; one
    // exists only if the data holds it.
    for (uint8_t b : s.data) bw.U(8, b);
    bw.AlignZeros();
    nals.push_back(avcitest::MakeNal(3, 5, bw.Data()));
  }
  return nals;
}

std::vector<CoreSlice> SplitWrittenSlices(const CoreConfig& c, const std::vector<std::vector<uint8_t>>& nals) {
  std::vector<CoreSlice> out;
  for (const std::vector<uint8_t>& nal : nals) {
    // The RBSP: after the 4-byte start code and the header byte, without
    // emulation-prevention bytes.
    std::vector<uint8_t> rbsp;
    uint32_t zeros = 0;
    for (size_t i = 5; i < nal.size(); ++i) {
      // Drops the 3 after two zeros: 00 00 03 01 becomes 00 00 01.
      if (zeros >= 2 && nal[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = nal[i] == 0 ? zeros + 1 : 0;
      rbsp.push_back(nal[i]);
    }
    // first_mb_in_slice and slice_qp_delta as the writers wrote them, found
    // by writing headers until one matches the unit's first bits.
    auto bitAt = [&](uint64_t k) { return (rbsp[k / 8] >> (7 - k % 8)) & 1; };
    bool found = false;
    // Tries up to 256 x 52 headers. The variable-length codes are prefix-free, so at most one pair
    // matches; a unit matching none yields no slice.
    for (uint32_t first = 0; first < 256 && !found; ++first) {
      for (int32_t qp = -26; qp <= 25 && !found; ++qp) {
        CoreSlice s;
        s.firstMb = first;
        s.qpDelta = qp;
        avcitest::BitWriter bw;
        WriteHeader(bw, c, s);
        const uint64_t bits = bw.BitCount();
        // Keeps bitAt from reading past the end of a short unit.
        if (bits > 8 * rbsp.size()) continue;
        bool same = true;
        for (uint64_t k = 0; k < bits && same; ++k)
          same = bitAt(k) == ((bw.Data()[k / 8] >> (7 - k % 8)) & 1);
        if (!same) continue;
        // Regroups the remaining bits into bytes from the header's end, padding the last with
        // zeros: 80 bits after a 27-bit header leave 53, stored as seven bytes.
        for (uint64_t k = bits; k < 8 * rbsp.size(); k += 8) {
          uint32_t v = 0;
          for (uint64_t j = k; j < k + 8; ++j) v = v << 1 | (j < 8 * rbsp.size() ? bitAt(j) : 0);
          s.data.push_back(static_cast<uint8_t>(v));
        }
        out.push_back(s);
        found = true;
      }
    }
  }
  return out;
}

}  // namespace avcifuzz
