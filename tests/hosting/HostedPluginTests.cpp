// The built VST3 and LV2 plug-ins, loaded through JUCE's hosting code as a
// DAW built on JUCE would load them.

#include "RealtimeWatch.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <random>
#include <thread>
#include <set>

namespace orv::hosting
{
namespace
{

struct HostedFormat
{
    const char* name;
    bool isVst3;

    std::unique_ptr<juce::AudioPluginFormat> makeFormat() const
    {
        if (isVst3)
            return std::make_unique<juce::VST3PluginFormat>();
        return std::make_unique<juce::LV2PluginFormat>();
    }

    /** The bundle as JUCE's host knows it: JUCE's LV2 host names an LV2
        bundle by the folder it found it in, the private ~/.lv2 that links to
        the build's (HostingMain.cpp). */
    juce::String bundle() const
    {
        if (isVst3)
            return vst3Bundle();
        return hostedLv2Bundle();
    }

    /** How each format names a parameter to its host: VST3 by a number that
        JUCE derives from the parameter ID, LV2 by its control port's symbol
        (which JUCE's LV2 host prefixes with "sym:"). */
    juce::String hostedId(const ParameterRow& entry) const
    {
        if (isVst3)
            return juce::String(static_cast<juce::uint32>(juce::String(entry.id).hashCode()) & 0x7fffffffu);
        return "sym:" + juce::String(entry.id);
    }

    /** The host-side normalised value that carries a raw value: VST3 hands
        the plug-in's own normalised value over, while LV2 declares plain
        minimum and maximum and the host maps linearly between them. */
    float hostValue(const ParameterRow& entry, float raw) const
    {
        if (isVst3)
            return normalised(entry, raw);
        return (raw - entry.start) / (entry.end - entry.start);
    }
};

std::string formatName(const ::testing::TestParamInfo<HostedFormat>& info) { return info.param.name; }

/** Every LV2 Orvanta binary this process has mapped, as the kernel names it. */
std::set<std::string> loadedLv2Binaries()
{
    std::set<std::string> paths;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        const auto path = line.find('/');
        if (path != std::string::npos && juce::String(line.substr(path)).endsWith(".lv2/Orvanta.so"))
            paths.insert(line.substr(path));
    }
    return paths;
}

void PrintTo(const HostedFormat& format, std::ostream* stream) { *stream << format.name; }

const HostedFormat kFormats[] = { { "VST3", true }, { "LV2", false } };

class HostedPlugin : public ::testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override { format = GetParam().makeFormat(); }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile(types, GetParam().bundle());
        if (types.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in in " << GetParam().bundle() << ", found " << types.size();
            return nullptr;
        }
        description = *types[0];
        juce::String error;
        auto instance = format->createInstanceFromDescription(description, kComparedRate, kComparedBlock, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    /** The hosted parameter for an ID, found by the name the format gives it. */
    juce::AudioProcessorParameter* find(juce::AudioPluginInstance& instance, const ParameterRow& entry) const
    {
        const auto wanted = GetParam().hostedId(entry);
        for (auto* parameter : instance.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                if (hosted->getParameterID() == wanted)
                    return parameter;
        ADD_FAILURE() << "the host sees no parameter " << wanted << " (" << entry.id << ")";
        return nullptr;
    }

    void apply(juce::AudioPluginInstance& instance, const std::vector<Setting>& settings) const
    {
        for (const auto& setting : settings)
            if (auto* parameter = find(instance, row(setting.id)))
                parameter->setValueNotifyingHost(GetParam().hostValue(row(setting.id), setting.raw));
    }

    /** Processes `input` in blocks of kComparedBlock, as a host's audio callback. */
    juce::AudioBuffer<float> process(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                     FixedTempoPlayHead* playHead = nullptr)
    {
        juce::AudioBuffer<float> output(input);
        juce::AudioBuffer<float> block(input.getNumChannels(), kComparedBlock);
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += kComparedBlock)
        {
            const int n = std::min(kComparedBlock, input.getNumSamples() - start);
            juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), block.getNumChannels(), n);
            for (int channel = 0; channel < view.getNumChannels(); ++channel)
                view.copyFrom(channel, 0, input, channel, start, n);
            if (playHead != nullptr)
                playHead->setPosition(start);
            instance.processBlock(view, midi);
            for (int channel = 0; channel < view.getNumChannels(); ++channel)
                output.copyFrom(channel, start, view, channel, 0, n);
        }
        return output;
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};

