// Dequantisation and inverse transforms: parsed levels become residual
// samples added in place to the prediction in the macroblock work area.
//
// Live forms (reached through the function table): the SSE2 kernels
// InverseTransform8x8Add, InverseTransform4x4Add and DcOnlyAdd4x4, the chroma
// AC component kernels, the chroma DC transforms, and on a processor with
// AVX2 the AVX2 forms of the 8x8 kernel, the chroma AC and the chroma DC. Each
// SIMD kernel has a plain twin with the same results for every input;
// Transform.cpp states the arithmetic, Transform_sse2.cpp and
// Transform_avx2.cpp vectorise it.
//
// Arithmetic shared by every form:
// - level c: any int16 value; scale LS: a LevelScale entry, 0..32767 (the
//   level-scale builder gives at most 255 x 58); c * LS is exact in 32 bits.
// - qpDiv6 = qP / 6 in 0..14 (qP 0..87: QP'Y of bit depths up to 14), which
//   the drivers guarantee.
// - The scaled levels and the butterflies are computed modulo 2^32 with
//   arithmetic right shifts, as the SIMD lanes compute them: a conforming
//   stream never comes near the wrap, and a corrupt one gets a defined,
//   identical result from every form.
// - The residual r = (h + 32) >> 6 is added to the prediction and the sum
//   clipped to 0..1023 (0..255 for the 8-bit forms) exactly: the SIMD forms
//   saturate r to 16 bits and add with saturation before the clip, which
//   gives the same sample for every r.
// - Destinations: a pointer to the block's first sample and a row pitch in
//   samples; the prediction is read from there and the reconstruction
//   written over it. Predictions are samples in 0..1023 (0..255).
#pragma once

#include "H264CoreTypes.h"

// Where a 4x4 block's DC comes from (a parameter of the 4x4 kernels, plain
// and SIMD alike).
enum class DcSource {
  kArgument,  // chroma AC: the dc argument, scaled by the chroma DC transform
  kLevel0,    // 8-bit chroma AC: the already scaled value stored at position 0
  kScaled,    // luma style: position 0 is a level, scaled like the others
};

// ---------------------------------------------------------------------------
// Luma 8x8 (clause 8.5.13)
// ---------------------------------------------------------------------------

// levels: 64 levels in raster order (row i, column j at 8i + j); scale: the
// LevelScale8x8 row for qP % 6 (64, raster). Every level, the DC included,
// becomes d = (c * LS) << (qpDiv6 - 6) for qpDiv6 >= 6, else
// (c * LS + 2^(5 - qpDiv6)) >> (6 - qpDiv6); 8-point transform on the rows,
// then on the columns; sample = Clip(prediction + ((h + 32) >> 6)).
// Levels are not modified.
void InverseTransform8x8Add(H264CoreContext* decoder, int16_t* levels, uint16_t* dst, uint32_t pitch,
                            const uint16_t* scale, int32_t qpDiv6);            // SSE2
void InverseTransform8x8AddRef(H264CoreContext* decoder, int16_t* levels, uint16_t* dst,
                               uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);  // plain
// The same over 8-bit samples, clip 0..255.
void InverseTransform8x8Add_8Bit(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                 uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);  // SSE2
void InverseTransform8x8Add_8BitRef(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                    uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);
// AVX2 forms of InverseTransform8x8Add and InverseTransform8x8Add_8Bit
// (Transform_avx2.cpp), for the slots only: call them only on a processor
// that has AVX2 (ProcessorHasAvx2).
void InverseTransform8x8AddAvx2(H264CoreContext* decoder, int16_t* levels, uint16_t* dst, uint32_t pitch,
                                const uint16_t* scale, int32_t qpDiv6);
void InverseTransform8x8Add_8BitAvx2(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                     uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);

// ---------------------------------------------------------------------------
// 4x4 (clause 8.5.12)
// ---------------------------------------------------------------------------

// Chroma AC: levels 16 in raster order; position 0 is ignored and the DC
// position takes dc (any int32, already scaled by the chroma DC transform).
// Every other level: d = (c * LS) << (qpDiv6 - 4) for qpDiv6 >= 4, else
// (c * LS + 2^(3 - qpDiv6)) >> (4 - qpDiv6). scale: the LevelScale4x4 row of
// the component for qP % 6. 4-point transform on rows, then columns; sample =
// Clip(prediction + ((h + 32) >> 6)).
void InverseTransform4x4Add(H264CoreContext* decoder, int16_t* levels, uint16_t* dst, uint32_t pitch,
                            const uint16_t* scale, int32_t qpDiv6, int32_t dc);  // SSE2
void InverseTransform4x4AddRef(H264CoreContext* decoder, int16_t* levels, uint16_t* dst,
                               uint32_t pitch, const uint16_t* scale, int32_t qpDiv6, int32_t dc);
// Luma style: all 16 levels scaled, the DC included (nothing calls it).
void InverseLuma4x4AddRef(H264CoreContext* decoder, int16_t* levels, uint16_t* dst, uint32_t pitch,
                          const uint16_t* scale, int32_t qpDiv6);
// 8-bit chroma AC: the already scaled DC is the level at position 0; dc is
// not used. Clip 0..255.
void InverseChromaAc4x4Add_8Bit(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                uint32_t pitch, const uint16_t* scale, int32_t qpDiv6, int32_t dc);
void InverseChromaAc4x4Add_8BitRef(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                                   uint32_t pitch, const uint16_t* scale, int32_t qpDiv6, int32_t dc);
// 8-bit luma style (all 16 scaled). Clip 0..255.
void InverseLuma4x4Add_8Bit(H264CoreContext* decoder, int16_t* levels, uint8_t* dst, uint32_t pitch,
                            const uint16_t* scale, int32_t qpDiv6);
