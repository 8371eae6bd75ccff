// The records the decoder engine fills and hands to the transform library
// (the output description, the per-band placement, the resampler description
// and the filter descriptor). They belong to the library, which includes
// nothing of the engine.
#pragma once
#include "transform/TransformRecords.h"
