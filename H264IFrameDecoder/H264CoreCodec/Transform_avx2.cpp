// AVX2 form of the 8x8 dequantisation and inverse transform: equals
// InverseTransform8x8AddT of Transform.cpp, with the arithmetic of the SSE2
// form (Transform_sse2.cpp) on eight 32-bit lanes, one row of the block per
// vector:
// - the products c * LS are exact 32-bit products (|c * LS| < 2^30);
// - the row pass runs on the transposed block (vector j holds column j), the
//   column pass on the block transposed back, both through the shared
//   butterfly, wrapping modulo 2^32 as the plain Wrap32 arithmetic does;
// - the residual is saturated to 16 bits and added with saturation before
//   the clip, as in the SSE2 form.
// A block with only its DC level goes to the SSE2 form, which takes the DC
// alone. The chroma AC blocks run the 4x4 arithmetic of the SSE2 form two
// neighbouring blocks at a time, one block per 128-bit lane. Compiled with -mavx2; reached only through the slots that
// FillReconstructionFunctions fills after the processor test found AVX2.
#include <immintrin.h>

#include "Transform.h"
#include "TransformLanes.h"

namespace {

using namespace transform_lanes;

struct Lanes256 {
  typedef __m256i V;
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  template <int kShift>
  static V Sra(V a) { return _mm256_srai_epi32(a, kShift); }
};

// Transposes the 8x8 matrix of 32-bit lanes in r[0..7] in place.
inline void Transpose8(__m256i* r) {
  __m256i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int j = 0; j < 4; ++j) {
    r[j] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
    r[j + 4] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
  }
}

// Adds the residuals (h + 32) >> 6 of two rows of eight 32-bit lanes (the
// 32 already in h) to the rows at a and a + pitch.
template <typename Pixel>
inline void AddRowPair(Pixel* a, uint32_t pitch, __m256i h0, __m256i h1) {
  // both rows as 16-bit lanes, the first in the low half
  const __m256i packed =
      _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_srai_epi32(h0, 6), _mm256_srai_epi32(h1, 6)), 0xD8);
  Pixel* b = a + pitch;
  StoreRow8(a, AddClip<Pixel>(LoadRow8(a), _mm256_castsi256_si128(packed)));
  StoreRow8(b, AddClip<Pixel>(LoadRow8(b), _mm256_extracti128_si256(packed, 1)));
}

inline bool OnlyDc(const int16_t* levels) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + 16));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + 32));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + 48));
  const __m256i dcOff = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i all = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(a, dcOff), b), _mm256_or_si256(c, d));
  return _mm256_testz_si256(all, all) != 0;
}

template <typename Pixel>
void InverseTransform8x8AddAvx2T(const int16_t* levels, Pixel* dst, uint32_t pitch, const uint16_t* scale,
                                 int32_t qpDiv6) {
  qpDiv6 = qpDiv6 < 0 ? 0 : (qpDiv6 > 14 ? 14 : qpDiv6);
  const bool left = qpDiv6 >= 6;
  const __m128i count = _mm_cvtsi32_si128(left ? qpDiv6 - 6 : 6 - qpDiv6);
  const __m256i round = _mm256_set1_epi32(left ? 0 : 1 << (5 - qpDiv6));
  __m256i r[8];
  for (int i = 0; i < 8; ++i) {
    const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8 * i)));
    const __m256i s = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scale + 8 * i)));
    const __m256i p = _mm256_mullo_epi32(c, s);
    r[i] = left ? _mm256_sll_epi32(p, count) : _mm256_sra_epi32(_mm256_add_epi32(p, round), count);
  }
  // The rounding 32 on the DC reaches every output with weight 1, unshifted.
  r[0] = _mm256_add_epi32(r[0], _mm256_setr_epi32(32, 0, 0, 0, 0, 0, 0, 0));
  Transpose8(r);
  Butterfly8Lanes<Lanes256>(r);  // rows
  Transpose8(r);
  Butterfly8Lanes<Lanes256>(r);  // columns
  for (int i = 0; i < 8; i += 2) AddRowPair(dst + i * pitch, pitch, r[i], r[i + 1]);
}

// Transposes the 4x4 matrix of each 128-bit lane of in[0..3] into out[0..3].
inline void Transpose4Lanes(const __m256i* in, __m256i* out) {
  const __m256i t0 = _mm256_unpacklo_epi32(in[0], in[1]);
  const __m256i t1 = _mm256_unpacklo_epi32(in[2], in[3]);
  const __m256i t2 = _mm256_unpackhi_epi32(in[0], in[1]);
  const __m256i t3 = _mm256_unpackhi_epi32(in[2], in[3]);
  out[0] = _mm256_unpacklo_epi64(t0, t1);
  out[1] = _mm256_unpackhi_epi64(t0, t1);
  out[2] = _mm256_unpacklo_epi64(t2, t3);
  out[3] = _mm256_unpackhi_epi64(t2, t3);
}

// Eight levels of each block (left in the low lane), zero for a block whose
// coded bit is clear.
inline __m256i LevelsOfPair(const int16_t (*levels)[16], int offset, __m256i keep) {
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels[0] + offset))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels[1] + offset)), 1);
  return _mm256_and_si256(v, keep);
}

