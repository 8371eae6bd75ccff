/*
 * Cuts a byte stream into units at its start codes, groups them into access units, and parses the
 * text of a header trace into titled field lists. Units stay pointers into the caller's vector
 * from SplitNals through SplitAccessUnits, so that vector must outlive them unchanged.
 * FirstCodedFrame returns a copy instead.
 */
#include "StreamUtil.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace avcitest {

std::vector<NalRef> SplitNals(const std::vector<uint8_t>& s) {
  std::vector<size_t> starts;
  const size_t n = s.size();
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      // A zero before 00 00 01 belongs to a four-byte start code, so the unit begins one byte
      // earlier.
      size_t st = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      starts.push_back(st);
      i += 2;
    }
  }
  std::vector<NalRef> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t b = starts[k];
    size_t e = k + 1 < starts.size() ? starts[k + 1] : n;
    while (e > b + 4 && s[e - 1] == 0) --e;
    size_t hdr = (s[b + 2] == 1) ? b + 3 : b + 4;
    // A start code that ends the stream has no header byte and gives no unit.
    if (hdr >= n) break;
    out.push_back({s.data() + b, static_cast<uint32_t>(e - b), static_cast<uint32_t>(s[hdr] & 31)});
  }
  return out;
}

namespace {
// first_mb_in_slice of a slice NAL (its first ue(v) after the header).
uint32_t FirstMb(const NalRef& nal) {
  const uint8_t* p = nal.data + ((nal.data[2] == 1) ? 4 : 5);
  const uint8_t* end = nal.data + nal.size;
  uint32_t bit = 0;
  auto read = [&]() -> uint32_t {
    const uint8_t* q = p + bit / 8;
    if (q >= end) return 0;
    uint32_t b = (*q >> (7 - bit % 8)) & 1;
    ++bit;
    return b;
  };
  uint32_t lz = 0;
  while (read() == 0 && lz < 32) ++lz;
  uint32_t v = 0;
  for (uint32_t i = 0; i < lz; ++i) v = (v << 1) | read();
  // Exp-Golomb: bits 00101 give lz 2 and v 1, so 3 + 1 = 4; a leading 1 bit gives 0.
  return (1u << lz) - 1 + v;
}
}  // namespace

// sawSlice keeps leading units with their slice: types 9 7 8 5 9 1 split into 9 7 8 5 and 9 1, as
// 7 and 8 come before any slice of theirs.
std::vector<AccessUnit> SplitAccessUnits(const std::vector<NalRef>& nals) {
  std::vector<AccessUnit> aus;
  bool sawSlice = false;
  for (const NalRef& nal : nals) {
    bool isSlice = nal.type == 1 || nal.type == 5;
    bool startsNew = aus.empty();
    if (!startsNew && sawSlice) {
      if (nal.type == 9 || nal.type == 7 || nal.type == 8 || nal.type == 6) startsNew = true;
      if (isSlice && FirstMb(nal) == 0) startsNew = true;
    }
    if (startsNew) {
      aus.emplace_back();
      sawSlice = false;
    }
    aus.back().nals.push_back(nal);
    if (isSlice) sawSlice = true;
  }
  return aus;
}

std::vector<uint8_t> FirstCodedFrame(const std::vector<uint8_t>& stream) {
  for (const AccessUnit& au : SplitAccessUnits(SplitNals(stream))) {
    bool slice = false;
    for (const NalRef& n : au.nals) slice |= n.type == 5;
    if (!slice) continue;
    const uint8_t* begin = au.nals.front().data;
    const uint8_t* end = au.nals.back().data + au.nals.back().size;
    // One range covers the whole unit because its parts point into the same stream; zeros trimmed
    // between them are copied too.
    return std::vector<uint8_t>(begin, end);
  }
  return {};
}

int64_t TraceSection::Get(const std::string& name, int64_t fallback) const {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return fallback;
}

bool TraceSection::Has(const std::string& name) const {
  for (const auto& f : fields)
    if (f.first == name) return true;
  return false;
}

std::vector<TraceSection> ReadTrace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceSection> out;
  std::string line;
  bool inPackets = false;
  while (std::getline(in, line)) {
    size_t tag = line.find("] ");
    if (line.rfind("[trace_headers", 0) != 0 || tag == std::string::npos) continue;
    std::string body = line.substr(tag + 2);
    if (body.rfind("Packet:", 0) == 0) {
      inPackets = true;
      continue;
    }
    if (!inPackets) continue;
    if (!body.empty() && body[0] >= '0' && body[0] <= '9') {
      if (out.empty()) continue;
      std::istringstream ss(body);
      std::string pos, name;
      ss >> pos >> name;
      size_t eq = body.rfind(" = ");
      if (eq == std::string::npos) continue;
      // The body "8 level_idc 00011110 = 30" gives the field level_idc with 30; the bit string
      // between them is dropped.
      out.back().fields.emplace_back(name, std::strtoll(body.c_str() + eq + 3, nullptr, 10));
    } else {
      TraceSection sec;
      sec.title = body;
      out.push_back(sec);
    }
  }
  return out;
}

}  // namespace avcitest