TEST_P(HostedPlugin, DescribesItselfAsAStereoEffectFromOrvanta)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(description.name, "Orvanta");
    // The vendor, version and category are the ones the package states.
    EXPECT_EQ(description.manufacturerName, ORVANTA_VENDOR);
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(instance->getName(), "Orvanta");
    EXPECT_EQ(instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ(instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    if (GetParam().isVst3)
    {
        EXPECT_EQ(description.version, ORVANTA_VERSION);
        EXPECT_EQ(description.category, ORVANTA_VST3_CATEGORY);
        // The reported tail reaches the host through the VST3 interface.
        EXPECT_NEAR(instance->getTailLengthSeconds(), 30.0, 1.0e-3);
    }
    else
    {
        // JUCE's LV2 host reads no version (IndependentLv2Host checks it as
        // lilv reads it); its category is the plug-in's LV2 class.
        EXPECT_EQ(description.category, ORVANTA_LV2_CLASS_LABEL);
        // The binary playing is this build's, even where an Orvanta is
        // installed in the system's LV2 folder.
        const std::set<std::string> expected { juce::File(lv2Binary()).getLinkedTarget().getFullPathName().toStdString() };
        EXPECT_EQ(loadedLv2Binaries(), expected);
    }
}

TEST_P(HostedPlugin, SeesTheTwentySixParametersWithTheirNamesRangesAndDefaults)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();

    // One more than the processor's 26: a bypass switch at the end. JUCE's
    // VST3 wrapper adds its own for a processor without one; JUCE's LV2 host
    // shows the plug-in's "enabled" port, which follows the parameters' ports.
    ASSERT_EQ(parameters.size(), static_cast<int>(parameterTable().size()) + 1);
    EXPECT_EQ(instance->getBypassParameter(), parameters.getLast());

    for (size_t index = 0; index < parameterTable().size(); ++index)
    {
        const auto& entry = parameterTable()[index];
        SCOPED_TRACE(entry.id);
        auto* parameter = find(*instance, entry);
        ASSERT_NE(parameter, nullptr);
        // Both keep the table's order: VST3 the processor's parameter order,
        // LV2 the order of the control ports.
        EXPECT_EQ(parameter->getParameterIndex(), static_cast<int>(index));
        EXPECT_EQ(parameter->getName(64), entry.name);
        EXPECT_NEAR(parameter->getDefaultValue(), GetParam().hostValue(entry, entry.defaultValue), 1.0e-6f);
        EXPECT_NEAR(parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f);
        // The switches and the division are stepped. JUCE does not mark an
        // int parameter as discrete in the processor (so not through VST3);
        // the LV2 port of one is an lv2:integer, which JUCE's LV2 host steps.
        const bool stepped = entry.kind == Kind::Bool || entry.kind == Kind::Choice
                             || (entry.kind == Kind::Int && ! GetParam().isVst3);
        EXPECT_EQ(parameter->isDiscrete(), stepped);
        if (stepped)
        {
            EXPECT_EQ(parameter->getNumSteps(), static_cast<int>(entry.end - entry.start) + 1);
        }

        // The texts at both ends and at the default carry the raw range to
        // the host: VST3 shows the plug-in's own texts, JUCE's LV2 host the
        // plain number (or the label of a stepped value).
        auto text = [&](float raw) -> juce::String
        {
            if (entry.kind == Kind::Bool)
                return raw > 0.5f ? "On" : "Off";
            if (entry.kind == Kind::Choice)
                return juce::StringArray { "1/8", "1/8.", "1/4", "1/4.", "1/2" }[static_cast<int>(raw)];
            const int decimals = entry.interval >= 1.0f ? 0 : entry.interval >= 0.1f ? 1 : entry.interval >= 0.01f ? 2 : 3;
            return juce::String(raw, decimals);
        };
        for (const auto& [normalised, raw] : { std::pair { 0.0f, entry.start }, std::pair { 1.0f, entry.end },
                                               std::pair { parameter->getDefaultValue(), entry.defaultValue } })
        {
            const auto shown = parameter->getText(normalised, 64);
            if (GetParam().isVst3 || stepped)
            {
                EXPECT_EQ(shown, text(raw)) << "at " << normalised;
            }
            else
            {
                EXPECT_NEAR(shown.getFloatValue(), raw, 1.0e-4f * (entry.end - entry.start)) << shown;
            }
        }
    }
}

