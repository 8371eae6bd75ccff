// The SSE2 kernels of the input formatters. Each equals its plain twin in
// InputUnpack.cpp for every input (unaligned loads and stores; the pairs
// beyond the last whole step of 8 go through the plain kernel). The v210
// raster keeps the plain unpacker in both classes.
#include <emmintrin.h>

#include "transform/formatters/input/InputFormatter.h"
#include "transform/formatters/input/InputKernels.h"

namespace avci {

namespace {

// Two pixel pairs as 32-bit lanes: e = samples 0 and 2 of each pair, o =
// samples 1 and 3, as wide codes.
struct Quad {
  __m128i e, o;
};

// Unsigned 0..65535 from 32-bit lanes, saturating (a and b: 4 lanes each).
inline __m128i PackU16(__m128i a, __m128i b) {
  const __m128i bias32 = _mm_set1_epi32(32768), bias16 = _mm_set1_epi16(int16_t(0x8000));
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32)),
                       bias16);
}

inline Quad SplitWords(__m128i v) {
  return {_mm_and_si128(v, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(v, 16)};
}

struct LoadUchar {
  static Quad Load(LineRef l, uint32_t j, bool, uint32_t) {
    const uint8_t* p = l.p + 4 * uint64_t(j);
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return SplitWords(_mm_unpacklo_epi8(b, _mm_setzero_si128()));
  }
};

struct LoadUshort106 {
  static Quad Load(LineRef l, uint32_t j, bool, uint32_t) {
    const uint8_t* p = l.p + 8 * uint64_t(j);
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return SplitWords(_mm_srli_epi16(w, 6));
  }
};

// Luma (219 s + 262176) >> 6, chroma (7 s + 65537) >> 1: one multiply-add of
// the sign-extended lane with (k, 0).
struct LoadShort214 {
  static Quad Load(LineRef l, uint32_t j, bool order2, uint32_t) {
    const uint8_t* p = l.p + 8 * uint64_t(j);
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i e = _mm_srai_epi32(_mm_slli_epi32(w, 16), 16), o = _mm_srai_epi32(w, 16);
    auto luma = [](__m128i s) {
      return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(s, _mm_set1_epi32(219)),
                                          _mm_set1_epi32(262176)), 6);
    };
    auto chroma = [](__m128i s) {
      return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(s, _mm_set1_epi32(7)),
                                          _mm_set1_epi32(65537)), 1);
    };
    return order2 ? Quad{chroma(e), luma(o)} : Quad{luma(e), chroma(o)};
  }
};

// MSB byte * 4 + the pair's LSB byte >> 2q & 3: the LSB byte spread over
// its four lanes and each field moved to bits 6-7 by a multiply.
struct LoadSplit {
  static Quad Load(LineRef l, uint32_t j, bool, uint32_t) {
    const __m128i msb = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.p + 4 * uint64_t(j))), _mm_setzero_si128());
    __m128i low = _mm_unpacklo_epi8(_mm_cvtsi32_si128(l.lsb[j] | l.lsb[j + 1] << 8), _mm_setzero_si128());
    low = _mm_unpacklo_epi16(low, low);
    low = _mm_unpacklo_epi32(low, low);
    low = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(low, _mm_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1)), 6),
                        _mm_set1_epi16(3));
    return SplitWords(_mm_or_si128(_mm_slli_epi16(msb, 2), low));
  }
};

struct LoadFloat {
  static Quad Load(LineRef l, uint32_t j, bool order2, uint32_t mode) {
    const uint8_t* p = l.p + 16 * uint64_t(j);
    const __m128 p0 = _mm_loadu_ps(reinterpret_cast<const float*>(p));
    const __m128 p1 = _mm_loadu_ps(reinterpret_cast<const float*>(p + 16));
    const __m128 e = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 o = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
    auto code = [mode](__m128 s, bool luma) {
      __m128 v = _mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(luma ? 56064.0f : 57344.0f)),
                            _mm_set1_ps(luma ? 4096.5f : 32768.5f));
      v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));  // NaN -> 0
      return mode == 1 ? _mm_cvtps_epi32(v) : _mm_cvttps_epi32(v);
    };
    return order2 ? Quad{code(e, false), code(o, true)} : Quad{code(e, true), code(o, false)};
  }
};

