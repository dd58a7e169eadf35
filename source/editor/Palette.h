#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of Orvanta's night landscape, shared by the editor and the
// views the standalone app shows in its place (the stage view).
namespace orv::palette
{
inline const juce::Colour background { 0xFF100D16 };
inline const juce::Colour panel { 0xFF0A0810 };
inline const juce::Colour accent { 0xFFE0A458 };
inline const juce::Colour ridge { 0xFF8A6FB8 };
inline const juce::Colour text { 0xFF8F8798 };
inline const juce::Colour dim { 0xFF2A2434 };
} // namespace orv::palette
