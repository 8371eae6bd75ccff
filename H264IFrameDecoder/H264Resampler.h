// The resampling stage's job handler: one lane's line resampler, which
// stretches a band of decoded rows horizontally by 4:3 (the AVC-Intra 50
// widths to the raster width).
#pragma once
#include <cstdint>

#include "EngineJobData.h"
#include "jobs/JobListMgr.h"

class CTransformFactory;
class CResampler;

class H264Resampler : public IJobHandler {
 public:
  // Builds the quality resampler and initialises it with config.
  explicit H264Resampler(const ResamplerConfig* config);
  ~H264Resampler() override;
  H264Resampler(const H264Resampler&) = delete;
  H264Resampler& operator=(const H264Resampler&) = delete;

  // -6 for a null block (the previous one is kept), else 0.
  int32_t SetParams(ResamplerJobParams* params);
  // The resampler's Initialize result (0 ready), -12 without resampler.
  int32_t InitResult() const { return initResult; }

  // Stretches the band of the job's ResampleJobData, or with a band queue
  // the bands it claims: result -5 for a null plane pointer, -51 for a
  // failed luma line, -52 for a failed chroma line (each band also keeps its
  // own). A handler that is not ready returns -12 and leaves the job running.
  int32_t DoJob(JobParam* param) override;
  // One band: 0, -5, -51 or -52.
  int32_t ResampleBand(const ResampleJobData& band);

  // The lane's window lines for fused bands: lumaRows stretched luma lines
  // and chromaRows of each chroma plane, rows back to back. False (and no
  // lines) when they cannot be obtained or without parameters.
  bool SizeWindow(int32_t lumaRows, int32_t chromaRows);
  // Stretches the window's rows into the window lines, leaving the decoded
  // rows as they are: 0, -5 (a null pointer, or more rows than the lines
  // hold), -51 or -52.
  int32_t StretchIntoWindow(const StretchWindow& window);
  // Where row p of the stretched planes (plane 0 luma, 1 Cb, 2 Cr) lies in
  // the window lines when they hold the window's rows; null when p is not
  // one of those rows' samples (planes other than the stretched ones).
  const int16_t* WindowRow(const StretchWindow& window, int plane, const int16_t* p) const;

  CTransformFactory* factory = nullptr;
  uint8_t ready = 0;
  CResampler* resampler = nullptr;
  ResamplerJobParams* params = nullptr;
  int32_t initResult = -12;

 private:
  // lumaRows luma and chromaRows rows of each chroma plane from the source
  // rows (Y, Cb, Cr) to the target rows; keepSource leaves the source as it
  // was. 0, -51 or -52.
  int32_t StretchRows(int16_t* const source[3], int16_t* const target[3], int32_t lumaRows,
                      int32_t chromaRows, bool keepSource);

  int16_t* windowLines[3] = {};
  int32_t windowRows[2] = {};  // luma, chroma
};
