/*
 * Reports a broken rule on stderr and aborts the process, and range-checks sample arrays, an empty
 * one passing.
 */
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"

namespace avcifuzz {

void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

bool AllWithin(const int16_t* samples, size_t n, int16_t lo, int16_t hi) {
  for (size_t i = 0; i < n; ++i)
    if (samples[i] < lo || samples[i] > hi) return false;
  return true;
}

}  // namespace avcifuzz
