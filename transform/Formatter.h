// The root of every pixel-format class (Formatter), the output-formatter
// interface (CDCTOutputFormatter) and the input-formatter interface
// (CDCTInputFormatter), with the status codes all formatters share.
#pragma once
#include <cstdint>

#include "transform/TransformRecords.h"

// Formatter results (signed 32-bit).
enum FormatterStatus : int32_t {
  kFmtOk = 0,
  kFmtNotOffered = 3,      // the class does not offer the operation
  kFmtNotReady = -1,       // Initialize has not run (or failed)
  kFmtNullPointer = -2,    // a plane, the blocks or the destination is null
  kFmtBadFieldOrder = -3,  // the output field-order code is not accepted
  kFmtNoBuffer = -4,       // a work buffer cannot be obtained
  kFmtOddWidth = -5,       // pixel pairs need an even width
  kFmtNot422Input = -6,    // input formatters: chroma layout not 4:2:2
  kFmtBadGeometry = -7,    // width, pitch or row count outside what the buffers hold
  kFmtConvertFailed = -8,  // the colour-matrix conversion failed
  kFmtLayoutNotHandled = 12,
};

// A formatter's private copy of the output description.
class Formatter {
 public:
  Formatter() = default;
  virtual ~Formatter() = default;

  // Copies the description (no value is checked) and fills blockOffsets from
  // mbLayoutType. The result carries no meaning.
  int32_t LoadFormatterInfo(const FormatterInfo_t* info);

  uint32_t chromaSubsampling = 0;  // 1 4:2:2, 256 4:2:0
  uint32_t fieldOrder = 0;         // DF_BufferFieldOrder_t
  uint32_t componentOrder = 0;     // 2: Cb Y0 Cr Y1, 1: Y0 Cb Y1 Cr
  uint32_t resolution = 0;         // divisor 1, 2, 4
  uint32_t colorSpace = 0;         // 2 RGB, 4 and 8 YCbCr
  uint8_t bitDepth = 0;
  uint32_t inputStride = 0;        // bytes per input raster line, 0 = derived
  uint32_t rowStride = 0;          // bytes per output line, 0 = derived
  uint32_t secondFieldOffset = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint16_t mbRows = 0;
  uint16_t mbColumns = 0;
  uint16_t cutLines = 0;          // lines cut from the last macroblock row (the pad rows of the input paths)
  uint8_t elementsPerPixel = 0;    // set by each output operation for its format
  uint32_t fieldStart = 0;         // element offset of the second field (SetupOutputLayout)
  uint32_t lineElements = 0;       // the row bytes: output elements per line (SetupOutputLayout, FormatPlanes)
  uint32_t blockMode = 1;          // the frame flag: 1 frame-coded macroblocks
  uint32_t mbLayoutType = 0;
  uint16_t blockOffsets[20] = {};  // in units of 8 samples
  uint32_t matrixConversion = 0;
  uint32_t rgbMatrix = 0;
  uint16_t lumaMax = 0;
  uint16_t lumaMin = 0;
  uint16_t chromaMax = 0;
  uint16_t chromaMin = 0;
  uint16_t matrixSelector = 0;     // the description's sizeClass: the RGB line operations' matrix row
  uint32_t planeSampleSize = 2;
  uint32_t option1 = 0;            // the field-plane (one-field) flag of the input paths
  uint32_t option2 = 0;            // the chroma filter option of the input paths
  uint32_t singleSourceStep = 0;
};

// The output-formatter interface. The default bodies return 0 and do nothing.
class CDCTOutputFormatter : public Formatter {
 public:
  CDCTOutputFormatter() = default;
  ~CDCTOutputFormatter() override;
  CDCTOutputFormatter(const CDCTOutputFormatter&) = delete;
  CDCTOutputFormatter& operator=(const CDCTOutputFormatter&) = delete;