void InverseLuma4x4Add_8BitRef(H264CoreContext* decoder, int16_t* levels, uint8_t* dst,
                               uint32_t pitch, const uint16_t* scale, int32_t qpDiv6);

// The chroma AC blocks of one component (the ChromaAc slot): each block
// exactly as InverseTransform4x4Add with its dc when its coded bit is set,
// else as DcOnlyAdd4x4 with its dc. The plain form calls the plain kernels,
// the SSE2 form the SSE2 kernels; the AVX2 form (Transform_avx2.cpp, for the
// slot only, on a processor with AVX2) transforms two neighbouring blocks at
// once, one block per 128-bit lane, with the levels of an uncoded block taken
// as zero (which leaves its DC alone: the DC-only result). blocks: 4 or 8.
void ChromaAcAddRef(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                    const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks);
void ChromaAcAdd(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                 const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded,
                 uint32_t blocks);  // SSE2
void ChromaAcAddAvx2(H264CoreContext* decoder, int16_t (*levels)[16], uint16_t* dst, uint32_t pitch,
                     const uint16_t* scale, int32_t qpDiv6, const int32_t* dc, uint32_t coded, uint32_t blocks);

// ---------------------------------------------------------------------------
// DC only: a 4x4 block whose only coefficient is its DC
// ---------------------------------------------------------------------------

// dc: any int32. Every sample becomes Clip(prediction + ((dc + 32) >> 6)),
// the result of the 4x4 transform with zero AC levels.
void DcOnlyAdd4x4(H264CoreContext* decoder, int32_t dc, uint16_t* dst, uint32_t pitch);  // SSE2
void DcOnlyAdd4x4Ref(H264CoreContext* decoder, int32_t dc, uint16_t* dst, uint32_t pitch);
void DcOnlyAdd4x4_8Bit(H264CoreContext* decoder, int32_t dc, uint8_t* dst, uint32_t pitch);  // SSE2
void DcOnlyAdd4x4_8BitRef(H264CoreContext* decoder, int32_t dc, uint8_t* dst, uint32_t pitch);

// ---------------------------------------------------------------------------
// Chroma DC (clause 8.5.11) and the Intra 16x16 luma DC (clause 8.5.10)
// ---------------------------------------------------------------------------
// The scaled values are formed in 64 bits and saturated to int32.

// 4:2:0: Cb from block 16, Cr from block 17 (c0..c3 in parse order);
// f = [[1,1],[1,-1]] c [[1,1],[1,-1]], dcC = ((f * LS) << qpDiv6) >> 5.
// result: 8 values, blocks 0..3 of Cb then of Cr. scale: the first entry of
// the component's LevelScale4x4 row at QP'c % 6 (0..32767); qpDiv6 0..14.
void InverseChromaDc420(H264CoreContext* decoder, const int16_t (*levels)[16], int32_t* result,
                        int32_t scaleCb, int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr);
// The same on a processor with AVX2 (Transform_avx2.cpp, for the slot only).
void InverseChromaDc420Avx2(H264CoreContext* decoder, const int16_t (*levels)[16], int32_t* result,
                            int32_t scaleCb, int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr);
// 4:2:2: c = [[c0,c2],[c1,c5],[c3,c6],[c4,c7]] of the parsed levels,
// f = A c [[1,1],[1,-1]] with A = [[1,1,1,1],[1,1,-1,-1],[1,-1,-1,1],[1,-1,1,-1]];
// dcC = (f * LS) << (qpDc / 6 - 6) for qpDc >= 36, else
// (f * LS + 2^(5 - qpDc / 6)) >> (6 - qpDc / 6). qpDc = QP'c + 3 (3..90).
// result: 16 values, blocks 0..7 (raster over the two-wide grid) of Cb, then Cr.
void InverseChromaDc422(H264CoreContext* decoder, const int16_t (*levels)[16], int32_t* result,
                        int32_t scaleCb, int32_t scaleCr, int32_t qpDcDiv6Cb, int32_t qpDcDiv6Cr,
                        int32_t qpDcCb, int32_t qpDcCr);
// The same on a processor with AVX2 (Transform_avx2.cpp, for the slot only).
void InverseChromaDc422Avx2(H264CoreContext* decoder, const int16_t (*levels)[16], int32_t* result,
                            int32_t scaleCb, int32_t scaleCr, int32_t qpDcDiv6Cb, int32_t qpDcDiv6Cr,
                            int32_t qpDcCb, int32_t qpDcCr);
// The 4:2:0 transform with each result saturated to 16 bits and written to
// position 0 of its chroma AC block (18..25), as the 8-bit chroma AC form
// expects (nothing calls it).
void InverseChromaDc420ToBlocks(H264CoreContext* decoder, int16_t (*levels)[16], int32_t scaleCb,
                                int32_t scaleCr, int32_t qpDiv6Cb, int32_t qpDiv6Cr);
// Intra 16x16 luma DC (nothing calls it): the 4x4 Hadamard transform of the
// 16 DC levels (raster), scaled with one LS and qP (0..87): (f * LS) <<
// (qP / 6 - 6) for qP >= 36, else (f * LS + 2^(5 - qP / 6)) >> (6 - qP / 6);
// each result saturated to 16 bits into position 0 of its luma 4x4 block
// (blocks 0..15 in luma4x4BlkIdx order).
void InverseLumaDc16x16Ref(H264CoreContext* decoder, const int16_t* dcLevels, int16_t (*blocks)[16],
                           int32_t scale, int32_t qP);
