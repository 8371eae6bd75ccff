// NAL unit cleaning (emulation prevention) and the RBSP bit reader.
#include "BitstrmReader.h"

#include <cstdlib>
#include <cstring>

#include "H264Decoder.h"

int32_t convertEBSPtoRBSP(H264CoreContext* decoder, const uint8_t* nal, uint32_t size,
                          H264_DECODER_STRUCTURE* s, uint8_t* room, uint32_t roomBytes) {
  // Room for the data and the four zero bytes after it; refuse sizes whose
  // arithmetic would wrap.
  if (size > 0xFFFFFFFFu - 16u) return kH264ErrMemory;
  const bool given = room != nullptr && size + 4u <= roomBytes;
  if (!given && (s->nalu_packet_data == nullptr || size + 4u > s->nalu_capacity)) {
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
  // Spans between emulation-prevention bytes are copied whole. An escape's
  // two zero bytes belong to the span before it (a 00 00 03 never overlaps
  // the one before), so the next search starts two bytes into the next span.
  const FindEscapeFn find = decoder != nullptr && decoder->functions.FindEscape != nullptr
                                ? decoder->functions.FindEscape
                                : FindEscapePlain;
  uint8_t* out = given ? room : s->nalu_packet_data;
  s->nalu_data = out;
  uint32_t n = 0;
  uint32_t i = 0;  // first byte not yet copied
  for (uint32_t from = 2; from < size;) {
    const uint32_t j = find(nal, from, size);
    if (j >= size) break;
    std::memcpy(out + n, nal + i, j - i);
    n += j - i;
    i = j + 1;
    from = i + 2;
  }
  if (size > i) {
    std::memcpy(out + n, nal + i, size - i);
    n += size - i;
  }
  s->nalu_length = n;
  std::memset(out + n, 0, 4);
  return 1;
}

uint32_t FindEscapePlain(const uint8_t* nal, uint32_t from, uint32_t size) {
  for (uint32_t k = from; k < size; ++k)
    if (nal[k] == 3 && nal[k - 1] == 0 && nal[k - 2] == 0) return k;
  return size;
}

void InitBitReader(H264CoreContext*, H264_DECODER_STRUCTURE* s, const uint8_t* buffer,
                   uint32_t length) {
  s->data_start = buffer;
  s->data_length = length;
  s->end_ptr = buffer + length + 4;  // the four zero bytes after the RBSP are readable
  s->read_overrun = 0;
  BitReaderInit(s->bits, buffer, s->end_ptr);
  // Locate the stop bit: the last nonzero byte's lowest set bit.
  if (length == 0) {
    s->stop_byte_ptr = buffer - 1;
    s->stop_byte_bits = 8;
    return;
  }
  // The last slice of a frame may carry the frame's zero padding (tens of
  // kilobytes): step over it eight bytes at a time.
  const uint8_t* p = buffer + length - 1;
  while (p - buffer >= 8) {
    uint64_t word;
    std::memcpy(&word, p - 7, 8);
    if (word != 0) break;
    p -= 8;
  }
  while (*p == 0 && p > buffer) --p;
  if (*p == 0) {
    s->stop_byte_ptr = buffer - 1;
    s->stop_byte_bits = 8;
    return;
  }
  s->stop_byte_ptr = p;
  s->stop_byte_bits = 7 - static_cast<uint32_t>(__builtin_ctz(*p));
}

void ReadNalHeader(H264_DECODER_STRUCTURE* s, uint32_t* nal_ref_idc, uint32_t* nal_unit_type) {
  const uint32_t word = PeekBits(s, 32);
  if (word == 0x00000001u) {
    SkipBits(s, 32);
  } else if ((word >> 8) == 0x000001u) {
    SkipBits(s, 24);
  }
  ReadBits(s, 1);  // forbidden_zero_bit
  *nal_ref_idc = ReadBits(s, 2);
  *nal_unit_type = ReadBits(s, 5);
}

uint32_t MoreRbspData(H264CoreContext*, H264_DECODER_STRUCTURE* s) {
  return StopBitPosition(s) > static_cast<int64_t>(BitPosition(s)) ? 1 : 0;
}

uint32_t ByteAligned(H264CoreContext*, H264_DECODER_STRUCTURE* s) {
  return (BitPosition(s) & 7) == 0 ? 1 : 0;
}

int32_t SearchVlcTable(H264CoreContext*, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t columns, uint32_t rows, uint32_t* outRow,
                       uint32_t* outColumn) {
  const uint32_t window = PeekBits(s, 16);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t l = lengths[r * columns + c];
      if (l != 0 && l <= 16 && (window >> (16 - l)) == codes[r * columns + c]) {
        *outRow = r;
        *outColumn = c;
        SkipBits(s, l);
        return 1;
      }
    }
  }
  return kH264ErrCoeffToken;
}
