/*
 * Corrects 4:2:2 YCbCr samples by subtracting a chroma-derived term from luma and adding one to
 * each chroma sample. The converter members check pointers, choose coefficients by colorSpace and
 * pass them with width to a line kernel, or walk macroblock words themselves. ConvertPair holds
 * the scalar arithmetic and Sse2Matrix repeats it for eight chroma pairs at once. The SSE2 kernels
 * run whole vector steps and leave the tail to the plain ones, so both forms must round and clamp
 * alike. The members read fields that LoadFormatterInfo fills, so it has to run first.
 */
#include "transform/ColorConversion.h"

#include <emmintrin.h>

#include <algorithm>

namespace avci {
namespace {

// Each coefficient must fit a signed 16-bit lane, because Sse2Matrix packs them in pairs for a
// 16-bit multiply-add; the limit is 32767 and the largest here is 30046.
const MatrixCoefs k601To709 = {15145, 27255, 4886, 30046, 19674, 6639, +1};
const MatrixCoefs k709To601 = {13017, 25126, 2660, 29007, 18993, 4352, -1};
// Zero coefficients leave only the rounding term, and (0 + 2^16) >> 17 is 0, so the samples change
// by clamping alone.
const MatrixCoefs kPassThrough = {0, 0, 0, 0, 0, 0, 0};

inline int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// One SIMD step of 8 chroma pairs on 16-bit lanes: y0/y1 hold 16 luma
// samples, cb/cr 8 chroma samples, all already masked to the input range.
struct Sse2Matrix {
  __m128i lumaK, cbK, crK, rndY, rndC, off, hi, zero;
  bool negate;
  Sse2Matrix(const MatrixCoefs& k, int16_t offset, int16_t maxValue) {
    // The low half holds a and the high half b, matching the u, v interleave in Step, so one
    // multiply-add gives a*u + b*v in each 32-bit lane.
    lumaK = _mm_set1_epi32((k.b << 16) | (k.a & 0xFFFF));
    cbK = _mm_set1_epi32((k.d << 16) | (k.c & 0xFFFF));
    crK = _mm_set1_epi32((k.f << 16) | (k.e & 0xFFFF));
    rndY = _mm_set1_epi32(1 << 16);
    rndC = _mm_set1_epi32(1 << 17);
    off = _mm_set1_epi16(offset);
    hi = _mm_set1_epi16(maxValue);
    zero = _mm_setzero_si128();
    negate = k.sign < 0;
  }
  // Negation comes after the shift, as in ConvertPair. Negating the sum first would round ties
  // differently: 65536 gives (65536 + 65536) >> 17 = 1 and then -1, while -65536 would give 0.
  __m128i Apply(__m128i v) const { return negate ? _mm_sub_epi16(zero, v) : v; }
  __m128i Clamp16(__m128i v) const { return _mm_min_epi16(_mm_max_epi16(v, zero), hi); }
  // In: y0 (luma 0..7), y1 (luma 8..15), cb, cr (8 each). Out in place.
  void Step(__m128i& y0, __m128i& y1, __m128i& cb, __m128i& cr) const {
    // u and v are taken from cb and cr before either is overwritten below; all three corrections
    // depend on the original pair.
    const __m128i u = _mm_sub_epi16(cb, off);
    const __m128i v = _mm_sub_epi16(cr, off);
    const __m128i lo = _mm_unpacklo_epi16(u, v);
    const __m128i hiuv = _mm_unpackhi_epi16(u, v);
    auto term = [&](__m128i k, __m128i rnd, int shift) {
      __m128i a = _mm_add_epi32(_mm_madd_epi16(lo, k), rnd);
      __m128i b = _mm_add_epi32(_mm_madd_epi16(hiuv, k), rnd);
      a = _mm_sra_epi32(a, _mm_cvtsi32_si128(shift));
      b = _mm_sra_epi32(b, _mm_cvtsi32_si128(shift));
      // Packing the low sums before the high ones restores the order of chroma samples 0 to 7.
      return Apply(_mm_packs_epi32(a, b));
    };
    const __m128i dy = term(lumaK, rndY, 17);
    const __m128i dcb = term(cbK, rndC, 18);
    const __m128i dcr = term(crK, rndC, 18);
    // Unpacking dY with itself doubles each value, so both luma samples of a pair get the same
    // correction.
    y0 = Clamp16(_mm_sub_epi16(y0, _mm_unpacklo_epi16(dy, dy)));
    y1 = Clamp16(_mm_sub_epi16(y1, _mm_unpackhi_epi16(dy, dy)));
    cb = Clamp16(_mm_add_epi16(cb, dcb));
    cr = Clamp16(_mm_add_epi16(cr, dcr));
  }
};

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

}  // namespace

const MatrixCoefs& CoefsForColorSpace(uint32_t colorSpace) {
  if (colorSpace == 8) return k601To709;
  if (colorSpace == 4) return k709To601;
  return kPassThrough;
}

void ConvertPair(const MatrixCoefs& k, int32_t offset, int32_t maxValue, int32_t& y0,
                 int32_t& y1, int32_t& cb, int32_t& cr) {
  // Example for code 8 with cb 612 and cr 512 at offset 512: u = 100, v = 0, dy = 1580036 >> 17 =
  // 12, dcb = 619672 >> 18 = 2, dcr = 2098472 >> 18 = 8. Luma drops by 12 and the chroma becomes
  // 614 and 520.
  const int32_t u = cb - offset;
  const int32_t v = cr - offset;
  const int32_t dy = k.sign * ((k.a * u + k.b * v + (1 << 16)) >> 17);
  const int32_t dcb = k.sign * ((k.c * u + k.d * v + (1 << 17)) >> 18);
  const int32_t dcr = k.sign * ((k.e * u + k.f * v + (1 << 17)) >> 18);
  y0 = Clamp(y0 - dy, maxValue);
  y1 = Clamp(y1 - dy, maxValue);
  cb = Clamp(cb + dcb, maxValue);
  cr = Clamp(cr + dcr, maxValue);
}

void ConvertLine10Plain(const MatrixCoefs& k, uint32_t n, const uint16_t* y,
                        const uint16_t* cb, const uint16_t* cr, uint16_t* yo,
                        uint16_t* cbo, uint16_t* cro) {
  uint32_t i = 0;
  // Written as i + 1 < n so that n = 0 does nothing and n = 5 handles two pairs, leaving sample 4
  // to the line after the loop.
  for (; i + 1 < n; i += 2) {
    int32_t y0 = y[i] & 0xFFF, y1 = y[i + 1] & 0xFFF;
    int32_t u = cb[i / 2] & 0xFFF, v = cr[i / 2] & 0xFFF;
    ConvertPair(k, 512, 1023, y0, y1, u, v);
    yo[i] = static_cast<uint16_t>(y0);
    yo[i + 1] = static_cast<uint16_t>(y1);
    cbo[i / 2] = static_cast<uint16_t>(u);
    cro[i / 2] = static_cast<uint16_t>(v);
  }
  if (i < n) yo[i] = static_cast<uint16_t>(Clamp(y[i] & 0xFFF, 1023));
}

void ConvertLine10Sse2(const MatrixCoefs& k, uint32_t n, const uint16_t* y,
                       const uint16_t* cb, const uint16_t* cr, uint16_t* yo, uint16_t* cbo,
                       uint16_t* cro) {
  // Equals ConvertLine10Plain: the 16-bit lane arithmetic cannot overflow for
  // 12-bit inputs (|dY| <= 1160 after the shift), so the packs never saturate.
  const Sse2Matrix m(k, 512, 1023);
  // Masking to 12 bits also keeps the lanes non-negative; a word of 0x8000 or more would count as
  // negative in the signed min and max of Clamp16.
  const __m128i mask = _mm_set1_epi16(0x0FFF);
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i y0 = _mm_and_si128(Load(y + i), mask);
    __m128i y1 = _mm_and_si128(Load(y + i + 8), mask);
    __m128i u = _mm_and_si128(Load(cb + i / 2), mask);
    __m128i v = _mm_and_si128(Load(cr + i / 2), mask);
    m.Step(y0, y1, u, v);
    Store(yo + i, y0);
    Store(yo + i + 8, y1);
    Store(cbo + i / 2, u);
    Store(cro + i / 2, v);
  }
  // The tail starts at a multiple of 16, so i / 2 is its exact chroma index. With n = 40 two steps
  // cover 32 samples and 8 are left; an odd last sample is handled there too.
  ConvertLine10Plain(k, n - i, y + i, cb + i / 2, cr + i / 2, yo + i, cbo + i / 2, cro + i / 2);
}