class HostedProcessing : public HostedPlugin
{
};

TEST_P(HostedProcessing, SoundsLikeTheInProcessProcessorForEverySettingsCase)
{
    const auto folder = testFolder();
    const auto inputFile = folder.getChildFile("phrase.wav");
    const auto input = guitarPhrase(2, kComparedRate, 3.0);
    writeWav(inputFile, input, kComparedRate);

    for (const auto& settings : settingsCases())
    {
        SCOPED_TRACE(settings.name);
        const auto reference = renderReference(inputFile, settings, kComparedBlock);
        ASSERT_GT(reference.getNumSamples(), 0);

        auto instance = load();
        ASSERT_NE(instance, nullptr);
        std::unique_ptr<FixedTempoPlayHead> playHead;
        if (settings.tempo > 0.0)
        {
            playHead = std::make_unique<FixedTempoPlayHead>(settings.tempo, kComparedRate);
            instance->setPlayHead(playHead.get());
        }
        instance->prepareToPlay(kComparedRate, kComparedBlock);
        apply(*instance, settings.settings);
        const auto hosted = process(*instance, input, playHead.get());
        instance->releaseResources();

        const auto difference = compare(hosted, reference);
        ASSERT_TRUE(difference.sameShape);
        EXPECT_LE(difference.largest, kTolerance)
            << "channel " << difference.channel << ", sample " << difference.sample;
        // The output must carry the phrase, not silence that trivially matches.
        EXPECT_GT(hosted.getMagnitude(0, hosted.getNumSamples()), 0.05f);
    }
}

TEST_P(HostedProcessing, StateSavedByTheHostRestoresIntoAFreshInstance)
{
    const auto& settings = settingsCases().back();
    auto original = load();
    ASSERT_NE(original, nullptr);
    original->prepareToPlay(kComparedRate, kComparedBlock);
    apply(*original, settings.settings);
    // One block hands the new values to the processor side, as playback would.
    juce::AudioBuffer<float> silence(2, kComparedBlock);
    silence.clear();
    juce::MidiBuffer midi;
    original->processBlock(silence, midi);

    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = load();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // The restored instance plays the saved settings, not its defaults.
    const auto folder = testFolder();
    const auto inputFile = folder.getChildFile("phrase.wav");
    const auto input = guitarPhrase(2, kComparedRate, 2.0);
    writeWav(inputFile, input, kComparedRate);
    const auto reference = renderReference(inputFile, settings, kComparedBlock);
    restored->prepareToPlay(kComparedRate, kComparedBlock);
    const auto difference = compare(process(*restored, input), reference);
    ASSERT_TRUE(difference.sameShape);
    EXPECT_LE(difference.largest, kTolerance) << "channel " << difference.channel << ", sample " << difference.sample;

    // And the host shows the same values in both. (An LV2 plug-in reports
    // the values a restore changed from its next block on, so this comes
    // after playing.)
    for (const auto& entry : parameterTable())
    {
        SCOPED_TRACE(entry.id);
        auto* before = find(*original, entry);
        auto* after = find(*restored, entry);
        ASSERT_TRUE(before != nullptr && after != nullptr);
        EXPECT_FLOAT_EQ(after->getValue(), before->getValue());
    }
    for (const auto& setting : settings.settings)
        EXPECT_NEAR(find(*restored, row(setting.id))->getValue(), GetParam().hostValue(row(setting.id), setting.raw),
                    1.0e-4f)
            << setting.id;
}

