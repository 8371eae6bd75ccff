// The frame path: argument checks, recovery after a failed frame, the NAL
// scan, the core stage, the resampling stage, output placement, band
// assignment and the formatting stage.
#include <cstring>
#include <new>

#include "H264IFrameDecoder/H264CoreCodec/BitstrmReader.h"
#include "formats/CompInfo.h"
#include "H264CoreDecoder.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264IFrameDecoderEngine.h"
#include "jobs/JobListMgr.h"
#include "jobs/ThreadForeman.h"
#include "platform/Timeline.h"
#include "transform/OutputGeometry.h"
#include "formats/UncompInfo.h"
#include "formats/DataFormats.h"

namespace {

// first_mb_in_slice of a slice unit: the first ue(v) after the NAL header,
// read by the core's bit reader over the unit's first bytes with their
// emulation-prevention bytes taken out. false when the unit ends first or
// the code is longer than 32 bits.
bool ReadFirstMbInSlice(const uint8_t* unit, uint32_t bytes, uint32_t* value) {
  // unit[0..2] start code, unit[3] header. A ue(v) of up to 32 bits takes at
  // most 65 bits: 9 bytes, read from 12 bytes of RBSP and the zero bytes the
  // reader may load after them.
  constexpr uint32_t kRbspBytes = 12;
  uint8_t rbsp[kRbspBytes + 8] = {};
  uint32_t n = 0, zeros = 0;
  for (uint32_t pos = 4; pos < bytes && n < kRbspBytes; ++pos) {
    const uint8_t b = unit[pos];
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    rbsp[n++] = b;
  }
  BitReader r;
  BitReaderInit(r, rbsp, rbsp + sizeof rbsp);
  uint32_t overrun = 0;
  const uint32_t v = BitReaderUe(r, &overrun);
  if (overrun != 0 || BitReaderPosition(r) > 8ull * n) return false;
  *value = v;
  return true;
}

// The start codes of a frame in order: from the scan stage's list when it
// found them, else one after the other.
struct StartCodeCursor {
  const uint8_t* input;
  uint32_t bytes;
  const uint32_t* list;  // null: none
  uint32_t count;
  uint32_t i = 0;
  uint32_t First() {
    if (list == nullptr) return FindStartCode(input, bytes, 0);
    return count > 0 ? list[0] : bytes;
  }
  // The one after p (start codes never overlap: the next begins at p + 3
  // or later).
  uint32_t Next(uint32_t p) {
    if (list == nullptr) return FindStartCode(input, bytes, p + 3);
    return ++i < count ? list[i] : bytes;
  }
};

}  // namespace

int32_t H264IFrameDecoderEngine::ScanNalUnits(const uint8_t* input, uint32_t inputBytes) {
  unitCount = 0;
  if (input == nullptr || inputBytes < 4) return kH264ErrBitstream;
  const bool found = startCodeStage.Run(foreman, executeMode, input, inputBytes);
  StartCodeCursor codes{input, inputBytes, found ? startCodeStage.Codes() : nullptr,
                        found ? startCodeStage.CodeCount() : 0};
  uint32_t p = codes.First();
  if (p >= inputBytes) return kH264ErrBitstream;

  int32_t d = 0;
  int32_t nextSei = -2;
  int32_t slices = 0;
  uint32_t sliceStart[kMaxUnits] = {};
  SliceDescriptor* sliceDesc[kMaxUnits] = {};
  while (p < inputBytes) {
    const uint32_t next = codes.Next(p);
    const uint8_t header = input[p + 3];
    const uint32_t bytes = next - p;
    if (header == 0x65 || header == 0x06) {
      if (header == 0x65 && nextSei != 0) return kH264ErrNotAvcIntra;
      if (header == 0x06 && slices > 0) return kH264ErrNotAvcIntra;
      // Every unit beyond the twelfth is refused: its macroblocks would be
      // left undecoded.
      if (d == kMaxUnits) return kH264ErrBitstream;
      SliceDescriptor* desc = sliceDescriptors[d];
      desc->nal = input + p;
      desc->nalBytes = bytes;
      desc->planeY = planeY;
      desc->planeCb = planeCb;
      desc->planeCr = planeCr;
      desc->endMbAddr = 0;
      // The unit's room in the shared RBSP buffer: where it starts in the
      // input, after one gap per unit before it.
      const uint64_t roomStart = uint64_t(p) + uint64_t(d) * kUnitGap;
      const uint64_t roomBytes = uint64_t(bytes) + kUnitGap;
      const bool fits = unitRoom != nullptr && roomStart + roomBytes <= unitRoomBytes;
      desc->rbsp = fits ? unitRoom + roomStart : nullptr;
      desc->rbspBytes = fits ? static_cast<uint32_t>(roomBytes) : 0;
      if (header == 0x65) {
        uint32_t firstMb = 0;
        if (!ReadFirstMbInSlice(input + p, bytes, &firstMb)) return kH264ErrBitstream;
        // Slices tile the picture in order from its first macroblock.
        if (firstMb >= sliceUnits) return kH264ErrBitstream;
        if (slices == 0 ? firstMb != 0 : firstMb <= sliceStart[slices - 1]) return kH264ErrBitstream;
        sliceStart[slices] = firstMb;
        sliceDesc[slices] = desc;
        desc->sliceIndex = slices++;
      } else {
        desc->sliceIndex = nextSei++;
      }
      ++d;
    }
    p = next;
  }
  scanPosition = p;
  if (slices == 0) return kH264ErrBitstream;
  for (int32_t s = 0; s < slices; ++s) {
    sliceDesc[s]->endMbAddr = s + 1 < slices ? sliceStart[s + 1] : sliceUnits;
    sliceFirstUnit[s] = sliceStart[s];
    sliceEndUnit[s] = sliceDesc[s]->endMbAddr;
  }
  sliceCount = slices;
  unitCount = d;
  return 0;
}

