#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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

// A stretch's reads are located in vector loops, a single read one at a
// time; both must land on the same slots with the same fraction wherever
// the position falls: within a length either side (the loops' fast path),
// exactly on a length, several lengths away (the library remainder), a
// hair below 0 (whose wrap rounds up to the length) and not a number at all.
TEST(DelayLine, StretchReadsLandWhereSingleReadsDo)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> inside { 0.0f, 0.5f, 99.75f, -0.25f, -99.5f, -1.0e-9f, 63.0f, -37.0f };
    const std::vector<float> rare { 100.0f, -100.0f, 250.5f, -1234.25f, 1.0e9f, inf, -inf, nan };
    for (const int size : { 100, 64 })
        for (const bool withRare : { false, true })
        {
            SCOPED_TRACE(testing::Message() << size << (withRare ? " with positions far away" : ""));
            std::vector<float> positions;
            for (int j = 0; j < orv::kMaxStretch; ++j)
            {
                const auto& pool = withRare && j % 3 == 0 ? rare : inside;
                positions.push_back(pool[size_t(j) % pool.size()] + (j % 2 == 0 ? 0.0f : 0.125f));
            }
            orv::InterpolationPoints points;
            points.locate(size, positions.data(), int(positions.size()));
            for (size_t j = 0; j < positions.size(); ++j)
            {
                const orv::InterpolationPoint single(size, positions[j]);
                ASSERT_EQ(size_t(points.i0[j]), single.i0) << "position " << positions[j];
                ASSERT_EQ(points.fraction[j], single.fraction) << "position " << positions[j];
                ASSERT_LT(single.i0, size_t(size));
            }
        }
}
} // namespace