// A host's audio thread plays blocks of every length while its automation
// moves the controls, now and then far beyond full scale: the sound stays
// finite and bounded, and the plug-in neither allocates nor takes a lock.
// Half the rounds move the stepped controls (switches, the heads, the
// division) to values between their steps, which the plug-in snaps: the path
// on which it once asked JUCE, under a mutex, whether it was on the message
// thread.
TEST_P(HostedProcessing, AutomationOnTheAudioThreadStaysFiniteBoundedOffTheHeapAndLockFree)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(kComparedRate, kComparedBlock);

    // Every parameter but the host's bypass, which would pass the loud test
    // signal through untouched.
    juce::Array<juce::AudioProcessorParameter*> movable, stepped;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
        {
            movable.add(parameter);
            if (parameter->isDiscrete())
                stepped.add(parameter);
        }
    ASSERT_GE(stepped.size(), 3) << "the switches, the heads and the division are stepped";
    constexpr int kMovesPerBlock = 3;
    const bool watching = orv::test::realtimeWatchAvailable();
    const std::string pluginFolder = GetParam().isVst3 ? vst3Bundle() : lv2Bundle();

    // The audio thread is not the message thread (this one), as in a host.
    std::thread audio([&] {
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> blockLength(1, kComparedBlock);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        juce::AudioBuffer<float> block(2, kComparedBlock);
        juce::MidiBuffer midi;

        // Warm-up: the first blocks after preparation, and the first moves,
        // may set up host-side state.
        block.clear();
        for (int i = 0; i < 4; ++i)
        {
            movable[i % movable.size()]->setValue(unit(random));
            instance->processBlock(block, midi);
        }

        int previousLength = kComparedBlock;
        for (int round = 0; round < 400; ++round)
        {
            // The host's automation, handed to the plug-in with the next block.
            auto& pool = round % 2 == 0 ? movable : stepped;
            for (int move = 0; move < kMovesPerBlock; ++move)
                pool[static_cast<int>(unit(random) * static_cast<float>(pool.size())) % pool.size()]->setValue(unit(random));

            const int n = blockLength(random);
            juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, n);
            const float level = round % 50 == 7 ? 8.0f : 0.5f; // now and then far beyond full scale
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    view.setSample(channel, i, level * (std::sin(0.031f * float(round * kComparedBlock + i)) * unit(random)));

            std::size_t heapCalls = 0, locks = 0, allLocks = 0;
            {
                orv::test::ScopedRealtimeWatch watch;
                instance->processBlock(view, midi);
                heapCalls = watch.heapCalls();
                allLocks = watch.locks();
                locks = watch.locksFrom(pluginFolder);
            }
            if (watching)
            {
                // JUCE 8.0.6's LV2 hosting resizes its own buffer, keeping
                // its contents, to each block's length, and so reallocates
                // whenever a block is longer than the one before. That is
                // the host's code, outside Orvanta; every other block must
                // stay off the heap.
                const bool hostMayReallocate = ! GetParam().isVst3 && n > previousLength;
                if (! hostMayReallocate)
                {
                    ASSERT_EQ(heapCalls, 0u) << "block " << round << " of " << n << " samples";
                }
                // The locks taken by the plug-in's binary (the host's own,
                // JUCE's hosting code, are its business). JUCE's VST3 wrapper
                // inside the plug-in takes the processor's callback lock
                // around each block, and tells each value it delivers to the
                // parameter's listeners under the parameter's listener lock
                // (both uncontended unless the message thread is adding or
                // removing a listener at that moment): one lock a block and
                // one a move at most. Orvanta's own listeners add none (one
                // once asked, under a mutex, whether it ran on the message
                // thread; JUCE's parameter state, since replaced, took a lock
                // of its own), and the LV2 plug-in's ports take none.
                const std::size_t wrapperLocks = GetParam().isVst3 ? 1 + kMovesPerBlock : 0;
                ASSERT_LE(locks, wrapperLocks)
                    << "block " << round << " of " << n << " samples (" << allLocks << " locks in all)";
            }
            previousLength = n;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                {
                    const float y = view.getSample(channel, i);
                    ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= 1.0f)
                        << y << " at block " << round << ", channel " << channel << ", sample " << i;
                }
        }
    });
    audio.join();
}

