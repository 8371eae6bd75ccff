// What the avcidec tests share: whole files in and out, and a test stream's
// access units as lists of NAL units to damage, reorder and join again.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/AvciStreamDecoder.h"
#include "tests/support/OracleCompare.h"
#include "tests/support/TestPaths.h"

namespace avcitest {

using Bytes = std::vector<uint8_t>;
using Frame = std::vector<Bytes>;  // one access unit's NAL units

inline Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The access units of a test stream, each as its NAL units.
inline std::vector<Frame> Frames(const std::string& stem) {
  const Bytes stream = ReadFileOrFail(StreamPath(stem, ".264"));
  std::vector<Frame> frames;
  for (const auto& au : avci_tool::GroupAccessUnits(avci_tool::SplitNalUnits(stream.data(), stream.size()))) {
    frames.emplace_back();
    for (const auto& n : au) frames.back().emplace_back(n.data, n.data + n.size);
  }
  return frames;
}

inline Bytes Join(const std::vector<Frame>& frames) {
  Bytes out;
  for (const Frame& f : frames)
    for (const Bytes& u : f) out.insert(out.end(), u.begin(), u.end());
  return out;
}

}  // namespace avcitest
