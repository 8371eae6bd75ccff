// Direct output of reconstructed macroblocks into the caller's buffer as
// packed 8-bit 4:2:2 (Y0 Cb Y1 Cr for component order 1, Cb Y0 Cr Y1
// otherwise), at full, half or quarter resolution. Each 10-bit sample s
// becomes min(255, (s + 2) >> 2).
//
// The writers place lines with the caller's line pitch (SliceDescriptor
// outputPitch; 0 means lines follow each other), the second field block of
// separate-field output outputFieldOffset bytes further on, and write only the picture's
// visible lines (the SPS's bottom crop removed). DecodeSlice checks the
// buffer against DirectOutputBytes before any macroblock is decoded.
#pragma once

#include "H264CoreTypes.h"

// Writers (the direct-output slot): the current macroblock from the work
// area (I_PCM: from the PCM samples in CoeffLevel).
void WriteMbDirect(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                   MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void WriteMbDirectFieldSplit(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                             MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void WriteMbDirectHalf(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                       MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);
void WriteMbDirectQuarter(H264CoreContext* decoder, MbInfo* mb, H264DecoderState* state,
                          MB_DATA_CACHE_STRUCTURE* work, const SliceDescriptor* slice);

// The writer the output format asks for, or null (no direct output): only
// for chroma_format_idc 2, component type 1 and colour space 8.
DirectOutputFn SelectDirectOutput(const CoreOutputFormat_t* outputFormat, uint32_t chroma_format_idc);

// Geometry of the direct output of a picture: bytes per line, lines, and the
// line pitch used (the caller's, or the line length when it gives none).
struct DirectOutputLayout {
  uint32_t lineBytes;
  uint32_t lines;
  uint32_t pitch;
  uint64_t bytesNeeded;  // pitch * (lines - 1) + lineBytes (+ the field offset for separate fields)
};
// 1 and the layout, or 0 when the writer is unknown. fieldOffset: the
// caller's extra bytes before the second field block of separate-field output.
int32_t DirectOutputGeometry(DirectOutputFn writer, const H264DecoderState* state, uint32_t callerPitch,
                             DirectOutputLayout* layout, uint32_t fieldOffset = 0);

// One packed row of `pairs` pixel pairs: luma[2k * step], luma[(2k + 1) * step],
// cb[k * step], cr[k * step]. The SIMD form (full resolution, 8 pairs) gives
// the plain form's bytes.
void PackRow422Plain(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                     uint32_t pairs, uint32_t step, uint32_t lumaFirst);
void PackRow422x8Sse2(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                      uint32_t lumaFirst);
// PackRow422Plain at full resolution: the plain form of the row slot.
void PackRow422x8Plain(uint8_t* dst, const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                       uint32_t lumaFirst);
