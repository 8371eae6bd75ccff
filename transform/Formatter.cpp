/*
 * Copies a picture description into formatter fields and derives from it the block offsets, the
 * line buffers and the stepping values for writing macroblocks. Both output and input setup go
 * through LoadFormatterInfo, which the output side calls only after its buffers are secured.
 * SetupOutputLayout then turns the loaded fields and a placement into line, field and row steps,
 * so it depends on a completed load. The formatting and extraction methods here do no work and
 * report success.
 */
#include "transform/Formatter.h"
#include "formats/DataFormats.h"
#include "transform/OutputGeometry.h"

#include <cstdlib>

namespace {

// Fills the start of each block in units of eight words, so consecutive blocks are 8 apart.
// ConvertBlocks reads entries 0 to 3 as luma, 4 and 5 as Cb, and 6 and 7 as Cr.
void SetBlockOffsets(uint16_t* o, uint32_t type) {
  static const uint16_t kLinear[8] = {0, 8, 16, 24, 32, 40, 48, 56};
  auto all = [o](const uint16_t* v) {
    for (int i = 0; i < 8; ++i) o[i] = v[i];
  };
  switch (type) {
    case 1:
    case 2:
      // Four blocks, with Cr stored ahead of Cb: entry 6 gets 16 and entry 4 gets 24. Type 8 below
      // has the opposite chroma order.
      o[0] = 0; o[1] = 8; o[4] = 24; o[6] = 16;
      break;
    case 3: {
      static const uint16_t v[8] = {0, 8, 16, 24, 48, 56, 32, 40};
      all(v);
      break;
    }
    case 5: {
      // Chroma alternates in storage: upper Cb at 32, upper Cr at 40, lower Cb at 48, lower Cr at
      // 56.
      static const uint16_t v[8] = {0, 8, 16, 24, 32, 48, 40, 56};
      all(v);
      break;
    }
    case 7: {
      // These twelve offsets go to entries 8 to 19, behind the linear set, so the target array
      // needs at least 20 entries for this type.
      static const uint16_t rgb[12] = {0, 8, 48, 56, 16, 24, 64, 72, 32, 40, 80, 88};
      all(kLinear);
      for (int i = 0; i < 12; ++i) o[8 + i] = rgb[i];
      break;
    }
    case 8:
      o[0] = 0; o[1] = 8; o[4] = 16; o[6] = 24;
      break;
    default:
      all(kLinear);
      break;
  }
}

}  // namespace

// Returns 1 for null and leaves the object as it was.
int32_t Formatter::LoadFormatterInfo(const FormatterInfo_t* info) {
  if (!info) return 1;
  chromaSubsampling = info->chromaSubSampling;
  fieldOrder = info->fieldOrder;
  componentOrder = info->componentOrder;
  resolution = info->resolution;
  colorSpace = info->colourSpace;
  bitDepth = info->bitDepth;
  inputStride = info->inputLineBytes;
  rowStride = info->lineBytes;
  secondFieldOffset = info->secondFieldOffset;
  height = info->height;
  width = info->width;
  mbRows = info->mbRows;
  mbColumns = info->mbColumns;
  cutLines = info->cutLines;
  blockMode = info->frameBlocks;
  mbLayoutType = info->blockLayout;
  matrixConversion = info->convertMatrix;
  rgbMatrix = info->rgbMatrix;
  lumaMax = info->lumaMax;
  lumaMin = info->lumaMin;
  chromaMax = info->chromaMax;
  chromaMin = info->chromaMin;
  matrixSelector = info->sizeClass;
  planeSampleSize = info->sampleSizeCode;
  option1 = info->oneField;
  option2 = info->formatterOption3;
  singleSourceStep = info->formatterOption4;
  // Must follow the assignment of mbLayoutType, since the offsets are derived from the member and
  // not from info.
  SetBlockOffsets(blockOffsets, mbLayoutType);
  return 0;
}

CDCTOutputFormatter::~CDCTOutputFormatter() {
  // Frees the pointers malloc returned; lineViews_ holds aligned addresses inside those blocks and
  // must not be freed.
  for (void*& p : lineHeap_) {
    std::free(p);
    p = nullptr;
  }
}

