#include "PitchShifter.h"

#include "Units.h"

#include <algorithm>
#include <cmath>

namespace orv
{
void PitchShifter::prepare(double sampleRate)
{
    // 100 ms, but never under 2048 samples, so low rates keep a usable window.
    const int32_t length = std::max(2048, samplesIn(0.1, sampleRate));
    line.prepare(length);
    window = static_cast<float>(length) * 0.5f;
    ratio = 2.0f;
    reset();
}

void PitchShifter::reset() noexcept
{
    line.clear();
    readOffset = 0.0f;
}

float PitchShifter::process(float input) noexcept
{
    if (line.empty())
        return 0.0f;

    line.write(input);

    // Reading at `ratio` times the recording speed, the taps fall behind the
    // write slot by ratio - 1 samples less each sample and wrap within the window.
    readOffset += 1.0f - ratio;
    if (readOffset >= window)
        readOffset -= window;
    else if (readOffset < 0.0f)
        readOffset += window;

    float offset2 = readOffset + 0.5f * window;
    if (offset2 >= window)
        offset2 -= window;

    const float now = line.now();
    const float tap1 = line.read(now - readOffset);
    const float tap2 = line.read(now - offset2);
    line.advance();

    // Triangles: silent at offset 0 (where a tap wraps), full half a window later.
    const float w1 = 1.0f - std::fabs(2.0f * readOffset / window - 1.0f);
    const float w2 = 1.0f - std::fabs(2.0f * offset2 / window - 1.0f);
    return w1 * tap1 + w2 * tap2;
}
} // namespace orv
