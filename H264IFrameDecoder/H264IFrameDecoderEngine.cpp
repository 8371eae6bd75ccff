// Engine construction, destruction and format configuration: the geometry,
// the output and resampler descriptions, the planes, the frame memory, the
// band tables and the job records of a negotiated pair of formats.
#include "H264IFrameDecoderEngine.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "BuiltInParameterSets.h"
#include "transform/OutputGeometry.h"
#include "formats/CompInfo.h"
#include "ErrorTextTable.h"
#include "H264CoreDecoder.h"
#include "H264IFrameDecoder/H264CoreCodec/H264Decoder.h"
#include "H264OutputFormatter.h"
#include "H264Resampler.h"
#include "jobs/JobListMgr.h"
#include "jobs/ThreadForeman.h"
#include "formats/UncompInfo.h"
#include "formats/DataFormats.h"

namespace {

// The coded picture each class's built-in sequence parameter set describes:
// width in macroblocks, frame height in macroblocks, macroblock pairs.
struct ClassGeometry {
  // Macroblocks are 16 samples wide, so AdoptFormats requires a coded width of 16 times this: 90
  // stands for 1440.
  uint32_t mbWidth;
  uint32_t mbHeight;
  // 1 for pictures coded as macroblock pairs, 0 otherwise. It also fixes the field count the
  // format record must state, which is 1 + pairs.
  uint32_t pairs;
};
// Indexed by classIndex. ChooseChromaRoad ties the order of the rows to the chroma format: classes
// 0 to 9 are accepted only as 4:2:0 and classes 10 to 19 only as 4:2:2, so rows cannot be moved
// between the halves.
constexpr ClassGeometry kClassGeometry[20] = {
    {60, 45, 0},  {60, 45, 0},  {60, 45, 0},  {60, 45, 0},  {60, 45, 0},
    {90, 68, 1},  {90, 68, 1},  {90, 68, 0},  {90, 68, 0},  {90, 68, 0},
    {80, 45, 0},  {80, 45, 0},  {80, 45, 0},  {80, 45, 0},  {80, 45, 0},
    {120, 68, 1}, {120, 68, 1}, {120, 68, 0}, {120, 68, 0}, {120, 68, 0},
};

// The count must be the one the array was built with. Entries may be null after a build that
// stopped halfway, because deleting null does nothing. The pointer is taken by reference and
// nulled, so a second call returns at once whatever count it is given.
template <typename T>
void DeleteArray(T**& items, int32_t count) {
  if (items == nullptr) return;
  for (int32_t i = 0; i < count; ++i) delete items[i];
  delete[] items;
  items = nullptr;
}

}  // namespace

// Replaces whatever the block held with zeroed memory; the old contents are gone even when the new
// allocation fails. Returns false with both pointers null in that case.
bool H264IFrameDecoderEngine::Allocate(Block& block, size_t bytes) {
  Free(block);
  // The 64 extra bytes leave room for moving the start up to the next 64-byte line. A raw address
  // of 0x1010 plus 63 is 0x104F, and clearing the low six bits gives 0x1040, so at least the
  // requested bytes follow the start.
  void* raw = std::calloc(1, bytes + 64);
  if (raw == nullptr) return false;
  block.raw = raw;
  block.start = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 63) &
                                        ~static_cast<uintptr_t>(63));
  return true;
}

// Only raw came from calloc and may be given to free; start usually points inside that allocation.
// Nulling both makes a repeated call harmless.
void H264IFrameDecoderEngine::Free(Block& block) {
  std::free(block.raw);
  block.raw = nullptr;
  block.start = nullptr;
}

// A constructor has no result, so a failure to create the job lists or the foreman is left in
// status (-1) and in the last error for the caller to query.
H264IFrameDecoderEngine::H264IFrameDecoderEngine(void* hostContext) {
  (void)hostContext;
  formatterInfo.frameBlocks = 1;
  formatterInfo.sampleSizeCode = 2;
  if (CreateJobManagers() != 0) {
    lastError = kH264ErrMemory;
    status = -1;
  }
}