// Allocates all three new buffers before touching the old ones, so a failed call keeps the
// previous buffers and description. A repeated call releases the earlier set.
int32_t CDCTOutputFormatter::Initialize(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  const uint32_t bytes[3] = {info->width + 80u, info->width / 2u + 80u,
                             info->width / 2u + 80u};
  void* fresh[3] = {};
  for (int i = 0; i < 3; ++i) {
    // The extra 15 bytes pay for alignment: rounding up to a multiple of 16 skips at most 15, so
    // lineBytes_ bytes remain usable from the aligned view.
    fresh[i] = std::malloc(bytes[i] + 15u);
    if (!fresh[i]) {
      // Entries not yet allocated are null, which free accepts.
      for (void* p : fresh) std::free(p);
      return kFmtNoBuffer;
    }
  }
  for (int i = 0; i < 3; ++i) {
    std::free(lineHeap_[i]);
    lineHeap_[i] = fresh[i];
    const uintptr_t a = (reinterpret_cast<uintptr_t>(fresh[i]) + 15u) & ~uintptr_t{15};
    lineViews_[i] = reinterpret_cast<uint8_t*>(a);
    lineBytes_[i] = bytes[i];
  }
  LoadFormatterInfo(info);
  ready = 1;
  return kFmtOk;
}

int32_t CDCTOutputFormatter::FormatBlocks(const int16_t*, uint8_t*, uint64_t, uint32_t,
                                          OutputPlacement*) {
  return kFmtOk;
}
int32_t CDCTOutputFormatter::Reserved() { return kFmtOk; }
int32_t CDCTOutputFormatter::FormatPlanes(const void*, const void*, const void*, uint8_t*,
                                          uint32_t, uint32_t, const OutputPlacement*) {
  return kFmtOk;
}
int32_t CDCTOutputFormatter::FormatLumaChromaLines(const uint8_t*, const uint8_t*, uint8_t*,
                                                   uint64_t, uint32_t,
                                                   const OutputPlacement*) {
  return kFmtOk;
}

