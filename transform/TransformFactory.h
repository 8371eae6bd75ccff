// The one place that chooses and constructs the library's formatters,
// resamplers and DCTs for a pixel format and the processor.
//
// The choice is data: each request walks a table of rows (TransformFactoryTables.cpp)
// naming the plain and the SIMD class of a combination and their makers. A
// row whose class is not built in this library has no maker and gives null.
#pragma once
#include <cstdint>

#include "transform/Formatter.h"
#include "transform/Resampler.h"
#include "transform/dct/DctInterfaces.h"

using OutputFormatterMaker = CDCTOutputFormatter* (*)();
using InputFormatterMaker = CDCTInputFormatter* (*)();

// Which output-formatter table a request reads.
enum class OutputTable : uint8_t {
  kRgbSource = 1,   // rgbSource set
  kEightBitIn = 2,  // rgbSource clear, tenBitIn 0
  kReduced = 3,     // rgbSource clear, tenBitIn set, resolution other than 1
  kTenBitIn = 4,    // rgbSource clear, tenBitIn set, resolution 1
};

// Colour-space match of a row.
enum class CsMatch : uint8_t {
  kRgb,     // 2
  kYuv,     // 4 or 8
  kNotRgb,  // anything but 2
  kAny,
};

constexpr uint32_t kAnyComponentType = 0xFFFFFFFFu;

struct OutputFormatterRow {
  OutputTable table;
  CsMatch colorSpace;
  uint32_t componentType;  // or kAnyComponentType
  const char* baseName;    // null: the combination is refused
  const char* optName;
  OutputFormatterMaker makeBase;  // null: the class is not built
  OutputFormatterMaker makeOpt;
};

struct InputFormatterRow {
  bool rgbSource;
  CsMatch colorSpace;
  uint32_t componentType;
  const char* baseName;
  const char* optName;
  InputFormatterMaker makeBase;
  InputFormatterMaker makeOpt;
};

// The tables, in the order they are searched (first matching row wins).
extern const OutputFormatterRow kOutputFormatterRows[];
extern const uint32_t kOutputFormatterRowCount;
extern const InputFormatterRow kInputFormatterRows[];
extern const uint32_t kInputFormatterRowCount;

class CTransformFactory {
 public:
  // Runs the processor test: useBase = 1 when it fails.
  CTransformFactory();

  // The row a request selects, or null when no row covers it or the row
  // refuses the combination.
  static const OutputFormatterRow* SelectOutputFormatter(uint32_t rgbSource,
                                                         uint32_t componentType,
                                                         uint32_t resolution, uint32_t tenBitIn,
                                                         uint32_t colorSpace);
  // True when the build constructs an output formatter for the request in
  // either form (the capability list offers nothing else).
  static bool Produces(uint32_t rgbSource, uint32_t componentType, uint32_t resolution,
                       uint32_t tenBitIn, uint32_t colorSpace);
  static const InputFormatterRow* SelectInputFormatter(uint32_t rgbSource,
                                                       uint32_t componentType,
                                                       uint32_t colorSpace);

  // New objects owned by the caller (destroy through the virtual
  // destructor), or null: combination not offered, class not built, or no
  // memory. Formatters are constructed, not initialised.
  CDCTOutputFormatter* CreateOutputFormatter(uint32_t componentType, uint32_t resolution,
                                             uint32_t tenBitIn, uint32_t colorSpace) const;
  CDCTInputFormatter* CreateInputFormatter(uint32_t componentType, uint32_t colorSpace) const;
  // quality 1: the quality resampler; any other value the draft resampler.
  CResampler* CreateResampler(int32_t quality) const;
  // DCTs, created not ready (every field 0 but zigzagOutput 1 and fieldOnly
  // 1). Resolution 1 gives the full-resolution class, 2 (half) and 4
  // (quarter) the reduced-resolution class with that resolution stored;
  // other resolutions give null.
  CForwardDCT* CreateForwardDCT8Bit() const;
  CForwardDCT* CreateForwardDCT10Bit() const;
  CInverseDCT* CreateInverseDCT8Bit(int32_t resolution) const;
  CInverseDCT* CreateInverseDCT10Bit(int32_t resolution) const;

  uint32_t SetUseBase(uint32_t value) { useBase = value; return 0; }
  uint32_t SetRGBSource(uint32_t value) { rgbSource = value; return 0; }

  uint32_t valid = 0;
  uint32_t useBase = 1;
  uint32_t rgbSource = 0;
};
