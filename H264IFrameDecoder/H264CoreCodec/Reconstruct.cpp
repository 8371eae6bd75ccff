// Macroblock reconstruction: the drivers, the chroma residual with the chroma
// quantiser, the plain picture stores and the filling of the function table.
// The SSE2 stores are in Reconstruct_sse2.cpp.
#include "Reconstruct.h"

#include <cstring>

#include "BitstrmReader.h"
#include "CoreTables.h"
#include "DirectOutput.h"
#include "SampleTraits.h"
#include "SliceData.h"

namespace {





// The planes are declared as signed 16-bit, but the stores write unsigned samples. The cast
// changes only the type, so offsets added to the result still count samples, not bytes.
inline uint16_t* Plane(int16_t* p) { return reinterpret_cast<uint16_t*>(p); }

// The steps of the driver for a macroblock whose strides are set.
int32_t ReconstructSteps(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                         MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice, uint32_t chroma_format_idc) {
  // The check computes the macroblock's last row from CurLumaStride and CurChromaStride, so the
  // strides must already be those of this macroblock. It comes before the first store, so a
  // refused macroblock leaves the planes untouched.
  if (!MbFitsPlanes(state, mb, chroma_format_idc)) return kH264ErrBitstream;
  // PredictLuma8x8 and DirectOutput are tested for null here. The other slots are called directly,
  // so the table must have been through FillReconstructionFunctions and SetChromaFormatFunctions
  // first.
  const DecoderFunctionTable& f = decoder->functions;

  // I_PCM has neither prediction nor residual. The stores see the same mb_type and read CoeffLevel
  // instead of the work area, which is not written on this path.
  if (mb->mb_type == kMbTypeIPCM) {
    f.StoreLuma(decoder, mb, state, work, slice);
    if (chroma_format_idc != 0) f.StoreChroma(decoder, mb, state, work, slice);
    if (f.DirectOutput) f.DirectOutput(decoder, mb, state, work, slice);
    return 1;
  }

  // Luma: each 8x8 block is complete before the next one is predicted.
  const int32_t qp = LumaQp(mb);
  // The quantiser is split in two: the remainder picks the LevelScale row and the quotient goes to
  // the transform as the power of two. A qp of 28 gives row 4 and quotient 4.
  const uint16_t* scale = state->LevelScale8x8[0][qp % 6];
  const PredictIntra8x8Fn predict = f.PredictLuma8x8 ? f.PredictLuma8x8 : PredictIntra8x8;
  // k is the index of the first 4x4 block in each 8x8 block, so it takes 0, 4, 8 and 12. The same
  // index selects the prediction mode, the coded bit, the levels and the position in the work
  // area.
  for (uint32_t k = 0; k < 16; k += 4) {
    predict(decoder, k, mb->Intra8x8PredMode[k], state, work, mb, slice);
    // The transform adds to the prediction in place. With the bit clear, the prediction is already
    // the final block and the levels are not read.
    if (CoeffBit(mb, k))
      f.InverseTransform8x8(decoder, state->CoeffLevel[k], work->luma + LumaBlockOffset(k, 16), 16, scale, qp / 6);
  }
  f.StoreLuma(decoder, mb, state, work, slice);
  if (chroma_format_idc == 0) return 1;

  // Prediction writes the chroma areas, ReconstructChroma adds to them, and the store copies the
  // result out. The order is fixed, because a later prediction would overwrite the residual.
  f.PredictChroma(decoder, state, mb, work->cb, 8, 0, slice);
  f.PredictChroma(decoder, state, mb, work->cr, 8, 1, slice);
  f.ReconstructChroma(decoder, mb, state, work);
  f.StoreChroma(decoder, mb, state, work, slice);
  if (f.DirectOutput) f.DirectOutput(decoder, mb, state, work, slice);
  return 1;
}


int32_t ReconstructMbFormat(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                            const SliceDescriptor* slice, uint32_t chroma_format_idc) {
  MbInfo* mb = state->CurrMbInfo;
  // Both pointers and the format are checked before the work area or the strides change. A driver
  // installed for one chroma format therefore refuses a state that has moved to another.
  if (mb == nullptr || slice == nullptr || state->chroma_format_idc != chroma_format_idc) return kH264ErrBitstream;
  LayoutWorkArea(work, chroma_format_idc);
  // This must come before ReconstructSteps, whose bounds check and stores use the strides chosen
  // here.
  SelectStrides(state, mb);
  return ReconstructSteps(decoder, state, mb, work, slice, chroma_format_idc);
}

}  // namespace

