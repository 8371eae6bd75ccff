// Direct output of reconstructed macroblocks into the caller's buffer as
// packed 8-bit 4:2:2.
#pragma once

#include "H264CoreTypes.h"

// The writer the output format asks for, or null (no direct output).
DirectOutputFn SelectDirectOutput(const UncompInfo_t* outputFormat, uint32_t chroma_format_idc);
