/*
 * Checks the arithmetic that sizes and places the editor window. One test feeds screen areas and
 * frame sizes to the scale calculation, then passes the resulting scale to the size calculation to
 * confirm that frame and editor fit together. Another compares that size calculation with the
 * bounds JUCE itself reports for a transformed component, so the first test's fit checks rest on
 * real component sizes. The last moves windows into a screen area and expects their size
 * unchanged.
 */
#include "editor/WindowFit.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const juce::Rectangle<int> kEditor { 0, 0, 940, 810 };
// JUCE's own title bar and one-pixel border, and the "Audio input is muted"
// bar above the editor.
const juce::Point<int> kFrame { 2, 28 };
// The notice adds 30 pixels of height and no width.
const juce::Point<int> kFrameAndNotice { 2, 58 };
} // namespace

TEST(WindowFit, ScaleIsTheLargestAtWhichTheWholeWindowFits)
{
    const struct
    {
        const char* screen;
        juce::Rectangle<int> area;
        // Total width and height the frame takes from the area, both sides together.
        juce::Point<int> chrome;
        // Below 1 a spare pixel is also taken off: a height of 867 leaves 867 - 58 - 1 = 808 of
        // 810, while 868 leaves exactly 810 and keeps scale 1.
        float scale; // 1 or the height (or width) left for the editor over its logical one
    } cases[] = {
        { "1920 x 1080", { 0, 0, 1920, 1080 }, kFrameAndNotice, 1.0f },
        { "exactly the window", { 0, 0, 942, 868 }, kFrameAndNotice, 1.0f },
        { "1280 x 720", { 0, 0, 1280, 720 }, kFrameAndNotice, (720 - 58 - 1) / 810.0f },
        { "1280 x 800, 27 pixel panel", { 0, 27, 1280, 773 }, kFrameAndNotice, (773 - 58 - 1) / 810.0f },
        { "1366 x 768, no notice", { 0, 0, 1366, 768 }, kFrame, (768 - 28 - 1) / 810.0f },
        { "one pixel too short", { 0, 0, 942, 867 }, kFrameAndNotice, (867 - 58 - 1) / 810.0f },
        { "narrow and tall", { 100, 0, 800, 1400 }, kFrameAndNotice, (800 - 2 - 1) / 940.0f },
        { "second screen to the left", { -1280, 0, 1280, 720 }, kFrame, (720 - 28 - 1) / 810.0f },
        { "tiny", { 0, 0, 320, 240 }, kFrameAndNotice, orv::kSmallestWindowScale },
        { "no room at all", { 0, 0, 0, 0 }, kFrameAndNotice, orv::kSmallestWindowScale },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.screen);
        const float scale = orv::scaleToFit(kEditor, c.chrome, c.area);
        // Across 940 pixels this tolerance is about 0.002 of a pixel, so it only absorbs float
        // rounding.
        EXPECT_NEAR(scale, c.scale, 2e-6f);
        EXPECT_LE(scale, 1.0f);
        const auto shown = orv::scaledBounds(kEditor, scale);
        // At the lower limit the window may be larger than the screen, as with the empty area, so
        // fitting is not required there.
        if (scale > orv::kSmallestWindowScale)
        {
            // The rounded-up size fits with the pixel kept for a fractional
            // offset, and the next larger scale would not.
            EXPECT_LE(shown.getWidth() + c.chrome.x, c.area.getWidth());
            EXPECT_LE(shown.getHeight() + c.chrome.y, c.area.getHeight());
            if (scale < 1.0f)
            {
                // This step adds 2 pixels of height and about 2.3 of width, enough to overflow
                // whichever side set the scale.
                const auto bigger = orv::scaledBounds(kEditor, scale + 2.0f / 810.0f);
                EXPECT_TRUE(bigger.getWidth() + c.chrome.x + 1 > c.area.getWidth()
                            || bigger.getHeight() + c.chrome.y + 1 > c.area.getHeight());
            }
        }
    }
}

TEST(WindowFit, ScaledBoundsRoundUpLikeATransformedComponent)
{
    juce::Component parent, child;
    parent.addChildComponent(child);
    child.setBounds(kEditor);
    for (float scale : { 0.5f, 0.75f, 0.8160494f, 1.0f, 1.25f, 1.5f })
    {
        child.setTransform(juce::AffineTransform::scale(scale));
        EXPECT_EQ(orv::scaledBounds(kEditor, scale), child.getBoundsInParent()) << scale;
    }
    // 810 * 0.75 is 607.5, which becomes 608; 940 * 0.75 is exactly 705.
    EXPECT_EQ(orv::scaledBounds(kEditor, 0.75f), juce::Rectangle<int>(0, 0, 705, 608));
}

TEST(WindowFit, WindowIsMovedJustEnoughToLieOnTheScreen)
{
    const juce::Rectangle<int> screen { 0, 0, 1280, 720 };
    const juce::Rectangle<int> panelled { 0, 27, 1280, 773 };
    const juce::Rectangle<int> leftScreen { -1280, 0, 1280, 720 };
    const struct
    {
        const char* what;
        // Hanging off the right and bottom, the far edges decide: 1280 - 770 = 510 and 720 - 600 =
        // 120.
        juce::Rectangle<int> window, area, placed;
    } cases[] = {
        { "already inside", { 200, 100, 770, 600 }, screen, { 200, 100, 770, 600 } },
        { "saved above the top", { 200, -34, 770, 720 }, screen, { 200, 0, 770, 720 } },
        { "under the top panel", { 200, 5, 770, 700 }, panelled, { 200, 27, 770, 700 } },
        { "hanging off the right and bottom", { 900, 500, 770, 600 }, screen, { 510, 120, 770, 600 } },
        { "far away", { 5000, -9000, 770, 600 }, screen, { 510, 0, 770, 600 } },
        { "left of the screen", { -400, 50, 770, 600 }, screen, { 0, 50, 770, 600 } },
        { "on a screen left of the main one", { -1000, 50, 770, 600 }, leftScreen, { -1000, 50, 770, 600 } },
        { "off that screen's left", { -1400, 50, 770, 600 }, leftScreen, { -1280, 50, 770, 600 } },
        // Larger than the screen: the top left, with the title bar and the
        // Options button, stays visible.
        { "larger than the screen", { 300, -50, 1400, 900 }, screen, { 0, 0, 1400, 900 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(orv::placeInside(c.window, c.area), c.placed) << c.what;
}
