// Horizontal polyphase line resampling.
//
// The quality resampler stretches the decoded 16-bit planes (the AVC-Intra 50
// widths 960 and 1440 stretched 3:4 to 1280 and 1920) and offers 8-bit line
// filters besides; the draft resampler stretches 8-bit planes with a short
// phase-accumulator filter and hands each line to an output formatter.
//
// The quality filters work on samples requantised to 8-bit steps (multiples
// of 4 in the 10-bit scale) with 13-bit coefficients: a 10-bit line keeps 8
// significant bits and a stretched line lies in 4..1016.
#pragma once
#include <cstdint>

#include "transform/TransformRecords.h"

namespace avci {
namespace rs {
// The taps of a 4-phase filter stepping 3 samples, laid out for the stretch
// kernels (QualityLineKernels, ResamplerInternal.h): tap pair j of phase p
// multiplies samples tapStart + 2j and + 1 of its group. A line load at
// 3g + 2j - 4 holds them for group g in its low 16 bytes at words
// tapStart + 4, and for group g + 2 in its high 16 bytes at words
// tapStart + 2: pick lays them out with dword p of each half taking phase
// p's pair, and coef[j] holds the pairs' coefficients in the same places
// (both halves alike).
struct Stretch34Taps {
  int8_t pick[32];
  int16_t coef[4][16];
};
// The same filter over a line of requantised samples held as bytes
// u = s / 4 + 128 (QualityLineKernels::stretch34Bytes, ResamplerInternal.h).
// Each coefficient is split as 32 x high + low (low in -16..15) so that a
// byte multiply-add of a sample pair takes one half of both taps at once.
// The 16 outputs of a step (groups g to g + 3) each have a 16-bit lane: pick
// lays out, from a 16-byte load at 3g + 2j - 3 copied into both register
// halves, the sample pair tap pair j of each lane multiplies; high[j] and
// low[j] hold the pairs' coefficient halves in the same places, base
// holds, per lane, 4 x (sum of its phase's coefficients) - 8224, and
// negativeBelow 8224 in every lane (the kernel's sign test, read from here
// so that the compiler keeps it one compare).
struct Stretch34ByteTaps {
  int8_t pick[32];
  int8_t high[4][32];
  int8_t low[4][32];
  int16_t base[16];
  int16_t negativeBelow[16];
};
}  // namespace rs
}  // namespace avci

class CDCTOutputFormatter;

// The filter descriptors (coefficients of each phase sum to 2048, those of
// the 1:4 interpolation to 512).
extern const ResampleDescriptor ResampleFilter3To4;   // modes 1 and 3, interpolation
extern const ResampleDescriptor ResampleFilter4To3;   // modes 1 and 3, decimation
extern const ResampleDescriptor ResampleFilter2To3Luma, ResampleFilter2To3Chroma;  // mode 2
extern const ResampleDescriptor ResampleFilter3To2Luma, ResampleFilter3To2Chroma;  // mode 2
extern const ResampleDescriptor ResampleFilter1To4;   // mode 4
extern const ResampleDescriptor ResampleFilter4To1;   // mode 4

// The draft filter tables: 8 signed taps per phase row, tap k applying to
// the sample k places back (newest first); each row sums to 2048 +-1. The
// half- and quarter-resolution tables of a mode hold the same values.
constexpr int32_t kDraftTaps = 8;
extern const int16_t DraftTable4Phase[4 * kDraftTaps];  // modes 1 and 3 (groups 4 and 3)
extern const int16_t DraftTable3Phase[3 * kDraftTaps];  // mode 2 (groups 3 and 2)

// Resampler results (unsigned 32-bit).
enum ResamplerStatus : uint32_t {
  kRsOk = 0,
  kRsBadArgument = 1,   // null line, descriptor or range; line geometry outside the buffers
  kRsFormatterRefused = 2,  // ProcessLines: the formatter refused a line (that line and
                            // the rest of the range are not written)
  kRsNotOffered = 3,    // ratio mode refused, not initialised, no descriptors or table,
                        // or the class does not offer the operation
};

