// Engine construction, destruction and format configuration: the geometry,
// the output and resampler descriptions, the planes, the frame memory, the
// band tables and the job records of a negotiated pair of formats.
#include "H264IFrameDecoderEngine.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "BuiltInParameterSets.h"
#include "transform/OutputGeometry.h"
#include "CompInfo.h"
#include "ErrorTextTable.h"
#include "H264CoreDecoder.h"
#include "H264Decoder.h"
#include "H264OutputFormatter.h"
#include "H264Resampler.h"
#include "JobListMgr.h"
#include "ThreadForeman.h"
#include "UncompInfo.h"

namespace {

// The coded picture each class's built-in sequence parameter set describes:
// width in macroblocks, frame height in macroblocks, macroblock pairs.
struct ClassGeometry {
  uint32_t mbWidth;
  uint32_t mbHeight;
  uint32_t pairs;
};
constexpr ClassGeometry kClassGeometry[20] = {
    {60, 45, 0},  {60, 45, 0},  {60, 45, 0},  {60, 45, 0},  {60, 45, 0},
    {90, 68, 1},  {90, 68, 1},  {90, 68, 0},  {90, 68, 0},  {90, 68, 0},
    {80, 45, 0},  {80, 45, 0},  {80, 45, 0},  {80, 45, 0},  {80, 45, 0},
    {120, 68, 1}, {120, 68, 1}, {120, 68, 0}, {120, 68, 0}, {120, 68, 0},
};

template <typename T>
void DeleteArray(T**& items, int32_t count) {
  if (items == nullptr) return;
  for (int32_t i = 0; i < count; ++i) delete items[i];
  delete[] items;
  items = nullptr;
}

}  // namespace

bool H264IFrameDecoderEngine::Allocate(Block& block, size_t bytes) {
  Free(block);
  void* raw = std::calloc(1, bytes + 16);
  if (raw == nullptr) return false;
  block.raw = raw;
  block.start = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 15) &
                                        ~static_cast<uintptr_t>(15));
  return true;
}

void H264IFrameDecoderEngine::Free(Block& block) {
  std::free(block.raw);
  block.raw = nullptr;
  block.start = nullptr;
}

H264IFrameDecoderEngine::H264IFrameDecoderEngine(void* hostContext) {
  (void)hostContext;
  formatterInfo.frameBlocks = 1;
  formatterInfo.sampleSizeCode = 2;
  coreJobList = new (std::nothrow) JobListMgr();
  formatJobList = new (std::nothrow) JobListMgr();
  foreman = new (std::nothrow) ThreadForeman();
  if (coreJobList == nullptr || formatJobList == nullptr || foreman == nullptr) {
    lastError = -12;
    status = -1;
  }
}

H264IFrameDecoderEngine::~H264IFrameDecoderEngine() {
  DeleteLanes();
  FreeJobData();
  FreeJobParams();
  delete resampleJobList;
  resampleJobList = nullptr;
  if (foreman != nullptr) foreman->DestroyThreads();
  delete coreJobList;
  delete formatJobList;
  delete foreman;
  delete uncompInfo;
  delete compInfo;
  delete placement;
  delete[] lumaBandOffset;
  delete[] chromaBandOffset;
  delete[] outputBandOffset;
  for (Block& b : planeBlocks) Free(b);
  Free(frameBlock);
  Free(resampleBlock);
}

void H264IFrameDecoderEngine::DeleteLanes() {
  DeleteArray(coreDecoders, lanesBuilt);
  DeleteArray(resamplers, lanesBuilt);
  DeleteArray(outputFormatters, lanesBuilt);
  // The lists must not hand out handlers that no longer exist.
  if (coreJobList) coreJobList->ClearAll();
  if (formatJobList) formatJobList->ClearAll();
  if (resampleJobList) resampleJobList->ClearAll();
  lanesBuilt = 0;
}

void H264IFrameDecoderEngine::FreeJobData() {
  for (SliceDescriptor*& d : sliceDescriptors) {
    delete d;
    d = nullptr;
  }
  DeleteArray(resampleJobData, resampleBandsBuilt);
  if (formatJobData != nullptr) {
    for (int32_t k = 0; k < formatBandsBuilt; ++k)
      if (formatJobData[k] != nullptr) delete formatJobData[k]->placement;
  }
  DeleteArray(formatJobData, formatBandsBuilt);
}

void H264IFrameDecoderEngine::FreeJobParams() {
  for (JobParam*& p : coreJobParams) {
    delete p;
    p = nullptr;
  }
  DeleteArray(resampleJobParams, resampleBandsBuilt);
  DeleteArray(formatJobParams, formatBandsBuilt);
}

