/*
 * Plays synthesised tones, plucked strings, noise and silence into the tuner and checks the note,
 * the cents and how soon a reading settles. Audio enters through the fixture's tuner tap in blocks
 * of 256 samples and readings are taken after separate polls; TunerRig keeps the two in step and
 * hands each reading to a callback. Other tests wrap the tap around the whole processor, to
 * compare its output bit for bit with and without muting and to count heap calls and locks. A
 * tuner starts switched off and toggleTuner() flips it, so the number of calls matters.
 */
#include "RealtimeWatch.h"
#include "TableRows.h"
#include "LiveFixture.h"
#include "pluck/PluckPhrase.h"
#include "standalone/StageViews.h"
#include "standalone/Tuner.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kTunerBlock = 256;
// The app polls the tuner 50 times a second.
constexpr double kPollSeconds = 0.02;

double centsBetween(double frequency, double reference) { return 1200.0 * std::log2(frequency / reference); }

/** A tuner fed as the app feeds it: the audio callback's blocks into the
    tap, a poll every 20 ms. Calls `seen(time, reading)` after every poll. */
struct TunerRig
{
    // Declared before `tuner`, which is bound to an object inside it: members are initialised in
    // the order of declaration.
    orv::test::LiveFixture fixture;
    orv::Tuner& tuner = fixture.live->tuner();
    double rate;

    explicit TunerRig(double sampleRate) : rate(sampleRate)
    {
        fixture.tunerTap.setSampleRate(rate);
        fixture.live->toggleTuner();
    }

    template <typename Seen>
    void play(const std::vector<float>& signal, Seen&& seen, double startTime = 0.0)
    {
        // Time starts again at zero for each signal, but the tap and the tuner keep what earlier
        // calls left in them, so a test has to let the old signal leave the window first.
        double nextPoll = kPollSeconds;
        for (size_t at = 0; at < signal.size(); at += kTunerBlock)
        {
            const float* channels[] = { signal.data() + at };
            fixture.tunerTap.capture(channels, 1, static_cast<int>(std::min<size_t>(kTunerBlock, signal.size() - at)));
            const double time = static_cast<double>(at + kTunerBlock) / rate;
            if (time >= nextPoll)
            {
                // Advanced by the period and not set from `time`, so that the wait for a block's
                // end does not add up. At 48 kHz a block lasts 5.33 ms, so the first polls come at
                // 21.3, 42.7 and 64 ms.
                nextPoll += kPollSeconds;
                tuner.poll();
                seen(startTime + time, tuner.reading());
            }
        }
    }
};

/** A steady tone: the fundamental and, for a guitar-like one, two quieter
    harmonics, at a phase of its own. */
std::vector<float> tone(double rate, double frequency, double seconds, bool harmonics, double phase)
{
    std::vector<float> out(static_cast<size_t>(seconds * rate));
    for (size_t n = 0; n < out.size(); ++n)
    {
        const double w = 2.0 * M_PI * frequency * static_cast<double>(n) / rate + phase;
        double x = std::sin(w);
        if (harmonics)
            x += 0.5 * std::sin(2.0 * w + 1.0) + 0.25 * std::sin(3.0 * w + 2.0);
        out[n] = static_cast<float>(0.3 * x);
    }
    return out;
}

