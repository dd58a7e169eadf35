#pragma once

#include <cmath>

namespace orv
{
/** Cleans a sample before it is stored in a feedback path or leaves a section:
    non-finite values and values too small to matter become exactly 0, so a
    single bad sample cannot circulate for ever and decaying tails end in
    true zeros instead of denormals. */
inline float sanitize(float x) noexcept
{
    if (! std::isfinite(x) || std::fabs(x) < 1.0e-20f)
        return 0.0f;
    return x;
}
} // namespace orv
