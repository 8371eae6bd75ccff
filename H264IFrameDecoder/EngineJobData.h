// The job data records of the resampling and formatting stages and the
// parameter blocks handed once per lane build to every resampler and
// formatter handler. The slice stage's record is SliceDescriptor.
#pragma once
#include <cstdint>

#include "EngineRecords.h"

// One band of decoded rows to stretch horizontally.
struct ResampleJobData {
  int32_t rows;       // luma rows of the band: 16, or the short last band's rows
  int16_t* sourceY;   // first coded row of the band in each plane (the
  int16_t* sourceCb;  // resampler requantises its source lines in place)
  int16_t* sourceCr;
  int16_t* targetY;   // first stretched row of the band in each plane
  int16_t* targetCb;
  int16_t* targetCr;
  // The next band of the same job (null on a job's last band): a job runs a
  // run of consecutive bands, linked when the lanes are built.
  const ResampleJobData* nextInRun = nullptr;
};

// One band of output lines to format.
struct FormatJobData {
  uint8_t* output;         // first output byte of the band
  const int16_t* planeY;   // first row of the band in each plane
  const int16_t* planeCb;
  const int16_t* planeCr;
  uint32_t rows;           // luma rows of the band (of one field for 4:2:0 field passes)
  OutputPlacement* placement;  // the band's own placement, owned by the record
  // The next band of the same job (null on a job's last band); each band is
  // still formatted by a call of its own, with its own placement.
  const FormatJobData* nextInRun = nullptr;
};

struct FormatterJobParams {
  uint32_t fieldsPerFrame;
};

struct ResamplerJobParams {
  uint32_t sourceLineLength;  // luma samples per coded line
  uint32_t targetLineLength;  // luma samples per stretched line
  uint32_t lumaChromaRatio;   // 4 for 4:2:0, 2 for 4:2:2
  const ResampleDescriptor* lumaFilter;
  const ResampleDescriptor* chromaFilter;
  ResamplerConfig config;     // its ratioMode is the mode of every line
};
