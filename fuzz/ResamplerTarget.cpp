// Resampler line target: a resampler configured with the input's ratio mode
// and line widths, then one line through ResampleLine or ResampleLineSigned
// at that mode, with a filter descriptor of the library or one made of the
// input's bytes, from a source of exactly the line's samples into a target of
// exactly its outputs. The plain and the SIMD class take the same input and must agree
// on the result, the target and the requantised source.
//
//   byte 0     ratio mode (0..5)
//   bytes 1-4  source and target luma widths (16-bit big-endian, mod 4097)
//   byte 5     bit 0 chroma, bit 1 signed samples, bit 2 the 512 offset
//              removed; bits 4..7 the descriptor (8..15: from the input)
//   then       a descriptor's bytes when it comes from the input, then the
//              samples (16-bit big-endian, taken mod 1024, signed: -512..511)
#include <cstring>
#include <vector>

#include "TransformCaller.h"
#include "transform/Resampler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  ResamplerConfig config;
  config.ratioMode = in.Byte() % 6;
  config.sourceWidth = in.Word() % 4097;
  config.targetWidth = in.Word() % 4097;
  const uint8_t flags = in.Byte();
  const uint32_t plane = flags & 1 ? 2 : 1;
  const bool isSigned = (flags & 2) != 0;
  config.option2 = (flags & 4) ? 1 : 0;
  config.sourceHeight = 1;
  config.outputSamples = 4, config.inputSamples = 3, config.filterGain = 2048;
  ResampleDescriptor own;
  const ResampleDescriptor* d = avcifuzz::LibraryDescriptor(flags >> 4);
  if (flags & 0x80) {
    own = avcifuzz::ReadDescriptor(in);
    d = &own;
  }

  CBaseQualityPolyLine plain;
  COptQualityPolyLine simd;
  const uint32_t r = plain.Initialize(&config);
  if (simd.Initialize(&config) != r) avcifuzz::Finding("the resampler classes configure differently");
  const size_t n = plane == 1 ? config.sourceWidth : config.sourceWidth / 2;
  const size_t m = plane == 1 ? config.targetWidth : config.targetWidth / 2;
  std::vector<int16_t> source(n);
  for (int16_t& v : source) v = static_cast<int16_t>(isSigned ? int32_t(in.Word() % 1024) - 512 : in.Word() % 1024);
  std::vector<int16_t> sourceSimd = source, target(m, 0x5A5A), targetSimd(m, 0x5A5A);
  // Exactly sized (an empty line gets no storage at all).
  int16_t* s0 = n ? source.data() : nullptr;
  int16_t* s1 = n ? sourceSimd.data() : nullptr;
  int16_t* t0 = m ? target.data() : nullptr;
  int16_t* t1 = m ? targetSimd.data() : nullptr;
  // The line's mode is the configured ratio mode; the SIMD class takes modes
  // 1 to 3 only and refuses the others without touching either line.
  const uint32_t mode = config.ratioMode;
  const uint32_t a = isSigned ? plain.ResampleLineSigned(s0, t0, plane, d, mode)
                              : plain.ResampleLine(s0, t0, plane, d, mode);
  const uint32_t b = isSigned ? simd.ResampleLineSigned(s1, t1, plane, d, mode)
                              : simd.ResampleLine(s1, t1, plane, d, mode);
  if (mode < 1 || mode > 3) {
    if (b != kRsNotOffered || targetSimd != std::vector<int16_t>(m, 0x5A5A))
      avcifuzz::Finding("the SIMD resampler runs a ratio mode it does not offer");
    return 0;
  }
  if (a != b) avcifuzz::Finding("the resampler classes answer differently");
  if (a == 0 && (target != targetSimd || source != sourceSimd))
    avcifuzz::Finding("the SIMD resampler differs from the plain one");
  return 0;
}