// The level scaling of the 4x4 chroma AC blocks at one qP, for both lanes.
struct PairScaler {
  __m128i count;
  __m256i round;
  __m256i scaleLo, scaleHi;  // LevelScale entries 0..7 and 8..15 in both lanes
  bool left;

  PairScaler(const uint16_t* scale, int32_t qpDiv6) {
    qpDiv6 = qpDiv6 < 0 ? 0 : (qpDiv6 > 14 ? 14 : qpDiv6);
    left = qpDiv6 >= 4;
    count = _mm_cvtsi32_si128(left ? qpDiv6 - 4 : 4 - qpDiv6);
    round = _mm256_set1_epi32(left ? 0 : 1 << (3 - qpDiv6));
    scaleLo = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scale)));
    scaleHi = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scale + 8)));
  }
  __m256i Apply(__m256i p) const {
    return left ? _mm256_sll_epi32(p, count) : _mm256_sra_epi32(_mm256_add_epi32(p, round), count);
  }
};

// Two neighbouring blocks with the arithmetic of InverseTransform4x4AddSse2,
// one block per 128-bit lane: row i of both blocks in vector i.
void ChromaAcPairAvx2(const int16_t (*levels)[16], uint16_t* dst, uint32_t pitch, const PairScaler& scaler,
                      const int32_t* dc, uint32_t coded) {
  const __m256i keep = _mm256_inserti128_si256(_mm256_set1_epi16(coded & 1 ? -1 : 0),
                                               _mm_set1_epi16(coded & 2 ? -1 : 0), 1);
  __m256i r[4];
  for (int h = 0; h < 2; ++h) {
    const __m256i c = LevelsOfPair(levels, 8 * h, keep);
    const __m256i s = h == 0 ? scaler.scaleLo : scaler.scaleHi;
    const __m256i pl = _mm256_mullo_epi16(c, s);
    const __m256i ph = _mm256_mulhi_epi16(c, s);
    r[2 * h] = scaler.Apply(_mm256_unpacklo_epi16(pl, ph));
    r[2 * h + 1] = scaler.Apply(_mm256_unpackhi_epi16(pl, ph));
  }
  // Each block's DC position takes its dc; the rounding 32 on the DC reaches
  // every output with weight 1, unshifted.
  r[0] = _mm256_blend_epi32(r[0], _mm256_setr_epi32(dc[0], 0, 0, 0, dc[1], 0, 0, 0), 0x11);
  r[0] = _mm256_add_epi32(r[0], _mm256_setr_epi32(32, 0, 0, 0, 32, 0, 0, 0));
  __m256i c[4];
  Transpose4Lanes(r, c);
  Butterfly4Lanes<Lanes256>(c);
  Transpose4Lanes(c, r);
  Butterfly4Lanes<Lanes256>(r);
  for (int i = 0; i < 4; i += 2) AddRowPair(dst + i * pitch, pitch, r[i], r[i + 1]);
}

// Both blocks DC only: (dc + 32) >> 6 modulo 2^32, saturated to 16 bits,
// added with saturation and clipped, as DcOnlyAdd4x4.
void ChromaDcPair(uint16_t* dst, uint32_t pitch, const int32_t* dc) {
  auto residual = [](int32_t d) {
    const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(d) + 32u) >> 6;
    return static_cast<int16_t>(r < INT16_MIN ? INT16_MIN : (r > INT16_MAX ? INT16_MAX : r));
  };
  const __m128i v = _mm_unpacklo_epi64(_mm_set1_epi16(residual(dc[0])), _mm_set1_epi16(residual(dc[1])));
  for (int i = 0; i < 4; ++i) {
    uint16_t* row = dst + i * pitch;
    StoreRow8(row, AddClip<uint16_t>(LoadRow8(row), v));
  }
}

}  // namespace

void ChromaAcAddAvx2(H264CoreContext*, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch, const uint16_t* scale,
                     int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks) {
  const PairScaler scaler(scale, qpDiv6);
  for (uint32_t i = 0; i + 1 < blocks; i += 2) {
    uint16_t* pair = dst + 4 * pitch * (i >> 1);
    const uint32_t bits = (coded >> i) & 3;
    if (bits == 0)
      ChromaDcPair(pair, pitch, dc + i);
    else
      ChromaAcPairAvx2(levels + i, pair, pitch, scaler, dc + i, bits);
  }
}

void InverseTransform8x8AddAvx2(H264CoreContext* decoder, int16_t* levels, uint16_t* dst, uint32_t pitch,
                                const uint16_t* scale, int32_t qpDiv6) {
  if (OnlyDc(levels)) return InverseTransform8x8Add(decoder, levels, dst, pitch, scale, qpDiv6);
  InverseTransform8x8AddAvx2T(levels, dst, pitch, scale, qpDiv6);
}
void InverseTransform8x8Add_8BitAvx2(H264CoreContext* decoder, int16_t* levels, uint8_t* dst, uint32_t pitch,
                                     const uint16_t* scale, int32_t qpDiv6) {
  if (OnlyDc(levels)) return InverseTransform8x8Add_8Bit(decoder, levels, dst, pitch, scale, qpDiv6);
  InverseTransform8x8AddAvx2T(levels, dst, pitch, scale, qpDiv6);
}