int32_t ReconstructMb420(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                         const SliceDescriptor* slice) {
  return ReconstructMbFormat(decoder, state, work, slice, 1);
}

int32_t ReconstructMb422(H264CoreContext* decoder, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                         const SliceDescriptor* slice) {
  return ReconstructMbFormat(decoder, state, work, slice, 2);
}

int32_t ReconstructMbStrided(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  if (mb == nullptr || slice == nullptr) return kH264ErrBitstream;
  // The work area is taken as it stands. A caller that needs its pitches or block table must have
  // run LayoutWorkArea for the state's chroma format beforehand.
  SelectStrides(state, mb);
  return ReconstructSteps(decoder, state, mb, work, slice, state->chroma_format_idc);
}

int32_t ReconstructMbSteps(H264CoreContext* decoder, H264DecoderState* state, MbInfo* mb,
                           MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  if (mb == nullptr || slice == nullptr) return kH264ErrBitstream;
  // CurLumaStride and CurChromaStride are used as left by an earlier call. Values from a frame
  // macroblock would misplace the rows of a field macroblock.
  return ReconstructSteps(decoder, state, mb, work, slice, state->chroma_format_idc);
}

void LayoutWorkArea(MB_DATA_CACHE_STRUCTURE* work, uint32_t chroma_format_idc) {
  // The table holds absolute addresses taken from this work area, so it stays valid only while the
  // sample areas stay where they are. The format alone decides whether it is rebuilt.
  if (work->layoutFormat == chroma_format_idc) return;
  work->lumaPitch = 16;
  work->cbPitch = 8;
  work->crPitch = 8;
  for (uint32_t b = 0; b < 16; ++b) {
    MbBlockEntry& e = work->blocks[b];
    // Bits 0 and 2 of b give the column, and bits 1 and 3 give the row. For b = 6, x is 8 and y is
    // 4, so the luma offset is 16 * 4 + 8 = 72.
    const uint32_t x = ((b >> 2) & 1) * 8 + (b & 1) * 4;
    const uint32_t y = ((b >> 3) & 1) * 8 + ((b >> 1) & 1) * 4;
    e.luma = work->luma + 16 * y + x;
    e.luma8 = work->luma8 + 16 * y + x;
    // Cleared first, so that blocks without a chroma counterpart do not keep pointers from the
    // previous format.
    e.cb = e.cr = nullptr;
    e.cb8 = e.cr8 = nullptr;
    // The chroma blocks are spread evenly over the 16 entries: 4:2:0 uses b = 0, 4, 8 and 12,
    // while 4:2:2 uses each even b.
    const uint32_t step = chroma_format_idc == 2 ? 2 : 4;
    const uint32_t chromaBlocks = chroma_format_idc == 2 ? 8 : 4;
    if (chroma_format_idc != 0 && b % step == 0 && b / step < chromaBlocks) {
      const uint32_t i = b / step;
      // Two blocks lie side by side in an area 8 samples wide, so each pair of blocks moves down 4
      // rows of 8. In 4:2:2, b = 10 gives i = 5 and offset 64 + 4 = 68, which is row 8, column 4.
      const uint32_t offset = 8 * 4 * (i >> 1) + 4 * (i & 1);
      e.cb = work->cb + offset;
      e.cr = work->cr + offset;
      // The 8-bit chroma areas hold 64 samples. Block 4 would start at offset 64, just past their
      // end.
      if (i < 4) {
        e.cb8 = work->cb8 + offset;
        e.cr8 = work->cr8 + offset;
      }
    }
    e.flags[0] = 1;
    e.flags[1] = 1;
    e.flags[2] = (b == 2 || b == 6 || b == 8 || b == 9 || b == 10 || b == 12 || b == 14) ? 1 : 0;
  }
  work->layoutFormat = chroma_format_idc;
}

