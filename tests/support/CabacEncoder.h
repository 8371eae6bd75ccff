// A small CABAC arithmetic encoder (H.264 clause 9.3.4) for test fixtures:
// it writes decision, bypass and terminate bins with the same context
// records and state tables the decoder adapts, so a fixture is a list of
// bins and the decoder must give them back.
#pragma once

#include <cstdint>
#include <vector>

#include "H264IFrameDecoder/H264CoreCodec/H264CoreTypes.h"

namespace avcitest {

class CabacEncoder {
 public:
  CabacEncoder();
  void Decision(CabacContext* ctx, uint32_t bin);
  void Bypass(uint32_t bin);
  // A terminate bin; a 1 flushes the encoder (the last bit written is the
  // rbsp_stop_one_bit), after which nothing more may be encoded.
  void Terminate(uint32_t bin);
  // Bypass bins of a k-th order Exp-Golomb suffix (clause 9.3.2.3).
  void ExpGolombBypass(uint32_t value, uint32_t k);
  // Bits written so far, packed MSB first (the last byte zero padded).
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint64_t BitCount() const { return bits_; }

 private:
  void PutBit(uint32_t b);
  void WriteBit(uint32_t b);
  void Renorm();
  uint32_t low_ = 0;
  uint32_t range_ = 510;
  uint32_t outstanding_ = 0;
  bool first_ = true;
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};

}  // namespace avcitest
