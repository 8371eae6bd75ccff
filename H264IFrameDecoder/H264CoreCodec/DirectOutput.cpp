// Placeholder until direct output lands.
#include "DirectOutput.h"

DirectOutputFn SelectDirectOutput(const UncompInfo_t*, uint32_t) { return nullptr; }
