// The registry of line kernels: every kernel of the formatter families by
// name, runnable at each instruction-set level on one line. The differential
// tests run each level against the plain level over random lines and the
// extremes; the benchmarks time each level on a 1920-pixel line. A family
// adds its kernels here (KernelRegistry.cpp) when it adds a kernel set.
#pragma once
#include <cstddef>
#include <cstdint>

#include "transform/formatters/LineKernels.h"

namespace avci {

// One line's inputs: `pairs` pixel pairs of 16-bit samples (y holds 2 *
// pairs, cb and cr pairs samples), the component order and the policy.
struct KernelLine {
  const uint16_t* y;
  const uint16_t* cb;
  const uint16_t* cr;
  uint32_t pairs;
  uint32_t order;
  PackPolicy policy;
};

struct KernelEntry {
  const char* name;
  // Bytes the kernel writes for a line of `pairs` pairs (all planes).
  size_t (*outBytes)(uint32_t pairs);
  // Runs the kernel of level isa (the set's fallback rule applies) into out.
  void (*run)(Isa isa, const KernelLine& line, uint8_t* out);
};

// The entries, and their count.
const KernelEntry* KernelRegistry(size_t* count);

}  // namespace avci
