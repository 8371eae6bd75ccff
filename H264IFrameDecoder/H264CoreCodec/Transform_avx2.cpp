// AVX2 forms of the 8x8 transform, the chroma AC blocks and the chroma DC
// transforms (the kernels are in TransformLanesAvx2.h). Compiled with
// -mavx2; reached only through the slots that FillReconstructionFunctions
// fills after the processor test found AVX2.
#include "TransformLanesAvx2.h"

using namespace transform_avx2;

void ChromaAcAddAvx2(H264CoreContext*, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch, const uint16_t* scale,
                     int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks) {
  ChromaAcComponentAvx2(levels, PredictionRows{dst, pitch}, dst, pitch, scale, qpDiv6, DcLanes(dc, blocks), coded,
                        blocks, SampleMaxLanes());
}

void InverseTransform8x8AddAvx2(H264CoreContext*, int16_t* levels, uint16_t* dst, uint32_t pitch,
                                const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform8x8AddFullAvx2(levels, dst, pitch, scale, qpDiv6);
}
void InverseTransform8x8Add_8BitAvx2(H264CoreContext*, int16_t* levels, uint8_t* dst, uint32_t pitch,
                                     const uint16_t* scale, int32_t qpDiv6) {
  InverseTransform8x8AddFullAvx2(levels, dst, pitch, scale, qpDiv6);
}

void InverseChromaDc422Avx2(H264CoreContext*, const int16_t (*levels)[16], int32_t* result, int32_t scaleCb,
                            int32_t scaleCr, int32_t qpDcDiv6Cb, int32_t qpDcDiv6Cr, int32_t, int32_t) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(result), ChromaDc422OneLanes(levels[16], scaleCb, qpDcDiv6Cb));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(result + 8), ChromaDc422OneLanes(levels[17], scaleCr, qpDcDiv6Cr));
}

void InverseChromaDc420Avx2(H264CoreContext*, const int16_t (*levels)[16], int32_t* result, int32_t scaleCb,
                            int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr) {
  __m128i dc[2];
  ChromaDc420Lanes(levels, scaleCb, scaleCr, qpDiv6Cb, qpDiv6Cr, dc);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(result), dc[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(result + 4), dc[1]);
}
