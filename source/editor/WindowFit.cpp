#include "editor/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace orv
{
juce::Rectangle<int> scaledBounds(juce::Rectangle<int> logical, float scale)
{
    return logical.transformedBy(juce::AffineTransform::scale(scale));
}

float scaleToFit(juce::Rectangle<int> logical, juce::Point<int> chrome, juce::Rectangle<int> area)
{
    const int roomX = area.getWidth() - chrome.x;
    const int roomY = area.getHeight() - chrome.y;
    if (logical.getWidth() <= roomX && logical.getHeight() <= roomY)
        return 1.0f;

    // A scaled editor placed at a fractional offset (under the notice bar, for
    // one) straddles one pixel more than its own scaled size, so one pixel of
    // room is kept free.
    const auto fits = [&](float s)
    {
        const auto shown = scaledBounds(logical, s);
        return shown.getWidth() + 1 <= roomX && shown.getHeight() + 1 <= roomY;
    };
    float scale = std::min(static_cast<float>(roomX - 1) / static_cast<float>(std::max(1, logical.getWidth())),
                           static_cast<float>(roomY - 1) / static_cast<float>(std::max(1, logical.getHeight())));
    // The product can land a hair above a whole number and be rounded up to a
    // pixel too many; step down until the rounded size fits.
    while (scale > kSmallestWindowScale && ! fits(scale))
        scale = std::nextafter(scale, 0.0f);
    return std::max(scale, kSmallestWindowScale);
}

juce::Rectangle<int> placeInside(juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    const auto limit = [](int position, int length, int start, int end)
    {
        return std::max(start, std::min(position, end - length));
    };
    return window.withPosition(limit(window.getX(), window.getWidth(), area.getX(), area.getRight()),
                               limit(window.getY(), window.getHeight(), area.getY(), area.getBottom()));
}
} // namespace orv