// A host may send NaN as a parameter's value (LV2's patch:Set carries any
// float, and VST3 passes a normalised value on untouched). The plug-in keeps
// playing with the parameter's last finite value, so nothing changes in the
// sound: the output is sample for sample that of a run that never saw the
// NaN, before, while and after it is there. The parameters are those where a
// NaN used to crash the plug-in (revSize), poison a ramp for good (the five
// mixes) or silence a section for the rest of the session.
TEST_P(HostedProcessing, NaNParameterValuesNeitherCrashNorPoisonTheSound)
{
    const auto input = guitarPhrase(2, kComparedRate, 1.5);
    constexpr int badFrom = 20, badUntil = 40; // in blocks

    auto play = [&](const char* id) -> juce::AudioBuffer<float>
    {
        auto instance = load();
        if (instance == nullptr)
            return {};
        instance->prepareToPlay(kComparedRate, kComparedBlock);
        auto* parameter = id != nullptr ? find(*instance, row(id)) : nullptr;
        // The value a fresh instance plays, from the plug-in's description:
        // a host's own copy of what plays may still be on its way from the
        // plug-in (JUCE's LV2 hosting updates it from the message loop), so
        // reading it here would depend on how busy the machine is.
        const float valid = parameter != nullptr ? parameter->getDefaultValue() : 0.0f;
        juce::AudioBuffer<float> output(input);
        juce::MidiBuffer midi;
        for (int start = 0, block = 0; start < input.getNumSamples(); start += kComparedBlock, ++block)
        {
            if (parameter != nullptr && block == badFrom)
                parameter->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
            if (parameter != nullptr && block == badUntil)
                parameter->setValueNotifyingHost(valid);
            const int n = std::min(kComparedBlock, input.getNumSamples() - start);
            juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 2, start, n);
            instance->processBlock(view, midi);
        }
        instance->releaseResources();
        return output;
    };

    const auto clean = play(nullptr);
    ASSERT_EQ(clean.getNumSamples(), input.getNumSamples());
    for (const char* id : { "revSize", "mix", "rotaryMix", "echoMix", "revMix", "guitarLvl", "echoTone", "warmth",
                            "rise", "linger", "evolve" })
    {
        SCOPED_TRACE(id);
        const auto hostile = play(id);
        ASSERT_EQ(hostile.getNumSamples(), input.getNumSamples());
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < hostile.getNumSamples(); ++i)
            {
                const float y = hostile.getSample(channel, i);
                ASSERT_TRUE(std::isfinite(y) && std::fabs(y) <= 1.0f) << y << " at sample " << i;
                ASSERT_EQ(y, clean.getSample(channel, i)) << "channel " << channel << ", sample " << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, ::testing::ValuesIn(kFormats), formatName);
INSTANTIATE_TEST_SUITE_P(Formats, HostedProcessing, ::testing::ValuesIn(kFormats), formatName);

