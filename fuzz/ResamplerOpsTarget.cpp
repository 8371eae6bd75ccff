// Resampler operations target: the quality resampler's 8-bit line filters
// (ResampleLine8Up, ResampleLine8Down, ResampleLine8Q11, ResampleLine8Q9,
// Decimate2To1, Interpolate1To2), its ProcessLines over planes (the
// decimating path, which writes target planes), and the SIMD draft class's
// ResampleBlockDraft, configured with the input's widths, height and ratio
// mode. Every buffer is exactly what the call's geometry gives: n = the
// plane's source samples, phases x ceil(n / step) target bytes for a
// descriptor filter, whole planar frames of sourceHeight lines for
// ProcessLines, 1,440 source and 960 or 480 target bytes for the block.
// With a descriptor of the library the plain and the SIMD class must agree
// on the result and the target.
//
//   byte 0     operation (0..7), bit 3 chroma, bits 4..7 the descriptor (8..15: from the input)
//   byte 1     ratio mode (0..5)
//   bytes 2-5  source and target widths (16-bit, mod 4097), byte 6 height (mod 40)
//   then       range start and length, a descriptor's bytes when it comes from
//              the input, then the samples
#include <cstring>
#include <memory>
#include <vector>

#include "TransformCaller.h"
#include "transform/Resampler.h"

