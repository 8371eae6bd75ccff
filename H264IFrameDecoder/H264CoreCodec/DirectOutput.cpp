// Direct output of reconstructed 4:2:2 macroblocks as packed 8-bit 4:2:2.
#include "DirectOutput.h"

#include "transform/OutputGeometry.h"
#include "formats/DataFormats.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

// Rounds a 10-bit sample to 8 bits. The cap is needed at the top of the range: 1022 and 1023 both
// round to 256, which would wrap to 0 in a byte. The addition is done in int, so it cannot
// overflow.
inline uint8_t Narrow(uint16_t s) { return static_cast<uint8_t>(std::min(255, (s + 2) >> 2)); }

// The macroblock's sample rows: work area, or the PCM samples of an I_PCM
// macroblock (luma 16 a row from block 0, Cb 8 a row from block 18, Cr
// right after Cb).
struct MbSamples {
  const uint16_t* luma;
  const uint16_t* cb;
  const uint16_t* cr;
};

// The returned pointers borrow from state or work and hold only while that macroblock's data is
// there. For I_PCM the 8 x 16 = 128 Cb samples fill eight blocks of 16, which is why Cr begins at
// block 26.
MbSamples Sources(const MbInfo* mb, const H264DecoderState* state, const MB_DATA_CACHE_STRUCTURE* work) {
  if (mb->mb_type == kMbTypeIPCM) {
    const uint16_t* base = reinterpret_cast<const uint16_t*>(&state->CoeffLevel[0][0]);
    return {base, reinterpret_cast<const uint16_t*>(&state->CoeffLevel[18][0]),
            reinterpret_cast<const uint16_t*>(&state->CoeffLevel[26][0])};
  }
  return {work->luma, work->cb, work->cr};
}

// A nonzero PictureStructure makes every macroblock count as a field macroblock. For those the
// writers read MbY as twice the pair number plus the field parity, not as a plain row number.
bool IsFieldMb(const MbInfo* mb, const H264DecoderState* state) {
  return mb->mb_field_decoding_flag != 0 || state->PictureStructure != 0;
}

// Cropping that reaches the full height gives 0 instead of a wrapped unsigned difference, and the
// writers then skip every row. A height of 1088 with 8 lines cropped gives 1080.
uint32_t VisibleLines(const H264DecoderState* state) {
  return state->LumaHeight > state->CropBottom ? state->LumaHeight - state->CropBottom : 0;
}

// Without an output format, chroma comes first.
uint32_t LumaFirst(const H264CoreContext* decoder) {
  return decoder->outputFormat && decoder->outputFormat->componentOrder == kDfOrderYCbYCr ? 1u : 0u;
}

// A pitch of 0 means that lines follow each other without padding.
uint32_t Pitch(const SliceDescriptor* slice, uint32_t lineBytes) {
  return slice->outputPitch ? slice->outputPitch : lineBytes;
}

// Writes one row when it lies inside the caller's buffer (DecodeSlice has
// checked the whole picture fits; this keeps every store bounded anyway).
// Full-resolution rows go through the row slot; reduced rows, which take
// every second or fourth sample, have only the plain form.
inline void PutRow(const H264CoreContext* decoder, const SliceDescriptor* slice, uint64_t offset, uint32_t bytes,
                   const MbSamples& src, uint32_t row, uint32_t pairs, uint32_t step, uint32_t lumaFirst) {
  // The offset is 64 bits wide, so adding the row size does not wrap, and a row that would cross
  // the end is dropped whole rather than cut short.
  if (slice->outputBytes != 0 && offset + bytes > slice->outputBytes) return;
  uint8_t* dst = slice->output + offset;
  const uint16_t* y = src.luma + 16 * row;
  const uint16_t* cb = src.cb + 8 * row;
  const uint16_t* cr = src.cr + 8 * row;
  // The slot has no pairs or step parameter; it packs exactly 16 luma samples into 32 bytes, so
  // any other shape needs the plain function.
  if (pairs == 8 && step == 1) {
    decoder->functions.PackRow422x8(dst, y, cb, cr, lumaFirst);
  } else {
    PackRow422Plain(dst, y, cb, cr, pairs, step, lumaFirst);
  }
}

}  // namespace

// Each pair turns two luma, one Cb and one Cr sample into four bytes. Reduction just skips
// samples, without filtering: with step 2, pair 1 reads luma 4 and 6 and chroma 2. For one
// macroblock row pairs * step must not exceed 8, or the reads run into the next row.
void PackRow422Plain(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, uint32_t pairs,
                     uint32_t step, uint32_t lumaFirst) {
  for (uint32_t k = 0; k < pairs; ++k) {
    const uint8_t y0 = Narrow(luma[2 * k * step]);
    const uint8_t y1 = Narrow(luma[(2 * k + 1) * step]);
    const uint8_t u = Narrow(cb[k * step]);
    const uint8_t v = Narrow(cr[k * step]);
    if (lumaFirst) {
      dst[4 * k] = y0;
      dst[4 * k + 1] = u;
      dst[4 * k + 2] = y1;
      dst[4 * k + 3] = v;
    } else {
      dst[4 * k] = u;
      dst[4 * k + 1] = y0;
      dst[4 * k + 2] = v;
      dst[4 * k + 3] = y1;
    }
  }
}

