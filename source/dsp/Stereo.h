#pragma once

#include "MathConstants.h"

namespace orv
{
/** One stereo sample, as every section's per-sample process returns it. */
struct StereoPair
{
    float left = 0.0f;
    float right = 0.0f;
};
} // namespace orv
