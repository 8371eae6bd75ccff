// The CABAC engine in the form the parsers run it: the arithmetic decoder's
// registers as plain values that the compiler can keep in machine registers
// for a whole macroblock or residual block, with the decision, bypass and
// terminate steps inline.
//
// The 9-bit codIOffset is kept together with the bits that follow it in the
// data: window = codIOffset * 2^bits + the next `bits` bits. codIOffset >=
// codIRange is then window >= codIRange << bits, and a renormalisation by n
// is codIRange <<= n, bits -= n; a refill adds as many whole bytes as the
// window holds.
// Loads never go past the end of the slice's RBSP: beyond it they give zero
// bits, and the consumed position tells the caller whether the slice data
// ran past its end.
#pragma once

#include <cstdint>
#include <cstring>

#include "CabacTables.h"
#include "H264CoreTypes.h"

#if defined(__GNUC__)
#define CABAC_INLINE inline __attribute__((always_inline))
#define CABAC_LIKELY(x) __builtin_expect(!!(x), 1)
#define CABAC_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define CABAC_INLINE inline
#define CABAC_LIKELY(x) (x)
#define CABAC_UNLIKELY(x) (x)
#endif

struct CabacReader {
  uint64_t window;        // codIOffset * 2^bits + the next `bits` bits of the data
  int32_t bits;           // 0..53
  uint32_t range;         // codIRange, 256..510 between bins, or 128..255 one renormalisation short
  const uint8_t* next;    // next byte to load into the window
  const uint8_t* end;     // end of the RBSP: bytes from here on load as zeros
  const uint8_t* base;    // the engine's base: positions count from here
  uint32_t pastEnd;       // zero bytes loaded past end
};

// Hands a block decoder's copy of the engine back to its caller: the fields
// a decoding step changes, one by one. A copy of the whole record would be
// made by the compiler through a stack image read back in 16-byte pieces,
// which waits for the smaller stores that wrote it.
CABAC_INLINE void CabacReaderHandBack(CabacReader& outer, const CabacReader& r) {
  outer.window = r.window;
  outer.bits = r.bits;
  outer.range = r.range;
  outer.next = r.next;
  outer.pastEnd = r.pastEnd;
}

// n (<= 8) bytes at next, big-endian, zeros at and past end.
inline uint64_t CabacLoadSlow(CabacReader& r, uint32_t n) {
  uint64_t v = 0;
  for (uint32_t k = 0; k < n; ++k) {
    v <<= 8;
    if (r.next < r.end) {
      v |= *r.next++;
    } else {
      ++r.pastEnd;
    }
  }
  return v;
}

// Tops the window up with as many whole bytes as it holds: bits ends at 46
// or more (from below 16), at most 53, so that range << bits stays below
// 2^62. The fewer refills, the fewer of their tests the branch predictor
// misses.
CABAC_INLINE void CabacRefill(CabacReader& r) {
  const uint32_t n = static_cast<uint32_t>(53 - r.bits) >> 3;
  uint64_t v;
  if (CABAC_LIKELY(r.end - r.next >= 8)) {
    std::memcpy(&v, r.next, 8);
    v = __builtin_bswap64(v) >> (64 - 8 * n);
    r.next += n;
  } else {
    v = CabacLoadSlow(r, n);
  }
  r.window = (r.window << (8 * n)) | v;
  r.bits += static_cast<int32_t>(8 * n);
}

// The same refill without the test of how many bits the window holds: as
// many whole bytes as fit (none from 46 bits on), by shifts alone. Run at
// the start of a block, where the test would be a branch taken about once
// in a few blocks with no pattern the predictor can learn, it leaves the
// tests inside the block's loops seldom taken. Near the end of the RBSP it
// takes the byte-wise path of CabacRefill.
CABAC_INLINE void CabacTopUp(CabacReader& r) {
  if (CABAC_LIKELY(r.end - r.next >= 8)) {
    const uint32_t n = static_cast<uint32_t>(53 - r.bits) >> 3;
    uint64_t v;
    std::memcpy(&v, r.next, 8);
    // Two shifts, so that n = 0 takes no byte (a shift by 64 would take
    // them all).
    v = (__builtin_bswap64(v) >> 1) >> (63 - 8 * n);
    r.next += n;
    r.window = (r.window << (8 * n)) | v;
    r.bits += static_cast<int32_t>(8 * n);
  } else {
    CabacRefill(r);
  }
}

// The renormalisation a most probable symbol left owing: a range of
// 128..255 doubles and the window loses one bit. Chosen by a conditional
// move rather than computed, and kept from being turned into a branch:
// whether the range fell below 256 is as good as random.
CABAC_INLINE uint32_t CabacNormalisedRange(uint32_t range, int32_t& bits) {
#if defined(__GNUC__) && defined(__x86_64__)
  const uint32_t twice = 2 * range;
  __asm__("cmpl $256, %k[range]\n\tcmovbl %k[twice], %k[range]\n\tsbbl $0, %k[bits]"
          : [range] "+r"(range), [bits] "+r"(bits)
          : [twice] "r"(twice)
          : "cc");
  return range;
#else
  const uint32_t shift = range < 256 ? 1u : 0u;
  bits -= static_cast<int32_t>(shift);
  return range << shift;
#endif
}