// Lanes go first, while the lists that hold their handlers still exist, then the lists and
// threads, and the picture memory the lanes worked on comes last. DeleteJobManagers calls
// DeleteLanes again, which finds null arrays by then.
H264IFrameDecoderEngine::~H264IFrameDecoderEngine() {
  FreeAll();
  DeleteJobManagers();
  delete uncompInfo;
  delete compInfo;
  delete placement;
  delete[] lumaBandOffset;
  delete[] chromaBandOffset;
  delete[] outputBandOffset;
  for (Block& b : planeBlocks) Free(b);
  Free(frameBlock);
  Free(resampleBlock);
  Free(unitBlock);
}

// Creates only what is absent, so it can be called again after a partial failure or after
// DeleteJobManagers without replacing live objects.
int32_t H264IFrameDecoderEngine::CreateJobManagers() {
  if (coreJobList == nullptr) coreJobList = new (std::nothrow) JobListMgr();
  if (formatJobList == nullptr) formatJobList = new (std::nothrow) JobListMgr();
  if (foreman == nullptr) foreman = new (std::nothrow) ThreadForeman();
  return coreJobList != nullptr && formatJobList != nullptr && foreman != nullptr ? 0 : kH264ErrMemory;
}

// The worker threads are destroyed before the lists they take jobs from. The resample list is not
// handled here: it belongs to the configuration and is deleted by FreeAll or replaced by
// RebuildJobs.
void H264IFrameDecoderEngine::DeleteJobManagers() {
  DeleteLanes();  // the lanes' handlers are registered with the lists
  if (foreman != nullptr) foreman->DestroyThreads();
  delete coreJobList;
  delete formatJobList;
  delete foreman;
  coreJobList = nullptr;
  formatJobList = nullptr;
  foreman = nullptr;
}

void H264IFrameDecoderEngine::FreeAll() {
  DeleteLanes();
  FreeJobData();
  FreeJobParams();
  // The band counts may be cleared only now, since both the records and the parameters above are
  // deleted with them.
  resampleBandsBuilt = 0;
  formatBandsBuilt = 0;
  delete resampleJobList;
  resampleJobList = nullptr;
}

// Called first by each function that frees records or parameters, because lanes and lists refer to
// them. It can run with no lanes built, and lanesBuilt is cleared last because the three arrays
// are deleted with it.
void H264IFrameDecoderEngine::DeleteLanes() {
  DeleteArray(coreDecoders, lanesBuilt);
  DeleteArray(resamplers, lanesBuilt);
  DeleteArray(outputFormatters, lanesBuilt);
  // The lists must not hand out handlers that no longer exist.
  if (coreJobList) coreJobList->ClearAll();
  if (formatJobList) formatJobList->ClearAll();
  if (resampleJobList) resampleJobList->ClearAll();
  startCodeStage.Build(0);
  earlyBands.Detach();
  lanesBuilt = 0;
}

void H264IFrameDecoderEngine::FreeJobData() {
  // The lanes' job lists refer to the records: no lane and no frame without them.
  DeleteLanes();
  configured = 0;
  for (SliceDescriptor*& d : sliceDescriptors) {
    delete d;
    d = nullptr;
  }
  DeleteArray(resampleJobData, resampleBandsBuilt);
  // A format record's placement is a separate allocation made in RebuildJobData, so it is deleted
  // here before the record that points to it. Records or placements may be null after a failed
  // build.
  if (formatJobData != nullptr) {
    for (int32_t k = 0; k < formatBandsBuilt; ++k)
      if (formatJobData[k] != nullptr) delete formatJobData[k]->placement;
  }
  DeleteArray(formatJobData, formatBandsBuilt);
}

void H264IFrameDecoderEngine::FreeJobParams() {
  DeleteLanes();
  configured = 0;
  for (JobParam*& p : coreJobParams) {
    delete p;
    p = nullptr;
  }
  DeleteArray(resampleJobParams, resampleBandsBuilt);
  DeleteArray(formatJobParams, formatBandsBuilt);
}

