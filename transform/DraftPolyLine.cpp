// The plain draft resampler: one phase-accumulator stream per plane, an
// 8-tap table row per target sample, each line handed to a formatter.
#include <algorithm>

#include "transform/Formatter.h"
#include "transform/Resampler.h"
#include "transform/ResamplerInternal.h"

// Runs one group of a plane's stream. History, phase, remaining count and both positions belong to
// the caller, so the next call resumes where this one stopped; they must not be reset between
// groups of a line.
uint32_t CBaseDraftPolyLine::ResampleLineDraft(int16_t* history, int32_t outputs, int32_t inputs,
                                               int32_t* phase, int32_t* remaining, int32_t total,
                                               const uint8_t** sourcePos, uint8_t** targetPos,
                                               int32_t stride, const int16_t* table, int32_t gain,
                                               int32_t* written) {
  if (!history || !phase || !remaining || !sourcePos || !*sourcePos || !targetPos ||
      !*targetPos || !table || !written)
    return kRsBadArgument;
  const int32_t taps = draftTaps;
  if (outputs < 1 || inputs < 1 || gain < 1 || taps < 1) return kRsBadArgument;
  avci::rs::DraftCall(
      outputs, inputs, *phase, *remaining, total,
      [&](bool advance) {
        // Shifts from the oldest tap down so no sample is overwritten before it is moved;
        // history[0] is the newest. Without advance the source position stays put and the same
        // sample can be taken again, which avoids stepping past the line.
        for (int32_t k = taps - 1; k > 0; --k) history[k] = history[k - 1];
        history[0] = **sourcePos;
        if (advance) *sourcePos += stride;
      },
      [&](int32_t ph, int32_t consumed) {
        const int16_t* row = table + ph * taps;
        int32_t acc = 0;
        for (int32_t k = 0; k < taps; ++k) acc += row[k] * history[k];
        // Adding half the gain rounds to nearest for positive sums: with gain 2048, 300000 becomes
        // 301024 / 2048 = 146. Filter overshoot is cut to the byte range.
        const int32_t value = avci::rs::Clamp((acc + gain / 2) / gain, 0, 255);
        if (consumed >= taps / 2 - 1) {  // the filter's start-up is dropped
          **targetPos = uint8_t(value);
          *targetPos += stride;
          ++*written;
        }
      });
  return kRsOk;
}

// Dry run of the schedule DraftLine follows: the same DraftCall and DraftLineOrder, with an empty
// intake step and a counter in place of the filter. The start phase and the start-up test must
// stay equal to those in DraftLine and ResampleLineDraft, or the counted lengths no longer match
// what is written.
bool CBaseDraftPolyLine::Plan(DraftPlan& plan) const {
  // The table must hold a row for every phase the stream reaches, with the
  // 8 taps the streams keep.
  if (!initialised || !draftTable || outputsPerGroup < 1 || outputsPerGroup > draftPhases ||
      inputsPerGroup < 1 || filterGain < 1 || draftTaps != kDraftTaps || !lumaLine8() ||
      !chromaLine8A() || !chromaLine8B())
    return false;
  const int32_t n[3] = {sourceWidth, sourceWidth / 2, sourceWidth / 2};
  // A source narrower than two samples has no chroma, and DraftLine reads the first sample of each
  // plane.
  if (n[1] < 1) return false;
  plan.table = draftTable;
  plan.phases = draftPhases;
  plan.outputsPerGroup = outputsPerGroup;
  plan.inputsPerGroup = inputsPerGroup;
  plan.gain = filterGain;
  int32_t phase[3], remaining[3];
  for (int p = 0; p < 3; ++p) {
    // Starts half a group past one full group. For 3 outputs per 2 inputs this is 3 + 1 = 4, so
    // the first target sample takes one source sample in and uses phase 1.
    phase[p] = outputsPerGroup + outputsPerGroup / 2;
    remaining[p] = n[p];
    plan.lengths[p] = 0;
  }
  avci::rs::DraftLineOrder(
      kDraftTaps, outputsPerGroup > inputsPerGroup,
      [&](int p) {
        avci::rs::DraftCall(outputsPerGroup, inputsPerGroup, phase[p], remaining[p], n[p],
                            [](bool) {},
                            [&](int32_t, int32_t consumed) {
                              if (consumed >= kDraftTaps / 2 - 1) ++plan.lengths[p];
                            });
      },
      [&] { return remaining[0]; });
  // DraftLine writes without a bound of its own, so the counted lengths are held against the line
  // buffers here.
  for (int p = 0; p < 3; ++p)
    if (plan.lengths[p] > line8Capacity(p)) return false;
  return true;
}

