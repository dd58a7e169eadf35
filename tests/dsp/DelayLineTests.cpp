#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// What a line is for: a sample recorded now comes back d samples later, at
// any fractional d, for as long as d fits in the line; and a line prepared
// again at another length starts silent and wraps at its new length.
TEST(DelayLine, ReturnsAnImpulseAtTheDelayItIsReadAtAfterEveryPreparation)
{
    orv::DelayLine line;
    EXPECT_EQ(line.read(-3.0f), 0.0f) << "unprepared: silent";
    line.write(1.0f); // does nothing before preparation
    line.advance();
    EXPECT_EQ(line.read(0.0f), 0.0f);

    for (const int length : { 64, 1000, 37 })
    {
        SCOPED_TRACE(length);
        line.write(0.7f); // left over from the previous length
        line.prepare(length);
        for (const float delay : { 1.0f, 5.5f, 30.25f })
        {
            line.clear();
            // Record a click followed by silence, reading after each write.
            std::vector<float> heard;
            for (int i = 0; i < 3 * length; ++i)
            {
                line.write(i == 0 ? 1.0f : 0.0f);
                heard.push_back(line.read(line.now() - delay));
                line.advance();
            }
            // The click spreads over the two samples around the fractional delay...
            const int whole = static_cast<int>(delay);
            const float fraction = delay - static_cast<float>(whole);
            for (int i = 0; i < length; ++i)
            {
                const float expected = i == whole ? 1.0f - fraction : (i == whole + 1 ? fraction : 0.0f);
                ASSERT_FLOAT_EQ(heard[size_t(i)], expected) << "sample " << i;
            }
            // ...and, once the line has wrapped over it, it is gone.
            for (int i = length + whole + 2; i < 3 * length; ++i)
                ASSERT_EQ(heard[size_t(i)], 0.0f) << "sample " << i;
        }
    }
}
} // namespace
