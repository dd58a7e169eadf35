/*
 * Draws the tuner's display and the stage view that contains one, reading the live objects they
 * refer to at each paint. The stage view is repainted in two ways: its timer, running only while
 * the view is visible, watches the beat light and two switches, and refresh() is called from
 * outside for other changes. Sizes are fractions of the component's own, cut strip by strip from a
 * shrinking rectangle, so the order of the cuts is the layout.
 */
#include "StageViews.h"

#include "editor/Palette.h"

#include <cmath>

namespace orv
{
namespace
{
// The editor's palette, with brighter texts: a stage is read from afar.
const juce::Colour kBackground = palette::background;
const juce::Colour kPanel = palette::panel;
const juce::Colour kAccent = palette::accent;
const juce::Colour kText { 0xFFD8D0E0 };
const juce::Colour kDim { 0xFF6F6779 };
const juce::Colour kInTune { 0xFF5BD98A };
const juce::Colour kOff { 0xFFE06A58 };

// Half the meter's range. The tick loop in TunerView::paint has its own -50 to 50, so the two must
// change together.
constexpr double kMeterCents = 50.0;
// The beat light is lit for this share of each beat.
constexpr double kBeatLit = 0.2;
// Has to be fast enough to catch the lit part of a beat: at 120 BPM that is 0.1 s, about three
// ticks.
constexpr int kRefreshHz = 30;

juce::Font bold(float height) { return juce::Font(juce::FontOptions(height, juce::Font::bold)); }
juce::Font plain(float height) { return juce::Font(juce::FontOptions(height)); }
} // namespace

// --- The tuner ---------------------------------------------------------------

TunerView::TunerView(Tuner& tunerToShow) : tuner(tunerToShow) {}

juce::String TunerView::centsText(double cents)
{
    // Rounded before the sign is chosen, so 0.4 and -0.4 both give "0 cents", while 2.6 gives "+3
    // cents".
    const int rounded = static_cast<int>(std::lround(cents));
    return (rounded > 0 ? "+" : "") + juce::String(rounded) + " cents";
}

juce::String TunerView::footerText(double reference, bool muted)
{
    // Zeros go first, then the point: "440.0" becomes "440." and then "440". The point keeps the
    // first trim from eating the zero of 440, and 442.5 stays whole.
    return "A4 = " + juce::String(reference, 1).trimCharactersAtEnd("0").trimCharactersAtEnd(".") + " Hz"
           + (muted ? ", output muted" : "");
}

void TunerView::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const float h = area.getHeight();
    g.setColour(kPanel);
    g.fillRoundedRectangle(area, h * 0.05f);

    // The strips are measured against the full height, not what is left: at a height of 100 the
    // inset leaves 88, the footer takes 12, the meter 22 and the note gets 54.
    auto inside = area.reduced(h * 0.06f);
    auto footer = inside.removeFromBottom(h * 0.12f);
    auto meter = inside.removeFromBottom(h * 0.22f);
    // Without a reading the note shows as dashes, and the sign and the needle are left out.
    const auto& reading = tuner.reading();

    // The note, with the in-tune sign beside it.
    auto noteArea = inside;
    auto sign = noteArea.removeFromRight(noteArea.getWidth() * 0.3f);
    g.setFont(bold(noteArea.getHeight() * 0.85f));
    g.setColour(reading ? (reading->inTune() ? kInTune : kText) : kDim);
    g.drawText(reading ? reading->name : juce::String("--"), noteArea, juce::Justification::centred);
    if (reading)
    {
        const float d = std::min(sign.getHeight() * 0.45f, sign.getWidth() * 0.5f);
        const auto light = juce::Rectangle<float>(d, d).withCentre({ sign.getCentreX(), sign.getY() + sign.getHeight() * 0.35f });
        g.setColour(reading->inTune() ? kInTune : kDim);
        g.fillEllipse(light);
        g.setFont(bold(sign.getHeight() * 0.2f));
        g.drawText(reading->inTune() ? "In tune" : centsText(reading->cents),
                   sign.withTrimmedTop(sign.getHeight() * 0.65f), juce::Justification::centred);
    }

    // The meter: -50 to +50 cents, a tick every 10, the centre marked.
    g.setColour(kDim);
    const float y = meter.getCentreY();
    g.drawLine(meter.getX(), y, meter.getRight(), y, 2.0f);
    for (int c = -50; c <= 50; c += 10)
    {
        // Maps cents to a share of the width: -50 gives 0, 0 gives 0.5 and 30 gives 0.8. The
        // needle below uses the same formula, so it lines up with the ticks.
        const float x = meter.getX() + meter.getWidth() * static_cast<float>((c + kMeterCents) / (2.0 * kMeterCents));
        const float half = meter.getHeight() * (c == 0 ? 0.45f : 0.2f);
        g.drawLine(x, y - half, x, y + half, c == 0 ? 3.0f : 1.5f);
    }
    if (reading)
    {
        // Only the needle is limited: at 70 cents it rests at the right end while the text still
        // says "+70 cents".
        const double shown = juce::jlimit(-kMeterCents, kMeterCents, reading->cents);
        const float x = meter.getX() + meter.getWidth() * static_cast<float>((shown + kMeterCents) / (2.0 * kMeterCents));
        g.setColour(reading->inTune() ? kInTune : kOff);
        g.fillRoundedRectangle(juce::Rectangle<float>(meter.getHeight() * 0.18f, meter.getHeight()).withCentre({ x, y }), 2.0f);
    }

    g.setColour(kDim);
    g.setFont(plain(footer.getHeight() * 0.8f));
    g.drawText(reading ? footerText(tuner.reference(), tuner.mutes()) : "Play a string     " + footerText(tuner.reference(), tuner.mutes()),
               footer, juce::Justification::centred);
}

