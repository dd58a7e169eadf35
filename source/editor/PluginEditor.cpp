#include "editor/PluginEditor.h"
#include "editor/Palette.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace
{
const juce::Colour kBg = orv::palette::background;
const juce::Colour kPanel = orv::palette::panel;
const juce::Colour kAccent = orv::palette::accent;
const juce::Colour kRidge = orv::palette::ridge;
const juce::Colour kText = orv::palette::text;
const juce::Colour kDim = orv::palette::dim;

/** A parameter's table index, for parameterSpec<at("id")>(). */
constexpr int at(std::string_view id) { return orv::parameterIndex(id); }

const char* const kNote[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// A voice quieter than this is inaudible and takes no part in the picture.
constexpr float kAudibleLevel = 0.003f;

// A fixed pseudo-random value in [0, 1) for an integer, so that the star field
// is the same on every frame without being stored anywhere.
float hash01(std::uint32_t n) noexcept
{
    std::uint32_t x = n * 0x9E3779B1u;
    x ^= x >> 16;
    x *= 0x85EBCA77u;
    x ^= x >> 13;
    return static_cast<float>(x & 0xFFFFFFu) / 16777216.0f;
}

double wallClockSeconds()
{
    return static_cast<double>(juce::Time::getMillisecondCounter() % 3600000u) * 0.001;
}
} // namespace

//==============================================================================
LandscapeView::LandscapeView(const orv::DisplayState& shown) : clock(wallClockSeconds), proc(shown) {}

LandscapeView::~LandscapeView() = default;

juce::String LandscapeView::noteText() const
{
    const int d = proc.detectedNote.load(std::memory_order_acquire);
    if (d < 0)
        return {};
    return juce::String(kNote[d % 12]) + juce::String(d / 12 - 1);
}

juce::String LandscapeView::statusText() const
{
    int count = 0;
    for (const auto& level : proc.voiceLevels)
        if (level.load(std::memory_order_acquire) > kAudibleLevel)
            ++count;
    return juce::String(count) + " voice" + (count == 1 ? "" : "s") + " in the landscape";
}

void LandscapeView::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float iw = std::max(0.0f, w - 16.0f);
    const float ih = std::max(0.0f, h - 16.0f);
    const float base = ih + 8.0f;
    const float t = static_cast<float>(clock ? clock() : wallClockSeconds());
    const float a = proc.inputActivity.load(std::memory_order_acquire);

    // Sky.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF191327), 0.0f, 0.0f,
                                           juce::Colour(0xFF0B0812), 0.0f, h, false));
    g.fillRoundedRectangle({ 0.0f, 0.0f, w, h }, 8.0f);

    // Stars keep fixed places in the upper 55 % of the inner area; the hash
    // offsets (0 for x, 137 for y, 91 for size, 51 for speed) decorrelate them.
    for (int i = 0; i < 42; ++i)
    {
        const auto n = static_cast<std::uint32_t>(i);
        const float speed = hash01(n + 51) * 2.2f + 0.6f;
        const float twinkle = 0.5f + 0.5f * std::sin(t * speed + static_cast<float>(i));
        const float alpha = (0.35f + 0.65f * a) * (0.12f + 0.55f * twinkle);
        const float x = 8.0f + hash01(n) * iw;
        const float y = 8.0f + hash01(n + 137) * ih * 0.55f;
        const float size = hash01(n + 91) * 1.4f + 0.8f;
        g.setColour(juce::Colours::white.withAlpha(alpha));
        g.fillEllipse({ x, y, size, size });
    }

    // Moon with three halos, 46 pixels left of the inner right edge.
    const float cx = iw - 38.0f;
    const float g9 = a * 0.09f;
    g.setColour(kAccent.withAlpha(g9 / 3.0f + 0.05f));
    g.fillEllipse({ cx - 32.0f, 2.0f, 64.0f, 64.0f });
    g.setColour(kAccent.withAlpha(g9 * 0.5f + 0.05f));
    g.fillEllipse({ cx - 25.0f, 9.0f, 50.0f, 50.0f });
    g.setColour(kAccent.withAlpha(g9 + 0.05f));
    g.fillEllipse({ cx - 18.0f, 16.0f, 36.0f, 36.0f });
    g.setColour(juce::Colour(0xFFE8DCC8).withAlpha(0.75f + 0.25f * a));
    g.fillEllipse({ cx - 11.0f, 23.0f, 22.0f, 22.0f });

    // Wind streaks: each starts wholly left of the view and restarts once it
    // has passed the right edge, at 30, 44, 58, 72 and 86 pixels per second.
    const float windActivity = proc.windActivity.load(std::memory_order_acquire);
    if (windActivity > 0.01f)
    {
        g.setColour(juce::Colours::white.withAlpha(0.03f + 0.1f * windActivity));
        for (int k = 0; k < 5; ++k)
        {
            const float kf = static_cast<float>(k);
            const float y = 8.0f + ih * (0.18f + 0.14f * kf);
            const float x = std::fmod(t * (30.0f + 14.0f * kf), iw + 80.0f) + 8.0f - 60.0f;
            g.drawLine(x, y, x + 46.0f, y - 2.0f, 1.0f);
        }
    }

    // Terrain: one Gaussian hill per audible voice. A semitone moves a hill by
    // a sixtieth of the width, note 58 sits in the middle.
    constexpr int points = 128;
    std::array<float, points> profile {};
    float total = 0.0f;
    for (size_t k = 0; k < proc.voiceLevels.size(); ++k)
    {
        const float level = proc.voiceLevels[k].load(std::memory_order_acquire);
        const int note = proc.voiceNotes[k].load(std::memory_order_acquire);
        if (level < kAudibleLevel || note < 0)
            continue;
        const float centre = juce::jlimit(0.02f, 0.98f, static_cast<float>(note - 28) / 60.0f);
        for (int i = 0; i < points; ++i)
        {
            const float x = static_cast<float>(i) / 127.0f;
            const float z = (x - centre) / 0.055f;
            profile[static_cast<size_t>(i)] += level * std::exp(-0.5f * z * z);
        }
        total += level;
    }

    juce::Path terrain;
    terrain.startNewSubPath(8.0f, base);
    for (int i = 0; i < points; ++i)
    {
        const float x = static_cast<float>(i) / 127.0f;
        const float height = juce::jlimit(0.0f, 0.9f,
                                          0.05f + 0.03f * std::sin(9.4f * x)
                                              + 0.02f * std::sin(23.7f * x + 1.7f)
                                              + 0.55f * profile[static_cast<size_t>(i)]);
        terrain.lineTo(8.0f + x * iw, base - height * ih);
    }
    terrain.lineTo(iw + 8.0f, base);
    terrain.closeSubPath();

    g.setColour(juce::Colour(0xFF231A2E));
    g.fillPath(terrain);

    // The ridge warms from violet to amber as the voices grow, fully amber
    // from a summed level of 2.5.
    const float warm = juce::jlimit(0.0f, 1.0f, 0.4f * total);
    g.setColour(kRidge.interpolatedWith(kAccent, warm).withAlpha(0.8f));
    g.strokePath(terrain, juce::PathStrokeType(1.4f));

    const auto note = noteText();
    if (note.isNotEmpty())
    {
        g.setColour(juce::Colours::white.withAlpha(0.85f));
        g.setFont(juce::FontOptions(20.0f, juce::Font::bold));
        g.drawText(note, juce::Rectangle<float> { 10.0f, 8.0f, 70.0f, 22.0f },
                   juce::Justification::left, true);
    }

    g.setColour(kText);
    g.setFont(juce::FontOptions(11.0f));
    g.drawText(statusText(),
               juce::Rectangle<float> { 10.0f, static_cast<float>(static_cast<int>(base - 16.0f)), 220.0f, 14.0f },
               juce::Justification::left, true);
}

