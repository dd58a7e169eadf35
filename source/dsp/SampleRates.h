#pragma once

namespace orv
{
/** The sample rates the sections are made for. Below the lowest, the delay
    lines, filters and the pitch analysis shrink until they play no finite
    sound; above the highest, the buffers grow past any use. Whatever hands
    the processor a rate checks it against these: the LV2 plug-in's
    instantiate refuses another rate, and the render tool refuses a WAV file
    at one. */
constexpr double kLowestSampleRate = 8000.0;
constexpr double kHighestSampleRate = 768000.0;
} // namespace orv