// Recomputes the plan on each call and leaves lengths untouched when it returns false.
bool CBaseDraftPolyLine::DraftLengths(int32_t lengths[3]) const {
  DraftPlan plan;
  if (!Plan(plan)) return false;
  for (int p = 0; p < 3; ++p) lengths[p] = plan.lengths[p];
  return true;
}

uint32_t CBaseDraftPolyLine::DraftLine(const uint8_t* const src[3], const DraftPlan& plan) {
  const int32_t n[3] = {sourceWidth, sourceWidth / 2, sourceWidth / 2};
  uint8_t* lines[3] = {lumaLine8(), chromaLine8A(), chromaLine8B()};
  int16_t history[3][kDraftTaps];
  int32_t phase[3], remaining[3], written[3];
  const uint8_t* pos[3];
  uint8_t* out[3];
  for (int p = 0; p < 3; ++p) {
    // Filling the history with the first sample extends the left edge, so the early taps have
    // defined values.
    std::fill(history[p], history[p] + kDraftTaps, int16_t(src[p][0]));
    phase[p] = plan.outputsPerGroup + plan.outputsPerGroup / 2;
    remaining[p] = n[p];
    written[p] = 0;
    pos[p] = src[p];
    out[p] = lines[p];
  }
  uint32_t rc = kRsOk;
  avci::rs::DraftLineOrder(
      kDraftTaps, plan.outputsPerGroup > plan.inputsPerGroup,
      [&](int p) {
        if (rc == kRsOk)
          rc = ResampleLineDraft(history[p], plan.outputsPerGroup, plan.inputsPerGroup, &phase[p],
                                 &remaining[p], n[p], &pos[p], &out[p], 1, plan.table, plan.gain,
                                 &written[p]);
      },
      [&] { return rc == kRsOk ? remaining[0] : -kDraftTaps; });  // a refusal ends the line
  return rc;
}

uint32_t CBaseDraftPolyLine::ProcessLines(const void* sourcePlanes, void* /*targetPlanes*/,
                                          CDCTOutputFormatter* formatter,
                                          const LineRange* range) {
  if (!sourcePlanes || !formatter || !range) return kRsBadArgument;
  if (!initialised) return kRsNotOffered;
  // Stored before the range is examined, so an empty range still updates outputBase and returns
  // kRsOk, even with a null base.
  outputBase = range->outputBase;
  if (range->rangeLength <= 0) return kRsOk;
  if (!range->outputBase || range->rangeStart < 0 ||
      int64_t(range->rangeStart) + range->rangeLength > sourceHeight)
    return kRsBadArgument;
  DraftPlan plan;
  if (!Plan(plan)) return kRsNotOffered;
  // The pitch is a full-width value: a host line of more than 32,767 bytes
  // keeps its place.
  int64_t pitch = lineBytes;
  // Without a given pitch, lines are taken as tightly packed. A width of 720 with code 8 and
  // componentType 1 gives 720 * 2 * 1 = 1440 bytes.
  if (pitch <= 0)
    pitch = int64_t(outputWidth) * (colorSpace == 8 || colorSpace == 4 ? 2 : 4) *
            (componentType == 1 || componentType == 64 ? 1 : 2);
  const uint8_t* planes = static_cast<const uint8_t*>(sourcePlanes);
  const size_t sw = size_t(sourceWidth), h = size_t(sourceHeight);
  // The three planes lie back to back at full source height. For 720 x 480 the chroma planes start
  // at bytes 345600 and 518400.
  const uint8_t* srcY = planes;
  const uint8_t* srcC1 = srcY + sw * h;
  const uint8_t* srcC2 = srcC1 + (sw / 2) * h;
  uint8_t* line = range->outputBase + range->rangeStart * pitch;
  const int32_t end = range->rangeStart + range->rangeLength;
  for (int32_t L = range->rangeStart; L < end; ++L) {
    const uint8_t* src[3] = {srcY + L * sw, srcC1 + L * (sw / 2), srcC2 + L * (sw / 2)};
    const uint32_t rc = DraftLine(src, plan);
    if (rc != kRsOk) return rc;
    // The line buffers are reused for each L, so a line must be formatted before the next
    // DraftLine call. A refusal stops the range, and lines already formatted stay in the output.
    if (formatter->FormatPlanes(lumaLine8(), chromaLine8A(), chromaLine8B(), line, uint32_t(L), 1,
                                nullptr) != kFmtOk)
      return kRsFormatterRefused;
    line += pitch;
  }
  return kRsOk;
}
