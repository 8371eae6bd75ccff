/*
 * Expands the one code list twice, into values checked at compile time and into the text table, so
 * that a lookup only negates the code.
 */
#include "ErrorTextTable.h"

namespace {

// The rows of the code list run 0, -1, -2, ... so that entry i is code -i.
constexpr int32_t kListedValues[] = {
#define AVCI_RESULT_VALUE(name, value, text) value,
    AVCI_RESULT_CODES(AVCI_RESULT_VALUE)
#undef AVCI_RESULT_VALUE
};
constexpr bool ListedInOrder() {
  for (int32_t i = 0; i < kErrorTextCount; ++i)
    if (kListedValues[i] != -i) return false;
  return true;
}
// A shorter list would still compile into the table, leaving empty texts at its end.
static_assert(sizeof(kListedValues) / sizeof(kListedValues[0]) == kErrorTextCount, "one text per code");
static_assert(ListedInOrder(), "the code list runs from 0 down without a gap");

}  // namespace

const char ErrorTextTable[kErrorTextCount][kErrorTextBytes] = {
#define AVCI_RESULT_TEXT(name, value, text) text,
    AVCI_RESULT_CODES(AVCI_RESULT_TEXT)
#undef AVCI_RESULT_TEXT
};

const char* ErrorText(int32_t code) {
  // Code -55 reads the last entry, -56 gives null; testing first also keeps the negation from
  // overflowing.
  if (code > 0 || code <= -kErrorTextCount) return nullptr;
  return ErrorTextTable[-code];
}