  // Default: obtains Y, Cb, Cr line buffers of width + 80, width/2 + 80,
  // width/2 + 80 bytes (16-byte-aligned views), then loads the description
  // and sets ready. -4 when a buffer cannot be obtained: the object is left
  // exactly as it was (description, buffers and ready untouched).
  virtual int32_t Initialize(const FormatterInfo_t* info);
  // One row of macroblocks given as runs of 8x8 blocks. Every block body
  // refuses a buffer field order that is no layout code with -3, before
  // anything is written or changed.
  virtual int32_t FormatBlocks(const int16_t* blocks, uint8_t* dst, uint64_t unused,
                               uint32_t mbCount, OutputPlacement* placement);
  virtual int32_t Reserved();
  // rows lines of planar source (16-bit 10-bit samples for _10BitIn classes,
  // 8-bit otherwise) into the output at dst. Every output operation keeps to
  // the picture the description gives (its height, pitch and field areas,
  // from dst and the source pointers): a band, line range or macroblock row
  // reaching past it, and a nonzero row stride shorter than one line of the
  // raster, are refused with -7, before anything is written. An operation
  // whose rows do not depend on the height (every operation on 8-bit
  // samples: the 8-bit FormatPlanes and every FormatLumaChromaLines) takes
  // a height of 0 as no picture bound: the call's rows bound it, and a
  // nonzero height they reach past is still refused.
  virtual int32_t FormatPlanes(const void* y, const void* cb, const void* cr, uint8_t* dst,
                               uint32_t firstLine, uint32_t rows,
                               const OutputPlacement* placement);
  // Lines given as a luma line and an interleaved (Cb, Cr) line.
  virtual int32_t FormatLumaChromaLines(const uint8_t* luma, const uint8_t* chroma,
                                        uint8_t* dst, uint64_t unused, uint32_t rows,
                                        const OutputPlacement* placement);

  // Output layout of the next FormatBlocks call; elementSize is 1, 2 or 4
  // bytes (0 is treated as 1). Returns 0.
  int32_t SetupOutputLayout(OutputPlacement* placement, uint8_t elementSize);

  uint32_t ready = 0;
  // Output layout (SetupOutputLayout).
  uint16_t extraPasses = 0;
  uint16_t upperLines = 0;
  uint16_t lowerLines = 0;
  uint16_t lineStep = 1;           // step of the walk's line (block row) counter
  uint16_t pairStep = 1;
  uint16_t fieldParity = 0;
  uint16_t lineDivisor = 1;        // block rows per output row: row = line / lineDivisor
  uint16_t startLine = 0;
  uint16_t rowStep = 0;            // output lines between two output rows (the line spacing)
  uint16_t sourceShift = 0;
  uint16_t mbElements = 0;
  uint16_t pairPositions[4] = {};
  uint32_t lowerHalfSource = 0;
  uint32_t upperToSecondField = 0;
  uint32_t lowerToSecondField = 0;

  uint8_t* lineBufferY() const { return lineViews_[0]; }
  uint8_t* lineBufferCb() const { return lineViews_[1]; }
  uint8_t* lineBufferCr() const { return lineViews_[2]; }
  // Bytes usable behind each view (0 when not allocated).
  uint32_t lineBufferBytes(int i) const { return lineBytes_[i]; }

 private:
  void* lineHeap_[3] = {};
  uint8_t* lineViews_[3] = {};
  uint32_t lineBytes_[3] = {};
};

// The per-call values of FillBlocks and ExtractPlanes, in their order: last
// band of the picture (FillBlocks crops it by cutLines), a value no class
// reads, raw samples (no level shift: FillBlocks when nonzero, ExtractPlanes
// when exactly 1), tall 4:1:1 macroblock (16x16, lower half from the lines
// below), the split-plane raster's LSB and MSB planes, and the v210 phase
// (0, 10, 20) of a lone macroblock's first pixel pair. A null record reads
// as all zero.
struct InputCallFlags {
  uint32_t lastBand = 0;
  uint32_t unused = 0;
  uint32_t rawSamples = 0;
  uint32_t tallMacroblock = 0;
  const uint8_t* lsbPlane = nullptr;
  const uint8_t* msbPlane = nullptr;
  uint32_t startPhase = 0;
};

// The input-formatter interface; the defaults return 0 and do nothing.
class CDCTInputFormatter : public Formatter {
 public:
  CDCTInputFormatter() = default;
  ~CDCTInputFormatter() override = default;
  // Loads the description (block tables included) and sets ready. -2 for a
  // null description, -7 for a bit depth outside 1..16; a refusal leaves the
  // object as it was.
  int32_t Configure(const FormatterInfo_t* info);
  // Both read the raster the description gives (its width, pitch, height and
  // field blocks, from the raster pointer): a macroblock row, run of
  // macroblocks or line range reaching past it is refused with -7, before
  // anything is written.
  virtual int32_t FillBlocks(const uint8_t* raster, int16_t* blocks, uint64_t unused,
                             uint32_t count, const InputCallFlags* flags);
  virtual int32_t ExtractPlanes(const uint8_t* raster, uint8_t* planes, uint32_t firstLine,
                                uint32_t endLine, const InputCallFlags* flags);
  uint32_t ready = 0;
};