CABAC_INLINE void CabacNormalise(CabacReader& r) { r.range = CabacNormalisedRange(r.range, r.bits); }

// Bits consumed from base (the standard's bit position of the engine),
// with the bit an owed renormalisation takes.
CABAC_INLINE uint32_t CabacConsumed(const CabacReader& r) {
  return static_cast<uint32_t>(8 * (static_cast<uint64_t>(r.next - r.base) + r.pastEnd) -
                               static_cast<uint64_t>(r.bits) + (r.range < 256 ? 1u : 0u));
}

inline void CabacReaderLoad(CabacReader& r, const CabacEngine& e) {
  const uint32_t limitBytes = e.bitLimit >> 3;
  uint32_t byte = e.bitPosition >> 3;
  const uint32_t used = e.bitPosition & 7;
  r.window = e.codIOffset;
  r.bits = 0;
  r.range = e.codIRange;
  r.base = e.base;
  r.end = e.base + limitBytes;
  r.pastEnd = 0;
  if (used != 0) {
    // The rest of a partly consumed byte first; then whole bytes.
    const uint32_t rest = 8 - used;
    const uint32_t value = byte < limitBytes ? e.base[byte] : 0u;
    r.window = (r.window << rest) | (value & ((1u << rest) - 1));
    r.bits = static_cast<int32_t>(rest);
    ++byte;
  }
  if (byte <= limitBytes) {
    r.next = e.base + byte;
  } else {
    r.next = r.end;
    r.pastEnd = byte - limitBytes;
  }
}

inline void CabacReaderStore(const CabacReader& reader, CabacEngine& e) {
  CabacReader r = reader;
  CabacNormalise(r);
  e.codIRange = r.range;
  e.codIOffset = static_cast<uint32_t>(r.window >> r.bits);
  e.bitPosition = CabacConsumed(r);
  if (e.bitPosition > e.bitLimit) e.overrun = 1;
}

static_assert(sizeof(CabacContext) == 2, "a context is two bytes");
CABAC_INLINE uint32_t CabacContextWord(const CabacContext* ctx) { return ctx->word; }

// All ones when window >= scaled (both below 2^62), else 0.
CABAC_INLINE uint64_t CabacAtLeastMask(uint64_t window, uint64_t scaled) {
  return static_cast<uint64_t>(static_cast<int64_t>(scaled - 1 - window) >> 63);
}

// The row of a context word: one addition to the table's base.
CABAC_INLINE const uint8_t* CabacRowOf(uint32_t word) {
  return reinterpret_cast<const uint8_t*>(&kCabacTables) + word;
}

// The entry of a state row at the range's index: its rangeTabLPS (the
// value the decision waits for) by one load whose address waits only for a
// shift of the range, and the whole entry loaded beside it, so that a least
// probable symbol finds its shifted range in a register rather than
// loading it once the prediction of the bin has been undone. The row is
// indexed by range >> 5, so that a range left one renormalisation short
// finds its entry as well.
CABAC_INLINE uint32_t CabacRangeLpsOf(const uint8_t* row, uint32_t range, uint32_t* entry) {
  const uint64_t q = range >> 5;
#if defined(__GNUC__) && defined(__x86_64__)
  uint32_t lps;
  __asm__("movzbl (%[row],%[q],4), %k[lps]\n\tmovl (%[row],%[q],4), %k[entry]"
          : [lps] "=&r"(lps), [entry] "=r"(*entry)
          : [row] "r"(row), [q] "r"(q), "m"(*reinterpret_cast<const uint8_t(*)[sizeof(CabacStateRow)]>(row)));
  return lps;
#else
  std::memcpy(entry, row + 4 * q, 4);
  return row[4 * q];
#endif
}

// The context word after a decision (0: most probable symbol), from the
// same row.
CABAC_INLINE uint32_t CabacNextWord(const uint8_t* row, uint32_t lpsTaken) {
  uint16_t w;
  std::memcpy(&w, row + 2 * lpsTaken, 2);
  return w;
}