template <class Record>
int32_t H264IFrameDecoderEngine::RunBandStage(JobListMgr* list, BandQueue<Record>& queue,
                                              Record* const* records, int32_t bands) {
  queue.Reset();
  // The bands the queue hands out that are still to do (fused stages hand
  // out the first field's bands, each with its twin).
  const int32_t queued = static_cast<int32_t>(queue.left.size());
  int32_t left = 0;
  for (int32_t k = 0; k < bands; ++k) {
    if (DoneEarly(*records[k])) continue;
    records[k]->result = 0;
    if (k < queued) queue.left[static_cast<size_t>(left++)] = k;
  }
  queue.Leave(left);
  list->ResetJobs();
  if (foreman->SetJobMgr(list) != 0) return kH264ErrBitstream;
  if (foreman->ExecuteJobs(executeMode, 0) != 0) return kH264ErrBitstream;
  for (int32_t k = 0; k < bands; ++k)
    if (records[k]->result != 0) return records[k]->result;
  const uint32_t count = list->ParamCount();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t r = list->Param(i)->GetResult();
    if (r != 0) return r;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::RunCoreStage() {
  // Only this frame's descriptors run; the list's capacity covers all twelve.
  // The two SEI jobs (which decode nothing) go first: their workers are free
  // again within microseconds, while the dispatcher still hands out the
  // slices, instead of taking them at the end of the stage from a
  // dispatcher that has to notice the first slice ending. The slices follow,
  // largest unit first (a slice's decoding time follows its coded size), so
  // that the slice that ends the stage starts earliest and, with fewer lanes
  // than slices, the small ones fill the gaps. The results are still read in
  // descriptor order.
  //
  // With a lane for every slice, slice s is meant for worker s, so that each
  // worker decodes the same rows every frame (and formats them first, while
  // they are in its caches): rows a worker last wrote or read in another's
  // caches cost every later write to them a transfer between processors.
  // The handing-out order stays as above; a worker whose own slice is taken
  // or not there takes the next one.
  int32_t slices = 0;
  for (int32_t i = 0; i < unitCount; ++i)
    if (sliceDescriptors[i]->sliceIndex >= 0) ++slices;
  const bool ownSlices = slices <= lanesBuilt;
  for (int32_t i = 0; i < unitCount; ++i) {
    const int32_t s = sliceDescriptors[i]->sliceIndex;
    coreJobParams[i]->preferredWorker = ownSlices && s >= 0 ? s : -1;
  }
  JobParam* order[kMaxUnits];
  uint32_t size[kMaxUnits];
  uint32_t n = 0;
  for (int32_t i = 0; i < unitCount; ++i)
    if (sliceDescriptors[i]->sliceIndex < 0) order[n++] = coreJobParams[i];
  const uint32_t seiJobs = n;
  for (int32_t i = 0; i < unitCount; ++i) {
    if (sliceDescriptors[i]->sliceIndex < 0) continue;
    const uint32_t bytes = sliceDescriptors[i]->nalBytes;
    uint32_t k = n++;
    for (; k > seiJobs && size[k - 1] < bytes; --k) {
      order[k] = order[k - 1];
      size[k] = size[k - 1];
    }
    order[k] = coreJobParams[i];
    size[k] = bytes;
  }
  try {
    coreJobList->ClearJobParams();
    if (coreJobList->AddJobParams(order, n) != 0) return kH264ErrMemory;
  } catch (...) {
    return kH264ErrMemory;
  }
  coreJobList->ResetJobs();
  if (foreman->SetJobMgr(coreJobList) != 0) return kH264ErrBitstream;
  AVCI_TIMELINE_MARK(kTlStageBegin, kTlCore);
  if (foreman->ExecuteJobs(executeMode, 0) != 0) return kH264ErrBitstream;
  AVCI_TIMELINE_MARK(kTlStageEnd, kTlCore);
  for (int32_t i = 0; i < unitCount; ++i) {
    const int32_t r = coreJobParams[i]->GetResult();
    if (r != 0) return r;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::SetFrameBuffers(int32_t count) {
  const int32_t n = count < lanesBuilt ? count : lanesBuilt;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t rc = coreDecoders[i]->SetFrameBuffer(reinterpret_cast<MbInfo*>(frameMemory));
    if (rc != kH264Ok) return rc;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::MeasureNalUnit(const uint8_t* input, SliceDescriptor* descriptor,
                                                uint32_t inputBytes, uint8_t* header) const {
  if (input == nullptr || descriptor == nullptr || header == nullptr) return kH264ErrNullBuffer;
  const uint8_t* nal = descriptor->nal;
  if (nal < input || nal >= input + inputBytes) return kH264ErrBitstream;
  const uint32_t p = static_cast<uint32_t>(nal - input);
  if (FindStartCode(input, inputBytes, p) != p) return kH264ErrBitstream;
  descriptor->nalBytes = FindStartCode(input, inputBytes, p + 3) - p;
  *header = input[p + 3];
  return 0;
}

int32_t H264IFrameDecoderEngine::RunResampleStage() {
  AVCI_TIMELINE_MARK(kTlStageBegin, kTlResample);
  const int32_t rc = RunBandStage(resampleJobList, resampleQueue, resampleJobData, resampleBands);
  AVCI_TIMELINE_MARK(kTlStageEnd, kTlResample);
  return rc;
}

void H264IFrameDecoderEngine::FillResampleJobData(int16_t* Y, int16_t* Cb, int16_t* Cr) {
  const uint32_t s = chromaShift;
  const uint32_t W = compInfo->codedWidth;
  const uint32_t R = width;
  for (int32_t k = 0; k < resampleBands; ++k) {
    ResampleJobData* job = resampleJobData[k];
    const uint32_t uk = static_cast<uint32_t>(k);
    job->rows = 16;
    if (k == resampleBands - 1 && resampleRemainder != 0) job->rows = resampleRemainder;
    job->sourceY = Y + uk * 16 * W;
    job->sourceCb = Cb + uk * (16 >> s) * (W >> 1);
    job->sourceCr = Cr + uk * (16 >> s) * (W >> 1);
    const uint32_t chromaOffset = uk * (16 >> s) * (R >> 1);
    job->targetY = resampleTarget + uk * 16 * R;
    job->targetCb = resampleTarget + targetLumaSamples + chromaOffset;
    job->targetCr = resampleTarget + targetLumaSamples + targetChromaSamples + chromaOffset;
  }
}

int32_t H264IFrameDecoderEngine::FormatOutput(const int16_t* Y, const int16_t* Cb,
                                              const int16_t* Cr, uint8_t* output) {
  const int32_t rc = PlaceFormatBands(Y, Cb, Cr, output);
  return rc != 0 ? rc : RunFormatStage();
}

int32_t H264IFrameDecoderEngine::PlaceFormatBands(const int16_t* Y, const int16_t* Cb,
                                                  const int16_t* Cr, uint8_t* output) {
  const uint32_t pitch = lineBytes != 0 ? lineBytes : naturalLineBytes;
  const uint32_t H = height;
  const uint32_t res = uncompInfo->resolution;
  const uint32_t order = uncompInfo->fieldOrder;
  uint8_t* top = nullptr;
  uint8_t* bottom = nullptr;
  const size_t secondField =
      static_cast<size_t>(avci::SecondFieldAreaBytes(uncompInfo->componentType, H, order, pitch, fieldOffset));
  const bool full = res == kDfResolutionFull;
  const bool reduced = res == kDfResolutionHalf || res == kDfResolutionQuarter;
  if (full && DfFieldsInterleaved(order)) {
    top = output;
    bottom = output + pitch;
  } else if (full && DfFirstFieldFirst(order)) {
    top = output;
    bottom = output + secondField;
  } else if (full && DfSecondFieldFirst(order)) {
    top = output + secondField;
    bottom = output;
  } else if (reduced && DfFirstFieldOnly(order)) {
    top = output;
  } else if (reduced && DfSecondFieldOnly(order)) {
    bottom = output;
  } else {
    return kH264ErrInvalidFieldOrder;
  }
  AVCI_TIMELINE_MARK(kTlStageBegin, kTlAssign);
  int32_t rc = (this->*bandAssigner)(Y, Cb, Cr, top, bottom);
  AVCI_TIMELINE_MARK(kTlStageEnd, kTlAssign);
  return rc;
}

int32_t H264IFrameDecoderEngine::RunFormatStage() {
  AVCI_TIMELINE_MARK(kTlStageBegin, kTlFormat);
  const int32_t rc = RunBandStage(formatJobList, formatQueue, formatJobData, formatBands);
  AVCI_TIMELINE_MARK(kTlStageEnd, kTlFormat);
  return rc;
}

int32_t H264IFrameDecoderEngine::Decode(const uint8_t* input, uint8_t* output,
                                        uint32_t inputBytes) {
  if (input == nullptr) return Fail(kH264ErrNullBuffer);
  if (inputBytes == 0) return Fail(kH264ErrInputSizeZero);
  if (output == nullptr) return Fail(kH264ErrNullBuffer);
  if (!configured || lanesBuilt < 1) return Fail(kH264ErrUninitialized);
  AVCI_TIMELINE_MARK(kTlFrameBegin, 0);
  // The workers are not held between the stages: a worker that ran out of
  // jobs sleeps at once and is woken by the next stage's start, so that no
  // thread of the engine keeps a processor another thread may want (the
  // calling thread takes jobs from the first moment, hiding the wake-up).

  // After a failure every core starts again from the built-in sets.
  int32_t rc = 0;
  if (lastError != 0) {
    lastError = 0;
    rc = PrimeLanes(lanesBuilt);
    if (rc != 0) return Fail(rc);
  }
  rc = SetFrameBuffers(lanesBuilt);
  if (rc == 0) rc = ScanNalUnits(input, inputBytes);
  AVCI_TIMELINE_MARK(kTlScanEnd, 0);
  if (rc != 0) return Fail(rc);

  const uint32_t pitch = lineBytes != 0 ? lineBytes : naturalLineBytes;
  const uint32_t res = uncompInfo->resolution;
  for (int32_t i = 0; i < unitCount; ++i) {
    SliceDescriptor* d = sliceDescriptors[i];
    d->output = output;
    d->outputPitch = pitch;
    d->outputFieldOffset = fieldOffset;
    d->outputBytes = static_cast<uint64_t>(pitch) * (height / res) + fieldOffset;
  }

  // Unless the core writes the picture straight into the output, the band
  // records of both stages are filled before the core stage, so that lanes
  // whose slices end early can take the bands whose rows are decoded.
  // A stretched picture is stretched by the formatting bands themselves
  // when they are fused, else by a stage of its own.
  const bool direct = coreDecoders[0]->functions.DirectOutput != nullptr;
  const bool stretch = !direct && lumaChromaRatio == 4 && noResample == 0;
  const bool staged = stretch && !fusedBands;
  if (!direct) {
    if (staged) FillResampleJobData(planeY, planeCb, planeCr);
    const int16_t* Y = stretch ? resampleTarget : planeY;
    const int16_t* Cb = stretch ? Y + targetLumaSamples : planeCb;
    const int16_t* Cr = stretch ? Cb + targetChromaSamples : planeCr;
    rc = PlaceFormatBands(Y, Cb, Cr, output);
    if (rc != 0) return Fail(rc);
  }
  earlyBands.Arm(staged, !direct, sliceFirstUnit, sliceEndUnit, sliceCount, unitRowWidth, bandsPerUnitRow);

  rc = RunCoreStage();
  if (rc != 0) return Fail(rc);
  // The core wrote the picture straight into the output.
  if (direct) {
    lastError = 0;
    return 0;
  }
  if (staged) {
    rc = RunResampleStage();
    if (rc != 0) return Fail(rc);
  }
  rc = RunFormatStage();
  AVCI_TIMELINE_MARK(kTlFrameEnd, 0);
  if (rc != 0) return Fail(rc);
  lastError = 0;
  return 0;
}

int32_t H264IFrameDecoderEngine::AssignFormatterBands420(const int16_t* Y, const int16_t* Cb,
                                                         const int16_t* Cr, uint8_t* top,
                                                         uint8_t* bottom) {
  if (Y == nullptr || Cb == nullptr || Cr == nullptr) return kH264ErrOutputFormatter;
  const size_t L = lineBytes;
  const size_t H = height;
  const size_t step = static_cast<size_t>(lineStep) * L;
  const uint32_t order = uncompInfo->fieldOrder;
  // The split planes' buffer: each field block (or the frame) an LSB plane,
  // then its MSB plane; both fields' bands start at the first block, whose
  // formatter places the second field's rows itself.
  uint8_t* base = DfSecondFieldFirst(order) ? bottom : top;
  uint8_t* aux2 = base ? base + avci::SplitAreaLsbBytes(uint32_t(H), order, L) : nullptr;
  auto offset = [](uint8_t* b, size_t o) { return b ? b + o : nullptr; };
  const size_t bandBytes = 16 * step;  // a band's MSB rows
  const int32_t fieldBands = formatBands / fieldsPerFrame;
  int32_t k = 0;
  if (formatFirstField) {
    for (; k < fieldBands && k < formatBands; ++k) {
      FormatJobData* job = formatJobData[k];
      job->planeY = Y + lumaBandOffset[k];
      job->planeCb = Cb + chromaBandOffset[k];
      job->planeCr = Cr + chromaBandOffset[k];
      job->output = offset(top, outputBandOffset[k]);
      job->placement->auxOutput1 = offset(base, static_cast<size_t>(avci::SplitLsbOffset(int64_t(k) * bandBytes)));
      job->placement->auxOutput2 = offset(aux2, static_cast<size_t>(k) * bandBytes);
      job->placement->fieldIndex = 0;
    }
  }
  if (formatSecondField) {
    for (int32_t j = 0; k < formatBands && j < fieldBands; ++k, ++j) {
      FormatJobData* job = formatJobData[k];
      job->planeY = Y + width + lumaBandOffset[j];
      job->planeCb = Cb + width / 2 + chromaBandOffset[j];
      job->planeCr = Cr + width / 2 + chromaBandOffset[j];
      job->output = offset(bottom, outputBandOffset[j]);
      job->placement->auxOutput1 = offset(base, static_cast<size_t>(avci::SplitLsbOffset(int64_t(j) * bandBytes)));
      job->placement->auxOutput2 = offset(aux2, static_cast<size_t>(j) * bandBytes);
      job->placement->fieldIndex = 1;
    }
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::AssignFormatterBands422(const int16_t* Y, const int16_t* Cb,
                                                         const int16_t* Cr, uint8_t* top,
                                                         uint8_t* bottom) {
  if (Y == nullptr || Cb == nullptr || Cr == nullptr) return Fail(kH264ErrOutputFormatter);
  const size_t L = lineBytes;
  const size_t H = height;
  const uint32_t order = uncompInfo->fieldOrder;
  uint8_t* base;
  bool separate;
  if (DfSecondFieldFirst(order)) {
    base = bottom;
    separate = true;
  } else if (DfFirstFieldFirst(order)) {
    base = top;
    separate = true;
  } else if (DfSecondFieldOnly(order)) {
    base = bottom;
    separate = false;
  } else {
    base = top;
    separate = false;
  }
  const size_t bandBytes = separate ? 8 * L : 16 * L;
  const size_t aux2Base = avci::SplitAreaLsbBytes(uint32_t(H), order, L);
  const uint32_t res = uncompInfo->resolution;
  const size_t outputStep = res == kDfResolutionHalf      ? bandBytes / 2
                            : res == kDfResolutionQuarter ? bandBytes / 4
                                                          : bandBytes;
  for (int32_t k = 0; k < formatBands; ++k) {
    FormatJobData* job = formatJobData[k];
    const size_t uk = static_cast<size_t>(k);
    job->planeY = Y + lumaBandOffset[k];
    job->planeCb = Cb + chromaBandOffset[k];
    job->planeCr = Cr + chromaBandOffset[k];
    job->output = base + uk * outputStep;
    job->rows = 16;
    job->placement->auxOutput1 = base + avci::SplitLsbOffset(int64_t(uk * bandBytes));
    job->placement->auxOutput2 = base + aux2Base + uk * bandBytes;
  }
  if (formatRemainder != 0) formatJobData[formatBands - 1]->rows = static_cast<uint32_t>(formatRemainder);
  return 0;
}
