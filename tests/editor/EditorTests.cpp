#include "editor/ParameterControls.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterObjects.h"
#include "ProcessorTestUtils.h"
#include "editor/WindowFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

using orv::test::getRaw;
using orv::test::setRaw;

namespace
{
// Child order of the editor: the view, six section headers, then the
// controls the table's rows get.
constexpr int kFirstHeaderChild = 1;
constexpr int kNumHeaders = 6;

/** The processor's own editor, made by the processor as a host has it made. */
std::unique_ptr<OrvantaEditor> makeEditor(OrvantaProcessor& processor)
{
    auto* editor = dynamic_cast<OrvantaEditor*>(processor.createEditor());
    if (editor == nullptr)
        throw std::runtime_error("the processor's editor is not an OrvantaEditor");
    return std::unique_ptr<OrvantaEditor>(editor);
}

/** A parameter's row in the table. */
int row(const char* id)
{
    const int index = orv::parameterIndex(id);
    if (index < 0)
        throw std::runtime_error(std::string("no parameter ") + id);
    return index;
}

class Editor : public ::testing::Test
{
protected:
    OrvantaProcessor processor;
    std::unique_ptr<OrvantaEditor> editor = makeEditor(processor);

    // The editor's surface, which holds every control and the view.
    EditorPanel& panel() { return editor->panel(); }

    template <typename T>
    T& child(int index)
    {
        auto* c = dynamic_cast<T*>(panel().getChildComponent(index));
        EXPECT_NE(c, nullptr) << "child " << index;
        if (c == nullptr)
            throw std::runtime_error("unexpected child type");
        return *c;
    }

    /** The control of parameter `id`, as the kind of component it must be. */
    template <typename T>
    T& control(const char* id)
    {
        auto* c = dynamic_cast<T*>(&panel().controlFor(row(id)));
        EXPECT_NE(c, nullptr) << id;
        if (c == nullptr)
            throw std::runtime_error("unexpected control type");
        return *c;
    }

    juce::Slider& slider(const char* id) { return control<juce::Slider>(id); }

    /** A knob's caption: the label drawn right above its slider. */
    juce::Label* captionOf(const juce::Slider& knob)
    {
        for (auto* c : panel().getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(c))
                if (label->getBounds() == knob.getBounds().withY(knob.getY() - 14).withHeight(14))
                    return label;
        return nullptr;
    }

    juce::RangedAudioParameter& parameter(const char* id) { return *processor.parameterObjects()[(size_t) row(id)]; }
};

juce::MouseEvent mouseEvent(juce::Component& target, juce::Point<float> position, juce::Point<float> downPosition,
                            int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, downPosition, now, clicks, dragged);
}
} // namespace

//==============================================================================
TEST_F(Editor, IsFixedSizeWithTheViewAndTheSectionHeadersFirst)
{
    EXPECT_EQ(editor->getWidth(), 940);
    EXPECT_EQ(editor->getHeight(), 810);
    EXPECT_FALSE(editor->isResizable());
    EXPECT_EQ(panel().getTimerInterval(), 33);

    EXPECT_NE(dynamic_cast<LandscapeView*>(panel().getChildComponent(0)), nullptr);

    const char* headerTexts[] = { "LANDSCAPE  \xc2\xb7  notes become terrain", "ATMOSPHERE", "ROTARY",
                                  "ECHOREC  \xc2\xb7  multi-head drum echo", "SPACE", "MASTER" };
    for (int i = 0; i < kNumHeaders; ++i)
        EXPECT_EQ(child<juce::Label>(kFirstHeaderChild + i).getText(), juce::String::fromUTF8(headerTexts[i]));

    auto& combo = control<juce::ComboBox>("echoDiv");
    ASSERT_EQ(combo.getNumItems(), 5);
    const char* items[] = { "1/8", "1/8.", "1/4", "1/4.", "1/2" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(combo.getItemText(i), items[i]);
        EXPECT_EQ(combo.getItemId(i), i + 1);
    }
    EXPECT_EQ(control<juce::ToggleButton>("echoSync").getButtonText(), "Sync");
    EXPECT_EQ(control<juce::ToggleButton>("revFreeze").getButtonText(), "Freeze");
}

