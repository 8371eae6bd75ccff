// The frame path: argument checks, recovery after a failed frame, the NAL
// scan, the core stage, the resampling stage, output placement, band
// assignment and the formatting stage.
#include <cstring>
#include <new>

#include "BitstrmReader.h"
#include "CompInfo.h"
#include "H264CoreDecoder.h"
#include "H264Decoder.h"
#include "H264IFrameDecoderEngine.h"
#include "JobListMgr.h"
#include "ThreadForeman.h"
#include "UncompInfo.h"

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

// The next start code 00 00 01 at or after from that has at least one byte
// behind it; n when there is none.
uint32_t FindStartCode(const uint8_t* in, uint32_t n, uint32_t from) {
  uint32_t q = from + 2;  // position of the 01 byte
  while (q + 1 < n) {
    const void* hit = std::memchr(in + q, 1, n - 1 - q);
    if (hit == nullptr) return n;
    q = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - in);
    if (in[q - 1] == 0 && in[q - 2] == 0) return q - 2;
    ++q;
  }
  return n;
}

}  // namespace

int32_t H264IFrameDecoderEngine::ScanNalUnits(const uint8_t* input, uint32_t inputBytes) {
  unitCount = 0;
  if (input == nullptr || inputBytes < 4) return -1;
  uint32_t p = FindStartCode(input, inputBytes, 0);
  if (p >= inputBytes) return -1;

  int32_t d = 0;
  int32_t nextSei = -2;
  int32_t slices = 0;
  uint32_t sliceStart[kMaxUnits] = {};
  SliceDescriptor* sliceDesc[kMaxUnits] = {};
  while (p < inputBytes) {
    const uint32_t next = FindStartCode(input, inputBytes, p + 3);
    const uint8_t header = input[p + 3];
    const uint32_t bytes = next - p;
    if (header == 0x65 || header == 0x06) {
      if (header == 0x65 && nextSei != 0) return -48;
      if (header == 0x06 && slices > 0) return -48;
      // Every unit beyond the twelfth is refused: its macroblocks would be
      // left undecoded.
      if (d == kMaxUnits) return -1;
      SliceDescriptor* desc = sliceDescriptors[d];
      desc->nal = input + p;
      desc->nalBytes = bytes;
      desc->planeY = planeY;
      desc->planeCb = planeCb;
      desc->planeCr = planeCr;
      desc->endMbAddr = 0;
      if (header == 0x65) {
        uint32_t firstMb = 0;
        if (!ReadFirstMbInSlice(input + p, bytes, &firstMb)) return -1;
        // Slices tile the picture in order from its first macroblock.
        if (firstMb >= sliceUnits) return -1;
        if (slices == 0 ? firstMb != 0 : firstMb <= sliceStart[slices - 1]) return -1;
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
  if (slices == 0) return -1;
  for (int32_t s = 0; s < slices; ++s)
    sliceDesc[s]->endMbAddr = s + 1 < slices ? sliceStart[s + 1] : sliceUnits;
  unitCount = d;
  return 0;
}

template <class Record>
int32_t H264IFrameDecoderEngine::RunBandStage(JobListMgr* list, BandQueue<Record>& queue,
                                              Record* const* records, int32_t bands) {
  queue.Reset();
  for (int32_t k = 0; k < bands; ++k) records[k]->result = 0;
  list->ResetJobs();
  if (foreman->SetJobMgr(list) != 0) return -1;
  if (foreman->ExecuteJobs(executeMode, 0) != 0) return -1;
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
  // The slices go first, largest unit first (a slice's decoding time follows
  // its coded size), so that the slice that ends the stage starts earliest
  // and, with fewer lanes than slices, the small ones fill the gaps; the two
  // SEI jobs (which decode nothing) come last. The results are still read in
  // descriptor order.
  JobParam* order[kMaxUnits];
  uint32_t size[kMaxUnits];
  uint32_t n = 0;
  for (int32_t i = 0; i < unitCount; ++i) {
    if (sliceDescriptors[i]->sliceIndex < 0) continue;
    const uint32_t bytes = sliceDescriptors[i]->nalBytes;
    uint32_t k = n++;
    for (; k > 0 && size[k - 1] < bytes; --k) {
      order[k] = order[k - 1];
      size[k] = size[k - 1];
    }
    order[k] = coreJobParams[i];
    size[k] = bytes;
  }
  for (int32_t i = 0; i < unitCount; ++i)
    if (sliceDescriptors[i]->sliceIndex < 0) order[n++] = coreJobParams[i];
  try {
    coreJobList->ClearJobParams();
    if (coreJobList->AddJobParams(order, n) != 0) return -12;
  } catch (...) {
    return -12;
  }
  coreJobList->ResetJobs();
  if (foreman->SetJobMgr(coreJobList) != 0) return -1;
  if (foreman->ExecuteJobs(executeMode, 0) != 0) return -1;
  for (int32_t i = 0; i < unitCount; ++i) {
    const int32_t r = coreJobParams[i]->GetResult();
    if (r != 0) return r;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::RunResampleStage() {
  const uint32_t s = chromaShift;
  const uint32_t W = compInfo->codedWidth;
  const uint32_t R = width;
  for (int32_t k = 0; k < resampleBands; ++k) {
    ResampleJobData* job = resampleJobData[k];
    const uint32_t uk = static_cast<uint32_t>(k);
    job->rows = 16;
    if (k == resampleBands - 1 && resampleRemainder != 0) job->rows = resampleRemainder;
    job->sourceY = planeY + uk * 16 * W;
    job->sourceCb = planeCb + uk * (16 >> s) * (W >> 1);
    job->sourceCr = planeCr + uk * (16 >> s) * (W >> 1);
    const uint32_t chromaOffset = uk * (16 >> s) * (R >> 1);
    job->targetY = resampleTarget + uk * 16 * R;
    job->targetCb = resampleTarget + targetLumaSamples + chromaOffset;
    job->targetCr = resampleTarget + targetLumaSamples + targetChromaSamples + chromaOffset;
  }
  return RunBandStage(resampleJobList, resampleQueue, resampleJobData, resampleBands);
}

int32_t H264IFrameDecoderEngine::FormatOutput(const int16_t* Y, const int16_t* Cb,
                                              const int16_t* Cr, uint8_t* output) {
  const uint32_t pitch = lineBytes != 0 ? lineBytes : naturalLineBytes;
  const uint32_t H = height;
  const uint32_t res = uncompInfo->resolution;
  const uint32_t order = uncompInfo->fieldOrder;
  uint8_t* top = nullptr;
  uint8_t* bottom = nullptr;
  const size_t secondField = static_cast<size_t>(pitch) * (H / 2) + fieldOffset;
  if (res == 1 && (order == 64 || order == 1 || order == 2)) {
    top = output;
    bottom = output + pitch;
  } else if (res == 1 && (order == 128 || order == 4)) {
    top = output;
    bottom = output + secondField;
  } else if (res == 1 && (order == 256 || order == 8)) {
    top = output + secondField;
    bottom = output;
  } else if ((res == 2 || res == 4) && (order == 512 || order == 16)) {
    top = output;
  } else if ((res == 2 || res == 4) && (order == 1024 || order == 32)) {
    bottom = output;
  } else {
    return -3;
  }
  int32_t rc = (this->*bandAssigner)(Y, Cb, Cr, top, bottom);
  if (rc != 0) return rc;
  return RunBandStage(formatJobList, formatQueue, formatJobData, formatBands);
}

int32_t H264IFrameDecoderEngine::Decode(const uint8_t* input, uint8_t* output,
                                        uint32_t inputBytes) {
  if (input == nullptr) return Fail(-5);
  if (inputBytes == 0) return Fail(-9);
  if (output == nullptr) return Fail(-5);
  if (!configured || lanesBuilt < 1) return Fail(-10);

  // After a failure every core starts again from the built-in sets.
  if (lastError != 0) {
    lastError = 0;
    for (int32_t i = 0; i < lanesBuilt; ++i) {
      const int32_t rc = PrimeLane(coreDecoders[i]);
      if (rc != 0) return Fail(rc);
    }
  }
  for (int32_t i = 0; i < lanesBuilt; ++i) {
    const int32_t rc = H264SetFrameBuffer(coreDecoders[i], reinterpret_cast<MbInfo*>(frameMemory));
    if (rc != 1) return Fail(rc == 0 ? -10 : rc);
  }

  int32_t rc = ScanNalUnits(input, inputBytes);
  if (rc != 0) return Fail(rc);

  const uint32_t pitch = lineBytes != 0 ? lineBytes : naturalLineBytes;
  const uint32_t res = uncompInfo->resolution;
  for (int32_t i = 0; i < unitCount; ++i) {
    SliceDescriptor* d = sliceDescriptors[i];
    d->output = output;
    d->outputPitch = pitch;
    d->outputBytes = static_cast<uint64_t>(pitch) * (height / res) + fieldOffset;
  }

  rc = RunCoreStage();
  if (rc != 0) return Fail(rc);

  // The core wrote the picture straight into the output.
  if (coreDecoders[0]->functions.DirectOutput != nullptr) {
    lastError = 0;
    return 0;
  }

  const int16_t* Y = planeY;
  const int16_t* Cb = planeCb;
  const int16_t* Cr = planeCr;
  if (lumaChromaRatio == 4 && noResample == 0) {
    rc = RunResampleStage();
    if (rc != 0) return Fail(rc);
    Y = resampleTarget;
    Cb = Y + targetLumaSamples;
    Cr = Cb + targetChromaSamples;
  }

  rc = FormatOutput(Y, Cb, Cr, output);
  if (rc != 0) return Fail(rc);
  lastError = 0;
  return 0;
}

int32_t H264IFrameDecoderEngine::AssignFormatterBands420(const int16_t* Y, const int16_t* Cb,
                                                         const int16_t* Cr, uint8_t* top,
                                                         uint8_t* bottom) {
  if (Y == nullptr || Cb == nullptr || Cr == nullptr) return -6;
  const size_t L = lineBytes;
  const size_t H = height;
  const size_t step = static_cast<size_t>(lineStep) * L;
  const uint32_t order = uncompInfo->fieldOrder;
  uint8_t* base;
  uint8_t* aux2;
  if (order == 256 || order == 8) {
    base = bottom;
    aux2 = base ? base + (H / 8) * L : nullptr;
  } else if (order == 128 || order == 4) {
    base = top;
    aux2 = base ? base + (H / 8) * L : nullptr;
  } else {
    base = top;
    aux2 = base ? base + (L * H) / 4 : nullptr;
  }
  auto offset = [](uint8_t* b, size_t o) { return b ? b + o : nullptr; };
  const int32_t fieldBands = formatBands / fieldsPerFrame;
  int32_t k = 0;
  if (formatFirstField) {
    for (; k < fieldBands && k < formatBands; ++k) {
      FormatJobData* job = formatJobData[k];
      job->planeY = Y + lumaBandOffset[k];
      job->planeCb = Cb + chromaBandOffset[k];
      job->planeCr = Cr + chromaBandOffset[k];
      job->output = offset(top, outputBandOffset[k]);
      job->placement->auxOutput1 = offset(base, static_cast<size_t>(k) * 4 * step);
      job->placement->auxOutput2 = offset(aux2, static_cast<size_t>(k) * 16 * step);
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
      job->placement->auxOutput1 = offset(base, static_cast<size_t>(j) * 4 * step);
      job->placement->auxOutput2 = offset(aux2, static_cast<size_t>(j) * 16 * step);
      job->placement->fieldIndex = 1;
    }
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::AssignFormatterBands422(const int16_t* Y, const int16_t* Cb,
                                                         const int16_t* Cr, uint8_t* top,
                                                         uint8_t* bottom) {
  if (Y == nullptr || Cb == nullptr || Cr == nullptr) return Fail(-6);
  const size_t L = lineBytes;
  const size_t H = height;
  const uint32_t order = uncompInfo->fieldOrder;
  uint8_t* base;
  bool separate;
  if (order == 256 || order == 8) {
    base = bottom;
    separate = true;
  } else if (order == 128 || order == 4) {
    base = top;
    separate = true;
  } else if (order == 32 || order == 1024) {
    base = bottom;
    separate = false;
  } else {
    base = top;
    separate = false;
  }
  const size_t bandBytes = separate ? 8 * L : 16 * L;
  const size_t aux1Step = separate ? 2 * L : 4 * L;
  const size_t aux2Base = separate ? (L * (H / 2)) / 4 : (L * H) / 4;
  const uint32_t res = uncompInfo->resolution;
  const size_t outputStep = res == 2 ? bandBytes / 2 : res == 4 ? bandBytes / 4 : bandBytes;
  for (int32_t k = 0; k < formatBands; ++k) {
    FormatJobData* job = formatJobData[k];
    const size_t uk = static_cast<size_t>(k);
    job->planeY = Y + lumaBandOffset[k];
    job->planeCb = Cb + chromaBandOffset[k];
    job->planeCr = Cr + chromaBandOffset[k];
    job->output = base + uk * outputStep;
    job->rows = 16;
    job->placement->auxOutput1 = base + uk * aux1Step;
    job->placement->auxOutput2 = base + aux2Base + uk * bandBytes;
  }
  if (formatRemainder != 0) formatJobData[formatBands - 1]->rows = static_cast<uint32_t>(formatRemainder);
  return 0;
}
