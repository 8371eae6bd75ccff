// Helpers over Annex B byte streams and the oracle's header traces.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace avcitest {

// One NAL unit of a byte stream, start code included.
struct NalRef {
  const uint8_t* data;  // the start code's first byte
  uint32_t size;        // up to the next start code (trailing zeros dropped)
  uint32_t type;        // nal_unit_type
};
std::vector<NalRef> SplitNals(const std::vector<uint8_t>& stream);

// One access unit: its NAL units in order.
struct AccessUnit {
  std::vector<NalRef> nals;
};
// Groups NAL units into access units (a new one at an AUD, SPS, PPS or SEI
// after a slice, or at a slice with first_mb_in_slice 0 after a slice).
std::vector<AccessUnit> SplitAccessUnits(const std::vector<NalRef>& nals);
// The bytes of the stream's first access unit with an IDR slice, from its
// first unit to the end of its last; empty when there is none.
std::vector<uint8_t> FirstCodedFrame(const std::vector<uint8_t>& stream);

// One syntax structure printed by ffmpeg's trace_headers filter: its title
// ("Sequence Parameter Set", "Slice Header", ...) and its fields by name,
// in order (names may repeat, e.g. delta_scale[0]).
struct TraceSection {
  std::string title;
  std::vector<std::pair<std::string, int64_t>> fields;
  // The value of the first field of that name, or `fallback`.
  int64_t Get(const std::string& name, int64_t fallback = -999999) const;
  bool Has(const std::string& name) const;
};
// The sections of the packets (the extradata copy is skipped).
std::vector<TraceSection> ReadTrace(const std::string& path);

}  // namespace avcitest
