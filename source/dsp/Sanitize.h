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

/** The loudest input sample taken as it is: 100 dB over full scale, far past
    anything an audio interface delivers. Louder finite samples (a broken
    host can send values near the float limit) are limited to it, so that
    the mono sum, the detector's energies and every mix stay finite. */
constexpr float kInputLimit = 1.0e5f;

/** An input sample as the processor takes it: a non-finite value is silence
    (one NaN would otherwise stick in the follower and the delay lines), and
    a finite one is limited to ±kInputLimit. Ordinary signals pass unchanged. */
inline float saneInput(float x) noexcept
{
    if (! std::isfinite(x))
        return 0.0f;
    return x > kInputLimit ? kInputLimit : (x < -kInputLimit ? -kInputLimit : x);
}
} // namespace orv