// Mono in, mono out through the VST3 interface; LV2 ports are fixed at two.
class HostedVst3 : public HostedPlugin
{
};

TEST_P(HostedVst3, RunsMonoToMonoAndRefusesMixedLayouts)
{
    auto instance = load();
    ASSERT_NE(instance, nullptr);

    using Set = juce::AudioChannelSet;
    auto layout = [](const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(in);
        buses.outputBuses.add(out);
        return buses;
    };
    EXPECT_FALSE(instance->checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
    EXPECT_FALSE(instance->checkBusesLayoutSupported(layout(Set::stereo(), Set::mono())));
    EXPECT_FALSE(instance->checkBusesLayoutSupported(layout(Set::create5point1(), Set::create5point1())));
    ASSERT_TRUE(instance->setBusesLayout(layout(Set::mono(), Set::mono())));

    const auto folder = testFolder();
    const auto inputFile = folder.getChildFile("mono.wav");
    const auto input = guitarPhrase(1, kComparedRate, 2.0);
    writeWav(inputFile, input, kComparedRate);
    const auto& settings = settingsCases()[1];
    const auto reference = renderReference(inputFile, settings, kComparedBlock);

    instance->prepareToPlay(kComparedRate, kComparedBlock);
    apply(*instance, settings.settings);
    const auto difference = compare(process(*instance, input), reference);
    ASSERT_TRUE(difference.sameShape);
    EXPECT_LE(difference.largest, kTolerance) << "sample " << difference.sample;
}

/** Runs the host's message loop for a while: what the plug-in announces
    from its own message loop reaches the host through it. */

// A host sets every kind of parameter without playing a block (switches
// just below and above the middle, integers and choices between steps, a
// float between steps), reads them back, saves, and restores into a fresh
// instance: every read, in both instances, is what the first one plays.
TEST_P(HostedVst3, ParametersReadBackWhatTheyPlayThroughASaveAndARestore)
{
    struct Set
    {
        const char* id;
        float normalised;
    };
    const std::vector<Set> rounds[] = {
        { { "echoSync", 0.48f }, { "revFreeze", 0.52f }, { "echoHeads", 0.40f }, { "echoDiv", 0.55f }, { "bloom", 0.33333f } },
        { { "echoSync", 0.52f }, { "revFreeze", 0.48f }, { "echoHeads", 0.85f }, { "echoDiv", 0.30f }, { "outGain", 0.61111f } },
    };
    for (const auto& round : rounds)
    {
        auto first = load();
        ASSERT_NE(first, nullptr);
        first->prepareToPlay(kComparedRate, kComparedBlock);
        for (const auto& set : round)
            find(*first, row(set.id))->setValueNotifyingHost(set.normalised);
        pumpMessages(300);

        for (const auto& set : round)
        {
            const auto& entry = row(set.id);
            // What the plug-in plays for that value: its own range snaps it
            // to a step (a switch at 0.5).
            const juce::NormalisableRange<float> range(entry.start, entry.end, entry.interval, entry.skew);
            const float raw = entry.kind == Kind::Bool ? (set.normalised >= 0.5f ? 1.0f : 0.0f)
                                                       : range.snapToLegalValue(range.convertFrom0to1(set.normalised));
            EXPECT_NEAR(find(*first, entry)->getValue(), normalised(entry, raw), 1.0e-5f)
                << set.id << " set to " << set.normalised << " reads back another value than it plays";
        }

        juce::MemoryBlock state;
        first->getStateInformation(state);
        auto fresh = load();
        ASSERT_NE(fresh, nullptr);
        fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        pumpMessages(100);
        for (const auto& entry : parameterTable())
            EXPECT_NEAR(find(*fresh, entry)->getValue(), find(*first, entry)->getValue(), 1.0e-5f) << entry.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedVst3, ::testing::Values(kFormats[0]), formatName);
} // namespace
} // namespace orv::hosting
