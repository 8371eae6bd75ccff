// The formatting stage's job handler: one lane's output formatter, which
// writes a band of the decoded (or stretched) planes into the caller's
// output buffer.
#pragma once
#include <cstdint>

#include "EngineJobData.h"
#include "jobs/JobListMgr.h"

class CTransformFactory;
class CDCTOutputFormatter;
class H264Resampler;

class H264OutputFormatter : public IJobHandler {
 public:
  // Builds the formatter for the output (the class FactoryComponentType
  // names) and initialises it with info; not ready when no class writes
  // the output.
  H264OutputFormatter(uint32_t componentType, uint32_t resolution, uint32_t tenBitInput,
                      uint32_t colourSpace, const FormatterInfo_t* info);
  ~H264OutputFormatter() override;

  // The component type the handler asks the transform factory for, for an
  // output of componentType at resolution (from 10-bit planes): at full
  // resolution the output's own; at half and quarter resolution 2 (the
  // 8-bit packed class from 10-bit samples) for the 8-bit packed output
  // (1), the one output offered there. 0 when no class writes the output:
  // any other type at half or quarter resolution, any other resolution.
  static uint32_t FactoryComponentType(uint32_t componentType, uint32_t resolution);
  // Whether the handler builds a formatter for the output.
  static bool Builds(uint32_t componentType, uint32_t resolution, uint32_t colourSpace);
  H264OutputFormatter(const H264OutputFormatter&) = delete;
  H264OutputFormatter& operator=(const H264OutputFormatter&) = delete;

  // Initialises the formatter again: its result (0 success), -12 without one.
  int32_t SetFormatterInfo(const FormatterInfo_t* info);
  // -6 for a null block (the previous one is kept), else 0.
  int32_t SetParams(FormatterJobParams* params);
  // The last Initialize result (0 ready), -12 without formatter.
  int32_t InitResult() const { return initResult; }

  // Formats the band of the job's FormatJobData, or with a band queue the
  // bands it claims: result -5 for a null pointer, -53 when the formatter
  // fails or throws (each band also keeps its own). A handler that is not
  // ready returns -12 and leaves the job running.
  int32_t DoJob(JobParam* param) override;
  // One band: 0, -5 or -53.
  int32_t FormatBand(const FormatJobData& band);
  // One band of the stage: a fused band (its window has rows) is stretched
  // into the lane's window lines by stretcher and formatted from there, with
  // its twin (whose result and early mark it sets); any other band is
  // formatted from the planes. 0, -5, -51, -52 or -53.
  int32_t RunBand(FormatJobData& band);

  CDCTOutputFormatter* formatter = nullptr;
  FormatterJobParams* params = nullptr;
  CTransformFactory* factory = nullptr;
  uint8_t ready = 0;
  int32_t initResult = -12;
  H264Resampler* stretcher = nullptr;  // the lane's resampler for fused bands, not owned

 private:
  int32_t FormatRows(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* output,
                     uint32_t rows, const OutputPlacement* placement);
  int32_t FuseBand(FormatJobData& band);
};