// Has the same signature as the SSE2 version, so either one can serve as the full-row packer.
void PackRow422x8Plain(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                       uint32_t lumaFirst) {
  PackRow422Plain(dst, luma, cb, cr, 8, 1, lumaFirst);
}

// Equals PackRow422Plain(dst, luma, cb, cr, 8, 1, lumaFirst) for samples of
// 0..1023 (and for any 16-bit value: the rounding add saturates and the
// narrowing pack saturates at 255).
void PackRow422x8Sse2(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                      uint32_t lumaFirst) {
  const __m128i two = _mm_set1_epi16(2);
  auto narrow = [&](__m128i v) { return _mm_srli_epi16(_mm_adds_epu16(v, two), 2); };
  // Loads and stores are the unaligned kind, so neither the samples nor dst need 16-byte
  // alignment. Exactly 16 luma, 8 Cb and 8 Cr samples are read.
  __m128i y0 = narrow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma)));
  __m128i y1 = narrow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 8)));
  __m128i u = narrow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)));
  __m128i v = narrow(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr)));
  // After the shift every word is at most 16383: packus saturates to 255.
  __m128i y = _mm_packus_epi16(y0, y1);  // 16 luma bytes
  // Packing each register with itself leaves the eight bytes in the low half, which is the half
  // that unpacklo interleaves into Cb0 Cr0 Cb1 Cr1 and so on. Interleaving that with luma below
  // gives Y0 Cb0 Y1 Cr0, or Cb0 Y0 Cr0 Y1.
  __m128i uv = _mm_unpacklo_epi8(_mm_packus_epi16(u, u), _mm_packus_epi16(v, v));  // Cb Cr pairs
  __m128i lo, hi;
  if (lumaFirst) {
    lo = _mm_unpacklo_epi8(y, uv);
    hi = _mm_unpackhi_epi8(y, uv);
  } else {
    lo = _mm_unpacklo_epi8(uv, y);
    hi = _mm_unpackhi_epi8(uv, y);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), hi);
}

void WriteMbDirect(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state, MB_DATA_CACHE_STRUCTURE* work,
                   const SliceDescriptor* slice) {
  const uint32_t lineBytes = 32 * state->PicWidthInMbs;
  const uint32_t pitch = Pitch(slice, lineBytes);
  const uint32_t visible = VisibleLines(state);
  const MbSamples src = Sources(mb, state, work);
  const uint32_t lumaFirst = LumaFirst(decoder);
  // A macroblock is 16 pixels wide at two bytes each, hence 32 bytes per column.
  const uint64_t x = 32ull * mb->MbX;
  const bool field = IsFieldMb(mb, state);
  for (uint32_t r = 0; r < 16; ++r) {
    uint32_t line;
    if (field) {
      const uint32_t pair = mb->MbY / 2;
      line = 32 * pair + (mb->MbY & 1) + 2 * r;
    } else {
      line = 16 * mb->MbY + r;
    }
    // Rows in the cropped area are skipped one by one: with 1080 visible lines, frame macroblock
    // row 67 writes 1072 to 1079 and drops its last eight.
    if (line >= visible) continue;
    PutRow(decoder, slice, static_cast<uint64_t>(line) * pitch + x, 32, src, r, 8, 1, lumaFirst);
  }
}

// Puts the lines of each parity together in their own area, one area after the other. In both
// branches frameRow equals 2 * fieldLine + parity; for a frame macroblock with MbY 3 and r 5 that
// is 53 = 2 * 26 + 1.
void WriteMbDirectFieldSplit(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  const uint32_t lineBytes = 32 * state->PicWidthInMbs;
  const uint32_t pitch = Pitch(slice, lineBytes);
  const uint32_t visible = VisibleLines(state);
  const uint32_t areaLines = visible / 2;
  const uint32_t order = decoder->outputFormat ? decoder->outputFormat->fieldOrder : 0;
  const bool bottomFirst = DfSecondFieldFirst(order);
  const MbSamples src = Sources(mb, state, work);
  const uint32_t lumaFirst = LumaFirst(decoder);
  const uint64_t x = 32ull * mb->MbX;
  const bool field = IsFieldMb(mb, state);
  for (uint32_t r = 0; r < 16; ++r) {
    uint32_t frameRow, parity, fieldLine;
    if (field) {
      const uint32_t pair = mb->MbY / 2;
      parity = mb->MbY & 1;
      fieldLine = 16 * pair + r;
      frameRow = 32 * pair + parity + 2 * r;
    } else {
      parity = r & 1;
      fieldLine = 8 * mb->MbY + r / 2;
      frameRow = 16 * mb->MbY + r;
    }
    if (frameRow >= visible || fieldLine >= areaLines) continue;
    // Parity 1 goes to the second area, unless bottomFirst swaps the two.
    const uint32_t area = (parity == 1) != bottomFirst ? 1 : 0;  // which of the two areas
    const uint64_t start = area ? static_cast<uint64_t>(areaLines) * pitch + slice->outputFieldOffset : 0;
    PutRow(decoder, slice, start + static_cast<uint64_t>(fieldLine) * pitch + x, 32, src, r, 8, 1, lumaFirst);
  }
}

