// NAL unit cleaning and RBSP bit reading.
//
// One reader serves every bit of a unit: the parameter sets, the slice
// header, the CAVLC slice data (on a register copy of the structure's
// reader, stored back after the slice) and the engine's scan for
// first_mb_in_slice. It keeps a 64-bit window (BitReader, first unread bit
// in bit 63) refilled a whole word at a time. Every load is bounded by the
// end of the buffer (the RBSP and its four zero bytes): past it the reader
// yields zero bits. A reader that consumed bits past the RBSP's last byte
// (ReadPastEnd) fails with -1.
#pragma once

#include "H264CoreTypes.h"

// ---------------------------------------------------------------------------
// The reader on its own record.
// ---------------------------------------------------------------------------

#define BIT_READER_INLINE inline __attribute__((always_inline))

inline uint64_t BitLoadBe64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Brings the valid bits to 56 or more. Unconditional: a refill costs a few
// instructions, a mispredicted test of the fill level more.
BIT_READER_INLINE void BitReaderRefill(BitReader& f) {
  if (__builtin_expect(f.next + 8 <= f.end, 1)) {
    f.cache |= BitLoadBe64(f.next) >> f.avail;
    // avail is 0..63: (63 - avail) / 8 whole bytes fit, and avail + 8 times
    // that keeps its low three bits under 56.
    f.next += static_cast<uint32_t>(f.avail ^ 63) >> 3;
    f.avail |= 56;
  } else {
    while (f.avail <= 56) {
      const uint64_t b = f.next < f.end ? *f.next : 0;
      f.cache |= b << (56 - f.avail);
      ++f.next;
      f.avail += 8;
    }
  }
}
// Refills only when fewer than n (at most 56) bits are valid. Where the
// code before has refilled and taken few bits since, the test is seldom
// taken, and costs less than the refill.
BIT_READER_INLINE void BitReaderTopUp(BitReader& f, int32_t n) {
  if (__builtin_expect(f.avail < n, 0)) BitReaderRefill(f);
}
// The next n = 1..32 bits; the caller made sure they are valid.
BIT_READER_INLINE uint32_t BitReaderPeek(const BitReader& f, uint32_t n) {
  return static_cast<uint32_t>(f.cache >> (64 - n));
}
BIT_READER_INLINE void BitReaderSkip(BitReader& f, uint32_t n) {
  f.cache <<= n;
  f.avail -= static_cast<int32_t>(n);
}
BIT_READER_INLINE uint32_t BitReaderRead(BitReader& f, uint32_t n) {
  const uint32_t v = BitReaderPeek(f, n);
  BitReaderSkip(f, n);
  return v;
}
// Bits consumed since the buffer's first byte.
BIT_READER_INLINE uint64_t BitReaderPosition(const BitReader& f) {
  return 8 * static_cast<uint64_t>(f.next - f.start) - static_cast<uint64_t>(f.avail);
}
// Places the reader at bit position pos of the buffer (start .. end).
inline void BitReaderSeek(BitReader& f, uint64_t pos) {
  f.next = f.start + (pos >> 3);
  f.cache = 0;
  f.avail = 0;
  BitReaderRefill(f);
  BitReaderSkip(f, static_cast<uint32_t>(pos & 7));
}
inline void BitReaderInit(BitReader& f, const uint8_t* buffer, const uint8_t* end) {
  f.start = buffer;
  f.end = end;
  BitReaderSeek(f, 0);
}
// ue(v): a code of more than 31 leading zeros does not fit; it sets
// *overrun and gives 0xFFFFFFFF. The first 32 bits must be valid; codes of
// 16 leading zeros and more refill.
BIT_READER_INLINE uint32_t BitReaderUeOnValid(BitReader& f, uint32_t* overrun) {
  const uint32_t top = BitReaderPeek(f, 32);
  if (__builtin_expect(top == 0, 0)) {
    *overrun = 1;
    return 0xFFFFFFFFu;
  }
  const uint32_t lz = static_cast<uint32_t>(__builtin_clz(top));
  if (lz < 16) return BitReaderRead(f, 2 * lz + 1) - 1;  // at most 31 bits, all valid
  BitReaderSkip(f, lz);
  BitReaderRefill(f);
  return BitReaderRead(f, lz + 1) - 1;  // lz + 1 <= 32 bits; at most 2^32 - 2
}
BIT_READER_INLINE uint32_t BitReaderUe(BitReader& f, uint32_t* overrun) {
  BitReaderRefill(f);
  return BitReaderUeOnValid(f, overrun);
}
// ue(v), refilling first only when fewer than 32 bits are valid.
BIT_READER_INLINE uint32_t BitReaderUeTopUp(BitReader& f, uint32_t* overrun) {
  BitReaderTopUp(f, 32);
  return BitReaderUeOnValid(f, overrun);
}
// se(v) from ue(v); 0 on overrun.
BIT_READER_INLINE int32_t BitReaderSe(BitReader& f, uint32_t* overrun) {
  const uint32_t k = BitReaderUe(f, overrun);
  if (*overrun) return 0;
  // k up to 2^32 - 2: (k + 1) / 2 fits 31 bits.
  return (k & 1u) ? static_cast<int32_t>((k >> 1) + 1u) : -static_cast<int32_t>(k >> 1);
}