void ConvertLine8Plain(const MatrixCoefs& k, uint32_t n, const uint8_t* y, const uint8_t* cb,
                       const uint8_t* cr, uint8_t* yo, uint8_t* cbo, uint8_t* cro) {
  uint32_t i = 0;
  for (; i + 1 < n; i += 2) {
    int32_t y0 = y[i], y1 = y[i + 1], u = cb[i / 2], v = cr[i / 2];
    ConvertPair(k, 128, 255, y0, y1, u, v);
    yo[i] = static_cast<uint8_t>(y0);
    yo[i + 1] = static_cast<uint8_t>(y1);
    cbo[i / 2] = static_cast<uint8_t>(u);
    cro[i / 2] = static_cast<uint8_t>(v);
  }
  // An 8-bit sample already lies in 0..255, so the unpaired one is copied without a clamp.
  if (i < n) yo[i] = y[i];
}

void ConvertLine8Sse2(const MatrixCoefs& k, uint32_t n, const uint8_t* y, const uint8_t* cb,
                      const uint8_t* cr, uint8_t* yo, uint8_t* cbo, uint8_t* cro) {
  // Equals ConvertLine8Plain; 32 luma and 16 chroma samples per step.
  const Sse2Matrix m(k, 128, 255);
  const __m128i z = _mm_setzero_si128();
  uint32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i ya = Load(y + i), yb = Load(y + i + 16);
    const __m128i u8 = Load(cb + i / 2), v8 = Load(cr + i / 2);
    __m128i y0 = _mm_unpacklo_epi8(ya, z), y1 = _mm_unpackhi_epi8(ya, z);
    __m128i y2 = _mm_unpacklo_epi8(yb, z), y3 = _mm_unpackhi_epi8(yb, z);
    __m128i u0 = _mm_unpacklo_epi8(u8, z), u1 = _mm_unpackhi_epi8(u8, z);
    __m128i v0 = _mm_unpacklo_epi8(v8, z), v1 = _mm_unpackhi_epi8(v8, z);
    m.Step(y0, y1, u0, v0);
    m.Step(y2, y3, u1, v1);
    // Step has clamped the lanes to 0..255, so this unsigned pack changes no value. The stores
    // follow both Step calls and all loads of the block, which keeps in-place conversion correct.
    Store(yo + i, _mm_packus_epi16(y0, y1));
    Store(yo + i + 16, _mm_packus_epi16(y2, y3));
    Store(cbo + i / 2, _mm_packus_epi16(u0, u1));
    Store(cro + i / 2, _mm_packus_epi16(v0, v1));
  }
  ConvertLine8Plain(k, n - i, y + i, cb + i / 2, cr + i / 2, yo + i, cbo + i / 2, cro + i / 2);
}

}  // namespace avci