// Resets the stepping fields first, then adjusts them by field order, block coding and resolution.
// Because of the reset, results do not carry over from an earlier placement.
int32_t CDCTOutputFormatter::SetupOutputLayout(OutputPlacement* placement,
                                               uint8_t elementSize) {
  const uint32_t es = elementSize ? elementSize : 1u;
  extraPasses = 0;
  upperLines = 8;
  lowerLines = 8;
  lineStep = 1;
  pairStep = 1;
  fieldParity = 2;
  lineDivisor = 2;
  startLine = 0;
  rowStep = 1;
  sourceShift = 0;
  lowerHalfSource = upperToSecondField = lowerToSecondField = 0;

  // Example: width 1440 with 2 elements per pixel gives 2880, or 1440 at resolution 2. A nonzero
  // rowStride replaces this value, converted from bytes to elements.
  uint32_t line = uint32_t{width} * elementsPerPixel;
  if (resolution == 2) line /= 2;
  else if (resolution == 4) line /= 4;
  lineElements = rowStride != 0 ? rowStride / es : line;
  // The split planes (two planes of bytes): their pitch and field areas are
  // the raster's own (OutputGeometry.h).
  const bool split = placement && placement->splitPlanes == 1;
  if (split) lineElements = uint32_t(avci::SplitPitch(rowStride, line / 2));
  // Needs the final lineElements, so it comes after the split adjustment. The cases below keep
  // this start, add secondFieldOffset to it, or set it to 0.
  fieldStart = uint32_t(avci::SecondFieldAreaBytes(split ? 0x40 : 0, height, fieldOrder, lineElements, 0));
  mbElements = static_cast<uint16_t>(elementsPerPixel *
                                     (resolution == 1 ? 16 : resolution == 2 ? 8 : 4));

  auto addSecondField = [&] {
    if (secondFieldOffset != 0) fieldStart += secondFieldOffset / es;
  };
  // The single-field cases at reduced resolution share one body.
  auto singleReduced = [&](bool withExtraPass) {
    // Resolution 2 steps by 2 and any other value by 4. With an extra pass the line divisor is
    // half of what it is without one: 1 instead of 2, or 2 instead of 4.
    fieldStart = 0;
    lineStep = pairStep = (resolution == 2) ? 2 : 4;
    sourceShift = (resolution == 2) ? 2 : 4;
    if (withExtraPass) {
      lineDivisor = (resolution == 2) ? 1 : 2;
      extraPasses = 1;
    } else {
      lineDivisor = (resolution == 2) ? 2 : 4;
    }
  };
  const uint32_t fo = fieldOrder;
  const bool interleaved = DfFieldsInterleaved(fo);
  const bool topFirst = DfFirstFieldFirst(fo);
  const bool bottomFirst = DfSecondFieldFirst(fo);
  const bool single0 = DfFirstFieldOnly(fo);
  const bool single1 = DfSecondFieldOnly(fo);

  // Field-coded blocks hold one field in each half of the macroblock. With separate fields the
  // lower half goes to the second field area when the first field leads, and the upper half when
  // the second leads.
  if (placement && placement->fieldCodedBlocks != 0) {
    if (interleaved) {
      fieldStart = 0; lineDivisor = 1; rowStep = 2;
    } else if (topFirst) {
      addSecondField(); lineDivisor = 1; rowStep = 1; lowerToSecondField = 1;
    } else if (bottomFirst) {
      addSecondField(); lineDivisor = 1; rowStep = 1; upperToSecondField = 1;
    } else if (single0 || single1) {
      if (resolution == 1) {
        fieldStart = 0; fieldParity = 1; lineDivisor = 1; rowStep = 1;
      } else {
        singleReduced(true);
        // At reduced resolution one half is enough for a single field; lowerHalfSource makes the
        // second field come from the lower half.
        lowerLines = 0;
        if (single1) lowerHalfSource = 1;
      }
    }
  } else {
    const bool frameMb = blockMode == 1;
    if (interleaved) {
      fieldStart = 0; lineDivisor = 1;
      if (!frameMb) rowStep = 2;
    } else if (topFirst) {
      addSecondField();
      if (blockMode == 0) {
        fieldStart = 0; fieldParity = 1; lineDivisor = 1; rowStep = 1;
      }
    } else if (bottomFirst) {
      addSecondField();
      fieldParity = 1;
      if (!frameMb) {
        fieldStart = 0; lineDivisor = 1; rowStep = 1;
      }
    } else if (single0 || single1) {
      if (resolution == 1) {
        if (frameMb) {
          fieldStart = 0; lineStep = 2;
          // Frame blocks carry both fields on alternating lines, so a step of 2 picks one field
          // and the start line selects which.
          if (single1) startLine = 1;
        } else {
          fieldStart = 0; fieldParity = 1; lineDivisor = 1; rowStep = 1;
        }
      } else {
        singleReduced(!frameMb);
      }
    }
  }
  // Four-block layouts have no lower luma blocks, so this overrides the default of 8 in every
  // branch above.
  if (mbLayoutType == 2 || mbLayoutType == 8) lowerLines = 0;
  return kFmtOk;
}

int32_t CDCTInputFormatter::Configure(const FormatterInfo_t* info) {
  if (!info) return kFmtNullPointer;
  // Depths outside 1..16 are refused before anything is copied, so an earlier configuration
  // survives a rejected call.
  if (info->bitDepth == 0 || info->bitDepth > 16) return kFmtBadGeometry;
  LoadFormatterInfo(info);
  ready = 1;
  return kFmtOk;
}

int32_t CDCTInputFormatter::FillBlocks(const uint8_t*, int16_t*, uint64_t, uint32_t,
                                       const InputCallFlags*) {
  return kFmtOk;
}
int32_t CDCTInputFormatter::ExtractPlanes(const uint8_t*, uint8_t*, uint32_t, uint32_t,
                                          const InputCallFlags*) {
  return kFmtOk;
}