//==============================================================================
OrvantaEditor::OrvantaEditor(OrvantaProcessor& p)
    : juce::AudioProcessorEditor(p), content(p.parameterObjects(), p)
{
    addAndMakeVisible(content);
    setSize(logicalWidth, logicalHeight);
}

OrvantaEditor::~OrvantaEditor() = default;

void OrvantaEditor::resized() { content.setBounds(getLocalBounds()); }

//==============================================================================
EditorPanel::EditorPanel(const orv::ParameterObjects& parameterObjects, const orv::DisplayState& playing)
    : parameters(parameterObjects), shown(playing), view(playing)
{
    addAndMakeVisible(view);

    // The two long headers separate their parts by two spaces, a middle dot
    // and two spaces.
    landscapeHeader = addHeader(juce::String::fromUTF8("LANDSCAPE  \xc2\xb7  notes become terrain"));
    atmosphereHeader = addHeader("ATMOSPHERE");
    rotaryHeader = addHeader("ROTARY");
    echoHeader = addHeader(juce::String::fromUTF8("ECHOREC  \xc2\xb7  multi-head drum echo"));
    spaceHeader = addHeader("SPACE");
    masterHeader = addHeader("MASTER");

    bloomKnob = addKnob(orv::parameterSpec<at("bloom")>());
    riseKnob = addKnob(orv::parameterSpec<at("rise")>());
    lingerKnob = addKnob(orv::parameterSpec<at("linger")>());
    warmthKnob = addKnob(orv::parameterSpec<at("warmth")>());
    evolveKnob = addKnob(orv::parameterSpec<at("evolve")>());
    spreadKnob = addKnob(orv::parameterSpec<at("spread")>());
    sparkleKnob = addKnob(orv::parameterSpec<at("sparkle")>());
    windKnob = addKnob(orv::parameterSpec<at("wind")>());
    turbulenceKnob = addKnob(orv::parameterSpec<at("turbulence")>());
    rotaryMixKnob = addKnob(orv::parameterSpec<at("rotaryMix")>());
    rotarySpeedKnob = addKnob(orv::parameterSpec<at("rotarySpeed")>());
    echoMixKnob = addKnob(orv::parameterSpec<at("echoMix")>());
    echoTimeKnob = addKnob(orv::parameterSpec<at("echoTime")>());
    echoSustainKnob = addKnob(orv::parameterSpec<at("echoSustain")>());
    echoToneKnob = addKnob(orv::parameterSpec<at("echoTone")>());
    echoHeadsKnob = addKnob(orv::parameterSpec<at("echoHeads")>());
    revMixKnob = addKnob(orv::parameterSpec<at("revMix")>());
    revSizeKnob = addKnob(orv::parameterSpec<at("revSize")>());
    revDecayKnob = addKnob(orv::parameterSpec<at("revDecay")>());
    revShimmerKnob = addKnob(orv::parameterSpec<at("revShimmer")>());
    guitarLvlKnob = addKnob(orv::parameterSpec<at("guitarLvl")>());
    mixKnob = addKnob(orv::parameterSpec<at("mix")>());
    outGainKnob = addKnob(orv::parameterSpec<at("outGain")>());

    // Item i (ID i + 1) stands for choice index i of the division parameter.
    divCombo.box.addItemList(juce::StringArray(orv::kEchoDivisions, static_cast<int>(std::size(orv::kEchoDivisions))), 1);
    divCombo.box.setColour(juce::ComboBox::backgroundColourId, kPanel);
    addAndMakeVisible(divCombo.box);
    divCombo.attachment = std::make_unique<juce::ComboBoxParameterAttachment>(
        parameterFor(orv::parameterSpec<at("echoDiv")>()), divCombo.box);

    addToggle(syncButton, syncAttachment, orv::parameterSpec<at("echoSync")>());
    addToggle(freezeButton, freezeAttachment, orv::parameterSpec<at("revFreeze")>());

    setSize(logicalWidth, logicalHeight);
    startTimer(33);
}

