// NAL unit cleaning (emulation prevention) and the RBSP bit reader.
#include "BitstrmReader.h"

#include <cstdlib>
#include <cstring>

#include "H264Decoder.h"

int32_t convertEBSPtoRBSP(H264CoreContext* decoder, const uint8_t* nal, uint32_t size,
                          H264_DECODER_STRUCTURE* s) {
  // Room for the data and the four zero bytes after it; refuse sizes whose
  // arithmetic would wrap.
  if (size > 0xFFFFFFFFu - 16u) return kH264ErrMemory;
  if (s->nalu_packet_data == nullptr || size + 4u > s->nalu_capacity) {
    if (s->nalu_packet_data) H264MemFree(decoder, s->nalu_packet_data);
    s->nalu_capacity = 0;
    s->nalu_packet_data = static_cast<uint8_t*>(
        H264MemAllocTagged(decoder, size + 4u, 0, __FILE__, __LINE__, "convertEBSPtoRBSP():RBSP"));
    if (s->nalu_packet_data == nullptr) {
      s->nalu_length = 0;
      return kH264ErrMemory;
    }
    s->nalu_capacity = size + 4u;
  }
  uint8_t* out = s->nalu_packet_data;
  uint32_t n = 0;
  uint32_t i = 0;
  if (size >= 3) {
    while (i < size - 2) {
      if (nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] == 3) {
        out[n++] = 0;
        out[n++] = 0;
        i += 3;
      } else {
        out[n++] = nal[i++];
      }
    }
  }
  while (i < size) out[n++] = nal[i++];
  s->nalu_length = n;
  std::memset(out + n, 0, 4);
  return 1;
}

void InitBitReader(H264CoreContext*, H264_DECODER_STRUCTURE* s, const uint8_t* buffer,
                   uint32_t length) {
  s->data_start = buffer;
  s->data_length = length;
  s->end_ptr = buffer + length + 4;  // the four zero bytes after the RBSP are readable
  s->read_overrun = 0;
  s->bit_cache = (static_cast<uint32_t>(buffer[0]) << 24) | (static_cast<uint32_t>(buffer[1]) << 16) |
                 (static_cast<uint32_t>(buffer[2]) << 8) | buffer[3];
  s->bit_count = -16;
  s->read_ptr = buffer + 4;
  // Locate the stop bit: the last nonzero byte's lowest set bit.
  if (length == 0) {
    s->stop_byte_ptr = buffer - 1;
    s->stop_byte_bits = 8;
    return;
  }
  const uint8_t* p = buffer + length - 1;
  while (*p == 0 && p > buffer) --p;
  if (*p == 0) {
    s->stop_byte_ptr = buffer - 1;
    s->stop_byte_bits = 8;
    return;
  }
  uint32_t t = 0;
  while (((*p >> t) & 1u) == 0) ++t;
  s->stop_byte_ptr = p;
  s->stop_byte_bits = 7 - t;
}

void ReadNalHeader(H264_DECODER_STRUCTURE* s, uint32_t* nal_ref_idc, uint32_t* nal_unit_type) {
  if (s->bit_cache == 0x00000001u) {
    s->bit_cache = 0;
    s->bit_count += 32;
  } else if ((s->bit_cache >> 8) == 0x000001u) {
    s->bit_cache <<= 24;
    s->bit_count += 24;
  }
  // The cache may now be (nearly) empty: refill twice to bring 16+ bits in.
  BitRefill(s);
  BitRefill(s);
  ReadBits(s, 1);  // forbidden_zero_bit
  *nal_ref_idc = ReadBits(s, 2);
  *nal_unit_type = ReadBits(s, 5);
}

uint32_t ReadBitsLong(H264_DECODER_STRUCTURE* s, uint32_t n) {
  if (n <= 16) return n ? ReadBits(s, n) : 0;
  uint32_t hi = ReadBits(s, n - 16);
  return (hi << 16) | ReadBits(s, 16);
}

uint32_t ReadUe(H264CoreContext*, H264_DECODER_STRUCTURE* s) {
  uint32_t lz = 0;
  BitRefill(s);
  while ((s->bit_cache & 0x80000000u) == 0) {
    if (lz == 31) {
      s->read_overrun = 1;
      return 0xFFFFFFFFu;
    }
    SkipBits(s, 1);
    BitRefill(s);
    ++lz;
  }
  SkipBits(s, 1);  // the 1 bit
  if (lz == 0) return 0;
  uint32_t suffix;
  if (lz <= 16) {
    suffix = ReadBits(s, lz);
  } else {
    suffix = ReadBits(s, 16) << (lz - 16);
    suffix |= ReadBits(s, lz - 16);
  }
  return ((1u << lz) - 1u) + suffix;
}

int32_t ReadSe(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s) {
  uint32_t k = ReadUe(decoder, s);
  if (k == 0xFFFFFFFFu && s->read_overrun) return 0;
  // k up to 2^32 - 2: (k + 1) / 2 fits 31 bits.
  if (k & 1u) return static_cast<int32_t>((k >> 1) + 1u);
  return -static_cast<int32_t>(k >> 1);
}

uint32_t MoreRbspData(H264CoreContext*, H264_DECODER_STRUCTURE* s) {
  BitRefill(s);
  if (s->read_ptr < s->stop_byte_ptr) return 1;
  int64_t left = 8 * static_cast<int64_t>(s->stop_byte_ptr - s->read_ptr) +
                 (static_cast<int64_t>(s->stop_byte_bits) - s->bit_count) + 16;
  return left > 0 ? 1 : 0;
}

uint32_t ByteAligned(H264CoreContext*, H264_DECODER_STRUCTURE* s) {
  return (s->bit_count & 7) == 0 ? 1 : 0;
}

int32_t SearchVlcTable(H264CoreContext*, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t columns, uint32_t rows, uint32_t* outRow,
                       uint32_t* outColumn) {
  BitRefill(s);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t l = lengths[r * columns + c];
      if (l != 0 && l <= 16 && (s->bit_cache >> (32 - l)) == codes[r * columns + c]) {
        *outRow = r;
        *outColumn = c;
        SkipBits(s, l);
        return 1;
      }
    }
  }
  return kH264ErrCoeffToken;
}
