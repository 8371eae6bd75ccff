// Core slice target: a small picture whose parameter sets come from the
// input's first bytes and whose slices carry the input's bytes as slice
// data, decoded through the core's entry points into guarded planes.
#include <cstring>

#include "tools/AvciStreamDecoder.h"
#include "CorePicture.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::CoreConfig config;
  std::vector<avcifuzz::CoreSlice> slices;
  if (!avcifuzz::ReadCoreInput(data, size, &config, &slices)) return 0;
  const std::vector<std::vector<uint8_t>> units = avcifuzz::BuildCoreNalUnits(config, slices);
  std::vector<avci_tool::NalUnit> au;
  for (const std::vector<uint8_t>& u : units) {
    const std::vector<avci_tool::NalUnit> n = avci_tool::SplitNalUnits(u.data(), u.size());
    au.insert(au.end(), n.begin(), n.end());
  }
  avci_tool::FrameDecoder decoder;
  const int32_t rc = decoder.DecodeAccessUnit(au);
  if (!decoder.GuardsIntact()) avcifuzz::Finding("a write outside the planes or the macroblock records");
  if (rc == 1 && !decoder.Ready()) avcifuzz::Finding("success without a picture");
  if (rc == 1) {
    // A whole picture: every sample within the 10-bit range.
    for (int p = 0; p < 3; ++p)
      if (!avcifuzz::AllWithin(decoder.Plane(p), decoder.PlaneSamples(p), 0, 1023))
        avcifuzz::Finding("a decoded sample outside 0..1023");
  }
  return 0;
}