// ---------------------------------------------------------------------------
// Chroma residual
// ---------------------------------------------------------------------------

void DeriveChromaQp(const MbInfo* mb, const H264DecoderState* state, int32_t qpPrimeC[2]) {
  // The clamped offset is both the lower bound of qpi and the amount added back at the end, so the
  // result cannot be negative and is valid for % 6 and / 6.
  const int32_t bd = mb->QpBdOffsetC < kMaxQpBdOffset ? mb->QpBdOffsetC : kMaxQpBdOffset;
  const int32_t offsets[2] = {state->chroma_qp_index_offset, state->second_chroma_qp_index_offset};
  for (int c = 0; c < 2; ++c) {
    // The sum is formed in 64 bits so that an extreme offset cannot overflow before it is clipped.
    int64_t qpi = int64_t{mb->QPY} + offsets[c];
    // Clipping at 51 also keeps the table index in range, and negative values bypass the table.
    // With QPY = -10, an offset of -4 and bd = 12, the sum -14 becomes -12 and the final value is
    // 0.
    qpi = qpi < -bd ? -bd : (qpi > 51 ? 51 : qpi);
    const int32_t qpc = qpi < 0 ? static_cast<int32_t>(qpi) : kChromaQp[qpi];
    qpPrimeC[c] = qpc + bd;
  }
}

void DeriveQpFigures(const MbInfo* mb, const H264DecoderState* state, MbQpFigures* figures) {
  const int32_t qp = LumaQp(mb);
  int32_t qpc[2];
  DeriveChromaQp(mb, state, qpc);
  // Each quantiser is stored as its LevelScale row and its quotient by 6, which spares the
  // divisions when the figures are reused. The dc422 pair is the same split taken 3 steps higher.
  figures->lumaRow = static_cast<uint8_t>(qp % 6);
  figures->lumaDiv6 = static_cast<uint8_t>(qp / 6);
  for (int c = 0; c < 2; ++c) {
    figures->chromaRow[c] = static_cast<uint8_t>(qpc[c] % 6);
    figures->chromaDiv6[c] = static_cast<uint8_t>(qpc[c] / 6);
    figures->dc422Row[c] = static_cast<uint8_t>((qpc[c] + 3) % 6);
    figures->dc422Div6[c] = static_cast<uint8_t>((qpc[c] + 3) / 6);
  }
  // The offsets and the key record the inputs these figures came from, and QpFiguresOf compares
  // them before reuse. The key has bit 24 set, so a zero-filled record never matches. Any new
  // input to the figures must be added to that comparison.
  figures->chromaOffsets[0] = state->chroma_qp_index_offset;
  figures->chromaOffsets[1] = state->second_chroma_qp_index_offset;
  figures->key = QpFiguresKey(mb);
}

namespace {

// The AC blocks of both components, one call per component: the 4x4
// transform for a block the parser marked as holding levels, the DC-only
// path for any other.
void ChromaAcBlocks(H264CoreContext* decoder, const MbInfo* mb, H264DecoderState* state,
                    MB_DATA_CACHE_STRUCTURE* work, const int32_t qpPrimeC[2], uint32_t blocksPerComponent) {
  const ChromaAcFn ac = decoder->functions.ChromaAc ? decoder->functions.ChromaAc : ChromaAcAddRef;
  for (uint32_t c = 0; c < 2; ++c) {
    // Cr follows Cb directly in the levels, the DC values and the coded bits. In 4:2:2 its levels
    // start at block 26 and its DC values at index 8.
    const uint32_t first = c * blocksPerComponent;
    const uint32_t coded = ChromaCodedBits(mb, c, blocksPerComponent);
    // LevelScale4x4 entry 1 serves Cb and entry 2 serves Cr. The DC values are passed for each
    // block, coded or not, because a block without AC levels can still have a DC residual.
    ac(decoder, state->CoeffLevel + 18 + first, c == 0 ? work->cb : work->cr, 8,
       state->LevelScale4x4[1 + c][qpPrimeC[c] % 6], qpPrimeC[c] / 6, work->chromaDc + first, coded,
       blocksPerComponent);
  }
}

}  // namespace