// On failure the partly built records stay in place for the next FreeJobData to remove. That works
// because the arrays start out all null and the built count is stored as soon as its array exists,
// before the entries are filled.
int32_t H264IFrameDecoderEngine::RebuildJobData() {
  FreeJobData();
  for (SliceDescriptor*& d : sliceDescriptors) {
    d = new (std::nothrow) SliceDescriptor();
    if (d == nullptr) return kH264ErrMemory;
  }
  if (noResample == 0) {
    resampleJobData = new (std::nothrow) ResampleJobData*[resampleBands]();
    if (resampleJobData == nullptr) return kH264ErrMemory;
    resampleBandsBuilt = resampleBands;
    for (int32_t k = 0; k < resampleBands; ++k) {
      resampleJobData[k] = new (std::nothrow) ResampleJobData();
      if (resampleJobData[k] == nullptr) return kH264ErrMemory;
    }
  }
  formatJobData = new (std::nothrow) FormatJobData*[formatBands]();
  if (formatJobData == nullptr) return kH264ErrMemory;
  formatBandsBuilt = formatBands;
  for (int32_t k = 0; k < formatBands; ++k) {
    formatJobData[k] = new (std::nothrow) FormatJobData();
    if (formatJobData[k] == nullptr) return kH264ErrMemory;
    formatJobData[k]->placement = new (std::nothrow) OutputPlacement();
    if (formatJobData[k]->placement == nullptr) return kH264ErrMemory;
  }
  return 0;
}

// Must follow RebuildJobData: it does not set the built counts itself, and FreeJobParams deletes
// these arrays with the counts that the records' build stored.
int32_t H264IFrameDecoderEngine::RebuildJobParams() {
  FreeJobParams();
  for (JobParam*& p : coreJobParams) {
    p = new (std::nothrow) JobParam();
    if (p == nullptr) return kH264ErrMemory;
  }
  if (noResample == 0) {
    resampleJobParams = new (std::nothrow) JobParam*[resampleBands]();
    if (resampleJobParams == nullptr) return kH264ErrMemory;
    for (int32_t k = 0; k < resampleBands; ++k) {
      resampleJobParams[k] = new (std::nothrow) JobParam();
      if (resampleJobParams[k] == nullptr) return kH264ErrMemory;
    }
  }
  formatJobParams = new (std::nothrow) JobParam*[formatBands]();
  if (formatJobParams == nullptr) return kH264ErrMemory;
  for (int32_t k = 0; k < formatBands; ++k) {
    formatJobParams[k] = new (std::nothrow) JobParam();
    if (formatJobParams[k] == nullptr) return kH264ErrMemory;
  }
  return 0;
}

// The order of the steps matters. The stretch decides width and height, which the output layout
// needs; the chroma road sets lumaChromaRatio for the plane geometry; that gives the row counts
// from which the resampler and the bands are described; and memory, tables and jobs are sized from
// those. A failure at any step leaves configured at 0.
int32_t H264IFrameDecoderEngine::SetInputOutputTypes(const UncompInfo_t* output,
                                                     const CompInfo_t* compressed) {
  configured = 0;
  if (output == nullptr || compressed == nullptr) return kH264ErrNullBuffer;
  FreeAll();  // no lanes and no job records of the previous configuration
  int32_t rc = AdoptFormats(*output, *compressed);
  if (rc == 0) rc = ChooseStretch();
  if (rc == 0) rc = ChooseChromaRoad();
  if (rc == 0) rc = ComputeOutputLayout();
  if (rc != 0) return rc;
  ComputePlaneGeometry();
  DescribeResampler();
  CountFormatBands();
  rc = AllocatePictureMemory();
  if (rc == 0) rc = BuildBandTables();
  if (rc == 0) rc = RebuildJobs();
  if (rc != 0) return rc;
  configured = 1;
  return 0;
}