TEST(Tuner, SteadyTonesFrom70To1000HzReadWithinOneCent)
{
    // Sampled (under the sanitizers and qemu): the two window sizes (44.1
    // and 96 kHz), the standard and a lowered reference, both ends of the
    // range (the longest and the shortest lag searched) and the middle, in
    // tune and 20 cents either side; the alternating harmonics come with them.
    using orv::test::tableRows;
    const auto frequencies = tableRows({ 70.0, 82.41, 98.0, 146.83, 196.0, 246.94, 329.63, 440.0, 587.33, 783.99, 1000.0 },
                                       { 70.0, 196.0, 1000.0 });
    const auto offsets = tableRows({ 0.0, 5.0, -5.0, 20.0, -20.0 }, { 0.0, 20.0, -20.0 });
    const auto references = tableRows({ 440.0, 415.0, 432.0, 466.0 }, { 440.0, 415.0 });
    for (const double rate : tableRows({ 48000.0, 44100.0, 96000.0 }, { 44100.0, 96000.0 }))
        for (const double reference : references)
        {
            TunerRig rig(rate);
            ASSERT_TRUE(rig.fixture.live->setTunerReference(reference));
            int k = 0;
            for (const double base : frequencies)
                for (const double offset : offsets)
                {
                    // The nearest note to `base` under this reference, then
                    // `offset` cents off it.
                    const double note = std::round(69.0 + centsBetween(base, reference) / 100.0);
                    // With base 82.41 and reference 415 the nearest note is 41, not the 40 it is
                    // at 440: 69 - 27.99 = 41.01. At offset 0 that gives 415 * 2^(-28/12), about
                    // 82.35 Hz.
                    const double frequency = reference * std::pow(2.0, (note - 69.0) / 12.0 + offset / 1200.0);
                    // Rounding to a note can leave the range. At 440 a base of 70 becomes note 37,
                    // 69.30 Hz, which is skipped, while 20 cents above it is 70.10 Hz and is
                    // played.
                    if (frequency < 70.0 || frequency > 1000.0)
                        continue;
                    SCOPED_TRACE(testing::Message() << rate << " Hz, A4 = " << reference << ", " << frequency << " Hz");
                    const bool harmonics = (++k % 2) == 0;
                    int readings = 0;
                    rig.play(tone(rate, frequency, 0.3, harmonics, 0.37 * k), [&](double time, const auto& reading) {
                        // Once the window holds only this tone.
                        if (time < 0.1)
                            return;
                        ASSERT_TRUE(reading.has_value()) << time;
                        EXPECT_EQ(reading->note, static_cast<int>(note));
                        EXPECT_NEAR(reading->cents, offset, 1.0) << time;
                        ++readings;
                    });
                    // Without this a tuner that was never polled would pass, as the other checks
                    // sit in the callback. A tone of 0.3 s gives 11 polls from 0.1 s on.
                    EXPECT_GE(readings, 8);
                }
        }
}

TEST(Tuner, PluckedStringsReadWithinThreeCentsAfterTheirAttack)
{
    constexpr double rate = 48000.0;
    // The open strings, then the demo phrase.
    std::vector<orv::pluck::PluckedNote> notes;
    double start = 0.2;
    for (const int note : { 40, 45, 50, 55, 59, 64 })
    {
        notes.push_back({ note, start, 1.2 });
        start += 1.2;
    }
    for (auto note : orv::pluck::demoPhrase())
    {
        note.start += start;
        notes.push_back(note);
    }
    const auto signal = orv::pluck::renderPhrase(notes, rate);

    TunerRig rig(rate);
    int checked = 0;
    rig.play(signal, [&](double time, const auto& reading) {
        // A poll is compared with each note whose window it falls in, so two different notes must
        // not have windows that overlap. Polls between the windows are not checked.
        for (const auto& note : notes)
            // After the attack, while the string rings (the long last note
            // fades below the tuner's threshold), and before it is damped.
            if (time > note.start + 0.12 && time < note.start + std::min(note.length - 0.05, 1.5))
            {
                SCOPED_TRACE(testing::Message() << "note " << note.note << " at " << time << " s");
                ASSERT_TRUE(reading.has_value());
                EXPECT_EQ(reading->note, note.note);
                EXPECT_NEAR(reading->cents, 0.0, 3.0);
                ++checked;
            }
    });
    // A string of 1.2 s is checked from 0.12 to 1.15 s, about 51 polls, so the six give a little
    // over 300. Passing 400 therefore needs the demo phrase to be checked as well.
    EXPECT_GT(checked, 400);
}