void ReconstructChroma420(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work) {
  // Values from 16 up mean that chroma levels are present: 31 is all luma plus chroma DC, and 47
  // adds chroma AC. Below 16, the chroma levels do not belong to this macroblock.
  if (mb->coded_block_pattern < 16) return;
  int32_t qpc[2];
  DeriveChromaQp(mb, state, qpc);
  // One call fills chromaDc for both components and must precede ChromaAcBlocks, which reads it.
  // Only the first factor of each LevelScale row is needed, since DC sits at position 0.
  decoder->functions.ChromaDc420(decoder, state->CoeffLevel, work->chromaDc, state->LevelScale4x4[1][qpc[0] % 6][0],
                                 state->LevelScale4x4[2][qpc[1] % 6][0], qpc[0] / 6, qpc[1] / 6);
  ChromaAcBlocks(decoder, mb, state, work, qpc, 4);
}

void ReconstructChroma422(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work) {
  if (mb->coded_block_pattern < 16) return;
  int32_t qpc[2];
  DeriveChromaQp(mb, state, qpc);
  // Only the DC transform uses the raised quantiser. With qpc = 40, DC works at 43 (row 1,
  // quotient 7), while the AC blocks stay at 40 (row 4, quotient 6).
  const int32_t qpDc[2] = {qpc[0] + 3, qpc[1] + 3};
  decoder->functions.ChromaDc422(decoder, state->CoeffLevel, work->chromaDc, state->LevelScale4x4[1][qpDc[0] % 6][0],
                                 state->LevelScale4x4[2][qpDc[1] % 6][0], qpDc[0] / 6, qpDc[1] / 6, qpDc[0],
                                 qpDc[1]);
  // This takes qpc, not qpDc. Passing the raised value would scale the AC levels wrongly.
  ChromaAcBlocks(decoder, mb, state, work, qpc, 8);
}

// ---------------------------------------------------------------------------
// Plain picture stores
// ---------------------------------------------------------------------------

namespace {

// Copies rows of width samples; PCM sources are clipped to the 10-bit range.
void CopyRows(uint16_t* dst, uint32_t dstPitch, const uint16_t* src, uint32_t srcPitch, uint32_t width,
              uint32_t rows) {
  // Pitches and width count samples; only the memcpy length is in bytes. Samples between width and
  // the pitch are left alone, which keeps neighbouring macroblocks and the other field's rows
  // intact.
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(dst + y * dstPitch, src + y * srcPitch, width * sizeof(uint16_t));
}
void CopyPcmRows(uint16_t* dst, uint32_t dstPitch, const int16_t* src, uint32_t width, uint32_t rows) {
  // PCM samples are packed, so width also serves as the source pitch.
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x) dst[y * dstPitch + x] = ClipSample<uint16_t>(src[y * width + x]);
}

}  // namespace

void StoreMbLumaRef(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                    const SliceDescriptor* slice) {
  uint16_t* dst = Plane(slice->planeY) + mb->LumaOffset;
  if (mb->mb_type == kMbTypeIPCM)
    CopyPcmRows(dst, state->CurLumaStride, state->CoeffLevel[0], 16, 16);
  else
    CopyRows(dst, state->CurLumaStride, work->luma, 16, 16, 16);
}

void StoreMbChromaRef(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                      const SliceDescriptor* slice) {
  const uint32_t cfi = state->chroma_format_idc;
  const uint32_t rows = ChromaRows(cfi);
  // The offset depends on CurChromaStride and the chroma format. With MbX = 3, MbTopRow = 32 and a
  // stride of 960, 4:2:0 gives 24 + 16 * 960 = 15384, while 4:2:2 keeps all 32 rows and gives
  // 30744.
  const uint32_t offset = ChromaOffset(state, mb, cfi);
  uint16_t* cb = Plane(slice->planeCb) + offset;
  uint16_t* cr = Plane(slice->planeCr) + offset;
  if (mb->mb_type == kMbTypeIPCM) {
    const int16_t* pcm = state->CoeffLevel[18];
    CopyPcmRows(cb, state->CurChromaStride, pcm, 8, rows);
    // Cr starts right after the Cb samples, so its position depends on the format: 64 samples in
    // for 4:2:0 and 128 for 4:2:2.
    CopyPcmRows(cr, state->CurChromaStride, pcm + 8 * rows, 8, rows);
  } else {
    CopyRows(cb, state->CurChromaStride, work->cb, 8, 8, rows);
    CopyRows(cr, state->CurChromaStride, work->cr, 8, 8, rows);
  }
}

