/*
 * Shows LiveControl's state in the title bar and in a list of bindings, and turns clicks and typed
 * text into calls on it. Neither view keeps a copy of that state: refresh() reads it again, so it
 * has to be called after each change. The static text functions hold the wording and the parsing,
 * apart from any component. Rows of the list are reused, and each Clear button acts on the index
 * its row was last given.
 */
#include "LiveViews.h"

#include "Parameters.h"

namespace orv
{
namespace
{
constexpr int kTapWidth = 44;
constexpr int kToggleWidth = 54;
constexpr int kTempoWidth = 170;
constexpr int kGap = 6;

// One line of the bindings list. The list box reuses rows, so show() replaces the text and the
// click handler together; otherwise Clear could act on an earlier binding.
class MappingRow final : public juce::Component
{
public:
    MappingRow() { addAndMakeVisible(text); addAndMakeVisible(clear); }

    void show(const juce::String& description, std::function<void()> onClear)
    {
        text.setText(description, juce::dontSendNotification);
        clear.onClick = std::move(onClear);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced(2);
        clear.setBounds(area.removeFromRight(60));
        text.setBounds(area);
    }

private:
    juce::Label text;
    juce::TextButton clear { "Clear" };
};
} // namespace

LiveStrip::LiveStrip(LiveControl& liveToShow) : live(liveToShow)
{
    preset.setJustificationType(juce::Justification::centredLeft);
    preset.setTooltip("The current preset; a star once a control has moved");
    addAndMakeVisible(preset);

    tempo.setJustificationType(juce::Justification::centredRight);
    // One or two clicks open the editor. The last argument keeps the typed text when the field
    // loses focus, so leaving it applies the tempo.
    tempo.setEditable(true, true, false);
    tempo.setTooltip("Click to type a tempo (" + tempoRangeText() + " BPM); press T or Tap to tap one");
    tempo.onTextChange = [this] {
        // A refused entry would stay on show, so the real tempo is put back. The delay lets the
        // label finish its own change first, and the safe pointer covers a strip deleted
        // meanwhile.
        if (! applyTypedTempo(live, tempo.getText()))
            juce::Timer::callAfterDelay(0, [safe = juce::Component::SafePointer<LiveStrip>(this)] {
                if (safe != nullptr)
                    safe->refresh();
            });
    };
    tempo.onEditorShow = [this] {
        if (auto* editor = tempo.getCurrentTextEditor())
        {
            // The editor gets the bare number, because the label's "120.0 BPM (MIDI clock)" would
            // be refused by readTypedNumber().
            editor->setText(juce::String(live.tempo(), 1), false);
            editor->selectAll();
        }
    };
    addAndMakeVisible(tempo);

    tapButton.setTooltip("Tap the tempo (or press T)");
    // Taps are timed at the press, since the length of the hold would otherwise shift them.
    tapButton.setTriggeredOnMouseDown(true);
    tapButton.onClick = [this] { live.tap(secondsNow()); };
    addAndMakeVisible(tapButton);

    // Lit while on.
    for (auto* toggle : { &tunerButton, &stageButton })
        toggle->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFFE0A458).withAlpha(0.6f));
    tunerButton.setTooltip("The tuner (or press U)");
    tunerButton.onClick = [this] { live.toggleTuner(); };
    addAndMakeVisible(tunerButton);
    stageButton.setTooltip("The stage view: the preset, tempo and tuner, large (or press S)");
    stageButton.onClick = [this] { live.toggleStageView(); };
    addAndMakeVisible(stageButton);
    refresh();
}

std::optional<double> readTypedNumber(const juce::String& typed, const juce::String& unit)
{
    auto text = typed.trim();
    if (text.endsWithIgnoreCase(unit))
        text = text.dropLastCharacters(unit.length()).trim();
    // The first and last point must be the same one: "1.2.3" has them at 1 and 3 and fails, while
    // "96" has none, gives -1 twice and passes. Signs, exponents and a decimal comma fail the
    // character test.
    if (text.isEmpty() || ! text.containsOnly("0123456789.") || text.indexOfChar('.') != text.lastIndexOfChar('.'))
        return std::nullopt;
    return text.getDoubleValue();
}

bool LiveStrip::applyTypedTempo(LiveControl& live, const juce::String& typed)
{
    const auto bpm = readTypedNumber(typed, "bpm");
    return bpm && live.setTypedTempo(*bpm);
}

juce::String LiveStrip::tempoText(double bpm, bool fromClock)
{
    return juce::String(bpm, 1) + " BPM" + (fromClock ? " (MIDI clock)" : "");
}

juce::String LiveStrip::presetText(const juce::String& name, bool edited, const juce::String& learning)
{
    // While learning, the prompt takes the place of the preset's name.
    if (learning.isNotEmpty())
        return "Move a pedal for " + MappingList::targetName(learning) + "...";
    if (name.isEmpty())
        return "No preset";
    return name + (edited ? " *" : "");
}

