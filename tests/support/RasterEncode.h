// An independent statement of the YCbCr 4:2:2 output rasters of 10-bit
// samples, line by line, for tests that build expected output bytes.
#pragma once
#include <cstdint>
#include <vector>

namespace avcitest {

// Writes one output line of component type 8 (2.14), 32 (float), 64 (split
// planes: msb and lsb lines) or 1024 (v210) from samples Y0 Cb Y1 Cr per
// pixel pair. Each sample is taken modulo 1024 and, with clamp, limited to
// 4..1019. order 2: Cb Y0 Cr Y1, otherwise Y0 Cb Y1 Cr (v210 has one order).
void EncodeRasterLine(uint32_t type, uint32_t order, bool clamp, std::vector<int32_t> samples,
                      uint8_t* msb, uint8_t* lsb);

}  // namespace avcitest