// ---------------------------------------------------------------------------
// The reader of the decoder structure.
// ---------------------------------------------------------------------------

// The first position k, from <= k < size, of an emulation-prevention byte:
// nal[k] == 3 after two zero bytes nal[k - 2], nal[k - 1]; size when there is
// none. from >= 2. Plain and SSE2 forms (the SSE2 form reads only below size).
uint32_t FindEscapePlain(const uint8_t* nal, uint32_t from, uint32_t size);
uint32_t FindEscapeSse2(const uint8_t* nal, uint32_t from, uint32_t size);

// Copies nal without emulation-prevention bytes (00 00 03 -> 00 00),
// followed by four zero bytes, into room when it is given and holds size + 4
// bytes, else into the structure's RBSP buffer (grown when too small); sets
// nalu_data and nalu_length. 1, or -12. The escapes are searched by the
// decoder's FindEscape slot (plain without it).
int32_t convertEBSPtoRBSP(H264CoreContext* decoder, const uint8_t* nal, uint32_t size,
                          H264_DECODER_STRUCTURE* s, uint8_t* room = nullptr, uint32_t roomBytes = 0);
// Sets up the reader over length bytes of buffer (buffer must have 4
// readable zero bytes after them) and locates the stop bit.
void InitBitReader(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s, const uint8_t* buffer,
                   uint32_t length);
// Skips a 3- or 4-byte start code if present and reads the NAL header.
void ReadNalHeader(H264_DECODER_STRUCTURE* s, uint32_t* nal_ref_idc, uint32_t* nal_unit_type);

// u(n), 1 <= n <= 32.
inline uint32_t ReadBits(H264_DECODER_STRUCTURE* s, uint32_t n) {
  BitReaderRefill(s->bits);
  return BitReaderRead(s->bits, n);
}
inline uint32_t ReadFlag(H264_DECODER_STRUCTURE* s) { return ReadBits(s, 1); }
// Next n bits (1..32) without consuming them.
inline uint32_t PeekBits(H264_DECODER_STRUCTURE* s, uint32_t n) {
  BitReaderRefill(s->bits);
  return BitReaderPeek(s->bits, n);
}
// Consumes n bits (0..32).
inline void SkipBits(H264_DECODER_STRUCTURE* s, uint32_t n) {
  BitReaderRefill(s->bits);
  BitReaderSkip(s->bits, n);
}
// u(n) for n up to 32 (0 reads nothing).
inline uint32_t ReadBitsLong(H264_DECODER_STRUCTURE* s, uint32_t n) { return n ? ReadBits(s, n) : 0; }

// ue(v) / se(v). A code with more than 31 leading zeros yields 0xFFFFFFFF
// (ReadUe) or 0 (ReadSe) and sets read_overrun, so the caller fails.
inline uint32_t ReadUe(H264CoreContext*, H264_DECODER_STRUCTURE* s) { return BitReaderUe(s->bits, &s->read_overrun); }
inline int32_t ReadSe(H264CoreContext*, H264_DECODER_STRUCTURE* s) { return BitReaderSe(s->bits, &s->read_overrun); }
// more_rbsp_data(): 1 while payload bits remain before the stop bit.
uint32_t MoreRbspData(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s);
// byte_aligned().
uint32_t ByteAligned(H264CoreContext* decoder, H264_DECODER_STRUCTURE* s);
// Bit position from the start of the buffer given to InitBitReader.
inline uint64_t BitPosition(const H264_DECODER_STRUCTURE* s) { return BitReaderPosition(s->bits); }
// Bit position of the rbsp_stop_one_bit: the slice data ends there.
inline int64_t StopBitPosition(const H264_DECODER_STRUCTURE* s) {
  return 8 * static_cast<int64_t>(s->stop_byte_ptr - s->data_start) + s->stop_byte_bits;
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