// DecodeDecision (clause 9.3.3.2.1) on a context word held in a register
// (the caller stores it back); the window must hold at least 7 bits beyond
// the offset. After a least probable symbol the table gives the shifted
// range and its shift; after a most probable one the range is left as it
// is (128..510), its renormalisation owed to the next step: the next
// decision's table load then waits only for the range, not for its
// renormalisation, which runs beside the load. The state transition is read
// from the row the range's entry came from.
// kByOffset compares the offset (the window shifted down, which does not
// wait for the range) with the range, instead of the window with the range
// shifted up: the branch resolves one step sooner. Code built for BMI2
// takes it; without BMI2 both shifts need CL, and the extra value costs the
// 8x8 map a spill, so plain code compares the shifted range.
template <bool kByOffset = false>
CABAC_INLINE uint32_t CabacDecideWord(CabacReader& r, uint32_t& word) {
  uint32_t entry;
  const uint8_t* row = CabacRowOf(word);
  const uint32_t lps = CabacRangeLpsOf(row, r.range, &entry);
  const uint32_t mpsRange = CabacNormalisedRange(r.range, r.bits) - lps;
  const uint32_t valMps = word / (64 * sizeof(CabacStateRow));
  const bool lpsTaken = kByOffset ? (r.window >> r.bits) >= mpsRange
                                  : r.window >= (static_cast<uint64_t>(mpsRange) << r.bits);
  if (lpsTaken) {
    r.window -= static_cast<uint64_t>(mpsRange) << r.bits;
    word = CabacNextWord(row, 1);
    r.range = entry >> 16;
    r.bits -= static_cast<int32_t>((entry >> 8) & 0xFF);
    return valMps ^ 1;
  }
  word = CabacNextWord(row, 0);
  r.range = mpsRange;
  return valMps;
}

// Makes sure the window holds at least n (<= 16) bits beyond the offset:
// a decision takes at most 7 (6 and one owed), a bypass or terminate bin
// at most 1 (2 with the one owed).
CABAC_INLINE void CabacEnsure(CabacReader& r, int32_t n) {
  if (CABAC_UNLIKELY(r.bits < n)) CabacRefill(r);
}

// A decision when the window is known to hold the bits it may need.
template <bool kByOffset = false>
CABAC_INLINE uint32_t CabacDecideLoaded(CabacReader& r, CabacContext* ctx) {
  uint32_t word = CabacContextWord(ctx);
  const uint32_t bin = CabacDecideWord<kByOffset>(r, word);
  ctx->word = static_cast<uint16_t>(word);
  return bin;
}

template <bool kByOffset = false>
CABAC_INLINE uint32_t CabacDecide(CabacReader& r, CabacContext* ctx) {
  CabacEnsure(r, 8);
  return CabacDecideLoaded<kByOffset>(r, ctx);
}

// DecodeBypass (clause 9.3.3.2.3) when the window holds at least 1 bit
// beyond the offset, as a mask: all ones for a bin of 1, 0 for a bin of 0.
// An owed renormalisation needs no settling: doubling both the range and
// the offset leaves the comparison as it is. The subtraction is kept by a
// conditional move and its borrow gives the mask: a bypass bin is as good
// as random, and a branch on it would miss half the time.
CABAC_INLINE uint32_t CabacBypassMask(CabacReader& r) {
  r.bits -= 1;
  const uint64_t scaled = static_cast<uint64_t>(r.range) << r.bits;
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t less = r.window;
  uint32_t below;
  __asm__("subq %[scaled], %[less]\n\tcmovaeq %[less], %[window]\n\tsbbl %k[below], %k[below]"
          : [less] "+&r"(less), [window] "+r"(r.window), [below] "=r"(below)
          : [scaled] "r"(scaled)
          : "cc");
  return ~below;
#else
  const uint64_t mask = CabacAtLeastMask(r.window, scaled);
  r.window -= scaled & mask;
  return static_cast<uint32_t>(mask);
#endif
}

CABAC_INLINE uint32_t CabacBypassLoaded(CabacReader& r) { return CabacBypassMask(r) & 1; }

CABAC_INLINE uint32_t CabacBypass(CabacReader& r) {
  if (CABAC_UNLIKELY(r.bits < 8)) CabacRefill(r);
  return CabacBypassLoaded(r);
}

// DecodeTerminate (clause 9.3.3.2.2). A bin of 1 leaves the engine as it was.
CABAC_INLINE uint32_t CabacTerminate(CabacReader& r) {
  if (CABAC_UNLIKELY(r.bits < 8)) CabacRefill(r);
  CabacNormalise(r);
  const uint32_t range = r.range - 2;
  if (r.window >= (static_cast<uint64_t>(range) << r.bits)) return 1;
  const uint32_t n = (range >> 8) ^ 1;  // range is 254..508 here
  r.range = range << n;
  r.bits -= static_cast<int32_t>(n);
  return 0;
}

// The suffix of the k-th order Exp-Golomb binarization (clause 9.3.2.3) in
// bypass bins. A prefix that would reach 2^31 is cut short and flags the
// data as damaged (*damaged = 1); valid streams never come near it.
CABAC_INLINE uint32_t CabacBypassExpGolomb(CabacReader& r, uint32_t k, uint32_t* damaged) {
  uint32_t value = 0;
  while (CabacBypass(r)) {
    value += 1u << k;
    if (CABAC_UNLIKELY(++k >= 31)) {
      *damaged = 1;
      return value;
    }
  }
  while (k--) value += CabacBypass(r) << k;
  return value;
}