namespace {

void CopyBytes(uint8_t* dst, size_t dstPitch, const uint8_t* src, size_t width, size_t rows) {
  // Source rows are packed, so width is the source pitch too. Here both pitches count bytes.
  for (size_t y = 0; y < rows; ++y) std::memcpy(dst + y * dstPitch, src + y * width, width);
}

// The 8-bit stores: rowsApart = 2 (rows a 16-bit plane row apart) or 1.
void StoreLuma8(MbInfo* mb, const H264DecoderState* state, const MB_DATA_CACHE_STRUCTURE* work,
                const SliceDescriptor* slice, size_t rowsApart) {
  CopyBytes(reinterpret_cast<uint8_t*>(slice->planeY) + mb->LumaOffset, rowsApart * state->CurLumaStride,
            work->luma8, 16, 16);
}
void StoreChroma8(MbInfo* mb, const H264DecoderState* state, const MB_DATA_CACHE_STRUCTURE* work,
                  const SliceDescriptor* slice, size_t rowsApart) {
  const uint32_t offset = ChromaOffset(state, mb, 1);
  CopyBytes(reinterpret_cast<uint8_t*>(slice->planeCb) + offset, rowsApart * state->CurChromaStride, work->cb8, 8, 8);
  CopyBytes(reinterpret_cast<uint8_t*>(slice->planeCr) + offset, rowsApart * state->CurChromaStride, work->cr8, 8, 8);
}

}  // namespace

void StoreMbLuma_8Bit(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                      const SliceDescriptor* slice) {
  StoreLuma8(mb, state, work, slice, 2);
}
void StoreMbLuma_8BitRef(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                         const SliceDescriptor* slice) {
  StoreLuma8(mb, state, work, slice, 1);
}
void StoreMbChroma420_8Bit(H264CoreContext*, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                           const SliceDescriptor* slice) {
  StoreChroma8(mb, state, work, slice, 2);
}
void StoreMbChroma420_8BitRef(H264CoreContext*, MbInfo* mb, H264DecoderState* state,
                              MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  StoreChroma8(mb, state, work, slice, 1);
}

// ---------------------------------------------------------------------------
// Function table
// ---------------------------------------------------------------------------

bool ProcessorHasSse2() {
#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
  // Decided at compile time. SSE2 belongs to the x86-64 baseline, so no run-time test is needed; a
  // 32-bit build reports true only when compiled with SSE2 enabled.
  return true;
#else
  return false;
#endif
}

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Asked at run time, so one build can serve processors with and without AVX2. Targets that
  // define neither macro report false and keep the other forms.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool ProcessorHasBmi2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

