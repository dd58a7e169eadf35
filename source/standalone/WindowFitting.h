#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace orv
{
/** Keeps the standalone's window wholly on its screen: on a screen too small
    for it the editor is drawn at a smaller scale, and the window is placed on
    the screen wherever it was left (the rules are in editor/WindowFit.h).
    Message thread only. */
class WindowFitting
{
public:
    /** The editor shown in the window, or nullptr while there is none. */
    using EditorGetter = std::function<juce::AudioProcessorEditor*()>;

    WindowFitting(juce::Component& window, EditorGetter editor);

    /** At opening, after the wrapper has placed the window for the editor at
        full size: fits it to the screen it was left on (the saved position)
        or the main screen, and places it there. */
    void fitAtOpening(std::optional<juce::Point<int>> savedPosition);

    /** The content grew or shrank (the "Audio input is muted" bar came or
        went): the editor's scale follows so that the window still fits. */
    void contentChanged();

    /** The window's position as the wrapper saved it, if it did. */
    static std::optional<juce::Point<int>> savedPosition(const juce::PropertySet* settings);

private:
    void fitInto(juce::Rectangle<int> area);

    juce::Component& window;
    EditorGetter editor;
    // Set while this rescales the editor, whose resizing calls back into
    // contentChanged().
    bool fitting = false;
};
} // namespace orv
