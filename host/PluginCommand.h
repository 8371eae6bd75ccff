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
  uint32_t threads = 0;        // the whole budget, split between the instances; 0: ChooseThreads' rule
  uint32_t instances = 0;      // codec instances; 0: ChooseThreads' rule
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

// The processors this process may run on: the CPUs of its affinity mask
// (the processors online where the mask cannot be read), at least 1.
uint32_t ProcessorsAvailable();

// The most codec instances the default rule makes for a compressed format:
// one instance a thread up to this, then more lanes an instance. Frames in
// flight are what scale (the serial parse of a class 50 slice, the short
// frames of 720p), so one lane an instance is the fastest split; but each
// instance holds a frame's engine planes and its output picture. Measured
// on every family at 15 processors, twelve instances are as fast as
// fifteen (within the noise) and 30-50 % faster than eight at 1080 lines,
// and keep within the memory of the reference decoder's default threading,
// which fifteen exceed. The measurements gave every format the same answer.
uint32_t DefaultInstancesAtMost(uint32_t formatId);
// The rule in words, for the help text.
const char* DefaultInstancesText();

// What ChooseThreads picked and why.
struct ThreadChoice {
  ThreadSplit split;
  uint32_t budget = 1;     // threads in all: the instances' lanes and a busy writer
  bool writer = false;     // the writer is one of them
  std::string refused;     // what of the request could not be honoured, and what is done instead (empty: all)
  std::string Describe(uint32_t processors, uint32_t formatId) const;
};
// The split for a budget of threads (0: the processors) and instances (0:
// one a thread, at most DefaultInstancesAtMost). The budget counts every
// busy thread: each instance's lanes, its calling thread one of them, and
// the writer when it converts every picture (busyWriter: Y4M) and the
// budget is 3 or more; the reader blocks on the input. A request the split
// cannot take (more instances than threads, more than
// kMaxThreadsPerInstance threads an instance) is changed to the nearest it
// can, and refused says so.
ThreadChoice ChooseThreads(uint32_t processors, uint32_t formatId, uint32_t threads, uint32_t instances,
                           bool busyWriter);

// The coded frames one at a time: false at the end of the input.
using FrameSource = std::function<bool(std::vector<uint8_t>* frame)>;

// Decodes every frame of the source, writing one output picture for each
// in input order:
// a frame that fails is written as the last good picture (black before the
// first) and named on standard error. failedBefore frames that failed
// before the decode could start are written first, black. 0 all decoded,
// 1 some frame failed, 2 the module could not be used or the output not
// written. The source is read on a thread of its own, each frame goes to
// the first codec instance that is idle (a few frames read ahead, and one
// frame in flight for each instance and one more, each decoded into a
// buffer of its own), and the calling thread writes the pictures in input
// order as they are finished, without copying them. The threads are
// options.threads and options.instances as ChooseThreads takes them, with
// the processors of ProcessorsAvailable.
int RunPluginDecode(const PluginCommandOptions& options, long long failedBefore, const FrameSource& source);

}  // namespace avcihost