// --- The stage view ------------------------------------------------------------

StageView::StageView(LiveControl& liveToShow) : live(liveToShow), tunerView(liveToShow.tuner())
{
    // Holds because paint() fills the whole view first; without that fill, stale pixels would
    // show.
    setOpaque(true);
    // Added hidden; refresh() then shows it if the tuner is already on.
    addChildComponent(tunerView);
    refresh();
}

StageView::~StageView() { stopTimer(); }

float StageView::presetTextHeight(int viewHeight) { return 0.2f * static_cast<float>(viewHeight); }

bool StageView::beatLightOn(double seconds, double bpm)
{
    // Beats counted from second 0 of the clock passed in; the fraction is the place within the
    // beat. At 120 BPM, 10.05 s is beat 20.1 and lit, 10.3 s is beat 20.6 and dark.
    const double beats = seconds * bpm / 60.0;
    return beats - std::floor(beats) < kBeatLit;
}

void StageView::visibilityChanged()
{
    // A hidden stage view costs no timer ticks.
    if (isVisible())
        startTimerHz(kRefreshHz);
    else
        stopTimer();
}

void StageView::timerCallback()
{
    // The switches may move from the editor, a pedal or a preset.
    const auto now = std::tuple(beatLightOn(secondsNow(), live.tempo()), live.isSwitchOn("revFreeze"), live.isSwitchOn("echoSync"));
    // Repaints only when one of the three flips, which for the light at 120 BPM is about four
    // times a second instead of thirty.
    if (now != drawn)
    {
        // paint() takes the beat light from here rather than from the clock, so it has to be
        // stored for the repaint to show the change.
        drawn = now;
        repaint();
    }
}

void StageView::refresh()
{
    tunerView.setVisible(live.tuner().isOn());
    repaint();
}

void StageView::resized()
{
    // The tuner takes the bottom two fifths. The strips in paint() end at 58 percent of the height
    // (2 + 8 + 28 + 20), so enlarging one of them would run under the tuner.
    const auto h = getHeight();
    tunerView.setBounds(getLocalBounds().removeFromBottom(h * 2 / 5).reduced(getWidth() / 8, h / 40));
}

void StageView::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
    auto area = getLocalBounds().toFloat().reduced(getWidth() * 0.03f, getHeight() * 0.02f);
    const float h = static_cast<float>(getHeight());

    // Previous and next presets, small, at the top.
    auto neighbours = area.removeFromTop(h * 0.08f);
    g.setFont(plain(h * 0.045f));
    g.setColour(kDim);
    g.drawText("< " + live.neighbourPreset(-1), neighbours.withTrimmedRight(neighbours.getWidth() * 0.5f), juce::Justification::centredLeft);
    g.drawText(live.neighbourPreset(1) + " >", neighbours.withTrimmedLeft(neighbours.getWidth() * 0.5f), juce::Justification::centredRight);

    // The preset, as large as the width allows up to a fifth of the height.
    auto name = area.removeFromTop(h * 0.28f);
    // The asterisk marks an edited preset; without a preset name there is none, edited or not.
    const auto preset = live.presetName().isEmpty() ? juce::String("No preset") : live.presetName() + (live.presetEdited() ? " *" : "");
    g.setColour(kAccent);
    g.setFont(bold(presetTextHeight(getHeight())));
    // One line only: a long name is squeezed to as little as 0.6 of its width before it is
    // shortened.
    g.drawFittedText(preset, name.toNearestInt(), juce::Justification::centred, 1, 0.6f);

    // The tempo with its beat light, and the two switches.
    auto row = area.removeFromTop(h * 0.2f);
    // The light's diameter. Its centre lies one diameter from the left edge, so it ends at 1.5 and
    // the text can start at 2.2.
    const float light = row.getHeight() * 0.4f;
    auto tempoArea = row.removeFromLeft(row.getWidth() * 0.55f);
    g.setColour(std::get<0>(drawn) ? kAccent : kDim.darker(0.5f));
    g.fillEllipse(juce::Rectangle<float>(light, light).withCentre({ tempoArea.getX() + light, tempoArea.getCentreY() }));
    g.setColour(kText);
    g.setFont(bold(row.getHeight() * 0.4f));
    g.drawFittedText(juce::String(live.tempo(), 1) + " BPM" + (live.followingClock() ? " (clock)" : ""),
                     tempoArea.withTrimmedLeft(light * 2.2f).toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    // timerCallback() watches these same two ids. A switch added only here would not be redrawn
    // when it moves by itself.
    const std::pair<const char*, const char*> switches[] = { { "revFreeze", "FREEZE" }, { "echoSync", "SYNC" } };
    // Taken before the loop, since each removeFromLeft narrows the row.
    const float width = row.getWidth() / 2.0f;
    for (const auto& [id, label] : switches)
    {
        const auto box = row.removeFromLeft(width).reduced(width * 0.06f, row.getHeight() * 0.2f);
        const bool on = live.isSwitchOn(id);
        g.setColour(on ? kAccent : kPanel);
        g.fillRoundedRectangle(box, box.getHeight() * 0.2f);
        g.setColour(on ? kBackground : kDim);
        g.setFont(bold(box.getHeight() * 0.45f));
        g.drawFittedText(label, box.reduced(box.getHeight() * 0.1f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.6f);
    }

    // Uses the space the tuner covers when it is on.
    if (! live.tuner().isOn())
    {
        g.setColour(kDim);
        g.setFont(plain(h * 0.04f));
        g.drawText("Tuner: press U", area.removeFromBottom(h * 0.08f), juce::Justification::centred);
    }
}
} // namespace orv
