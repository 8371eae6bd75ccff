// Horizontal polyphase line resampling of the decoded 16-bit planes (the
// AVC-Intra 50 widths 960 and 1440 stretched 3:4 to 1280 and 1920).
//
// All filtering works on samples requantised to 8-bit steps (multiples of 4
// in the 10-bit scale) with 13-bit coefficients: a 10-bit line keeps 8
// significant bits and a stretched line lies in 4..1016.
#pragma once
#include <cstdint>

#include "transform/TransformRecords.h"

class CDCTOutputFormatter;

// The filter descriptors (coefficients of each phase sum to 2048, those of
// the 1:4 interpolation to 512).
extern const ResampleDescriptor ResampleFilter3To4;   // modes 1 and 3, interpolation
extern const ResampleDescriptor ResampleFilter4To3;   // modes 1 and 3, decimation
extern const ResampleDescriptor ResampleFilter2To3Luma, ResampleFilter2To3Chroma;  // mode 2
extern const ResampleDescriptor ResampleFilter3To2Luma, ResampleFilter3To2Chroma;  // mode 2
extern const ResampleDescriptor ResampleFilter1To4;   // mode 4
extern const ResampleDescriptor ResampleFilter4To1;   // mode 4

// Resampler results (unsigned 32-bit).
enum ResamplerStatus : uint32_t {
  kRsOk = 0,
  kRsBadArgument = 1,   // null line, descriptor or range; line geometry outside the buffers
  kRsNotOffered = 3,    // ratio mode refused, not initialised, no descriptors
};

// The lines ProcessLines works on.
struct LineRange {
  int32_t rangeStart;
  int32_t rangeLength;
  uint8_t* quarterPlaneBase;
  uint8_t* outputBase;
};

class CResampler {
 public:
  CResampler() = default;
  virtual ~CResampler();
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // Copies the configuration, sizes the work buffers from its widths and
  // selects the descriptors by ratioMode. 0; 3 for a ratioMode other than 1
  // to 4; 1 for a null configuration, widths of 0 or above kMaxWidth, or a
  // failed allocation. Every refusal leaves the object as it was.
  virtual uint32_t Initialize(const ResamplerConfig* config);
  virtual uint32_t ProcessLines(const int16_t* source, int16_t* target,
                                CDCTOutputFormatter* formatter, const LineRange* range);
  virtual uint32_t ResampleLineDraft() { return kRsOk; }
  // One line of 10-bit samples: plane 1 luma (sourceWidth samples in,
  // outputWidth out), any other value chroma (half of each). The source
  // holds the requantised samples afterwards. The target receives exactly
  // the configured output length.
  virtual uint32_t ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                                const ResampleDescriptor* descriptor, uint32_t mode) = 0;
  // The 8-bit filters of the quality classes are not part of this library
  // build; they answer 3.
  virtual uint32_t ResampleLine8Up() { return kRsNotOffered; }
  // The same for signed samples (no 512 offset, target signed).
  virtual uint32_t ResampleLineSigned(int16_t* source, int16_t* target, uint32_t plane,
                                      const ResampleDescriptor* descriptor, uint32_t mode) = 0;
  virtual uint32_t ResampleBlockDraft() { return kRsOk; }
  virtual uint32_t ResampleLine8Down() { return kRsNotOffered; }
  virtual uint32_t ResampleLine8Q11() { return kRsNotOffered; }
  virtual uint32_t ResampleLine8Q9() { return kRsNotOffered; }
  virtual uint32_t Decimate2To1() { return kRsNotOffered; }
  virtual uint32_t Interpolate1To2() { return kRsNotOffered; }

  static constexpr int32_t kMaxWidth = 16384;

  uint32_t valid = 1;
  uint8_t initialised = 0;
  uint8_t upSampling = 0;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  uint32_t reserved = 0;
  int32_t outputHeight = 0;
  int32_t resolution = 1;
  uint32_t componentType = 1;
  uint32_t colorSpace = 4;
  int32_t lineBytes = 0;
  int32_t fieldGap = 0;
  uint32_t ratioMode = 0;
  int32_t outputWidth = 0;
  const ResampleDescriptor* upFilters[2] = {};    // luma, chroma
  const ResampleDescriptor* downFilters[2] = {};  // luma, chroma
  uint32_t fieldOrder = 0;
  int32_t outputsPerGroup = 0;
  int32_t inputsPerGroup = 0;
  int32_t filterGain = 0;
  const void* draftTable = nullptr;
  uint8_t* outputBase = nullptr;
  uint32_t fieldHandling = 1;
  uint32_t removeOffset = 0;
  uint16_t draftTaps = 0;

 protected:
  // Line geometry of a call: n source samples, m target samples; false when
  // the resampler cannot run (not initialised, no descriptors, no buffers,
  // null arguments).
  bool LineSetup(const int16_t* source, const int16_t* target, uint32_t plane,
                 const ResampleDescriptor* d, int32_t& n, int32_t& m) const;
  // Edge-padded copy of n requantised samples for m outputs of d: pad
  // copies of the first, the samples, then copies of the last as far as
  // any tap of the m outputs reaches (the rest of the buffer is not read).
  const int16_t* PadLine(const int16_t* src, int32_t n, const ResampleDescriptor* d,
                         int32_t m) const;

  int16_t* paddedLine_ = nullptr;   // sized at Initialize
  int32_t paddedLength_ = 0;
  int32_t* accLine_ = nullptr;      // SIMD filter sums, sized at Initialize
  int16_t* planarLines_ = nullptr;  // Y, first chroma, second chroma lines of ProcessLines

 private:
  void FreeBuffers();
};

// Plain reference form, descriptor driven.
class CBaseQualityPolyLine : public CResampler {
 public:
  uint32_t ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                        const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLineSigned(int16_t* source, int16_t* target, uint32_t plane,
                              const ResampleDescriptor* descriptor, uint32_t mode) override;
};

// SIMD form (SSE2); equals CBaseQualityPolyLine for every descriptor of the
// library and every line length.
class COptQualityPolyLine : public CBaseQualityPolyLine {
 public:
  uint32_t ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                        const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLineSigned(int16_t* source, int16_t* target, uint32_t plane,
                              const ResampleDescriptor* descriptor, uint32_t mode) override;
};
