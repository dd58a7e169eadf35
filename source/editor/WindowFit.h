#pragma once

#include <juce_graphics/juce_graphics.h>

// How the standalone's window meets a screen that may be smaller than it. The
// editor keeps its logical size and layout; only the scale at which it is
// drawn and the place of the window change.
namespace orv
{
// Below half size the smallest texts become unreadable; a window that would
// need less is drawn at this scale and may overhang the screen's far edges.
constexpr float kSmallestWindowScale = 0.5f;

// Pixels on screen of a logical size drawn at a scale, rounded up exactly as
// JUCE rounds a transformed component's bounds.
juce::Rectangle<int> scaledBounds(juce::Rectangle<int> logical, float scale);

// The largest scale, never above 1, at which `logical` plus the unscaled
// `chrome` around it (title bar, borders, a notice bar) fits inside `area`,
// keeping one pixel spare for an editor placed at a fractional offset.
float scaleToFit(juce::Rectangle<int> logical, juce::Point<int> chrome, juce::Rectangle<int> area);

// `window` moved as little as needed to lie wholly inside `area`. A window
// larger than the area keeps its top left corner, where the title bar and the
// Options button are, on screen.
juce::Rectangle<int> placeInside(juce::Rectangle<int> window, juce::Rectangle<int> area);
} // namespace orv