void FillReconstructionFunctions(DecoderFunctionTable* t, bool useSimd) {
  // The plain forms go in first, so a slot that no later block covers still holds a callable
  // function. A new slot needs its plain form here before any faster one is laid over it.
  t->InverseTransform4x4 = InverseTransform4x4AddRef;
  t->InverseTransform8x8 = InverseTransform8x8AddRef;
  t->InverseLuma4x4 = InverseLuma4x4AddRef;
  t->DcOnly4x4 = DcOnlyAdd4x4Ref;
  t->StoreChroma = StoreMbChromaRef;
  t->StoreLuma = StoreMbLumaRef;
  t->StoreChroma8Bit = StoreMbChroma420_8Bit;
  t->StoreLuma8Bit = StoreMbLuma_8Bit;
  t->InverseTransform4x4_8Bit = InverseChromaAc4x4Add_8BitRef;
  t->InverseLuma4x4_8Bit = InverseLuma4x4Add_8BitRef;
  t->InverseTransform8x8_8Bit = InverseTransform8x8Add_8BitRef;
  t->DcOnly4x4_8Bit = DcOnlyAdd4x4_8BitRef;
  t->ChromaDc420 = InverseChromaDc420;
  t->ChromaDc422 = InverseChromaDc422;
  t->PredictLuma8x8 = PredictIntra8x8;
  t->PredictChroma420 = PredictIntraChroma420;
  t->PredictChroma422 = PredictIntraChroma422;
  t->PackRow422x8 = PackRow422x8Plain;
  t->ChromaAc = ChromaAcAddRef;
  t->ReconstructMb420Form = ReconstructMb420;
  t->ReconstructMb422Form = ReconstructMb422;
  t->FindEscape = FindEscapePlain;
  t->DecodeCabacSlice = CabacDecodeSliceDataPlain;
  // Leaving here also skips the BMI2 and AVX2 forms, so useSimd = false gives a wholly plain table
  // on any processor.
  if (!useSimd) return;
  t->InverseTransform4x4 = InverseTransform4x4Add;
  t->InverseTransform8x8 = InverseTransform8x8Add;
  t->DcOnly4x4 = DcOnlyAdd4x4;
  t->StoreChroma = StoreMbChroma;
  t->StoreLuma = StoreMbLuma;
  t->InverseTransform4x4_8Bit = InverseChromaAc4x4Add_8Bit;
  t->InverseLuma4x4_8Bit = InverseLuma4x4Add_8Bit;
  t->InverseTransform8x8_8Bit = InverseTransform8x8Add_8Bit;
  t->DcOnly4x4_8Bit = DcOnlyAdd4x4_8Bit;
  t->PredictLuma8x8 = PredictIntra8x8Sse2;
  t->PredictChroma420 = PredictIntraChroma420Sse2;
  t->PredictChroma422 = PredictIntraChroma422Sse2;
  t->PackRow422x8 = PackRow422x8Sse2;
  t->ChromaAc = ChromaAcAdd;
  t->FindEscape = FindEscapeSse2;
#if defined(AVCI_HAS_CABAC_BMI2_FORM)
  // Tested before the AVX2 return, so a processor with BMI2 but no AVX2 still gets this decoder.
  if (ProcessorHasBmi2()) t->DecodeCabacSlice = CabacDecodeSliceDataBmi2;
#endif
  if (!ProcessorHasAvx2()) return;
  t->InverseTransform8x8 = InverseTransform8x8AddAvx2;
  t->InverseTransform8x8_8Bit = InverseTransform8x8Add_8BitAvx2;
  t->ChromaAc = ChromaAcAddAvx2;
  t->ChromaDc420 = InverseChromaDc420Avx2;
  t->ChromaDc422 = InverseChromaDc422Avx2;
  // These slots hold only the candidates. The ReconstructMb slot itself changes when
  // SetChromaFormatFunctions copies one of them.
  t->ReconstructMb420Form = ReconstructMb420Avx2;
  t->ReconstructMb422Form = ReconstructMb422Avx2;
}

void FillReconstructionFunctions(DecoderFunctionTable* t) { FillReconstructionFunctions(t, ProcessorHasSse2()); }

// Call this after FillReconstructionFunctions and again after any refill, because the active slots
// are copies of the per-format ones and do not follow later changes.
void SetChromaFormatFunctions(DecoderFunctionTable* t, uint32_t chroma_format_idc) {
  if (chroma_format_idc == 1) {
    t->ReconstructMb = t->ReconstructMb420Form ? t->ReconstructMb420Form : ReconstructMb420;
    t->PredictChroma = t->PredictChroma420 ? t->PredictChroma420 : PredictIntraChroma420;
    t->ReconstructChroma = ReconstructChroma420;
  } else if (chroma_format_idc == 2) {
    t->ReconstructMb = t->ReconstructMb422Form ? t->ReconstructMb422Form : ReconstructMb422;
    t->PredictChroma = t->PredictChroma422 ? t->PredictChroma422 : PredictIntraChroma422;
    t->ReconstructChroma = ReconstructChroma422;
    // ReconstructChroma422 calls this slot without a null test, so it must not stay empty once
    // that function is installed.
    if (t->ChromaDc422 == nullptr) t->ChromaDc422 = InverseChromaDc422;
  }
}
