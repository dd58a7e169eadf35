#include "WindowFitting.h"

#include "editor/WindowFit.h"

namespace orv
{
WindowFitting::WindowFitting(juce::Component& windowToFit, EditorGetter getEditor)
    : window(windowToFit), editor(std::move(getEditor))
{
}

std::optional<juce::Point<int>> WindowFitting::savedPosition(const juce::PropertySet* settings)
{
    // Same keys and the same "not saved" marker as the wrapper uses.
    constexpr int notSaved = -100;
    if (settings != nullptr)
    {
        const int x = settings->getIntValue("windowX", notSaved);
        const int y = settings->getIntValue("windowY", notSaved);
        if (x != notSaved && y != notSaved)
            return juce::Point<int> { x, y };
    }
    return std::nullopt;
}

void WindowFitting::fitAtOpening(std::optional<juce::Point<int>> saved)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return;
    const auto* display = saved ? displays.getDisplayForRect(window.getBounds().withPosition(*saved))
                                : displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    const auto area = display->userArea;
    fitInto(area);
    const auto start = saved ? *saved : area.getCentre() - juce::Point<int>(window.getWidth() / 2, window.getHeight() / 2);
    window.setBounds(placeInside(window.getBounds().withPosition(start), area));
}

void WindowFitting::contentChanged()
{
    if (fitting)
        return;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getBounds()))
    {
        fitInto(display->userArea);
        window.setBounds(placeInside(window.getBounds(), display->userArea));
    }
}

// Scales the editor so that the whole window (title bar, borders, notice bar
// and editor) fits inside the area. The editor's layout stays at its logical
// size; JUCE draws it through the same transform a plug-in host's scale
// factor uses.
void WindowFitting::fitInto(juce::Rectangle<int> area)
{
    auto* shownEditor = editor();
    if (shownEditor == nullptr)
        return;

    const juce::ScopedValueSetter<bool> guard(fitting, true);
    // What surrounds the editor is measured rather than assumed: it depends
    // on the look and feel, the platform and the notice bar.
    const auto shown = shownEditor->getBoundsInParent();
    const juce::Point<int> chrome { window.getWidth() - shown.getWidth(), window.getHeight() - shown.getHeight() };
    const float fitted = scaleToFit(shownEditor->getLocalBounds(), chrome, area);
    // The editor's transform is nothing but this scale (or none, for an
    // editor the wrapper has just created).
    if (! juce::exactlyEqual(fitted, shownEditor->getTransform().mat00))
        shownEditor->setScaleFactor(fitted);
}
} // namespace orv
