// SSE2 picture stores. StoreMbLuma and StoreMbChroma equal StoreMbLumaRef and
// StoreMbChromaRef of Reconstruct.cpp: the same placement, a row of eight
// samples per register, the PCM samples clipped to 0..1023 with pmaxsw and
// pminsw (exactly ClipSample of the plain form).
#include <emmintrin.h>

#include "Reconstruct.h"

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

inline __m128i ClipPcm(__m128i v) {
  return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(1023)), _mm_setzero_si128());
}

// Rows of width 8 or 16 samples from src (srcPitch samples a row) to dst.
// The destination advances by pointer (no index product per row).
template <uint32_t kWidth, bool kPcm>
void CopyRowsSse2(uint16_t* dst, uint32_t dstPitch, const uint16_t* src, uint32_t srcPitch, uint32_t rows) {
  const size_t pitch = dstPitch;
  for (uint32_t y = 0; y < rows; ++y, dst += pitch, src += srcPitch) {
    for (uint32_t x = 0; x < kWidth; x += 8) {
      const __m128i v = Load(src + x);
      Store(dst + x, kPcm ? ClipPcm(v) : v);
    }
  }
}

}  // namespace

void StoreMbLuma(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                 const SliceDescriptor* slice) {
  uint16_t* dst = reinterpret_cast<uint16_t*>(slice->planeY) + mb->LumaOffset;
  if (mb->mb_type == kMbTypeIPCM)
    CopyRowsSse2<16, true>(dst, state->CurLumaStride, reinterpret_cast<const uint16_t*>(state->CoeffLevel[0]), 16, 16);
  else
    CopyRowsSse2<16, false>(dst, state->CurLumaStride, work->luma, 16, 16);
}

void StoreMbChroma(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                   const SliceDescriptor* slice) {
  const uint32_t cfi = state->chroma_format_idc;
  const uint32_t rows = cfi == 2 ? 16 : 8;
  const uint32_t offset = ChromaOffset(state, mb, cfi);
  uint16_t* cb = reinterpret_cast<uint16_t*>(slice->planeCb) + offset;
  uint16_t* cr = reinterpret_cast<uint16_t*>(slice->planeCr) + offset;
  if (mb->mb_type == kMbTypeIPCM) {
    const uint16_t* pcm = reinterpret_cast<const uint16_t*>(state->CoeffLevel[18]);
    CopyRowsSse2<8, true>(cb, state->CurChromaStride, pcm, 8, rows);
    CopyRowsSse2<8, true>(cr, state->CurChromaStride, pcm + 8 * rows, 8, rows);
  } else {
    CopyRowsSse2<8, false>(cb, state->CurChromaStride, work->cb, 8, rows);
    CopyRowsSse2<8, false>(cr, state->CurChromaStride, work->cr, 8, rows);
  }
}