EditorPanel::~EditorPanel()
{
    stopTimer();
}

juce::RangedAudioParameter& EditorPanel::parameterFor(const orv::ParameterSpec& spec) const
{
    return *parameters[static_cast<size_t>(&spec - orv::kParameters)];
}

juce::Label* EditorPanel::addHeader(const juce::String& text)
{
    auto header = std::make_unique<juce::Label>();
    header->setText(text, juce::dontSendNotification);
    header->setFont(juce::FontOptions(11.0f, juce::Font::bold));
    header->setColour(juce::Label::textColourId, kAccent);
    addAndMakeVisible(*header);
    headers.push_back(std::move(header));
    return headers.back().get();
}

EditorPanel::Knob* EditorPanel::addKnob(const orv::ParameterSpec& parameter)
{
    auto knob = std::make_unique<Knob>();

    auto& slider = knob->slider;
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 64, 15);
    slider.setColour(juce::Slider::rotarySliderFillColourId, kAccent);
    slider.setColour(juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(slider);

    auto& label = knob->label;
    label.setText(parameter.name, juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
    label.setFont(juce::FontOptions(11.5f));
    label.setColour(juce::Label::textColourId, kText);
    addAndMakeVisible(label);

    // The attachment brings the parameter's range, skew, texts and the
    // double-click return to its default, and sets the current value.
    knob->attachment = std::make_unique<juce::SliderParameterAttachment>(parameterFor(parameter), slider, nullptr);

    knobs.push_back(std::move(knob));
    return knobs.back().get();
}

void EditorPanel::addToggle(juce::ToggleButton& button, std::unique_ptr<juce::ButtonParameterAttachment>& attachment,
                            const orv::ParameterSpec& parameter)
{
    button.setColour(juce::ToggleButton::textColourId, kText);
    addAndMakeVisible(button);
    attachment = std::make_unique<juce::ButtonParameterAttachment>(parameterFor(parameter), button, nullptr);
}

float EditorPanel::levelFillWidth(float peak) noexcept
{
    // Written so that NaN falls into the empty case.
    if (! (peak > 0.0f))
        return 0.0f;
    return std::min(peak, 1.0f) * 110.0f;
}

void EditorPanel::paint(juce::Graphics& g)
{
    const float width = static_cast<float>(getWidth());

    g.fillAll(kBg);

    g.setColour(juce::Colours::white);
    g.setFont(juce::FontOptions(22.0f, juce::Font::bold));
    g.drawText("Orvanta", juce::Rectangle<float> { 14.0f, 8.0f, 200.0f, 26.0f },
               juce::Justification::left, true);

    g.setColour(kAccent);
    g.setFont(juce::FontOptions(11.0f));
    g.drawText("guitar into landscape", juce::Rectangle<float> { 112.0f, 15.0f, 240.0f, 16.0f },
               juce::Justification::left, true);

    const float peak = shown.outputPeak.load(std::memory_order_acquire);
    g.setColour(kDim);
    g.fillRoundedRectangle({ width - 130.0f, 16.0f, 110.0f, 6.0f }, 2.0f);
    g.setColour(kAccent);
    g.fillRoundedRectangle({ width - 130.0f, 16.0f, levelFillWidth(peak), 6.0f }, 2.0f);
}

void EditorPanel::timerCallback()
{
    view.repaint();
    // Only the strip around the level bar; the rest of the surface is static.
    repaint(getWidth() - 140, 10, 130, 18);
}

void EditorPanel::layoutRow(juce::Rectangle<int> row, std::initializer_list<Knob*> rowKnobs)
{
    const int columnWidth = row.getWidth() / static_cast<int>(rowKnobs.size());
    for (auto* knob : rowKnobs)
    {
        auto cell = row.removeFromLeft(columnWidth).reduced(5, 0);
        knob->label.setBounds(cell.removeFromTop(14));
        knob->slider.setBounds(cell);
    }
}

void EditorPanel::resized()
{
    constexpr int headerHeight = 18;
    constexpr int rowHeight = 78;
    constexpr int bandGap = 6;
    constexpr int toggleHeight = 24;
    constexpr int toggleMargin = 8;

    auto area = getLocalBounds().reduced(12, 12);
    area.removeFromTop(28); // title, subtitle and level bar are painted here
    view.setBounds(area.removeFromTop(170));
    area.removeFromTop(8);

    landscapeHeader->setBounds(area.removeFromTop(headerHeight));
    auto row = area.removeFromTop(rowHeight);
    // The echo band reuses the landscape band's seven columns so that its
    // knobs line up under the ones above.
    const int col7 = row.getWidth() / 7;
    layoutRow(row, { bloomKnob, riseKnob, lingerKnob, warmthKnob, evolveKnob, spreadKnob, sparkleKnob });

    area.removeFromTop(bandGap);
    auto strip = area.removeFromTop(headerHeight);
    atmosphereHeader->setBounds(strip.removeFromLeft(strip.getWidth() / 2));
    rotaryHeader->setBounds(strip);
    row = area.removeFromTop(rowHeight);
    layoutRow(row.removeFromLeft(row.getWidth() / 2), { windKnob, turbulenceKnob });
    layoutRow(row, { rotaryMixKnob, rotarySpeedKnob });

    area.removeFromTop(bandGap);
    echoHeader->setBounds(area.removeFromTop(headerHeight));
    row = area.removeFromTop(rowHeight);
    layoutRow(row.removeFromLeft(col7 * 5),
              { echoMixKnob, echoTimeKnob, echoSustainKnob, echoToneKnob, echoHeadsKnob });
    syncButton.setBounds(row.removeFromLeft(col7).withSizeKeepingCentre(col7 - toggleMargin, toggleHeight));
    divCombo.box.setBounds(row.removeFromLeft(col7).withSizeKeepingCentre(col7 - toggleMargin, toggleHeight));

    area.removeFromTop(bandGap);
    spaceHeader->setBounds(area.removeFromTop(headerHeight));
    row = area.removeFromTop(rowHeight);
    const int col5 = row.getWidth() / 5;
    layoutRow(row.removeFromLeft(col5 * 4), { revMixKnob, revSizeKnob, revDecayKnob, revShimmerKnob });
    freezeButton.setBounds(row.removeFromLeft(col5).withSizeKeepingCentre(col5 - toggleMargin, toggleHeight));

    area.removeFromTop(bandGap);
    masterHeader->setBounds(area.removeFromTop(headerHeight));
    row = area.removeFromTop(rowHeight);
    // Three sevenths of the full editor width, not of the inner width: the
    // master knobs deliberately do not follow the columns above.
    layoutRow(row.removeFromLeft(getWidth() * 3 / 7), { guitarLvlKnob, mixKnob, outGainKnob });
}