// The lines ProcessLines works on.
struct LineRange {
  int32_t rangeStart;
  int32_t rangeLength;
  uint8_t* quarterPlaneBase;
  uint8_t* outputBase;
};

// The line interface, in slot order. Every operation a class does not offer
// answers 3 and touches nothing.
class CResampler {
 public:
  CResampler() = default;
  virtual ~CResampler();
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // Copies the configuration, sizes the work buffers from its widths,
  // selects the descriptors by ratioMode and, at resolution 2 or 4, the
  // draft table. 0; 3 for a ratioMode other than 1 to 4; 1 for a null
  // configuration, widths of 0 or above kMaxWidth, or a failed allocation.
  // Every refusal leaves the object as it was.
  virtual uint32_t Initialize(const ResamplerConfig* config);
  // The lines of range from a whole planar frame (Y, first chroma, second
  // chroma, rows back to back): 16-bit samples for the quality classes,
  // bytes for the draft classes. 0; 1 for null planes, range or formatter or
  // a range outside the frame; 3 before Initialize. A line operation that
  // refuses stops the call with its own code before anything is written (a
  // refusal depends on the configuration, so it comes on the first line);
  // a formatter that refuses a line stops it with 2.
  virtual uint32_t ProcessLines(const void* source, void* target, CDCTOutputFormatter* formatter,
                                const LineRange* range);
  // One step of a draft plane stream: takes in the source samples the phase
  // calls for, then writes target samples until the phase reaches
  // outputsPerGroup. history holds draftTaps samples, newest first.
  virtual uint32_t ResampleLineDraft(int16_t* history, int32_t outputsPerGroup,
                                     int32_t inputsPerGroup, int32_t* phase, int32_t* remaining,
                                     int32_t total, const uint8_t** sourcePos, uint8_t** targetPos,
                                     int32_t stride, const int16_t* table, int32_t gain,
                                     int32_t* written);
  // One line of 10-bit samples: plane 1 luma (sourceWidth samples in,
  // outputWidth out), any other value chroma (half of each). The source
  // holds the requantised samples afterwards. The target receives exactly
  // the configured output length.
  virtual uint32_t ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                                const ResampleDescriptor* descriptor, uint32_t mode) = 0;
  // The 8-bit line filters. The source (n = sourceWidth bytes for plane 1,
  // sourceWidth / 2 otherwise) is not changed; a descriptor filter writes
  // phases x ceil(n / step) target bytes.
  // Centred bytes in the 10-bit domain, interpolating: target 1..254.
  virtual uint32_t ResampleLine8Up(const uint8_t* source, uint8_t* target, uint32_t plane,
                                   const ResampleDescriptor* descriptor, uint32_t mode);
  // The same for signed samples (no 512 offset, target signed).
  virtual uint32_t ResampleLineSigned(int16_t* source, int16_t* target, uint32_t plane,
                                      const ResampleDescriptor* descriptor, uint32_t mode) = 0;
  // A fixed 3:2 decimation of one 1,440-byte line (plane 1: 960 bytes out;
  // otherwise the even bytes are the samples: 480 out).
  virtual uint32_t ResampleBlockDraft(const uint8_t* source, uint8_t* target, uint32_t plane);
  // Centred bytes in the 10-bit domain, decimating: target 0..255.
  virtual uint32_t ResampleLine8Down(const uint8_t* source, uint8_t* target, uint32_t plane,
                                     const ResampleDescriptor* descriptor, uint32_t mode);
  // Unsigned bytes, coefficients in 11-bit scale.
  virtual uint32_t ResampleLine8Q11(const uint8_t* source, uint8_t* target, uint32_t plane,
                                    const ResampleDescriptor* descriptor);
  // Unsigned bytes zero-stuffed three to one, coefficients in 9-bit scale
  // (with the 1:4 descriptor a unity-gain 1:4 interpolator). The stuffed
  // line: pad entries of three zeros, the first byte and three zeros; each
  // byte and three zeros; entries of the last byte and three zeros. Group g
  // starts at position g x (step + 3).
  virtual uint32_t ResampleLine8Q9(const uint8_t* source, uint8_t* target, uint32_t plane,
                                   const ResampleDescriptor* descriptor);
  // Fixed 7-tap half-band decimator: ceil(n / 2) bytes.
  virtual uint32_t Decimate2To1(const uint8_t* source, uint8_t* target, uint32_t plane);
  // Fixed 1:2 interpolator: 2n bytes.
  virtual uint32_t Interpolate1To2(const uint8_t* source, uint8_t* target, uint32_t plane);
  // ResampleLine's target line from a source line that is not written: the
  // requantised samples stay in the work line. For callers that read their
  // decoded lines again, or never (the engine's fused bands).
  virtual uint32_t ResampleLineKeep(const int16_t* source, int16_t* target, uint32_t plane,
                                    const ResampleDescriptor* descriptor, uint32_t mode);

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
  const int16_t* draftTable = nullptr;
  int32_t draftPhases = 0;  // phase rows of draftTable
  uint8_t* outputBase = nullptr;
  uint32_t fieldHandling = 1;
  uint32_t removeOffset = 0;
  uint16_t draftTaps = 0;

  // The 8-bit work lines of the draft resampler and their capacities.
  uint8_t* lumaLine8() const { return line8_[0]; }
  uint8_t* chromaLine8A() const { return line8_[1]; }
  uint8_t* chromaLine8B() const { return line8_[2]; }
  int32_t line8Capacity(int i) const { return line8Capacity_[i]; }

 protected:
  // Line geometry of a 10-bit call: n source samples, m target samples;
  // false when the resampler cannot run (not initialised, no descriptors, no
  // buffers, null arguments).
  bool LineSetup(const void* source, const void* target, uint32_t plane,
                 const ResampleDescriptor* d, int32_t& n, int32_t& m) const;
  // The same for an 8-bit descriptor filter: m = phases x ceil(n / step),
  // checked against the sum buffer; groupStride is the padded positions one
  // group advances (step, or step + 3 for the stuffed line).
  bool Line8Setup(const void* source, const void* target, uint32_t plane,
                  const ResampleDescriptor* d, int32_t groupStride, int32_t& n,
                  int32_t& m) const;
  // Edge-padded copy of n requantised samples for m outputs of d: pad
  // copies of the first, the samples, then copies of the last as far as
  // any tap of the m outputs reaches (the rest of the buffer is not read).
  const int16_t* PadLine(const int16_t* src, int32_t n, const ResampleDescriptor* d,
                         int32_t m) const;
  // The same around n samples already in place after the pad.
  const int16_t* PadEdges(int32_t n, const ResampleDescriptor* d, int32_t m) const;

  int16_t* paddedLine_ = nullptr;   // sized at Initialize
  int32_t paddedLength_ = 0;
  int32_t* accLine_ = nullptr;      // filter sums, sized at Initialize
  int32_t accLength_ = 0;
  int16_t* planarLines_ = nullptr;  // Y, first chroma, second chroma lines of ProcessLines

 private:
  void FreeBuffers();
  uint8_t* line8_[3] = {};
  int32_t line8Capacity_[3] = {};
};

