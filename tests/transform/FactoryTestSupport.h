// Test support of the factory tests: which class the factory made.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "transform/Formatter.h"

namespace factorytest {

// f is the plain class when the factory was set to the plain forms, the
// SIMD class otherwise; the class pointers only name the two classes.
template <class Plain, class Simd>
void ExpectMadeClass(const CDCTOutputFormatter& f, bool plainForms, uint32_t type, const Plain*,
                     const Simd*) {
  if (plainForms) {
    EXPECT_NE(dynamic_cast<const Plain*>(&f), nullptr) << type;
  } else {
    EXPECT_NE(dynamic_cast<const Simd*>(&f), nullptr) << type;
  }
}

}  // namespace factorytest
