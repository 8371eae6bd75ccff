/*
 * Packs bit fields into a growing byte vector and frames the result as a NAL unit. The Exp-Golomb,
 * trailing and aligning writers all go through U, which keeps bits_ and data_ in step; Bytes
 * updates both itself. MakeNal escapes the payload but not the start code.
 */
#include "BitWriter.h"

namespace avcitest {

void BitWriter::U(uint32_t n, uint64_t value) {
  for (uint32_t i = n; i-- > 0;) {
    if (bits_ % 8 == 0) data_.push_back(0);
    if ((value >> i) & 1u) data_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
    ++bits_;
  }
}

void BitWriter::Ue(uint32_t value) {
  // Widened so that 0xFFFFFFFF + 1 does not wrap to 0. Value 4 becomes 5 and is written 00101.
  uint64_t v = static_cast<uint64_t>(value) + 1;
  uint32_t len = 0;
  while ((v >> len) > 1) ++len;
  U(len, 0);
  U(len + 1, v);
}

void BitWriter::Se(int32_t value) {
  // Positive values take the odd codes: 1 gives 1, -1 gives 2, 2 gives 3.
  uint32_t k = value > 0 ? static_cast<uint32_t>(2 * static_cast<int64_t>(value) - 1)
                         : static_cast<uint32_t>(-2 * static_cast<int64_t>(value));
  Ue(k);
}

void BitWriter::TrailingBits() {
  U(1, 1);
  AlignZeros();
}

void BitWriter::AlignZeros() {
  while (bits_ % 8) U(1, 0);
}

void BitWriter::AlignOnes() {
  while (bits_ % 8) U(1, 1);
}

void BitWriter::Bytes(const std::vector<uint8_t>& b) {
  AlignZeros();
  data_.insert(data_.end(), b.begin(), b.end());
  bits_ += 8 * b.size();
}

std::vector<uint8_t> AddEmulationPrevention(const std::vector<uint8_t>& rbsp) {
  std::vector<uint8_t> out;
  out.reserve(rbsp.size() + rbsp.size() / 64 + 4);
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      // Counting restarts here, so 00 00 00 00 becomes 00 00 03 00 00.
      zeros = 0;
    }
    out.push_back(b);
    zeros = (b == 0) ? zeros + 1 : 0;
  }
  return out;
}

std::vector<uint8_t> MakeNal(uint32_t nal_ref_idc, uint32_t nal_unit_type,
                             const std::vector<uint8_t>& rbsp, bool shortStartCode) {
  std::vector<uint8_t> out;
  if (!shortStartCode) out.push_back(0);
  out.insert(out.end(), {0, 0, 1});
  out.push_back(static_cast<uint8_t>((nal_ref_idc << 5) | (nal_unit_type & 31)));
  std::vector<uint8_t> payload = AddEmulationPrevention(rbsp);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace avcitest