// Every row of the table has exactly one control, of the kind its kind asks
// for, and a knob carries the row's name as its caption; the panel holds
// nothing else but the view and the headers.
TEST_F(Editor, EveryParameterHasExactlyOneControl)
{
    std::set<juce::Component*> controls, captions;
    for (int k = 0; k < orv::kNumParameters; ++k)
    {
        const auto& spec = orv::kParameters[k];
        SCOPED_TRACE(spec.id);
        auto* c = &panel().controlFor(k);
        EXPECT_EQ(c->getParentComponent(), &panel());
        EXPECT_TRUE(controls.insert(c).second) << "a control shared with another row";
        switch (orv::controlFor(spec.kind))
        {
            case orv::ParameterControl::Knob:
            {
                auto* knob = dynamic_cast<juce::Slider*>(c);
                ASSERT_NE(knob, nullptr);
                EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
                EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
                auto* caption = captionOf(*knob);
                ASSERT_NE(caption, nullptr);
                EXPECT_EQ(caption->getText(), spec.name);
                captions.insert(caption);
                break;
            }
            case orv::ParameterControl::Toggle: EXPECT_NE(dynamic_cast<juce::ToggleButton*>(c), nullptr); break;
            case orv::ParameterControl::Choice: EXPECT_NE(dynamic_cast<juce::ComboBox*>(c), nullptr); break;
        }
    }
    EXPECT_EQ(panel().getNumChildComponents(),
              1 + kNumHeaders + static_cast<int>(controls.size()) + static_cast<int>(captions.size()));
}

// A row added to the table (here, two made up for the test, in the master
// section's free columns) gets its control and its place by itself, with no
// word of it anywhere in the editor.
TEST(EditorControls, ANewRowGetsItsControlAndItsPlace)
{
    const orv::ParameterSpec extraKnob { "testDepth", "Depth", orv::ParameterKind::Float, 0.0f, 1.0f, 0.001f, 1.0f,
                                         0.5f, orv::ParameterUnit::None, orv::ParameterScale::Linear,
                                         orv::ParameterGroup::Master, 3 };
    const orv::ParameterSpec extraSwitch { "testHold", "Hold", orv::ParameterKind::Bool, 0.0f, 1.0f, 1.0f, 1.0f,
                                           0.0f, orv::ParameterUnit::None, orv::ParameterScale::Linear,
                                           orv::ParameterGroup::Master, 4 };
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    std::vector<orv::ParameterRow> rows;
    for (const auto& spec : orv::kParameters)
    {
        owned.push_back(orv::makeParameter(spec));
        rows.push_back({ spec, *owned.back() });
    }
    for (const auto* spec : { &extraKnob, &extraSwitch })
    {
        owned.push_back(orv::makeParameter(*spec));
        rows.push_back({ *spec, *owned.back() });
    }

    juce::Component surface;
    surface.setSize(EditorPanel::logicalWidth, EditorPanel::logicalHeight);
    orv::ParameterControls controls(surface, rows);
    controls.layOut(surface.getLocalBounds().reduced(12, 12).withTrimmedTop(28 + 170 + 8), surface.getWidth());

    const size_t knobRow = std::size(orv::kParameters), switchRow = knobRow + 1;
    auto* knob = dynamic_cast<juce::Slider*>(&controls.controlFor(knobRow));
    auto* hold = dynamic_cast<juce::ToggleButton*>(&controls.controlFor(switchRow));
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->getButtonText(), "Hold");

    // In the master band, right of the output knob, on screen, overlapping
    // no other control.
    const auto output = controls.controlFor((size_t) row("outGain")).getBounds();
    EXPECT_EQ(knob->getY(), output.getY());
    EXPECT_GE(knob->getX(), output.getRight());
    EXPECT_GE(hold->getX(), knob->getRight());
    EXPECT_TRUE(surface.getLocalBounds().contains(hold->getBounds()));
    for (size_t k = 0; k < rows.size(); ++k)
        for (size_t other = k + 1; other < rows.size(); ++other)
            EXPECT_FALSE(controls.controlFor(k).getBounds().intersects(controls.controlFor(other).getBounds()))
                << rows[k].spec.id << " and " << rows[other].spec.id;

    // Attached to their own parameters, both ways.
    knob->setValue(0.25, juce::sendNotificationSync);
    EXPECT_NEAR(owned[knobRow]->getValue(), 0.25f, 1e-6f);
    owned[switchRow]->setValueNotifyingHost(1.0f);
    EXPECT_TRUE(hold->getToggleState());
}

