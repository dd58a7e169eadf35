#include "editor/PluginEditor.h"
#include "editor/Palette.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace
{
const juce::Colour kBg = orv::palette::background;
const juce::Colour kAccent = orv::palette::accent;
const juce::Colour kRidge = orv::palette::ridge;
const juce::Colour kText = orv::palette::text;
const juce::Colour kDim = orv::palette::dim;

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
OrvantaEditor::OrvantaEditor(juce::AudioProcessor& owner, const orv::ParameterObjects& parameters,
                             const orv::DisplayState& shown)
    : juce::AudioProcessorEditor(owner), content(parameters, shown)
{
    addAndMakeVisible(content);
    setSize(logicalWidth, logicalHeight);
}

OrvantaEditor::~OrvantaEditor() = default;

void OrvantaEditor::resized() { content.setBounds(getLocalBounds()); }

//==============================================================================
namespace
{
/** Every row of the table with the parameter object its control attaches to. */
std::vector<orv::ParameterRow> tableRows(const orv::ParameterObjects& parameters)
{
    std::vector<orv::ParameterRow> rows;
    for (size_t k = 0; k < std::size(orv::kParameters); ++k)
        rows.push_back({ orv::kParameters[k], *parameters[k] });
    return rows;
}
} // namespace

EditorPanel::EditorPanel(const orv::ParameterObjects& parameterObjects, const orv::DisplayState& playing)
    : shown(playing), view(playing), controls(*this, tableRows(parameterObjects))
{
    // The view is the first child, behind the controls.
    addAndMakeVisible(view, 0);
    setSize(logicalWidth, logicalHeight);
    startTimer(33);
}

EditorPanel::~EditorPanel()
{
    stopTimer();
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

void EditorPanel::resized()
{
    auto area = getLocalBounds().reduced(12, 12);
    area.removeFromTop(28); // title, subtitle and level bar are painted here
    view.setBounds(area.removeFromTop(170));
    area.removeFromTop(8);
    controls.layOut(area, getWidth());
}
