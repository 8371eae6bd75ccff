// NAL unit cleaning and RBSP bit reading.
//
// The reader keeps a 32-bit cache (first unread bit in bit 31) refilled two
// bytes at a time. Every load is bounded by the end of the buffer (the RBSP
// and its four zero bytes): past it the reader yields zero bits. A reader
// that consumed bits past the RBSP's last byte (ReadPastEnd) fails with -1.
#pragma once

#include "H264CoreTypes.h"

// Copies nal into the structure's RBSP buffer without emulation-prevention
// bytes (00 00 03 -> 00 00), followed by four zero bytes. 1, or -12.
int32_t convertEBSPtoRBSP(H264CoreContext* decoder, const uint8_t* nal, uint32_t size,
                          H264_DECODER_STRUCTURE* s);
// Sets up the reader over length bytes of buffer (buffer must have 4
// readable zero bytes after them) and locates the stop bit.
void InitBitReader(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint8_t* buffer,
                   uint32_t length);
// Skips a 3- or 4-byte start code if present and reads the NAL header.
void ReadNalHeader(H264_DECODER_STRUCTURE* s, uint32_t* nal_ref_idc, uint32_t* nal_unit_type);

// Refill when bit_count > 0 (bounded at the buffer end).
inline void BitRefill(H264_DECODER_STRUCTURE* s) {
  if (s->bit_count > 0) {
    uint32_t pair;
    if (s->read_ptr + 2 <= s->end_ptr) {
      pair = (static_cast<uint32_t>(s->read_ptr[0]) << 8) | s->read_ptr[1];
    } else {
      pair = (s->read_ptr < s->end_ptr) ? (static_cast<uint32_t>(s->read_ptr[0]) << 8) : 0;
    }
    s->bit_cache |= pair << s->bit_count;
    s->read_ptr += 2;
    s->bit_count -= 16;
  }
}
// u(n), 1 <= n <= 16.
inline uint32_t ReadBits(H264_DECODER_STRUCTURE* s, uint32_t n) {
  BitRefill(s);
  uint32_t v = s->bit_cache >> (32 - n);
  s->bit_cache <<= n;
  s->bit_count += static_cast<int32_t>(n);
  return v;
}
inline uint32_t ReadFlag(H264_DECODER_STRUCTURE* s) { return ReadBits(s, 1); }
// Next n bits (1..16) without consuming them.
inline uint32_t PeekBits(H264_DECODER_STRUCTURE* s, uint32_t n) {
  BitRefill(s);
  return s->bit_cache >> (32 - n);
}
inline void SkipBits(H264_DECODER_STRUCTURE* s, uint32_t n) {
  s->bit_cache <<= n;
  s->bit_count += static_cast<int32_t>(n);
}
// u(n) for n up to 32 (read as 16-bit pieces, high first).
uint32_t ReadBitsLong(H264_DECODER_STRUCTURE* s, uint32_t n);

// ue(v) / se(v). A code with more than 31 leading zeros yields 0xFFFFFFFF
// (ReadUe) or 0 (ReadSe) and sets read_overrun, so the caller fails.
uint32_t ReadUe(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s);
int32_t ReadSe(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s);
// more_rbsp_data(): 1 while payload bits remain before the stop bit.
uint32_t MoreRbspData(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s);
// byte_aligned().
uint32_t ByteAligned(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s);
// Bit position from the start of the buffer given to InitBitReader.
inline uint64_t BitPosition(const H264_DECODER_STRUCTURE* s) {
  return static_cast<uint64_t>(8 * (s->read_ptr - s->data_start) - 16 + s->bit_count);
}
// True when the reader consumed bits past the last RBSP byte, or met an
// Exp-Golomb code too long to represent.
inline bool ReadPastEnd(const H264_DECODER_STRUCTURE* s) {
  return s->read_overrun != 0 || BitPosition(s) > 8ull * s->data_length;
}
// Finds a code in a (lengths, codes) table, row-major. 1, or -32 (nothing consumed).
int32_t SearchVlcTable(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint32_t* lengths,
                       const uint32_t* codes, uint32_t columns, uint32_t rows, uint32_t* outRow,
                       uint32_t* outColumn);
