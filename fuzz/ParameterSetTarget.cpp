// Parameter-set target: arbitrary bytes as an SPS that builds a core
// context, as a PPS and as a later SPS to that context, and the tool's
// reading of the visible window and frame rate from what was accepted.
//
//   bytes 0, 1  the SPS's length (big-endian), then the SPS (after its
//               header byte), then the PPS (the rest)
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/AvciStreamDecoder.h"
#include "tests/support/CavlcWriter.h"
#include "FuzzInput.h"

namespace {

std::vector<uint8_t> Unit(uint8_t header, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> u(4 + payload.size());
  u[2] = 1;
  u[3] = header;
  std::copy(payload.begin(), payload.end(), u.begin() + 4);
  return u;
}

std::vector<avci_tool::NalUnit> Ref(const std::vector<uint8_t>& u) {
  return avci_tool::SplitNalUnits(u.data(), u.size());
}

// A valid small 4:2:2 SPS to parse the PPS and the second SPS against.
const std::vector<uint8_t> kBaseSps = avcitest::WriteSyntheticSps(avcitest::SyntheticPicture());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  avcifuzz::FuzzInput in(data, size);
  const std::vector<uint8_t> first = in.Take(in.Word()), second = in.Rest();
  const std::vector<uint8_t> sps = Unit(0x67, first), pps = Unit(0x68, second), sps2 = Unit(0x67, second);
  for (int round = 0; round < 2; ++round) {
    avci_tool::FrameDecoder decoder;
    decoder.DecodeAccessUnit(Ref(round == 0 ? sps : kBaseSps));
    if (!decoder.Ready()) continue;
    decoder.DecodeAccessUnit(Ref(pps));
    decoder.DecodeAccessUnit(Ref(sps2));
    const avci_tool::FrameDecoder::Crop c = decoder.Visible();
    if (c.left + c.width > decoder.PlaneWidth(0) || c.top + c.height > decoder.PlaneHeight(0))
      avcifuzz::Finding("a visible window outside the picture");
    uint32_t num = 0, den = 0;
    decoder.FrameRate(&num, &den);
    if ((num == 0) != (den == 0)) avcifuzz::Finding("half a frame rate");
    std::vector<uint8_t> planes;
    if (decoder.PlaneSamples(0) <= (1u << 22)) decoder.AppendVisible(planes);
    if (!decoder.GuardsIntact()) avcifuzz::Finding("a write outside the planes");
  }
  return 0;
}