// Today's layout, pixel for pixel, by parameter: each row's control where it
// has always been.
TEST_F(Editor, EveryChildSitsAtItsPlaceInTheFixedLayout)
{
    using R = juce::Rectangle<int>;
    const R view { 12, 40, 916, 170 };
    const R headers[] = { { 12, 218, 916, 18 }, { 12, 320, 458, 18 }, { 470, 320, 458, 18 },
                          { 12, 422, 916, 18 }, { 12, 524, 916, 18 }, { 12, 626, 916, 18 } };

    // Per knob: its cell's x, the label's y and the cell width; the slider
    // takes the 64 pixels under the 14 pixel label.
    struct Cell { const char* id; int x, y, width; };
    std::vector<Cell> cells;
    int k = 0;
    for (const char* id : { "bloom", "rise", "linger", "warmth", "evolve", "spread", "sparkle" })
        cells.push_back({ id, 17 + 130 * k++, 236, 120 });
    k = 0;
    for (const char* id : { "wind", "turbulence", "rotaryMix", "rotarySpeed" })
        cells.push_back({ id, 17 + 229 * k++, 338, 219 });
    k = 0;
    for (const char* id : { "echoMix", "echoTime", "echoSustain", "echoTone", "echoHeads" })
        cells.push_back({ id, 17 + 130 * k++, 440, 120 });
    k = 0;
    for (const char* id : { "revMix", "revSize", "revDecay", "revShimmer" })
        cells.push_back({ id, 17 + 183 * k++, 542, 173 });
    k = 0;
    for (const char* id : { "guitarLvl", "mix", "outGain" })
        cells.push_back({ id, 17 + 134 * k++, 644, 124 });
    const struct { const char* id; R bounds; } buttons[] = {
        { "echoDiv", { 796, 467, 122, 24 } }, { "echoSync", { 666, 467, 122, 24 } }, { "revFreeze", { 748, 569, 175, 24 } },
    };

    auto check = [&] {
        EXPECT_EQ(panel().getChildComponent(0)->getBounds(), view);
        for (int i = 0; i < kNumHeaders; ++i)
            EXPECT_EQ(panel().getChildComponent(kFirstHeaderChild + i)->getBounds(), headers[i]) << "header " << i;
        for (const auto& cell : cells)
        {
            SCOPED_TRACE(cell.id);
            auto& knob = slider(cell.id);
            EXPECT_EQ(knob.getBounds(), R(cell.x, cell.y + 14, cell.width, 64));
            auto* caption = captionOf(knob);
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->getBounds(), R(cell.x, cell.y, cell.width, 14));
        }
        for (const auto& button : buttons)
            EXPECT_EQ(panel().controlFor(row(button.id)).getBounds(), button.bounds) << button.id;
    };
    check();
    // Laying out again at the same size changes nothing.
    panel().resized();
    check();
}

TEST_F(Editor, TinySizeLaysOutWithoutNegativeBounds)
{
    editor->setSize(100, 100);
    EXPECT_EQ(panel().getChildComponent(0)->getBounds(), juce::Rectangle<int>(12, 40, 76, 48));
    for (auto* c : panel().getChildren())
    {
        EXPECT_GE(c->getWidth(), 0);
        EXPECT_GE(c->getHeight(), 0);
    }
    // Everything below the view gets no height at all.
    EXPECT_EQ(panel().getChildComponent(1)->getHeight(), 0);
    EXPECT_EQ(panel().controlFor(row("revFreeze")).getHeight(), 24);

    // And back: the layout has no memory of the small size.
    editor->setSize(940, 810);
    EXPECT_EQ(panel().controlFor(row("revFreeze")).getBounds(), juce::Rectangle<int>(748, 569, 175, 24));
}

TEST_F(Editor, EveryKnobAndItsParameterFollowEachOther)
{
    for (const auto& spec : orv::kParameters)
    {
        if (orv::controlFor(spec.kind) != orv::ParameterControl::Knob)
            continue;
        const char* id = spec.id;
        auto& param = parameter(id);
        auto& s = slider(id);
        SCOPED_TRACE(id);

        // The knob starts at the parameter's value and uses its range.
        EXPECT_NEAR(s.getValue(), getRaw(processor, id), 1e-4);
        EXPECT_NEAR(s.getMinimum(), param.getNormalisableRange().start, 1e-6);
        EXPECT_NEAR(s.getMaximum(), param.getNormalisableRange().end, 1e-6);

        // Knob to parameter.
        const float turned = param.convertFrom0to1(0.25f);
        s.setValue(turned, juce::sendNotificationSync);
        EXPECT_NEAR(getRaw(processor, id), turned, 1e-3f * (param.getNormalisableRange().end - param.getNormalisableRange().start));

        // Parameter (host automation) to knob.
        const float automated = param.convertFrom0to1(0.8f);
        setRaw(processor, id, automated);
        EXPECT_NEAR(s.getValue(), getRaw(processor, id), 1e-4);
        EXPECT_NEAR(s.getValue(), automated, 1e-3f * (param.getNormalisableRange().end - param.getNormalisableRange().start));
    }
}

TEST_F(Editor, KnobTextShowsTheParameterText)
{
    EXPECT_EQ(slider("bloom").getTextFromValue(slider("bloom").getValue()), "0.600");
    EXPECT_EQ(slider("echoTime").getTextFromValue(slider("echoTime").getValue()), "310");
    EXPECT_EQ(slider("echoHeads").getTextFromValue(slider("echoHeads").getValue()), "4");
}