// Keeps its own copies of both records, which the later steps and the public configuration steps
// read. classIndex stays -1 until the compression id is recognised, so a refused format leaves no
// class behind.
int32_t H264IFrameDecoderEngine::AdoptFormats(const UncompInfo_t& output, const CompInfo_t& compressed) {
  classIndex = -1;
  delete uncompInfo;
  delete compInfo;
  uncompInfo = new (std::nothrow) UncompInfo_t();
  compInfo = new (std::nothrow) CompInfo_t();
  if (uncompInfo == nullptr || compInfo == nullptr) return kH264ErrMemory;
  *uncompInfo = output;
  *compInfo = compressed;
  // The core's own description of the output.
  coreOutput.colorSpace = output.colorSpace;
  coreOutput.componentOrder = output.componentOrder;
  coreOutput.resolution = output.resolution;
  coreOutput.componentType = output.componentType;
  coreOutput.fieldOrder = output.fieldOrder;
  const CompInfo_t& comp = *compInfo;

  const int32_t cls = BuiltInClassIndex(static_cast<int32_t>(comp.id));
  if (cls < 0) return kH264ErrNotSupportedOption;
  classIndex = cls;
  compressionId = static_cast<uint16_t>(comp.id & 0xFFFF);

  delete placement;
  placement = new (std::nothrow) OutputPlacement();
  if (placement == nullptr) return 2;

  // The record's coded geometry must be the one the parameter sets decode:
  // the planes are sized from the record and the core writes what the sets
  // describe.
  const uint32_t fields = comp.fieldCount;
  const ClassGeometry& geo = kClassGeometry[cls];
  // Field heights are added up before rounding to macroblocks. For class 5 (90 by 68, pairs) a
  // record with width 1440, field height 540 and 2 fields passes: (540 * 2 + 15) / 16 is 68. The
  // same picture stated as one field of 1080 lines is refused.
  if ((fields != 1 && fields != 2) || fields != 1u + geo.pairs || comp.codedWidth != 16 * geo.mbWidth ||
      (comp.codedHeight * fields + 15) / 16 != geo.mbHeight)
    return Fail(kH264ErrInvalidResolution);
  return 0;
}

