// The records the transform library reads: the output description every
// formatter is initialised with, the per-band placement of a formatting call,
// the resampler description and the polyphase filter descriptor.
//
// The library defines them; the engine fills them and hands them over. The
// library copies the values it needs into its own objects and never keeps a
// pointer to these records.
#pragma once
#include <cstdint>

// The output description. Built by the engine once per format negotiation
// and copied by each formatter's Initialize (Formatter::LoadFormatterInfo).
class FormatterInfo_t {
 public:
  FormatterInfo_t() = default;
  virtual ~FormatterInfo_t() = default;

  uint32_t chromaSubSampling = 0;  // 1 4:2:2 planes, 256 (or 8) 4:2:0, 32 4:1:1
  uint32_t fieldOrder = 0;         // DF_BufferFieldOrder_t of the output buffer
  uint32_t rasterGeometry = 0;     // output raster geometry (not copied by formatters)
  uint32_t componentOrder = 0;     // 1 Y0 Cb Y1 Cr, 2 Cb Y0 Cr Y1
  uint32_t resolution = 0;         // divisor 1, 2 or 4
  uint16_t lumaMax = 0;            // (1 << bitDepth) - 1
  uint16_t lumaMin = 0;
  uint16_t chromaMax = 0;
  uint16_t chromaMin = 0;
  uint8_t bitDepth = 0;            // 8 or 10
  uint32_t inputLineBytes = 0;     // bytes per input raster line (input formatters), 0 = derived
  uint32_t lineBytes = 0;          // bytes per output line, 0 = derived from the width
  uint32_t secondFieldOffset = 0;  // extra bytes before the second field block
  uint16_t height = 0;             // lines of the output picture at full resolution
  uint16_t width = 0;              // samples per line at full resolution
  uint16_t mbRows = 0;             // (height + 15) / 16
  uint16_t mbColumns = 0;          // (width + 15) / 16
  uint16_t cutLines = 0;           // lines cut from the last macroblock row (block paths)
  uint32_t frameBlocks = 1;        // 1: blocks are frame-coded (block paths)
  uint32_t descriptionSet = 0;     // 1 once the engine filled the record (not copied)
  uint32_t blockLayout = 0;        // macroblock layout type 0..8
  uint32_t convertMatrix = 0;      // nonzero: convert Rec.709 planes to the output matrix
  uint32_t colourSpace = 0;        // DF_ColorSpace_t: 2 RGB, 4 and 8 YCbCr
  uint32_t rgbMatrix = 0;          // nonzero: Rec.601 coefficients for RGB conversions
  uint16_t sizeClass = 0;          // 8 when the coded width is at most 720, else 1 (the formatters' matrix selector)
  uint32_t sampleSizeCode = 2;     // plane sample size of the input paths
  uint32_t oneField = 0;           // one-field flag of the input paths
  uint32_t formatterOption3 = 0;
  uint32_t formatterOption4 = 0;   // single-source step of the line-pair output
};

// Placement of one formatting call (one band of one field). The engine keeps
// one copy per band; FormatPlanes reads the field/band fields, FormatBlocks
// the first five.
struct OutputPlacement {
  uint32_t lastBlockRow = 0;      // 1: the picture ends inside this macroblock row
  uint32_t fieldCodedBlocks = 0;  // nonzero: upper 8 block rows one field, lower 8 the other
  uint32_t option411 = 0;         // the split-chroma flag: 4:1:1 chroma preparation of the block paths
  uint8_t wideMacroblock = 0;     // nonzero: 32x8 macroblocks, the lower blocks beside the upper
  uint8_t splitPlanes = 0;        // nonzero: a quarter-size second plane (the wide field gap of the split raster)
  uint8_t* auxOutput1 = nullptr;  // second output pointer of the band (the split raster's LSB plane)
  uint8_t* auxOutput2 = nullptr;  // third output pointer of the band (the split raster's MSB plane)
  uint32_t fieldIndex = 0;        // 0 first field (or progressive single pass), else second
  uint32_t progressive = 0;       // 1: the coded frame is progressive
  uint8_t lineStep = 1;           // output lines between two rows of one field (1 or 2)
  uint32_t firstBand = 0;         // nonzero on the first band of a field
  uint32_t lastBand = 0;          // nonzero on the last band of a field
  uint32_t startPhase = 0;        // v210 block output: bit position of a lone macroblock
};

// The resampler description; CResampler::Initialize copies it.
struct ResamplerConfig {
  uint8_t direction = 0;           // 1: interpolate (stretch up), else decimate
  uint32_t sourceWidth = 0;        // luma samples per source line
  uint32_t reserved0 = 0;          // copied, never read
  uint32_t sourceHeight = 0;       // lines per plane
  uint32_t resolution = 0;         // output divisor 1, 2, 4
  uint32_t componentType = 0;      // DF_ComponentType_t of the output
  uint32_t colourSpace = 0;        // DF_ColorSpace_t of the output
  uint32_t outputLineBytes = 0;    // bytes per output line (0: derived)
  uint32_t fieldGap = 0;           // extra bytes between the two output fields
  uint32_t ratioMode = 0;          // 1 3:4, 2 2:3, 3 3:4, 4 1:4
  uint32_t targetWidth = 0;        // luma samples per output line
  uint32_t targetHeight = 0;       // output lines
  uint32_t reserved1[10] = {};
  uint32_t fieldOrder = 0;         // DF_BufferFieldOrder_t of the output
  uint32_t reserved2[3] = {};
  uint32_t outputSamples = 0;      // outputs per group (4)
  uint32_t inputSamples = 0;       // inputs per group (3)
  uint32_t filterGain = 0;         // 2048
  uint32_t reserved3[3] = {};
  uint32_t option1 = 0;            // field handling of ProcessLines (1)
  uint32_t option2 = 0;            // 1: subtract 512 before filtering
  uint16_t option3 = 0;            // taps per phase of the draft table (8)
};

// A polyphase filter: P phases (outputs per group), step S (inputs per
// group), E samples of edge padding, then per phase the offset of its first
// tap, the index of its first coefficient and its tap count; the
// coefficients follow. Static data.
struct ResampleDescriptor {
  int32_t phases;
  int32_t step;
  int32_t pad;
  int32_t tapStart[11];
  int32_t coefStart[11];
  int32_t tapCount[11];
  int32_t coef[64];
};