TEST_F(Editor, DivisionBoxItemIsTheChoiceIndex)
{
    auto& combo = control<juce::ComboBox>("echoDiv");
    EXPECT_EQ(combo.getText(), "1/4");
    EXPECT_EQ(combo.getSelectedItemIndex(), 2);

    for (int i = 0; i < 5; ++i)
    {
        combo.setSelectedItemIndex(i, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(getRaw(processor, "echoDiv"), (float) i) << "item " << i;
    }
    for (int i = 4; i >= 0; --i)
    {
        setRaw(processor, "echoDiv", (float) i);
        EXPECT_EQ(combo.getSelectedItemIndex(), i);
        EXPECT_EQ(combo.getText(), combo.getItemText(i));
    }
}

TEST_F(Editor, TogglesFollowTheirParameters)
{
    for (const char* id : { "echoSync", "revFreeze" })
    {
        SCOPED_TRACE(id);
        auto& button = control<juce::ToggleButton>(id);
        EXPECT_FALSE(button.getToggleState());
        EXPECT_TRUE(button.getClickingTogglesState());

        button.setToggleState(true, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(getRaw(processor, id), 1.0f);

        setRaw(processor, id, 0.0f);
        EXPECT_FALSE(button.getToggleState());
        setRaw(processor, id, 1.0f);
        EXPECT_TRUE(button.getToggleState());
    }
    // The two toggles are bound to different parameters.
    setRaw(processor, "echoSync", 0.0f);
    EXPECT_TRUE(control<juce::ToggleButton>("revFreeze").getToggleState());
}

TEST_F(Editor, DraggingAKnobUpwardsRaisesItsParameter)
{
    auto& s = slider("outGain");
    const juce::Point<float> start { 62.0f, 30.0f };
    s.mouseDown(mouseEvent(s, start, start, 1, false));
    for (int dy = 5; dy <= 50; dy += 5)
        s.mouseDrag(mouseEvent(s, start.translated(0.0f, (float) -dy), start, 1, true));
    s.mouseUp(mouseEvent(s, start.translated(0.0f, -50.0f), start, 1, true));

    EXPECT_GT(getRaw(processor, "outGain"), 2.0f);
    EXPECT_NEAR(getRaw(processor, "outGain"), s.getValue(), 1e-4);
}

TEST_F(Editor, DoubleClickReturnsAKnobToItsDefault)
{
    const struct { const char* id; float turned, defaultValue; } cases[] = {
        { "outGain", -9.5f, 0.0f }, { "rise", 6.0f, 2.0f }, { "echoHeads", 1.0f, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto& s = slider(c.id);
        s.setValue(c.turned, juce::sendNotificationSync);
        ASSERT_NEAR(getRaw(processor, c.id), c.turned, 1e-4);

        const juce::Point<float> centre { 60.0f, 30.0f };
        s.mouseDoubleClick(mouseEvent(s, centre, centre, 2, false));
        EXPECT_NEAR(s.getValue(), c.defaultValue, 1e-4);
        EXPECT_NEAR(getRaw(processor, c.id), c.defaultValue, 1e-4);
    }
}

TEST_F(Editor, LevelBarFillFollowsThePeak)
{
    const struct { float peak, width; } cases[] = {
        { 0.5f, 55.0f }, { 1.0f, 110.0f }, { 1.7f, 110.0f }, { 0.0f, 0.0f }, { -0.2f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::infinity(), 110.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(EditorPanel::levelFillWidth(c.peak), c.width) << "peak " << c.peak;
}

TEST_F(Editor, LevelBarIsDrawnFromThePublishedPeak)
{
    // Track colour, then fill colour, sampled inside the 6 pixel bar at y = 19.
    const juce::Colour track { 0xFF2A2434 }, fill { 0xFFE0A458 };
    auto bar = [this](float peak)
    {
        processor.outputPeak.store(peak);
        return editor->createComponentSnapshot({ 810, 16, 110, 6 }, false, 1.0f);
    };

    const auto half = bar(0.5f);
    EXPECT_EQ(half.getPixelAt(20, 3), fill);
    EXPECT_EQ(half.getPixelAt(90, 3), track);

    const auto empty = bar(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(empty.getPixelAt(20, 3), track);
    EXPECT_EQ(empty.getPixelAt(90, 3), track);

    const auto full = bar(1.7f);
    EXPECT_EQ(full.getPixelAt(90, 3), fill);
}

TEST_F(Editor, SurfaceShowsBackgroundTitleAndSubtitle)
{
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    // Below the last row nothing is drawn but the background.
    for (int x : { 20, 470, 920 })
        EXPECT_EQ(image.getPixelAt(x, 760), juce::Colour(0xFF100D16)) << "x " << x;

    auto count = [&image](juce::Rectangle<int> area, auto&& predicate)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += predicate(image.getPixelAt(x, y)) ? 1 : 0;
        return n;
    };
    // White title text, amber subtitle text.
    EXPECT_GT(count({ 14, 8, 90, 26 }, [](juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; }), 30);
    EXPECT_GT(count({ 112, 15, 240, 16 }, [](juce::Colour c) { return c.getRed() > 150 && c.getBlue() < 110; }), 20);
}

TEST_F(Editor, DeletingTheEditorLeavesTheParametersAndANewOneShowsThem)
{
    setRaw(processor, "revSize", 0.25f);
    slider("outGain").setValue(-6.0, juce::sendNotificationSync);
    editor.reset();
    EXPECT_FLOAT_EQ(getRaw(processor, "outGain"), -6.0f);

    editor = makeEditor(processor);
    EXPECT_NEAR(slider("outGain").getValue(), -6.0, 1e-6);
    EXPECT_NEAR(slider("revSize").getValue(), 0.25, 1e-6);
}

//==============================================================================
namespace
{
class LandscapeDisplay : public ::testing::Test
{
protected:
    OrvantaProcessor processor;
    LandscapeView view { processor };

    static constexpr int width = 916, height = 170;

    void SetUp() override
    {
        view.setSize(width, height);
        view.clock = [] { return 0.0; };
    }

    juce::Image render()
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        view.paint(g);
        return image;
    }

    void setVoice(int k, float level, int note)
    {
        processor.voiceLevels[(size_t) k].store(level);
        processor.voiceNotes[(size_t) k].store(note);
    }

    // The ground fill is a single flat colour; the sky is a dark gradient
    // that is bluer and darker than it at every height.
    static bool isGround(juce::Colour c)
    {
        const juce::Colour ground { 0xFF231A2E };
        return std::abs(c.getRed() - ground.getRed()) <= 3 && std::abs(c.getGreen() - ground.getGreen()) <= 3
               && std::abs(c.getBlue() - ground.getBlue()) <= 3;
    }
    static bool isSky(juce::Colour c) { return c.getRed() <= 27 && c.getGreen() <= 21 && c.getBlue() <= 41; }

    // Screen y of a point h (fraction of the inner height) above the ground.
    static int heightToY(float fraction) { return (int) std::lround(162.0f - fraction * 154.0f); }

    static int brightPixels(const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y).getRed() > 150)
                    ++n;
        return n;
    }
};
} // namespace

TEST_F(LandscapeDisplay, EmptyLandscapeHasBareGroundAndNoNoteName)
{
    EXPECT_EQ(view.statusText(), "0 voices in the landscape");
    EXPECT_EQ(view.noteText(), "");

    const auto image = render();
    // The ground is a low rolling line: sky at a fifth of the height
    // everywhere, ground just above the ground line.
    for (int x : { 20, 200, 458, 700, 900 })
    {
        EXPECT_TRUE(isSky(image.getPixelAt(x, heightToY(0.2f)))) << "x " << x;
        EXPECT_TRUE(isGround(image.getPixelAt(x, 160))) << "x " << x;
    }
    EXPECT_EQ(brightPixels(image, { 10, 8, 70, 22 }), 0);
    // Rounded corners leave the corner pixel see-through.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(458, 2).getAlpha(), 255);
}

TEST_F(LandscapeDisplay, OneVoiceOnNote58RaisesAHillInTheMiddle)
{
    const auto before = render();
    setVoice(3, 1.0f, 58);
    EXPECT_EQ(view.statusText(), "1 voice in the landscape");
    const auto image = render();

    // The hill's top is about 0.59 of the inner height above the ground,
    // centred at x = 8 + 0.5 * 900 = 458.
    EXPECT_TRUE(isSky(before.getPixelAt(458, heightToY(0.5f))));
    EXPECT_TRUE(isGround(image.getPixelAt(458, heightToY(0.5f))));
    EXPECT_TRUE(isGround(image.getPixelAt(458, heightToY(0.56f))));
    EXPECT_TRUE(isSky(image.getPixelAt(458, heightToY(0.63f))));

    // Symmetric slopes: at one standard deviation (0.055 of 900 = 49.5 px)
    // either side the hill is about 0.6 of its peak.
    for (int x : { 458 - 50, 458 + 50 })
    {
        EXPECT_TRUE(isGround(image.getPixelAt(x, heightToY(0.3f)))) << "x " << x;
        EXPECT_TRUE(isSky(image.getPixelAt(x, heightToY(0.45f)))) << "x " << x;
    }
    // Far from the note the ground stays bare.
    for (int x : { 60, 860 })
    {
        EXPECT_TRUE(isSky(image.getPixelAt(x, heightToY(0.2f)))) << "x " << x;
        EXPECT_EQ(image.getPixelAt(x, heightToY(0.2f)), before.getPixelAt(x, heightToY(0.2f)));
    }
}

TEST_F(LandscapeDisplay, HillsFollowTheirNotesAndAreCapped)
{
    // Notes at or below 29 sit at the left limit, 87 and above at the right.
    setVoice(0, 1.0f, 20);
    setVoice(1, 1.0f, 96);
    auto image = render();
    const int left = 8 + (int) std::lround(0.02f * 900.0f), right = 8 + (int) std::lround(0.98f * 900.0f);
    EXPECT_TRUE(isGround(image.getPixelAt(left, heightToY(0.5f))));
    EXPECT_TRUE(isGround(image.getPixelAt(right, heightToY(0.5f))));
    EXPECT_TRUE(isSky(image.getPixelAt(458, heightToY(0.2f))));

    // Many loud voices on one note stack up but stop at 0.9 of the height.
    for (int k = 0; k < 6; ++k)
        setVoice(k, 1.0f, 58);
    image = render();
    EXPECT_TRUE(isGround(image.getPixelAt(458, heightToY(0.85f))));
    EXPECT_FALSE(isGround(image.getPixelAt(458, heightToY(0.95f))));
    EXPECT_EQ(view.statusText(), "6 voices in the landscape");
}

TEST_F(LandscapeDisplay, QuietOrUnplacedVoicesAreTreatedApart)
{
    // Exactly 0.003 raises a hill but is not counted; a note of -1 is counted
    // but raises nothing.
    setVoice(0, 0.003f, 58);
    EXPECT_EQ(view.statusText(), "0 voices in the landscape");
    setVoice(1, 0.5f, -1);
    EXPECT_EQ(view.statusText(), "1 voice in the landscape");
    setVoice(2, 0.002f, 40);
    EXPECT_EQ(view.statusText(), "1 voice in the landscape");
    setVoice(3, 0.9f, 70);
    EXPECT_EQ(view.statusText(), "2 voices in the landscape");

    setVoice(3, 0.0f, -1);
    const auto withUnplaced = render();
    setVoice(0, 0.0f, -1);
    setVoice(1, 0.0f, -1);
    setVoice(2, 0.0f, -1);
    const auto bare = render();
    // Only the 0.003 voice changes the terrain, by a sliver at its centre.
    bool differs = false;
    for (int y = 0; y < height; ++y)
        differs = differs || withUnplaced.getPixelAt(458, y) != bare.getPixelAt(458, y);
    EXPECT_TRUE(differs);
    for (int x : { 100, 700 })
        for (int y = 20; y < 140; y += 10)
            EXPECT_EQ(withUnplaced.getPixelAt(x, y), bare.getPixelAt(x, y)) << x << ", " << y;
}

TEST_F(LandscapeDisplay, RidgeWarmsWithTheSummedLevel)
{
    // The stroke along the ground line at y = 162 is the ridge colour over the
    // ground fill; x = 300 is far from any hill at note 70.
    auto ridgeAt = [this](std::initializer_list<float> levels)
    {
        int k = 0;
        for (float level : levels)
            setVoice(k++, level, 70);
        const auto c = render().getPixelAt(300, 161);
        for (int i = 0; i < 6; ++i)
            setVoice(i, 0.0f, -1);
        return c;
    };
    const auto rest = ridgeAt({});
    const auto one = ridgeAt({ 1.0f });
    const auto full = ridgeAt({ 1.5f, 1.0f });
    const auto beyond = ridgeAt({ 1.0f, 1.0f, 1.0f, 1.0f });

    EXPECT_LT(rest.getRed(), rest.getBlue()); // violet
    EXPECT_GT(one.getRed(), rest.getRed());
    EXPECT_LT(one.getBlue(), rest.getBlue());
    EXPECT_GT(full.getRed(), one.getRed());
    EXPECT_GT(full.getRed(), full.getBlue()); // amber
    EXPECT_EQ(full, beyond);                   // no warmer than fully amber
}

TEST_F(LandscapeDisplay, NoteNameIsShownWhileANoteIsDetected)
{
    const struct { int note; const char* text; } cases[] = {
        { 69, "A4" }, { 60, "C4" }, { 64, "E4" }, { 0, "C-1" }, { 61, "C#4" }, { 127, "G9" }, { -1, "" },
    };
    for (const auto& c : cases)
    {
        processor.detectedNote.store(c.note);
        EXPECT_EQ(view.noteText(), c.text) << c.note;
    }

    processor.detectedNote.store(69);
    EXPECT_GT(brightPixels(render(), { 10, 8, 70, 22 }), 20);
    processor.detectedNote.store(-1);
    EXPECT_EQ(brightPixels(render(), { 10, 8, 70, 22 }), 0);
}

TEST_F(LandscapeDisplay, SameClockReadingGivesTheSameSky)
{
    view.clock = [] { return 1234.5; };
    const auto first = render();
    const auto second = render();
    for (int y = 0; y < height; y += 1)
        for (int x = 0; x < width; x += 1)
            ASSERT_EQ(first.getPixelAt(x, y), second.getPixelAt(x, y)) << x << ", " << y;

    // Another moment twinkles the stars.
    view.clock = [] { return 1236.0; };
    const auto later = render();
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            changed += first.getPixelAt(x, y) != later.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(changed, 0);
}

TEST_F(LandscapeDisplay, ActivityBrightensTheMoonAndWindDrawsStreaks)
{
    const juce::Point<int> moon { 862, 34 };
    processor.inputActivity.store(0.0f);
    const auto calm = render();
    processor.inputActivity.store(1.0f);
    const auto active = render();
    EXPECT_GT(active.getPixelAt(moon.x, moon.y).getBrightness(), calm.getPixelAt(moon.x, moon.y).getBrightness());
    EXPECT_EQ(active.getPixelAt(moon.x, moon.y), juce::Colour(0xFFE8DCC8));
    // The outer halo brightens too.
    EXPECT_GT(active.getPixelAt(moon.x + 28, moon.y).getBrightness(),
              calm.getPixelAt(moon.x + 28, moon.y).getBrightness());

    // At t = 0 the first streak runs from x = -52 to -6, the third (58 px/s)
    // likewise: none is inside the view yet. At t = 2 the first streak
    // starts at x = 8; its left end sits on y = 8 + 0.18 * 154 = 35.72.
    processor.inputActivity.store(0.0f);
    processor.windActivity.store(0.5f);
    view.clock = [] { return 2.0; };
    const auto windy = render();
    processor.windActivity.store(0.01f);
    const auto still = render();
    EXPECT_NE(windy.getPixelAt(20, 35), still.getPixelAt(20, 35));
    EXPECT_EQ(windy.getPixelAt(20, 60), still.getPixelAt(20, 60));
}

//==============================================================================
// A host's scale factor, or the standalone fitting a small screen, draws the
// same 940 x 810 layout through an affine scale. The picture at another scale
// must be the full-size picture resampled: nothing laid out again, nothing
// left unscaled or misplaced.
namespace
{
// Each target pixel is the area-weighted mean of the source pixels it covers
// when the source is drawn at `scale`: a box filter, for shrinking and for
// enlarging alike.
juce::Image resampled(const juce::Image& source, float scale, int width, int height)
{
    struct Tap { int index; float weight; };
    auto taps = [scale](int target, int sourceLength)
    {
        std::vector<std::vector<Tap>> all((size_t) target);
        for (int t = 0; t < target; ++t)
        {
            const float from = (float) t / scale, to = (float) (t + 1) / scale;
            for (int i = (int) std::floor(from); i < std::min(sourceLength, (int) std::ceil(to)); ++i)
            {
                const float overlap = std::min(to, (float) i + 1.0f) - std::max(from, (float) i);
                if (overlap > 0.0f)
                    all[(size_t) t].push_back({ i, overlap * scale });
            }
        }
        return all;
    };
    const auto columns = taps(width, source.getWidth());
    const auto rows = taps(height, source.getHeight());

    juce::Image target(juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(target, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum[3] {};
            for (const auto& row : rows[(size_t) y])
                for (const auto& column : columns[(size_t) x])
                {
                    const auto c = in.getPixelColour(column.index, row.index);
                    const float w = row.weight * column.weight;
                    sum[0] += w * c.getRed();
                    sum[1] += w * c.getGreen();
                    sum[2] += w * c.getBlue();
                }
            out.setPixelColour(x, y, juce::Colour((juce::uint8) juce::roundToInt(sum[0]),
                                                  (juce::uint8) juce::roundToInt(sum[1]),
                                                  (juce::uint8) juce::roundToInt(sum[2])));
        }
    return target;
}

struct PictureDifference
{
    double meanPerChannel = 0; // mean absolute difference of R, G and B, 0..255
    double largeFraction = 0;  // fraction of pixels with a channel off by more than kLarge
    double worstTileMean = 0;  // the mean difference of the worst 32 x 32 pixel tile
    static constexpr int kLarge = 64;
};

PictureDifference compare(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    constexpr int tile = 32;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    std::map<std::pair<int, int>, std::pair<double, int>> tiles;
    PictureDifference d;
    double total = 0;
    int large = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = da.getPixelColour(x, y), cb = db.getPixelColour(x, y);
            const int dr = std::abs(ca.getRed() - cb.getRed()), dg = std::abs(ca.getGreen() - cb.getGreen()),
                      dbl = std::abs(ca.getBlue() - cb.getBlue());
            const double mean = (dr + dg + dbl) / 3.0;
            total += mean;
            large += std::max({ dr, dg, dbl }) > PictureDifference::kLarge ? 1 : 0;
            auto& t = tiles[{ x / tile, y / tile }];
            t.first += mean;
            ++t.second;
        }
    const double pixels = (double) area.getWidth() * area.getHeight();
    d.meanPerChannel = total / pixels;
    d.largeFraction = large / pixels;
    for (const auto& [key, sumAndCount] : tiles)
        d.worstTileMean = std::max(d.worstTileMean, sumAndCount.first / sumAndCount.second);
    return d;
}

std::ostream& operator<<(std::ostream& os, const PictureDifference& d)
{
    return os << "mean " << d.meanPerChannel << ", large " << d.largeFraction * 100.0 << " %, worst tile "
              << d.worstTileMean;
}

class ScaledEditor : public Editor
{
protected:
    void SetUp() override
    {
        // A fixed moment with something on every part of the view: a hill, a
        // note name, wind, a half-full level bar and a knob off its default.
        view().clock = [] { return 2.5; };
        processor.voiceLevels[0].store(0.8f);
        processor.voiceNotes[0].store(52);
        processor.detectedNote.store(52);
        processor.inputActivity.store(0.6f);
        processor.windActivity.store(0.5f);
        processor.outputPeak.store(0.5f);
        setRaw(processor, "outGain", 7.0f);
    }

    LandscapeView& view() { return child<LandscapeView>(0); }

    // The editor as a host shows it: a child of the host's component, drawn
    // through the scale factor the host has set.
    juce::Image shownAt(float scale)
    {
        editor->setScaleFactor(scale);
        juce::Component hostWindow;
        hostWindow.addAndMakeVisible(*editor);
        hostWindow.setSize(editor->getBoundsInParent().getWidth(), editor->getBoundsInParent().getHeight());
        auto image = hostWindow.createComponentSnapshot(hostWindow.getLocalBounds(), true, 1.0f);
        hostWindow.removeChildComponent(editor.get());
        return image;
    }
};
} // namespace

TEST_F(ScaledEditor, HostScaleChangesTheSizeOnScreenOnly)
{
    std::vector<juce::Rectangle<int>> layout;
    for (auto* c : panel().getChildren())
        layout.push_back(c->getBounds());

    const struct { float scale; int width, height; } cases[] = {
        { 1.0f, 940, 810 }, { 0.75f, 705, 608 }, { 1.25f, 1175, 1013 }, { 1.5f, 1410, 1215 }, { 2.0f, 1880, 1620 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        editor->setScaleFactor(c.scale);
        EXPECT_EQ(editor->getBoundsInParent(), juce::Rectangle<int>(0, 0, c.width, c.height));
        // The layout keeps its logical coordinates exactly.
        EXPECT_EQ(editor->getWidth(), OrvantaEditor::logicalWidth);
        EXPECT_EQ(editor->getHeight(), OrvantaEditor::logicalHeight);
        for (size_t i = 0; i < layout.size(); ++i)
            EXPECT_EQ(panel().getChildComponent((int) i)->getBounds(), layout[i]) << "child " << i;
    }
}

TEST_F(ScaledEditor, PictureAtAnotherScaleIsTheFullSizePictureResampled)
{
    // Text is hinted and antialiased afresh at each scale, so near text the
    // scaled picture differs from a resampled copy, most when enlarging; flat
    // areas, gradients, shapes and positions match. Measured on the good
    // picture: mean 0.76 and 1.03, large differences 0.24 % and 0.44 %,
    // worst tile 6.8 and 24 at 0.75 and 1.5. The controls below, a knob
    // showing another value and the layout made anew at the smaller size,
    // measure worst tiles of 16 and 49 and means of 6.6 and more.
    const struct { float scale; double worstTile; } cases[] = { { 0.75f, 11.0 }, { 1.5f, 36.0 } };
    constexpr double meanBound = 2.0, largeBound = 0.01;

    const auto full = shownAt(1.0f);
    ASSERT_EQ(full.getBounds(), juce::Rectangle<int>(0, 0, 940, 810));
    setRaw(processor, "outGain", -3.0f);
    const auto otherKnob = shownAt(1.0f);
    setRaw(processor, "outGain", 7.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        const auto shown = shownAt(c.scale);
        ASSERT_EQ(shown.getBounds(), orv::scaledBounds(full.getBounds(), c.scale));
        // Rows and columns that the full picture covers completely.
        const juce::Rectangle<int> covered { (int) std::floor(940 * c.scale), (int) std::floor(810 * c.scale) };
        const auto expected = resampled(full, c.scale, shown.getWidth(), shown.getHeight());

        const auto d = compare(shown, expected, covered);
        EXPECT_LT(d.meanPerChannel, meanBound) << d;
        EXPECT_LT(d.largeFraction, largeBound) << d;
        EXPECT_LT(d.worstTileMean, c.worstTile) << d;

        // Controls: the same comparison notices a single knob out of place...
        const auto knob = compare(shown, resampled(otherKnob, c.scale, shown.getWidth(), shown.getHeight()), covered);
        EXPECT_GT(knob.worstTileMean, c.worstTile) << knob;

        // ...and a layout made anew at the smaller size instead of scaled.
        editor->setScaleFactor(1.0f);
        editor->setSize(shown.getWidth(), shown.getHeight());
        juce::Component hostWindow;
        hostWindow.addAndMakeVisible(*editor);
        hostWindow.setSize(shown.getWidth(), shown.getHeight());
        const auto relaid = hostWindow.createComponentSnapshot(hostWindow.getLocalBounds(), true, 1.0f);
        hostWindow.removeChildComponent(editor.get());
        editor->setSize(OrvantaEditor::logicalWidth, OrvantaEditor::logicalHeight);
        const auto r = compare(relaid, expected, covered);
        EXPECT_GT(r.meanPerChannel, meanBound) << r;
        EXPECT_GT(r.largeFraction, largeBound) << r;
    }
}
