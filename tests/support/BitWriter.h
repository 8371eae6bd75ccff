// A small bit writer for synthetic test fixtures: fields, Exp-Golomb codes,
// trailing bits, emulation prevention and NAL framing.
#pragma once

#include <cstdint>
#include <vector>

namespace avcitest {

class BitWriter {
 public:
  // u(n), n <= 32, most significant bit first.
  void U(uint32_t n, uint64_t value);
  void Flag(bool b) { U(1, b ? 1 : 0); }
  void Ue(uint32_t value);
  void Se(int32_t value);
  // rbsp_trailing_bits(): a 1 bit, then zeros to the byte boundary.
  void TrailingBits();
  // Zero bits to the byte boundary (cabac_alignment uses ones: AlignOnes).
  void AlignZeros();
  void AlignOnes();
  bool ByteAligned() const { return bits_ % 8 == 0; }
  uint64_t BitCount() const { return bits_; }
  // Raw bytes (appended after aligning).
  void Bytes(const std::vector<uint8_t>& b);
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  uint64_t bits_ = 0;
};

// Inserts emulation-prevention bytes (00 00 0x with x <= 3 -> 00 00 03 0x).
std::vector<uint8_t> AddEmulationPrevention(const std::vector<uint8_t>& rbsp);
// A NAL unit in byte-stream form: start code 00 00 00 01 (or 00 00 01 when
// shortStartCode), header byte, payload with emulation prevention.
std::vector<uint8_t> MakeNal(uint32_t nal_ref_idc, uint32_t nal_unit_type,
                             const std::vector<uint8_t>& rbsp, bool shortStartCode = false);

}  // namespace avcitest
