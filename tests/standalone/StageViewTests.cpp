#include "LiveFixture.h"
#include "editor/WindowFit.h"
#include "standalone/StageViews.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour kAccent { 0xFFE0A458 };

bool isAccent(juce::Colour c)
{
    return std::abs(c.getRed() - kAccent.getRed()) < 24 && std::abs(c.getGreen() - kAccent.getGreen()) < 24
           && std::abs(c.getBlue() - kAccent.getBlue()) < 24;
}

/** The rows of `image` inside `band` holding accent-coloured pixels: the
    height of what is drawn in the accent there. */
int accentHeight(const juce::Image& image, juce::Rectangle<int> band)
{
    int top = -1, bottom = -1;
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
            if (isAccent(image.getPixelAt(x, y)))
            {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST(StageView, ThePresetNameIsAtLeast64PixelsHighOnA1366By768Screen)
{
    // The window on that screen, with the "Audio input is muted" bar: the
    // editor's place in it, which the stage view takes.
    const juce::Rectangle<int> editor { 0, 0, 940, 810 };
    const float scale = orv::scaleToFit(editor, { 2, 58 }, { 0, 0, 1366, 768 });
    const auto size = orv::scaledBounds(editor, scale);

    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    const auto presets = live.presets().presets();
    ASSERT_GE(presets.size(), 3u);
    ASSERT_TRUE(live.selectPreset(1).wasOk());
    orv::StageView view(live);
    view.setBounds(size);
    const auto image = view.createComponentSnapshot(view.getLocalBounds());

    // The name's band: between the neighbours' line and the tempo's row.
    const auto band = view.getLocalBounds().withTrimmedTop(size.getHeight() / 10).withHeight(size.getHeight() * 28 / 100);
    const int height = accentHeight(image, band);
    EXPECT_GE(height, 64) << "the name \"" << presets[1].name << "\" on " << size.getWidth() << " x " << size.getHeight();
    EXPECT_GE(orv::StageView::presetTextHeight(size.getHeight()), 64.0f);

    // The view scales with the window: at twice the size, the name is twice as high.
    view.setBounds(size.withSize(size.getWidth() * 2, size.getHeight() * 2));
    const auto larger = view.createComponentSnapshot(view.getLocalBounds());
    EXPECT_NEAR(accentHeight(larger, band.transformedBy(juce::AffineTransform::scale(2.0f))), 2 * height, 4);
}

TEST(StageView, ShowsTheNeighboursTheSwitchesAndTheBeat)
{
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    const auto presets = live.presets().presets();
    ASSERT_GE(presets.size(), 3u);
    EXPECT_EQ(live.neighbourPreset(1), presets.front().name) << "with none chosen, next is the first";
    EXPECT_EQ(live.neighbourPreset(-1), presets.back().name);
    live.selectPreset(0);
    EXPECT_EQ(live.neighbourPreset(1), presets[1].name);
    EXPECT_EQ(live.neighbourPreset(-1), presets.back().name);

    EXPECT_FALSE(live.isSwitchOn("revFreeze"));
    orv::test::setRaw(fixture.processor, "revFreeze", 1.0f);
    EXPECT_TRUE(live.isSwitchOn("revFreeze"));

    // The switch's box turns to the accent colour.
    orv::StageView view(live);
    view.setBounds(0, 0, 800, 700);
    const auto countAccent = [&] {
        const auto image = view.createComponentSnapshot(view.getLocalBounds());
        int n = 0;
        const auto row = juce::Rectangle<int>(400, 270, 400, 130);
        for (int y = row.getY(); y < row.getBottom(); y += 2)
            for (int x = row.getX(); x < row.getRight(); x += 2)
                n += isAccent(image.getPixelAt(x, y)) ? 1 : 0;
        return n;
    };
    const int frozen = countAccent();
    orv::test::setRaw(fixture.processor, "revFreeze", 0.0f);
    EXPECT_GT(frozen, countAccent() + 500);

    // A light on each beat: at 120 BPM, lit for the first fifth of every half second.
    for (const auto& [seconds, lit] : { std::pair { 10.0, true }, { 10.09, true }, { 10.11, false }, { 10.49, false }, { 10.5, true } })
        EXPECT_EQ(orv::StageView::beatLightOn(seconds, 120.0), lit) << seconds;
}
} // namespace