// Plain reference form of the quality resampler, descriptor driven.
class CBaseQualityPolyLine : public CResampler {
 public:
  uint32_t ProcessLines(const void* source, void* target, CDCTOutputFormatter* formatter,
                        const LineRange* range) override;
  uint32_t ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                        const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLine8Up(const uint8_t* source, uint8_t* target, uint32_t plane,
                           const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLineSigned(int16_t* source, int16_t* target, uint32_t plane,
                              const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLine8Down(const uint8_t* source, uint8_t* target, uint32_t plane,
                             const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLineKeep(const int16_t* source, int16_t* target, uint32_t plane,
                            const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLine8Q11(const uint8_t* source, uint8_t* target, uint32_t plane,
                            const ResampleDescriptor* descriptor) override;
  uint32_t ResampleLine8Q9(const uint8_t* source, uint8_t* target, uint32_t plane,
                           const ResampleDescriptor* descriptor) override;
  uint32_t Decimate2To1(const uint8_t* source, uint8_t* target, uint32_t plane) override;
  uint32_t Interpolate1To2(const uint8_t* source, uint8_t* target, uint32_t plane) override;

 protected:
  // How ProcessLines lays out its work lines and places the output lines.
  struct PlacementRules {
    int32_t workLineGap;        // samples left between the three work lines
    bool outputHeightField;     // field offset from outputHeight (when set and no gap)
    bool v210PerPixelWidth;     // V210 pitch outputWidth x (2 or 4) x 4 / 3, not x 8 / 3
    bool quarterFieldFiveFourths;  // with a quarter plane the field term is 5/4 of the offset
  };
  virtual PlacementRules Rules() const { return {0, false, false, false}; }

  // The 8-bit filters over a padded 16-bit line; the SIMD class swaps the
  // sum and finish kernels.
  enum class Finish8 : uint8_t {
    kCentredUp,    // symmetric 13-bit rounding, clamp(r, -127, 126) + 128
    kCentredDown,  // symmetric 13-bit rounding, clamp(r, -128, 127) + 128
    kShift11,      // (acc + 1024) >> 11, clamp 0..255
    kShift10,      // (acc + 512) >> 10
    kShift9,       // (acc + 256) >> 9
  };
  uint32_t Filter8(const uint8_t* source, uint8_t* target, uint32_t plane,
                   const ResampleDescriptor* d, Finish8 finish);
  virtual void Sums(const ResampleDescriptor* d, const int16_t* padded, int32_t groupStride,
                    int32_t m, int32_t* acc) const;
  virtual void Finish(Finish8 kind, const int32_t* acc, int32_t m, uint8_t* out) const;
};

// SIMD form (SSE2; the 10-bit lines of the 3:4 interpolation with SSE4.1 or
// AVX2 where the processor has it). The line operations equal CBaseQualityPolyLine for
// every descriptor of the library and every line length; ResampleLine,
// ResampleLineSigned, ResampleLine8Up and ResampleLine8Down take only ratio
// modes 1 to 3 (3 and nothing written otherwise). The two unsigned-byte
// filters have their coefficients built in: ResampleLine8Q11 always
// decimates with the 4:1 filter (its taps, pad and single phase), stepping
// by the step of the descriptor passed, and ResampleLine8Q9 always
// interpolates with the 1:4 filter (the descriptor passed is only checked
// for null). ProcessLines places its lines by the SIMD class's rules
// (Rules).
class COptQualityPolyLine : public CBaseQualityPolyLine {
 public:
  uint32_t ResampleLine(int16_t* source, int16_t* target, uint32_t plane,
                        const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLine8Up(const uint8_t* source, uint8_t* target, uint32_t plane,
                           const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLineSigned(int16_t* source, int16_t* target, uint32_t plane,
                              const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLine8Down(const uint8_t* source, uint8_t* target, uint32_t plane,
                             const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLineKeep(const int16_t* source, int16_t* target, uint32_t plane,
                            const ResampleDescriptor* descriptor, uint32_t mode) override;
  uint32_t ResampleLine8Q11(const uint8_t* source, uint8_t* target, uint32_t plane,
                            const ResampleDescriptor* descriptor) override;
  uint32_t ResampleLine8Q9(const uint8_t* source, uint8_t* target, uint32_t plane,
                           const ResampleDescriptor* descriptor) override;

 protected:
  PlacementRules Rules() const override { return {8, true, true, true}; }
  void Sums(const ResampleDescriptor* d, const int16_t* padded, int32_t groupStride, int32_t m,
            int32_t* acc) const override;
  void Finish(Finish8 kind, const int32_t* acc, int32_t m, uint8_t* out) const override;

 private:
  // back: where the requantised source samples go besides the work line
  // (the source itself for ResampleLine), or null.
  uint32_t Line10(const int16_t* source, int16_t* back, int16_t* target, uint32_t plane,
                  const ResampleDescriptor* d, int16_t offset, bool restoreOffset);

  // The stretch kernels' taps and the descriptor they were laid out from.
  avci::rs::Stretch34Taps stretchTaps_{};
  avci::rs::Stretch34ByteTaps byteTaps_{};
  ResampleDescriptor stretchFor_{};
  bool stretchFits_ = false;
  bool byteFits_ = false;
};

// Plain draft resampler: 8-bit planes through the phase-accumulator stream
// (ResampleLineDraft) with the table Initialize picked for resolution 2 or 4.
class CBaseDraftPolyLine : public CResampler {
 public:
  uint32_t ProcessLines(const void* source, void* target, CDCTOutputFormatter* formatter,
                        const LineRange* range) override;
  // Null pointers, group sizes or a gain below 1, or draftTaps 0: 1.
  uint32_t ResampleLineDraft(int16_t* history, int32_t outputsPerGroup, int32_t inputsPerGroup,
                             int32_t* phase, int32_t* remaining, int32_t total,
                             const uint8_t** sourcePos, uint8_t** targetPos, int32_t stride,
                             const int16_t* table, int32_t gain, int32_t* written) override;
  uint32_t ResampleLine(int16_t*, int16_t*, uint32_t, const ResampleDescriptor*,
                        uint32_t) override {
    return kRsNotOffered;
  }
  uint32_t ResampleLineSigned(int16_t*, int16_t*, uint32_t, const ResampleDescriptor*,
                              uint32_t) override {
    return kRsNotOffered;
  }

  // How ProcessLines streams one source line: the table (phases rows of
  // kDraftTaps taps), the group sizes, the divisor and the work-line lengths
  // it writes (luma, first and second chroma).
  struct DraftPlan {
    const int16_t* table;
    int32_t phases;
    int32_t outputsPerGroup, inputsPerGroup, gain;
    int32_t lengths[3];
  };
  // The plain class streams by the configuration (table, group sizes,
  // divisor and taps, lengths where the streams end); false when the
  // configuration cannot run the stream.
  virtual bool Plan(DraftPlan& plan) const;
  // The lengths of Plan.
  bool DraftLengths(int32_t lengths[3]) const;

 protected:
  // The three work lines of one source line; the SIMD class computes them
  // in blocks.
  virtual uint32_t DraftLine(const uint8_t* const src[3], const DraftPlan& plan);
};

// SIMD draft resampler (SSE2), with its tables built in: ratio modes 1 and 3
// stream with the 4-phase table and groups of 4 and 3, every other mode with
// the 3-phase table and groups of 3 and 2, divisor 2048, whatever the
// configuration says (its table, group sizes, divisor and taps are not
// read, so it also runs at full resolution). Each line gives 960 luma and
// 480 chroma samples at resolution 2, 480 and 240 at any other, the stream
// repeating a line's last sample for as long as it needs. The samples are
// those of the plain stream with the same table and groups, computed in
// blocks of 4 target samples with the 8-tap rows as pairwise multiply-adds.
// Adds ResampleBlockDraft.
class COptiDraftPolyLine : public CBaseDraftPolyLine {
 public:
  uint32_t ResampleBlockDraft(const uint8_t* source, uint8_t* target, uint32_t plane) override;
  bool Plan(DraftPlan& plan) const override;

 protected:
  uint32_t DraftLine(const uint8_t* const src[3], const DraftPlan& plan) override;
};