// 8 pixel pairs per step; the luma lanes are e for order 1 and o for order 2.
template <class L, InRaster R>
void UnpackSse2(LineRef l, uint32_t pair0, uint32_t pairs, uint32_t order, uint32_t mode,
                uint16_t* y, uint16_t* cb, uint16_t* cr) {
  const bool order2 = order == 2;
  uint32_t i = 0;
  for (; i + 8 <= pairs; i += 8) {
    __m128i lu[4], ch[4];
    for (uint32_t q = 0; q < 4; ++q) {
      const Quad v = L::Load(l, pair0 + i + 2 * q, order2, mode);
      lu[q] = order2 ? v.o : v.e;
      ch[q] = _mm_shuffle_epi32(order2 ? v.e : v.o, _MM_SHUFFLE(3, 1, 2, 0));  // Cb Cb' Cr Cr'
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 2 * i), PackU16(lu[0], lu[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 2 * i + 8), PackU16(lu[2], lu[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + i),
                     PackU16(_mm_unpacklo_epi64(ch[0], ch[1]), _mm_unpacklo_epi64(ch[2], ch[3])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + i),
                     PackU16(_mm_unpackhi_epi64(ch[0], ch[1]), _mm_unpackhi_epi64(ch[2], ch[3])));
  }
  if (i < pairs)
    kPlainUnpack[int(R)](l, pair0 + i, pairs - i, order, mode, y + 2 * i, cb + i, cr + i);
}

// ConvertPlain, 8 samples per step: (x + 2^(down-1)) >> down as the rounding
// average of x >> (down - 1) with 0; the unsigned clamp on biased words.
void ConvertSse2(const uint16_t* x, int16_t* out, uint32_t n, SampleRule r) {
  const bool rounding = r.down && r.add == uint16_t(1u << (r.down - 1));
  if (r.down && r.add && !rounding) return ConvertPlain(x, out, n, r);
  const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
  const __m128i lo = _mm_set1_epi16(int16_t(r.lo ^ 0x8000)), hi = _mm_set1_epi16(int16_t(r.hi ^ 0x8000));
  const __m128i hiRaw = _mm_set1_epi16(int16_t(r.hi)), shift = _mm_set1_epi16(int16_t(r.shift));
  const __m128i up = _mm_cvtsi32_si128(r.up), down = _mm_cvtsi32_si128(r.down);
  const __m128i downLess = _mm_cvtsi32_si128(r.down ? r.down - 1 : 0);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    if (r.up) v = _mm_sll_epi16(v, up);
    else if (rounding) v = _mm_avg_epu16(_mm_srl_epi16(v, downLess), _mm_setzero_si128());
    else if (r.down) v = _mm_srl_epi16(v, down);
    const __m128i b = _mm_xor_si128(v, bias);
    const __m128i above = _mm_cmpgt_epi16(b, hi);
    const __m128i kept = _mm_xor_si128(_mm_max_epi16(b, lo), bias);
    v = _mm_or_si128(_mm_and_si128(above, hiRaw), _mm_andnot_si128(above, kept));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(v, shift));
  }
  if (i < n) ConvertPlain(x + i, out + i, n - i, r);
}

}  // namespace

const InputKernels& SimdInputKernels(InRaster r) {
  static const InputKernels k[6] = {
      {UnpackSse2<LoadUchar, InRaster::kUchar>, ConvertSse2},
      {UnpackSse2<LoadUshort106, InRaster::kUshort106>, ConvertSse2},
      {UnpackSse2<LoadShort214, InRaster::kShort214>, ConvertSse2},
      {UnpackSse2<LoadSplit, InRaster::kSplit28>, ConvertSse2},
      {UnpackSse2<LoadFloat, InRaster::kFloat>, ConvertSse2},
      {kPlainUnpack[int(InRaster::kV210)], ConvertSse2}};
  return k[int(r)];
}

}  // namespace avci