TEST(Tuner, TheReadingFollowsANewPitchWithin100Ms)
{
    constexpr double rate = 48000.0;
    const std::pair<double, double> changes[] = { { 196.0, 220.0 }, { 82.41, 659.26 }, { 659.26, 82.41 }, { 110.0, 103.83 }, { 440.0, 70.0 } };
    for (const auto& change : changes)
    {
        // Named copies, not a structured binding: C++17 lambdas cannot capture those.
        const double from = change.first, to = change.second;
        SCOPED_TRACE(testing::Message() << from << " Hz to " << to << " Hz");
        TunerRig rig(rate);
        rig.play(tone(rate, from, 0.5, true, 0.0), [](double, const auto&) {});
        // The start of the latest unbroken run of right readings. One wrong or missing reading
        // sets it back to -1, so a brief hit followed by a jump does not count as settled.
        double settled = -1.0;
        rig.play(tone(rate, to, 0.3, true, 1.0), [&](double time, const auto& reading) {
            // Compares whole pitches, in cents from A4 at 440, so the wrong note cannot pass on
            // its cents alone. For 220 Hz both sides are -1200: note 57 gives 100 * (57 - 69),
            // plus 0 cents.
            const bool right = reading && std::abs(centsBetween(to, 440.0) - (100.0 * (reading->note - 69) + reading->cents)) <= 1.0;
            if (! right)
                settled = -1.0;
            else if (settled < 0.0)
                settled = time;
        });
        ASSERT_GE(settled, 0.0) << "never settled";
        EXPECT_LE(settled, 0.1);
    }
}

TEST(Tuner, SilenceNoiseAndNoClearPitchShowNothing)
{
    constexpr double rate = 48000.0;
    juce::Random random(7);
    std::vector<float> noise(static_cast<size_t>(rate / 2));
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;
    // The clear tone comes last as the counter-check: it must give a reading, so a tuner that
    // shows nothing at all fails too. It also leaves a reading for the switch-off below to clear.
    const std::vector<std::vector<float>> signals = { std::vector<float>(static_cast<size_t>(rate / 2), 0.0f), noise,
                                                      tone(rate, 440.0, 0.5, false, 0.0) };
    TunerRig rig(rate);
    for (size_t k = 0; k < signals.size(); ++k)
    {
        bool any = false;
        rig.play(signals[k], [&](double time, const auto& reading) { any = any || (time > 0.1 && reading.has_value()); });
        EXPECT_EQ(any, k == 2) << "signal " << k;
    }
    // Switched off, it forgets the reading.
    rig.fixture.live->toggleTuner();
    // No poll runs in between, so the switch itself must clear the reading.
    EXPECT_FALSE(rig.tuner.reading().has_value());
}

TEST(Tuner, ReadingsNameTheNearestNote)
{
    // Notes are named from the reference: 440 Hz at 415 lies 101.27 cents above A4, which is A#4
    // plus 1.27. Past 50 cents the name moves on and the sign turns, so 51 reads as -49. The rows
    // put -1.9 cents in tune and 2.5 out of it.
    const struct
    {
        double frequency, reference;
        const char* name;
        double cents;
        bool inTune;
    } cases[] = {
        { 440.0, 440.0, "A4", 0.0, true },
        { 415.0, 415.0, "A4", 0.0, true },
        { 440.0, 415.0, "A#4", 1.2706, true },
        { 82.4069, 440.0, "E2", 0.0, true },
        { 440.0 * std::pow(2.0, 49.0 / 1200.0), 440.0, "A4", 49.0, false },
        { 440.0 * std::pow(2.0, 51.0 / 1200.0), 440.0, "A#4", -49.0, false },
        { 440.0 * std::pow(2.0, 2.5 / 1200.0), 440.0, "A4", 2.5, false },
        { 440.0 * std::pow(2.0, -1.9 / 1200.0), 440.0, "A4", -1.9, true },
    };
    for (const auto& c : cases)
    {
        const auto reading = orv::TunerReading::of(c.frequency, c.reference);
        EXPECT_EQ(reading.name, c.name) << c.frequency;
        EXPECT_NEAR(reading.cents, c.cents, 0.01) << c.frequency;
        EXPECT_EQ(reading.inTune(), c.inTune) << c.frequency;
    }
    EXPECT_EQ(orv::TunerView::centsText(-12.4), "-12 cents");
    EXPECT_EQ(orv::TunerView::centsText(3.0), "+3 cents");
    EXPECT_EQ(orv::TunerView::footerText(442.0, true), "A4 = 442 Hz, output muted");
    EXPECT_EQ(orv::TunerView::footerText(440.5, false), "A4 = 440.5 Hz");
}

