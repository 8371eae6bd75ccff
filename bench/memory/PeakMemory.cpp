// Peak memory of one decoder over a family's stream: loads the stream,
// decodes every frame three times, and prints the process's peak resident
// set in kilobytes. "none" only loads the stream, the baseline the others
// are read against (bench/compare.sh prints the differences).
//   avci_bench_memory FAMILY ours-core|ours-engine|ref-one|ref-slice|ref-frame|none [THREADS]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../BenchSupport.h"

using namespace avci_bench;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FAMILY DECODER [THREADS]\n", argv[0]);
    return 2;
  }
  const Family* f = nullptr;
  for (const Family& c : kFamilies)
    if (std::strcmp(c.name, argv[1]) == 0) f = &c;
  Stream s;
  if (f == nullptr || !LoadStream(*f, &s)) {
    std::fprintf(stderr, "no family or stream %s\n", argv[1]);
    return 2;
  }
  const std::string kind = argv[2];
  const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
  size_t decoded = 0, expected = 3 * s.frames.size();
  if (kind == "ours-core") {
    CoreDecoder d;
    for (int i = 0; i < 3; ++i) decoded += d.Pass(s);
  } else if (kind == "ours-engine") {
    EngineDecoder d(*f, kOutputs[1], threads);
    for (int i = 0; i < 3 && d.Ok(); ++i) decoded += d.Pass(s);
  } else if (kind == "ref-one" || kind == "ref-slice" || kind == "ref-frame") {
    const RefThreads t = kind == "ref-one" ? RefThreads::kOne : kind == "ref-slice" ? RefThreads::kSlice : RefThreads::kFrame;
    ReferenceDecoder d(t, threads);
    for (int i = 0; i < 3 && d.Ok(); ++i) decoded += d.Pass(s);
  } else {
    expected = 0;
  }
  if (decoded != expected) {
    std::fprintf(stderr, "%s decoded %zu of %zu frames\n", kind.c_str(), decoded, expected);
    return 1;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("%ld\n", u.ru_maxrss);
  return 0;
}
