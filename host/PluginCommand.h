// The decoder command's road through the plug-in: decodes a list of coded
// frames through the module and the stand-in host and writes the output
// buffers raw or as a Y4M stream.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HostDecoder.h"

namespace avcihost {

struct PluginCommandOptions {
  std::string modulePath;     // the module file
  std::string outputPath;     // "-" for standard output
  uint32_t formatId = 0;      // 3400 .. 3419
  uint32_t threads = 1;
  OutputChoice choice;
  bool y4m = false;
  bool verbose = false;
  uint32_t rateNum = 25, rateDen = 1;
  long long maxFrames = -1;
};

// The module next to the running program.
std::string DefaultModulePath();

// The coded frames one at a time: false at the end of the input.
using FrameSource = std::function<bool(std::vector<uint8_t>* frame)>;

// Decodes every frame of the source, writing one output picture for each:
// a frame that fails is written as the last good picture (black before the
// first) and named on standard error. failedBefore frames that failed
// before the decode could start are written first, black. 0 all decoded,
// 1 some frame failed, 2 the module could not be used or the output not
// written.
int RunPluginDecode(const PluginCommandOptions& options, long long failedBefore, const FrameSource& source);

}  // namespace avcihost