TEST(Tuner, TheReferenceAndTheMuteOptionAreKeptInTheSettings)
{
    orv::test::LiveFixture fixture;
    auto& tuner = fixture.live->tuner();
    EXPECT_EQ(tuner.reference(), 440.0);
    EXPECT_TRUE(tuner.mutes()) << "muted while tuning unless the player says otherwise";
    // The limits themselves, 415 and 466, are accepted below. NaN needs its own row because it
    // compares false with both limits and would slip through a plain `< 415 || > 466`.
    for (const double wrong : { 414.9, 466.1, 0.0, -440.0, std::nan(""), HUGE_VAL })
        EXPECT_FALSE(fixture.live->setTunerReference(wrong)) << wrong;
    EXPECT_TRUE(fixture.live->setTunerReference(415.0));
    EXPECT_TRUE(fixture.live->setTunerReference(466.0));
    EXPECT_TRUE(fixture.live->setTunerReference(442.0));
    fixture.live->setTunerMutes(false);
    fixture.restart();
    EXPECT_EQ(fixture.live->tuner().reference(), 442.0);
    EXPECT_FALSE(fixture.live->tuner().mutes());

    // A damaged value in the file: the default.
    for (const char* damaged : { "abc", "1000", "-1", "" })
    {
        // The file is changed while the fixture is stopped, so that start() has to read the value
        // from it. The last good value was 442, so 440 shows the default and not a leftover.
        fixture.stop();
        {
            auto settings = orv::test::openSettings(fixture.settingsFile);
            settings->setValue(orv::Tuner::kReferenceKey, damaged);
            settings->saveIfNeeded();
        }
        fixture.start();
        EXPECT_EQ(fixture.live->tuner().reference(), 440.0) << damaged;
    }
}

/** The processor's output for a guitar phrase, block by block, with the
    tuner's tap around it switched on and off at the given blocks. */
std::vector<float> playThroughTap(const std::vector<float>& input, bool mutes, int onAt, int offAt, int& mutedBlocks)
{
    // A fresh fixture for each call starts the runs from the same state, without which their
    // outputs could not be compared bit for bit.
    orv::test::LiveFixture fixture;
    auto& processor = fixture.processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, kTunerBlock);
    processor.prepareToPlay(48000.0, kTunerBlock);
    fixture.tunerTap.setSampleRate(48000.0);
    fixture.live->setTunerMutes(mutes);
    juce::AudioBuffer<float> buffer(2, kTunerBlock);
    juce::MidiBuffer midi;
    std::vector<float> output;
    mutedBlocks = 0;
    const int blocks = static_cast<int>(input.size()) / kTunerBlock;
    for (int b = 0; b < blocks; ++b)
    {
        // Switching before the block makes onAt the first block affected and offAt the first one
        // after. With -1 for both the tuner stays off.
        if (b == onAt || b == offAt)
            fixture.live->toggleTuner();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input.data() + b * kTunerBlock, kTunerBlock);
        fixture.tunerTap.run(buffer.getArrayOfReadPointers(), 2, buffer.getArrayOfWritePointers(), 2, kTunerBlock,
                             [&] { processor.processBlock(buffer, midi); });
        // The magnitude is taken over both channels, so a block counts as muted when it is all
        // exact zeros.
        if (juce::exactlyEqual(buffer.getMagnitude(0, kTunerBlock), 0.0f))
            ++mutedBlocks;
        // Each block adds 256 left samples and then 256 right ones, the layout that `block` in the
        // test below cuts apart.
        output.insert(output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kTunerBlock);
        output.insert(output.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kTunerBlock);
        fixture.live->poll(static_cast<double>(b) * kTunerBlock / 48000.0);
    }
    processor.releaseResources();
    return output;
}