namespace {

// Target bytes of a descriptor filter over n source bytes.
size_t FilterTarget(const ResampleDescriptor& d, int32_t n) {
  if (d.phases < 1 || d.step < 1 || n < 1) return 0;
  return size_t(d.phases) * size_t((n + d.step - 1) / d.step);
}

enum Op : uint8_t { kUp, kDown, kQ11, kQ9, kDecimate, kInterpolate, kProcess, kBlock };

struct Outcome {
  uint32_t status;
  std::vector<uint8_t> target;
};

Outcome RunLine(CBaseQualityPolyLine& r, Op op, const std::vector<uint8_t>& source, uint32_t plane,
                const ResampleDescriptor* d, size_t targetBytes) {
  avcifuzz::CallerBuffer src(source.size()), dst(targetBytes, 0xA5);
  if (!source.empty()) std::memcpy(src.data(), source.data(), source.size());
  const uint8_t* s = src.data();
  uint8_t* t = dst.data();
  uint32_t st = 0;
  switch (op) {
    case kUp: st = r.ResampleLine8Up(s, t, plane, d, r.ratioMode); break;
    case kDown: st = r.ResampleLine8Down(s, t, plane, d, r.ratioMode); break;
    case kQ11: st = r.ResampleLine8Q11(s, t, plane, d); break;
    case kQ9: st = r.ResampleLine8Q9(s, t, plane, d); break;
    case kDecimate: st = r.Decimate2To1(s, t, plane); break;
    default: st = r.Interpolate1To2(s, t, plane); break;
  }
  if (!source.empty() && std::memcmp(src.data(), source.data(), source.size()) != 0)
    avcifuzz::Finding("an 8-bit line filter changed its source");
  return {st, std::vector<uint8_t>(dst.data(), dst.data() + dst.size())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const uint8_t sel = in.Byte();
  const Op op = Op(sel & 7);
  const uint32_t plane = sel & 8 ? 2 : 1;
  ResamplerConfig config;
  config.ratioMode = in.Byte() % 6;
  config.sourceWidth = in.Word() % 4097;
  config.targetWidth = in.Word() % 4097;
  config.sourceHeight = in.Byte() % 40;
  config.targetHeight = config.sourceHeight;
  config.outputSamples = 4, config.inputSamples = 3, config.filterGain = 2048;
  config.option1 = 1, config.option3 = 8;
  config.resolution = 1, config.componentType = 1, config.colourSpace = 4;
  const int32_t rangeStart = int32_t(in.Byte() % 48) - 4, rangeLength = int32_t(in.Byte() % 48) - 2;
  ResampleDescriptor own;
  const ResampleDescriptor* d = avcifuzz::LibraryDescriptor(sel >> 4);
  if (sel & 0x80) {
    own = avcifuzz::ReadDescriptor(in);
    d = &own;
  }
  const std::vector<uint8_t> samples = in.Rest();

  if (op == kBlock) {
    COptiDraftPolyLine draft;
    avcifuzz::CallerBuffer src(1440), dst(plane == 1 ? 960 : 480);
    for (size_t i = 0; i < src.size() && i < samples.size(); ++i) src.data()[i] = samples[i];
    draft.ResampleBlockDraft(src.data(), dst.data(), plane);
    return 0;
  }
  CBaseQualityPolyLine plain;
  COptQualityPolyLine simd;
  if (plain.Initialize(&config) != simd.Initialize(&config))
    avcifuzz::Finding("the resampler classes configure differently");

  if (op == kProcess) {
    // Whole planar frames: Y, then two chroma planes of half the width.
    const size_t h = config.sourceHeight, sw = config.sourceWidth, ow = config.targetWidth;
    for (CBaseQualityPolyLine* r : {static_cast<CBaseQualityPolyLine*>(&plain), static_cast<CBaseQualityPolyLine*>(&simd)}) {
      if (r->upSampling == 1) break;  // the interpolating path writes through a formatter
      avcifuzz::CallerBuffer src((sw + 2 * (sw / 2)) * h * 2), dst((ow + 2 * (ow / 2)) * h * 2);
      for (size_t i = 0; i < src.size() / 2; ++i)
        src.as<int16_t>()[i] = int16_t(2 * i + 1 < samples.size() ? (samples[2 * i] << 8 | samples[2 * i + 1]) % 1024 - 512 : 0);
      LineRange range{rangeStart, rangeLength, nullptr, nullptr};
      r->ProcessLines(src.data(), dst.data(), nullptr, &range);
    }
    return 0;
  }

  const int32_t n = int32_t(plane == 1 ? config.sourceWidth : config.sourceWidth / 2);
  std::vector<uint8_t> source(size_t(n > 0 ? n : 0));
  for (size_t i = 0; i < source.size(); ++i) source[i] = i < samples.size() ? samples[i] : uint8_t(i * 37);
  const ResampleDescriptor* used = d;
  if (op == kDecimate || op == kInterpolate) used = nullptr;
  // The fixed filters: a half-band decimator (one output per two inputs) and
  // a 1:2 interpolator.
  const size_t targetBytes = op == kDecimate      ? size_t((n + 1) / 2 > 0 ? (n + 1) / 2 : 0)
                             : op == kInterpolate ? size_t(n > 0 ? 2 * n : 0)
                                                  : FilterTarget(*d, n);
  // The SIMD unsigned-byte filters have their coefficients built in (the
  // 4:1 filter at the descriptor's step, the 1:4 filter): the plain form
  // runs the caller's descriptor for its own safety, and the built-in one
  // to be compared with the SIMD form.
  ResampleDescriptor builtIn{};
  size_t builtInBytes = targetBytes;
  if ((op == kQ11 || op == kQ9) && d) {
    RunLine(plain, op, source, plane, used, targetBytes);
    builtIn = op == kQ11 ? ResampleFilter4To1 : ResampleFilter1To4;
    if (op == kQ11) builtIn.step = d->step;
    used = &builtIn;
    builtInBytes = FilterTarget(builtIn, n);
  }
  const Outcome a = RunLine(plain, op, source, plane, used, builtInBytes);
  const Outcome b = RunLine(simd, op, source, plane, used, builtInBytes);
  const bool modeless = op != kUp && op != kDown;
  if (!modeless && (config.ratioMode < 1 || config.ratioMode > 3)) {
    if (b.status != kRsNotOffered || b.target != std::vector<uint8_t>(builtInBytes, 0xA5))
      avcifuzz::Finding("the SIMD resampler runs a ratio mode it does not offer");
    return 0;
  }
  if (!(sel & 0x80)) {
    if (a.status != b.status) avcifuzz::Finding("the resampler classes answer differently");
    if (a.status == kRsOk && a.target != b.target) avcifuzz::Finding("the SIMD 8-bit filter differs from the plain one");
  }
  return 0;
}