void WriteMbDirectHalf(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                       MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  const uint32_t lineBytes = 16 * state->PicWidthInMbs;
  const uint32_t pitch = Pitch(slice, lineBytes);
  const uint32_t visible = VisibleLines(state);
  const MbSamples src = Sources(mb, state, work);
  const uint32_t lumaFirst = LumaFirst(decoder);
  const uint64_t x = 16ull * mb->MbX;
  if (IsFieldMb(mb, state)) {
    if (mb->MbY & 1) return;  // the bottom field is dropped
    const uint32_t pair = mb->MbY / 2;
    for (uint32_t r = 0; r < 16; ++r) {
      if (32 * pair + 2 * r >= visible) continue;
      PutRow(decoder, slice, static_cast<uint64_t>(16 * pair + r) * pitch + x, 16, src, r, 4, 2, lumaFirst);
    }
    return;
  }
  for (uint32_t r = 0; r < 16; r += 2) {
    if (16 * mb->MbY + r >= visible) continue;
    PutRow(decoder, slice, static_cast<uint64_t>(8 * mb->MbY + r / 2) * pitch + x, 16, src, r, 4, 2, lumaFirst);
  }
}

void WriteMbDirectQuarter(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice) {
  const uint32_t lineBytes = 8 * state->PicWidthInMbs;
  const uint32_t pitch = Pitch(slice, lineBytes);
  const uint32_t visible = VisibleLines(state);
  const MbSamples src = Sources(mb, state, work);
  const uint32_t lumaFirst = LumaFirst(decoder);
  const uint64_t x = 8ull * mb->MbX;
  if (IsFieldMb(mb, state)) {
    if (mb->MbY & 1) return;
    const uint32_t pair = mb->MbY / 2;
    for (uint32_t r = 0; r < 16; r += 2) {
      if (32 * pair + 2 * r >= visible) continue;
      PutRow(decoder, slice, static_cast<uint64_t>(8 * pair + r / 2) * pitch + x, 8, src, r, 2, 4, lumaFirst);
    }
    return;
  }
  for (uint32_t r = 0; r < 16; r += 4) {
    if (16 * mb->MbY + r >= visible) continue;
    PutRow(decoder, slice, static_cast<uint64_t>(4 * mb->MbY + r / 4) * pitch + x, 8, src, r, 2, 4, lumaFirst);
  }
}

// A null result means that no direct writer fits, and DirectOutputGeometry answers it with 0.
// Field order only matters at full resolution; the reduced writers do not look at it.
DirectOutputFn SelectDirectOutput(const CoreOutputFormat_t* f, uint32_t chroma_format_idc) {
  if (f == nullptr || chroma_format_idc != 2 || f->componentType != 1 || f->colorSpace != 8) return nullptr;
  switch (f->resolution) {
    case 1:
      return DfFieldsInterleaved(f->fieldOrder) ? WriteMbDirect
                                                                                : WriteMbDirectFieldSplit;
    case 2:
      return WriteMbDirectHalf;
    case 4:
      return WriteMbDirectQuarter;
    default:
      return nullptr;
  }
}

int32_t DirectOutputGeometry(DirectOutputFn writer, const H264DecoderState* state, uint32_t callerPitch,
                             DirectOutputLayout* layout, uint32_t fieldOffset) {
  const uint32_t w = 16 * state->PicWidthInMbs;
  const uint32_t visible = VisibleLines(state);
  uint32_t d = 1;
  if (writer == WriteMbDirect || writer == WriteMbDirectFieldSplit) {
    // Rounded down to an even count for split fields, so that both areas have the same number of
    // lines.
    layout->lines = writer == WriteMbDirect ? visible : 2 * (visible / 2);
  } else if (writer == WriteMbDirectHalf) {
    d = 2;
    layout->lines = visible / 2;
  } else if (writer == WriteMbDirectQuarter) {
    d = 4;
    layout->lines = visible / 4;
  } else {
    // The layout has not been touched at this point, so it must not be read after a return of 0.
    return 0;
  }
  layout->lineBytes = static_cast<uint32_t>(avci::YuvRowBytes(1, w / d));  // packed 8-bit 4:2:2
  layout->pitch = callerPitch ? callerPitch : layout->lineBytes;
  // The last line counts without its padding: pitch 4096, 1080 lines and 3840 bytes a line need
  // 4096 * 1079 + 3840 = 4423424 bytes. The test for zero lines keeps lines - 1 from wrapping.
  layout->bytesNeeded =
      layout->lines ? static_cast<uint64_t>(layout->pitch) * (layout->lines - 1) + layout->lineBytes : 0;
  // The gap sits in front of the second area and moves its end by the same amount, so it is added
  // once.
  if (writer == WriteMbDirectFieldSplit && layout->lines) layout->bytesNeeded += fieldOffset;
  return 1;
}
