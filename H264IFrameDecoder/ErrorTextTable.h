// The decoder's result codes 0 .. -55 and their fixed texts, both from the
// one code list of ResultCodes.h.
#pragma once
#include <cstdint>

#include "H264IFrameDecoder/H264CoreCodec/ResultCodes.h"

enum : int32_t { kErrorTextCount = 56, kErrorTextBytes = 80 };

// Entry i holds the zero-terminated text of result code -i.
extern const char ErrorTextTable[kErrorTextCount][kErrorTextBytes];

// The text of a code, or null for a code outside 0 .. -55.
const char* ErrorText(int32_t code);