TEST(Tuner, MutesTheOutputWhileOnAndGivesItBackBitForBit)
{
    const auto phrase = orv::pluck::renderPhrase(orv::pluck::demoPhrase(), 48000.0);
    const std::vector<float> input(phrase.begin(), phrase.begin() + 400 * kTunerBlock);
    int muted = 0;
    const auto without = playThroughTap(input, true, -1, -1, muted);
    // No block of the plain run may be all zeros, or the counts below would mix real silence with
    // muting.
    ASSERT_EQ(muted, 0);
    constexpr int onAt = 100, offAt = 220;
    const auto tuned = playThroughTap(input, true, onAt, offAt, muted);
    EXPECT_EQ(muted, offAt - onAt);
    const auto unmuted = playThroughTap(input, false, onAt, offAt, muted);
    EXPECT_EQ(muted, 0);

    ASSERT_EQ(tuned.size(), without.size());
    const auto block = [](const std::vector<float>& v, int b) {
        return std::vector<float>(v.begin() + 2 * b * kTunerBlock, v.begin() + 2 * (b + 1) * kTunerBlock);
    };
    for (int b = 0; b < static_cast<int>(input.size()) / kTunerBlock; ++b)
    {
        // From block 220 on the output must equal the run without the tuner at once. That needs
        // the processor to keep hearing the input while it is muted, since echoes carry earlier
        // sound into later blocks.
        const bool on = b >= onAt && b < offAt;
        if (on)
            EXPECT_EQ(block(tuned, b), std::vector<float>(2 * kTunerBlock, 0.0f)) << "block " << b;
        else
            ASSERT_EQ(block(tuned, b), block(without, b)) << "block " << b << ": not the same bits";
        ASSERT_EQ(block(unmuted, b), block(without, b)) << "block " << b << ": the tuner without muting changed the sound";
    }
}

// The standalone's device callback: the tuner's tap around the processor, as
// the app runs it, while the message thread moves controls through the live
// controls (a learnt pedal flipping freeze, the echo's heads by a controller)
// and polls the tuner. (The app calls the processor through JUCE's player,
// which takes its own callback lock; that part is JUCE's.)
TEST(Tuner, TheDeviceCallbackWithTheTunerNeitherAllocatesNorLocks)
{
    ORV_REQUIRE_REALTIME_WATCH();
    orv::test::LiveFixture fixture;
    auto& live = *fixture.live;
    orv::test::bind(live, "revFreeze", false, orv::test::midi({ 0xB0, 64, 127 }));
    orv::test::bind(live, "echoHeads", false, orv::test::midi({ 0xB0, 20, 0 }));
    fixture.processor.prepareToPlay(48000.0, kTunerBlock);
    fixture.tunerTap.setSampleRate(48000.0);
    const auto signal = tone(48000.0, 110.0, 1.0, true, 0.0);
    std::vector<float> left(kTunerBlock), right(kTunerBlock);
    juce::MidiBuffer midi;
    int moves = 0;
    for (const bool on : { false, true })
    {
        if (on)
            live.toggleTuner();
        for (size_t at = 0; at + kTunerBlock <= signal.size(); at += kTunerBlock)
        {
            // The middle input is null, as JUCE allows for an inactive channel, and run() has to
            // cope with the gap; the processor gets channels 0 and 2.
            const float* in[] = { signal.data() + at, nullptr, signal.data() + at };
            float* outs[] = { left.data(), right.data() };
            orv::test::ScopedRealtimeWatch watch;
            fixture.tunerTap.run(in, 3, outs, 2, kTunerBlock, [&] {
                std::copy_n(in[0], kTunerBlock, left.data());
                std::copy_n(in[2], kTunerBlock, right.data());
                // This buffer refers to `left` and `right` instead of owning memory, so building
                // it needs no heap call and processBlock() writes straight to the outputs.
                juce::AudioBuffer<float> buffer(outs, 2, kTunerBlock);
                fixture.processor.processBlock(buffer, midi);
            });
            // Both counts are read before the control moves below, which are not held to the rule.
            ASSERT_EQ(watch.heapCalls(), 0u) << "callback at " << at;
            ASSERT_EQ(watch.locks(), 0u) << "callback at " << at;
            // The message thread's side, between callbacks.
            if (at % (4 * kTunerBlock) == 0)
            {
                // The pedal alternates between 0 and 127, and the heads controller steps through
                // 0, 37, 74, 111, 20 and so on, so the callback keeps meeting changed controls.
                live.handleMidi(orv::test::midi({ 0xB0, 64, (moves % 2) * 127 }), false);
                live.handleMidi(orv::test::midi({ 0xB0, 20, (moves * 37) % 128 }), false);
                ++moves;
                live.poll(static_cast<double>(at) / 48000.0);
            }
        }
        // Shows that the tuner was really at work in the second pass and not in the first.
        EXPECT_EQ(live.tuner().reading().has_value(), on);
    }
    // A pass has 187 full blocks and moves the controls on each fourth: 47 times, so 94 in the two
    // passes.
    EXPECT_GT(moves, 8);
}

} // namespace
