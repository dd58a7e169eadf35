#include "Progress.h"

#if defined(_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace orv::render
{
Progress::Progress(int64_t totalSamples, bool isEnabled, std::FILE* output)
    : total(totalSamples), enabled(isEnabled && totalSamples > 0), stream(output)
{
}

Progress::~Progress()
{
    // Leaves the terminal on a fresh line if the run stopped half-way, so an
    // error message that follows is not glued to the bar.
    if (lineOpen)
        std::fputc('\n', stream);
}

bool Progress::stderrIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void Progress::update(int64_t doneSamples)
{
    if (! enabled)
        return;
    const int percent = static_cast<int>(doneSamples * 100 / total);
    if (percent != lastPercent)
        draw(percent);
}

void Progress::finish()
{
    if (! enabled)
        return;
    if (lastPercent != 100)
        draw(100);
    std::fputc('\n', stream);
    lineOpen = false;
}

void Progress::draw(int percent)
{
    constexpr int width = 40;
    const int filled = percent * width / 100;
    char bar[width + 1];
    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stream, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush(stream);
    lastPercent = percent;
    lineOpen = true;
}
} // namespace orv::render
