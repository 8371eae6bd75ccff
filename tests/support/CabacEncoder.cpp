/*
 * Turns bins into bits by narrowing an interval held in low_ and range_. Decision and Terminate
 * split the range and let Renorm bring it back to at least 256, while Bypass doubles low_ and
 * settles its bit itself. Bits that still depend on a later carry wait in outstanding_ until
 * PutBit knows them.
 */
#include "CabacEncoder.h"

#include "H264IFrameDecoder/H264CoreCodec/CabacTables.h"

namespace avcitest {

CabacEncoder::CabacEncoder() = default;

void CabacEncoder::WriteBit(uint32_t b) {
  if (bits_ % 8 == 0) bytes_.push_back(0);
  if (b) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
  ++bits_;
}

void CabacEncoder::PutBit(uint32_t b) {
  // The very first bit is dropped, but outstanding bits after it are still written.
  if (first_) {
    first_ = false;
  } else {
    WriteBit(b);
  }
  for (; outstanding_ > 0; --outstanding_) WriteBit(1 - b);
}

void CabacEncoder::Renorm() {
  while (range_ < 256) {
    if (low_ < 256) {
      PutBit(0);
    } else if (low_ >= 512) {
      low_ -= 512;
      PutBit(1);
    } else {
      low_ -= 256;
      ++outstanding_;
    }
    range_ <<= 1;
    low_ <<= 1;
  }
}

void CabacEncoder::Decision(CabacContext* ctx, uint32_t bin) {
  const uint32_t s = CabacStateOf(*ctx);
  const uint32_t mps = CabacMpsOf(*ctx);
  // Bits 6 and 7 of the range choose the column: 510 gives 3, 256 gives 0.
  const uint32_t lps = kCabacRangeLps[s][(range_ >> 6) & 3];
  range_ -= lps;
  if (bin != mps) {
    low_ += range_;
    range_ = lps;
    *ctx = CabacContextOf(kCabacTransIdxLps[s], s == 0 ? 1 - mps : mps);
  } else {
    *ctx = CabacContextOf(kCabacTransIdxMps[s], mps);
  }
  Renorm();
}

void CabacEncoder::Bypass(uint32_t bin) {
  low_ <<= 1;
  if (bin) low_ += range_;
  if (low_ >= 1024) {
    PutBit(1);
    low_ -= 1024;
  } else if (low_ < 512) {
    PutBit(0);
  } else {
    low_ -= 512;
    ++outstanding_;
  }
}

void CabacEncoder::Terminate(uint32_t bin) {
  range_ -= 2;
  if (bin) {
    low_ += range_;
    range_ = 2;
    Renorm();
    PutBit((low_ >> 9) & 1);
    WriteBit((low_ >> 8) & 1);
    WriteBit(1);
  } else {
    Renorm();
  }
}

void CabacEncoder::ExpGolombBypass(uint32_t value, uint32_t k) {
  // With k = 0, value 3 is written 11000.
  while (value >= (1u << k)) {
    Bypass(1);
    value -= 1u << k;
    ++k;
  }
  Bypass(0);
  while (k--) Bypass((value >> k) & 1);
}

}  // namespace avcitest
