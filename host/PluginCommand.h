// The decoder command's road through the plug-in: decodes a list of coded
// frames through the module and the stand-in host and writes the output
// buffers raw or as a Y4M stream.
#pragma once
#include <cstdint>
#include <cstddef>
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
  uint32_t threads = 1;        // the whole budget, split between the instances
  uint32_t instances = 0;      // codec instances; 0: SplitThreads' rule
  OutputChoice choice;
  bool y4m = false;
  bool verbose = false;
  uint32_t rateNum = 25, rateDen = 1;
  long long maxFrames = -1;
};

// The module next to the running program.
std::string DefaultModulePath();

// How a thread budget is split: instances codec instances, the first
// extra of them with lanes + 1 threads, the others with lanes.
struct ThreadSplit {
  uint32_t instances = 1;
  uint32_t lanes = 1;
  uint32_t extra = 0;
  uint32_t ThreadsOf(uint32_t instance) const { return lanes + (instance < extra ? 1 : 0); }
};
// The most threads one instance takes, and the most instances.
constexpr uint32_t kMaxThreadsPerInstance = 16;
constexpr uint32_t kMaxInstances = 16;
// The split of threads (1 .. kMaxThreadsPerInstance * kMaxInstances):
// instances as asked (0: one per kThreadsPerInstance threads, at least
// one), never more than the threads, never fewer than the budget needs at
// kMaxThreadsPerInstance each; the threads shared out evenly.
constexpr uint32_t kThreadsPerInstance = 2;
ThreadSplit SplitThreads(uint32_t threads, uint32_t instances);

// The coded frames one at a time: false at the end of the input.
using FrameSource = std::function<bool(std::vector<uint8_t>* frame)>;

// Decodes every frame of the source, writing one output picture for each
// in input order:
// a frame that fails is written as the last good picture (black before the
// first) and named on standard error. failedBefore frames that failed
// before the decode could start are written first, black. 0 all decoded,
// 1 some frame failed, 2 the module could not be used or the output not
// written. The source is read on a thread of its own, successive frames go
// to the codec instances in turn (at most two frames waiting for each, and
// one frame in flight for each and one more, each decoded into a buffer of
// its own), and the calling thread writes the pictures in input order as
// they are finished, without copying them.
int RunPluginDecode(const PluginCommandOptions& options, long long failedBefore, const FrameSource& source);

}  // namespace avcihost
