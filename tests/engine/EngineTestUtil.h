// Helpers of the engine tests: format records, engines, frames of the test
// streams and the independent decoder's reference with the built-in
// parameter sets spliced in.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "H264IFrameDecoder/H264IFrameDecoderEngine.h"
#include "H264IFrameDecoder/IMirelCodecInterface.h"
#include "formats/CompInfo.h"
#include "formats/UncompInfo.h"

namespace enginetest {

// The compressed-format record of id (3400..3419): the fields the engine reads.
CompInfo_t MakeCompInfo(uint32_t id);
// An output format: colour space, component type, resolution, field order,
// raster geometry, component order.
UncompInfo_t MakeUncompInfo(uint32_t colorSpace, uint32_t componentType, uint32_t resolution,
                            uint32_t fieldOrder, uint32_t rasterGeometry = 0,
                            uint32_t componentOrder = 1);

// A wrapper (the module made ready) and its engine.
struct Implementor {
  std::unique_ptr<IMirelCodecInterface> object;
  H264IFrameDecoderEngine* engine = nullptr;
};
Implementor MakeImplementor();

// Configures and builds lanes; returns the first non-zero result.
int32_t Configure(IMirelCodecInterface* codec, uint32_t id, const UncompInfo_t& out,
                  uint32_t lanes);

// Each access unit of a stream as the contiguous bytes the engine takes
// (its own parameter sets, AUD and filler left in).
std::vector<std::vector<uint8_t>> StreamFrames(const std::string& stem);

// Decoded planes of one picture: 16-bit samples, visible rows only.
struct Picture {
  uint32_t width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
  std::vector<uint16_t> y, cb, cr;
};
// The independent decoder's pictures of the stream with the built-in SPS
// and PPS of id in place of its own (made once and cached). Empty when the
// decoder gives no pictures.
std::vector<Picture> BuiltInReference(const std::string& stem, uint32_t id);
// The engine's planes of the last frame, cropped to width x height
// (source: the decoded planes, or the stretched planes when stretched).
Picture EnginePlanes(const H264IFrameDecoderEngine* engine, uint32_t height, bool stretched);

// First mismatch between two pictures as text, or empty.
std::string ComparePictures(const Picture& a, const Picture& b);

bool StreamExists(const std::string& stem);

}  // namespace enginetest