void LiveStrip::refresh()
{
    preset.setText(presetText(live.presetName(), live.presetEdited(), live.mapper().learningTarget().value_or(juce::String())),
                   juce::dontSendNotification);
    // A refresh must not overwrite what the player is typing.
    if (! tempo.isBeingEdited())
        tempo.setText(tempoText(live.tempo(), live.followingClock()), juce::dontSendNotification);
    // Without dontSendNotification, setting the state could act as a click and toggle the tuner
    // again.
    tunerButton.setToggleState(live.tuner().isOn(), juce::dontSendNotification);
    stageButton.setToggleState(live.stageViewShown(), juce::dontSendNotification);
}

void LiveStrip::placeIn(juce::Rectangle<int> titleBar, int leftEdge, int titleWidth)
{
    const int centre = titleBar.getCentreX();
    setBounds(titleBar.withLeft(leftEdge).reduced(0, 3));
    // The gap is stored in the strip's own coordinates. With a bar from 0 to 1000, a left edge of
    // 100 and a title 200 wide, the title covers 400 to 600, so the gap runs from 300 to 500.
    gapLeft = centre - titleWidth / 2 - getX();
    gapRight = centre + titleWidth / 2 - getX();
    // setBounds() lays out before the gap is known, and not at all if the size is unchanged, so
    // the layout is run again here.
    resized();
}

void LiveStrip::resized()
{
    auto area = getLocalBounds();
    // The controls want 340 pixels: two toggles and Tap with their gaps take 170, the tempo 170.
    // In a strip 900 wide they start at 560. If the title reaches 600 they start at 606, and the
    // tempo alone shrinks, to 124.
    auto right = area.withLeft(juce::jmax(gapRight + kGap, area.getRight() - 2 * (kToggleWidth + kGap) - kTapWidth - kGap - kTempoWidth));
    stageButton.setBounds(right.removeFromRight(kToggleWidth));
    right.removeFromRight(kGap);
    tunerButton.setBounds(right.removeFromRight(kToggleWidth));
    right.removeFromRight(kGap);
    tapButton.setBounds(right.removeFromRight(kTapWidth));
    right.removeFromRight(kGap);
    tempo.setBounds(right);
    // The preset's name ends before the title; the limit keeps its width from going negative in a
    // narrow bar.
    preset.setBounds(area.withRight(juce::jmax(area.getX(), gapLeft - kGap)));
}

// --- The list of bindings ---------------------------------------------------

juce::String MappingList::targetName(const juce::String& target)
{
    // Live actions are tried first, then parameters. A target that is neither is shown by its raw
    // ID.
    for (const auto& action : kLiveActions)
        if (target == action.id)
            return action.name;
    const int index = parameterIndex(target.toStdString());
    return index >= 0 ? juce::String(kParameters[index].name) : target;
}

juce::String MappingList::describe(const MidiBinding& binding)
{
    auto text = binding.source.describe() + "  ->  " + targetName(binding.target);
    // Only switch parameters get a suffix; live actions and continuous controls have none.
    if (parameterIndex(binding.target.toStdString()) >= 0 && MidiMapper::isSwitchTarget(binding.target))
        text << (binding.latching ? " (latching)" : " (momentary)");
    return text;
}

MappingList::MappingList(LiveControl& liveToShow) : live(liveToShow)
{
    list.setRowHeight(28);
    addAndMakeVisible(list);
    clearAll.onClick = [this] { live.clearBindings(); refresh(); };
    addAndMakeVisible(clearAll);
    empty.setText("No MIDI bindings yet: choose Options > MIDI learn, then move a pedal.", juce::dontSendNotification);
    empty.setJustificationType(juce::Justification::centred);
    addChildComponent(empty);
    setSize(460, 300);
    refresh();
}

void MappingList::refresh()
{
    list.updateContent();
    list.repaint();
    empty.setVisible(getNumRows() == 0);
    clearAll.setEnabled(getNumRows() > 0);
}

void MappingList::resized()
{
    auto area = getLocalBounds().reduced(8);
    clearAll.setBounds(area.removeFromBottom(28).removeFromRight(100));
    area.removeFromBottom(8);
    list.setBounds(area);
    empty.setBounds(area);
}

int MappingList::getNumRows()
{
    return static_cast<int>(live.mapper().bindings().size());
}

juce::Component* MappingList::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    auto* view = dynamic_cast<MappingRow*>(existing);
    if (view == nullptr)
    {
        // The list box hands over ownership of the old component, so one that cannot be reused
        // must be deleted here.
        delete existing;
        view = new MappingRow();
    }
    // The list box can ask for rows past the end, which get an empty, hidden row. The handler
    // captures the index by value, and removing a binding moves the later ones up: without row 1
    // of three, row 2 becomes row 1. The refresh that follows gives each visible row its new
    // index.
    if (row >= 0 && row < getNumRows())
        view->show(describe(live.mapper().bindings()[static_cast<size_t>(row)]), [this, row] {
            live.removeBinding(row);
            // Not from inside the row's own click: the refresh may delete it.
            juce::Timer::callAfterDelay(0, [safe = juce::Component::SafePointer<MappingList>(this)] {
                if (safe != nullptr)
                    safe->refresh();
            });
        });
    else
        view->show({}, {});
    view->setVisible(row >= 0 && row < getNumRows());
    return view;
}
} // namespace orv
