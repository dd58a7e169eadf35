// The built LV2 plug-in, loaded in this process through lilv, as a host's
// audio thread drives it: every path from the host into the processor (the
// control ports, hostile values among them, the bypass and free-wheeling
// switches, the transport's time:Position, cycles longer than the stated
// maximum) while the project's real-time watch (heap calls and locks) watches
// run(). Also here: the plug-in refuses a state that is not its own with a
// clear error and keeps playing what it played.

#include "RealtimeWatch.h"
#include "Lv2InstanceFixture.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace orv::lv2;
using Lv2Realtime = orv::test::Lv2Instance;
using orv::test::kLongestCycle;
using orv::test::kMaxBlock;

TEST_F(Lv2Realtime, RunAllocatesNothingAndTakesNoLockWhateverTheHostSends)
{
    ORV_REQUIRE_REALTIME_WATCH();
    std::mt19937 random(181);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> pickParameter(0, kInputLeft - 1);
    std::uniform_int_distribution<int> cycleLength(1, kLongestCycle);
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -1.0e9f, 1.0e9f };

    // Warm-up: the first cycles after activation.
    for (int i = 0; i < 4; ++i)
        lilv_instance_run(instance, kMaxBlock);

    // A bypass switch fades between the dry input and the sound over 30 ms.
    const int fadeFrames = static_cast<int>(0.03 * orv::test::kRate);
    int sinceSwitch = fadeFrames;
    for (int round = 0; round < 600; ++round)
    {
        // The host moves a few controls between cycles, now and then to
        // values no control takes, flips the switches and moves the tempo.
        for (int move = 0; move < 3; ++move)
        {
            const uint32_t port = pickParameter(random);
            const auto& spec = orv::kParameters[port];
            controls[port] = round % 23 == 5 ? hostile[static_cast<size_t>(round / 23) % std::size(hostile)]
                                             : spec.start + unit(random) * (spec.end - spec.start);
        }
        if (round % 37 == 11)
        {
            controls[kEnabled] = controls[kEnabled] > 0.5f ? 0.0f : 1.0f;
            sinceSwitch = 0;
        }
        if (round % 53 == 7)
            controls[kFreewheel] = controls[kFreewheel] > 0.5f ? 0.0f : 1.0f;
        const int n = cycleLength(random);
        writeSequence(round % 5 == 0 ? static_cast<int>(unit(random) * static_cast<float>(n)) : -1,
                      40.0 + 200.0 * unit(random));
        const float level = round % 50 == 7 ? 8.0f : 0.5f; // now and then far beyond full scale
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                in[c][static_cast<size_t>(i)] = level * std::sin(0.031f * float(round * kLongestCycle + i)) * unit(random);

        std::size_t heapCalls = 0, locks = 0;
        {
            orv::test::ScopedRealtimeWatch watch;
            lilv_instance_run(instance, static_cast<uint32_t>(n));
            heapCalls = watch.heapCalls();
            locks = watch.locks();
        }
        ASSERT_EQ(heapCalls, 0u) << "cycle " << round << " of " << n << " frames";
        ASSERT_EQ(locks, 0u) << "cycle " << round << " of " << n << " frames";
        ASSERT_EQ(controls[kLatency], 0.0f);
        const bool bypassed = controls[kEnabled] < 0.5f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float y = out[c][static_cast<size_t>(i)];
                // Bypassed, the input passes as it is; playing, the output is
                // soft-clipped below full scale, once a fade from the dry
                // input has ended.
                const bool drySounds = bypassed || sinceSwitch + i < fadeFrames;
                ASSERT_TRUE(std::isfinite(y) && (drySounds || std::fabs(y) <= 1.0f))
                    << y << " in cycle " << round << ", channel " << c << ", frame " << i;
            }
        sinceSwitch += n;
    }
}

// Bypassed, the plug-in hands the input over untouched, once the 30 ms fade
// between the two has ended.
TEST_F(Lv2Realtime, BypassPassesTheInputThroughUntouched)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kMaxBlock; ++i)
            in[c][static_cast<size_t>(i)] = 0.3f * std::sin(0.05f * float(i + 7 * c));
    lilv_instance_run(instance, kMaxBlock);
    controls[kEnabled] = 0.0f;
    const int fadeCycles = static_cast<int>(0.03 * orv::test::kRate) / kMaxBlock + 1;
    for (int cycle = 0; cycle < fadeCycles; ++cycle)
        lilv_instance_run(instance, kMaxBlock);
    lilv_instance_run(instance, kMaxBlock);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kMaxBlock; ++i)
            ASSERT_EQ(out[c][static_cast<size_t>(i)], in[c][static_cast<size_t>(i)]) << "channel " << c << ", frame " << i;
}

// A state that is not Orvanta's (another plug-in's, a damaged file) is
// refused with an error status, and the instance keeps its settings.
TEST_F(Lv2Realtime, ForeignStatesAreRefusedAndChangeNothing)
{
    controls[orv::parameterIndex("bloom")] = 0.123f;
    lilv_instance_run(instance, kMaxBlock);
    LV2_State_Status status = LV2_STATE_ERR_UNKNOWN;
    const auto saved = save(instance, &status);
    ASSERT_EQ(status, LV2_STATE_SUCCESS);
    ASSERT_FALSE(saved.bytes.empty());

    const std::string text = "<PARAMS><PARAM id=\"bloom\" value=\"0.9\"/></PARAMS>";
    const orv::test::SavedState foreign[] = {
        { saved.bytes, urids.map(LV2_ATOM__String) },                                       // the right bytes, wrong type
        { std::vector<uint8_t>(text.begin(), text.end()), saved.type },                     // no state block header
        { std::vector<uint8_t>(saved.bytes.begin(), saved.bytes.begin() + 12), saved.type }, // cut short
    };
    for (const auto& offered : foreign)
    {
        EXPECT_NE(restore(instance, offered), LV2_STATE_SUCCESS);
        EXPECT_EQ(save(instance).bytes, saved.bytes) << "a refused state changed the settings";
    }
}
} // namespace