int32_t H264IFrameDecoderEngine::ChooseStretch() {
  const CompInfo_t& comp = *compInfo;
  const uint32_t fields = comp.fieldCount;
  // Stretching happens only when raster output is asked for and the widths differ. 1440 to 1920
  // passes the test below, since 1920 * 3 and 1440 * 4 are both 5760, and so does 960 to 1280.
  // From here on width is the output picture's width, while codedWidth stays the decoded planes'
  // width.
  if (uncompInfo->rasterGeometry == kDfRasterGeometryRaster && comp.codedWidth != comp.rasterWidth) {
    // AVC-Intra 50 to the raster width: the stretch is 3:4 and keeps the lines.
    if (comp.rasterWidth * 3 != comp.codedWidth * 4 || comp.rasterHeight != comp.codedHeight)
      return Fail(kH264ErrInvalidResolution);
    noResample = 0;
    height = comp.rasterHeight * fields;
    width = comp.rasterWidth;
  } else {
    noResample = 1;
    height = comp.codedHeight * fields;
    width = comp.codedWidth;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::ChooseChromaRoad() {
  const uint32_t chroma = static_cast<uint32_t>(compInfo->chromaSubSampling);
  // The ratio is the number of luma samples per sample of one chroma plane: 4 for 4:2:0, 2 for
  // 4:2:2. The record's chroma format must also agree with the class's half of the table. Only the
  // 4:2:0 road works with separate fields; for 4:2:2 CountFormatBands sets fieldsPerFrame to 1.
  if (chroma == kDfChroma420 && classIndex < 10) {
    lumaChromaRatio = 4;
    bandAssigner = &H264IFrameDecoderEngine::AssignFormatterBands420;
    ComputeFieldsPerFrame();
    ComputeFieldFlags();
    return 0;
  }
  if (chroma == kDfChroma422 && classIndex >= 10) {
    lumaChromaRatio = 2;
    bandAssigner = &H264IFrameDecoderEngine::AssignFormatterBands422;
    return 0;
  }
  return kH264ErrInvalidChromaFormat;
}

void H264IFrameDecoderEngine::ComputeFieldsPerFrame() {
  const uint32_t order = uncompInfo->fieldOrder;
  const uint32_t res = uncompInfo->resolution;
  // At half and quarter resolution one field is formatted per frame, whatever the field order
  // says.
  const bool oneField = DfOneField(order) || res == kDfResolutionQuarter || res == kDfResolutionHalf;
  fieldsPerFrame = oneField ? 1 : 2;
}

void H264IFrameDecoderEngine::ComputeFieldFlags() {
  const uint32_t order = uncompInfo->fieldOrder;
  if (fieldsPerFrame == 2) {
    formatFirstField = 1;
    formatSecondField = 1;
  } else if (DfFirstFieldOnly(order)) {
    formatFirstField = 1;
    formatSecondField = 0;
  } else if (DfSecondFieldOnly(order)) {
    formatFirstField = 0;
    formatSecondField = 1;
  }
}

namespace {

// Bits per sample of an output component type (the line length is
// OutputGeometry's); 32 keeps the depth it had.
void SampleDepth(uint32_t type, uint8_t* bitDepth) {
  switch (type) {
    case 2:
    case 4:
    case 8:
    case 1024:
      *bitDepth = 10;
      break;
    case 32:
      break;
    default:  // 1, 64, 16 (RGB_SHORT) and the rest
      *bitDepth = 8;
      break;
  }
}

}  // namespace

int32_t H264IFrameDecoderEngine::ComputeOutputLayout() {
  const UncompInfo_t& out = *uncompInfo;
  const CompInfo_t& comp = *compInfo;
  fieldOffset = 0;
  const uint32_t res = out.resolution;
  // The resolution code itself divides the width below, so anything but the three known codes has
  // to be refused before that division.
  if (res != kDfResolutionFull && res != kDfResolutionHalf && res != kDfResolutionQuarter)
    return Fail(kH264ErrInvalidResolution);

  const uint32_t type = out.componentType;
  SampleDepth(type, &formatterInfo.bitDepth);
  placement->progressive = comp.frameLayout == kDfFrameLayoutProgressive ? 1 : 0;

  const uint32_t cs = out.colorSpace;
  // RGB: the line the formatters write (four components for any order but
  // the three-component ones).
  lineBytes = static_cast<uint32_t>(cs == 2 ? avci::RgbClassRowBytes(type, out.componentOrder, width / res)
                                            : avci::OutputRowBytes(type, cs, out.componentOrder, width / res));
  naturalLineBytes = lineBytes;

  // Type 16 is accepted only when the colour space is neither 8 nor 4. The line length above has
  // already been computed for a refused type, but the configuration stops here and nothing is
  // sized from it.
  const bool typeOk = type == 1 || type == 2 || type == 4 || type == 8 || type == 32 ||
                      type == 64 || type == 1024 || (type == 16 && cs != 8 && cs != 4);
  if (!typeOk) return Fail(kH264ErrInvalidComponentType);
  DescribeFormatterOutput();
  return 0;
}

void H264IFrameDecoderEngine::DescribeFormatterOutput() {
  const UncompInfo_t& out = *uncompInfo;
  const uint32_t cs = out.colorSpace;
  formatterInfo.chromaSubSampling = static_cast<uint32_t>(compInfo->chromaSubSampling);
  formatterInfo.fieldOrder = out.fieldOrder;
  formatterInfo.rasterGeometry = out.rasterGeometry;
  formatterInfo.componentOrder = out.componentOrder;
  formatterInfo.resolution = out.resolution;
  // The largest value the depth can hold: 1023 for 10 bits, 255 for 8. ComputeOutputLayout
  // therefore has to set bitDepth before it calls this function.
  formatterInfo.lumaMax = static_cast<uint16_t>((1u << formatterInfo.bitDepth) - 1);
  formatterInfo.lumaMin = 0;
  formatterInfo.chromaMax = formatterInfo.lumaMax;
  formatterInfo.chromaMin = 0;
  formatterInfo.inputLineBytes = 0;
  formatterInfo.lineBytes = lineBytes;
  formatterInfo.secondFieldOffset = 0;
  formatterInfo.height = static_cast<uint16_t>(height);
  formatterInfo.width = static_cast<uint16_t>(width);
  // Rounded up so that a partial last row counts: 1080 lines give 68 rows.
  formatterInfo.mbRows = static_cast<uint16_t>((height + 15) / 16);
  formatterInfo.mbColumns = static_cast<uint16_t>((width + 15) / 16);
  formatterInfo.cutLines = 0;
  formatterInfo.frameBlocks = 1;
  formatterInfo.descriptionSet = 1;
  formatterInfo.blockLayout = 0;
  formatterInfo.convertMatrix = cs == 4 ? 1 : 0;
  formatterInfo.colourSpace = cs;
  formatterInfo.rgbMatrix = 0;
  formatterInfo.sizeClass = static_cast<uint16_t>(compInfo->codedWidth <= 720 ? 8 : 1);
}

void H264IFrameDecoderEngine::ComputePlaneGeometry() {
  const CompInfo_t& comp = *compInfo;
  const ClassGeometry& geo = kClassGeometry[classIndex];
  // Extra halving of the chroma rows: a ratio of 4 gives 1 (4:2:0 has half the rows), a ratio of 2
  // gives 0 (4:2:2 keeps them all).
  chromaShift = lumaChromaRatio / 2 - 1;
  lumaRows = comp.codedHeight * comp.fieldCount;
  chromaRows = lumaRows >> chromaShift;
  // The rows are rounded up to whole macroblocks because the core writes whole ones. With 1440 by
  // 1080 the plane holds 1088 rows, or 1566720 samples, and each 4:2:0 chroma plane a quarter of
  // that, 391680, which is 720 by 544.
  lumaSamples = static_cast<int32_t>((lumaRows + 15) / 16 * 16 * comp.codedWidth);
  chromaSamples = lumaSamples >> (lumaChromaRatio / 2);
  // With macroblock pairs, first_mb_in_slice counts pairs, so the picture has half as many units:
  // 90 * 68 / 2 = 3060. A row of units then covers two 16-row bands.
  sliceUnits = geo.mbWidth * geo.mbHeight / (1 + geo.pairs);
  unitRowWidth = geo.mbWidth;
  bandsPerUnitRow = 1 + geo.pairs;
}

void H264IFrameDecoderEngine::DescribeResampler() {
  resamplerConfig = ResamplerConfig();
  // Zero counts here make the later steps skip resampling: no bands, no records and no target
  // samples.
  if (noResample != 0) {
    targetLumaSamples = 0;
    targetChromaSamples = 0;
    resampleBands = 0;
    resampleRemainder = 0;
    return;
  }
  const UncompInfo_t& out = *uncompInfo;
  const CompInfo_t& comp = *compInfo;
  resamplerConfig.direction = 1;
  resamplerConfig.sourceWidth = comp.codedWidth;
  resamplerConfig.sourceHeight = lumaRows;
  resamplerConfig.resolution = out.resolution;
  resamplerConfig.componentType = out.componentType;
  resamplerConfig.colourSpace = out.colorSpace;
  resamplerConfig.outputLineBytes = lineBytes;
  resamplerConfig.ratioMode = 1;
  resamplerConfig.targetWidth = comp.rasterWidth;
  resamplerConfig.targetHeight = lumaRows;
  resamplerConfig.fieldOrder = out.fieldOrder;
  resamplerConfig.outputSamples = 4;
  resamplerConfig.inputSamples = 3;
  resamplerConfig.filterGain = 2048;
  resamplerConfig.option1 = 1;
  resamplerConfig.option2 = 1;
  resamplerConfig.option3 = 8;
  targetLumaSamples = static_cast<int32_t>(comp.rasterWidth * lumaRows);
  // Unlike the decoded planes, the stretched ones are not rounded up to whole macroblocks. 1920 by
  // 1080 in 4:2:0 gives 2073600 luma samples and 2073600 >> 2 = 518400 per chroma plane.
  targetChromaSamples = targetLumaSamples >> (chromaShift + 1);
  // For 1080 rows this is 68 bands with a remainder of 8, the rows in the last band. A remainder
  // of 0 means that the last band is full.
  resampleBands = static_cast<int32_t>((lumaRows + 15) / 16);
  resampleRemainder = static_cast<int32_t>(lumaRows % 16);
}

void H264IFrameDecoderEngine::CountFormatBands() {
  // A 4:2:0 band takes 32 frame rows, which is 16 rows of each field. 1080 rows give 34 bands per
  // field, 68 with two fields, and 1080 % 32 / 2 = 12 rows in each field's last band. A 4:2:2 band
  // is 16 rows of the frame, so 720 rows give 45 full bands.
  if (lumaChromaRatio == 4) {
    formatRemainder = static_cast<int32_t>((lumaRows % 32) / 2);
    formatBands = static_cast<int32_t>((lumaRows + 31) / 32) * fieldsPerFrame;
  } else {
    fieldsPerFrame = 1;
    formatRemainder = static_cast<int32_t>(lumaRows % 16);
    formatBands = static_cast<int32_t>((lumaRows + 15) / 16);
  }
}

int32_t H264IFrameDecoderEngine::AllocatePictureMemory() {
  targetSamples = targetLumaSamples + 2 * targetChromaSamples;
  if (noResample == 0) {
    // Samples are 16 bits wide, hence two bytes each. All three stretched planes share this one
    // block.
    if (!Allocate(resampleBlock, static_cast<size_t>(targetSamples) * 2)) return Fail(2);
    resampleTarget = static_cast<int16_t*>(resampleBlock.start);
  } else {
    // An earlier configuration may have stretched; its block is released and the pointer cleared.
    Free(resampleBlock);
    resampleTarget = nullptr;
  }
  if (!Allocate(planeBlocks[0], static_cast<size_t>(lumaSamples) * 2) ||
      !Allocate(planeBlocks[1], static_cast<size_t>(chromaSamples) * 2) ||
      !Allocate(planeBlocks[2], static_cast<size_t>(chromaSamples) * 2))
    return Fail(2);
  planeY = static_cast<int16_t*>(planeBlocks[0].start);
  planeCb = static_cast<int16_t*>(planeBlocks[1].start);
  planeCr = static_cast<int16_t*>(planeBlocks[2].start);
  const CompInfo_t& comp = *compInfo;
  const ClassGeometry& geo = kClassGeometry[classIndex];
  // Each field's height is rounded up on its own, so this may exceed the frame's own macroblock
  // count; the larger of the two is used below.
  const uint32_t mbs = (comp.codedWidth + 15) / 16 * comp.fieldCount * ((comp.codedHeight + 15) / 16);
  // At least one record per macroblock of the picture the core decodes.
  const uint32_t records = mbs > geo.mbWidth * geo.mbHeight ? mbs : geo.mbWidth * geo.mbHeight;
  frameMemoryBytes = static_cast<int32_t>(H264MbInfoBytes(records));
  if (!Allocate(frameBlock, static_cast<size_t>(frameMemoryBytes))) return Fail(2);
  frameMemory = static_cast<uint8_t*>(frameBlock.start);
  // One buffer for the RBSP of every unit of a frame, shared by the lanes:
  // unit i's room starts where it starts in the input, plus i gaps, so the
  // rooms never overlap. Sized for a frame of the format (1 MB when the
  // record does not say); a larger frame's units use the cores' own buffers.
  const uint32_t stated = comp.frameBytes;
  // A stated size under 64 KB is raised to 64 KB. With no stated size the room is 1048576 bytes
  // plus 13 gaps of 64, or 1049408.
  const size_t frame = stated == 0 ? (1u << 20) : stated < (1u << 16) ? (1u << 16) : stated;
  unitRoomBytes = static_cast<uint32_t>(frame + (kMaxUnits + 1) * kUnitGap);
  if (!Allocate(unitBlock, unitRoomBytes)) return Fail(2);
  unitRoom = static_cast<uint8_t*>(unitBlock.start);
  return 0;
}

int32_t H264IFrameDecoderEngine::BuildBandTables() {
  const uint32_t order = uncompInfo->fieldOrder;
  // With interleaved fields, neighbouring lines of one field lie two output lines apart, so a
  // band's output offset grows twice as fast.
  lineStep = DfFieldsInterleaved(order) ? 2 : 1;
  rowsPerBand = uncompInfo->resolution == kDfResolutionQuarter ? 8 : 16;
  delete[] lumaBandOffset;
  delete[] chromaBandOffset;
  delete[] outputBandOffset;
  lumaBandOffset = new (std::nothrow) uint32_t[formatBands]();
  chromaBandOffset = new (std::nothrow) uint32_t[formatBands]();
  outputBandOffset = new (std::nothrow) uint32_t[formatBands]();
  if (lumaBandOffset == nullptr || chromaBandOffset == nullptr || outputBandOffset == nullptr)
    return Fail(kH264ErrMemory);
  // One field's bands.
  const int32_t fieldBands = formatBands / fieldsPerFrame;
  // Luma and chroma offsets count samples, output offsets count bytes. At width 1920 in 4:2:0,
  // band 1 starts at luma sample 61440 (32 rows) and chroma sample 15360 (16 rows of 960). With
  // interleaved fields at full resolution its output starts 32 lines down. Only one field's bands
  // are filled in; with two fields the rest of each table stays zero.
  for (int32_t k = 0; k < fieldBands; ++k) {
    const uint32_t uk = static_cast<uint32_t>(k);
    lumaBandOffset[k] = uk * width * (lumaChromaRatio == 4 ? 32 : 16);
    chromaBandOffset[k] = uk * 16 * (width / 2);
    outputBandOffset[k] = uk * lineStep * rowsPerBand * lineBytes;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::RebuildJobs() {
  const uint8_t wasConfigured = configured;  // freeing the old records clears it
  // Records come first: their build stores the band counts that the parameters are freed and
  // assigned with. It also removes the lanes, so the old resample list can be deleted further down
  // without a handler still registered in it.
  int32_t rc = RebuildJobData();
  if (rc == 0) rc = RebuildJobParams();
  if (rc == 0) rc = AssignJobOwners();
  if (rc != 0) return Fail(rc);
  delete resampleJobList;
  resampleJobList = nullptr;
  if (noResample == 0) {
    resampleJobList = new (std::nothrow) JobListMgr();
    if (resampleJobList == nullptr) return Fail(kH264ErrMemory);
  }
  // Restores the earlier state only after full success, so a failed rebuild leaves the engine
  // unconfigured. During SetInputOutputTypes the saved value is 0, and that function sets the flag
  // itself at the end.
  configured = wasConfigured;
  return 0;
}

// Pairs parameter i with record i in each stage, which is how a job handler gets from the JobParam
// it receives to its data. It has to be repeated whenever records or parameters are rebuilt, since
// the owners are plain pointers to them.
int32_t H264IFrameDecoderEngine::AssignJobOwners() {
  for (int32_t i = 0; i < kMaxUnits; ++i) {
    if (coreJobParams[i] == nullptr) return kH264ErrOutputFormatter;
    coreJobParams[i]->SetOwner(sliceDescriptors[i]);
  }
  for (int32_t k = 0; k < resampleBandsBuilt; ++k) resampleJobParams[k]->SetOwner(resampleJobData[k]);
  for (int32_t k = 0; k < formatBandsBuilt; ++k) formatJobParams[k]->SetOwner(formatJobData[k]);
  return 0;
}

char* H264IFrameDecoderEngine::GetErrorText(int32_t code, char* buffer, int32_t length) const {
  if (buffer == nullptr || length <= 0) return buffer;
  const int32_t n = length < kErrorTextBytes ? length : kErrorTextBytes;
  // Codes are zero or negative and the table is indexed by their negation, so -5 reads entry 5.
  // Positive codes, such as the 2 returned for lack of memory, fall to the empty text. The range
  // is tested before negating, which keeps the index inside the table.
  if (code <= 0 && code > -kErrorTextCount) {
    std::memcpy(buffer, ErrorTextTable[-code], static_cast<size_t>(n));
  } else {
    std::memset(buffer, 0, static_cast<size_t>(n));
  }
  return buffer;
}