int32_t H264IFrameDecoderEngine::RebuildJobData() {
  FreeJobData();
  for (SliceDescriptor*& d : sliceDescriptors) {
    d = new (std::nothrow) SliceDescriptor();
    if (d == nullptr) return -12;
  }
  if (noResample == 0) {
    resampleJobData = new (std::nothrow) ResampleJobData*[resampleBands]();
    if (resampleJobData == nullptr) return -12;
    resampleBandsBuilt = resampleBands;
    for (int32_t k = 0; k < resampleBands; ++k) {
      resampleJobData[k] = new (std::nothrow) ResampleJobData();
      if (resampleJobData[k] == nullptr) return -12;
    }
  }
  formatJobData = new (std::nothrow) FormatJobData*[formatBands]();
  if (formatJobData == nullptr) return -12;
  formatBandsBuilt = formatBands;
  for (int32_t k = 0; k < formatBands; ++k) {
    formatJobData[k] = new (std::nothrow) FormatJobData();
    if (formatJobData[k] == nullptr) return -12;
    formatJobData[k]->placement = new (std::nothrow) OutputPlacement();
    if (formatJobData[k]->placement == nullptr) return -12;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::RebuildJobParams() {
  FreeJobParams();
  for (JobParam*& p : coreJobParams) {
    p = new (std::nothrow) JobParam();
    if (p == nullptr) return -12;
  }
  if (noResample == 0) {
    resampleJobParams = new (std::nothrow) JobParam*[resampleBands]();
    if (resampleJobParams == nullptr) return -12;
    for (int32_t k = 0; k < resampleBands; ++k) {
      resampleJobParams[k] = new (std::nothrow) JobParam();
      if (resampleJobParams[k] == nullptr) return -12;
    }
  }
  formatJobParams = new (std::nothrow) JobParam*[formatBands]();
  if (formatJobParams == nullptr) return -12;
  for (int32_t k = 0; k < formatBands; ++k) {
    formatJobParams[k] = new (std::nothrow) JobParam();
    if (formatJobParams[k] == nullptr) return -12;
  }
  return 0;
}

int32_t H264IFrameDecoderEngine::SetInputOutputTypes(const UncompInfo_t* output,
                                                     const CompInfo_t* compressed) {
  configured = 0;
  if (output == nullptr || compressed == nullptr) return -5;

  // 1. No lanes, no job records of the previous configuration. The record
  //    arrays are sized by the counts they were built with.
  DeleteLanes();
  FreeJobData();
  FreeJobParams();
  resampleBandsBuilt = 0;
  formatBandsBuilt = 0;
  delete resampleJobList;
  resampleJobList = nullptr;

  // 2. Own copies of both records.
  classIndex = -1;
  delete uncompInfo;
  delete compInfo;
  uncompInfo = new (std::nothrow) UncompInfo_t();
  compInfo = new (std::nothrow) CompInfo_t();
  if (uncompInfo == nullptr || compInfo == nullptr) return -12;
  *uncompInfo = *output;
  *compInfo = *compressed;
  const UncompInfo_t& out = *uncompInfo;
  const CompInfo_t& comp = *compInfo;

  // 3. The built-in parameter sets of the format.
  const int32_t cls = BuiltInClassIndex(static_cast<int32_t>(comp.id));
  if (cls < 0) return -13;
  classIndex = cls;
  compressionId = static_cast<uint16_t>(comp.id & 0xFFFF);

  // 4. The engine's placement block.
  delete placement;
  placement = new (std::nothrow) OutputPlacement();
  if (placement == nullptr) return 2;

  // The record's coded geometry must be the one the parameter sets decode:
  // the planes are sized from the record and the core writes what the sets
  // describe.
  const uint32_t fields = comp.fieldCount;
  const uint32_t codedWidth = comp.codedWidth;
  const ClassGeometry& geo = kClassGeometry[cls];
  if ((fields != 1 && fields != 2) || fields != 1u + geo.pairs || codedWidth != 16 * geo.mbWidth ||
      (comp.codedHeight * fields + 15) / 16 != geo.mbHeight)
    return Fail(-4);

  // 5. Horizontal stretching (AVC-Intra 50 to the raster width).
  if (out.rasterGeometry == 1 && codedWidth != comp.rasterWidth) {
    // The stretch is 3:4 and keeps the lines.
    if (comp.rasterWidth * 3 != codedWidth * 4 || comp.rasterHeight != comp.codedHeight)
      return Fail(-4);
    noResample = 0;
    height = comp.rasterHeight * fields;
    width = comp.rasterWidth;
  } else {
    noResample = 1;
    height = comp.codedHeight * fields;
    width = codedWidth;
  }

  // 6. Chroma format.
  const uint32_t order = out.fieldOrder;
  const uint32_t res = out.resolution;
  const uint32_t chroma = static_cast<uint32_t>(comp.chromaSubSampling);
  if (chroma == 256 && cls < 10) {
    lumaChromaRatio = 4;
    bandAssigner = &H264IFrameDecoderEngine::AssignFormatterBands420;
    if (order == 1024 || order == 32 || order == 512 || order == 16 || res == 4 || res == 2) {
      fieldsPerFrame = 1;
      if (order == 512 || order == 16) {
        formatFirstField = 1;
        formatSecondField = 0;
      } else if (order == 1024 || order == 32) {
        formatFirstField = 0;
        formatSecondField = 1;
      }
    } else {
      fieldsPerFrame = 2;
      formatFirstField = 1;
      formatSecondField = 1;
    }
  } else if (chroma == 1 && cls >= 10) {
    lumaChromaRatio = 2;
    bandAssigner = &H264IFrameDecoderEngine::AssignFormatterBands422;
  } else {
    return -8;
  }

  // 7., 8.
  fieldOffset = 0;
  if (res != 1 && res != 2 && res != 4) return Fail(-4);

  // 9. Sample depth of the output (the line length is OutputGeometry's).
  const uint32_t type = out.componentType;
  switch (type) {
    case 2:
    case 4:
    case 8:
    case 1024:
      formatterInfo.bitDepth = 10;
      break;
    case 32:
      break;
    default:  // 1, 64, 16 (RGB_SHORT) and the rest
      formatterInfo.bitDepth = 8;
      break;
  }

  // 10.
  placement->progressive = comp.frameLayout == 1 ? 1 : 0;

  // 11. Bytes per output line.
  const uint32_t cs = out.colorSpace;
  lineBytes = static_cast<uint32_t>(avci::OutputRowBytes(type, cs, out.componentOrder, width / res));

  naturalLineBytes = lineBytes;

  // 12. Accepted component types.
  const bool typeOk = type == 1 || type == 2 || type == 4 || type == 8 || type == 32 ||
                      type == 64 || type == 1024 || (type == 16 && cs != 8 && cs != 4);
  if (!typeOk) return Fail(-7);

  // 13. The output description of every lane's formatter.
  formatterInfo.chromaSubSampling = chroma;
  formatterInfo.fieldOrder = order;
  formatterInfo.rasterGeometry = out.rasterGeometry;
  formatterInfo.componentOrder = out.componentOrder;
  formatterInfo.resolution = res;
  formatterInfo.lumaMax = static_cast<uint16_t>((1u << formatterInfo.bitDepth) - 1);
  formatterInfo.lumaMin = 0;
  formatterInfo.chromaMax = formatterInfo.lumaMax;
  formatterInfo.chromaMin = 0;
  formatterInfo.inputLineBytes = 0;
  formatterInfo.lineBytes = lineBytes;
  formatterInfo.secondFieldOffset = 0;
  formatterInfo.height = static_cast<uint16_t>(height);
  formatterInfo.width = static_cast<uint16_t>(width);
  formatterInfo.mbRows = static_cast<uint16_t>((height + 15) / 16);
  formatterInfo.mbColumns = static_cast<uint16_t>((width + 15) / 16);
  formatterInfo.cutLines = 0;
  formatterInfo.frameBlocks = 1;
  formatterInfo.descriptionSet = 1;
  formatterInfo.blockLayout = 0;
  formatterInfo.convertMatrix = cs == 4 ? 1 : 0;
  formatterInfo.colourSpace = cs;
  formatterInfo.rgbMatrix = 0;
  formatterInfo.sizeClass = static_cast<uint16_t>(codedWidth <= 720 ? 8 : 1);

  // 14. Plane geometry.
  chromaShift = lumaChromaRatio / 2 - 1;
  lumaRows = comp.codedHeight * fields;
  chromaRows = lumaRows >> chromaShift;
  lumaSamples = static_cast<int32_t>((lumaRows + 15) / 16 * 16 * codedWidth);
  chromaSamples = lumaSamples >> (lumaChromaRatio / 2);
  sliceUnits = geo.mbWidth * geo.mbHeight / (1 + geo.pairs);

  // 15. The resampler description.
  resamplerConfig = ResamplerConfig();
  if (noResample == 0) {
    resamplerConfig.direction = 1;
    resamplerConfig.sourceWidth = codedWidth;
    resamplerConfig.sourceHeight = lumaRows;
    resamplerConfig.resolution = res;
    resamplerConfig.componentType = type;
    resamplerConfig.colourSpace = cs;
    resamplerConfig.outputLineBytes = lineBytes;
    resamplerConfig.ratioMode = 1;
    resamplerConfig.targetWidth = comp.rasterWidth;
    resamplerConfig.targetHeight = lumaRows;
    resamplerConfig.fieldOrder = order;
    resamplerConfig.outputSamples = 4;
    resamplerConfig.inputSamples = 3;
    resamplerConfig.filterGain = 2048;
    resamplerConfig.option1 = 1;
    resamplerConfig.option2 = 1;
    resamplerConfig.option3 = 8;
    targetLumaSamples = static_cast<int32_t>(comp.rasterWidth * lumaRows);
    targetChromaSamples = targetLumaSamples >> (chromaShift + 1);
    resampleBands = static_cast<int32_t>((lumaRows + 15) / 16);
    resampleRemainder = static_cast<int32_t>(lumaRows % 16);
  } else {
    targetLumaSamples = 0;
    targetChromaSamples = 0;
    resampleBands = 0;
    resampleRemainder = 0;
  }

  // 16. Format bands.
  if (lumaChromaRatio == 4) {
    formatRemainder = static_cast<int32_t>((lumaRows % 32) / 2);
    formatBands = static_cast<int32_t>((lumaRows + 31) / 32) * fieldsPerFrame;
  } else {
    fieldsPerFrame = 1;
    formatRemainder = static_cast<int32_t>(lumaRows % 16);
    formatBands = static_cast<int32_t>((lumaRows + 15) / 16);
  }

  // 17., 18. Planes, stretched planes and the core's frame memory.
  targetSamples = targetLumaSamples + 2 * targetChromaSamples;
  if (noResample == 0) {
    if (!Allocate(resampleBlock, static_cast<size_t>(targetSamples) * 2)) return Fail(2);
    resampleTarget = static_cast<int16_t*>(resampleBlock.start);
  } else {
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
  const uint32_t mbs = (codedWidth + 15) / 16 * fields * ((comp.codedHeight + 15) / 16);
  // At least one record per macroblock of the picture the core decodes.
  const uint32_t records = mbs > geo.mbWidth * geo.mbHeight ? mbs : geo.mbWidth * geo.mbHeight;
  frameMemoryBytes = static_cast<int32_t>(H264MbInfoBytes(records));
  if (!Allocate(frameBlock, static_cast<size_t>(frameMemoryBytes))) return Fail(2);
  frameMemory = static_cast<uint8_t*>(frameBlock.start);

  // 19.
  lineStep = (order == 1 || order == 2 || order == 64) ? 2 : 1;
  rowsPerBand = res == 4 ? 8 : 16;

  // 20. Band tables (one field's bands).
  delete[] lumaBandOffset;
  delete[] chromaBandOffset;
  delete[] outputBandOffset;
  lumaBandOffset = new (std::nothrow) uint32_t[formatBands]();
  chromaBandOffset = new (std::nothrow) uint32_t[formatBands]();
  outputBandOffset = new (std::nothrow) uint32_t[formatBands]();
  if (lumaBandOffset == nullptr || chromaBandOffset == nullptr || outputBandOffset == nullptr)
    return Fail(-12);
  const int32_t fieldBands = formatBands / fieldsPerFrame;
  for (int32_t k = 0; k < fieldBands; ++k) {
    const uint32_t uk = static_cast<uint32_t>(k);
    lumaBandOffset[k] = uk * width * (lumaChromaRatio == 4 ? 32 : 16);
    chromaBandOffset[k] = uk * 16 * (width / 2);
    outputBandOffset[k] = uk * lineStep * rowsPerBand * lineBytes;
  }

  // 21.-23. Job records, their parameters and the resample list.
  int32_t rc = RebuildJobData();
  if (rc == 0) rc = RebuildJobParams();
  if (rc != 0) return Fail(rc);
  for (int32_t i = 0; i < kMaxUnits; ++i) coreJobParams[i]->SetOwner(sliceDescriptors[i]);
  for (int32_t k = 0; k < resampleBandsBuilt; ++k) resampleJobParams[k]->SetOwner(resampleJobData[k]);
  for (int32_t k = 0; k < formatBandsBuilt; ++k) formatJobParams[k]->SetOwner(formatJobData[k]);
  if (noResample == 0) {
    resampleJobList = new (std::nothrow) JobListMgr();
    if (resampleJobList == nullptr) return Fail(-12);
  }
  configured = 1;
  return 0;
}

char* H264IFrameDecoderEngine::GetErrorText(int32_t code, char* buffer, int32_t length) const {
  if (buffer == nullptr || length <= 0) return buffer;
  const int32_t n = length < kErrorTextBytes ? length : kErrorTextBytes;
  if (code <= 0 && code > -kErrorTextCount) {
    std::memcpy(buffer, ErrorTextTable[-code], static_cast<size_t>(n));
  } else {
    std::memset(buffer, 0, static_cast<size_t>(n));
  }
  return buffer;
}