int32_t BaseColorConversion::ConvertMatrix(const uint16_t* yIn, const uint16_t* cbIn,
                                           const uint16_t* crIn, uint16_t* yOut,
                                           uint16_t* cbOut, uint16_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return 1;
  avci::ConvertLine10Plain(avci::CoefsForColorSpace(colorSpace), width, yIn, cbIn, crIn, yOut,
                           cbOut, crOut);
  return 0;
}

void OptColorConversion::ConvertLines10(const uint16_t* yIn, const uint16_t* cbIn,
                                        const uint16_t* crIn, uint16_t* yOut,
                                        uint16_t* cbOut, uint16_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return;
  avci::ConvertLine10Sse2(avci::CoefsForColorSpace(colorSpace), width, yIn, cbIn, crIn, yOut,
                          cbOut, crOut);
}

void OptColorConversion::ConvertLines8(const uint8_t* yIn, const uint8_t* cbIn,
                                       const uint8_t* crIn, uint8_t* yOut, uint8_t* cbOut,
                                       uint8_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return;
  avci::ConvertLine8Sse2(avci::CoefsForColorSpace(colorSpace), width, yIn, cbIn, crIn, yOut,
                         cbOut, crOut);
}

void OptColorConversion::ConvertBlocks(const uint16_t* srcBlocks, uint16_t* dstBlocks,
                                       uint16_t macroblockCount,
                                       const OutputPlacement* placement) const {
  if (!srcBlocks || !dstBlocks) return;
  const avci::MatrixCoefs& k = avci::CoefsForColorSpace(colorSpace);
  // Either condition halves the rows visited at reduced resolution; resolution 1 keeps 16 steps
  // regardless.
  const bool shortRows = blockMode == 1 || (placement && placement->fieldCodedBlocks != 0);
  uint32_t rowSteps = 16;
  if (resolution == 2) rowSteps = shortRows ? 4 : 8;
  else if (resolution != 1) rowSteps = shortRows ? 2 : 4;
  const bool fourBlocks = mbLayoutType == 2 || mbLayoutType == 8;
  // Four-block macroblocks have no lower luma pair, so only the first entry of kGroups is used and
  // half the steps remain.
  if (fourBlocks) rowSteps /= 2;
  const uint32_t mbWords = fourBlocks ? 256 : 512;  // 512 or 1024 bytes
  // Chroma position of each luma pair (L0L1..L6L7, R0R1..R6R7) by resolution.
  static const uint8_t kPairMap[3][8] = {{0, 1, 2, 3, 4, 5, 6, 7},
                                         {0, 1, 4, 5, 2, 3, 6, 7},
                                         {0, 2, 4, 5, 1, 3, 6, 7}};
  const uint8_t* map = kPairMap[resolution == 1 ? 0 : resolution == 2 ? 1 : 2];
  // Each group names the blockOffsets entries for left luma, right luma, Cb and Cr: first the
  // upper half, then the lower.
  static const int kGroups[2][4] = {{0, 1, 4, 6}, {2, 3, 5, 7}};
  for (uint32_t mb = 0; mb < macroblockCount; ++mb) {
    const size_t base = size_t{mb} * mbWords;
    for (uint32_t step = 0; step < rowSteps; ++step) {
      const int g = (!fourBlocks && step >= rowSteps / 2) ? 1 : 0;
      const uint32_t row = g ? step - rowSteps / 2 : step;
      size_t at[4];
      // blockOffsets counts rows of eight words. With linear offsets at resolution 1, macroblock 1
      // and step 9 give base 512, group 1 and row 1, so left luma starts at 512 + 16 * 8 + 8 =
      // 648.
      for (int b = 0; b < 4; ++b)
        at[b] = base + size_t{blockOffsets[kGroups[g][b]]} * 8u + row * 8u;
      int32_t luma[16], cb[8], cr[8];
      for (int i = 0; i < 8; ++i) {
        luma[i] = srcBlocks[at[0] + i] >> 4;
        luma[8 + i] = srcBlocks[at[1] + i] >> 4;
        cb[i] = srcBlocks[at[2] + i] >> 4;
        cr[i] = srcBlocks[at[3] + i] >> 4;
      }
      int32_t ocb[8], ocr[8];
      for (int p = 0; p < 8; ++p) {
        int32_t u = cb[map[p]], v = cr[map[p]];
        avci::ConvertPair(k, 512, 1023, luma[2 * p], luma[2 * p + 1], u, v);
        // Each row of kPairMap is a permutation of 0 to 7, so all eight output chroma slots are
        // filled exactly once.
        ocb[map[p]] = u;
        ocr[map[p]] = v;
      }
      for (int i = 0; i < 8; ++i) {
        // Only the visited rows are written; other words of dstBlocks keep their contents. The
        // largest result, 1023 << 4 = 16368, fits the word.
        dstBlocks[at[0] + i] = static_cast<uint16_t>(luma[i] << 4);
        dstBlocks[at[1] + i] = static_cast<uint16_t>(luma[8 + i] << 4);
        dstBlocks[at[2] + i] = static_cast<uint16_t>(ocb[i] << 4);
        dstBlocks[at[3] + i] = static_cast<uint16_t>(ocr[i] << 4);
      }
    }
  }
}
