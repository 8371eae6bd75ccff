// The engine configuration a fuzz input chooses with its first bytes:
// compressed format, output kind, resolution, buffer field order and lanes.
#pragma once
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "formats/UncompInfo.h"
#include "plugin/FormatTables.h"

namespace avcifuzz {

struct EngineConfig {
  const CompInfo_t* compressed = nullptr;  // one of the twenty formats
  UncompInfo_t output;
  uint32_t lanes = 1;
};

// Five bytes: format, component type, order and colour space, resolution
// and field order, lanes (1..maxLanes).
inline EngineConfig ReadEngineConfig(FuzzInput& in, uint32_t maxLanes) {
  static const uint32_t kTypes[] = {1, 4, 2, 8, 16, 32, 64, 1024, 3};
  static const uint32_t kColours[] = {8, 4, 2};
  static const uint32_t kResolutions[] = {1, 2, 4, 3};
  static const uint32_t kOrders[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 3};
  EngineConfig c;
  c.compressed = FindCompInfoById(3400 + in.Byte() % 20);
  std::memset(&c.output, 0, sizeof(c.output));
  c.output.componentType = in.Pick(kTypes);
  const uint8_t b = in.Byte();
  c.output.componentOrder = 1 + (b & 1);
  c.output.colorSpace = kColours[(b >> 1) % 3];
  c.output.chromaSubSampling = 1;
  const uint8_t r = in.Byte();
  c.output.resolution = kResolutions[r & 3];
  c.output.fieldOrder = kOrders[(r >> 2) % 13];
  c.output.rasterGeometry = r >> 6 & 1;
  c.lanes = 1 + in.Byte() % maxLanes;
  return c;
}

}  // namespace avcifuzz
